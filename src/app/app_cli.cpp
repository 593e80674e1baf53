#include "app/app_cli.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "app/app_args.h"
#include "app/app_window.h"
#include "diagnose/doctor.h"
#include "diagnose/motion.h"
#include "diagnose/report.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"
#include "virtual/vcli.h"
#include "virtual/vstick.h"

namespace {

// A quarter of full strength: felt, never violent.
constexpr float kGentle = 0.25f;
// Twitch, Jolt and Shock last this long (milliseconds); the others are
// stopped after APP_CLI_PLAY_MS.
constexpr int32_t kKickMs = 300;

volatile sig_atomic_t g_interrupted = 0;
APP_CLI_WAIT g_wait = nullptr;
APP_CLI_NUDGE g_nudge = nullptr;
const char* g_uinputPath = nullptr; // null: /dev/uinput
FILE* g_prompt = nullptr;           // where the motion check's requests go
MOTION_RESULT g_motion;             // the last motion check's result

void OnSignal(int) { g_interrupted = 1; }

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

void InstallSignals(void)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep ends at once.
    for (int i = 0; i < 3; i++) sigaction(kSignals[i], &action, &g_previous[i]);
}

void RestoreSignals(void)
{
    for (int i = 0; i < 3; i++) sigaction(kSignals[i], &g_previous[i], nullptr);
}

int32_t RealWait(int32_t ms)
{
    // Short steps, so a signal that lands between checks waits at most one.
    for (int32_t waited = 0; waited < ms; waited += 10) {
        if (g_interrupted != 0) return -1;
        timespec step = {0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return g_interrupted != 0 ? -1 : 0;
}

int32_t Wait(int32_t ms) { return (g_wait != nullptr ? g_wait : RealWait)(ms); }

// The motion check's wait: any key on the terminal stops it too.
int32_t MotionWait(int32_t ms)
{
    if (g_wait != nullptr || isatty(STDIN_FILENO) == 0) return Wait(ms);
    for (int32_t waited = 0; waited < ms; waited += 10) {
        pollfd key = {STDIN_FILENO, POLLIN, 0};
        if (poll(&key, 1, 0) > 0) return -1;
        if (Wait(10) != 0) return -1;
    }
    return 0;
}

int32_t MotionNudge(void)
{
    if (g_nudge != nullptr) return g_nudge();
    std::fputs("  Nothing moved: nudge the stick a little and let go...\n", g_prompt);
    std::fflush(g_prompt);
    return 0;
}

// Runs the motion check with the terminal's keys read one by one, so that
// any key stops it; gives 1 when it found a fault.
int32_t RunMotion(const char* node, MOTION_RESULT* motion)
{
    termios saved;
    const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    std::fputs("Motion check: let go of the stick; it will move by itself (weak pushes, about ten seconds; any "
               "key or Ctrl+C stops it).\n",
               g_prompt);
    std::fflush(g_prompt);
    // Two seconds to let go, in steps a key or a signal ends.
    int32_t stopped = 0;
    for (int32_t step = 0; step < 4 && stopped == 0; step++) stopped = MotionWait(500);
    if (stopped == 0)
        motion_Run(node, MotionWait, MotionNudge, motion);
    else {
        std::memset(motion, 0, sizeof *motion);
        motion->interrupted = 1;
        std::snprintf(motion->reason, sizeof motion->reason, "stopped before the first push");
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    int32_t faults = 0;
    for (int32_t i = 0; i < motion->axisCount && motion->checkable != 0; i++) {
        const MOTION_AXIS& axis = motion->axes[i];
        if (axis.verdict != MOTION_AS_TOLD || axis.gainIgnored != 0 || axis.springDead != 0) faults = 1;
    }
    return faults;
}

// ---- arguments ---------------------------------------------------------------

enum Command { kNone, kList, kCheck, kDoctor, kReport };

struct Options {
    Command command = kNone;
    int32_t json = 0;
    int32_t motion = 0; // --check --motion
    int32_t index = -1; // -1: the default stick
    const char* reportFile = nullptr;
};

// 0 with the options, or -1 after writing the usage error to err.
int32_t ParseOptions(int argc, char** argv, Options* options, FILE* err)
{
    bool optionsEnded = false; // after "--" every word is an operand
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word == nullptr) continue;
        if (!optionsEnded && std::strcmp(word, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        Command command = kNone;
        if (!optionsEnded && std::strcmp(word, "--list") == 0)
            command = kList;
        else if (!optionsEnded && std::strcmp(word, "--check") == 0)
            command = kCheck;
        else if (std::strcmp(word, "--doctor") == 0)
            command = kDoctor;
        else if (std::strcmp(word, "--report") == 0)
            command = kReport;
        if (command != kNone) {
            if (options->command != kNone) {
                std::fprintf(err, "stickwise: give one of --list, --check, --doctor or --report, once\n");
                return -1;
            }
            options->command = command;
            if (command == kReport) {
                if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
                    std::fprintf(err, "stickwise: --report needs the name of the file to write\n");
                    return -1;
                }
                options->reportFile = argv[++i];
            }
            continue;
        }
        if (!optionsEnded && std::strcmp(word, "--json") == 0) {
            options->json = 1;
            continue;
        }
        if (std::strcmp(word, "--motion") == 0) {
            options->motion = 1;
            continue;
        }
        const bool digits = word[0] != '\0' && std::strspn(word, "0123456789") == std::strlen(word);
        const bool indexed = options->command == kCheck || options->command == kDoctor || options->command == kReport;
        if (digits && indexed && options->index < 0 && std::strlen(word) <= 6) {
            options->index = static_cast<int32_t>(std::strtol(word, nullptr, 10));
            continue;
        }
        if (digits && indexed) {
            std::fprintf(err, "stickwise: %s takes one stick index\n",
                         options->command == kCheck ? "--check"
                                                    : (options->command == kDoctor ? "--doctor" : "--report"));
            return -1;
        }
        char shown[APP_ARGS_ERROR_BYTES];
        app_EscapeControls(word, shown, sizeof shown);
        std::fprintf(err,
                     "stickwise: unexpected argument \"%s\" (usage: stickwise --list [--json] | "
                     "stickwise --check [--motion] [INDEX] [--json] | stickwise --doctor [INDEX] [--json] | "
                     "stickwise --report FILE [--motion] [INDEX])\n",
                     shown);
        return -1;
    }
    if (options->motion != 0 && options->command != kCheck && options->command != kReport) {
        std::fprintf(err, "stickwise: --motion goes with --check or --report\n");
        return -1;
    }
    if (options->command == kNone) {
        std::fprintf(err, "stickwise: --json goes with --list, --check or --doctor\n");
        return -1;
    }
    return 0;
}

// ---- output helpers ----------------------------------------------------------

// Writes text as a JSON string that is always valid UTF-8: quote and
// backslash escaped, every control character (C0, DEL and C1) as \u00XX,
// and each byte that is no part of a valid UTF-8 sequence as U+FFFD.
void JsonString(FILE* out, const char* text)
{
    std::fputc('"', out);
    const char* at = text;
    while (*at != '\0') {
        const unsigned char byte = static_cast<unsigned char>(*at);
        const int32_t length = app_Utf8Length(at);
        if (length == 0) {
            std::fputs("\xef\xbf\xbd", out); // U+FFFD, the replacement character
            at++;
        } else if (byte == '"' || byte == '\\') {
            std::fprintf(out, "\\%c", byte);
            at++;
        } else if (byte < 0x20 || byte == 0x7F) {
            std::fprintf(out, "\\u%04x", byte);
            at++;
        } else if (byte == 0xC2 && static_cast<unsigned char>(at[1]) <= 0x9F) {
            std::fprintf(out, "\\u%04x", static_cast<unsigned char>(at[1]));
            at += 2;
        } else {
            std::fwrite(at, 1, static_cast<size_t>(length), out);
            at += length;
        }
    }
    std::fputc('"', out);
}

// A device's or the system's text made safe for the terminal: control
// characters shown as escapes (app_args.h), so a name can neither retitle
// the terminal nor forge output lines. Returns shown.
const char* Shown(const char* text, char* shown, int32_t size)
{
    app_EscapeControls(text, shown, size);
    return shown;
}

// Room for any escaped name (EJOY_NAME_MAX) or answer: an escape is at most
// four times the byte it stands for.
constexpr int32_t kShownBytes = 4 * (EJOY_RESULT_TEXT_SIZE + 8) + 1;
static_assert(EJOY_NAME_MAX < EJOY_RESULT_TEXT_SIZE + 8);

const char* YesNo(int32_t flag) { return flag != 0 ? "yes" : "no"; }

const char* JsonBool(int32_t flag) { return flag != 0 ? "true" : "false"; }

int32_t IndexOf(const EJOY_INFO* device)
{
    int32_t index = 0;
    for (const EJOY_INFO* walk = ejoy_InfoFirst(); walk != nullptr; walk = walk->next, index++) {
        if (walk == device) return index;
    }
    return -1;
}

EJOY_INFO* DeviceAt(int32_t index)
{
    EJOY_INFO* walk = ejoy_InfoFirst();
    for (; walk != nullptr && index > 0; index--) walk = walk->next;
    return walk;
}

// ---- --list ------------------------------------------------------------------

void ListOne(EJOY_INFO* device, int32_t index, int32_t json, FILE* out)
{
    EJOY_INFO_DETAILS details;
    ejoy_InfoDescribe(device, &details);
    if (json != 0) {
        std::fprintf(out, "%s{\"index\":%d,\"name\":", index > 0 ? "," : "", index);
        JsonString(out, device->productName);
        std::fputs(",\"instance\":", out);
        JsonString(out, device->instanceName);
        std::fputs(",\"node\":", out);
        JsonString(out, details.nodePath);
        std::fprintf(out, ",\"axes\":%d,\"buttons\":%d,\"hats\":%d,\"forceFeedback\":%s,\"kinds\":[", details.axes,
                     details.buttons, details.hats, JsonBool(device->forceFeedback));
        int32_t listed = 0;
        for (int32_t n = 0; n < ejoy_KindCount(); n++) {
            const EJOY_KIND* kind = ejoy_KindAt(n);
            if (ejoy_EffectFind(device, kind->number) != nullptr)
                std::fprintf(out, "%s\"%s\"", listed++ > 0 ? "," : "", kind->name);
        }
        std::fprintf(out, "],\"effectSlots\":%d,\"gain\":%s,\"autocentre\":%s}", details.effectSlots,
                     JsonBool(details.hasGain), JsonBool(details.hasAutoCenter));
        return;
    }
    char shown[kShownBytes];
    std::fprintf(out, "Stick %d: %s\n", index, Shown(device->productName, shown, kShownBytes));
    std::fprintf(out, "  instance:     %s\n", Shown(device->instanceName, shown, kShownBytes));
    std::fprintf(out, "  node:         %s\n",
                 details.nodePath[0] != '\0' ? Shown(details.nodePath, shown, kShownBytes) : "none");
    std::fprintf(out, "  axes:         %d\n", details.axes);
    std::fprintf(out, "  buttons:      %d\n", details.buttons);
    std::fprintf(out, "  hats:         %d\n", details.hats);
    std::fputs("  effects:     ", out);
    int32_t listed = 0;
    for (int32_t n = 0; n < ejoy_KindCount(); n++) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        if (ejoy_EffectFind(device, kind->number) != nullptr) {
            std::fprintf(out, " %s", kind->name);
            listed++;
        }
    }
    std::fputs(listed > 0 ? "\n" : " none\n", out);
    std::fprintf(out, "  effect slots: %d\n", details.effectSlots);
    std::fprintf(out, "  gain:         %s\n", YesNo(details.hasGain));
    std::fprintf(out, "  autocentre:   %s\n", YesNo(details.hasAutoCenter));
}

int32_t List(int32_t json, FILE* out)
{
    if (json != 0) std::fputs("{\"sticks\":[", out);
    int32_t index = 0;
    for (EJOY_INFO* device = ejoy_InfoFirst(); device != nullptr; device = device->next)
        ListOne(device, index++, json, out);
    if (json != 0)
        std::fputs("]}\n", out);
    else if (index == 0)
        std::fputs("No joystick found.\n", out);
    return APP_CLI_OK;
}

// ---- --check -----------------------------------------------------------------

struct KindResult {
    const EJOY_KIND* kind;
    int32_t advertised;
    int32_t played;
    EJOY_ANSWER answer;                   // the device's answer to the start and its step
    EJOY_ANSWER_WORDS words;              // that answer for a person
    char code[64];                        // the answer's code name, "" when not advertised
    char text[EJOY_RESULT_TEXT_SIZE + 8]; // the Answer column
};

// The answer in words: "played", or the refusal as a sentence with its code,
// e.g. "refused: the stick refused the effect's parameters (DIERR_INVALIDPARAM)".
void Describe(KindResult* result)
{
    ejoy_FormatResult(result->answer.code, result->code, static_cast<int32_t>(sizeof result->code));
    result->words = ejoy_AnswerWords(result->answer.code);
    if (result->played != 0) {
        std::snprintf(result->text, sizeof result->text, "played");
        return;
    }
    if (ejoy_EffectAccepted(result->answer.code) != 0) {
        // Nothing refused, yet nothing started.
        result->words = EJOY_ANSWER_WORDS{"failed", "the effect did not start"};
    }
    std::snprintf(result->text, sizeof result->text, "%s: %s (%s)", result->words.answer, result->words.sentence,
                  result->code);
}

// Plays one kind gently (a quarter of full strength, kicks and buzzes
// kKickMs long); gives -1 when interrupted (the force is stopped).
int32_t CheckKind(EJOY_INFO* device, const EJOY_KIND* kind, KindResult* result)
{
    result->kind = kind;
    EJOY_EFFECT* effect = ejoy_EffectFind(device, kind->number);
    result->advertised = effect != nullptr ? 1 : 0;
    if (effect == nullptr) {
        std::snprintf(result->text, sizeof result->text, "-");
        return 0;
    }
    const EJOY_KIND_PARAMS gentle = {0.0f, kGentle, kGentle, kKickMs, 1, {kGentle, kGentle, kGentle, kGentle}};
    kind->set(effect, &gentle);
    const int32_t started = ejoy_EffectStart(effect);
    result->answer = effect->answer;
    // Vibrate's start gives 0 whatever the answer; the code tells.
    result->played = started == 0 && ejoy_EffectAccepted(result->answer.code) != 0 ? 1 : 0;
    Describe(result);
    const int32_t waited = result->played != 0 ? Wait(APP_CLI_PLAY_MS) : 0;
    ejoy_EffectStop(effect);
    return waited < 0 || g_interrupted != 0 ? -1 : 0;
}

// The stick the options name, or null after writing why to err (and, for
// scripts that asked for JSON, a JSON answer to out).
EJOY_INFO* ChosenStick(const Options& options, FILE* out, FILE* err)
{
    EJOY_INFO* device = options.index >= 0 ? DeviceAt(options.index) : ejoy_InfoCurrent();
    if (device == nullptr) {
        char error[128];
        if (options.index >= 0)
            std::snprintf(error, sizeof error, "no stick with index %d (%d found; see stickwise --list)", options.index,
                          ejoy_InfoCount());
        else
            std::snprintf(error, sizeof error, "no joystick found");
        std::fprintf(err, "stickwise: %s\n", error);
        if (options.json != 0) {
            // Scripts that asked for JSON get JSON on this path too.
            if (options.index >= 0)
                std::fprintf(out, "{\"index\":%d,\"ok\":false,\"error\":", options.index);
            else
                std::fputs("{\"index\":null,\"ok\":false,\"error\":", out);
            JsonString(out, error);
            std::fputs("}\n", out);
        }
    }
    return device;
}

int32_t Check(const Options& options, FILE* out, FILE* err)
{
    EJOY_INFO* device = ChosenStick(options, out, err);
    if (device == nullptr) return APP_CLI_USAGE;
    EJOY_INFO_DETAILS details;
    ejoy_InfoDescribe(device, &details);
    const int32_t index = IndexOf(device);
    char shown[kShownBytes];
    if (options.json == 0) {
        char node[kShownBytes];
        std::fprintf(out, "Checking stick %d: %s (%s)\n", index, Shown(device->productName, shown, kShownBytes),
                     details.nodePath[0] != '\0' ? Shown(details.nodePath, node, kShownBytes) : "no node");
        std::fprintf(out, "  %-11s %-11s %s\n", "Kind", "Advertised", "Answer");
        std::fflush(out);
    }

    KindResult results[EJOY_KIND_MAX] = {};
    int32_t interrupted = 0;
    int32_t checked = 0;
    for (int32_t n = 0; n < ejoy_KindCount() && interrupted == 0; n++) {
        interrupted = CheckKind(device, ejoy_KindInCheckOrder(n), &results[n]) < 0 ? 1 : 0;
        checked++;
        if (options.json == 0) {
            std::fprintf(out, "  %-11s %-11s %s\n", results[n].kind->name, YesNo(results[n].advertised),
                         Shown(results[n].text, shown, kShownBytes));
            std::fflush(out);
        }
    }
    ejoy_InfoStopEffects(device);
    MOTION_RESULT& motion = g_motion;
    int32_t motionFaults = 0;
    if (options.motion != 0 && interrupted == 0) {
        g_prompt = options.json != 0 ? err : out;
        motionFaults = RunMotion(details.nodePath, &motion);
        if (motion.interrupted != 0 && g_interrupted != 0) interrupted = 1;
    }

    int32_t advertised = 0;
    int32_t failed = 0;
    char failures[512] = "";
    for (int32_t kind = 0; kind < checked; kind++) {
        if (results[kind].advertised == 0) continue;
        advertised++;
        if (results[kind].played != 0) continue;
        failed++;
        const size_t used = std::strlen(failures);
        std::snprintf(failures + used, sizeof failures - used, "%s%s: %s", failed > 1 ? "; " : "",
                      results[kind].kind->name, results[kind].words.answer);
    }
    char verdict[640];
    int32_t code = APP_CLI_OK;
    if (interrupted != 0) {
        std::snprintf(verdict, sizeof verdict, "interrupted; every force was stopped");
        code = APP_CLI_INTERRUPTED;
    } else if (failed > 0) {
        std::snprintf(verdict, sizeof verdict, "FAILED: %d of %d advertised kinds did not play (%s)", failed,
                      advertised, failures);
        code = APP_CLI_FAILED;
    } else if (motionFaults != 0) {
        std::snprintf(verdict, sizeof verdict,
                      "FAILED: every advertised kind played, but the stick did not move as "
                      "told (see the motion check)");
        code = APP_CLI_FAILED;
    } else if (advertised == 0) {
        std::snprintf(verdict, sizeof verdict, "OK: the stick advertises no force feedback, nothing to play");
    } else {
        std::snprintf(verdict, sizeof verdict, "OK: all %d advertised kinds played", advertised);
    }

    // The descriptor doctor's word, for a stick the system knows.
    const int32_t known = diagdev_Known(details.nodePath);
    if (options.json == 0) {
        if (options.motion != 0 && interrupted == 0) {
            std::fputs("Motion:\n", out);
            motion_PrintText(&motion, "  ", out);
        }
        char shownVerdict[4 * sizeof verdict + 1];
        std::fprintf(out, "Verdict: %s\n", Shown(verdict, shownVerdict, sizeof shownVerdict));
        if (known != 0) {
            std::fputs("Descriptor doctor:\n", out);
            doctor_Describe(details.nodePath, 0, "  ", out);
        }
        return code;
    }
    std::fprintf(out, "{\"index\":%d,\"name\":", index);
    JsonString(out, device->productName);
    std::fputs(",\"node\":", out);
    JsonString(out, details.nodePath);
    std::fputs(",\"kinds\":[", out);
    for (int32_t kind = 0; kind < checked; kind++) {
        const KindResult& result = results[kind];
        const int32_t asked = result.advertised;
        std::fprintf(out, "%s{\"kind\":", kind > 0 ? "," : "");
        JsonString(out, result.kind->name);
        std::fprintf(out, ",\"advertised\":%s,\"played\":%s,\"answer\":", JsonBool(asked), JsonBool(result.played));
        JsonString(out, asked != 0 ? result.words.answer : "-");
        std::fputs(",\"reason\":", out);
        JsonString(out, asked != 0 ? result.words.sentence : "");
        std::fputs(",\"code\":", out);
        JsonString(out, asked != 0 ? result.code : "");
        std::fputs(",\"step\":", out);
        JsonString(out, asked != 0 && result.answer.step != nullptr ? result.answer.step : "");
        std::fputs("}", out);
    }
    std::fprintf(out, "],\"advertised\":%d,\"failed\":%d,\"interrupted\":%s,\"ok\":%s,\"verdict\":", advertised, failed,
                 JsonBool(interrupted), JsonBool(code == APP_CLI_OK));
    JsonString(out, verdict);
    if (options.motion != 0 && interrupted == 0) {
        std::fputs(",\"motion\":", out);
        motion_PrintJson(&motion, out);
    }
    if (known != 0) {
        std::fputs(",\"doctor\":", out);
        doctor_Describe(details.nodePath, 1, "", out);
    }
    std::fputs("}\n", out);
    return code;
}

// --report FILE: the --check verdicts and everything diagnose/report.h
// collects, in one JSON file.
int32_t Report(const Options& options, FILE* out, FILE* err)
{
    EJOY_INFO* device = ChosenStick(options, out, err);
    if (device == nullptr) return APP_CLI_USAGE;
    char* checkText = nullptr;
    size_t checkSize = 0;
    FILE* checkOut = open_memstream(&checkText, &checkSize);
    if (checkOut == nullptr) {
        std::fprintf(err, "stickwise: %s\n", std::strerror(errno));
        return APP_CLI_FAILED;
    }
    Options check = options;
    check.json = 1;
    check.index = IndexOf(device);
    if (options.json == 0) std::fprintf(out, "Checking stick %d for the report...\n", check.index);
    const int32_t checked = Check(check, checkOut, err);
    std::fclose(checkOut);
    while (checkSize > 0 && checkText[checkSize - 1] == '\n') checkText[--checkSize] = '\0';

    EJOY_INFO_DETAILS details;
    ejoy_InfoDescribe(device, &details);
    REPORT_STICK stick = {};
    stick.index = check.index;
    stick.name = device->productName;
    stick.node = details.nodePath;
    stick.axes = details.axes;
    stick.buttons = details.buttons;
    stick.hats = details.hats;
    stick.forceFeedback = device->forceFeedback;
    int32_t kinds = 0;
    for (int32_t n = 0; n < ejoy_KindCount() && kinds < REPORT_MAX_KINDS; n++)
        if (ejoy_EffectFind(device, ejoy_KindAt(n)->number) != nullptr) stick.kinds[kinds++] = ejoy_KindAt(n)->name;
    stick.effectSlots = details.effectSlots;
    stick.hasGain = details.hasGain;
    stick.hasAutoCenter = details.hasAutoCenter;

    char* motionText = nullptr;
    size_t motionSize = 0;
    if (options.motion != 0) {
        FILE* motionOut = open_memstream(&motionText, &motionSize);
        if (motionOut != nullptr) {
            motion_PrintJson(&g_motion, motionOut);
            std::fclose(motionOut);
        }
    }
    FILE* file = std::fopen(options.reportFile, "w");
    int32_t written = -1;
    if (file != nullptr) {
        written = report_Write(&stick, "1.00", checkSize > 0 ? checkText : nullptr,
                               motionSize > 0 ? motionText : nullptr, file);
        if (std::fclose(file) != 0) written = -1;
    }
    std::free(checkText);
    std::free(motionText);
    if (written != 0) {
        std::fprintf(err, "stickwise: cannot write the report to %s: %s\n", options.reportFile, std::strerror(errno));
        return APP_CLI_FAILED;
    }
    std::fprintf(out, "Report written to %s\n", options.reportFile);
    return checked == APP_CLI_INTERRUPTED ? APP_CLI_INTERRUPTED : APP_CLI_OK;
}

// --doctor: what the kernel's PID driver makes of the stick's descriptor.
int32_t Doctor(const Options& options, FILE* out, FILE* err)
{
    EJOY_INFO* device = ChosenStick(options, out, err);
    if (device == nullptr) return APP_CLI_USAGE;
    EJOY_INFO_DETAILS details;
    ejoy_InfoDescribe(device, &details);
    if (details.nodePath[0] == '\0' || diagdev_Known(details.nodePath) == 0) {
        std::fprintf(err, "stickwise: stick %d (%s) has no event node the system knows; nothing to examine\n",
                     IndexOf(device), device->productName);
        return APP_CLI_FAILED;
    }
    if (options.json == 0) std::fprintf(out, "Doctor for stick %d: %s\n", IndexOf(device), device->productName);
    doctor_Describe(details.nodePath, options.json, "  ", out);
    if (options.json != 0) std::fputs("\n", out);
    return APP_CLI_OK;
}

// Names the missing access to /dev/uinput that --virtual and --twin need,
// with the fix; a missing uinput module is theirs to tell when they run.
void AdviseUinput(FILE* err)
{
    const int error = vstick_UinputAccess(g_uinputPath);
    if (error != EACCES && error != EPERM) return;
    std::fprintf(err, "stickwise: --virtual and --twin cannot open %s (%s). %s\n",
                 g_uinputPath != nullptr ? g_uinputPath : "/dev/uinput", std::strerror(error),
                 vstick_AccessAdvice(error));
}

} // namespace

int32_t app_CliWanted(int argc, char** argv)
{
    if (argv == nullptr) return 0;
    if (vcli_Wanted(argc, argv) != 0) return 1;
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word != nullptr && std::strcmp(word, "--") == 0) return 0; // the options end there
        if (word != nullptr && (std::strcmp(word, "--list") == 0 || std::strcmp(word, "--check") == 0 ||
                                std::strcmp(word, "--json") == 0 || std::strcmp(word, "--doctor") == 0 ||
                                std::strcmp(word, "--report") == 0))
            return 1;
    }
    return 0;
}

int32_t app_CliNeedsWindow(int argc, char** argv) { return vcli_WantsWindow(argc, argv); }

void app_CliSetWait(APP_CLI_WAIT wait) { g_wait = wait; }

void app_CliSetNudge(APP_CLI_NUDGE nudge) { g_nudge = nudge; }

void app_CliSetUinputPath(const char* path) { g_uinputPath = path; }

int32_t app_CliRun(int argc, char** argv, FILE* out, FILE* err)
{
    if (argv == nullptr || out == nullptr || err == nullptr) return APP_CLI_USAGE;
    // The virtual stick and its recordings have commands of their own.
    if (vcli_Wanted(argc, argv) != 0) return vcli_Run(argc, argv, out, err);
    Options options;
    if (ParseOptions(argc, argv, &options, err) != 0) return APP_CLI_USAGE;

    g_interrupted = 0;
    InstallSignals();
    ejoy_SetReporting(1);
    ejoy_InfoInit(nullptr, nullptr);
    ffb_Init(APP_REQUEST_COUNT);
    int32_t code = APP_CLI_OK;
    if (options.command == kList)
        code = List(options.json, out);
    else if (options.command == kDoctor)
        code = Doctor(options, out, err);
    else if (options.command == kReport)
        code = Report(options, out, err);
    else
        code = Check(options, out, err);
    if (options.command == kList || options.command == kCheck) AdviseUinput(err);
    // Releasing the devices erases every effect this process uploaded.
    for (EJOY_INFO* device = ejoy_InfoFirst(); device != nullptr; device = device->next) ejoy_InfoStopEffects(device);
    ffb_Shutdown();
    ejoy_InfoShutdown();
    RestoreSignals();
    std::fflush(out);
    return code;
}
