// app_window: the main window's procedure and its commands.
//
// app_WndProc is the procedure of the class "STICKWISECLASS". On WM_CREATE
// it centres the window, starts the device layer, the feedback settings
// (20 requests), loads the start-up settings, takes the snapshot and builds
// the frame; on WM_DESTROY it takes all of that down and posts the quit
// message with 0. It switches pages on the tab control's notification,
// handles the frame's commands (1-4, the Scope button 4 and the F2 key
// opening the Scope window of app/scope.h) and hands every other control's
// WM_COMMAND to the page whose id range holds it (the page table of
// app/page.h). Timer 1 (100 ms) runs while the current page has tick work
// and gives it that work on each tick; on other pages the program sleeps.
//
// Leaving never loses changed settings silently: a changed open file is
// offered for saving ("Save \"%s\" before closing?"), and a save that fails
// (Save, Close, exit) is reported in a stop box naming the file; then the
// file stays open (Close) or the window stays open (exit).
#pragma once

#include <cstdint>

#include "platform/win/win.h"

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

// The settings-file and device commands of the File/Joysticks page, run
// with the main window as the owner of their boxes and dialog; each ends
// with the refresh sequence (or the parts of it that changed).
// Open: while no file is open, asks for a file in the open dialog (a
// folder's name only opens the dialog again inside that folder); a name
// without an extension that names nothing gets ".FFB"; a name that does not
// exist is offered for creation from the settings in use when its folder
// exists (else the error names the missing folder); a file that cannot be
// read is reported and the settings in use are kept.
void app_OpenFile(HWND window);

// Reports, in a stop box owned by window, the settings file named on the
// command line when it could not be read at start-up ("An error occurred
// trying to open ..." with the reason). Nothing otherwise.
void app_ReportStartupFile(HWND window);
// Save: writes the open file; a failure is reported in a stop box.
void app_SaveFile(HWND window);
// Close: offers to save a changed file (only an explicit No drops the
// changes), then goes back to the initialisation file's settings.
void app_CloseFile(HWND window);
// Reset: takes the device layer and the request pool down and starts them
// afresh (the joystick list is rebuilt; the settings stay).
void app_ResetDevices(HWND window);
