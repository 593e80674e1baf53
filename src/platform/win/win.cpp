// win: the public calls of the window-system layer, on the core's records.
#include "platform/win/win.h"

#include <cstring>
#include <strings.h>

#include "platform/win/win_core.h"

struct WIN_INSTANCE {
    int32_t unused;
};

namespace {

struct WIN_CLASS {
    char name[WIN_CLASS_NAME_MAX + 1];
    char icon[WIN_CLASS_NAME_MAX + 1];
    WNDPROC proc;
    uint32_t style;
};

constexpr int32_t kClassMax = 32;
WIN_CLASS g_classes[kClassMax] = {};
int32_t g_classCount = 0;

WIN_INSTANCE g_instance = {0};

// The window last given the focus by the program, and the count behind
// win_SetTabOrderLast's order.
WIN_WINDOW* g_programFocus = nullptr;
uint64_t g_tabOrderCount = 0;

const WIN_CLASS* FindClass(const char* name)
{
    for (int32_t i = 0; i < g_classCount; ++i) {
        if (strcasecmp(g_classes[i].name, name) == 0) return &g_classes[i];
    }
    return nullptr;
}

void CopyName(char* target, const char* source)
{
    const size_t n = std::strlen(source);
    std::memcpy(target, source, n + 1);
}

void Link(WIN_WINDOW* parent, WIN_WINDOW* child)
{
    child->parent = parent;
    child->prevSibling = parent->lastChild;
    child->nextSibling = nullptr;
    if (parent->lastChild != nullptr)
        parent->lastChild->nextSibling = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
}

void Unlink(WIN_WINDOW* child)
{
    WIN_WINDOW* parent = child->parent;
    if (parent == nullptr) return;
    if (child->prevSibling != nullptr)
        child->prevSibling->nextSibling = child->nextSibling;
    else
        parent->firstChild = child->nextSibling;
    if (child->nextSibling != nullptr)
        child->nextSibling->prevSibling = child->prevSibling;
    else
        parent->lastChild = child->prevSibling;
    child->parent = child->prevSibling = child->nextSibling = nullptr;
}

void Tell(WIN_WINDOW* w, uint32_t changed)
{
    if (w->alive && winc_BackendStarted()) winc_Backend()->update(w, changed);
}

void StopTimer(WIN_TIMER* timer)
{
    if (!timer->used) return;
    if (winc_BackendStarted()) winc_Backend()->stopTimer(timer);
    *timer = WIN_TIMER{};
}

void StopWatch(WIN_WATCH* watch)
{
    if (!watch->used) return;
    if (winc_BackendStarted()) winc_Backend()->stopWatch(watch);
    *watch = WIN_WATCH{};
}

bool AnyWatch()
{
    const WIN_WATCH* watches = winc_Watches();
    for (int32_t i = 0; i < WIN_WATCH_MAX; ++i) {
        if (watches[i].used) return true;
    }
    return false;
}

void SendSizeIfChanged(WIN_WINDOW* w)
{
    if (w->sizeSentWidth == w->width && w->sizeSentHeight == w->height) return;
    w->sizeSentWidth = w->width;
    w->sizeSentHeight = w->height;
    win_SendMessage(w, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(win_MakeLong(w->width, w->height)));
}

int32_t ClampSize(int32_t size) { return size < 0 ? 0 : size; }

bool IsComplete(const WIN_BACKEND* b)
{
    return b->name && b->start && b->stop && b->createNative && b->destroyNative && b->update && b->startTimer &&
           b->stopTimer && b->startWatch && b->stopWatch && b->runLoop && b->postQuit && b->messageBox &&
           b->openFileDialog && b->desktopSize && b->beep && b->createFont && b->deleteFont && b->statusHeight &&
           b->screenshot && b->endDialogs;
}

bool AnyTimer()
{
    const WIN_TIMER* timers = winc_Timers();
    for (int32_t i = 0; i < WIN_TIMER_MAX; ++i) {
        if (timers[i].used) return true;
    }
    return false;
}

void FindTopLevel(HWND window, void* context)
{
    HWND* found = static_cast<HWND*>(context);
    if (*found == nullptr && window->parent == nullptr && !window->destroying) *found = window;
}

struct FontUse {
    HFONT font;
};

void DropFont(HWND window, void* context)
{
    const FontUse* use = static_cast<const FontUse*>(context);
    if (window->font == use->font) {
        window->font = nullptr;
        Tell(window, WIN_CHANGED_FONT);
        if (window->kind == WIN_KIND_STATUS) win_SendMessage(window, WM_SIZE, 0, 0);
    }
}

void DeleteEach(HFONT font, void*) { win_DeleteFont(font); }

} // namespace

// ---------------------------------------------------------------------------
// Backends and process

int32_t win_UseBackend(const WIN_BACKEND* backend)
{
    if (backend == nullptr || !IsComplete(backend)) return -1;
    if (winc_WindowCount() > 0 || winc_FontCount() > 0 || AnyTimer() || AnyWatch()) return -1;
    winc_SetBackend(backend);
    if (winc_StartBackend() != 0) {
        winc_SetBackend(win_HeadlessBackend());
        return -1;
    }
    return 0;
}

const WIN_BACKEND* win_CurrentBackend(void) { return winc_Backend(); }

void win_Shutdown(void)
{
    for (;;) {
        HWND top = nullptr;
        winc_ForEachWindow(FindTopLevel, &top);
        if (top == nullptr) break;
        win_DestroyWindow(top);
    }
    WIN_TIMER* timers = winc_Timers();
    for (int32_t i = 0; i < WIN_TIMER_MAX; ++i) StopTimer(&timers[i]);
    WIN_WATCH* watches = winc_Watches();
    for (int32_t i = 0; i < WIN_WATCH_MAX; ++i) StopWatch(&watches[i]);
    winc_ForEachFont(DeleteEach, nullptr);
    g_classCount = 0;
    winc_StopBackend();
    if (winc_QuitPending()) winc_TakeQuit();
}

HINSTANCE win_GetInstance(void) { return &g_instance; }

int32_t win_InitCommonControls(void) { return winc_StartBackend(); }

// ---------------------------------------------------------------------------
// Classes and windows

int32_t win_RegisterClass(const char* className, WNDPROC proc, const char* iconName, uint32_t classStyle)
{
    if (className == nullptr || proc == nullptr) return -1;
    const size_t length = std::strlen(className);
    if (length == 0 || length > WIN_CLASS_NAME_MAX) return -1;
    if (iconName != nullptr && std::strlen(iconName) > WIN_CLASS_NAME_MAX) return -1;
    if (winc_KindOfClass(className) != WIN_KIND_CUSTOM || FindClass(className) != nullptr) return -1;
    if (g_classCount >= kClassMax) return -1;
    WIN_CLASS& c = g_classes[g_classCount];
    c = WIN_CLASS{};
    CopyName(c.name, className);
    if (iconName != nullptr) CopyName(c.icon, iconName);
    c.proc = proc;
    c.style = classStyle;
    g_classCount++;
    return 0;
}

HWND win_CreateWindow(uint32_t exStyle, const char* className, const char* text, uint32_t style, int32_t x, int32_t y,
                      int32_t width, int32_t height, HWND parent, intptr_t id, HINSTANCE instance, void* param)
{
    if (className == nullptr || std::strlen(className) > WIN_CLASS_NAME_MAX) return nullptr;
    if (winc_StartBackend() != 0) return nullptr;
    const WIN_KIND kind = winc_KindOfClass(className);
    const WIN_CLASS* registered = nullptr;
    if (kind == WIN_KIND_CUSTOM) {
        registered = FindClass(className);
        if (registered == nullptr) return nullptr;
    }
    WIN_WINDOW* parentRecord = nullptr;
    if (parent != nullptr) {
        parentRecord = winc_Window(parent);
        if (parentRecord == nullptr || parentRecord->destroying) return nullptr;
    }
    if ((style & WS_CHILD) && parentRecord == nullptr) return nullptr;
    if (kind == WIN_KIND_STATUS && parentRecord == nullptr) return nullptr;

    WIN_WINDOW* w = winc_NewWindow();
    if (w == nullptr) return nullptr;
    w->kind = kind;
    CopyName(w->className, registered != nullptr ? registered->name : className);
    if (registered != nullptr) CopyName(w->iconName, registered->icon);
    w->proc = registered != nullptr ? registered->proc : winc_ControlProc(kind);
    w->text.reserve(64);
    w->text.assign(text != nullptr ? text : "");
    w->style = style;
    w->exStyle = exStyle;
    w->x = x;
    w->y = y;
    w->width = ClampSize(width);
    w->height = ClampSize(height);
    w->id = id;
    w->selection = -1;
    w->rangeMin = 0;
    w->rangeMax = 100;
    w->ticFrequency = 1;
    if (kind == WIN_KIND_STATUS) {
        w->panes.assign(WIN_STATUS_MAX_PARTS, WIN_STATUS_PANE{});
        w->paneCount = 1;
        w->panes[0].rightEdge = -1;
        const size_t n = std::strlen(w->text.c_str());
        const size_t kept = n > static_cast<size_t>(WIN_STATUS_TEXT_MAX) ? WIN_STATUS_TEXT_MAX : n;
        std::memcpy(w->panes[0].text, w->text.c_str(), kept);
        w->panes[0].text[kept] = '\0';
        w->text.resize(kept);
    }
    if (parentRecord != nullptr) Link(parentRecord, w);
    if (winc_Backend()->createNative(w) != 0) {
        Unlink(w);
        winc_FreeWindow(w);
        return nullptr;
    }

    CREATESTRUCT create = {param, instance, id,    parent,          w->height,    w->width,
                           y,     x,        style, w->text.c_str(), w->className, exStyle};
    if (win_SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        win_DestroyWindow(w);
        return nullptr;
    }
    if (winc_Window(w) == nullptr || w->destroying) return nullptr;
    // Every new window hears its size once its creation is done, even when it
    // was already moved during WM_CREATE (a window centring itself there
    // lays its contents out only on this message).
    w->sizeSentWidth = -1;
    SendSizeIfChanged(w);
    if (kind == WIN_KIND_STATUS && winc_Window(w) != nullptr) win_SendMessage(w, WM_SIZE, 0, 0);
    if (winc_Window(w) == nullptr || w->destroying) return nullptr;
    if (w->style & WS_VISIBLE) Tell(w, WIN_CHANGED_VISIBLE);
    return w;
}

HWND win_CreateStatusWindow(uint32_t style, const char* text, HWND parent, intptr_t id)
{
    if (winc_Window(parent) == nullptr) return nullptr;
    return win_CreateWindow(0, WC_STATUSBAR, text, style | WS_CHILD, 0, 0, 0, 0, parent, id, win_GetInstance(),
                            nullptr);
}

int32_t win_DestroyWindow(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    if (w->destroying) return 0;
    w->destroying = 1;
    win_SendMessage(w, WM_DESTROY, 0, 0);
    for (;;) {
        WIN_WINDOW* child = w->firstChild;
        while (child != nullptr && child->destroying) child = child->nextSibling;
        if (child == nullptr) break;
        win_DestroyWindow(child);
    }
    // Children still on their way out (they started the destruction) lose
    // their parent now, so nothing reaches this record afterwards.
    while (w->firstChild != nullptr) Unlink(w->firstChild);
    WIN_TIMER* timers = winc_Timers();
    for (int32_t i = 0; i < WIN_TIMER_MAX; ++i) {
        if (timers[i].used && timers[i].window == w) StopTimer(&timers[i]);
    }
    WIN_WATCH* watches = winc_Watches();
    for (int32_t i = 0; i < WIN_WATCH_MAX; ++i) {
        if (watches[i].used && watches[i].window == w) StopWatch(&watches[i]);
    }
    if (winc_BackendStarted()) winc_Backend()->destroyNative(w);
    Unlink(w);
    winc_FreeWindow(w);
    return 0;
}

int32_t win_IsWindow(HWND window) { return winc_Window(window) != nullptr ? 1 : 0; }

LRESULT win_SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->proc == nullptr) return 0;
    return w->proc(w, message, wParam, lParam);
}

LRESULT win_DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return 0;
    switch (message) {
    case WM_CLOSE:
        win_DestroyWindow(w);
        return 0;
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (text == nullptr) return 0;
        if (w->text != text) {
            w->text.assign(text);
            Tell(w, WIN_CHANGED_TEXT);
        }
        return 1;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0) return 0;
        const size_t n = w->text.size() < wParam - 1 ? w->text.size() : wParam - 1;
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT: {
        HFONT font = reinterpret_cast<HFONT>(wParam);
        if (font != nullptr && winc_Font(font) == nullptr) font = nullptr;
        if (font == winc_StockFont()) font = nullptr;
        if (w->font != font) {
            w->font = font;
            Tell(w, WIN_CHANGED_FONT);
        }
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    default:
        return 0;
    }
}

void win_PostQuitMessage(int32_t code)
{
    winc_SetQuit(code);
    if (winc_BackendStarted()) winc_Backend()->postQuit(code);
}

int32_t win_RunMessageLoop(void)
{
    if (winc_StartBackend() != 0) return -1;
    if (!winc_QuitPending()) winc_Backend()->runLoop();
    if (!winc_QuitPending()) return -1;
    return winc_TakeQuit();
}

int32_t win_SetTimer(HWND window, uintptr_t id, uint32_t ms)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->destroying || id == 0 || ms == 0) return -1;
    if (winc_StartBackend() != 0) return -1;
    WIN_TIMER* timers = winc_Timers();
    WIN_TIMER* slot = nullptr;
    for (int32_t i = 0; i < WIN_TIMER_MAX && slot == nullptr; ++i) {
        if (timers[i].used && timers[i].window == w && timers[i].id == id) slot = &timers[i];
    }
    if (slot != nullptr) {
        winc_Backend()->stopTimer(slot);
    } else {
        for (int32_t i = 0; i < WIN_TIMER_MAX && slot == nullptr; ++i) {
            if (!timers[i].used) slot = &timers[i];
        }
        if (slot == nullptr) return -1;
        *slot = WIN_TIMER{};
        slot->used = 1;
        slot->window = w;
        slot->id = id;
    }
    slot->intervalMs = ms;
    if (winc_Backend()->startTimer(slot) != 0) {
        *slot = WIN_TIMER{};
        return -1;
    }
    return 0;
}

int32_t win_KillTimer(HWND window, uintptr_t id)
{
    if (window == nullptr) return -1;
    WIN_TIMER* timers = winc_Timers();
    for (int32_t i = 0; i < WIN_TIMER_MAX; ++i) {
        if (timers[i].used && timers[i].window == window && timers[i].id == id) {
            StopTimer(&timers[i]);
            return 0;
        }
    }
    return -1;
}

int32_t win_WatchFd(HWND window, int32_t fd, uint32_t message)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->destroying || fd < 0 || message == 0) return -1;
    if (winc_StartBackend() != 0) return -1;
    WIN_WATCH* watches = winc_Watches();
    WIN_WATCH* free = nullptr;
    for (int32_t i = 0; i < WIN_WATCH_MAX; ++i) {
        if (watches[i].used && watches[i].window == w && watches[i].fd == fd) {
            watches[i].message = message;
            return 0;
        }
        if (!watches[i].used && free == nullptr) free = &watches[i];
    }
    if (free == nullptr) return -1;
    *free = WIN_WATCH{1, w, fd, message, nullptr};
    if (winc_Backend()->startWatch(free) != 0) {
        *free = WIN_WATCH{};
        return -1;
    }
    return 0;
}

int32_t win_UnwatchFd(HWND window, int32_t fd)
{
    if (window == nullptr) return -1;
    WIN_WATCH* watches = winc_Watches();
    for (int32_t i = 0; i < WIN_WATCH_MAX; ++i) {
        if (watches[i].used && watches[i].window == window && watches[i].fd == fd) {
            StopWatch(&watches[i]);
            return 0;
        }
    }
    return -1;
}

int32_t win_EnableWindow(HWND window, int32_t enable)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    const int32_t wasDisabled = (w->style & WS_DISABLED) ? 1 : 0;
    const int32_t disable = enable ? 0 : 1;
    if (wasDisabled != disable) {
        if (disable)
            w->style |= WS_DISABLED;
        else
            w->style &= ~WS_DISABLED;
        Tell(w, WIN_CHANGED_ENABLED);
        win_SendMessage(w, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

int32_t win_IsWindowEnabled(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return (w != nullptr && !(w->style & WS_DISABLED)) ? 1 : 0;
}

int32_t win_ShowWindow(HWND window, int32_t showCommand)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    if (showCommand != SW_HIDE && showCommand != SW_SHOW && showCommand != SW_SHOWNORMAL) return -1;
    const int32_t wasVisible = (w->style & WS_VISIBLE) ? 1 : 0;
    const int32_t visible = showCommand == SW_HIDE ? 0 : 1;
    uint32_t changed = 0;
    if (wasVisible != visible) {
        if (visible)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        changed |= WIN_CHANGED_VISIBLE;
    }
    // A newly shown window comes up in front with the focus by itself; one
    // shown already (perhaps behind another) is brought forward.
    if (visible && wasVisible && w->parent == nullptr) {
        changed |= WIN_CHANGED_ACTIVATE;
        if (showCommand == SW_SHOWNORMAL) changed |= WIN_CHANGED_RESTORE;
    }
    if (changed != 0) Tell(w, changed);
    return wasVisible;
}

int32_t win_IsWindowVisible(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return (w != nullptr && (w->style & WS_VISIBLE)) ? 1 : 0;
}

int32_t win_UpdateWindow(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    Tell(w, WIN_CHANGED_REPAINT);
    return 0;
}

int32_t win_InvalidateRect(HWND window, int32_t erase)
{
    (void)erase;
    return win_UpdateWindow(window);
}

int32_t win_MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    (void)repaint;
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    width = ClampSize(width);
    height = ClampSize(height);
    if (w->x != x || w->y != y || w->width != width || w->height != height) {
        w->x = x;
        w->y = y;
        w->width = width;
        w->height = height;
        Tell(w, WIN_CHANGED_GEOMETRY);
    }
    SendSizeIfChanged(w);
    return 0;
}

int32_t win_GetClientRect(HWND window, RECT* rect)
{
    if (rect == nullptr) return -1;
    *rect = RECT{0, 0, 0, 0};
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    rect->right = w->width;
    rect->bottom = w->height;
    return 0;
}

int32_t win_GetWindowRect(HWND window, RECT* rect)
{
    if (rect == nullptr) return -1;
    *rect = RECT{0, 0, 0, 0};
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    int32_t left = 0;
    int32_t top = 0;
    for (const WIN_WINDOW* p = w; p != nullptr; p = p->parent) {
        left += p->x;
        top += p->y;
    }
    *rect = RECT{left, top, left + w->width, top + w->height};
    return 0;
}

int32_t win_GetDesktopRect(RECT* rect)
{
    if (rect == nullptr) return -1;
    *rect = RECT{0, 0, 0, 0};
    if (winc_StartBackend() != 0) return -1;
    int32_t width = 0;
    int32_t height = 0;
    if (winc_Backend()->desktopSize(&width, &height) != 0) return -1;
    rect->right = width;
    rect->bottom = height;
    return 0;
}

intptr_t win_SetWindowLong(HWND window, int32_t index, intptr_t value)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return 0;
    intptr_t previous = 0;
    switch (index) {
    case GWL_ID:
        previous = w->id;
        w->id = value;
        return previous;
    case GWL_STYLE:
        previous = w->style;
        w->style = static_cast<uint32_t>(value);
        Tell(w, WIN_CHANGED_STYLE | WIN_CHANGED_ENABLED | WIN_CHANGED_VISIBLE);
        return previous;
    case GWL_EXSTYLE:
        previous = w->exStyle;
        w->exStyle = static_cast<uint32_t>(value);
        Tell(w, WIN_CHANGED_STYLE);
        return previous;
    default:
        return 0;
    }
}

intptr_t win_GetWindowLong(HWND window, int32_t index)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return 0;
    switch (index) {
    case GWL_ID:
        return w->id;
    case GWL_STYLE:
        return w->style;
    case GWL_EXSTYLE:
        return w->exStyle;
    default:
        return 0;
    }
}

HWND win_GetParent(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->parent : nullptr;
}

int32_t win_GetClassName(HWND window, char* buffer, int32_t bufferSize)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || buffer == nullptr || bufferSize <= 0) return 0;
    const size_t n = std::strlen(w->className);
    const size_t kept = n < static_cast<size_t>(bufferSize - 1) ? n : static_cast<size_t>(bufferSize - 1);
    std::memcpy(buffer, w->className, kept);
    buffer[kept] = '\0';
    return static_cast<int32_t>(kept);
}

int32_t win_GetWindowText(HWND window, char* buffer, int32_t bufferSize)
{
    if (winc_Window(window) == nullptr || buffer == nullptr || bufferSize <= 0) return 0;
    return static_cast<int32_t>(
        win_DefWindowProc(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize), reinterpret_cast<LPARAM>(buffer)));
}

int32_t win_SetToolTip(HWND window, const char* text)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    const char* source = text != nullptr ? text : "";
    if (w->toolTip == source) return 0;
    w->toolTip.assign(source);
    Tell(w, WIN_CHANGED_TIP);
    return 0;
}

int32_t win_SetFocus(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return -1;
    g_programFocus = w;
    Tell(w, WIN_CHANGED_FOCUS);
    return 0;
}

HWND winc_ProgramFocus(void) { return winc_Window(g_programFocus); }

int32_t win_SetTabOrderLast(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->parent == nullptr) return -1;
    w->lastInTabOrder = ++g_tabOrderCount;
    Tell(w, WIN_CHANGED_ORDER);
    return 0;
}

int32_t win_MarkRefused(HWND window, int32_t refused)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr) return -1;
    const int32_t mark = refused != 0 ? 1 : 0;
    if (w->refused != mark) {
        w->refused = mark;
        Tell(w, WIN_CHANGED_REFUSED);
    }
    return 0;
}

int32_t win_TakeAllKeys(HWND window, int32_t take)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->parent != nullptr) return -1;
    w->allKeys = take != 0 ? 1 : 0;
    return 0;
}

int32_t win_TakeAllKeysOf(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    while (w != nullptr && w->parent != nullptr) w = w->parent;
    return w != nullptr ? w->allKeys : 0;
}

int32_t win_SetWindowText(HWND window, const char* text)
{
    if (winc_Window(window) == nullptr || text == nullptr) return -1;
    return win_SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? 0 : -1;
}

HWND win_GetDlgItem(HWND parent, intptr_t id)
{
    WIN_WINDOW* w = winc_Window(parent);
    if (w == nullptr) return nullptr;
    for (WIN_WINDOW* c = w->firstChild; c != nullptr; c = c->nextSibling) {
        if (c->id == id) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Dialogs and sounds

namespace {

int32_t g_dialogDepth = 0;

// Counts a box or dialog as showing while it is.
struct DialogShowing {
    DialogShowing() { ++g_dialogDepth; }
    ~DialogShowing() { --g_dialogDepth; }
    DialogShowing(const DialogShowing&) = delete;
    DialogShowing& operator=(const DialogShowing&) = delete;
};

} // namespace

int32_t win_DialogDepth(void) { return g_dialogDepth; }

void win_EndDialogs(void)
{
    if (g_dialogDepth > 0 && winc_BackendStarted()) winc_Backend()->endDialogs();
}

int32_t win_MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags)
{
    if (winc_StartBackend() != 0) return 0;
    const DialogShowing showing;
    return winc_Backend()->messageBox(winc_Window(owner), text != nullptr ? text : "",
                                      caption != nullptr ? caption : "", flags);
}

int32_t win_GetOpenFileName(HWND owner, const char* title, const char* filter, const char* initialDir, char* buffer,
                            uint32_t bufferSize)
{
    if (title == nullptr || filter == nullptr || buffer == nullptr || bufferSize == 0) return 0;
    std::memset(buffer, 0, bufferSize);
    if (winc_StartBackend() != 0) return 0;
    const DialogShowing showing;
    const int32_t chosen = winc_Backend()->openFileDialog(winc_Window(owner), title, filter,
                                                          initialDir != nullptr ? initialDir : "", buffer, bufferSize);
    if (chosen != 1) {
        std::memset(buffer, 0, bufferSize);
        return 0;
    }
    return 1;
}

void win_Beep(uint32_t type)
{
    if (winc_StartBackend() == 0) winc_Backend()->beep(type);
}

// ---------------------------------------------------------------------------
// Fonts

HFONT win_CreateFont(int32_t height, int32_t width, int32_t weight, uint32_t pitchAndFamily, const char* face)
{
    if (winc_StartBackend() != 0) return nullptr;
    WIN_FONT* f = winc_NewFont();
    if (f == nullptr) return nullptr;
    f->height = height < 0 ? -height : height;
    f->width = width < 0 ? 0 : width;
    f->weight = weight <= 0 ? FW_NORMAL : weight;
    f->pitchAndFamily = pitchAndFamily;
    if (face != nullptr) {
        size_t n = std::strlen(face);
        if (n > sizeof(f->face) - 1) n = sizeof(f->face) - 1;
        std::memcpy(f->face, face, n);
        f->face[n] = '\0';
    }
    if (winc_Backend()->createFont(f) != 0) {
        winc_FreeFont(f);
        return nullptr;
    }
    return f;
}

int32_t win_DeleteFont(HFONT font)
{
    WIN_FONT* f = winc_Font(font);
    if (f == nullptr || f->stock) return -1;
    FontUse use = {f};
    winc_ForEachWindow(DropFont, &use);
    if (winc_BackendStarted()) winc_Backend()->deleteFont(f);
    winc_FreeFont(f);
    return 0;
}

HFONT win_GetStockFont(void) { return winc_StockFont(); }

int32_t win_GetFontInfo(HFONT font, int32_t* height, int32_t* width, int32_t* weight, char* face, int32_t faceSize)
{
    WIN_FONT* f = winc_Font(font);
    if (f == nullptr) return -1;
    if (height != nullptr) *height = f->height;
    if (width != nullptr) *width = f->width;
    if (weight != nullptr) *weight = f->weight;
    if (face != nullptr && faceSize > 0) {
        const size_t n = std::strlen(f->face);
        const size_t kept = n < static_cast<size_t>(faceSize - 1) ? n : static_cast<size_t>(faceSize - 1);
        std::memcpy(face, f->face, kept);
        face[kept] = '\0';
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pictures

int32_t win_SaveScreenshot(HWND window, const char* pngPath)
{
    if (winc_Window(window) == nullptr || pngPath == nullptr) return -1;
    if (winc_StartBackend() != 0) return -1;
    return winc_Backend()->screenshot(window, pngPath);
}
