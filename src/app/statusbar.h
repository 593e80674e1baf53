// statusbar: a status window divided into panes, with per-pane widths.
//
// A STATUSBAR wraps the platform status window at the bottom of the main
// window. Each pane has a border style and a minimum and maximum width;
// statusbar_Layout deals the bar's width out to the panes (first every pane
// its minimum, then one pixel at a time, in turn, to the panes still below
// their maximum) and hands the right edges to the status window. The record
// is one tagged memory block "_STATUSBAR" holding the fields and the five
// per-pane arrays. Main thread only.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Pane styles.
inline constexpr int32_t STATUSBAR_STYLE_SUNKEN = 0;   // the default border
inline constexpr int32_t STATUSBAR_STYLE_NOBORDER = 1; // sent with SBT_NOBORDERS
inline constexpr int32_t STATUSBAR_STYLE_POPOUT = 2;   // sent with SBT_POPOUT

// Width every pane gets as its maximum at creation.
inline constexpr int32_t STATUSBAR_DEFAULT_MAXIMUM = 3000;
// Size of a pane's text as read back; longer texts are cut to 255 bytes.
inline constexpr int32_t STATUSBAR_TEXT_SIZE = 256;

struct STATUSBAR {
    int32_t paneCount;    // at least 1
    HWND window;          // the status window
    int32_t minimumTotal; // sum of minimumWidths
    int32_t maximumTotal; // sum of maximumWidths
    int32_t* minimumWidths;
    int32_t* maximumWidths;
    int32_t* styles;     // 0, 1 or 2 per pane
    int32_t* widths;     // widths last dealt out
    int32_t* rightEdges; // right edges last handed to the status window
};

// Makes a status bar of paneCount panes on the main window (app_state.h):
// every pane gets minimum 0, maximum STATUSBAR_DEFAULT_MAXIMUM and style 0,
// then the width is dealt out. Returns the record, or null when paneCount
// is below 1 or above WIN_STATUS_MAX_PARTS (256), memory runs out or the
// status window cannot be made (nothing is left behind).
STATUSBAR* statusbar_Create(int32_t paneCount);

// Destroys the status window (unless it is already gone) and frees the
// record. Does nothing for null.
void statusbar_Free(STATUSBAR* bar);

// Fits the status window to its parent again, deals its width out to the
// panes and sends the right edges (SB_SETPARTS). Returns 0, -1 for null.
int32_t statusbar_Layout(STATUSBAR* bar);

// Gives the status window's rectangle in screen coordinates. Each output
// may be null; the given ones are first set to 0. Returns 0, or -1 for a
// null bar or when the rectangle cannot be read.
int32_t statusbar_GetRect(STATUSBAR* bar, int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// Sets pane's style (0..2) and writes its current text again with the
// style's flag. Returns 0, or -1 for a null bar, a pane outside
// 0..paneCount-1 or a style outside 0..2 (nothing changes).
int32_t statusbar_SetStyle(STATUSBAR* bar, int32_t pane, int32_t style);

// Sets pane's minimum (negative counts as 0) and maximum width (raised to
// the minimum when smaller) and recomputes the totals; takes effect at the
// next statusbar_Layout. Returns 0, or -1 for a null bar or a wrong pane.
int32_t statusbar_SetWidths(STATUSBAR* bar, int32_t pane, int32_t minimum, int32_t maximum);

// Sends text to pane with the pane's style flag (SB_SETTEXT). Returns 0, or
// -1 for a null bar, a wrong pane or a null text.
int32_t statusbar_SetText(STATUSBAR* bar, int32_t pane, const char* text);

// Sets pane's tool tip (SB_SETTIPTEXT; "" removes it). Returns 0, or -1 for
// a null bar, a wrong pane or a null text.
int32_t statusbar_SetTip(STATUSBAR* bar, int32_t pane, const char* text);

// statusbar_SetStyle, statusbar_SetWidths, statusbar_SetText in turn,
// stopping at the first failure; returns its result, 0 when all succeed.
int32_t statusbar_SetPane(STATUSBAR* bar, int32_t pane, int32_t style, int32_t minimum, int32_t maximum,
                          const char* text);
