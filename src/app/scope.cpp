#include "app/scope.h"

#include <cmath>
#include <cstring>

#include "app/app_state.h"
#include "app/frame.h"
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

void FitControl(void)
{
    RECT client = {};
    if (win_GetClientRect(g_window, &client) != 0) return;
    win_MoveWindow(g_virtual, client.right - SCOPE_VIRTUAL_WIDTH - 4, 3, SCOPE_VIRTUAL_WIDTH, SCOPE_BAR_HEIGHT - 6, 1);
    win_MoveWindow(g_control, 0, SCOPE_BAR_HEIGHT, client.right, client.bottom - SCOPE_BAR_HEIGHT, 1);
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
        return g_control != nullptr && g_virtual != nullptr ? 0 : -1;
    }
    case WM_COMMAND:
        if (win_LoWord(wParam) == SCOPE_ID_VIRTUAL && win_HiWord(wParam) == BN_CLICKED)
            vwin_Open(nullptr, nullptr, nullptr, 0);
        return 0;
    case WM_SIZE:
        FitControl();
        scope_Refresh();
        return 0;
    case WM_TIMER:
        scope_Refresh();
        return 0;
    case WM_KEYDOWN:
        // Escape, Ctrl+W (the desktop's close key) and F2, which opened it.
        if (wParam == VK_ESCAPE || wParam == (WIN_KEY_CTRL | 'W') || wParam == VK_F2) scope_Close();
        return 0;
    case WM_DESTROY:
        if (window == g_window) {
            g_window = nullptr;
            g_control = nullptr;
            g_virtual = nullptr;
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
    win_SetTimer(window, SCOPE_TIMER_ID, SCOPE_TIMER_MS);
    scope_Refresh();
    win_ShowWindow(window, SW_SHOW);
    return 0;
}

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
