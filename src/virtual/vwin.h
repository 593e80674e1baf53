// vwin: the virtual stick's window. One top-level window (class
// "STICKWISEVIRTUAL", resizable, Escape and Ctrl+W close it) over a live
// session (vlive.h) that it owns, showing live:
// - a header: the event node, the device name, gain, autocentre, the slots
//   in use and the stick's position (ABS_X / ABS_Y and as a share of the
//   travel);
// - the effect table: one row per slot ever uploaded, with its slot, state
//   (loaded, playing, stopped, erased), play count and the effect with every
//   field in the kernel's units and in words (vdesc_Effect);
// - a scope (WC_SCOPE) of the last VWIN_SPAN_US: the force of what plays on
//   X and Y (the force model's sum, limited to full strength; +X right, +Y
//   back) and the stick's X and Y moving under it, with a mark at each
//   play and stop. Both are noted at every step (VMOVE_STEP_MS) and event;
//   the force with its lowest and highest value over the stick's 1 ms steps
//   since the note before, drawn as two samples a column, so a wave faster
//   than the columns fills its swing instead of showing chance points of it.
// Requests reach it through the session's one path (every event shown,
// tabled, recorded, and on the terminal when a stream was given); the
// uinput descriptor is watched through the message loop (win_WatchFd). The
// window steps the stick every VMOVE_STEP_MS only while it moves or a force
// plays (the scope drawn every 20 ms of it, the header and rows every
// 100 ms, and at once on every event), and redraws until the motion has
// left the scope; idle, nothing wakes it. The per-step path allocates
// nothing of its own.
//
// Without access to /dev/uinput (or the uinput module) the window opens
// anyway and says why, with the fix (vstick_AccessAdvice's words).
// Closing the window destroys the device and closes the recording with its
// end line. Main thread only; one window at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/win/win.h"
#include "virtual/rec.h"
#include "virtual/vlive.h"
#include "virtual/vstick.h"

inline constexpr const char VWIN_CLASS_NAME[] = "STICKWISEVIRTUAL";
inline constexpr const char VWIN_TITLE[] = "Stickwise Virtual Stick";
inline constexpr int32_t VWIN_WIDTH = 820; // size when opened
inline constexpr int32_t VWIN_HEIGHT = 600;
inline constexpr int64_t VWIN_SPAN_US = 10000000; // the scope's time
inline constexpr uintptr_t VWIN_TIMER_ID = 1;
inline constexpr int32_t VWIN_HEADER_ID = 1; // child control ids
inline constexpr int32_t VWIN_TABLE_ID = 2;
inline constexpr int32_t VWIN_SCOPE_ID = 3;
// The scope's lines, in this order.
inline constexpr int32_t VWIN_LINE_FORCE_X = 0;
inline constexpr int32_t VWIN_LINE_FORCE_Y = 1;
inline constexpr int32_t VWIN_LINE_STICK_X = 2;
inline constexpr int32_t VWIN_LINE_STICK_Y = 3;

// Makes the virtual stick (and its recording when record is set; lines to
// out when set, errors to err when set) and opens the window over it. A
// stick that cannot be made leaves the window open saying why
// (vwin_Error). closeQuits 1: closing the window posts the quit message
// (the terminal's --window), with code 0, or 2 when no stick was made or
// the device failed. When a window is open already it is brought forward.
// Gives the window, or null when none could be made (nothing is left made).
HWND vwin_Open(const char* record, FILE* out, FILE* err, int32_t closeQuits);

// Opens the window over a session without a device: events come through
// vwin_Feed with their own times (a recording read back, a test), time moves
// with vwin_StepTo. header names the device (null: none). A window open
// already is closed first (its stick destroyed). Gives the window or null.
HWND vwin_OpenFed(const REC_HEADER* header);

// Takes a recorded event at its own time (fed window only). Gives 0; -1
// without a fed window.
int32_t vwin_Feed(const REC_EVENT* event);

// Moves a fed window's clock to us and does the timer's work. Gives 0; -1
// without a fed window.
int32_t vwin_StepTo(int64_t us);

// Closes the window when fd becomes readable (the terminal's signals, a
// signalfd). Gives 0; -1 without a window.
int32_t vwin_CloseOn(int32_t fd);

// Closes the window (nothing when none is open). Gives 0.
int32_t vwin_Close(void);

// The window, its controls (VWIN_*_ID), the session and its stick; null
// while no window is open (the stick also when none was made).
HWND vwin_Window(void);
HWND vwin_Control(int32_t id);
const VLIVE* vwin_Live(void);
const VSTICK* vwin_Stick(void);

// Why no stick was made (the reason and its fix), "" when one was.
const char* vwin_Error(void);

// What the timer does: steps the stick to now (writing its position to the
// device), refreshes the header, the rows that changed and the scope. Gives
// 1 while the stick moves, a force plays or the scope still shows motion
// (the timer runs), 0 when idle (the timer stopped), -1 without a window.
int32_t vwin_Refresh(void);
