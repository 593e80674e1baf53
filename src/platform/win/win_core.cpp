// win_core: window, font and timer records, the built-in controls and the
// user's actions on them.
#include "platform/win/win_core.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <strings.h>

namespace {

const WIN_BACKEND* g_backend = nullptr;
int32_t g_backendStarted = 0;

// Records live in deques (stable addresses) and are never given back, so a
// stale handle always points at a record whose alive flag can be read.
std::deque<WIN_WINDOW> g_windows;
std::deque<WIN_WINDOW*> g_freeWindows; // oldest first, to delay reuse
// Released records wait until this many are free, so a stale handle keeps
// pointing at a dead record for a long while instead of at the next window.
constexpr size_t kQuarantine = 64;
int32_t g_windowCount = 0;

std::deque<WIN_FONT> g_fonts;
std::deque<WIN_FONT*> g_freeFonts;
int32_t g_fontCount = 0;
WIN_FONT g_stockFont = {};

WIN_TIMER g_timers[WIN_TIMER_MAX] = {};
WIN_WATCH g_watches[WIN_WATCH_MAX] = {};

int32_t g_quitPending = 0;
int32_t g_quitCode = 0;

void ResetRecord(WIN_WINDOW* w)
{
    // Keep the strings' and vectors' storage for the next window.
    std::string text = std::move(w->text);
    std::vector<std::string> items = std::move(w->items);
    std::vector<LPARAM> params = std::move(w->itemParams);
    std::vector<WIN_STATUS_PANE> panes = std::move(w->panes);
    std::unique_ptr<WIN_SCOPE> scope = std::move(w->scope);
    text.clear();
    items.clear();
    params.clear();
    panes.clear();
    *w = WIN_WINDOW{};
    w->text = std::move(text);
    w->items = std::move(items);
    w->itemParams = std::move(params);
    w->panes = std::move(panes);
    w->scope = std::move(scope);
    w->selection = -1;
}

int32_t Clamp(int32_t value, int32_t a, int32_t b)
{
    const int32_t low = a < b ? a : b;
    const int32_t high = a < b ? b : a;
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

void Tell(WIN_WINDOW* w, uint32_t changed)
{
    if (w->alive && g_backendStarted) g_backend->update(w, changed);
}

// --- built-in controls -----------------------------------------------------

LRESULT StaticProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp) { return win_DefWindowProc(hwnd, msg, wp, lp); }

LRESULT ButtonProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    WIN_WINDOW* w = winc_Window(hwnd);
    if (w == nullptr) return 0;
    const uint32_t type = w->style & BS_TYPEMASK;
    const bool checkBox = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
    switch (msg) {
    case BM_GETCHECK:
        return checkBox ? w->check : 0;
    case BM_SETCHECK:
        if (checkBox) {
            const int32_t state = wp == BST_CHECKED ? 1 : (wp == 2 ? 2 : 0);
            if (state != w->check) {
                w->check = state;
                Tell(w, WIN_CHANGED_CHECK);
            }
        }
        return 0;
    default:
        return win_DefWindowProc(hwnd, msg, wp, lp);
    }
}

LRESULT EditProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_SETTEXT) {
        const LRESULT result = win_DefWindowProc(hwnd, msg, wp, lp);
        WIN_WINDOW* w = winc_Window(hwnd);
        if (result && w != nullptr) winc_NotifyCommand(w, EN_CHANGE);
        return result;
    }
    return win_DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT ListBoxProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    WIN_WINDOW* w = winc_Window(hwnd);
    if (w == nullptr) return 0;
    const int32_t count = static_cast<int32_t>(w->items.size());
    const int64_t index = static_cast<int64_t>(static_cast<intptr_t>(wp));
    switch (msg) {
    case LB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lp);
        if (text == nullptr) return LB_ERR;
        w->items.emplace_back(text);
        Tell(w, WIN_CHANGED_ITEMS);
        return count;
    }
    case LB_DELETESTRING:
        if (index < 0 || index >= count) return LB_ERR;
        w->items.erase(w->items.begin() + index);
        if (w->selection == index)
            w->selection = -1;
        else if (w->selection > index)
            w->selection--;
        Tell(w, WIN_CHANGED_ITEMS | WIN_CHANGED_SELECTION);
        return count - 1;
    case LB_RESETCONTENT:
        w->items.clear();
        w->selection = -1;
        Tell(w, WIN_CHANGED_ITEMS | WIN_CHANGED_SELECTION);
        return 0;
    case LB_SETCURSEL:
        if (index == -1) {
            if (w->selection != -1) {
                w->selection = -1;
                Tell(w, WIN_CHANGED_SELECTION);
            }
            return LB_ERR;
        }
        if (index < 0 || index >= count) return LB_ERR;
        if (w->selection != index) {
            w->selection = static_cast<int32_t>(index);
            Tell(w, WIN_CHANGED_SELECTION);
        }
        return index;
    case LB_GETCURSEL:
        return w->selection >= 0 ? w->selection : LB_ERR;
    case LB_GETTEXTLEN:
        if (index < 0 || index >= count) return LB_ERR;
        return static_cast<LRESULT>(w->items[index].size());
    case LB_GETTEXT: {
        if (index < 0 || index >= count) return LB_ERR;
        char* buffer = reinterpret_cast<char*>(lp);
        const std::string& item = w->items[index];
        if (buffer == nullptr) return LB_ERR;
        // The caller sized the buffer from LB_GETTEXTLEN.
        std::memcpy(buffer, item.c_str(), item.size() + 1);
        return static_cast<LRESULT>(item.size());
    }
    case LB_GETCOUNT:
        return count;
    default:
        return win_DefWindowProc(hwnd, msg, wp, lp);
    }
}

LRESULT TrackbarProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    WIN_WINDOW* w = winc_Window(hwnd);
    if (w == nullptr) return 0;
    switch (msg) {
    case TBM_GETPOS:
        return w->position;
    case TBM_GETRANGEMIN:
        return w->rangeMin;
    case TBM_GETRANGEMAX:
        return w->rangeMax;
    case TBM_SETRANGE: {
        // Two signed 16-bit bounds packed into one value.
        w->rangeMin = static_cast<int16_t>(win_LoWord(static_cast<uintptr_t>(lp)));
        w->rangeMax = static_cast<int16_t>(win_HiWord(static_cast<uintptr_t>(lp)));
        const int32_t position = Clamp(w->position, w->rangeMin, w->rangeMax);
        uint32_t changed = WIN_CHANGED_RANGE;
        if (position != w->position) {
            w->position = position;
            changed |= WIN_CHANGED_POS;
        }
        Tell(w, changed);
        return 0;
    }
    case TBM_SETPOS: {
        const int32_t position = Clamp(static_cast<int32_t>(lp), w->rangeMin, w->rangeMax);
        if (position != w->position) {
            w->position = position;
            Tell(w, WIN_CHANGED_POS);
        }
        return 0;
    }
    case TBM_SETTICFREQ:
        w->ticFrequency = static_cast<int32_t>(wp);
        Tell(w, WIN_CHANGED_RANGE);
        return 0;
    default:
        return win_DefWindowProc(hwnd, msg, wp, lp);
    }
}

LRESULT TabProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    WIN_WINDOW* w = winc_Window(hwnd);
    if (w == nullptr) return 0;
    const int32_t count = static_cast<int32_t>(w->items.size());
    const int64_t index = static_cast<int64_t>(static_cast<intptr_t>(wp));
    switch (msg) {
    case TCM_GETITEMCOUNT:
        return count;
    case TCM_INSERTITEM: {
        const TCITEM* item = reinterpret_cast<const TCITEM*>(lp);
        if (item == nullptr || index < 0) return -1;
        const int32_t at = index > count ? count : static_cast<int32_t>(index);
        const char* text = (item->mask & TCIF_TEXT) && item->text != nullptr ? item->text : "";
        w->items.emplace(w->items.begin() + at, text);
        w->itemParams.insert(w->itemParams.begin() + at, (item->mask & TCIF_PARAM) ? item->param : 0);
        uint32_t changed = WIN_CHANGED_ITEMS;
        if (count == 0) {
            w->selection = 0; // the first tab starts selected
            changed |= WIN_CHANGED_SELECTION;
        } else if (w->selection >= at) {
            w->selection++; // keep the same tab selected
            changed |= WIN_CHANGED_SELECTION;
        }
        Tell(w, changed);
        return at;
    }
    case TCM_GETITEM: {
        TCITEM* item = reinterpret_cast<TCITEM*>(lp);
        if (item == nullptr || index < 0 || index >= count) return 0;
        if (item->mask & TCIF_TEXT) item->text = w->items[index].c_str();
        if (item->mask & TCIF_PARAM) item->param = w->itemParams[index];
        return 1;
    }
    case TCM_DELETEALLITEMS:
        w->items.clear();
        w->itemParams.clear();
        w->selection = -1;
        Tell(w, WIN_CHANGED_ITEMS | WIN_CHANGED_SELECTION);
        return 1;
    case TCM_GETCURSEL:
        return w->selection;
    case TCM_SETCURSEL: {
        if (index < 0 || index >= count) return -1;
        const int32_t previous = w->selection;
        if (previous != index) {
            w->selection = static_cast<int32_t>(index);
            Tell(w, WIN_CHANGED_SELECTION);
        }
        return previous;
    }
    default:
        return win_DefWindowProc(hwnd, msg, wp, lp);
    }
}

// Puts the bar along the bottom of its parent's client area.
void FitStatus(WIN_WINDOW* w)
{
    RECT client;
    if (win_GetClientRect(w->parent, &client) != 0) return;
    int32_t height = g_backendStarted ? g_backend->statusHeight(w) : 20;
    if (height < 1) height = 1;
    win_MoveWindow(w, 0, client.bottom - height, client.right, height, 1);
}

LRESULT StatusProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    WIN_WINDOW* w = winc_Window(hwnd);
    if (w == nullptr) return 0;
    const int64_t pane = static_cast<int64_t>(win_LoWord(wp) & 0xFFu);
    switch (msg) {
    case WM_SIZE:
        FitStatus(w);
        return 0;
    case WM_SETFONT: {
        const LRESULT result = win_DefWindowProc(hwnd, msg, wp, lp);
        FitStatus(w);
        return result;
    }
    case WM_SETTEXT: {
        // The window text is pane 0's text.
        const char* text = reinterpret_cast<const char*>(lp);
        if (text == nullptr) return 0;
        return win_SendMessage(hwnd, SB_SETTEXT, 0, lp) ? 1 : 0;
    }
    case SB_SETTEXT: {
        if (pane >= w->paneCount) return 0;
        const char* text = reinterpret_cast<const char*>(lp);
        WIN_STATUS_PANE& p = w->panes[pane];
        const uint32_t flags = static_cast<uint32_t>(wp) & (SBT_NOBORDERS | SBT_POPOUT);
        const char* source = text != nullptr ? text : "";
        size_t n = std::strlen(source);
        if (n > WIN_STATUS_TEXT_MAX) n = WIN_STATUS_TEXT_MAX;
        if (p.flags == flags && std::strncmp(p.text, source, n) == 0 && p.text[n] == '\0') return 1;
        std::memcpy(p.text, source, n);
        p.text[n] = '\0';
        p.flags = flags;
        if (pane == 0) w->text.assign(p.text, n);
        Tell(w, WIN_CHANGED_PARTS);
        return 1;
    }
    case SB_SETTIPTEXT: {
        if (pane >= w->paneCount) return 0;
        const char* source = lp != 0 ? reinterpret_cast<const char*>(lp) : "";
        WIN_STATUS_PANE& p = w->panes[pane];
        size_t n = std::strlen(source);
        if (n > WIN_STATUS_TEXT_MAX) n = WIN_STATUS_TEXT_MAX;
        if (std::strncmp(p.tip, source, n) == 0 && p.tip[n] == '\0') return 1;
        std::memcpy(p.tip, source, n);
        p.tip[n] = '\0';
        Tell(w, WIN_CHANGED_PARTS);
        return 1;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
        if (pane >= w->paneCount) return 0;
        const WIN_STATUS_PANE& p = w->panes[pane];
        const size_t n = std::strlen(p.text);
        char* buffer = reinterpret_cast<char*>(lp);
        if (msg == SB_GETTEXT && buffer != nullptr) std::memcpy(buffer, p.text, n + 1);
        return static_cast<LRESULT>(win_MakeLong(static_cast<int32_t>(n), static_cast<int32_t>(p.flags)));
    }
    case SB_SETPARTS: {
        const int32_t* edges = reinterpret_cast<const int32_t*>(lp);
        if (edges == nullptr || wp < 1 || wp > static_cast<WPARAM>(WIN_STATUS_MAX_PARTS)) return 0;
        w->paneCount = static_cast<int32_t>(wp);
        for (int32_t i = 0; i < w->paneCount; ++i) w->panes[i].rightEdge = edges[i];
        Tell(w, WIN_CHANGED_PARTS);
        return 1;
    }
    case SB_GETPARTS: {
        int32_t* edges = reinterpret_cast<int32_t*>(lp);
        if (edges != nullptr) {
            const int32_t n = wp < static_cast<WPARAM>(w->paneCount) ? static_cast<int32_t>(wp) : w->paneCount;
            for (int32_t i = 0; i < n; ++i) edges[i] = w->panes[i].rightEdge;
        }
        return w->paneCount;
    }
    default:
        return win_DefWindowProc(hwnd, msg, wp, lp);
    }
}

// Copies only what the picture uses, so a refresh costs its own size.
void CopyScope(WIN_SCOPE* to, const WIN_SCOPE& from)
{
    to->timeFrom = from.timeFrom;
    to->timeTo = from.timeTo;
    to->valueMin = from.valueMin;
    to->valueMax = from.valueMax;
    to->lineCount = Clamp(from.lineCount, 0, WIN_SCOPE_MAX_LINES);
    for (int32_t n = 0; n < to->lineCount; ++n) {
        const WIN_SCOPE_LINE& source = from.lines[n];
        WIN_SCOPE_LINE& line = to->lines[n];
        std::memcpy(line.name, source.name, sizeof line.name);
        line.name[WIN_SCOPE_TEXT_MAX] = '\0';
        line.color = source.color;
        line.width = source.width < 1 ? 1 : source.width;
        line.count = Clamp(source.count, 0, WIN_SCOPE_MAX_SAMPLES);
        std::memcpy(line.samples, source.samples, sizeof(float) * static_cast<size_t>(line.count));
    }
    to->markCount = Clamp(from.markCount, 0, WIN_SCOPE_MAX_MARKS);
    for (int32_t n = 0; n < to->markCount; ++n) {
        to->marks[n] = from.marks[n];
        to->marks[n].text[WIN_SCOPE_TEXT_MAX] = '\0';
    }
}

LRESULT ScopeProc(HWND hwnd, uint32_t msg, WPARAM wp, LPARAM lp)
{
    WIN_WINDOW* w = winc_Window(hwnd);
    if (w == nullptr) return 0;
    switch (msg) {
    case WM_CREATE:
        if (!w->scope) w->scope.reset(new (std::nothrow) WIN_SCOPE);
        if (!w->scope) return -1;
        *w->scope = WIN_SCOPE{};
        w->scope->timeTo = 1.0f;
        w->scope->valueMin = -1.0f;
        w->scope->valueMax = 1.0f;
        return 0;
    case SCM_SETDATA: {
        const WIN_SCOPE* data = reinterpret_cast<const WIN_SCOPE*>(lp);
        if (data == nullptr || !w->scope) return 0;
        CopyScope(w->scope.get(), *data);
        Tell(w, WIN_CHANGED_REPAINT);
        return 1;
    }
    case SCM_GETDATA:
        return reinterpret_cast<LRESULT>(w->scope.get());
    default:
        return win_DefWindowProc(hwnd, msg, wp, lp);
    }
}

bool UserReachable(WIN_WINDOW* w)
{
    // A control under a disabled parent takes no input either.
    for (WIN_WINDOW* p = w; p != nullptr; p = p->parent) {
        if (p->style & WS_DISABLED) return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

WIN_WINDOW* winc_Window(HWND window)
{
    if (window == nullptr || !window->alive) return nullptr;
    return window;
}

WIN_FONT* winc_Font(HFONT font)
{
    if (font == nullptr || !font->alive) return nullptr;
    return font;
}

WIN_TIMER* winc_Timers(void) { return g_timers; }

WIN_WATCH* winc_Watches(void) { return g_watches; }

void winc_ForEachWindow(void (*fn)(HWND window, void* context), void* context)
{
    if (fn == nullptr) return;
    for (WIN_WINDOW& w : g_windows) {
        if (w.alive) fn(&w, context);
    }
}

void winc_ForEachFont(void (*fn)(HFONT font, void* context), void* context)
{
    if (fn == nullptr) return;
    for (WIN_FONT& f : g_fonts) {
        if (f.alive && !f.stock) fn(&f, context);
    }
}

const WIN_BACKEND* winc_Backend(void)
{
    if (g_backend == nullptr) g_backend = win_HeadlessBackend();
    return g_backend;
}

int32_t winc_StartBackend(void)
{
    const WIN_BACKEND* backend = winc_Backend();
    if (g_backendStarted) return 0;
    if (backend->start() != 0) return -1;
    g_backendStarted = 1;
    return 0;
}

void winc_SetBackend(const WIN_BACKEND* backend)
{
    winc_StopBackend();
    g_backend = backend;
}

int32_t winc_BackendStarted(void) { return g_backendStarted; }

void winc_StopBackend(void)
{
    if (g_backendStarted) {
        g_backendStarted = 0;
        g_backend->stop();
    }
}

WIN_WINDOW* winc_NewWindow(void)
{
    WIN_WINDOW* w = nullptr;
    if (g_freeWindows.size() > kQuarantine) {
        w = g_freeWindows.front();
        g_freeWindows.pop_front();
    } else {
        g_windows.emplace_back();
        w = &g_windows.back();
    }
    ResetRecord(w);
    w->alive = 1;
    g_windowCount++;
    return w;
}

void winc_FreeWindow(WIN_WINDOW* window)
{
    if (window == nullptr || !window->alive) return;
    window->alive = 0;
    window->native = nullptr;
    // A scope's picture is large (about 100 kB); a record reused for another
    // kind of window would carry it for nothing, so it goes with its window.
    window->scope.reset();
    g_freeWindows.push_back(window);
    g_windowCount--;
}

int32_t winc_WindowCount(void) { return g_windowCount; }

WIN_FONT* winc_NewFont(void)
{
    WIN_FONT* f = nullptr;
    if (g_freeFonts.size() > kQuarantine) {
        f = g_freeFonts.front();
        g_freeFonts.pop_front();
    } else {
        g_fonts.emplace_back();
        f = &g_fonts.back();
    }
    *f = WIN_FONT{};
    f->alive = 1;
    g_fontCount++;
    return f;
}

void winc_FreeFont(WIN_FONT* font)
{
    if (font == nullptr || !font->alive || font->stock) return;
    font->alive = 0;
    font->native = nullptr;
    g_freeFonts.push_back(font);
    g_fontCount--;
}

int32_t winc_FontCount(void) { return g_fontCount; }

WIN_FONT* winc_StockFont(void)
{
    if (!g_stockFont.alive) {
        g_stockFont = WIN_FONT{};
        g_stockFont.alive = 1;
        g_stockFont.stock = 1;
        g_stockFont.weight = FW_NORMAL;
    }
    return &g_stockFont;
}

WNDPROC winc_ControlProc(WIN_KIND kind)
{
    switch (kind) {
    case WIN_KIND_STATIC:
        return StaticProc;
    case WIN_KIND_BUTTON:
        return ButtonProc;
    case WIN_KIND_EDIT:
        return EditProc;
    case WIN_KIND_LISTBOX:
        return ListBoxProc;
    case WIN_KIND_TRACKBAR:
        return TrackbarProc;
    case WIN_KIND_TAB:
        return TabProc;
    case WIN_KIND_STATUS:
        return StatusProc;
    case WIN_KIND_SCOPE:
        return ScopeProc;
    default:
        return nullptr;
    }
}

WIN_KIND winc_KindOfClass(const char* className)
{
    if (className == nullptr) return WIN_KIND_CUSTOM;
    static const struct {
        const char* name;
        WIN_KIND kind;
    } builtIn[] = {
        {WC_STATIC, WIN_KIND_STATIC},    {WC_BUTTON, WIN_KIND_BUTTON},     {WC_EDIT, WIN_KIND_EDIT},
        {WC_LISTBOX, WIN_KIND_LISTBOX},  {WC_TRACKBAR, WIN_KIND_TRACKBAR}, {WC_TABCONTROL, WIN_KIND_TAB},
        {WC_STATUSBAR, WIN_KIND_STATUS}, {WC_SCOPE, WIN_KIND_SCOPE},
    };
    for (const auto& entry : builtIn) {
        if (strcasecmp(entry.name, className) == 0) return entry.kind;
    }
    return WIN_KIND_CUSTOM;
}

void winc_NotifyCommand(WIN_WINDOW* window, uint32_t code)
{
    if (window == nullptr || !window->alive || window->parent == nullptr) return;
    const WPARAM wp = win_MakeLong(static_cast<int32_t>(window->id), static_cast<int32_t>(code));
    win_SendMessage(window->parent, WM_COMMAND, wp, reinterpret_cast<LPARAM>(window));
}

void winc_SetQuit(int32_t code)
{
    g_quitPending = 1;
    g_quitCode = code;
}

int32_t winc_TakeQuit(void)
{
    g_quitPending = 0;
    return g_quitCode;
}

int32_t winc_QuitPending(void) { return g_quitPending; }

// ---------------------------------------------------------------------------
// The user's actions

int32_t winc_UserClick(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->kind != WIN_KIND_BUTTON || !UserReachable(w)) return -1;
    if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Tell(w, WIN_CHANGED_CHECK);
    }
    winc_NotifyCommand(w, BN_CLICKED);
    return 0;
}

int32_t winc_UserEditText(HWND window, const char* text)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->kind != WIN_KIND_EDIT || !UserReachable(w)) return -1;
    w->text.assign(text != nullptr ? text : "");
    Tell(w, WIN_CHANGED_TEXT);
    winc_NotifyCommand(w, EN_CHANGE);
    return 0;
}

int32_t winc_UserSelectItem(HWND window, int32_t index)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->kind != WIN_KIND_LISTBOX || !UserReachable(w)) return -1;
    if (index < 0 || index >= static_cast<int32_t>(w->items.size())) return -1;
    if (w->selection != index) {
        w->selection = index;
        Tell(w, WIN_CHANGED_SELECTION);
    }
    // A click on the selected item notifies too, as the classic list box does.
    if (w->style & LBS_NOTIFY) winc_NotifyCommand(w, LBN_SELCHANGE);
    return 0;
}

int32_t winc_UserSelectTab(HWND window, int32_t index)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->kind != WIN_KIND_TAB || !UserReachable(w)) return -1;
    if (index < 0 || index >= static_cast<int32_t>(w->items.size())) return -1;
    if (w->selection == index) return 0;
    w->selection = index;
    Tell(w, WIN_CHANGED_SELECTION);
    if (w->parent != nullptr) {
        NMHDR header = {w, static_cast<uintptr_t>(w->id), TCN_SELCHANGE};
        win_SendMessage(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&header));
    }
    return 0;
}

int32_t winc_UserSetTrackbarPos(HWND window, int32_t position)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->kind != WIN_KIND_TRACKBAR || !UserReachable(w)) return -1;
    const int32_t clamped = Clamp(position, w->rangeMin, w->rangeMax);
    if (clamped != w->position) {
        w->position = clamped;
        Tell(w, WIN_CHANGED_POS);
    }
    return 0;
}

int32_t winc_UserClose(HWND window)
{
    if (winc_Window(window) == nullptr) return -1;
    win_SendMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

int32_t winc_UserKey(HWND window, uint32_t key)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    while (w->parent != nullptr) w = w->parent;
    const bool reaches = (key >= VK_F1 && key <= VK_F12) || key == VK_ESCAPE || key == (WIN_KEY_CTRL | 'W');
    if (!reaches && w->allKeys == 0) return -1;
    win_SendMessage(w, WM_KEYDOWN, key, 0);
    return 0;
}

int32_t winc_UserResized(HWND window, int32_t width, int32_t height)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || width < 0 || height < 0) return -1;
    w->width = width;
    w->height = height;
    if (w->sizeSentWidth != width || w->sizeSentHeight != height) {
        w->sizeSentWidth = width;
        w->sizeSentHeight = height;
        win_SendMessage(window, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(win_MakeLong(width, height)));
    }
    return 0;
}

int32_t winc_UserMoved(HWND window, int32_t x, int32_t y)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    w->x = x;
    w->y = y;
    return 0;
}

void winc_TimerFired(WIN_TIMER* timer)
{
    if (timer == nullptr || !timer->used || winc_Window(timer->window) == nullptr) return;
    win_SendMessage(timer->window, WM_TIMER, timer->id, 0);
}

void winc_WatchReady(WIN_WATCH* watch)
{
    if (watch == nullptr || !watch->used || winc_Window(watch->window) == nullptr) return;
    win_SendMessage(watch->window, watch->message, static_cast<WPARAM>(watch->fd), 0);
}
