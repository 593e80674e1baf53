// win_core: the window records behind win.h, for the backends.
//
// Only the backends (win_headless.cpp, win_qt.cpp) include this header;
// the rest of the program sees handles only. The core keeps every window's
// state here; a backend draws it and reports what the user did through the
// winc_User* calls, which change the record and send the notifications
// exactly as the built-in controls define them. The same calls serve the
// headless test hooks, so a simulated click and a real one take one path.
// win.cpp builds the public calls of win.h on the same records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "platform/win/win_backend.h"

// What a window is, from its class.
enum WIN_KIND : int32_t {
    WIN_KIND_CUSTOM = 0, // a registered class with its own procedure
    WIN_KIND_STATIC,
    WIN_KIND_BUTTON,
    WIN_KIND_EDIT,
    WIN_KIND_LISTBOX,
    WIN_KIND_TRACKBAR,
    WIN_KIND_TAB,
    WIN_KIND_STATUS,
    WIN_KIND_SCOPE,
};

// One status pane beyond the right edge: texts are kept in place so the
// per-tick pane updates never allocate.
struct WIN_STATUS_PANE {
    int32_t rightEdge; // -1: to the end of the bar
    uint32_t flags;    // 0, SBT_NOBORDERS or SBT_POPOUT
    char text[WIN_STATUS_TEXT_MAX + 1];
    char tip[WIN_STATUS_TEXT_MAX + 1]; // tool tip, empty for none
};

struct WIN_WINDOW {
    uint32_t alive;      // 1 from creation until the record is released
    uint32_t destroying; // 1 once win_DestroyWindow has started on it
    WIN_KIND kind;
    char className[WIN_CLASS_NAME_MAX + 1];
    char iconName[WIN_CLASS_NAME_MAX + 1]; // the class icon, empty for none
    WNDPROC proc;
    std::string text; // capacity kept, so short re-sets do not allocate
    uint32_t style;
    uint32_t exStyle;
    int32_t x, y, width, height;           // in the parent's client area (screen for top-level)
    int32_t sizeSentWidth, sizeSentHeight; // client size last sent with WM_SIZE
    intptr_t id;
    HWND parent;
    HWND firstChild, lastChild, prevSibling, nextSibling;
    HFONT font;                                         // null: the stock font
    int32_t check;                                      // BST_*
    int32_t rangeMin, rangeMax, position, ticFrequency; // trackbar
    std::vector<std::string> items;                     // list box or tab texts
    std::vector<LPARAM> itemParams;                     // tab parameters
    int32_t selection;                                  // list box or tab; -1 for none
    int32_t paneCount;                                  // status window: 1..WIN_STATUS_MAX_PARTS
    std::vector<WIN_STATUS_PANE> panes;                 // status window: WIN_STATUS_MAX_PARTS, made once
    std::unique_ptr<WIN_SCOPE> scope;                   // scope: the picture, made with it, freed with it
    std::string toolTip;                                // empty: none
    uint64_t lastInTabOrder;                            // 0, or when win_SetTabOrderLast put it last (a count)
    int32_t refused;                                    // win_MarkRefused
    int32_t allKeys;                                    // win_TakeAllKeys
    void* native;                                       // the backend's visual
};

struct WIN_FONT {
    uint32_t alive;
    uint32_t stock; // 1 for the stock font
    int32_t height;
    int32_t width;
    int32_t weight;
    uint32_t pitchAndFamily;
    char face[32];
    void* native; // the backend's font
};

struct WIN_TIMER {
    uint32_t used;
    HWND window;
    uintptr_t id;
    uint32_t intervalMs;
    uint64_t dueMs; // headless: when it fires next
    void* native;   // the backend's timer
};

constexpr int32_t WIN_TIMER_MAX = 64;

struct WIN_WATCH {
    uint32_t used;
    HWND window;
    int32_t fd;
    uint32_t message;
    void* native; // the backend's watcher
};

constexpr int32_t WIN_WATCH_MAX = 16;

// The record behind a live handle, or null for null or a dead handle.
WIN_WINDOW* winc_Window(HWND window);

// The record behind a live font handle, or null.
WIN_FONT* winc_Font(HFONT font);

// Calls fn for every live font but the stock one; fn may delete it.
void winc_ForEachFont(void (*fn)(HFONT font, void* context), void* context);

// The timer table (WIN_TIMER_MAX entries, unused ones with used == 0).
WIN_TIMER* winc_Timers(void);

// The watch table (WIN_WATCH_MAX entries, unused ones with used == 0).
WIN_WATCH* winc_Watches(void);

// Calls fn for every live window, in creation order of the pool. fn may
// not create or destroy windows.
void winc_ForEachWindow(void (*fn)(HWND window, void* context), void* context);

// ---------------------------------------------------------------------------
// What the user did. Each returns 0, or -1 for a dead window, a window of
// another kind, a disabled window (the user cannot reach it) or a bad
// argument. The record changes first, the backend is told, then the
// notification goes to the parent.

// A click: a push button sends BN_CLICKED; an auto check box toggles and
// sends BN_CLICKED; a plain check box only sends BN_CLICKED.
int32_t winc_UserClick(HWND window);

// New text typed into an edit box (null = empty): EN_CHANGE follows.
int32_t winc_UserEditText(HWND window, const char* text);

// The user picked list item index (0..count-1): LBN_SELCHANGE follows when
// the list box has LBS_NOTIFY.
int32_t winc_UserSelectItem(HWND window, int32_t index);

// The user picked tab index (0..count-1): WM_NOTIFY with TCN_SELCHANGE
// follows when it differs from the current tab.
int32_t winc_UserSelectTab(HWND window, int32_t index);

// The user dragged a trackbar to position (clamped to the range). No
// notification: the program samples sliders.
int32_t winc_UserSetTrackbarPos(HWND window, int32_t position);

// The user closed a window: WM_CLOSE to its procedure (disabled windows
// too).
int32_t winc_UserClose(HWND window);

// The window's client area now has this size (the user resized it):
// the record changes and WM_SIZE follows when the size differs from the
// last one sent. The backend is not told (it made the change).
int32_t winc_UserResized(HWND window, int32_t width, int32_t height);

// The window now sits at (x, y) (the user moved it). No message.
int32_t winc_UserMoved(HWND window, int32_t x, int32_t y);

// A key that reaches windows (VK_F1..VK_F12, VK_ESCAPE, WIN_KEY_CTRL | 'W')
// typed in window's top-level window: WM_KEYDOWN with key to that top-level
// window's procedure (disabled windows too, as the close box). -1 for
// another key or a dead window.
int32_t winc_UserKey(HWND window, uint32_t key);

// A backend timer ran out: WM_TIMER to its window when it still runs.
void winc_TimerFired(WIN_TIMER* timer);

// A backend saw watch's fd readable: its message goes to its window when
// the watch still runs.
void winc_WatchReady(WIN_WATCH* watch);

// 1 while a quit message waits (win_PostQuitMessage called, the loop has
// not returned yet).
int32_t winc_QuitPending(void);

// ---------------------------------------------------------------------------
// Shared by win.cpp and the core; not for the backends.

// The backend in use; started on first need. Never null.
const WIN_BACKEND* winc_Backend(void);
// Starts the backend once; 0, or -1 when it cannot start.
int32_t winc_StartBackend(void);
// Replaces the backend (stopped and not yet started again).
void winc_SetBackend(const WIN_BACKEND* backend);
// 1 while the backend has been started.
int32_t winc_BackendStarted(void);
// Stops the backend if started.
void winc_StopBackend(void);

// A fresh record (fields zeroed, strings empty, alive = 1), or null when
// memory runs out. Released records are reused oldest first.
WIN_WINDOW* winc_NewWindow(void);
// Releases a record (alive = 0) for later reuse.
void winc_FreeWindow(WIN_WINDOW* window);
// Number of live windows.
int32_t winc_WindowCount(void);

// A fresh font record (alive = 1) or null; and its release.
WIN_FONT* winc_NewFont(void);
void winc_FreeFont(WIN_FONT* font);
int32_t winc_FontCount(void);
// The stock font record (made on first use).
WIN_FONT* winc_StockFont(void);

// The window the program last gave the focus with win_SetFocus (null when
// none or when it is gone).
HWND winc_ProgramFocus(void);

// The built-in control procedure for kind (null for WIN_KIND_CUSTOM).
WNDPROC winc_ControlProc(WIN_KIND kind);
// The kind of a built-in class name (case-insensitive), or WIN_KIND_CUSTOM.
WIN_KIND winc_KindOfClass(const char* className);

// Sends WM_COMMAND (id | code << 16, window) to window's parent.
void winc_NotifyCommand(WIN_WINDOW* window, uint32_t code);

// Quit state: post, take (returns the code and clears it).
void winc_SetQuit(int32_t code);
int32_t winc_TakeQuit(void);
