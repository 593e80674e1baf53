// Effects page: the thirteen game events and their settings entries.
//
// Fifty-four controls (ids 500 to 553): per event a switch, a test button, a
// strength slider and "D". Events fire from their test buttons and, on every
// tick, from joystick buttons 1 to 10 held down.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// The ids of the page's controls: 500 to 553.
inline constexpr int32_t PAGE_EFFECTS_FIRST_ID = 500;
inline constexpr int32_t PAGE_EFFECTS_LAST_ID = 553;

// Builds the page: stops every effect of the current device, drops pending
// requests and clears the flight inputs (ffb_StopAll), then creates the 54
// controls with the switches and scales of settings entries 15 to 27, and
// sets the enabled states. A second call while the page exists does
// nothing. The main window argument is not used.
void page_EffectsCreate(HWND mainWindow);

// Destroys the page's controls. Does nothing when the page is not built.
void page_EffectsDestroy(void);

// Computes the cells of the page's controls from the current page area
// (stores only; callable before the controls exist).
void page_EffectsLayout(void);

// Moves the page's controls to their stored cells.
void page_EffectsMove(void);

// Strength sliders and "D" buttons are always enabled. A row's test button
// needs its kind's effect on the current device (Twitch and Jolt rows also
// accept a Shock effect, their fallback); its switch needs that and its
// group's overall entry (TWITCH, JOLT or SHOCK) on. "Stop All Effects" and
// "Restore All Defaults" need a current device with force feedback. Does
// nothing when the page is not built.
void page_EffectsEnable(void);

// Handles a command of the page's controls (ids 500 to 553): id is the
// control id, code the notification code. Push buttons act on the click
// code (0) only. Returns 0 when the id belongs to the page (also when the
// code is ignored), -1 when it does not or the page is not built.
int32_t page_EffectsCommand(int32_t id, int32_t code);

// The page's work on one timer tick (every 100 ms while it is shown): the
// strength sliders into entries 15 to 27 (only a moved slider changes its
// entry), then, with a current device, a poll and one event for each of
// joystick buttons 1 to 10 held down (no edge detection: a held button
// fires on every tick), then the flush. Never allocates. Does nothing when
// the page is not built.
void page_EffectsTick(void);
