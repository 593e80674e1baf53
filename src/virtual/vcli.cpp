#include "virtual/vcli.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

#include "joy/ejoy_info.h"
#include "virtual/lint.h"
#include "virtual/rdiff.h"
#include "virtual/rec.h"
#include "virtual/vlive.h"
#include "virtual/vreplay.h"
#include "virtual/vstick.h"
#include "virtual/vtab.h"
#include "virtual/vtwin.h"
#include "virtual/vwin.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

const char* const kUsage =
    "usage: stickwise --virtual [--window] [--record FILE] | stickwise --twin INDEX|NODE [--record FILE] "
    "| stickwise --lint FILE | stickwise --diff A B | stickwise --replay FILE [INDEX | NODE]";

enum Command { kNone, kVirtual, kLint, kDiff, kReplay, kTwin };

struct Options {
    Command command = kNone;
    const char* record = nullptr;
    int32_t window = 0; // --virtual --window
    const char* files[2] = {nullptr, nullptr};
    int32_t fileCount = 0;
};

bool Is(const char* word, const char* flag) { return word != nullptr && std::strcmp(word, flag) == 0; }

// Prints a word from the command line with every byte outside printable
// ASCII as \xHH, so it cannot drive the terminal.
void PrintWord(FILE* stream, const char* word)
{
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(word); *at != '\0'; at++) {
        if (*at >= 0x20 && *at < 0x7F && *at != '\\')
            std::fputc(*at, stream);
        else
            std::fprintf(stream, "\\x%02x", *at);
    }
}

// 0 with the options, or -1 after writing the usage error to err.
int32_t ParseOptions(int argc, char** argv, Options* options, FILE* err)
{
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word == nullptr) continue;
        const Command command = Is(word, "--virtual")  ? kVirtual
                                : Is(word, "--lint")   ? kLint
                                : Is(word, "--diff")   ? kDiff
                                : Is(word, "--replay") ? kReplay
                                : Is(word, "--twin")   ? kTwin
                                                       : kNone;
        if (command != kNone) {
            if (options->command != kNone) {
                std::fprintf(err, "stickwise: give one of --virtual, --twin, --lint, --diff, --replay, once (%s)\n",
                             kUsage);
                return -1;
            }
            options->command = command;
            continue;
        }
        const int32_t wanted = options->command == kLint ? 1 : options->command == kDiff ? 2 : 0;
        if (options->command == kTwin && word[0] != '-' && options->fileCount < 1) {
            options->files[options->fileCount++] = word; // the real stick
            continue;
        }
        if (options->command == kReplay && word[0] != '-' && options->fileCount < 2) {
            options->files[options->fileCount++] = word; // the recording, then the stick
            continue;
        }
        if (word[0] != '-' && options->fileCount < wanted) {
            options->files[options->fileCount++] = word;
            continue;
        }
        if (Is(word, "--window") && options->window == 0) {
            options->window = 1;
            continue;
        }
        if (Is(word, "--record") && options->record == nullptr) {
            if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
                std::fprintf(err, "stickwise: --record needs a file name (%s)\n", kUsage);
                return -1;
            }
            options->record = argv[++i];
            continue;
        }
        std::fprintf(err, "stickwise: unexpected argument \"");
        PrintWord(err, word);
        std::fprintf(err, "\" (%s)\n", kUsage);
        return -1;
    }
    if (options->record != nullptr && options->command != kVirtual && options->command != kTwin) {
        std::fprintf(err, "stickwise: --record goes with --virtual or --twin (%s)\n", kUsage);
        return -1;
    }
    if (options->window != 0 && options->command != kVirtual) {
        std::fprintf(err, "stickwise: --window goes with --virtual (%s)\n", kUsage);
        return -1;
    }
    if (options->command == kTwin) {
        if (options->fileCount < 1) {
            std::fprintf(err, "stickwise: --twin needs the real stick, an index from --list or its event node (%s)\n",
                         kUsage);
            return -1;
        }
        return 0;
    }
    if (options->command == kReplay) {
        if (options->fileCount < 1) {
            std::fprintf(err, "stickwise: --replay needs a recording (%s)\n", kUsage);
            return -1;
        }
        return 0;
    }
    const int32_t wanted = options->command == kLint ? 1 : options->command == kDiff ? 2 : 0;
    if (options->fileCount != wanted) {
        std::fprintf(err, "stickwise: %s (%s)\n",
                     options->command == kLint ? "--lint needs a recording" : "--diff needs two recordings", kUsage);
        return -1;
    }
    return 0;
}

// The termination signals, held back except inside ppoll so none is lost
// between a check and the wait.
struct HeldSignals {
    struct sigaction previous[3];
    sigset_t saved;
    sigset_t waiting; // the mask for ppoll
};

void HoldSignals(HeldSignals* held)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int i = 0; i < 3; i++) {
        sigaction(kSignals[i], &action, &held->previous[i]);
        sigaddset(&blocked, kSignals[i]);
    }
    sigprocmask(SIG_BLOCK, &blocked, &held->saved);
    held->waiting = held->saved;
    for (int i = 0; i < 3; i++) sigdelset(&held->waiting, kSignals[i]);
}

void ReleaseSignals(HeldSignals* held)
{
    sigprocmask(SIG_SETMASK, &held->saved, nullptr);
    for (int i = 0; i < 3; i++) sigaction(kSignals[i], &held->previous[i], nullptr);
}

// ---- the live view -----------------------------------------------------------

// An input code's latest value, waiting for the next input line.
struct InputChange {
    uint16_t type;
    uint16_t code;
    int32_t value;
};

inline constexpr int32_t kInputChanges = 12;
// The twin's longest wait, and the least time between two input lines.
inline constexpr int64_t kTwinStepNs = 100 * 1000 * 1000;

// A request the twin passed on, shown and recorded once the twin has slept
// (or at the next input line at the latest): on a single CPU the real
// stick's side runs only then, so the line does not delay what was passed on.
struct Deferred {
    REC_EVENT event;
    char note[96];
};
inline constexpr int32_t kDeferredMax = 32;
// The twin's wait while requests are waiting to be shown.
inline constexpr int64_t kShowAfterNs = 200 * 1000;

// The twin's session: the live path and the real stick's input lines.
struct Live {
    VLIVE core;
    VTWIN* twin;
    InputChange changes[kInputChanges];
    int32_t changeCount;
    int32_t inputEvents; // since the last input line
    Deferred deferred[kDeferredMax];
    int32_t deferredCount;
};

void Take(Live* live, REC_EVENT* event, const char* note = nullptr) { vlive_Take(&live->core, event, note); }

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ShowDeferred(Live* live)
{
    for (int32_t i = 0; i < live->deferredCount; i++)
        vlive_Show(&live->core, &live->deferred[i].event, live->deferred[i].note);
    live->deferredCount = 0;
}

// Stamps one event now and shows it later (ShowDeferred), in order.
void Defer(Live* live, REC_EVENT* event, const char* note)
{
    event->us = vlive_NowUs(&live->core);
    if (live->deferredCount == kDeferredMax) ShowDeferred(live);
    Deferred& waiting = live->deferred[live->deferredCount++];
    waiting.event = *event;
    std::snprintf(waiting.note, sizeof waiting.note, "%s", note);
}

int64_t NowUs(const Live* live) { return vlive_NowUs(&live->core); }

void PrintVirtualBanner(const VSTICK& stick, const char* record, const char* ends, FILE* out)
{
    std::fprintf(out, "Virtual stick: %s\n  node:         %s\n", stick.name, stick.node[0] != '\0' ? stick.node : "?");
    std::fprintf(out,
                 "  axes:         X Y Z RX RY RZ, hat 0 (X and Y move under the forces played)\n"
                 "  buttons:      %d\n",
                 VSTICK_BUTTONS);
    std::fprintf(out, "  effects:      constant ramp periodic (square triangle sine saw_up saw_down custom) "
                      "spring friction damper inertia rumble; gain; autocentre\n");
    std::fprintf(out, "  effect slots: %d\n", stick.effectsMax);
    if (record != nullptr) std::fprintf(out, "  recording:    %s\n", record);
    std::fprintf(out, "Waiting for programs (%s ends)...\n", ends);
    std::fflush(out);
}

// The window's stop: a termination signal writes a byte here (from
// whichever thread the kernel picks), the window watches the read end.
int g_stopPipe[2] = {-1, -1};

void OnWindowSignal(int)
{
    g_stop = 1;
    const char byte = 1;
    if (write(g_stopPipe[1], &byte, 1) < 0) {
        // Full: a stop is waiting already.
    }
}

int32_t RunVirtualWindow(const Options& options, FILE* out, FILE* err)
{
    struct sigaction previous[3];
    const int piped = pipe2(g_stopPipe, O_NONBLOCK | O_CLOEXEC);
    if (piped == 0) {
        struct sigaction action = {};
        action.sa_handler = OnWindowSignal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; i++) sigaction(kSignals[i], &action, &previous[i]);
    }

    int32_t code = 2;
    if (vwin_Open(options.record, out, err, 1) == nullptr) {
        std::fprintf(err, "stickwise: the virtual stick's window cannot be made\n");
    } else {
        const VSTICK* stick = vwin_Stick();
        if (stick != nullptr)
            PrintVirtualBanner(*stick, options.record, "closing the window or Ctrl+C", out);
        else
            std::fprintf(err, "stickwise: %s\n", vwin_Error());
        if (piped == 0) vwin_CloseOn(g_stopPipe[0]);
        const int32_t made = stick != nullptr ? 1 : 0;
        code = win_RunMessageLoop() != 0 || made == 0 ? 2 : 0;
        if (made != 0) {
            std::fprintf(out, "The virtual stick is gone.\n");
            std::fflush(out);
        }
    }
    if (piped == 0) {
        for (int i = 0; i < 3; i++) sigaction(kSignals[i], &previous[i], nullptr);
        close(g_stopPipe[0]);
        close(g_stopPipe[1]);
        g_stopPipe[0] = g_stopPipe[1] = -1;
    }
    return code;
}

int32_t RunVirtual(const Options& options, FILE* out, FILE* err)
{
    if (options.window != 0) return RunVirtualWindow(options, out, err);
    static VLIVE live; // holds the table: kept off the stack
    VSTICK stick;
    char error[VSTICK_ERROR_BYTES];
    if (vlive_OpenVirtual(&live, &stick, options.record, out, err, error) != 0) {
        std::fprintf(err, "stickwise: %s\n", error);
        return 2;
    }

    HeldSignals held;
    HoldSignals(&held);
    PrintVirtualBanner(stick, options.record, "Ctrl+C", out);

    const VSTICK_HANDLER handler = vlive_Handler(&live);
    int32_t code = 0;
    int32_t moving = 0;
    g_stop = 0;
    while (g_stop == 0) {
        pollfd watched = {stick.fd, POLLIN, 0};
        // A bounded wait, so vcli_RequestStop from another thread is seen
        // too; the stick's pace while it moves.
        const timespec step = {0, (moving != 0 ? VMOVE_STEP_MS : 200) * 1000 * 1000};
        const int ready = ppoll(&watched, 1, &step, &held.waiting);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (watched.revents & (POLLERR | POLLHUP)) != 0) {
            std::fprintf(err, "stickwise: the virtual stick failed: %s\n", std::strerror(errno));
            code = 2;
            break;
        }
        if (ready > 0 && vstick_Service(&stick, &handler) < 0) {
            std::fprintf(err, "stickwise: the virtual stick failed: %s\n", std::strerror(errno));
            code = 2;
            break;
        }
        moving = vlive_Step(&live);
        if (moving < 0) {
            std::fprintf(err, "stickwise: the virtual stick failed: %s\n", std::strerror(errno));
            code = 2;
            break;
        }
    }

    vlive_CloseVirtual(&live, &stick);
    std::fprintf(out, "The virtual stick is gone.\n");
    std::fflush(out);
    ReleaseSignals(&held);
    return code;
}

// ---- recordings ---------------------------------------------------------------

int32_t ReadRecording(const char* path, REC_RECORDING* recording, FILE* err)
{
    char error[REC_ERROR_BYTES];
    if (rec_ReadFile(path, recording, error) != 0) {
        std::fprintf(err, "stickwise: ");
        PrintWord(err, error);
        std::fprintf(err, "\n");
        return -1;
    }
    if (recording->cut != 0)
        std::fprintf(err, "stickwise: %s ends in a cut line (the writer was stopped); read up to it\n", path);
    return 0;
}

int32_t RunLint(const char* path, FILE* out, FILE* err)
{
    REC_RECORDING recording;
    if (ReadRecording(path, &recording, err) != 0) return 2;
    std::vector<LINT_FINDING> findings;
    lint_Run(&recording, &findings);
    for (const LINT_FINDING& finding : findings) {
        char slot[16] = "-";
        if (finding.id >= 0) std::snprintf(slot, sizeof slot, "slot %d", finding.id);
        std::fprintf(out, "%10.6f  %-8s %-15s %s", static_cast<double>(finding.us) / 1e6, slot,
                     lint_CheckName(finding.check), finding.text);
        if (finding.times > 1) std::fprintf(out, " (%d times)", finding.times);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "%zu event%s, %zu finding%s\n", recording.events.size(), recording.events.size() == 1 ? "" : "s",
                 findings.size(), findings.size() == 1 ? "" : "s");
    return findings.empty() ? 0 : 1;
}

int32_t RunDiff(const char* pathA, const char* pathB, FILE* out, FILE* err)
{
    REC_RECORDING a, b;
    if (ReadRecording(pathA, &a, err) != 0 || ReadRecording(pathB, &b, err) != 0) return 2;
    return rdiff_Run(&a, &b, out) == 0 ? 0 : 1;
}

// The event node of stick index in the device list --list shows; -1 (said
// on err) when there is no such stick or it has no node.
// The event node of stick INDEX word into node. Gives 0; for a replay 1 when
// the stick has force feedback but no node (the simulated stick); -1 after
// saying why on err.
int32_t NodeOfStick(const char* word, char* node, size_t size, FILE* err, bool replay = false)
{
    const bool digits =
        word[0] != '\0' && std::strspn(word, "0123456789") == std::strlen(word) && std::strlen(word) < 7;
    if (!digits) {
        std::fprintf(err, "stickwise: \"");
        PrintWord(err, word);
        std::fprintf(err, "\" is neither a stick index (--list) nor an event node (/dev/input/eventN)\n");
        return -1;
    }
    const long wanted = std::strtol(word, nullptr, 10);
    ejoy_InfoInit(nullptr, nullptr);
    long index = 0;
    int32_t status = -1;
    for (EJOY_INFO* device = ejoy_InfoFirst(); device != nullptr; device = device->next, index++) {
        if (index != wanted) continue;
        EJOY_INFO_DETAILS details;
        if (ejoy_InfoDescribe(device, &details) == 0 && details.nodePath[0] != '\0') {
            std::snprintf(node, size, "%s", details.nodePath);
            status = 0;
        } else if (replay && details.effectSlots > 0) {
            status = 1; // the simulated stick: it lives in this process
        } else {
            std::fprintf(err, "stickwise: stick %ld has no event node to replay onto\n", wanted);
        }
        break;
    }
    if (status < 0 && index <= wanted) std::fprintf(err, "stickwise: no stick %ld (see stickwise --list)\n", wanted);
    // Letting the device list go releases the sticks for the replay.
    ejoy_InfoShutdown();
    return status;
}

int32_t RunReplay(const Options& options, FILE* out, FILE* err)
{
    REC_RECORDING recording;
    if (ReadRecording(options.files[0], &recording, err) != 0) return 2;
    char node[EJOY_NAME_MAX + 8];
    const char* stick = options.fileCount > 1 ? options.files[1] : "0";
    int32_t simulated = 0;
    if (std::strncmp(stick, "/dev/", 5) == 0)
        std::snprintf(node, sizeof node, "%s", stick);
    else if ((simulated = NodeOfStick(stick, node, sizeof node, err, true)) < 0)
        return 2;

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous[3];
    for (int i = 0; i < 3; i++) sigaction(kSignals[i], &action, &previous[i]);
    g_stop = 0;
    std::fprintf(out, "Replaying %s (%zu events) onto %s\n", options.files[0], recording.events.size(),
                 simulated != 0 ? "the simulated stick" : node);
    std::fflush(out);
    const int32_t result = simulated != 0 ? vreplay_RunSimulated(&recording, out, err, &g_stop)
                                          : vreplay_Run(&recording, node, out, err, &g_stop);
    for (int i = 0; i < 3; i++) sigaction(kSignals[i], &previous[i], nullptr);
    if (result < 0) return 2;
    std::fprintf(out, "%s; every effect of the replay stopped and erased.\n",
                 g_stop != 0   ? "Stopped"
                 : result == 0 ? "Replayed"
                               : "Replayed, with refusals");
    return result;
}

// ---- the twin -----------------------------------------------------------------

// What the real stick answered, for the end of a live line.
void RealNote(const VTWIN* twin, int32_t slot, int32_t status, char* note, size_t size)
{
    if (status != 0)
        std::snprintf(note, size, "-> real stick refused: %s", std::strerror(-status));
    else if (slot >= 0 && vtwin_RealId(twin, slot) >= 0)
        std::snprintf(note, size, "-> real id %d", vtwin_RealId(twin, slot));
    else
        std::snprintf(note, size, "-> real stick");
}

int32_t OnTwinUpload(void* context, const ff_effect* effect, const ff_effect* old)
{
    Live* live = static_cast<Live*>(context);
    REC_EVENT event;
    event.kind = REC_UPLOAD;
    event.id = effect->id;
    event.update = old != nullptr ? 1 : 0;
    event.effect = *effect;
    event.result = vtwin_Upload(live->twin, effect, old);
    char note[96];
    RealNote(live->twin, event.id, event.result, note, sizeof note);
    Defer(live, &event, note);
    return event.result;
}

void OnTwinErase(void* context, int32_t id)
{
    Live* live = static_cast<Live*>(context);
    REC_EVENT event;
    event.kind = REC_ERASE;
    event.id = id;
    char note[96];
    RealNote(live->twin, id, 0, note, sizeof note); // the id, before it goes
    // An erase of a slot the real stick refused had nothing to erase there.
    const int32_t status = vtwin_RealId(live->twin, id) >= 0 ? vtwin_Erase(live->twin, id) : 0;
    if (status != 0) RealNote(live->twin, id, status, note, sizeof note);
    event.result = status;
    Defer(live, &event, note);
}

void OnTwinFf(void* context, int32_t code, int32_t value)
{
    Live* live = static_cast<Live*>(context);
    REC_EVENT event;
    event.kind = code == FF_GAIN ? REC_GAIN : code == FF_AUTOCENTER ? REC_AUTOCENTER : value > 0 ? REC_PLAY : REC_STOP;
    event.id = code;
    event.value = value;
    const int32_t slot = event.kind == REC_PLAY || event.kind == REC_STOP ? code : -1;
    const int32_t status = vtwin_Ff(live->twin, code, value);
    char note[96];
    RealNote(live->twin, slot, status, note, sizeof note);
    Defer(live, &event, note);
}

void OnTwinInput(void* context, const input_event* input)
{
    Live* live = static_cast<Live*>(context);
    live->inputEvents++;
    int32_t at = 0;
    while (at < live->changeCount && (live->changes[at].type != input->type || live->changes[at].code != input->code))
        at++;
    if (at < kInputChanges) {
        live->changes[at] = {input->type, input->code, input->value};
        if (at == live->changeCount) live->changeCount++;
    }
    if (live->core.recording == 0) return;
    ShowDeferred(live); // the recording keeps the order things happened in
    REC_EVENT event;
    event.kind = REC_INPUT;
    event.inputType = input->type;
    event.inputCode = input->code;
    event.value = input->value;
    Take(live, &event);
}

// One line of what the real stick sent since the last one (at most ten a
// second, however fast the stick reports).
void PrintInput(Live* live)
{
    if (live->inputEvents == 0) return;
    std::fprintf(live->core.out, "%10.6f  %-10s", static_cast<double>(NowUs(live)) / 1e6, "input");
    for (int32_t i = 0; i < live->changeCount; i++) {
        const InputChange& change = live->changes[i];
        const char* type = change.type == EV_KEY   ? "key"
                           : change.type == EV_ABS ? "abs"
                           : change.type == EV_REL ? "rel"
                                                   : "ev";
        std::fprintf(live->core.out, " %s 0x%02x=%d", type, change.code, change.value);
    }
    std::fprintf(live->core.out, "  (%d event%s)\n", live->inputEvents, live->inputEvents == 1 ? "" : "s");
    std::fflush(live->core.out);
    live->changeCount = 0;
    live->inputEvents = 0;
}

int32_t RunTwin(const Options& options, FILE* out, FILE* err)
{
    char node[EJOY_NAME_MAX + 8];
    if (std::strncmp(options.files[0], "/dev/", 5) == 0)
        std::snprintf(node, sizeof node, "%s", options.files[0]);
    else if (NodeOfStick(options.files[0], node, sizeof node, err) != 0)
        return 2;

    static Live live;  // holds the table: kept off the stack
    static VTWIN twin; // and the input batch
    live.twin = &twin;
    live.changeCount = 0;
    live.inputEvents = 0;
    live.deferredCount = 0;
    vlive_Start(&live.core, out, err, nullptr, 0);

    char error[VSTICK_ERROR_BYTES];
    if (vtwin_Create(node, &twin, error) != 0) {
        std::fprintf(err, "stickwise: ");
        PrintWord(err, error);
        std::fprintf(err, "\n");
        return 2;
    }
    if (twin.slots == 0)
        std::fprintf(err, "stickwise: %s has no force feedback; the twin passes its input on only\n", node);
    if (options.record != nullptr) {
        REC_HEADER header;
        std::snprintf(header.mode, sizeof header.mode, "twin");
        std::snprintf(header.name, sizeof header.name, "%s", twin.twin.name);
        std::snprintf(header.node, sizeof header.node, "%s", twin.twin.node);
        std::snprintf(header.realName, sizeof header.realName, "%s", twin.realName);
        std::snprintf(header.realNode, sizeof header.realNode, "%s", twin.realNode);
        header.vendor = twin.twin.vendor;
        header.product = twin.twin.product;
        header.effectsMax = twin.slots;
        if (vlive_Record(&live.core, options.record, &header) != 0) {
            std::fprintf(err, "stickwise: cannot write the recording %s: %s\n", options.record, std::strerror(errno));
            vtwin_Destroy(&twin);
            return 2;
        }
    }
    HeldSignals held;
    HoldSignals(&held);

    std::fprintf(out, "Twin of %s (%s)\n  twin:         %s\n  node:         %s\n", twin.realName, twin.realNode,
                 twin.twin.name, twin.twin.node[0] != '\0' ? twin.twin.node : "?");
    std::fprintf(out, "  ids:          %04x:%04x\n  effect slots: %d\n", twin.twin.vendor, twin.twin.product,
                 twin.slots);
    if (options.record != nullptr) std::fprintf(out, "  recording:    %s\n", options.record);
    std::fprintf(out, "The real stick is held for the twin: point the game at the twin.\n"
                      "Waiting for programs (Ctrl+C ends)...\n");
    std::fflush(out);

    const VSTICK_HANDLER handler = {&live, OnTwinUpload, OnTwinErase, OnTwinFf};
    int32_t code = 0;
    int64_t lastLineNs = 0;
    // The input lines' clock: a timer waking the twin every step, so a wait
    // needs no time limit of its own (arming one at every wait, a thousand
    // times a second, costs more than these ten wake-ups).
    const int tick = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const itimerspec every = {{0, kTwinStepNs}, {0, kTwinStepNs}};
    if (tick >= 0) timerfd_settime(tick, 0, &every, nullptr);
    g_stop = 0;
    while (g_stop == 0) {
        pollfd watched[3] = {{twin.twin.fd, POLLIN, 0}, {twin.realFd, POLLIN, 0}, {tick, POLLIN, 0}};
        // Held stops wait for their erase no longer than the hold, while
        // input goes on; requests waiting to be shown, a moment.
        int64_t waitNs = live.deferredCount > 0 ? kShowAfterNs : tick >= 0 ? -1 : kTwinStepNs;
        if (twin.stopsHeld > 0) {
            const int64_t holdNs = vtwin_HoldLeftNs(&twin, MonotonicNs());
            if (waitNs < 0 || holdNs < waitNs) waitNs = holdNs;
        }
        const timespec step = {0, static_cast<long>(waitNs)};
        const int ready = ppoll(watched, 3, waitNs >= 0 ? &step : nullptr, &held.waiting);
        if (ready < 0 && errno == EINTR) continue;
        uint64_t expirations = 0;
        if ((watched[2].revents & POLLIN) != 0 && read(tick, &expirations, sizeof expirations) < 0) expirations = 0;
        if (ready < 0 || (watched[0].revents & (POLLERR | POLLHUP)) != 0) {
            std::fprintf(err, "stickwise: the twin failed: %s\n", std::strerror(errno));
            code = 2;
            break;
        }
        if ((watched[0].revents & POLLIN) != 0 && vstick_Service(&twin.twin, &handler) < 0) {
            std::fprintf(err, "stickwise: the twin failed: %s\n", std::strerror(errno));
            code = 2;
            break;
        }
        if (twin.stopsHeld > 0 && vtwin_HoldLeftNs(&twin, MonotonicNs()) == 0) vtwin_FlushStops(&twin);
        if ((watched[1].revents & (POLLERR | POLLHUP)) != 0 ||
            ((watched[1].revents & POLLIN) != 0 && vtwin_ForwardInput(&twin, OnTwinInput, &live) < 0)) {
            const int why = (watched[1].revents & (POLLERR | POLLHUP)) != 0 ? ENODEV : errno;
            ShowDeferred(&live);
            PrintInput(&live);
            std::fprintf(out, "The real stick went away (%s).\n", std::strerror(why));
            code = 1;
            break;
        }
        // The timer paces the lines; without one, the clock does.
        bool due = (watched[2].revents & POLLIN) != 0;
        if (tick < 0 && MonotonicNs() - lastLineNs >= kTwinStepNs) {
            lastLineNs = MonotonicNs();
            due = true;
        }
        if (live.deferredCount > 0 && (ready == 0 || due)) ShowDeferred(&live);
        if (due) PrintInput(&live);
    }

    if (tick >= 0) close(tick);
    ShowDeferred(&live);
    PrintInput(&live);
    vtwin_Destroy(&twin);
    vlive_End(&live.core);
    std::fprintf(out, "The twin is gone; every force it started on the real stick was stopped and erased.\n");
    std::fflush(out);
    ReleaseSignals(&held);
    return code;
}

} // namespace

int32_t vcli_Wanted(int argc, char** argv)
{
    if (argv == nullptr) return 0;
    for (int i = 1; i < argc; i++)
        if (Is(argv[i], "--virtual") || Is(argv[i], "--twin") || Is(argv[i], "--lint") || Is(argv[i], "--diff") ||
            Is(argv[i], "--replay"))
            return 1;
    return 0;
}

int32_t vcli_WantsWindow(int argc, char** argv)
{
    if (argv == nullptr) return 0;
    int32_t isVirtual = 0;
    int32_t window = 0;
    for (int i = 1; i < argc; i++) {
        if (Is(argv[i], "--virtual")) isVirtual = 1;
        if (Is(argv[i], "--window")) window = 1;
    }
    return isVirtual != 0 && window != 0 ? 1 : 0;
}

int32_t vcli_Run(int argc, char** argv, FILE* out, FILE* err)
{
    if (argv == nullptr || out == nullptr || err == nullptr) return 2;
    Options options;
    if (ParseOptions(argc, argv, &options, err) != 0) return 2;
    switch (options.command) {
    case kLint:
        return RunLint(options.files[0], out, err);
    case kDiff:
        return RunDiff(options.files[0], options.files[1], out, err);
    case kReplay:
        return RunReplay(options, out, err);
    case kTwin:
        return RunTwin(options, out, err);
    default:
        return RunVirtual(options, out, err);
    }
}

void vcli_RequestStop(void)
{
    g_stop = 1;
    if (g_stopPipe[1] >= 0) OnWindowSignal(0);
}
