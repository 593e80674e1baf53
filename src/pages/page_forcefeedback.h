// Force Feedback page: the workbench of the six effect kinds.
//
// Forty-eight controls (ids 300 to 347, centred labels -1): per kind a
// switch and scale for its overall scalar, its parameters, and for Twitch,
// Jolt and Shock a test button and a duration box. Force, Resistence and
// Vibrate are queued on every tick with the slider values; Twitch, Jolt and
// Shock are fired by their test buttons and by joystick buttons 1, 2 and 3.
// A label tells when Twitch or Jolt will fall back to Shock.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Builds the page. A second call while the page exists does nothing. The
// main window argument is not used.
void page_ForceFeedbackCreate(HWND mainWindow);

// Destroys the page's controls. Does nothing when the page is not built.
void page_ForceFeedbackDestroy(void);

// Computes the cells of the page's controls from the current page area
// (stores only; callable before the controls exist).
void page_ForceFeedbackLayout(void);

// Moves the page's controls to their stored cells.
void page_ForceFeedbackMove(void);

// Enables or disables the page's controls from the current device and the
// settings. Does nothing when the page is not built.
void page_ForceFeedbackEnable(void);

// Handles a command of the page's controls (ids 300 to 347): id is the
// control id, code the notification code. Push buttons act on the click
// code (0) only. Returns 0 when the id belongs to the page (also when the
// code is ignored), -1 when it does not or the page is not built.
int32_t page_ForceFeedbackCommand(int32_t id, int32_t code);

// The page's work on one timer tick (every 100 ms while it is shown).
// Never allocates. Does nothing when the page is not built.
void page_ForceFeedbackTick(void);
