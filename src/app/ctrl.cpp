/*
 * Creates child controls of the main window inside the cell stored in a CTRL record. Each factory
 * checks its arguments and then calls CreateInCell. CreateInCell makes the window one pixel in
 * from the cell's edges, stores the handle and inset, sets the id and, when asked, the main font.
 * Some factories then send setup messages to the new window. ctrl_Move later applies the stored
 * inset to the stored cell again, and ctrl_Destroy releases the window and clears the handle so
 * the record can be filled again.
 */
#include "app/ctrl.h"

#include "app/app_state.h"

namespace {

// Creates a child of the main window one pixel inside the record's cell.
int32_t CreateInCell(CTRL* ctrl, uint32_t exStyle, const char* className, const char* text, uint32_t style, int32_t id,
                     bool withFont)
{
    // For a cell at (10, 20) of 100 x 30, the control is made at (11, 21) with size 98 x 28.
    HWND window = win_CreateWindow(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, ctrl->x + 1, ctrl->y + 1,
                                   ctrl->width - 2, ctrl->height - 2, app_MainWindow(), 0, app_Instance(), nullptr);
    // Returning here leaves the record's window and inset untouched.
    if (window == nullptr) return -1;
    ctrl->window = window;
    win_SetWindowLong(window, GWL_ID, id);
    // ctrl_Move uses this inset, so a later move keeps the same one-pixel margin.
    ctrl->inset = 1;
    if (withFont) win_SendMessage(window, WM_SETFONT, reinterpret_cast<WPARAM>(app_MainFont()), 1);
    return 0;
}

} // namespace

int32_t ctrl_CreateLabel(CTRL* ctrl, const char* text, int32_t id)
{
    if (ctrl == nullptr || text == nullptr) return -1;
    return CreateInCell(ctrl, WS_EX_STATICEDGE, WC_STATIC, text, SS_LEFT, id, true);
}

int32_t ctrl_CreateCenteredLabel(CTRL* ctrl, const char* text)
{
    if (ctrl == nullptr || text == nullptr) return -1;
    return CreateInCell(ctrl, WS_EX_STATICEDGE, WC_STATIC, text, SS_CENTER, CTRL_NO_ID, true);
}

int32_t ctrl_CreateCheckBox(CTRL* ctrl, const char* text, int32_t id, int32_t initialState)
{
    if (ctrl == nullptr || text == nullptr) return -1;
    if (CreateInCell(ctrl, WS_EX_STATICEDGE, WC_BUTTON, text, BS_AUTOCHECKBOX, id, true) != 0) return -1;
    win_SendMessage(ctrl->window, BM_SETCHECK, initialState != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    return 0;
}

int32_t ctrl_CreateButton(CTRL* ctrl, const char* text, int32_t id)
{
    if (ctrl == nullptr || text == nullptr) return -1;
    return CreateInCell(ctrl, 0, WC_BUTTON, text, BS_PUSHBUTTON, id, true);
}

int32_t ctrl_CreateEdit(CTRL* ctrl, const char* text, int32_t id)
{
    if (ctrl == nullptr || text == nullptr) return -1;
    if (CreateInCell(ctrl, WS_EX_CLIENTEDGE, WC_EDIT, nullptr, ES_NUMBER, id, true) != 0) return -1;
    win_SendMessage(ctrl->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return 0;
}

int32_t ctrl_CreateListBox(CTRL* ctrl, int32_t id)
{
    if (ctrl == nullptr) return -1;
    return CreateInCell(ctrl, WS_EX_CLIENTEDGE, WC_LISTBOX, nullptr, WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, id,
                        true);
}

int32_t ctrl_CreateTrackbar(CTRL* ctrl, int32_t horizontal, int32_t id, int32_t minimum, int32_t maximum,
                            int32_t position, int32_t tickFrequency)
{
    if (ctrl == nullptr) return -1;
    const uint32_t style = TBS_AUTOTICKS | (horizontal == 0 ? TBS_VERT : 0);
    if (CreateInCell(ctrl, WS_EX_CLIENTEDGE, WC_TRACKBAR, nullptr, style, id, false) != 0) return -1;
    // The range is set before the position, so TBM_SETPOS places the thumb within the new range.
    win_SendMessage(ctrl->window, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(minimum, maximum)));
    win_SendMessage(ctrl->window, TBM_SETTICFREQ, static_cast<WPARAM>(tickFrequency), 0);
    win_SendMessage(ctrl->window, TBM_SETPOS, 1, position);
    win_InvalidateRect(ctrl->window, 1);
    return 0;
}

void ctrl_Destroy(CTRL* ctrl)
{
    if (ctrl == nullptr) return;
    if (ctrl->window != nullptr) win_DestroyWindow(ctrl->window);
    ctrl->window = nullptr;
}

void ctrl_Move(CTRL* ctrl)
{
    if (ctrl == nullptr || ctrl->window == nullptr) return;
    win_MoveWindow(ctrl->window, ctrl->x + ctrl->inset, ctrl->y + ctrl->inset, ctrl->width - 2 * ctrl->inset,
                   ctrl->height - 2 * ctrl->inset, 1);
}
