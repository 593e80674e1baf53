// ctrl: the record of one child control and the factories that make it.
//
// Every control of the frame and of the pages is a child window of the main
// window, kept in a CTRL record together with its cell (the rectangle the
// layout gave it). A factory creates the control inside the cell, one pixel
// in from every side, gives it its id and the main font (trackbars excepted)
// and stores its handle. ctrl_Move puts it back into the cell after a new
// layout; ctrl_Destroy removes it. The parent, instance and font are taken
// from the main window's working state (app_state.h), so factories are only
// useful while the main window exists.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// One control: its window and its cell in the main window's client area.
struct CTRL {
    HWND window;    // the control, null while it does not exist
    int32_t x;      // left edge of the cell, pixels
    int32_t y;      // top edge of the cell
    int32_t width;  // width of the cell
    int32_t height; // height of the cell
    int32_t inset;  // margin between cell and control; 1 once a factory made it
};

// Id of labels that never send a command (centred labels always use it).
inline constexpr int32_t CTRL_NO_ID = -1;

// Every factory below:
//   - returns 0 when the control was created, -1 when the record (or the
//     text, where one is taken) is null or the window cannot be created;
//     on -1 the record's window field is left as it was;
//   - creates the control as a child of the main window at
//     (x + 1, y + 1) with size (width - 2, height - 2), visible, with the
//     given id, and sets the record's inset to 1;
//   - gives it the main font (all but the trackbar).
// An existing window in the record is not destroyed first: call
// ctrl_Destroy before creating again.

// A left-aligned label ("STATIC", static edge) showing text.
int32_t ctrl_CreateLabel(CTRL* ctrl, const char* text, int32_t id);

// A centred label ("STATIC", static edge, SS_CENTER) with id CTRL_NO_ID.
int32_t ctrl_CreateCenteredLabel(CTRL* ctrl, const char* text);

// An automatic check box ("BUTTON", BS_AUTOCHECKBOX, static edge), checked
// when initialState is non-zero, else unchecked.
int32_t ctrl_CreateCheckBox(CTRL* ctrl, const char* text, int32_t id, int32_t initialState);

// A push button ("BUTTON", BS_PUSHBUTTON).
int32_t ctrl_CreateButton(CTRL* ctrl, const char* text, int32_t id);

// A number box ("EDIT", client edge, ES_NUMBER: the user may type digits
// after an optional leading minus only; every edit box of the pages holds a
// duration in milliseconds, -1 for unlimited), created empty and then given
// text with WM_SETTEXT.
int32_t ctrl_CreateEdit(CTRL* ctrl, const char* text, int32_t id);

// A list box ("LISTBOX", client edge, vertical scroll bar, LBS_NOTIFY,
// LBS_NOINTEGRALHEIGHT). Takes no text.
int32_t ctrl_CreateListBox(CTRL* ctrl, int32_t id);

// A trackbar ("msctls_trackbar32", client edge, TBS_AUTOTICKS; vertical
// when horizontal is 0). No font. Then its range is set with TBM_SETRANGE
// (minimum in the low 16 bits, maximum in the high 16 bits, each cut to 16
// bits, so -100..100 is sent as 0x0064FF9C), its tick frequency with
// TBM_SETTICFREQ and its position with TBM_SETPOS, and it is repainted.
int32_t ctrl_CreateTrackbar(CTRL* ctrl, int32_t horizontal, int32_t id, int32_t minimum, int32_t maximum,
                            int32_t position, int32_t tickFrequency);

// Destroys the record's window (if any) and sets the window field to null.
// Does nothing for a null record.
void ctrl_Destroy(CTRL* ctrl);

// Moves the record's window to (x + inset, y + inset) with size
// (width - 2 * inset, height - 2 * inset), repainting. Does nothing for a
// null record or a record without window.
void ctrl_Move(CTRL* ctrl);
