// vwin: the virtual stick's window (see vwin.h).
#include "virtual/vwin.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "virtual/vdesc.h"

namespace {

constexpr uint32_t kDeviceReadable = WM_USER + 1; // the uinput descriptor
constexpr uint32_t kCloseReadable = WM_USER + 2;  // vwin_CloseOn's descriptor
constexpr uint32_t kTrailMs = 50;                 // redraws while the motion leaves the scope
constexpr int64_t kDrawUs = 20000;                // redraws while the stick moves
constexpr int64_t kTextUs = 100000;               // header and rows while it moves
constexpr int32_t kHeaderHeight = 44;
constexpr int32_t kMargin = 6;
constexpr int32_t kSamples = 2048; // 10 s of 10 ms steps, and the events between
constexpr int32_t kMarks = WIN_SCOPE_MAX_MARKS;
constexpr int32_t kRowBytes = VDESC_BYTES + 96;
constexpr int32_t kHeaderBytes = VSTICK_ERROR_BYTES + 64;

struct Sample {
    int64_t us;
    float forceLow[2]; // the force's range since the sample before
    float forceHigh[2];
    float stick[2];
};

struct Mark {
    int64_t us;
    int32_t shape;
    int32_t id;
};

struct LINE_STYLE {
    const char* name;
    uint32_t color;
    int32_t width;
};

// The forces thin, drawn first; the stick wider, over them, so it shows
// across a fast wave's band.
const LINE_STYLE kLines[4] = {
    {"Force X", 0x1F4FD0, 1}, {"Force Y", 0x1E9A3C, 1}, {"Stick X", 0x101010, 2}, {"Stick Y", 0x808080, 2}};

struct Window {
    HWND window = nullptr;
    HWND header = nullptr;
    HWND table = nullptr;
    HWND scope = nullptr;
    HFONT fixed = nullptr;
    VLIVE live;
    VSTICK stick;
    VSTICK_HANDLER handler{};
    int32_t hasStick = 0;
    int32_t fed = 0;
    int32_t closeQuits = 0;
    int32_t failed = 0;  // the device failed while open
    int32_t timerMs = 0; // the running timer's pace, 0 none
    char error[VSTICK_ERROR_BYTES] = "";
    REC_HEADER names; // node and name shown
    Sample samples[kSamples];
    int32_t sampleFirst = 0;
    int32_t sampleCount = 0;
    int64_t lastMotionUs = -1; // last sample with a force or the stick off centre
    int64_t drawnUs = 0;       // the picture's last drawing
    int64_t textsUs = 0;       // the texts' last refresh
    int32_t eventSeen = 0;     // an event came since the last refresh
    Mark marks[kMarks];
    int32_t markFirst = 0;
    int32_t markCount = 0;
    char headerText[kHeaderBytes] = "";
    char rows[VTAB_SLOTS][kRowBytes] = {};
    int32_t rowCount = 0;
    WIN_SCOPE picture{};
};

Window* g = nullptr; // large: made once, kept
int32_t g_open = 0;

Window* State()
{
    static Window window;
    g = &window;
    return g;
}

long Percent(int32_t value, int32_t full) { return (static_cast<long>(value) * 100 + full / 2) / full; }

const Sample& SampleAt(int32_t index) { return g->samples[(g->sampleFirst + index) % kSamples]; }

void NoteSample(int64_t us)
{
    VMOVE& move = g->live.move;
    if (g->sampleCount > 0 && SampleAt(g->sampleCount - 1).us > us) return; // time never runs back
    Sample sample = {us, {0.0f, 0.0f}, {0.0f, 0.0f}, {move.body.position[0], move.body.position[1]}};
    vmove_TakeRange(&move, sample.forceLow, sample.forceHigh);
    if (g->sampleCount == kSamples) {
        g->sampleFirst = (g->sampleFirst + 1) % kSamples;
        g->sampleCount--;
    }
    g->samples[(g->sampleFirst + g->sampleCount) % kSamples] = sample;
    g->sampleCount++;
    const float tolerance = 0.5f / 32767.0f;
    if (sample.forceLow[0] != 0.0f || sample.forceHigh[0] != 0.0f || sample.forceLow[1] != 0.0f ||
        sample.forceHigh[1] != 0.0f || std::fabs(sample.stick[0]) > tolerance || std::fabs(sample.stick[1]) > tolerance)
        g->lastMotionUs = us;
}

void NoteMark(int64_t us, int32_t shape, int32_t id)
{
    if (g->markCount == kMarks) {
        g->markFirst = (g->markFirst + 1) % kMarks;
        g->markCount--;
    }
    g->marks[(g->markFirst + g->markCount) % kMarks] = {us, shape, id};
    g->markCount++;
}

// Header: node and name, then gain, autocentre, slots and stick.
void FormatHeader(char* out, int32_t size)
{
    const VTAB& table = g->live.table;
    const int64_t now = vlive_NowUs(&g->live);
    int32_t used = 0;
    for (int32_t id = 0; id < VTAB_SLOTS; id++) {
        const int32_t state = vtab_StateAt(&table, id, now);
        if (state != VTAB_EMPTY && state != VTAB_ERASED) used++;
    }
    char gain[32];
    char centre[32];
    if (table.gain < 0)
        std::snprintf(gain, sizeof gain, "not set (full)");
    else
        std::snprintf(gain, sizeof gain, "%d (%ld %%)", table.gain, Percent(table.gain, 0xFFFF));
    if (table.autocenter < 0)
        std::snprintf(centre, sizeof centre, "not set (off)");
    else
        std::snprintf(centre, sizeof centre, "%d (%ld %%)", table.autocenter, Percent(table.autocenter, 0xFFFF));
    const int32_t x = g->live.move.axis[0];
    const int32_t y = g->live.move.axis[1];
    std::snprintf(out, static_cast<size_t>(size),
                  "Node %s    %s\nGain %s    Autocentre %s    Slots in use %d of %d    "
                  "Stick X %d (%ld %%)  Y %d (%ld %%)",
                  g->names.node[0] != '\0' ? g->names.node : "?", g->names.name, gain, centre, used,
                  g->names.effectsMax, x, Percent(x, 32767), y, Percent(y, 32767));
}

void FormatRow(int32_t id, int64_t now, char* out, int32_t size)
{
    const VTAB_SLOT& slot = g->live.table.slots[id];
    char words[VDESC_BYTES];
    vdesc_Effect(&slot.effect, words, sizeof words);
    std::snprintf(out, static_cast<size_t>(size), "slot %-2d  %-8s  plays %-3u  %s", id,
                  vtab_StateName(vtab_StateAt(&g->live.table, id, now)), slot.plays, words);
}

// Header and rows, each handed over only when its text changed.
void RefreshTexts(void)
{
    char text[kHeaderBytes];
    FormatHeader(text, sizeof text);
    if (std::strcmp(text, g->headerText) != 0) {
        std::memcpy(g->headerText, text, sizeof text);
        win_SetWindowText(g->header, g->headerText);
    }
    const int64_t now = vlive_NowUs(&g->live);
    int32_t count = 0;
    int32_t changed = 0;
    char row[kRowBytes];
    for (int32_t id = 0; id < VTAB_SLOTS; id++) {
        if (g->live.table.slots[id].state == VTAB_EMPTY) continue;
        FormatRow(id, now, row, sizeof row);
        if (count >= g->rowCount || std::strcmp(row, g->rows[count]) != 0) {
            std::memcpy(g->rows[count], row, sizeof row);
            changed = 1;
        }
        count++;
    }
    if (changed == 0 && count == g->rowCount) return;
    g->rowCount = count;
    win_SendMessage(g->table, LB_RESETCONTENT, 0, 0);
    for (int32_t n = 0; n < count; n++)
        win_SendMessage(g->table, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g->rows[n]));
    win_SendMessage(g->table, LB_SETCURSEL, static_cast<WPARAM>(-1), 0); // a table to read, nothing chosen
}

// The picture: one sample per pixel column, each the last noted at or
// before its time (between notes nothing changes but by the steps noted).
void RefreshScope(void)
{
    RECT client = {};
    win_GetClientRect(g->scope, &client);
    int32_t n = client.right - WIN_SCOPE_MARGIN_LEFT - WIN_SCOPE_MARGIN_RIGHT;
    if (n < 2) n = 2;
    if (n > WIN_SCOPE_MAX_SAMPLES) n = WIN_SCOPE_MAX_SAMPLES;
    const int64_t now = vlive_NowUs(&g->live);
    const int64_t from = now - VWIN_SPAN_US;
    WIN_SCOPE& picture = g->picture;
    picture.timeFrom = -static_cast<float>(VWIN_SPAN_US) / 1e6f;
    picture.timeTo = 0.0f;
    picture.valueMin = -1.0f;
    picture.valueMax = 1.0f;
    picture.lineCount = 4;
    // The forces get two samples a column, its lowest and its highest, so
    // a wave faster than the columns fills its swing instead of showing a
    // few chance points of it.
    const int32_t columns = n < WIN_SCOPE_MAX_SAMPLES / 2 ? n : WIN_SCOPE_MAX_SAMPLES / 2;
    for (int32_t line = 0; line < 4; line++) {
        WIN_SCOPE_LINE& out = picture.lines[line];
        std::snprintf(out.name, sizeof out.name, "%s", kLines[line].name);
        out.color = kLines[line].color;
        out.width = kLines[line].width;
        out.count = line == VWIN_LINE_FORCE_X || line == VWIN_LINE_FORCE_Y ? 2 * columns : n;
    }
    int32_t next = 0;
    for (int32_t i = 0; i < n; i++) {
        const int64_t t = from + VWIN_SPAN_US * i / (n - 1);
        while (next < g->sampleCount && SampleAt(next).us <= t) next++;
        const float x = next > 0 ? SampleAt(next - 1).stick[0] : 0.0f;
        const float y = next > 0 ? SampleAt(next - 1).stick[1] : 0.0f;
        picture.lines[VWIN_LINE_STICK_X].samples[i] = x;
        picture.lines[VWIN_LINE_STICK_Y].samples[i] = y;
    }
    next = 0;
    for (int32_t c = 0; c < columns; c++) {
        const int64_t end = from + VWIN_SPAN_US * (2 * c + 1) / (2 * columns - 1);
        // The force holds from a sample to the next: the column starts with
        // the range of the one before it, then takes every sample inside it.
        float low[2] = {0.0f, 0.0f}, high[2] = {0.0f, 0.0f};
        if (next > 0) {
            const Sample& held = SampleAt(next - 1);
            for (int axis = 0; axis < 2; axis++) {
                low[axis] = held.forceLow[axis];
                high[axis] = held.forceHigh[axis];
            }
        }
        while (next < g->sampleCount && SampleAt(next).us <= end) {
            const Sample& sample = SampleAt(next++);
            if (sample.us < from) {
                for (int axis = 0; axis < 2; axis++) {
                    low[axis] = sample.forceLow[axis];
                    high[axis] = sample.forceHigh[axis];
                }
                continue;
            }
            for (int axis = 0; axis < 2; axis++) {
                low[axis] = std::fmin(low[axis], sample.forceLow[axis]);
                high[axis] = std::fmax(high[axis], sample.forceHigh[axis]);
            }
        }
        picture.lines[VWIN_LINE_FORCE_X].samples[2 * c] = low[0];
        picture.lines[VWIN_LINE_FORCE_X].samples[2 * c + 1] = high[0];
        picture.lines[VWIN_LINE_FORCE_Y].samples[2 * c] = low[1];
        picture.lines[VWIN_LINE_FORCE_Y].samples[2 * c + 1] = high[1];
    }
    picture.markCount = 0;
    for (int32_t m = 0; m < g->markCount; m++) {
        const Mark& mark = g->marks[(g->markFirst + m) % kMarks];
        if (mark.us < from || mark.us > now) continue;
        WIN_SCOPE_MARK& out = picture.marks[picture.markCount++];
        out.time = static_cast<float>(mark.us - now) / 1e6f;
        out.shape = mark.shape;
        out.color = mark.shape == WIN_SCOPE_MARK_START ? 0x1F4FD0 : 0x606060;
        std::snprintf(out.text, sizeof out.text, "%d", mark.id);
    }
    win_SendMessage(g->scope, SCM_SETDATA, 0, reinterpret_cast<LPARAM>(&picture));
}

void SetPace(int32_t ms)
{
    if (ms == g->timerMs) return;
    if (ms == 0)
        win_KillTimer(g->window, VWIN_TIMER_ID);
    else
        win_SetTimer(g->window, VWIN_TIMER_ID, static_cast<uint32_t>(ms));
    g->timerMs = ms;
}

// Every event the session takes: a mark for plays and stops, a sample at
// its time, the texts; and the stick's pace set, since a play starts it.
void OnEvent(void*, const REC_EVENT* event)
{
    if (g == nullptr || g_open == 0) return;
    if (event->kind == REC_PLAY) NoteMark(event->us, WIN_SCOPE_MARK_START, event->id);
    if (event->kind == REC_STOP) NoteMark(event->us, WIN_SCOPE_MARK_STOP, event->id);
    NoteSample(event->us);
    g->eventSeen = 1;
    if (g->fed == 0) vwin_Refresh();
}

void Layout(void)
{
    RECT client = {};
    if (win_GetClientRect(g->window, &client) != 0) return;
    const int32_t width = client.right - 2 * kMargin;
    if (g->error[0] != '\0') {
        // Only the reason and its fix to show.
        win_MoveWindow(g->header, kMargin, kMargin, width, kHeaderHeight * 3, 1);
        win_ShowWindow(g->table, SW_HIDE);
        win_ShowWindow(g->scope, SW_HIDE);
        return;
    }
    const int32_t rest = client.bottom - kHeaderHeight - 3 * kMargin;
    const int32_t tableHeight = rest * 2 / 5;
    win_MoveWindow(g->header, kMargin, kMargin, width, kHeaderHeight, 1);
    win_MoveWindow(g->table, kMargin, kHeaderHeight + 2 * kMargin, width, tableHeight, 1);
    const int32_t scopeTop = kHeaderHeight + 2 * kMargin + tableHeight + kMargin;
    win_MoveWindow(g->scope, kMargin, scopeTop, width, client.bottom - scopeTop - kMargin, 1);
}

// The reason and its fix, a sentence a line (a label does not wrap), after
// the headline.
void ShowProblem(const char* headline, const char* what)
{
    int32_t at = std::snprintf(g->headerText, sizeof g->headerText, "%s\n", headline);
    for (const char* c = what; *c != '\0' && at < kHeaderBytes - 1; c++) {
        const bool sentenceEnd = c[0] == ' ' && c > what && c[-1] == '.';
        g->headerText[at++] = sentenceEnd ? '\n' : *c;
    }
    g->headerText[at] = '\0';
    win_SetWindowText(g->header, g->headerText);
}

void ShowError(const char* what) { ShowProblem("No virtual stick.", what); }

LRESULT Procedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        g->window = window;
        const HINSTANCE instance = win_GetInstance();
        g->header = win_CreateWindow(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window,
                                     VWIN_HEADER_ID, instance, nullptr);
        g->table = win_CreateWindow(0, WC_LISTBOX, "",
                                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                                    0, 0, 0, 0, window, VWIN_TABLE_ID, instance, nullptr);
        g->scope = win_CreateWindow(0, WC_SCOPE, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window, VWIN_SCOPE_ID, instance,
                                    nullptr);
        if (g->header == nullptr || g->table == nullptr || g->scope == nullptr) return -1;
        // The rows line up in a fixed-width face.
        g->fixed = win_CreateFont(0, 0, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Monospace");
        if (g->fixed != nullptr) win_SendMessage(g->table, WM_SETFONT, reinterpret_cast<WPARAM>(g->fixed), 0);
        return 0;
    }
    case WM_SIZE:
        Layout();
        if (g->error[0] == '\0') RefreshScope();
        return 0;
    case WM_TIMER:
        vwin_Refresh();
        return 0;
    case kDeviceReadable:
        if (vstick_Service(&g->stick, &g->handler) < 0) {
            const int why = errno;
            win_UnwatchFd(window, g->stick.fd);
            g->failed = 1;
            char text[VSTICK_ERROR_BYTES];
            std::snprintf(text, sizeof text, "the virtual stick failed: %s", std::strerror(why));
            ShowProblem("The virtual stick stopped answering; close this window and start it again.", text);
            if (g->live.err != nullptr) std::fprintf(g->live.err, "stickwise: %s\n", text);
        }
        return 0;
    case kCloseReadable:
        win_UnwatchFd(window, static_cast<int32_t>(wParam));
        win_DestroyWindow(window);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE || wParam == (WIN_KEY_CTRL | 'W')) win_DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (window != g->window) return 0;
        if (g->hasStick != 0) {
            win_UnwatchFd(window, g->stick.fd);
            vlive_CloseVirtual(&g->live, &g->stick);
            g->hasStick = 0;
        } else {
            vlive_End(&g->live);
        }
        if (g->fixed != nullptr) win_DeleteFont(g->fixed);
        g->fixed = nullptr;
        g->window = g->header = g->table = g->scope = nullptr;
        g_open = 0;
        if (g->closeQuits != 0) win_PostQuitMessage(g->error[0] != '\0' || g->failed != 0 ? 2 : 0);
        return 0;
    default:
        return win_DefWindowProc(window, message, wParam, lParam);
    }
}

HWND Make(void)
{
    win_RegisterClass(VWIN_CLASS_NAME, Procedure, "A", CS_HREDRAW | CS_VREDRAW);
    // In the middle of the desktop.
    RECT desktop = {};
    win_GetDesktopRect(&desktop);
    const int32_t x = (desktop.right - desktop.left - VWIN_WIDTH) / 2;
    const int32_t y = (desktop.bottom - desktop.top - VWIN_HEIGHT) / 2;
    HWND window = win_CreateWindow(0, VWIN_CLASS_NAME, VWIN_TITLE, WS_OVERLAPPEDWINDOW, x > 0 ? x : 0, y > 0 ? y : 0,
                                   VWIN_WIDTH, VWIN_HEIGHT, nullptr, 0, win_GetInstance(), nullptr);
    if (window == nullptr) return nullptr;
    g_open = 1;
    Layout();
    return window;
}

void Prepare(Window* window)
{
    window->window = window->header = window->table = window->scope = nullptr;
    window->hasStick = 0;
    window->fed = 0;
    window->closeQuits = 0;
    window->failed = 0;
    window->timerMs = 0;
    window->error[0] = '\0';
    window->names = REC_HEADER{};
    window->sampleFirst = window->sampleCount = 0;
    window->lastMotionUs = -1;
    window->drawnUs = 0;
    window->textsUs = 0;
    window->eventSeen = 0;
    window->markFirst = window->markCount = 0;
    window->headerText[0] = '\0';
    window->rowCount = 0;
}

} // namespace

HWND vwin_Open(const char* record, FILE* out, FILE* err, int32_t closeQuits)
{
    if (g_open != 0 && win_IsWindow(g->window)) {
        win_ShowWindow(g->window, SW_SHOWNORMAL);
        return g->window;
    }
    Window* window = State();
    Prepare(window);
    window->closeQuits = closeQuits != 0 ? 1 : 0;
    if (vlive_OpenVirtual(&window->live, &window->stick, record, out, err, window->error) == 0) {
        window->hasStick = 1;
        window->handler = vlive_Handler(&window->live);
        std::snprintf(window->names.node, sizeof window->names.node, "%s", window->stick.node);
        std::snprintf(window->names.name, sizeof window->names.name, "%s", window->stick.name);
        window->names.effectsMax = window->stick.effectsMax;
    } else if (window->error[0] == '\0') {
        std::snprintf(window->error, sizeof window->error, "the virtual stick cannot be made");
    }
    window->live.watch = OnEvent;
    if (Make() == nullptr) {
        if (window->hasStick != 0) vlive_CloseVirtual(&window->live, &window->stick);
        window->hasStick = 0;
        return nullptr;
    }
    if (window->hasStick != 0) {
        win_WatchFd(window->window, window->stick.fd, kDeviceReadable);
        NoteSample(vlive_NowUs(&window->live));
        vwin_Refresh();
    } else {
        ShowError(window->error);
    }
    win_ShowWindow(window->window, SW_SHOW);
    return window->window;
}

HWND vwin_OpenFed(const REC_HEADER* header)
{
    if (g_open != 0) vwin_Close();
    Window* window = State();
    Prepare(window);
    window->fed = 1;
    if (header != nullptr) window->names = *header;
    vlive_Start(&window->live, nullptr, nullptr, nullptr, 1);
    vlive_SetTime(&window->live, 0);
    window->live.watch = OnEvent;
    if (Make() == nullptr) return nullptr;
    NoteSample(0);
    vwin_Refresh();
    win_ShowWindow(window->window, SW_SHOW);
    return window->window;
}

int32_t vwin_Feed(const REC_EVENT* event)
{
    if (g_open == 0 || g->fed == 0 || event == nullptr) return -1;
    vlive_Feed(&g->live, event);
    vwin_Refresh();
    return 0;
}

int32_t vwin_StepTo(int64_t us)
{
    if (g_open == 0 || g->fed == 0) return -1;
    // In the owner's pace, as the timer would have stepped it.
    int64_t t = vlive_NowUs(&g->live);
    while (t < us) {
        t = t + VMOVE_STEP_MS * 1000 < us ? t + VMOVE_STEP_MS * 1000 : us;
        vlive_SetTime(&g->live, t);
        vlive_Step(&g->live);
        NoteSample(t);
    }
    vwin_Refresh();
    return 0;
}

int32_t vwin_CloseOn(int32_t fd)
{
    if (g_open == 0) return -1;
    return win_WatchFd(g->window, fd, kCloseReadable);
}

int32_t vwin_Close(void)
{
    if (g_open != 0 && win_IsWindow(g->window)) win_DestroyWindow(g->window);
    return 0;
}

HWND vwin_Window(void) { return g_open != 0 ? g->window : nullptr; }

HWND vwin_Control(int32_t id)
{
    if (g_open == 0) return nullptr;
    return id == VWIN_HEADER_ID ? g->header : id == VWIN_TABLE_ID ? g->table : id == VWIN_SCOPE_ID ? g->scope : nullptr;
}

const VLIVE* vwin_Live(void) { return g_open != 0 ? &g->live : nullptr; }

const VSTICK* vwin_Stick(void) { return g_open != 0 && g->hasStick != 0 ? &g->stick : nullptr; }

const char* vwin_Error(void) { return g != nullptr ? g->error : ""; }

int32_t vwin_Refresh(void)
{
    if (g_open == 0) return -1;
    if (g->error[0] != '\0' || g->failed != 0) {
        SetPace(0);
        return 0;
    }
    int32_t busy = 0;
    if (g->fed == 0) {
        busy = vlive_Step(&g->live);
        if (busy < 0) {
            g->failed = 1;
            char text[VSTICK_ERROR_BYTES];
            std::snprintf(text, sizeof text, "the virtual stick refused its position: %s", std::strerror(errno));
            ShowProblem("The virtual stick stopped answering; close this window and start it again.", text);
            if (g->live.err != nullptr) std::fprintf(g->live.err, "stickwise: %s\n", text);
            SetPace(0);
            return 0;
        }
        NoteSample(vlive_NowUs(&g->live));
    } else {
        busy = vmove_Busy(&g->live.move, &g->live.table, vlive_NowUs(&g->live));
    }
    const int64_t now = vlive_NowUs(&g->live);
    // The stick steps every 10 ms; while it moves the texts are read at
    // most every kTextUs and the picture drawn at most every kDrawUs (a fed
    // window, an event and an idle stick at every call).
    const int32_t every = busy == 0 || g->fed != 0 || g->eventSeen != 0 ? 1 : 0;
    g->eventSeen = 0;
    if (every != 0 || now - g->textsUs >= kTextUs) {
        RefreshTexts();
        g->textsUs = now;
    }
    if (every != 0 || now - g->drawnUs >= kDrawUs) {
        RefreshScope();
        g->drawnUs = now;
    }
    const int32_t trail = g->lastMotionUs >= 0 && now - g->lastMotionUs <= VWIN_SPAN_US ? 1 : 0;
    if (g->fed == 0) SetPace(busy != 0 ? VMOVE_STEP_MS : trail != 0 ? static_cast<int32_t>(kTrailMs) : 0);
    return busy != 0 || trail != 0 ? 1 : 0;
}
