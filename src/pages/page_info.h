// Info page: the current joystick's names, capabilities and live state.
//
// Forty-three static texts (ids 104 and 200 to 230, fixed labels -1). On
// every tick while the page is shown, page_InfoTick polls the current
// device and refreshes the texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/win.h"

// Builds the page: stops every effect of the current device, computes the
// layout, creates the 43 texts and refreshes them once. A second call while
// the page exists does nothing. The main window argument is not used.
void page_InfoCreate(HWND mainWindow);

// Destroys the 43 texts. Does nothing when the page is not built.
void page_InfoDestroy(void);

// Computes the 43 cells from the current page area (stores only).
void page_InfoLayout(void);

// Moves the 43 texts to their stored cells.
void page_InfoMove(void);

// Rewrites every text from the current device as its last poll left it:
// title, capability lines, the sixteen button characters, raw and derived
// axis values and hat directions. Without a current device every variable
// text is emptied. Formats into fixed buffers and never allocates. Does
// nothing when the page is not built.
void page_InfoRefresh(void);

// The page's tick work: polls the current device, then refreshes.
void page_InfoTick(void);

// The direction text of a hat position (hundredths of a degree clockwise
// from forward): "CENTERED" for odd values and -1 degrees, the compass name
// for the eight exact whole-degree directions, else "<degrees> degs".
// Writes at most size bytes including the terminator into text.
// Returns 0, or -1 when text is null or size is 0 (nothing written).
int32_t page_InfoHatText(int32_t position, char* text, size_t size);
