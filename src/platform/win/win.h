// win: the window-system layer.
//
// The shell and the pages talk to windows, controls, timers, message boxes,
// the open-file dialog and fonts through this header only. It keeps the
// shape of the classic Win32 calls (a window procedure receiving
// (window, message, wParam, lParam), controls created by class name, the
// message and style values of the classic API) under our own names, so the
// callers read as they would against Win32 and tests can check exactly what
// they send.
//
// The layer keeps every window as a record of its own (class, text, style,
// rectangle, id, state of the control) and hands the drawing to a backend:
// the Qt 6 Widgets backend for the real window, the headless backend for
// tests and scripted runs (win_headless.h). The entry picks the backend
// once at start-up (win_backend.h); when none was picked the headless
// backend is used.
//
// Everything runs on one thread. Messages are sent synchronously: the
// window procedure runs before win_SendMessage returns.
//
// Handles: a destroyed window's handle is refused by every call (null
// result / -1 / 0) until its record is reused, which happens as late as
// possible. A null handle is refused everywhere.
//
// Texts are NUL-terminated bytes (UTF-8 on the Qt backend).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Types

struct WIN_WINDOW;   // a window record, owned by the layer
struct WIN_FONT;     // a font record, owned by the layer
struct WIN_INSTANCE; // the program's instance, never looked into

typedef WIN_WINDOW* HWND;
typedef WIN_FONT* HFONT;
typedef WIN_INSTANCE* HINSTANCE;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// Window procedure: (window, message, wParam, lParam) -> result.
typedef LRESULT (*WNDPROC)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// A rectangle: left/top inclusive, right/bottom exclusive, pixels.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What WM_CREATE receives in lParam (a pointer to this record, valid only
// during the message): the arguments of win_CreateWindow.
struct CREATESTRUCT {
    void* createParams; // the param argument of win_CreateWindow
    HINSTANCE instance;
    intptr_t id; // the id/menu argument
    HWND parent;
    int32_t height;
    int32_t width;
    int32_t y;
    int32_t x;
    uint32_t style;
    const char* name; // the window text
    const char* className;
    uint32_t exStyle;
};

// What WM_NOTIFY receives in lParam (a pointer, valid only during the
// message). wParam holds the control's id as well.
struct NMHDR {
    HWND hwndFrom;    // the notifying control
    uintptr_t idFrom; // its id
    uint32_t code;    // the notification code (TCN_SELCHANGE, ...)
};

// Tab item for TCM_INSERTITEM (lParam points to it; wParam is the index).
struct TCITEM {
    uint32_t mask;      // TCIF_TEXT, TCIF_PARAM
    uint32_t state;     // unused
    uint32_t stateMask; // unused
    const char* text;   // with TCIF_TEXT (TCM_GETITEM points it at the layer's copy)
    int32_t textMax;    // unused on insert
    int32_t image;      // unused
    LPARAM param;       // with TCIF_PARAM
};

// ---------------------------------------------------------------------------
// Packing helpers (16-bit halves of a 32-bit value).

constexpr uint16_t win_LoWord(uintptr_t value) { return static_cast<uint16_t>(value & 0xFFFFu); }
constexpr uint16_t win_HiWord(uintptr_t value) { return static_cast<uint16_t>((value >> 16) & 0xFFFFu); }
// Low half in bits 0-15, high half in bits 16-31; each cut to 16 bits.
constexpr uint32_t win_MakeLong(int32_t low, int32_t high)
{
    return (static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16);
}

// ---------------------------------------------------------------------------
// Window messages

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001; // lParam: CREATESTRUCT*; return -1 to fail the creation
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;    // lParam: client width (low 16 bits), height (high 16 bits)
constexpr uint32_t WM_ENABLE = 0x000A;  // wParam: 1 enabled, 0 disabled
constexpr uint32_t WM_SETTEXT = 0x000C; // lParam: const char*; returns 1 (0 on null text)
constexpr uint32_t WM_GETTEXT = 0x000D; // wParam: buffer size, lParam: char*; returns the bytes copied
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_CLOSE = 0x0010;   // default procedure destroys the window
constexpr uint32_t WM_QUIT = 0x0012;    // never delivered to a procedure: ends the loop
constexpr uint32_t WM_SETFONT = 0x0030; // wParam: HFONT (0 = default), lParam: redraw
constexpr uint32_t WM_GETFONT = 0x0031; // returns the HFONT
constexpr uint32_t WM_NOTIFY = 0x004E;  // wParam: id, lParam: NMHDR*
constexpr uint32_t WM_KEYDOWN = 0x0100; // wParam: virtual key (see the keys below); see win_core's winc_UserKey
constexpr uint32_t WM_COMMAND = 0x0111; // wParam: id | code << 16, lParam: the control's HWND
constexpr uint32_t WM_TIMER = 0x0113;   // wParam: timer id
constexpr uint32_t WM_USER = 0x0400;

constexpr uint32_t SIZE_RESTORED = 0;

// Virtual keys. Only these keys reach a window: whichever control has the
// focus, F1..F12 and Escape without modifiers, and Ctrl+W (the desktop's
// "close window" key) go to the procedure of the top-level window they were
// typed in as WM_KEYDOWN. Ctrl+W arrives as WIN_KEY_CTRL | 'W'. (A window
// that takes every key gets the others too, see win_TakeAllKeys.)
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F2 = 0x71;
constexpr uint32_t VK_F12 = 0x7B;
constexpr uint32_t WIN_KEY_CTRL = 0x10000; // added to the key while Ctrl was held
// A top-level window that takes every key (win_TakeAllKeys) also gets the
// other keys: a letter or digit as its upper-case character ('A', '7'),
// Space as ' ', any other key (Return, the arrows ...) as WIN_KEY_OTHER;
// Shift, Ctrl, Alt and the like pressed alone are not keys.
constexpr uint32_t WIN_KEY_OTHER = 0xFF;

// Buttons and check boxes
constexpr uint32_t BM_GETCHECK = 0x00F0; // returns BST_CHECKED or BST_UNCHECKED
constexpr uint32_t BM_SETCHECK = 0x00F1; // wParam: BST_*; sends no notification
constexpr uint32_t BST_UNCHECKED = 0;
constexpr uint32_t BST_CHECKED = 1;
constexpr uint32_t BN_CLICKED = 0; // a push button clicked, a check box toggled by the user

// Edit boxes
constexpr uint32_t EN_CHANGE = 0x0300; // text changed by the user or by WM_SETTEXT

// List boxes (items in insertion order: LBS_SORT is not supported)
constexpr uint32_t LB_ADDSTRING = 0x0180;    // lParam: text; returns the new index or LB_ERR
constexpr uint32_t LB_DELETESTRING = 0x0182; // wParam: index; returns the count left or LB_ERR
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186; // wParam: index (-1 clears); returns the index, LB_ERR on -1 or out of range
constexpr uint32_t LB_GETCURSEL = 0x0188; // returns the index or LB_ERR
constexpr uint32_t LB_GETTEXT =
    0x0189; // wParam: index, lParam: char* of LB_GETTEXTLEN + 1 bytes; returns the length or LB_ERR
constexpr uint32_t LB_GETTEXTLEN = 0x018A; // wParam: index; returns the length or LB_ERR
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;
constexpr uint32_t LBN_SELCHANGE = 1; // the user selected an item (the headless hook notifies even for the
                                      // item already selected, the Qt list only when the selection moves)

// Trackbars (sliders)
constexpr uint32_t TBM_GETPOS = WM_USER + 0;
constexpr uint32_t TBM_GETRANGEMIN = WM_USER + 1;
constexpr uint32_t TBM_GETRANGEMAX = WM_USER + 2;
constexpr uint32_t TBM_SETPOS = WM_USER + 5;      // wParam: redraw, lParam: position (clamped to the range)
constexpr uint32_t TBM_SETRANGE = WM_USER + 6;    // wParam: redraw, lParam: min (signed low 16) | max (signed high 16)
constexpr uint32_t TBM_SETTICFREQ = WM_USER + 20; // wParam: tick spacing (positions between ticks)

// Tab control
constexpr uint32_t TCM_FIRST = 0x1300;
constexpr uint32_t TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr uint32_t TCM_GETITEM = TCM_FIRST + 5; // wParam: index, lParam: TCITEM*; fills param and (TCIF_TEXT) points
                                                // text at the item's text, valid until the items change; returns 1 or 0
constexpr uint32_t TCM_INSERTITEM = TCM_FIRST + 7; // wParam: index (past the end appends), lParam: TCITEM*; returns the
                                                   // index or -1; the first tab inserted becomes the selection
constexpr uint32_t TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr uint32_t TCM_GETCURSEL = TCM_FIRST + 11; // returns the selected index or -1
constexpr uint32_t TCM_SETCURSEL =
    TCM_FIRST + 12; // wParam: index; returns the previous selection or -1; no notification
constexpr uint32_t TCIF_TEXT = 0x0001;
constexpr uint32_t TCIF_IMAGE = 0x0002;
constexpr uint32_t TCIF_PARAM = 0x0008;
constexpr uint32_t TCN_SELCHANGE = static_cast<uint32_t>(-551); // the user selected another tab

// Status window
constexpr uint32_t SB_SETTEXT = WM_USER + 1; // wParam: pane | SBT_* flags, lParam: text (cut to 255 bytes); returns 1,
                                             // or 0 for a pane beyond the SB_SETPARTS count (1 at creation)
constexpr uint32_t SB_GETTEXT =
    WM_USER + 2; // wParam: pane, lParam: char* of at least 256 bytes; returns length | flags << 16
constexpr uint32_t SB_GETTEXTLENGTH = WM_USER + 3; // wParam: pane; returns length | flags << 16
constexpr uint32_t SB_SETPARTS =
    WM_USER + 4; // wParam: count (1..256), lParam: const int32_t* right edges (-1 = to the end); returns 1 or 0
constexpr uint32_t SB_GETPARTS = WM_USER + 6; // wParam: array size, lParam: int32_t* (may be 0); returns the count
constexpr uint32_t SBT_NOBORDERS = 0x0100;
constexpr uint32_t SBT_POPOUT = 0x0200;
constexpr int32_t WIN_STATUS_MAX_PARTS = 256;
constexpr int32_t WIN_STATUS_TEXT_MAX = 255; // longest pane text kept, in bytes
constexpr uint32_t SB_SETTIPTEXT =
    WM_USER + 16; // wParam: pane, lParam: text (null = none; cut to 255 bytes): the pane's tool tip; returns 1 or 0

// Scope (a plot over time, class WC_SCOPE): lines of samples spread evenly
// over a span of time, marks at moments, a legend with the lines' names and
// axes. The program hands the whole picture over with SCM_SETDATA; the
// control copies it (no allocation) and repaints, the one-pixel lines first
// and the wider ones over them, each group in the order given.
constexpr uint32_t SCM_SETDATA = WM_USER + 0x100; // lParam: const WIN_SCOPE*; returns 1, 0 for null
constexpr uint32_t SCM_GETDATA = WM_USER + 0x101; // returns the control's const WIN_SCOPE* (valid while it lives)

constexpr int32_t WIN_SCOPE_MAX_LINES = 12;
constexpr int32_t WIN_SCOPE_MAX_SAMPLES = 2048;
constexpr int32_t WIN_SCOPE_MAX_MARKS = 128;
constexpr int32_t WIN_SCOPE_TEXT_MAX = 31;
// The plot sits inside the control with these margins (axis texts on the
// left and below, the legend above): a line of (width - left - right)
// samples gives one sample per pixel.
constexpr int32_t WIN_SCOPE_MARGIN_LEFT = 44;
constexpr int32_t WIN_SCOPE_MARGIN_RIGHT = 8;
constexpr int32_t WIN_SCOPE_MARGIN_TOP = 24;
constexpr int32_t WIN_SCOPE_MARGIN_BOTTOM = 22;

struct WIN_SCOPE_LINE {
    char name[WIN_SCOPE_TEXT_MAX + 1];    // legend text
    uint32_t color;                       // 0xRRGGBB
    int32_t width;                        // pen width in pixels, 1 or more
    int32_t count;                        // samples used, 0..WIN_SCOPE_MAX_SAMPLES
    float samples[WIN_SCOPE_MAX_SAMPLES]; // sample i of count at timeFrom + (timeTo - timeFrom) * i / (count - 1);
                                          // a NaN leaves a gap
};

// Shapes of marks.
constexpr int32_t WIN_SCOPE_MARK_START = 0; // a small triangle on the time axis
constexpr int32_t WIN_SCOPE_MARK_STOP = 1;  // a small square on the time axis
constexpr int32_t WIN_SCOPE_MARK_ALERT = 2; // a line across the plot with the text beside it

struct WIN_SCOPE_MARK {
    float time;                        // on the time axis
    int32_t shape;                     // WIN_SCOPE_MARK_*
    uint32_t color;                    // 0xRRGGBB
    char text[WIN_SCOPE_TEXT_MAX + 1]; // may be empty
};

struct WIN_SCOPE {
    float timeFrom;    // left edge of the plot (axis labelled in these units, "s")
    float timeTo;      // right edge
    float valueMin;    // bottom edge
    float valueMax;    // top edge
    int32_t lineCount; // 0..WIN_SCOPE_MAX_LINES
    WIN_SCOPE_LINE lines[WIN_SCOPE_MAX_LINES];
    int32_t markCount; // 0..WIN_SCOPE_MAX_MARKS
    WIN_SCOPE_MARK marks[WIN_SCOPE_MAX_MARKS];
};

// ---------------------------------------------------------------------------
// Styles

constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;

constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200; // sunken edge
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000; // thin sunken edge

constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;

constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CHECKBOX = 0x0002;     // a check box the program ticks itself
constexpr uint32_t BS_AUTOCHECKBOX = 0x0003; // a check box that toggles when clicked
constexpr uint32_t BS_TYPEMASK = 0x000F;

// A number box: takes digits after an optional leading minus only (the
// classic style took digits alone; here -1 must be typeable, as it means
// "unlimited"). Text set by the program is not checked.
constexpr uint32_t ES_NUMBER = 0x2000;

constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;

constexpr uint32_t TBS_AUTOTICKS = 0x0001;
constexpr uint32_t TBS_VERT = 0x0002; // vertical, minimum at the top

// Class styles (accepted and kept; they change nothing here)
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_BYTEALIGNCLIENT = 0x1000;

// Window longs
constexpr int32_t GWL_STYLE = -16;
constexpr int32_t GWL_EXSTYLE = -20;
constexpr int32_t GWL_ID = -12;

// Show commands
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOW = 5;

// ---------------------------------------------------------------------------
// Message boxes

constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_OKCANCEL = 0x00000001;
constexpr uint32_t MB_YESNOCANCEL = 0x00000003;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_TYPEMASK = 0x0000000F;
constexpr uint32_t MB_ICONHAND = 0x00000010;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x00000020;
constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x00000040;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0x000000F0;

constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// ---------------------------------------------------------------------------
// Fonts

constexpr int32_t FW_DONTCARE = 0;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint32_t FIXED_PITCH = 0x01;
constexpr uint32_t VARIABLE_PITCH = 0x02;
constexpr uint32_t FF_MODERN = 0x30;

// ---------------------------------------------------------------------------
// Class names of the built-in controls (case does not matter).

constexpr const char* WC_STATIC = "STATIC";
constexpr const char* WC_BUTTON = "BUTTON";
constexpr const char* WC_EDIT = "EDIT";
constexpr const char* WC_LISTBOX = "LISTBOX";
constexpr const char* WC_TRACKBAR = "msctls_trackbar32";
constexpr const char* WC_TABCONTROL = "SysTabControl32";
constexpr const char* WC_STATUSBAR = "msctls_statusbar32";
constexpr const char* WC_SCOPE = "stickwise_scope";

// Longest class name kept, in bytes (longer names are refused).
constexpr size_t WIN_CLASS_NAME_MAX = 63;

// ---------------------------------------------------------------------------
// Backends

// The backend table, picking a backend and the backends themselves are in
// win_backend.h, for the backends and the entry only.

// Destroys every window still alive (WM_DESTROY to each), stops all
// timers, deletes remaining fonts and stops the backend, so another backend
// can be picked. Registered classes are forgotten. Safe to call repeatedly.
void win_Shutdown(void);

// ---------------------------------------------------------------------------
// Process

// The program's instance handle: a fixed non-null value.
HINSTANCE win_GetInstance(void);

// Stands in for the common-controls start-up: the built-in control classes
// are always available. Starts the backend if it is not yet started.
// Returns 0, or -1 when the backend cannot start.
int32_t win_InitCommonControls(void);

// ---------------------------------------------------------------------------
// Classes and windows

// Registers a top-level window class.
// className: 1..63 bytes, compared without regard to case; must not name a
// built-in control class. proc: the window procedure. iconName: the class
// icon's name (may be null: no icon); the Qt backend shows the program's
// icon for any name (the installed theme icon, else a drawn one).
// classStyle: CS_* bits, kept only.
// Returns 0; -1 on a null name or procedure, a bad name, or a class of that
// name already registered.
int32_t win_RegisterClass(const char* className, WNDPROC proc, const char* iconName, uint32_t classStyle);

// Creates a window.
// exStyle/style: WS_EX_* and WS_* plus the class's own style bits.
// className: a registered class, or a built-in control class (WC_*).
// text: the window text (null = empty). x, y, width, height: position in
// the parent's client area (the desktop for a top-level window) and size;
// negative sizes count as 0. parent: required for WS_CHILD windows, must be
// a live window. id: the control id of a child (0 when none; the Parts set
// it later with win_SetWindowLong GWL_ID). instance: kept only. param:
// handed to WM_CREATE in CREATESTRUCT::createParams.
// The procedure receives WM_CREATE before this returns (return -1 from it
// to fail the creation: the window then receives WM_DESTROY and is gone),
// and then WM_SIZE with the client size. A window with WS_VISIBLE is shown.
// Returns the handle; null on an unknown class, a missing or dead parent,
// a failed WM_CREATE or a backend failure.
HWND win_CreateWindow(uint32_t exStyle, const char* className, const char* text, uint32_t style, int32_t x, int32_t y,
                      int32_t width, int32_t height, HWND parent, intptr_t id, HINSTANCE instance, void* param);

// Creates a status window (class WC_STATUSBAR): a bar along the bottom of
// parent's client area, as wide as it, with one pane holding text (null =
// empty). style: WS_* bits (WS_CHILD is added). id: its control id.
// The bar fits itself to its parent whenever it receives WM_SIZE and when
// its font changes. Returns the handle; null on a null or dead parent or a
// backend failure.
HWND win_CreateStatusWindow(uint32_t style, const char* text, HWND parent, intptr_t id);

// Destroys window and all its children: the window's procedure receives
// WM_DESTROY first, then each child (depth first), then their timers stop
// and their records are released. A call for a window already being
// destroyed does nothing. Returns 0; -1 for a null or dead handle.
int32_t win_DestroyWindow(HWND window);

// 1 when window is alive, 0 otherwise (null included).
int32_t win_IsWindow(HWND window);

// Sends a message: runs the window's procedure and returns its result.
// A dead or null window gives 0 without calling anything.
LRESULT win_SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The default procedure: WM_CLOSE destroys the window, WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETFONT and WM_GETFONT act on the
// record; everything else returns 0. A procedure passes what it does not
// handle here.
LRESULT win_DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Posts the quit message: the running (or next) win_RunMessageLoop returns
// code. A later post before the loop returns replaces the code.
void win_PostQuitMessage(int32_t code);

// Runs the message loop until the quit message; returns its code. Returns
// at once when the quit message was posted before the call. Returns -1
// when the backend cannot run a loop (the headless loop without timers or
// idle handler, see win_headless.h).
int32_t win_RunMessageLoop(void);

// Starts (or restarts with the new interval) timer id on window: WM_TIMER
// with wParam = id reaches the window's procedure every ms milliseconds
// (at least 1) until win_KillTimer or the window's destruction.
// Returns 0; -1 for a dead window, id 0, ms 0, or when 64 timers run.
int32_t win_SetTimer(HWND window, uintptr_t id, uint32_t ms);

// Stops timer id of window. Returns 0; -1 when there is no such timer.
int32_t win_KillTimer(HWND window, uintptr_t id);

// Watches a file descriptor through the message loop (as a socket's
// readiness reaches a window): while fd has data to read (or has hung up),
// message reaches window's procedure with wParam = fd and lParam = 0, once
// per pass of the loop, so the procedure must read (or unwatch) the fd.
// Nothing polls: the loop sleeps until the fd or another event wakes it.
// Watching the same fd on the same window again changes the message.
// The watch ends with win_UnwatchFd or the window's destruction; the fd
// stays open (its owner closes it, after unwatching).
// Returns 0; -1 for a dead window, fd < 0, message 0, or when 16 fds are
// watched.
int32_t win_WatchFd(HWND window, int32_t fd, uint32_t message);

// Ends the watch of fd on window. Returns 0; -1 when there is none.
int32_t win_UnwatchFd(HWND window, int32_t fd);

// Enables (enable != 0) or disables window. A disabled control takes no
// user input. Returns the previous state as 1 (was disabled) or 0 (was
// enabled), like the classic call; -1 for a dead window.
int32_t win_EnableWindow(HWND window, int32_t enable);

// 1 when window is enabled, 0 when disabled or dead.
int32_t win_IsWindowEnabled(HWND window);

// Shows (SW_SHOW, SW_SHOWNORMAL) or hides (SW_HIDE) window. A top-level
// window comes to the front with the focus, also when it was shown already
// (a window hidden behind another comes forward); SW_SHOWNORMAL also takes
// a shown one out of the minimised state. Returns 1 when it was visible
// before, 0 when not; -1 for a dead window or another command.
int32_t win_ShowWindow(HWND window, int32_t showCommand);

// 1 when window has WS_VISIBLE, 0 otherwise.
int32_t win_IsWindowVisible(HWND window);

// Repaints window now. Returns 0; -1 for a dead window.
int32_t win_UpdateWindow(HWND window);

// Asks for a repaint of window (erase is kept for the classic shape).
// Returns 0; -1 for a dead window.
int32_t win_InvalidateRect(HWND window, int32_t erase);

// Moves window to (x, y) in its parent's client area (the desktop for a
// top-level window) with the given size (negative counts as 0). A changed
// size sends WM_SIZE with the new client size. repaint is kept for the
// classic shape (the backend repaints as needed). Returns 0; -1 for a
// dead window.
int32_t win_MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint);

// Client rectangle: (0, 0, width, height). A top-level window's size is its
// client size (the backends draw no frame of their own into it).
// Returns 0; -1 for a null rect or a dead window (rect then zeroed).
int32_t win_GetClientRect(HWND window, RECT* rect);

// Window rectangle in screen coordinates. Returns 0; -1 for a null rect or
// a dead window (rect then zeroed).
int32_t win_GetWindowRect(HWND window, RECT* rect);

// The desktop as a rectangle (0, 0, width, height). Returns 0; -1 for a
// null rect or when the backend cannot tell (rect then zeroed).
int32_t win_GetDesktopRect(RECT* rect);

// Sets a window long: GWL_ID (the control id), GWL_STYLE or GWL_EXSTYLE.
// Returns the previous value; 0 for a dead window or another index.
intptr_t win_SetWindowLong(HWND window, int32_t index, intptr_t value);

// Reads a window long (GWL_ID, GWL_STYLE, GWL_EXSTYLE); 0 for a dead
// window or another index.
intptr_t win_GetWindowLong(HWND window, int32_t index);

// The parent, or null for a top-level, null or dead window.
HWND win_GetParent(HWND window);

// Copies the window's class name (as registered, or the WC_* name) into
// buffer. Returns the length copied (cut to bufferSize - 1); 0 for a null
// buffer, size 0 or a dead window.
int32_t win_GetClassName(HWND window, char* buffer, int32_t bufferSize);

// Copies the window text into buffer (WM_GETTEXT without the procedure).
// Returns the length copied (cut to bufferSize - 1); 0 for a null buffer,
// size 0 or a dead window.
int32_t win_GetWindowText(HWND window, char* buffer, int32_t bufferSize);

// Sets the window text through WM_SETTEXT. Returns 0; -1 for a dead window
// or null text.
int32_t win_SetWindowText(HWND window, const char* text);

// The child of parent whose id is id (first in creation order), or null.
HWND win_GetDlgItem(HWND parent, intptr_t id);

// ---------------------------------------------------------------------------
// Tool tips, focus and the keyboard order

// Sets the tool tip shown while the pointer rests on window: what the
// control does (null or empty = none). A trackbar shows its value instead.
// Returns 0; -1 for a dead window.
int32_t win_SetToolTip(HWND window, const char* text);

// Gives window the keyboard focus (its top-level window's focused control).
// Returns 0; -1 for a dead, hidden or disabled window.
int32_t win_SetFocus(HWND window);

// Puts window at the end of its parent's keyboard order (the order Tab
// walks): after every sibling, also those made later. Siblings put last keep
// the order in which they were put there; the others keep their creation
// order. Returns 0; -1 for a dead window or one without a parent.
int32_t win_SetTabOrderLast(HWND window);

// While take != 0, every key typed in top-level window (whichever of its
// controls has the focus) goes to its procedure as WM_KEYDOWN and nowhere
// else: a focused button does not click, an edit box types nothing. For a
// moment where any key must stop something. Returns 0; -1 for a dead window
// or a child.
int32_t win_TakeAllKeys(HWND window, int32_t take);
// 1 while the top-level window of window takes every key, else 0.
int32_t win_TakeAllKeysOf(HWND window);

// Marks (refused != 0) or clears the mark of a control whose entry the
// program refused, e.g. an edit box holding a number it does not take: the
// Qt backend draws its ground light red. Returns 0; -1 for a dead window.
int32_t win_MarkRefused(HWND window, int32_t refused);

// ---------------------------------------------------------------------------
// Dialogs and sounds

// Shows a modal message box. owner: the owning window (null or dead = none).
// text, caption: null counts as empty. flags: MB_OK, MB_OKCANCEL, MB_YESNO
// or MB_YESNOCANCEL with an MB_ICON* value. Returns the button chosen (IDOK,
// IDCANCEL, IDYES, IDNO); closing the box answers IDCANCEL when there is a
// Cancel button and IDOK for MB_OK. A MB_YESNO box cannot be closed: Escape
// and its close button are ignored, so only Yes or No answers it. 0 when
// the backend cannot show it.
int32_t win_MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags);

// The number of message boxes and open dialogs showing now (they nest: a
// box's loop may dispatch work that opens another).
int32_t win_DialogDepth(void);

// Ends every message box and open dialog showing now as its close button
// would (a box answers as documented at win_MessageBox, the open dialog
// answers 0), from a procedure running inside their loops, e.g. a watched
// fd's message. Each returns once control goes back to its loop. Nothing
// when none is showing.
void win_EndDialogs(void);

// Shows the open-file dialog for an existing file.
// owner: the owning window (may be null). title: the dialog's title.
// filter: pairs of NUL-terminated strings (display name, patterns separated
// by ';'), the list ended by an empty string, e.g.
// "Settings (*.FFB)\0*.FFB\0All Files (*.*)\0*.*\0\0"; patterns match
// without regard to case, and "*.*" matches every file. Only the first 16
// pairs are shown. initialDir: the folder shown first (null or empty = the
// current directory). buffer, bufferSize: receives the chosen path,
// NUL-terminated; the whole buffer is zeroed first.
// Returns 1 when a file was chosen and its path fits (bufferSize - 1 bytes
// at most); 0 when cancelled, when the path does not fit (buffer left
// zeroed), or for a null title, filter or buffer, or size 0.
int32_t win_GetOpenFileName(HWND owner, const char* title, const char* filter, const char* initialDir, char* buffer,
                            uint32_t bufferSize);

// Plays the system's short sound; type is an MB_ICON* value (kept only).
void win_Beep(uint32_t type);

// ---------------------------------------------------------------------------
// Fonts

// Makes a font. height: character height in pixels (0 = the backend's
// default). width: average character width in pixels (0 = the face's own;
// otherwise the face is stretched to it). weight: FW_* (0 = normal).
// pitchAndFamily: FIXED_PITCH | FF_MODERN and the like (kept only: the face
// decides). face: the face name (null or empty = the default face; cut to
// 31 bytes). Returns the font; null on a backend failure. Delete it with
// win_DeleteFont.
HFONT win_CreateFont(int32_t height, int32_t width, int32_t weight, uint32_t pitchAndFamily, const char* face);

// Deletes a font made by win_CreateFont. Windows still using it fall back
// to the default font. Returns 0; -1 for null, the stock font or a font
// that is not alive.
int32_t win_DeleteFont(HFONT font);

// The stock font (the system's default GUI font). Never deleted.
HFONT win_GetStockFont(void);

// Reads a font's creation values (any output may be null). face receives
// up to faceSize - 1 bytes. Returns 0; -1 for a dead font.
int32_t win_GetFontInfo(HFONT font, int32_t* height, int32_t* width, int32_t* weight, char* face, int32_t faceSize);

// ---------------------------------------------------------------------------
// Pictures

// Saves window (with its children) as a PNG file at pngPath. Returns 0;
// -1 for a dead window, a null path, a backend without visuals (headless)
// or a write failure.
int32_t win_SaveScreenshot(HWND window, const char* pngPath);
