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

// The ids of the page's controls: 300 to 347.
inline constexpr int32_t PAGE_FORCE_FEEDBACK_FIRST_ID = 300;
inline constexpr int32_t PAGE_FORCE_FEEDBACK_LAST_ID = 347;

// Builds the page: stops every effect of the current device (pending
// requests and flight inputs are kept), puts force x/y, the four
// resistances and the vibrate strength back to 0 (the Twitch, Jolt and
// Shock values and durations are kept from the last visit), creates the 48
// controls showing those values and the scales and switches of settings
// entries 0 to 5, chooses the fallback message from the effects the current
// device holds, and sets the enabled states. A second call while the page
// exists does nothing. The main window argument is not used.
void page_ForceFeedbackCreate(HWND mainWindow);

// Destroys the page's controls; effects keep playing. Does nothing when the
// page is not built.
void page_ForceFeedbackDestroy(void);

// Computes the cells of the page's controls from the current page area
// (stores only; callable before the controls exist).
void page_ForceFeedbackLayout(void);

// Moves the page's controls to their stored cells.
void page_ForceFeedbackMove(void);

// Enables each kind's row only when the current device holds that kind's
// effect (Twitch and Jolt also when it holds Shock, their fallback);
// "Stop All Effects" only with a force-feedback device; "Restore All
// Defaults" and the fallback message always. Without a current device, or
// with one without force feedback, everything else is disabled. Does
// nothing when the page is not built.
void page_ForceFeedbackEnable(void);

// Handles a command of the page's controls (ids 300 to 347): id is the
// control id, code the notification code. Push buttons act on the click
// code (0) only. Returns 0 when the id belongs to the page (also when the
// code is ignored), -1 when it does not or the page is not built.
int32_t page_ForceFeedbackCommand(int32_t id, int32_t code);

// The page's work on one timer tick (every 100 ms while it is shown): the
// six scale sliders into settings entries 0 to 5 (only a slider the user
// moved changes its entry, so a scale the slider cannot show exactly is
// kept), queues Force, Resistence and Vibrate with the slider values, reads
// the Twitch, Jolt and Shock sliders, polls the current device and queues
// Twitch, Jolt or Shock for joystick buttons 1, 2 and 3 held down, then
// flushes the queue onto the device. Never allocates. Does nothing when the
// page is not built.
void page_ForceFeedbackTick(void);
