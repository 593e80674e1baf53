// frame: the main window's frame around the pages.
//
// The frame is the tab control (one tab per page), the About, Usage and
// Exit buttons, the Scope button in the free space between Usage and Exit
// (app/scope.h), and the four-pane status bar, plus the main and small
// fonts.
// It is built once when the main window is created and taken down once
// when it is destroyed; page switches only replace the page's controls.
// frame_Layout computes the cells of the frame's controls and the page
// area from the main window's client size, then asks the current page for
// its layout. Every operation works on the one main window of the program
// (app_state.h).
#pragma once

#include <cstdint>

#include "joy/ejoy_info.h"
#include "platform/win/win.h"

struct STATUSBAR; // app/statusbar.h

// A rectangle in the main window's client area, pixels.
struct APP_RECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Command ids of the frame's buttons.
inline constexpr int32_t FRAME_ID_ABOUT = 1;
inline constexpr int32_t FRAME_ID_USAGE = 2;
inline constexpr int32_t FRAME_ID_EXIT = 3;
inline constexpr int32_t FRAME_ID_SCOPE = 4;

// The Scope button is shown only while a button cell is at least this wide:
// "Scope" in the 12-pixel main font with a margin on either side.
inline constexpr int32_t FRAME_SCOPE_MIN_WIDTH = 72;

// Maximum widths of the four status panes: device name, attached mark "A",
// force-feedback mark "F", device count.
inline constexpr int32_t FRAME_PANE_WIDTHS[4] = {1000, 20, 20, 50};

// Text shown in the first status pane when there is no current device.
inline constexpr const char FRAME_NO_DEVICE_TEXT[] = "No Joystick Selected.";
// Put before the device name while the current device has no free effect
// slot for an effect in play (ejoy_InfoSlotsFull).
inline constexpr const char FRAME_SLOTS_FULL_TEXT[] = "Effect slots full: ";
// Tool tips of the status panes "A", "F" and the device count (the count's
// tip reads "<n> joystick(s) found").
inline constexpr const char FRAME_ATTACHED_TIP[] = "A: the current joystick is attached";
inline constexpr const char FRAME_NOT_ATTACHED_TIP[] = "A (blank): no attached joystick is current";
inline constexpr const char FRAME_FORCE_FEEDBACK_TIP[] = "F: the current joystick has force feedback";
inline constexpr const char FRAME_NO_FORCE_FEEDBACK_TIP[] = "F (blank): the current joystick has no force feedback";
// Put behind the current device's name while it is unplugged.
inline constexpr const char FRAME_UNPLUGGED_SUFFIX[] = " (unplugged)";

// Builds the frame on window (the main window): fonts, status bar, tab
// control with one tab per page, the four buttons (with tool tips, and last
// in the keyboard order in their row's order: About, Usage, Scope, Exit,
// after every page's controls), the current page's controls; then updates the status, enables the controls and
// refreshes the page. Returns 0; does nothing and returns 0 when the frame is already built; -1 for a null window. A
// status bar that cannot be made is left out (the frame works without it).
int32_t frame_Create(HWND window);

// Takes the frame down: the current page's controls, the tab control, the
// buttons and both fonts. The status bar window goes with the main window.
// Returns 0 (also when the frame is not built), -1 for a null window.
int32_t frame_Destroy(HWND window);

// Lays the frame out again after a size change of window: status panes,
// frame layout, moves the tab control and the buttons (showing or hiding
// the Scope button by its width), then the current page's move handler. Returns 0 (nothing done when the frame is not
// built), -1 for a null window.
int32_t frame_Resize(HWND window);

// Computes the frame layout from the main window's client rectangle minus
// the status bar's height: the tab control's, the four buttons' cells and
// the page area; then calls the current page's layout handler. The Scope
// button has the size and row of the others and sits at x = trunc(W * 0.5),
// centred in the space between Usage (ending at 0.42 W) and Exit (starting
// at 0.79 W); the other cells and the page area are as without it. Only
// computes; creates and moves nothing. With no main window the client size
// counts as 0 x 0.
void frame_Layout(void);

// Writes the four status panes: product name of the current device (or
// FRAME_NO_DEVICE_TEXT; after FRAME_SLOTS_FULL_TEXT while its effect slots
// are full, followed by FRAME_UNPLUGGED_SUFFIX while it is unplugged), "A"
// when it is attached, "F" when it has force
// feedback, the number of devices; and the last three panes' tool tips. Does nothing when the frame is not built.
void frame_UpdateStatus(void);

// The per-tick part of the status: runs frame_UpdateStatus only when whether
// the current device's effect slots are full (FRAME_SLOTS_FULL_TEXT) changed
// since the bar last showed it. Allocates nothing.
void frame_TickStatus(void);

// Enables the About, Usage, Exit and Scope buttons and calls the current page's
// enable handler. Does nothing when the frame is not built.
void frame_EnableControls(void);

// Calls the current page's refresh handler. Does nothing when the frame is
// not built.
void frame_RefreshPage(void);

// 1 between frame_Create and frame_Destroy, else 0.
int32_t frame_IsBuilt(void);

// The page area computed by the last frame_Layout (all zero before it).
// Never null; the record is overwritten by the next layout.
const APP_RECT* frame_PageArea(void);

// The cells of the frame's own controls from the last frame_Layout: the tab
// control and the About, Usage, Exit and Scope buttons. Never null.
const APP_RECT* frame_TabArea(void);
const APP_RECT* frame_ButtonArea(int32_t commandId); // null for an id other than 1..4

// The tab control's window, or null while the frame is not built.
HWND frame_TabControl(void);

// The status bar, or null while the frame is not built or when it could
// not be made.
STATUSBAR* frame_StatusBar(void);

// Moves window to the centre of the desktop, keeping its size (each half
// rounded toward minus infinity). Returns 0, -1 for a null window.
int32_t app_CenterWindow(HWND window);

// Size a buffer for app_DeviceLabel must have: both names (up to 259
// characters each), the " : " separator and the terminator.
inline constexpr int32_t APP_DEVICE_LABEL_SIZE = 528;

// Formats "<instance name> : <product name>" of device into text, which
// must hold APP_DEVICE_LABEL_SIZE bytes (longer names are cut to fit). A
// null device gives the empty text. Returns 0, or -1 for a null text
// (nothing written).
int32_t app_DeviceLabel(const EJOY_INFO* device, char* text);
