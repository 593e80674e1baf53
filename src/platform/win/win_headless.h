// win_headless: the headless window backend and its test hooks.
//
// With this backend every window is only its record: nothing is drawn.
// Messages are dispatched synchronously as everywhere in the layer; time
// stands still until a test advances it (headless_AdvanceTimers) or the
// message loop runs, which jumps from one timer to the next. Message boxes
// and the open-file dialog answer from scripts the test sets, and record
// what they were asked.
//
// The user-action hooks (click, type, select, drag, close, resize) take the
// same path as a real user's action on the Qt backend: the control's state
// changes, then its notification reaches the parent's procedure. A
// disabled control (or one inside a disabled window) refuses them with -1.
//
// Call headless_Reset at the start of every test: it destroys every window,
// forgets classes, fonts, timers, scripts and records, sets the time to 0
// and picks this backend.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// ---------------------------------------------------------------------------
// Set-up

// Destroys all windows (WM_DESTROY to each), stops timers, deletes fonts,
// forgets registered classes, clears both scripts, the records, the beep
// count, the idle handler and the creation failures; time 0, desktop
// 1600 x 1200, status height 20; then picks the
// headless backend (win_UseBackend).
void headless_Reset(void);

// The desktop size win_GetDesktopRect reports (negative counts as 0).
void headless_SetDesktopSize(int32_t width, int32_t height);

// Height of every status window (at least 1), applied at its next fit.
void headless_SetStatusHeight(int32_t height);

// Every later creation of a window of className (case-insensitive; a
// registered class or a WC_* control) fails, win_CreateWindow returning
// null, until headless_Reset or a call with null.
void headless_FailCreation(const char* className);

// ---------------------------------------------------------------------------
// Time and the loop

// Milliseconds since the last reset.
uint64_t headless_Now(void);

// Moves time forward by ms, delivering every timer that falls due on the
// way, in time order (a 100 ms timer fires 10 times in 1000 ms). Returns
// the number of WM_TIMER messages delivered.
int32_t headless_AdvanceTimers(uint32_t ms);

// Waits up to timeoutMs (0: not at all, -1: without limit) for the fds
// watched with win_WatchFd and sends the message of each readable one.
// The loop does the same without waiting at each step. Returns the number
// of messages sent (0 when nothing is watched), -1 when poll fails.
int32_t headless_PollWatches(int32_t timeoutMs);

// Handler the loop calls before each step (null to remove): the test's
// scripted user, which may click, close windows or post the quit message.
// context is handed back unchanged.
void headless_SetIdleHandler(void (*idle)(void* context), void* context);

// The loop (win_RunMessageLoop) gives up and returns -1 once 10 minutes of
// its time have passed; without timers and without idle handler it returns
// -1 at once: nothing could ever post the quit.

// ---------------------------------------------------------------------------
// Finding windows

// The first descendant of parent (depth first, creation order) with this
// id; null when none or parent is dead.
HWND headless_FindChild(HWND parent, intptr_t id);

// The index-th descendant (0 = first, depth first, creation order) of
// class className (case-insensitive); null when none.
HWND headless_FindChildByClass(HWND parent, const char* className, int32_t index);

// The first descendant whose window text equals text; null when none.
HWND headless_FindChildByText(HWND parent, const char* text);

// Number of direct children of parent (0 for a dead window).
int32_t headless_ChildCount(HWND parent);

// ---------------------------------------------------------------------------
// The user's actions. Each returns 0, or -1 for a dead window, a window of
// another kind, a disabled one or a bad index.

int32_t headless_Click(HWND button);                                 // push button or check box: BN_CLICKED
int32_t headless_SetEditText(HWND edit, const char* text);           // types text: EN_CHANGE
int32_t headless_SelectListItem(HWND list, int32_t index);           // LBN_SELCHANGE (with LBS_NOTIFY)
int32_t headless_SelectTab(HWND tab, int32_t index);                 // WM_NOTIFY TCN_SELCHANGE when it changes
int32_t headless_SetTrackbarPos(HWND trackbar, int32_t position);    // a drag: no notification
int32_t headless_Close(HWND window);                                 // WM_CLOSE (the close box)
int32_t headless_Resize(HWND window, int32_t width, int32_t height); // WM_SIZE when it changes
int32_t headless_KeyDown(HWND window, uint32_t key); // VK_F1..VK_F12: WM_KEYDOWN to its top-level window

// ---------------------------------------------------------------------------
// Reading a window's record. For a dead window texts read "" and numbers 0
// (selections -1).

const char* headless_Text(HWND window); // valid until the text changes
const char* headless_ClassName(HWND window);
uint32_t headless_Style(HWND window);
uint32_t headless_ExStyle(HWND window);
HFONT headless_Font(HWND window);    // null: the stock font
int32_t headless_Check(HWND window); // BST_*
int32_t headless_TrackbarMin(HWND window);
int32_t headless_TrackbarMax(HWND window);
int32_t headless_TrackbarPos(HWND window);
int32_t headless_TrackbarTicFrequency(HWND window);
int32_t headless_ItemCount(HWND window);                   // list or tab items
const char* headless_ItemText(HWND window, int32_t index); // "" out of range
int32_t headless_Selection(HWND window);                   // list or tab, -1 for none
int32_t headless_PaneCount(HWND status);
int32_t headless_PaneRightEdge(HWND status, int32_t pane);   // 0 out of range
const char* headless_PaneText(HWND status, int32_t pane);    // "" out of range
int32_t headless_LiveWindowCount(void);                      // every live window
const char* headless_ToolTip(HWND window);                   // win_SetToolTip's text, "" for none
const char* headless_PaneToolTip(HWND status, int32_t pane); // SB_SETTIPTEXT's text, "" out of range
int32_t headless_Refused(HWND window);                       // 1 while win_MarkRefused marks it
// The window the program last gave the focus (win_SetFocus); null when none
// or gone.
HWND headless_Focus(void);
// The index-th direct child of parent in keyboard order (as Tab walks them,
// see win_SetTabOrderLast); null past the end.
HWND headless_TabOrder(HWND parent, int32_t index);
// The picture a scope control (WC_SCOPE) draws: its lines' samples, its
// marks and span, exactly as the Qt form paints them. Null for a dead window
// or another kind. Valid until the control's next SCM_SETDATA.
const WIN_SCOPE* headless_Scope(HWND window);

// ---------------------------------------------------------------------------
// Message boxes

// Handler (null to remove) that runs while each message box or open dialog
// shows, before its scripted answer is taken: what happens while the user
// looks at it. When it calls win_EndDialogs, the box answers as its close
// button would (IDNO for MB_YESNO, IDCANCEL with a Cancel button, else
// IDOK; the dialog: cancelled) and no scripted answer is used. Reset by
// headless_Reset.
void headless_SetDialogHandler(void (*handler)(void* context), void* context);

// Queues the answer of the next unanswered message box (IDOK, IDYES, IDNO,
// IDCANCEL). Without a queued answer a box answers its first button (IDOK
// or IDYES).
void headless_PushMessageBoxAnswer(int32_t answer);

// One message box as it was asked. Texts stay valid until headless_Reset.
struct HEADLESS_MESSAGE_BOX {
    HWND owner;
    const char* text;
    const char* caption;
    uint32_t flags;
    int32_t answer;
};

int32_t headless_MessageBoxCount(void);
// Fills box with the index-th box asked (0 = first). Returns 0; -1 for a
// null box or an index out of range.
int32_t headless_MessageBoxAt(int32_t index, HEADLESS_MESSAGE_BOX* box);

// ---------------------------------------------------------------------------
// The open-file dialog

// Queues the answer of the next open dialog: the chosen path, or null to
// cancel. Without a queued answer the dialog is cancelled.
void headless_PushOpenFileAnswer(const char* path);

// One open dialog as it was asked. filter holds the whole list with its
// NULs (filterLength bytes, the final empty string included).
struct HEADLESS_OPEN_DIALOG {
    HWND owner;
    const char* title;
    const char* filter;
    int32_t filterLength;
    const char* initialDir;
    uint32_t bufferSize;
    int32_t result; // what the dialog returned
};

int32_t headless_OpenDialogCount(void);
int32_t headless_OpenDialogAt(int32_t index, HEADLESS_OPEN_DIALOG* dialog);

// ---------------------------------------------------------------------------
// Sounds

int32_t headless_BeepCount(void);
uint32_t headless_LastBeep(void);
