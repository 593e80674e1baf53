// win_headless: the window backend without visuals, for tests and scripts.
#include "platform/win/win_headless.h"

#include <poll.h>

#include <cstring>
#include <deque>
#include <string>
#include <strings.h>

#include "platform/win/win_core.h"

namespace {

struct AskedBox {
    HWND owner;
    std::string text;
    std::string caption;
    uint32_t flags;
    int32_t answer;
};

struct AskedDialog {
    HWND owner;
    std::string title;
    std::string filter;
    std::string initialDir;
    uint32_t bufferSize;
    int32_t result;
};

struct ScriptedPath {
    bool chosen;
    std::string path;
};

uint64_t g_now = 0;
int32_t g_desktopWidth = 1600;
int32_t g_desktopHeight = 1200;
int32_t g_statusHeight = 20;
std::string g_failClass;
void (*g_idle)(void*) = nullptr;
void* g_idleContext = nullptr;
// How much time win_RunMessageLoop may let pass before it gives up.
constexpr uint64_t kLoopLimitMs = 10u * 60u * 1000u;
int32_t g_beeps = 0;
uint32_t g_lastBeep = 0;
std::deque<int32_t> g_boxAnswers;
std::deque<AskedBox> g_boxes;
std::deque<ScriptedPath> g_pathAnswers;
std::deque<AskedDialog> g_dialogs;

// --- the backend table ------------------------------------------------------

int32_t Start(void) { return 0; }
void Stop(void) {}

int32_t CreateNative(HWND window)
{
    if (!g_failClass.empty() && strcasecmp(g_failClass.c_str(), window->className) == 0) return -1;
    return 0;
}

void DestroyNative(HWND) {}
void Update(HWND, uint32_t) {}

int32_t StartTimer(WIN_TIMER* timer)
{
    timer->dueMs = g_now + timer->intervalMs;
    return 0;
}

void StopTimer(WIN_TIMER*) {}

int32_t StartWatch(WIN_WATCH*) { return 0; }
void StopWatch(WIN_WATCH*) {}

// Sends the message of every watch whose fd is readable within timeoutMs;
// the number sent, or -1 when poll fails.
int32_t PollWatches(int32_t timeoutMs)
{
    WIN_WATCH* watches = winc_Watches();
    pollfd fds[WIN_WATCH_MAX];
    WIN_WATCH* owners[WIN_WATCH_MAX];
    nfds_t count = 0;
    for (int32_t i = 0; i < WIN_WATCH_MAX; ++i) {
        if (!watches[i].used) continue;
        fds[count] = pollfd{watches[i].fd, POLLIN, 0};
        owners[count++] = &watches[i];
    }
    if (count == 0) return 0;
    if (poll(fds, count, timeoutMs) < 0) return -1;
    int32_t sent = 0;
    for (nfds_t i = 0; i < count; ++i) {
        // A watch handled earlier in this pass may have ended this one.
        if (fds[i].revents == 0 || !owners[i]->used || owners[i]->fd != fds[i].fd) continue;
        winc_WatchReady(owners[i]);
        sent++;
    }
    return sent;
}

// The earliest timer due at or before limit, or null.
WIN_TIMER* NextDue(uint64_t limit)
{
    WIN_TIMER* timers = winc_Timers();
    WIN_TIMER* next = nullptr;
    for (int32_t i = 0; i < WIN_TIMER_MAX; ++i) {
        if (timers[i].used && timers[i].dueMs <= limit && (next == nullptr || timers[i].dueMs < next->dueMs)) {
            next = &timers[i];
        }
    }
    return next;
}

bool FireNext(uint64_t limit)
{
    WIN_TIMER* timer = NextDue(limit);
    if (timer == nullptr) return false;
    if (timer->dueMs > g_now) g_now = timer->dueMs;
    timer->dueMs += timer->intervalMs;
    winc_TimerFired(timer);
    return true;
}

int32_t RunLoop(void)
{
    const uint64_t limit = g_now + kLoopLimitMs;
    uint32_t idleOnly = 0;
    while (!winc_QuitPending()) {
        if (g_idle != nullptr) {
            g_idle(g_idleContext);
            if (winc_QuitPending()) break;
        }
        if (PollWatches(0) > 0) {
            idleOnly = 0;
            continue;
        }
        if (FireNext(limit)) {
            idleOnly = 0;
            continue;
        }
        // Nothing left to fire within the limit.
        if (g_idle == nullptr || NextDue(UINT64_MAX) != nullptr) return -1;
        if (++idleOnly > 100000u) return -1; // an idle handler that never quits
    }
    return 0;
}

void PostQuit(int32_t) {}

// The test's handler that runs while a box or dialog shows, and whether
// EndDialogs ended the one showing.
void (*g_dialogHandler)(void*) = nullptr;
void* g_dialogContext = nullptr;
bool g_dialogsEnded = false;

// Runs the dialog handler as the user would act while a box shows. Returns
// true when it ended the box (EndDialogs).
bool RunDialogHandler()
{
    g_dialogsEnded = false;
    if (g_dialogHandler != nullptr) g_dialogHandler(g_dialogContext);
    const bool ended = g_dialogsEnded;
    g_dialogsEnded = false;
    return ended;
}

void EndDialogs(void) { g_dialogsEnded = true; }

int32_t MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags)
{
    int32_t answer = 0;
    if (RunDialogHandler()) {
        const uint32_t type = flags & MB_TYPEMASK;
        answer = type == MB_YESNO ? IDNO : (type == MB_OKCANCEL || type == MB_YESNOCANCEL) ? IDCANCEL : IDOK;
    } else if (!g_boxAnswers.empty()) {
        answer = g_boxAnswers.front();
        g_boxAnswers.pop_front();
    } else {
        const uint32_t type = flags & MB_TYPEMASK;
        answer = (type == MB_YESNO || type == MB_YESNOCANCEL) ? IDYES : IDOK;
    }
    g_boxes.push_back(AskedBox{owner, text, caption, flags, answer});
    return answer;
}

// Length of a filter list up to and including its closing empty string,
// at most 64 pairs.
size_t FilterLength(const char* filter)
{
    size_t at = 0;
    for (int32_t strings = 0; strings < 128; ++strings) {
        const size_t n = std::strlen(filter + at);
        at += n + 1;
        if (n == 0) break;
    }
    return at;
}

int32_t OpenFileDialog(HWND owner, const char* title, const char* filter, const char* initialDir, char* buffer,
                       uint32_t bufferSize)
{
    AskedDialog asked{owner, title, std::string(filter, FilterLength(filter)), initialDir, bufferSize, 0};
    if (!RunDialogHandler() && !g_pathAnswers.empty()) {
        const ScriptedPath answer = g_pathAnswers.front();
        g_pathAnswers.pop_front();
        if (answer.chosen && answer.path.size() < bufferSize) {
            std::memcpy(buffer, answer.path.c_str(), answer.path.size() + 1);
            asked.result = 1;
        }
    }
    g_dialogs.push_back(asked);
    return asked.result;
}

int32_t DesktopSize(int32_t* width, int32_t* height)
{
    *width = g_desktopWidth;
    *height = g_desktopHeight;
    return 0;
}

void Beep(uint32_t type)
{
    g_beeps++;
    g_lastBeep = type;
}

int32_t CreateFont(HFONT) { return 0; }
void DeleteFont(HFONT) {}
int32_t StatusHeight(HWND) { return g_statusHeight; }
int32_t Screenshot(HWND, const char*) { return -1; }

const WIN_BACKEND kHeadless = {
    "headless", Start,      Stop,         CreateNative, DestroyNative,  Update,      StartTimer,
    StopTimer,  RunLoop,    PostQuit,     MessageBox,   OpenFileDialog, DesktopSize, Beep,
    CreateFont, DeleteFont, StatusHeight, Screenshot,   StartWatch,     StopWatch,   EndDialogs,
};

// --- finding ----------------------------------------------------------------

template <typename Match> HWND FindDescendant(HWND parent, Match match, int32_t* skip)
{
    WIN_WINDOW* p = winc_Window(parent);
    if (p == nullptr) return nullptr;
    for (WIN_WINDOW* c = p->firstChild; c != nullptr; c = c->nextSibling) {
        if (match(c)) {
            if (*skip == 0) return c;
            (*skip)--;
        }
        HWND inner = FindDescendant(c, match, skip);
        if (inner != nullptr) return inner;
    }
    return nullptr;
}

const char* ItemText(WIN_WINDOW* w, int32_t index)
{
    if (w == nullptr || index < 0 || index >= static_cast<int32_t>(w->items.size())) return "";
    return w->items[index].c_str();
}

WIN_WINDOW* Status(HWND window, int32_t pane)
{
    WIN_WINDOW* w = winc_Window(window);
    if (w == nullptr || w->kind != WIN_KIND_STATUS || pane < 0 || pane >= w->paneCount) return nullptr;
    return w;
}

} // namespace

const WIN_BACKEND* win_HeadlessBackend(void) { return &kHeadless; }

void headless_Reset(void)
{
    win_Shutdown();
    g_now = 0;
    g_desktopWidth = 1600;
    g_desktopHeight = 1200;
    g_statusHeight = 20;
    g_failClass.clear();
    g_idle = nullptr;
    g_idleContext = nullptr;
    g_beeps = 0;
    g_lastBeep = 0;
    g_boxAnswers.clear();
    g_dialogHandler = nullptr;
    g_dialogContext = nullptr;
    g_boxes.clear();
    g_pathAnswers.clear();
    g_dialogs.clear();
    win_UseBackend(&kHeadless);
}

void headless_SetDesktopSize(int32_t width, int32_t height)
{
    g_desktopWidth = width < 0 ? 0 : width;
    g_desktopHeight = height < 0 ? 0 : height;
}

void headless_SetStatusHeight(int32_t height) { g_statusHeight = height < 1 ? 1 : height; }

void headless_FailCreation(const char* className) { g_failClass = className != nullptr ? className : ""; }

uint64_t headless_Now(void) { return g_now; }

int32_t headless_PollWatches(int32_t timeoutMs) { return PollWatches(timeoutMs); }

int32_t headless_AdvanceTimers(uint32_t ms)
{
    const uint64_t target = g_now + ms;
    int32_t fired = 0;
    while (FireNext(target)) fired++;
    g_now = target;
    return fired;
}

void headless_SetIdleHandler(void (*idle)(void* context), void* context)
{
    g_idle = idle;
    g_idleContext = context;
}

HWND headless_FindChild(HWND parent, intptr_t id)
{
    int32_t skip = 0;
    return FindDescendant(
        parent, [id](WIN_WINDOW* w) { return w->id == id; }, &skip);
}

HWND headless_FindChildByClass(HWND parent, const char* className, int32_t index)
{
    if (className == nullptr || index < 0) return nullptr;
    int32_t skip = index;
    return FindDescendant(
        parent, [className](WIN_WINDOW* w) { return strcasecmp(w->className, className) == 0; }, &skip);
}

HWND headless_FindChildByText(HWND parent, const char* text)
{
    if (text == nullptr) return nullptr;
    int32_t skip = 0;
    return FindDescendant(
        parent, [text](WIN_WINDOW* w) { return w->text == text; }, &skip);
}

int32_t headless_ChildCount(HWND parent)
{
    WIN_WINDOW* p = winc_Window(parent);
    int32_t count = 0;
    if (p != nullptr) {
        for (WIN_WINDOW* c = p->firstChild; c != nullptr; c = c->nextSibling) count++;
    }
    return count;
}

int32_t headless_Click(HWND button) { return winc_UserClick(button); }
int32_t headless_SetEditText(HWND edit, const char* text) { return winc_UserEditText(edit, text); }
int32_t headless_SelectListItem(HWND list, int32_t index) { return winc_UserSelectItem(list, index); }
int32_t headless_SelectTab(HWND tab, int32_t index) { return winc_UserSelectTab(tab, index); }
int32_t headless_SetTrackbarPos(HWND trackbar, int32_t position) { return winc_UserSetTrackbarPos(trackbar, position); }
int32_t headless_Close(HWND window) { return winc_UserClose(window); }

int32_t headless_KeyDown(HWND window, uint32_t key) { return winc_UserKey(window, key); }

const WIN_SCOPE* headless_Scope(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr && w->kind == WIN_KIND_SCOPE ? w->scope.get() : nullptr;
}

int32_t headless_Resize(HWND window, int32_t width, int32_t height) { return winc_UserResized(window, width, height); }

const char* headless_Text(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->text.c_str() : "";
}

const char* headless_ClassName(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->className : "";
}

uint32_t headless_Style(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->style : 0;
}

uint32_t headless_ExStyle(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->exStyle : 0;
}

HFONT headless_Font(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->font : nullptr;
}

int32_t headless_Check(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->check : 0;
}

int32_t headless_TrackbarMin(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->rangeMin : 0;
}

int32_t headless_TrackbarMax(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->rangeMax : 0;
}

int32_t headless_TrackbarPos(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->position : 0;
}

int32_t headless_TrackbarTicFrequency(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->ticFrequency : 0;
}

int32_t headless_ItemCount(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? static_cast<int32_t>(w->items.size()) : 0;
}

const char* headless_ItemText(HWND window, int32_t index) { return ItemText(winc_Window(window), index); }

int32_t headless_Selection(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->selection : -1;
}

int32_t headless_PaneCount(HWND status)
{
    WIN_WINDOW* w = winc_Window(status);
    return (w != nullptr && w->kind == WIN_KIND_STATUS) ? w->paneCount : 0;
}

int32_t headless_PaneRightEdge(HWND status, int32_t pane)
{
    WIN_WINDOW* w = Status(status, pane);
    return w != nullptr ? w->panes[pane].rightEdge : 0;
}

const char* headless_PaneText(HWND status, int32_t pane)
{
    WIN_WINDOW* w = Status(status, pane);
    return w != nullptr ? w->panes[pane].text : "";
}

int32_t headless_LiveWindowCount(void) { return winc_WindowCount(); }

const char* headless_ToolTip(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->toolTip.c_str() : "";
}

const char* headless_PaneToolTip(HWND status, int32_t pane)
{
    WIN_WINDOW* w = Status(status, pane);
    return w != nullptr ? w->panes[pane].tip : "";
}

int32_t headless_Refused(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? w->refused : 0;
}

HWND headless_Focus(void) { return winc_ProgramFocus(); }

HWND headless_TabOrder(HWND parent, int32_t index)
{
    WIN_WINDOW* p = winc_Window(parent);
    if (p == nullptr || index < 0) return nullptr;
    // Creation order first, then those put last, in the order they were put there.
    for (WIN_WINDOW* c = p->firstChild; c != nullptr; c = c->nextSibling) {
        if (c->lastInTabOrder == 0 && index-- == 0) return c;
    }
    uint64_t after = 0;
    for (;;) {
        WIN_WINDOW* next = nullptr;
        for (WIN_WINDOW* c = p->firstChild; c != nullptr; c = c->nextSibling) {
            if (c->lastInTabOrder > after && (next == nullptr || c->lastInTabOrder < next->lastInTabOrder)) next = c;
        }
        if (next == nullptr) return nullptr;
        if (index-- == 0) return next;
        after = next->lastInTabOrder;
    }
}

void headless_SetDialogHandler(void (*handler)(void* context), void* context)
{
    g_dialogHandler = handler;
    g_dialogContext = context;
}

void headless_PushMessageBoxAnswer(int32_t answer) { g_boxAnswers.push_back(answer); }

int32_t headless_MessageBoxCount(void) { return static_cast<int32_t>(g_boxes.size()); }

int32_t headless_MessageBoxAt(int32_t index, HEADLESS_MESSAGE_BOX* box)
{
    if (box == nullptr || index < 0 || index >= static_cast<int32_t>(g_boxes.size())) return -1;
    const AskedBox& asked = g_boxes[index];
    *box = HEADLESS_MESSAGE_BOX{asked.owner, asked.text.c_str(), asked.caption.c_str(), asked.flags, asked.answer};
    return 0;
}

void headless_PushOpenFileAnswer(const char* path)
{
    g_pathAnswers.push_back(ScriptedPath{path != nullptr, path != nullptr ? path : ""});
}

int32_t headless_OpenDialogCount(void) { return static_cast<int32_t>(g_dialogs.size()); }

int32_t headless_OpenDialogAt(int32_t index, HEADLESS_OPEN_DIALOG* dialog)
{
    if (dialog == nullptr || index < 0 || index >= static_cast<int32_t>(g_dialogs.size())) return -1;
    const AskedDialog& asked = g_dialogs[index];
    *dialog = HEADLESS_OPEN_DIALOG{asked.owner,
                                   asked.title.c_str(),
                                   asked.filter.data(),
                                   static_cast<int32_t>(asked.filter.size()),
                                   asked.initialDir.c_str(),
                                   asked.bufferSize,
                                   asked.result};
    return 0;
}

int32_t headless_BeepCount(void) { return g_beeps; }

uint32_t headless_LastBeep(void) { return g_lastBeep; }
