/*
 * Builds, lays out and takes down the main window's frame: the tab bar, the buttons, the status
 * bar and the fonts, with the current page from page.h plugged in. All state lives in file-scope
 * records. g_built makes creation, destruction, resizing, status and refresh calls do nothing
 * outside the span between frame_Create and frame_Destroy. frame_Layout only writes cells into the
 * records; frame_Create creates windows at those cells, and frame_Resize moves them there with
 * ctrl_Move. frame_UpdateStatus rewrites every pane, and frame_TickStatus calls it only when the
 * slots-full flag it last showed has changed.
 */
#include "app/frame.h"

#include <cstdio>
#include <initializer_list>

#include "app/app_state.h"
#include "app/ctrl.h"
#include "app/page.h"
#include "app/statusbar.h"

namespace {

constexpr int32_t kPaneCount = 4;

int32_t g_built = 0;
STATUSBAR* g_status = nullptr;
CTRL g_tab = {};
CTRL g_about = {};
CTRL g_usage = {};
CTRL g_exit = {};
CTRL g_scope = {};
APP_RECT g_tabArea = {};
APP_RECT g_buttonArea[4] = {};
APP_RECT g_pageArea = {};
int32_t g_shownSlotsFull = 0; // what the status bar shows of ejoy_InfoSlotsFull

const PAGE* CurrentPage(void) { return app_PageAt(app_CurrentPage()); }

void StoreCell(CTRL* ctrl, const APP_RECT& cell)
{
    ctrl->x = cell.x;
    ctrl->y = cell.y;
    ctrl->width = cell.width;
    ctrl->height = cell.height;
    // Inset 0 makes ctrl_Move place the frame's controls on their full cell, matching
    // CreateAtCell, unlike the one-pixel inset that the ctrl factories use.
    ctrl->inset = 0;
}

// The frame's own controls sit at their full cell.
HWND CreateAtCell(CTRL* ctrl, HWND parent, const char* className, const char* text, uint32_t style, int32_t id)
{
    // Unlike the ctrl factories, a failed creation stores null in the record, so ctrl_Move and
    // ctrl_Destroy then skip it.
    ctrl->window = win_CreateWindow(0, className, text, WS_CHILD | WS_VISIBLE | style, ctrl->x, ctrl->y, ctrl->width,
                                    ctrl->height, parent, id, app_Instance(), nullptr);
    if (ctrl->window != nullptr) {
        win_SetWindowLong(ctrl->window, GWL_ID, id);
        win_SendMessage(ctrl->window, WM_SETFONT, reinterpret_cast<WPARAM>(app_MainFont()), 1);
    }
    return ctrl->window;
}

// The Scope button shows only where its text fits.
void ShowScopeButton(void)
{
    // The cell from the last layout is trunc(0.21 W) wide, so a client width of 343 or more shows
    // the button (0.21 * 343 = 72.03) and 342 or less hides it.
    win_ShowWindow(g_scope.window, g_scope.width >= FRAME_SCOPE_MIN_WIDTH ? SW_SHOW : SW_HIDE);
}

} // namespace

void frame_Layout(void)
{
    int32_t statusHeight = 0;
    if (g_status != nullptr) statusbar_GetRect(g_status, nullptr, nullptr, nullptr, &statusHeight);
    RECT client = {};
    win_GetClientRect(app_MainWindow(), &client);
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top - statusHeight;

    // Multiplying by -0.9 and subtracting from -4 gives trunc(0.9 H) - 4, so the tab control runs
    // from y = 4 to y = trunc(0.9 H); for H = 500 its height is 446.
    g_tabArea = {0, 4, width, -4 - static_cast<int32_t>(height * -0.9)};

    // For a 600 x 500 area, the buttons are 126 x 40 at y = 460, with About at x = 0, Usage at
    // 126, Scope at 300 and Exit at 474.
    const int32_t buttonY = static_cast<int32_t>(height * 0.92);
    const int32_t buttonWidth = static_cast<int32_t>(width * 0.21);
    const int32_t buttonHeight = static_cast<int32_t>(height * 0.08);
    g_buttonArea[0] = {0, buttonY, buttonWidth, buttonHeight};
    g_buttonArea[1] = {static_cast<int32_t>(width * 0.21), buttonY, buttonWidth, buttonHeight};
    g_buttonArea[2] = {static_cast<int32_t>(width * 0.79), buttonY, buttonWidth, buttonHeight};
    g_buttonArea[3] = {static_cast<int32_t>(width * 0.5), buttonY, buttonWidth, buttonHeight};

    // The page area starts below the tab row and ends 8 pixels above the tab control's bottom
    // edge; in the 600 x 500 example it is 590 x 410 at (5, 32).
    g_pageArea = {5, 32, width - 10, g_tabArea.height - 36};

    StoreCell(&g_tab, g_tabArea);
    StoreCell(&g_about, g_buttonArea[0]);
    StoreCell(&g_usage, g_buttonArea[1]);
    StoreCell(&g_exit, g_buttonArea[2]);
    StoreCell(&g_scope, g_buttonArea[3]);

    if (const PAGE* page = CurrentPage()) page->layout();
}

int32_t frame_Create(HWND window)
{
    if (window == nullptr) return -1;
    if (g_built) return 0;
    // An out-of-range current index is reset to the first page before it selects the tab and the
    // page to create.
    if (app_CurrentPage() < 0 || app_CurrentPage() >= app_PageCount()) app_SetCurrentPage(APP_FIRST_PAGE);

    app_SetFonts(win_CreateFont(16, 12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "courier"),
                 win_CreateFont(12, 8, FW_NORMAL, FIXED_PITCH | FF_MODERN, "courier"));

    g_status = statusbar_Create(kPaneCount);
    if (g_status != nullptr) {
        win_SendMessage(g_status->window, WM_SETFONT, reinterpret_cast<WPARAM>(app_MainFont()), 1);
        for (int32_t pane = 0; pane < kPaneCount; pane++)
            statusbar_SetPane(g_status, pane, STATUSBAR_STYLE_SUNKEN, 0, FRAME_PANE_WIDTHS[pane], "");
    }

    // The fonts and the status bar come first, so the height is counted and the font exists.
    // Layout comes before any control is created because CreateAtCell reads the cells that it
    // stores.
    frame_Layout();

    if (CreateAtCell(&g_tab, window, WC_TABCONTROL, "", 0, 0) != nullptr) {
        const PAGE* table = app_PageTable();
        // Tabs are inserted up to the record with a null name, so tab index i is page index i.
        for (int32_t index = 0; table[index].name != nullptr; index++) {
            TCITEM item = {};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            item.text = table[index].name;
            item.param = 0;
            win_SendMessage(g_tab.window, TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        }
        win_SendMessage(g_tab.window, TCM_SETCURSEL, static_cast<WPARAM>(app_CurrentPage()), 0);
    }

    CreateAtCell(&g_about, window, WC_BUTTON, "About", BS_PUSHBUTTON, FRAME_ID_ABOUT);
    CreateAtCell(&g_usage, window, WC_BUTTON, "Usage", BS_PUSHBUTTON, FRAME_ID_USAGE);
    CreateAtCell(&g_exit, window, WC_BUTTON, "Exit", BS_PUSHBUTTON, FRAME_ID_EXIT);
    CreateAtCell(&g_scope, window, WC_BUTTON, "Scope", BS_PUSHBUTTON, FRAME_ID_SCOPE);
    ShowScopeButton();
    // Tab walks the tab bar, the page (made and remade after these), then
    // the buttons in their row's order.
    for (const CTRL* button : {&g_about, &g_usage, &g_scope, &g_exit}) win_SetTabOrderLast(button->window);
    win_SetToolTip(g_about.window, "About Stickwise: version and build");
    win_SetToolTip(g_usage.window, "Usage: the command line's flags");
    win_SetToolTip(g_scope.window, "Scope: a live plot of the forces sent to the stick (F2)");
    win_SetToolTip(g_exit.window, "Exit Stickwise");

    if (const PAGE* page = CurrentPage()) page->create(window);

    // g_built is set before the three calls below because each of them returns at once while it is
    // 0.
    g_built = 1;
    frame_UpdateStatus();
    frame_EnableControls();
    frame_RefreshPage();
    return 0;
}

int32_t frame_Destroy(HWND window)
{
    if (window == nullptr) return -1;
    if (!g_built) return 0;
    // The page goes first, while CurrentPage still names the page whose controls exist.
    if (const PAGE* page = CurrentPage()) page->destroy();
    ctrl_Destroy(&g_tab);
    ctrl_Destroy(&g_about);
    ctrl_Destroy(&g_usage);
    ctrl_Destroy(&g_exit);
    ctrl_Destroy(&g_scope);
    // The record would otherwise outlive the frame; its window may already
    // be gone with the main window.
    statusbar_Free(g_status);
    g_status = nullptr;
    // The fonts are deleted only after every control that uses them is gone, and are then cleared
    // in the app state.
    win_DeleteFont(app_MainFont());
    win_DeleteFont(app_SmallFont());
    app_SetFonts(nullptr, nullptr);
    g_built = 0;
    return 0;
}

int32_t frame_Resize(HWND window)
{
    if (window == nullptr) return -1;
    if (!g_built) return 0;
    // The status bar is laid out first because frame_Layout reads its height.
    statusbar_Layout(g_status);
    frame_Layout();
    ctrl_Move(&g_tab);
    ctrl_Move(&g_about);
    ctrl_Move(&g_usage);
    ctrl_Move(&g_exit);
    ctrl_Move(&g_scope);
    ShowScopeButton();
    if (const PAGE* page = CurrentPage()) page->move();
    return 0;
}

void frame_UpdateStatus(void)
{
    if (!g_built || g_status == nullptr) return;
    const EJOY_INFO* device = ejoy_InfoCurrent();
    const char* name = FRAME_NO_DEVICE_TEXT;
    if (device != nullptr) name = device->productName != nullptr ? device->productName : "";
    g_shownSlotsFull = ejoy_InfoSlotsFull(device);
    // A pane holds 255 characters.
    char pane[256];
    // The name is cut to 256 - 13 - 20 = 223 characters (the buffer minus both fixed texts with
    // their terminators), so prefix, name and suffix, at most 19 + 223 + 12 = 254 characters, fit
    // without cutting the suffix.
    std::snprintf(pane, sizeof(pane), "%s%.*s%s", g_shownSlotsFull != 0 ? FRAME_SLOTS_FULL_TEXT : "",
                  static_cast<int>(sizeof(pane) - sizeof(FRAME_UNPLUGGED_SUFFIX) - sizeof(FRAME_SLOTS_FULL_TEXT)), name,
                  device != nullptr && device->unplugged ? FRAME_UNPLUGGED_SUFFIX : "");
    statusbar_SetText(g_status, 0, pane);
    const int32_t attached = device != nullptr && device->attached;
    const int32_t forceFeedback = device != nullptr && device->forceFeedback;
    statusbar_SetText(g_status, 1, attached ? "A" : "");
    statusbar_SetText(g_status, 2, forceFeedback ? "F" : "");
    char count[16];
    std::snprintf(count, sizeof(count), "%ld", static_cast<long>(ejoy_InfoCount()));
    statusbar_SetText(g_status, 3, count);
    statusbar_SetTip(g_status, 1, attached ? FRAME_ATTACHED_TIP : FRAME_NOT_ATTACHED_TIP);
    statusbar_SetTip(g_status, 2, forceFeedback ? FRAME_FORCE_FEEDBACK_TIP : FRAME_NO_FORCE_FEEDBACK_TIP);
    char countTip[64];
    std::snprintf(countTip, sizeof(countTip), ejoy_InfoCount() == 1 ? "%ld joystick found" : "%ld joysticks found",
                  static_cast<long>(ejoy_InfoCount()));
    statusbar_SetTip(g_status, 3, countTip);
}

void frame_TickStatus(void)
{
    // Only the flag is compared, so a tick without a change costs one query and writes no pane.
    if (g_built && ejoy_InfoSlotsFull(ejoy_InfoCurrent()) != g_shownSlotsFull) frame_UpdateStatus();
}

void frame_EnableControls(void)
{
    if (!g_built) return;
    win_EnableWindow(g_about.window, 1);
    win_EnableWindow(g_usage.window, 1);
    win_EnableWindow(g_exit.window, 1);
    win_EnableWindow(g_scope.window, 1);
    if (const PAGE* page = CurrentPage()) page->enable();
}

void frame_RefreshPage(void)
{
    if (!g_built) return;
    if (const PAGE* page = CurrentPage()) page->refresh();
}

int32_t frame_IsBuilt(void) { return g_built; }

const APP_RECT* frame_PageArea(void) { return &g_pageArea; }

const APP_RECT* frame_TabArea(void) { return &g_tabArea; }

const APP_RECT* frame_ButtonArea(int32_t commandId)
{
    // Ids 1 to 4 map to indexes 0 to 3, the order About, Usage, Exit, Scope in which frame_Layout
    // fills g_buttonArea.
    if (commandId < FRAME_ID_ABOUT || commandId > FRAME_ID_SCOPE) return nullptr;
    return &g_buttonArea[commandId - FRAME_ID_ABOUT];
}

HWND frame_TabControl(void) { return g_built ? g_tab.window : nullptr; }

STATUSBAR* frame_StatusBar(void) { return g_built ? g_status : nullptr; }

int32_t app_CenterWindow(HWND window)
{
    if (window == nullptr) return -1;
    RECT desktop = {};
    RECT own = {};
    if (win_GetDesktopRect(&desktop) != 0 || win_GetWindowRect(window, &own) != 0) return -1;
    const int32_t width = own.right - own.left;
    const int32_t height = own.bottom - own.top;
    // The right shift rounds halves toward minus infinity. A 1920 x 1080 desktop and an 801 x 600
    // window give left = 960 - 400 = 560 and top = 540 - 300 = 240.
    const int32_t left = ((desktop.right - desktop.left) >> 1) - (width >> 1);
    const int32_t top = ((desktop.bottom - desktop.top) >> 1) - (height >> 1);
    return win_MoveWindow(window, left, top, width, height, 1);
}

int32_t app_DeviceLabel(const EJOY_INFO* device, char* text)
{
    if (text == nullptr) return -1;
    if (device == nullptr) {
        text[0] = '\0';
        return 0;
    }
    std::snprintf(text, APP_DEVICE_LABEL_SIZE, "%s : %s", device->instanceName != nullptr ? device->instanceName : "",
                  device->productName != nullptr ? device->productName : "");
    return 0;
}
