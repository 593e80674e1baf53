// scope: the Scope window, a live plot of the force commanded on the
// current stick.
//
// A second top-level window (class "STICKWISESCOPE", not modal, resizable,
// 640 x 400 each time it opens: nothing is remembered), opened by the
// frame's Scope button and by F2 (which also brings it forward). Typed in
// it, F2 closes it again, as do Escape and Ctrl+W. It holds a bar
// SCOPE_BAR_HEIGHT high with the "Virtual stick" button on its right (it
// opens the virtual stick's window, virtual/vwin.h, in this process: a
// force-feedback stick games can open, showing what they send; closing that
// window destroys the stick), and one scope control (WC_SCOPE) filling the
// rest of its client area, and while it is open a timer redraws it
// SCOPE_TIMER_MS apart: the last SCOPE_SPAN_US of what the current device
// was told to do, from the device's command ring (joy/ejoy_effect.h):
// - "Sum X" and "Sum Y": the force of every playing effect added up and
//   limited to -1..1 as the device limits it (positive x pushes right,
//   positive y pushes back);
// - one thin line per kind while it plays ("Force", "Resistence",
//   "Vibrate", "Twitch", "Jolt", "Shock"): the signed level of its effects
//   (ffmath_Level, the sum of a Twitch's or Jolt's kick and buzz), and for
//   Resistence the length of its spring's pull at the stick's position,
//   drawn only where the position is known;
// - "Stick X" and "Stick Y": the stick's position (-1..1), as polled at
//   every redraw while the device is attached;
// - a mark at every start and stop in the kind's colour, and a red mark
//   with the device's answer (its result name) where a start was refused.
// Every curve is computed per pixel column from each command's parameters
// and start time with ffmath.h, the arithmetic the simulated stick plays
// with. A refused start changes no curve. Time runs from -10 (left) to 0 s
// (now, right), values from -1 to 1.
//
// While the window is closed nothing runs; while it is open and nothing
// moves (no command in the span, the stick at rest) it computes and does not
// repaint. Main thread only.
#pragma once

#include <cstdint>

#include "joy/ejoy_info.h"
#include "platform/win/win.h"

inline constexpr const char SCOPE_CLASS_NAME[] = "STICKWISESCOPE";
inline constexpr const char SCOPE_TITLE[] = "Stickwise Scope";
inline constexpr int32_t SCOPE_WIDTH = 640; // size when opened
inline constexpr int32_t SCOPE_HEIGHT = 400;
inline constexpr uintptr_t SCOPE_TIMER_ID = 1;
inline constexpr int32_t SCOPE_ID_VIRTUAL = 1;  // the Virtual stick button
inline constexpr int32_t SCOPE_BAR_HEIGHT = 30; // above the plot
inline constexpr int32_t SCOPE_VIRTUAL_WIDTH = 110;
inline constexpr uint32_t SCOPE_TIMER_MS = 20;     // redraws, below a display's pace
inline constexpr int64_t SCOPE_SPAN_US = 10000000; // the time shown
inline constexpr int32_t SCOPE_POSITIONS = 1024;   // stick positions kept

// Opens the Scope window, or brings the one already open to the front
// (out of the minimised state), and draws it.
// Returns 0; -1 when the window cannot be made.
int32_t scope_Open(void);

// Closes the Scope window (nothing when none is open). Returns 0.
int32_t scope_Close(void);

// The Scope window, or null while none is open.
HWND scope_Window(void);

// Its scope control, or null while none is open.
HWND scope_Control(void);

// Polls the current device's position (when attached), computes the picture
// for now (ejoy_EffectNowUs) with one sample per pixel column of the plot
// and hands it to the control when it differs from what the control shows:
// what the timer does. Allocates nothing.
// Returns 0; -1 while no window is open.
int32_t scope_Refresh(void);
