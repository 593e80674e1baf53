// app_window: the main window's procedure and its commands.
//
// app_WndProc is the procedure of the class "STICKWISECLASS". On WM_CREATE
// it centres the window, starts the device layer, the feedback settings
// (20 requests), loads the start-up settings, takes the snapshot, builds the
// frame and starts timer 1 (100 ms); on WM_DESTROY it takes all of that
// down and posts the quit message with 0. It switches pages on the tab
// control's notification, routes every control's WM_COMMAND by id (frame
// 1-4, the Scope button 4 and the F2 key opening the Scope window of
// app/scope.h; File/Joysticks 101-106 run here, 300-347 Force Feedback, 400-465
// Forces, 500-553 Effects) and gives the current page its tick work.
//
// Leaving never loses changed settings silently: a changed open file is
// offered for saving ("Save \"%s\" before closing?"), and a save that fails
// (Save, Close, exit) is reported in a stop box naming the file; then the
// file stays open (Close) or the window stays open (exit).
#ifndef STICKWISE_APP_APP_WINDOW_H
#define STICKWISE_APP_APP_WINDOW_H

#include <cstdint>

#include "platform/win/win.h"

// Command ids handled by the main window itself.
inline constexpr int32_t APP_ID_OPEN = 101;
inline constexpr int32_t APP_ID_SAVE = 102;
inline constexpr int32_t APP_ID_CLOSE = 103;
inline constexpr int32_t APP_ID_DEVICE_LIST = 105;
inline constexpr int32_t APP_ID_RESET = 106;

// Id of the main window's timer and its interval.
inline constexpr uintptr_t APP_TIMER_ID = 1;
inline constexpr uint32_t APP_TIMER_MS = 100;
// Message of the watched signal pipe (app_signals.h).
inline constexpr uint32_t APP_WM_SIGNAL = WM_USER + 0x100;

// The message the device watch sends the main window when joysticks may
// have come or gone (the value of the classic WM_DEVICECHANGE).
inline constexpr uint32_t APP_WM_DEVICECHANGE = 0x0219;

// Number of requests in the feedback request pool.
inline constexpr int32_t APP_REQUEST_COUNT = 20;

// The main window's procedure: WM_CREATE, WM_DESTROY, WM_SIZE, WM_CLOSE,
// WM_NOTIFY, WM_COMMAND, WM_TIMER, WM_KEYDOWN (F2 opens the scope) and
// APP_WM_DEVICECHANGE (the joystick list follows the sticks that came or
// went: new ones get their effects, then the refresh sequence runs; the
// settings stay) return 0 after their work; other
// messages go to win_DefWindowProc. A WM_CREATE that cannot store the
// window (null) fails the creation with -1.
LRESULT app_WndProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The refresh sequence after a change of the working state: page refresh,
// enabling, status texts.
void app_RefreshSequence(void);

#endif
