#include "app/scope.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/frame.h"
#include "diagnose/motion.h"
#include "diagnose/motion_input.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"
#include "platform/dinput/ffmath.h"
#include "virtual/vwin.h"

namespace {

// Lines in the order of the legend: the two sums, one line per kind of the
// kinds table (its name and colour, in table order), the stick's position.
constexpr int32_t SLOT_SUM_X = 0;
constexpr int32_t SLOT_SUM_Y = 1;
constexpr int32_t SLOT_KIND_FIRST = 2;
static_assert(SLOT_KIND_FIRST + EJOY_KIND_MAX + 2 <= WIN_SCOPE_MAX_LINES);

int32_t SlotStickX(void) { return SLOT_KIND_FIRST + ejoy_KindCount(); }
int32_t SlotStickY(void) { return SlotStickX() + 1; }
int32_t SlotCount(void) { return SlotStickY() + 1; }

// The line of kind number number, or -1 for a number the table lacks.
int32_t SlotOfKind(int32_t number)
{
    for (int32_t n = 0; n < ejoy_KindCount(); n++) {
        if (ejoy_KindAt(n)->number == number) return SLOT_KIND_FIRST + n;
    }
    return -1;
}

struct LINE_STYLE {
    const char* name;
    uint32_t color;
    int32_t width;
};

const LINE_STYLE kSumStyles[2] = {{"Sum X", 0x1F4FD0, 2}, {"Sum Y", 0x1E9A3C, 2}};
const LINE_STYLE kStickStyles[2] = {{"Stick X", 0x101010, 1}, {"Stick Y", 0xA0A0A0, 1}};

LINE_STYLE StyleOf(int32_t slot)
{
    if (slot <= SLOT_SUM_Y) return kSumStyles[slot];
    if (slot >= SlotStickX()) return kStickStyles[slot - SlotStickX()];
    const EJOY_KIND* kind = ejoy_KindAt(slot - SLOT_KIND_FIRST);
    return LINE_STYLE{kind->name, kind->scopeColour, 1};
}

constexpr uint32_t kAlertColor = 0xE00000;
constexpr int64_t kPositionGapUs = 250000; // positions further apart are not joined

struct POSITION {
    int64_t timeUs;
    float x;
    float y;
};

HWND g_window = nullptr;
HWND g_control = nullptr;
HWND g_virtual = nullptr; // the Virtual stick button
// Stick positions polled at the redraws, oldest first from g_positionFirst.
POSITION g_positions[SCOPE_POSITIONS];
int32_t g_positionFirst = 0;
int32_t g_positionCount = 0;
const EJOY_INFO* g_positionDevice = nullptr;
WIN_SCOPE g_picture; // what the next refresh hands over (large: kept here)
float g_stickX[WIN_SCOPE_MAX_SAMPLES];
float g_stickY[WIN_SCOPE_MAX_SAMPLES];
int32_t g_stickKnown[WIN_SCOPE_MAX_SAMPLES];

// The motion check's pushes, as the check told the stick (its operations
// are the input layer's, noted on the way): each from its play to its stop
// or erase, a constant force at its level times the device gain, or a
// spring on its axis. Oldest first from g_pushFirst.
struct CHECK_PUSH {
    int64_t startUs;
    int64_t endUs; // INT64_MAX while it plays
    int32_t code;  // ABS_X (0) or ABS_Y
    float level;   // constant: signed, towards the maximum; spring: its coefficient
    int32_t spring;
};
constexpr int32_t kCheckPushes = 32;
constexpr int64_t kPlaying = INT64_MAX;
constexpr uint32_t kCheckColor = 0xE07000;
CHECK_PUSH g_pushes[kCheckPushes];
int32_t g_pushFirst = 0;
int32_t g_pushCount = 0;

const CHECK_PUSH& PushAt(int32_t index) { return g_pushes[(g_pushFirst + index) % kCheckPushes]; }

const POSITION& PositionAt(int32_t index) { return g_positions[(g_positionFirst + index) % SCOPE_POSITIONS]; }

void ForgetPositions(const EJOY_INFO* device)
{
    g_positionFirst = 0;
    g_positionCount = 0;
    g_positionDevice = device;
}

void NotePosition(const EJOY_INFO* device, int64_t nowUs)
{
    if (device != g_positionDevice) ForgetPositions(device);
    if (device == nullptr || !device->attached) return;
    const POSITION position = {nowUs, static_cast<float>(device->x - 32768) / 32767.0f,
                               static_cast<float>(device->y - 32768) / 32767.0f};
    if (g_positionCount == SCOPE_POSITIONS) {
        g_positionFirst = (g_positionFirst + 1) % SCOPE_POSITIONS;
        g_positionCount--;
    }
    g_positions[(g_positionFirst + g_positionCount) % SCOPE_POSITIONS] = position;
    g_positionCount++;
}

// Time of sample i of n in the span from..from + SCOPE_SPAN_US.
int64_t SampleTime(int64_t from, int32_t i, int32_t n) { return from + SCOPE_SPAN_US * i / (n - 1); }

// The stick's position at each sample, where the polled positions tell it:
// between two polls close enough the straight line, after the last one its
// value for a moment.
void FillPositions(const EJOY_INFO* device, int64_t from, int32_t n)
{
    int32_t next = 0;
    for (int32_t i = 0; i < n; i++) {
        const int64_t t = SampleTime(from, i, n);
        g_stickX[i] = 0.0f;
        g_stickY[i] = 0.0f;
        g_stickKnown[i] = 0;
        if (device == nullptr || device != g_positionDevice) continue;
        while (next < g_positionCount && PositionAt(next).timeUs <= t) next++;
        if (next == 0) continue;
        const POSITION& before = PositionAt(next - 1);
        if (t - before.timeUs > kPositionGapUs) continue;
        g_stickKnown[i] = 1;
        g_stickX[i] = before.x;
        g_stickY[i] = before.y;
        if (next < g_positionCount) {
            const POSITION& after = PositionAt(next);
            const int64_t gap = after.timeUs - before.timeUs;
            if (gap > 0 && gap <= kPositionGapUs) {
                const float f = static_cast<float>(t - before.timeUs) / static_cast<float>(gap);
                g_stickX[i] = before.x + (after.x - before.x) * f;
                g_stickY[i] = before.y + (after.y - before.y) * f;
            }
        }
    }
}

// Time the command at index stops counting: the next stop or accepted start
// of the same input-layer effect, else never (limit).
int64_t CommandEnd(const EJOY_INFO* device, int32_t index, int32_t count, int64_t limit)
{
    const EJOY_COMMAND* command = ejoy_EffectCommandAt(device, index);
    for (int32_t later = index + 1; later < count; later++) {
        const EJOY_COMMAND* next = ejoy_EffectCommandAt(device, later);
        if (next->source == command->source && (next->what == EJOY_COMMAND_STOP || next->accepted)) return next->timeUs;
    }
    return limit;
}

// 1 when the stop at index ends an effect that was playing: pages stop every effect when they open, and only the
// stops that end something are worth a mark.
bool StopsSomething(const EJOY_INFO* device, int32_t index)
{
    const EJOY_COMMAND* stop = ejoy_EffectCommandAt(device, index);
    for (int32_t earlier = index - 1; earlier >= 0; earlier--) {
        const EJOY_COMMAND* command = ejoy_EffectCommandAt(device, earlier);
        if (command->source != stop->source || (command->what == EJOY_COMMAND_START && !command->accepted)) continue;
        if (command->what == EJOY_COMMAND_STOP) return false;
        const int32_t phase = ffmath_Phase(&command->params, 1, stop->timeUs - command->timeUs, nullptr);
        return phase == FFMATH_PLAYING;
    }
    return false;
}

// Index of the sample at or just before time (-1 before the span, n - 1
// at most after it).
int32_t SampleIndex(int64_t time, int64_t from, int32_t n)
{
    const int64_t offset = time - from;
    if (offset < 0) return -1;
    if (offset >= SCOPE_SPAN_US) return n - 1;
    return static_cast<int32_t>(offset * (n - 1) / SCOPE_SPAN_US);
}

// Adds what one accepted start plays to the sums and its kind's line.
void AddCommand(const EJOY_COMMAND& command, int64_t end, int64_t from, int32_t n)
{
    const int32_t slot = SlotOfKind(command.kind);
    if (slot < 0) return;
    WIN_SCOPE_LINE& kindLine = g_picture.lines[slot];
    const bool spring = command.params.type == DINPUT_EFFECT_SPRING;
    // Only the samples from its start to its end or its finish (starts
    // play once): a full ring costs its commands' lengths, not ring x width.
    const DINPUT_EFFECT_PARAMS& params = command.params;
    if (params.duration != INFINITE) {
        const int64_t finish = command.timeUs + static_cast<int64_t>(params.duration);
        end = finish < end ? finish : end;
    }
    const int32_t first = SampleIndex(command.timeUs, from, n) - 1;
    const int32_t last = SampleIndex(end, from, n) + 1;
    for (int32_t i = first < 0 ? 0 : first; i < n && i <= last; i++) {
        const int64_t t = SampleTime(from, i, n);
        if (t < command.timeUs || t >= end) continue;
        float fx = 0.0f;
        float fy = 0.0f;
        float level = 0.0f;
        const int32_t phase =
            ffmath_Force(&command.params, 1, t - command.timeUs, g_stickX[i], g_stickY[i], &fx, &fy, &level);
        if (phase != FFMATH_PLAYING) continue;
        g_picture.lines[SLOT_SUM_X].samples[i] += fx;
        g_picture.lines[SLOT_SUM_Y].samples[i] += fy;
        if (spring && !g_stickKnown[i]) continue;
        if (std::isnan(kindLine.samples[i])) kindLine.samples[i] = 0.0f;
        kindLine.samples[i] += level;
    }
}

void AddMark(float time, int32_t shape, uint32_t color, const char* text)
{
    if (g_picture.markCount >= WIN_SCOPE_MAX_MARKS) return;
    WIN_SCOPE_MARK& mark = g_picture.marks[g_picture.markCount++];
    mark.time = time;
    mark.shape = shape;
    mark.color = color;
    std::strncpy(mark.text, text, WIN_SCOPE_TEXT_MAX);
    mark.text[WIN_SCOPE_TEXT_MAX] = '\0';
}

bool LineHasValues(const WIN_SCOPE_LINE& line, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        if (!std::isnan(line.samples[i])) return true;
    }
    return false;
}

// Drops the lines without a value, keeping the order.
void DropEmptyLines(int32_t n)
{
    int32_t kept = 0;
    for (int32_t slot = 0; slot < SlotCount(); slot++) {
        WIN_SCOPE_LINE& line = g_picture.lines[slot];
        if (slot > SLOT_SUM_Y && !LineHasValues(line, n)) continue;
        if (kept != slot) {
            WIN_SCOPE_LINE& target = g_picture.lines[kept];
            std::memcpy(target.name, line.name, sizeof target.name);
            target.color = line.color;
            target.width = line.width;
            target.count = line.count;
            std::memcpy(target.samples, line.samples, sizeof(float) * static_cast<size_t>(n));
        }
        kept++;
    }
    g_picture.lineCount = kept;
}

int32_t Compute(const EJOY_INFO* device, int64_t nowUs, int32_t samples)
{
    const int32_t n = samples < 2 ? 2 : (samples > WIN_SCOPE_MAX_SAMPLES ? WIN_SCOPE_MAX_SAMPLES : samples);
    const int64_t from = nowUs - SCOPE_SPAN_US;
    const float seconds = static_cast<float>(SCOPE_SPAN_US) / 1e6f;
    g_picture.timeFrom = -seconds;
    g_picture.timeTo = 0.0f;
    g_picture.valueMin = -1.0f;
    g_picture.valueMax = 1.0f;
    g_picture.markCount = 0;
    for (int32_t slot = 0; slot < SlotCount(); slot++) {
        WIN_SCOPE_LINE& line = g_picture.lines[slot];
        const LINE_STYLE style = StyleOf(slot);
        std::strncpy(line.name, style.name, WIN_SCOPE_TEXT_MAX);
        line.name[WIN_SCOPE_TEXT_MAX] = '\0';
        line.color = style.color;
        line.width = style.width;
        line.count = n;
        const float empty = slot <= SLOT_SUM_Y ? 0.0f : NAN;
        for (int32_t i = 0; i < n; i++) line.samples[i] = empty;
    }

    FillPositions(device, from, n);
    for (int32_t i = 0; i < n; i++) {
        if (g_stickKnown[i]) {
            g_picture.lines[SlotStickX()].samples[i] = g_stickX[i];
            g_picture.lines[SlotStickY()].samples[i] = g_stickY[i];
        }
    }

    const int32_t count = ejoy_EffectCommandCount(device);
    for (int32_t index = 0; index < count; index++) {
        const EJOY_COMMAND* command = ejoy_EffectCommandAt(device, index);
        const float time = static_cast<float>(command->timeUs - nowUs) / 1e6f;
        const bool shown = command->timeUs >= from && command->timeUs <= nowUs;
        const int32_t slot = SlotOfKind(command->kind);
        const uint32_t color = slot >= 0 ? StyleOf(slot).color : kAlertColor;
        if (command->what == EJOY_COMMAND_STOP) {
            if (shown && StopsSomething(device, index)) AddMark(time, WIN_SCOPE_MARK_STOP, color, "");
            continue;
        }
        if (!command->accepted) {
            // The refusal in a word or two; its code stays in the record.
            if (shown) AddMark(time, WIN_SCOPE_MARK_ALERT, kAlertColor, ejoy_AnswerWords(command->result).answer);
            continue;
        }
        if (shown) AddMark(time, WIN_SCOPE_MARK_START, color, "");
        const int64_t end = CommandEnd(device, index, count, nowUs + 1);
        if (end > from) AddCommand(*command, end, from, n);
    }

    // The motion check's pushes, with a mark at each start and stop.
    for (int32_t index = 0; index < g_pushCount; index++) {
        const CHECK_PUSH& push = PushAt(index);
        if (push.endUs <= from) continue;
        if (push.startUs >= from && push.startUs <= nowUs)
            AddMark(static_cast<float>(push.startUs - nowUs) / 1e6f, WIN_SCOPE_MARK_START, kCheckColor, "");
        if (push.endUs != kPlaying && push.endUs <= nowUs)
            AddMark(static_cast<float>(push.endUs - nowUs) / 1e6f, WIN_SCOPE_MARK_STOP, kCheckColor, "");
        float* sum = g_picture.lines[push.code == 0 ? SLOT_SUM_X : SLOT_SUM_Y].samples;
        const float* position = push.code == 0 ? g_stickX : g_stickY;
        for (int32_t i = 0; i < n; i++) {
            const int64_t t = SampleTime(from, i, n);
            if (t < push.startUs || t >= push.endUs) continue;
            if (push.spring == 0)
                sum[i] += push.level;
            else if (g_stickKnown[i])
                sum[i] -= push.level * position[i];
        }
    }

    // The device limits what it plays to full strength.
    for (int32_t slot = SLOT_SUM_X; slot <= SLOT_SUM_Y; slot++) {
        float* values = g_picture.lines[slot].samples;
        for (int32_t i = 0; i < n; i++) values[i] = values[i] < -1.0f ? -1.0f : (values[i] > 1.0f ? 1.0f : values[i]);
    }
    DropEmptyLines(n);
    return 0;
}

// 1 when picture shows exactly what the control shows already (then the
// redraw is left out: an idle scope costs its arithmetic, not a repaint).
bool SameAsShown(const WIN_SCOPE& picture, const WIN_SCOPE* shown)
{
    if (shown == nullptr || shown->lineCount != picture.lineCount || shown->markCount != picture.markCount ||
        shown->timeFrom != picture.timeFrom || shown->timeTo != picture.timeTo || shown->valueMin != picture.valueMin ||
        shown->valueMax != picture.valueMax)
        return false;
    for (int32_t n = 0; n < picture.lineCount; n++) {
        const WIN_SCOPE_LINE& a = picture.lines[n];
        const WIN_SCOPE_LINE& b = shown->lines[n];
        if (a.count != b.count || a.color != b.color || a.width != b.width || std::strcmp(a.name, b.name) != 0 ||
            std::memcmp(a.samples, b.samples, sizeof(float) * static_cast<size_t>(a.count)) != 0)
            return false;
    }
    for (int32_t n = 0; n < picture.markCount; n++) {
        const WIN_SCOPE_MARK& a = picture.marks[n];
        const WIN_SCOPE_MARK& b = shown->marks[n];
        if (a.time != b.time || a.shape != b.shape || a.color != b.color || std::strcmp(a.text, b.text) != 0)
            return false;
    }
    return true;
}

// ---- the motion check --------------------------------------------------------

HWND g_checkButton = nullptr;
HWND g_note = nullptr;
MOTION_INPUT g_input; // the device under check
MOTION_RUN g_run;     // the check's steps
MOTION_RESULT g_motion;
int32_t g_checking = 0;    // 1 from the start to the verdicts
int32_t g_nudgeAsked = -1; // the axis a nudge was asked for, -1 none
char g_noteText[1024];

void SetNote(const char* text)
{
    if (win_IsWindow(g_note)) win_SetWindowText(g_note, text);
}

// The check's words, as the terminal prints them.
void VerdictText(char* text, size_t size)
{
    text[0] = '\0';
    FILE* out = fmemopen(text, size, "w");
    if (out == nullptr) return;
    motion_PrintText(&g_motion, "", out);
    std::fclose(out);
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
}

// The verdicts in a few lines for beside the button, in the terminal's
// words without the numbers (the box has them).
void SummaryText(char* text, size_t size)
{
    const MOTION_RESULT& result = g_motion;
    size_t used = 0;
    auto add = [&](const char* part) {
        const int written = std::snprintf(text + used, size - used, "%s", part);
        if (written > 0)
            used += static_cast<size_t>(written) < size - used ? static_cast<size_t>(written) : size - used - 1;
    };
    text[0] = '\0';
    for (int32_t i = 0; i < result.axisCount && result.checkable != 0; i++) {
        const MOTION_AXIS& axis = result.axes[i];
        add(i > 0 ? "\n" : "");
        add(axis.code != 0 ? "Y axis: " : "X axis: ");
        add(motion_VerdictText(axis.verdict));
        if (axis.verdict == MOTION_AFTER_NUDGE && axis.inverted != 0) add(", and the wrong way");
        if (axis.gainIgnored != 0) add("; the gain made no difference");
        if (axis.springDead != 0) add("; the spring does not centre");
    }
    if (result.checkable == 0 || result.interrupted != 0) {
        add(used > 0 ? "\n" : "");
        add(result.reason);
    }
}

const char* AxisName(int32_t index)
{
    return index >= 0 && index < g_motion.axisCount && g_motion.axes[index].code != 0 ? "Y" : "X";
}

// The input layer's operations with each play, stop, erase and gain noted
// for the plot.
struct HANDLE_NOTE {
    int32_t code;
    float level;
    int32_t spring;
    int32_t push; // index in g_pushes while it plays, else -1
};
HANDLE_NOTE g_handles[MOTION_INPUT_EFFECTS];
float g_checkGain = 1.0f;
MOTION_DEVICE_OPS g_checkOps;

void NoteHandle(int32_t handle, int32_t code, float level, int32_t spring)
{
    if (handle >= 0 && handle < MOTION_INPUT_EFFECTS) g_handles[handle] = {code, level, spring, -1};
}

void EndPush(int32_t handle)
{
    if (handle < 0 || handle >= MOTION_INPUT_EFFECTS || g_handles[handle].push < 0) return;
    CHECK_PUSH& push = g_pushes[g_handles[handle].push];
    if (push.endUs == kPlaying) push.endUs = ejoy_EffectNowUs();
    g_handles[handle].push = -1;
}

void EndPushes(void)
{
    for (int32_t handle = 0; handle < MOTION_INPUT_EFFECTS; handle++) EndPush(handle);
}

int32_t NoteUploadConstant(void* context, int32_t code, int32_t plus, int32_t level, int32_t ms)
{
    const int32_t handle = motion_InputOps()->uploadConstant(context, code, plus, level, ms);
    NoteHandle(handle, code, static_cast<float>(plus != 0 ? level : -level) / 32767.0f, 0);
    return handle;
}

int32_t NoteUploadSpring(void* context, int32_t code, int32_t coefficient, int32_t ms)
{
    const int32_t handle = motion_InputOps()->uploadSpring(context, code, coefficient, ms);
    NoteHandle(handle, code, static_cast<float>(coefficient) / 32767.0f, 1);
    return handle;
}

int32_t NotePlay(void* context, int32_t handle)
{
    const int32_t played = motion_InputOps()->play(context, handle);
    if (played != 0 || handle < 0 || handle >= MOTION_INPUT_EFFECTS) return played;
    EndPush(handle);
    if (g_pushCount == kCheckPushes) {
        // The oldest goes; a handle still pointing at it forgets it.
        for (HANDLE_NOTE& note : g_handles)
            if (note.push == g_pushFirst) note.push = -1;
        g_pushFirst = (g_pushFirst + 1) % kCheckPushes;
        g_pushCount--;
    }
    const int32_t index = (g_pushFirst + g_pushCount) % kCheckPushes;
    const HANDLE_NOTE& note = g_handles[handle];
    g_pushes[index] = {ejoy_EffectNowUs(), kPlaying, note.code,
                       note.spring != 0 ? note.level : note.level * g_checkGain, note.spring};
    g_pushCount++;
    g_handles[handle].push = index;
    return played;
}

int32_t NoteStop(void* context, int32_t handle)
{
    EndPush(handle);
    return motion_InputOps()->stop(context, handle);
}

void NoteErase(void* context, int32_t handle)
{
    EndPush(handle);
    motion_InputOps()->erase(context, handle);
}

int32_t NoteSetGain(void* context, int32_t gain)
{
    const int32_t set = motion_InputOps()->setGain(context, gain);
    if (set == 0) g_checkGain = static_cast<float>(gain) / 65535.0f;
    return set;
}

const MOTION_DEVICE_OPS* CheckOps(void)
{
    g_checkOps = *motion_InputOps();
    g_checkOps.uploadConstant = NoteUploadConstant;
    g_checkOps.uploadSpring = NoteUploadSpring;
    g_checkOps.play = NotePlay;
    g_checkOps.stop = NoteStop;
    g_checkOps.erase = NoteErase;
    g_checkOps.setGain = NoteSetGain;
    for (HANDLE_NOTE& note : g_handles) note = {0, 0.0f, 0, -1};
    g_checkGain = 1.0f;
    return &g_checkOps;
}

int64_t CheckClockMs(void) { return ejoy_EffectNowUs() / 1000; }

int32_t AskForNudge(void)
{
    g_nudgeAsked = g_run.axis;
    std::snprintf(g_noteText, sizeof g_noteText,
                  "%s axis: nothing moved: nudge the stick a little and let go... (any key stops the check)",
                  AxisName(g_run.axis));
    SetNote(g_noteText);
    return 0;
}

void ShowProgress(void)
{
    if (g_nudgeAsked == g_run.axis) return; // the request stays until the axis is done
    std::snprintf(g_noteText, sizeof g_noteText, "Checking the %s axis: hands off (any key stops the check)",
                  AxisName(g_run.axis));
    SetNote(g_noteText);
}

// The check is over (done, stopped, or the device gone): the verdicts
// under the plot and, unless the window is going, in a box.
void EndCheck(bool box)
{
    if (g_window != nullptr) win_KillTimer(g_window, SCOPE_CHECK_TIMER_ID);
    EndPushes(); // closing the device erased what was left
    g_checking = 0;
    g_nudgeAsked = -1;
    if (win_IsWindow(g_window)) win_TakeAllKeys(g_window, 0);
    if (win_IsWindow(g_checkButton)) win_SetWindowText(g_checkButton, SCOPE_CHECK_TEXT);
    SummaryText(g_noteText, sizeof g_noteText);
    SetNote(g_noteText);
    if (box && win_IsWindow(g_window)) {
        char verdicts[sizeof g_noteText];
        VerdictText(verdicts, sizeof verdicts);
        char text[sizeof verdicts + 32];
        std::snprintf(text, sizeof text, "Motion check:\n%s", verdicts);
        win_MessageBox(g_window, text, SCOPE_CHECK_CAPTION,
                       MB_OK | (motion_Faults(&g_motion) != 0 || g_motion.checkable == 0 || g_motion.interrupted != 0
                                    ? MB_ICONWARNING
                                    : MB_ICONINFORMATION));
    }
}

void StopCheck(bool box)
{
    if (g_checking == 0) return;
    motion_Stop(&g_run); // every force stopped at once
    EndCheck(box);
}

// The current stick when it is there to check; else null, the check ended
// with the reason (no warning to let go of a stick that is not there).
EJOY_INFO* StickToCheck(void)
{
    EJOY_INFO* device = ejoy_InfoCurrent();
    if (device != nullptr && device->attached) return device;
    std::memset(&g_motion, 0, sizeof g_motion);
    std::snprintf(g_motion.reason, sizeof g_motion.reason, "cannot be checked: %s",
                  device == nullptr ? "no stick is selected" : "the stick is not plugged in");
    EndCheck(true);
    return nullptr;
}

void StartCheck(void)
{
    if (g_checking != 0) {
        StopCheck(true);
        return;
    }
    if (StickToCheck() == nullptr) return;
    if (win_MessageBox(g_window, SCOPE_CHECK_WARNING, SCOPE_CHECK_CAPTION, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    if (!win_IsWindow(g_window)) return;      // closed meanwhile
    const EJOY_INFO* device = StickToCheck(); // it may have gone while the warning showed
    if (device == nullptr) return;
    std::memset(&g_input, 0, sizeof g_input);
    g_input.device = device->device;
    g_checking = 1;
    if (motion_Start(&g_run, CheckOps(), &g_input, AskForNudge, &g_motion) != 0 || g_run.finished != 0) {
        EndCheck(true); // the reason says why
        return;
    }
    motion_UseClock(&g_run, CheckClockMs); // the timers may come late while the plot redraws
    win_TakeAllKeys(g_window, 1);
    win_SetWindowText(g_checkButton, SCOPE_STOP_TEXT);
    SetNote("Starting: let go of the stick; it will move by itself (any key stops the check)");
    win_SetTimer(g_window, SCOPE_CHECK_TIMER_ID, SCOPE_CHECK_LEAD_MS);
}

// The check's timer: the next steps, then a wait as long as they ask.
void StepCheck(void)
{
    win_KillTimer(g_window, SCOPE_CHECK_TIMER_ID);
    if (g_checking == 0) return;
    const int32_t wait = motion_Step(&g_run);
    if (wait <= 0) {
        EndCheck(true);
        return;
    }
    ShowProgress();
    win_SetTimer(g_window, SCOPE_CHECK_TIMER_ID, static_cast<uint32_t>(wait));
}

void FitControl(void)
{
    RECT client = {};
    if (win_GetClientRect(g_window, &client) != 0) return;
    // The bar with the Virtual stick button above, the plot, the motion
    // check's strip below.
    win_MoveWindow(g_virtual, client.right - SCOPE_VIRTUAL_WIDTH - 4, 3, SCOPE_VIRTUAL_WIDTH, SCOPE_BAR_HEIGHT - 6, 1);
    const int32_t rest = client.bottom - SCOPE_BAR_HEIGHT - SCOPE_STRIP_HEIGHT;
    const int32_t plotHeight = rest > 0 ? rest : 0;
    win_MoveWindow(g_control, 0, SCOPE_BAR_HEIGHT, client.right, plotHeight, 1);
    const int32_t strip = SCOPE_BAR_HEIGHT + plotHeight;
    win_MoveWindow(g_checkButton, 8, strip + (SCOPE_STRIP_HEIGHT - 26) / 2, SCOPE_CHECK_WIDTH, 26, 1);
    const int32_t noteLeft = 16 + SCOPE_CHECK_WIDTH;
    win_MoveWindow(g_note, noteLeft, strip + 2, client.right > noteLeft + 8 ? client.right - noteLeft - 8 : 0,
                   SCOPE_STRIP_HEIGHT - 4, 1);
}

LRESULT ScopeProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        g_window = window;
        g_control =
            win_CreateWindow(0, WC_SCOPE, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window, 0, app_Instance(), nullptr);
        g_virtual = win_CreateWindow(0, "BUTTON", "Virtual stick", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0,
                                     window, SCOPE_ID_VIRTUAL, app_Instance(), nullptr);
        win_SetToolTip(g_virtual, "A force-feedback stick of this program's own that games can open: "
                                  "shows what they send and moves under it");
        g_checkButton = win_CreateWindow(0, WC_BUTTON, SCOPE_CHECK_TEXT, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0,
                                         0, window, SCOPE_ID_CHECK, app_Instance(), nullptr);
        g_note = win_CreateWindow(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window, SCOPE_ID_NOTE,
                                  app_Instance(), nullptr);
        win_SetToolTip(g_checkButton, "Pushes the stick weakly each way and tells whether it moved as told (F5)");
        g_checking = 0;
        return g_control != nullptr && g_virtual != nullptr && g_checkButton != nullptr && g_note != nullptr ? 0 : -1;
    }
    case WM_COMMAND:
        if (win_LoWord(wParam) == SCOPE_ID_VIRTUAL && win_HiWord(wParam) == BN_CLICKED)
            vwin_Open(nullptr, nullptr, nullptr, 0);
        else if (win_LoWord(wParam) == SCOPE_ID_CHECK && win_HiWord(wParam) == BN_CLICKED)
            StartCheck();
        return 0;
    case WM_SIZE:
        FitControl();
        scope_Refresh();
        return 0;
    case WM_TIMER:
        if (wParam == SCOPE_CHECK_TIMER_ID)
            StepCheck();
        else
            scope_Refresh();
        return 0;
    case WM_KEYDOWN:
        // While the check runs any key stops it, and only that.
        if (g_checking != 0)
            StopCheck(true);
        else if (wParam == SCOPE_CHECK_KEY)
            StartCheck();
        // Escape, Ctrl+W (the desktop's close key) and F2, which opened it.
        else if (wParam == VK_ESCAPE || wParam == (WIN_KEY_CTRL | 'W') || wParam == VK_F2)
            scope_Close();
        return 0;
    case WM_DESTROY:
        if (window == g_window) {
            StopCheck(false);
            g_window = nullptr;
            g_control = nullptr;
            g_virtual = nullptr;
            g_checkButton = nullptr;
            g_note = nullptr;
        }
        return 0;
    default:
        return win_DefWindowProc(window, message, wParam, lParam);
    }
}

} // namespace

int32_t scope_Open(void)
{
    if (win_IsWindow(g_window)) {
        // Open already, perhaps behind the main window or minimised: brought
        // back to the front.
        win_ShowWindow(g_window, SW_SHOWNORMAL);
        return scope_Refresh();
    }
    // A class left from an earlier window (or another run of the layer) is
    // used as it is.
    win_RegisterClass(SCOPE_CLASS_NAME, ScopeProc, "A", CS_HREDRAW | CS_VREDRAW);
    HWND window = win_CreateWindow(0, SCOPE_CLASS_NAME, SCOPE_TITLE, WS_OVERLAPPEDWINDOW, 0, 0, SCOPE_WIDTH,
                                   SCOPE_HEIGHT, nullptr, 0, app_Instance(), nullptr);
    if (window == nullptr) return -1;
    app_CenterWindow(window);
    ForgetPositions(nullptr);
    g_pushFirst = 0;
    g_pushCount = 0;
    win_SetTimer(window, SCOPE_TIMER_ID, SCOPE_TIMER_MS);
    scope_Refresh();
    win_ShowWindow(window, SW_SHOW);
    return 0;
}

int32_t scope_Checking(void) { return g_checking; }

const MOTION_RESULT* scope_MotionResult(void) { return &g_motion; }

int32_t scope_Close(void)
{
    if (win_IsWindow(g_window)) win_DestroyWindow(g_window);
    g_window = nullptr;
    g_control = nullptr;
    g_virtual = nullptr;
    return 0;
}

HWND scope_Window(void) { return win_IsWindow(g_window) ? g_window : nullptr; }

HWND scope_Control(void) { return win_IsWindow(g_control) ? g_control : nullptr; }

int32_t scope_Refresh(void)
{
    if (!win_IsWindow(g_control)) return -1;
    EJOY_INFO* device = ejoy_InfoCurrent();
    const int64_t now = ejoy_EffectNowUs();
    if (device != nullptr && device->attached) ejoy_InfoPoll(device);
    NotePosition(device, now);
    RECT client = {};
    win_GetClientRect(g_control, &client);
    Compute(device, now, client.right - WIN_SCOPE_MARGIN_LEFT - WIN_SCOPE_MARGIN_RIGHT);
    const auto* shown = reinterpret_cast<const WIN_SCOPE*>(win_SendMessage(g_control, SCM_GETDATA, 0, 0));
    if (!SameAsShown(g_picture, shown))
        win_SendMessage(g_control, SCM_SETDATA, 0, reinterpret_cast<LPARAM>(&g_picture));
    return 0;
}
