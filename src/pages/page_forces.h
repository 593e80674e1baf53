// Forces page: the nine flight inputs and their settings entries.
//
// Sixty-six controls (ids 400 to 465): per flight input (yaw, pitch,
// velocity, G, balance, level, stress, engine, ground friction) a switch, a
// label, a value slider with its value text, "R", a scale slider and "D".
// Every tick turns the sliders into the flight inputs and the entry scales
// and plays the combined Force and Vibrate requests.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// The ids of the page's controls: 400 to 465.
inline constexpr int32_t PAGE_FORCES_FIRST_ID = 400;
inline constexpr int32_t PAGE_FORCES_LAST_ID = 465;

// Builds the page: stops every effect, drops pending requests and sets the
// nine flight inputs to 0 (ffb_StopAll), then creates the 66 controls with
// the switches and scales of settings entries 6 to 14, and sets the enabled
// states. A second call while the page exists does nothing. The main window
// argument is not used.
void page_ForcesCreate(HWND mainWindow);

// Destroys the page's controls. Does nothing when the page is not built.
void page_ForcesDestroy(void);

// Computes the cells of the page's controls from the current page area
// (stores only; callable before the controls exist).
void page_ForcesLayout(void);

// Moves the page's controls to their stored cells.
void page_ForcesMove(void);

// Scale sliders and "D" buttons are always enabled; the switches of the six
// Force rows need the FORCE entry on and a Force effect on the current
// device, those of the three Vibrate rows the VIBRATE entry and a Vibrate
// effect; everything else needs a current device with force feedback. Does
// nothing when the page is not built.
void page_ForcesEnable(void);

// Handles a command of the page's controls (ids 400 to 465): id is the
// control id, code the notification code. Push buttons act on the click
// code (0) only. Returns 0 when the id belongs to the page (also when the
// code is ignored), -1 when it does not or the page is not built.
int32_t page_ForcesCommand(int32_t id, int32_t code);

// The page's work on one timer tick (every 100 ms while it is shown): the
// scale sliders into entries 6 to 14 (only a moved slider changes its
// entry), the value sliders into the nine flight inputs, the value texts
// (sent only when they changed), then the combined Force and Vibrate
// requests and the flush. Never allocates. Does nothing when the page is
// not built.
void page_ForcesTick(void);
