// win_backend: the window layer's backends and how the entry picks one.
//
// Only the backends (win_headless.cpp, win_qt.cpp, through win_core.h), the
// layer itself and the entry (src/main.cpp, which picks the backend) include
// this header, and tests that pick or inspect a backend; the shell and the
// pages use win.h alone and never see the backend table.
//
// A backend is a WIN_BACKEND table handed to win_UseBackend once at
// start-up; when none was picked the headless backend is used.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

struct WIN_TIMER; // a running timer (win_core.h), handed to the backend
struct WIN_WATCH; // a watched file descriptor (win_core.h), handed to the backend

// A backend: the drawing and the system services behind the layer. Every
// entry is required. Windows reach the backend as handles whose records the
// backend reads through win_core.h.
struct WIN_BACKEND {
    const char* name;                              // "qt", "headless"
    int32_t (*start)(void);                        // prepares the backend; 0, or -1 when it cannot run
    void (*stop)(void);                            // releases what start made; called once windows are gone
    int32_t (*createNative)(HWND window);          // makes the window's visual from its record; 0 or -1
    void (*destroyNative)(HWND window);            // drops the window's visual (children already gone)
    void (*update)(HWND window, uint32_t changed); // shows the record's changed fields (WIN_CHANGED_* bits)
    int32_t (*startTimer)(WIN_TIMER* timer);       // starts (or restarts) timer; 0 or -1
    void (*stopTimer)(WIN_TIMER* timer);           // stops timer; it is not delivered again
    int32_t (*runLoop)(void);       // dispatches until win_PostQuitMessage; 0, or -1 when it cannot run on
    void (*postQuit)(int32_t code); // makes a running runLoop return
    int32_t (*messageBox)(HWND owner, const char* text, const char* caption,
                          uint32_t flags); // IDOK/IDYES/IDNO/IDCANCEL
    int32_t (*openFileDialog)(HWND owner, const char* title, const char* filter, const char* initialDir, char* buffer,
                              uint32_t bufferSize);          // 1 chosen (buffer filled), 0 otherwise
    int32_t (*desktopSize)(int32_t* width, int32_t* height); // the desktop's size in pixels; 0 or -1
    void (*beep)(uint32_t type);                             // a short sound
    int32_t (*createFont)(HFONT font);                       // prepares the font record's visual; 0 or -1
    void (*deleteFont)(HFONT font);                          // drops it
    int32_t (*statusHeight)(HWND status);                    // the status window's height for its font, pixels
    int32_t (*screenshot)(HWND window, const char* pngPath); // writes the window as PNG; 0 or -1
    int32_t (*startWatch)(WIN_WATCH* watch); // starts telling winc_WatchReady when watch->fd is readable; 0 or -1
    void (*stopWatch)(WIN_WATCH* watch);     // stops it; it is not reported again
    void (*endDialogs)(void);                // ends every open message box and open dialog as its close button would
};

// Bits of WIN_BACKEND::update's changed argument.
constexpr uint32_t WIN_CHANGED_TEXT = 0x0001;     // window text
constexpr uint32_t WIN_CHANGED_GEOMETRY = 0x0002; // rectangle
constexpr uint32_t WIN_CHANGED_ENABLED = 0x0004;
constexpr uint32_t WIN_CHANGED_VISIBLE = 0x0008;
constexpr uint32_t WIN_CHANGED_CHECK = 0x0010;     // check state
constexpr uint32_t WIN_CHANGED_RANGE = 0x0020;     // trackbar range and tick spacing
constexpr uint32_t WIN_CHANGED_POS = 0x0040;       // trackbar position
constexpr uint32_t WIN_CHANGED_ITEMS = 0x0080;     // list or tab items
constexpr uint32_t WIN_CHANGED_SELECTION = 0x0100; // list or tab selection
constexpr uint32_t WIN_CHANGED_PARTS = 0x0200;     // status panes (edges, texts, styles)
constexpr uint32_t WIN_CHANGED_FONT = 0x0400;
constexpr uint32_t WIN_CHANGED_REPAINT = 0x0800;  // redraw asked for
constexpr uint32_t WIN_CHANGED_STYLE = 0x1000;    // style or extended style
constexpr uint32_t WIN_CHANGED_ACTIVATE = 0x2000; // top-level window: to the front, with the focus
constexpr uint32_t WIN_CHANGED_RESTORE = 0x4000;  // top-level window: out of the minimised state
constexpr uint32_t WIN_CHANGED_TIP = 0x8000;      // tool tip text
constexpr uint32_t WIN_CHANGED_FOCUS = 0x10000;   // the program gave the window the keyboard focus
constexpr uint32_t WIN_CHANGED_ORDER = 0x20000;   // put at the end of its parent's keyboard order
constexpr uint32_t WIN_CHANGED_REFUSED = 0x40000; // refused mark

// Picks the backend for the rest of the run and starts it. Must be called
// before the first window or font is made; switching later is refused.
// backend: a table whose every entry is set. Returns 0; -1 for null, an
// incomplete table, a backend that fails to start, or when windows, fonts
// or timers already exist.
int32_t win_UseBackend(const WIN_BACKEND* backend);

// The backend in use (the headless one when none was picked). Never null.
const WIN_BACKEND* win_CurrentBackend(void);

// The headless backend: no visuals; timers fire when a test advances them,
// message boxes and the open dialog answer from a script (win_headless.h).
const WIN_BACKEND* win_HeadlessBackend(void);

// The Qt 6 Widgets backend (win_qt.cpp). Its start makes the QApplication
// when none exists; it fails (-1) instead of aborting when no display is
// available (see win_QtAvailable).
const WIN_BACKEND* win_QtBackend(void);

// 1 when the Qt backend could start: a QApplication already exists, or
// the environment offers a display (win_QtEnvironmentHasDisplay in
// win_qtstart.h: QT_QPA_PLATFORM=offscreen and the like, a local X display whose
// socket answers, a remote DISPLAY, or WAYLAND_DISPLAY). 0 otherwise.
// Never aborts and creates nothing.
int32_t win_QtAvailable(void);
