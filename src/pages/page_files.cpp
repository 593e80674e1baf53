/*
 * Runs the File/Joysticks tab: a label with the open settings file's name, Open, Save and Close
 * buttons, a device caption, a joystick list box and a Reset button, all in one array indexed by
 * the enum below. Create builds them, then calls Refresh to fill the list from the ejoy device
 * chain and Enable to grey the file buttons by whether a file is open. Button clicks go to the
 * app_ file and device functions. A list selection runs SelectDevice, which makes the picked
 * device current and has the frame update enabling and status. g_created gates every function that
 * touches the controls.
 */
#include "pages/page_files.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/app_window.h"
#include "app/ctrl.h"
#include "app/frame.h"
#include "joy/ejoy_info.h"
#include "pages/page_controls.h"

namespace {

// Seven indices in the same order as ids 100 to 106; the static_assert checks that the count
// exactly fills the id range.
enum : int32_t {
    FILES_FILE_LABEL,
    FILES_OPEN,
    FILES_SAVE,
    FILES_CLOSE,
    FILES_DEVICE_LABEL,
    FILES_LIST,
    FILES_RESET,
    FILES_COUNT
};

static_assert(PAGE_FILES_FIRST_ID + FILES_COUNT - 1 == PAGE_FILES_LAST_ID);

const char NO_FILE_TEXT[] = "No settings file opened.";

// The cells are single-precision fractions widened to double.
const double TWELFTH = static_cast<double>(1.0f / 12.0f);
// 0.3333 and 0.6666 instead of exact thirds: with w = 300 the three buttons are 99 wide, at
// offsets 0, 99 and 199 (300 x 0.6666 = 199.98).
const double THIRD = static_cast<double>(0.3333f);
const double TWO_THIRDS_COLUMN = static_cast<double>(0.6666f);
const double SIXTH = static_cast<double>(1.0f / 6.0f);
const double QUARTER = static_cast<double>(1.0f / 4.0f);
const double TWO_THIRDS = static_cast<double>(2.0f / 3.0f);
const double ELEVEN_TWELFTHS = static_cast<double>(11.0f / 12.0f);

int32_t g_created = 0;
CTRL g_ctrls[FILES_COUNT] = {};

// Makes the joystick selected in the list current.
void SelectDevice(void)
{
    if (!g_created || g_ctrls[FILES_LIST].window == nullptr) return;
    // LB_ERR here means no item is selected, so nothing changes.
    const LRESULT selection = win_SendMessage(g_ctrls[FILES_LIST].window, LB_GETCURSEL, 0, 0);
    if (selection == LB_ERR) return;
    EJOY_INFO* device = ejoy_InfoFindByIndex(static_cast<int32_t>(selection));
    // Picking the device that is already current returns before any caption or frame update.
    if (device == nullptr || device == ejoy_InfoCurrent()) return;
    ejoy_InfoSelect(device);
    char label[APP_DEVICE_LABEL_SIZE];
    app_DeviceLabel(device, label);
    page_SetText(&g_ctrls[FILES_DEVICE_LABEL], label);
    // A new current device changes which controls and status texts apply, so the frame refreshes
    // both after the caption is set.
    frame_EnableControls();
    frame_UpdateStatus();
}

} // namespace

void page_FilesLayout(void)
{
    const APP_RECT area = *frame_PageArea();
    const int32_t x0 = area.x;
    const int32_t y0 = area.y;
    const int32_t w = area.width;
    const int32_t h = area.height;
    // With h = 480, rows are 40 high, the caption is at 80, the list spans 120 to 440 and Reset is
    // at 440.
    const int32_t rowHeight = page_Part(h, TWELFTH);
    const int32_t buttonWidth = page_Part(w, THIRD);

    page_SetCell(&g_ctrls[FILES_FILE_LABEL], x0, y0, w, rowHeight);
    page_SetCell(&g_ctrls[FILES_OPEN], x0, y0 + rowHeight, buttonWidth, rowHeight);
    page_SetCell(&g_ctrls[FILES_SAVE], x0 + buttonWidth, y0 + rowHeight, buttonWidth, rowHeight);
    page_SetCell(&g_ctrls[FILES_CLOSE], x0 + page_Part(w, TWO_THIRDS_COLUMN), y0 + rowHeight, buttonWidth, rowHeight);
    page_SetCell(&g_ctrls[FILES_DEVICE_LABEL], x0, y0 + page_Part(h, SIXTH), w, rowHeight);
    page_SetCell(&g_ctrls[FILES_LIST], x0, y0 + page_Part(h, QUARTER), w, page_Part(h, TWO_THIRDS));
    page_SetCell(&g_ctrls[FILES_RESET], x0, y0 + page_Part(h, ELEVEN_TWELFTHS), w, rowHeight);
}

void page_FilesMove(void) { page_MoveAll(g_ctrls, FILES_COUNT); }

void page_FilesCreate(HWND)
{
    if (g_created) return;
    page_StopCurrentEffects();
    page_FilesLayout();
    // The label starts empty when no file is open; page_FilesEnable, run at the end of Create,
    // then writes the no-file text.
    ctrl_CreateLabel(&g_ctrls[FILES_FILE_LABEL], app_FileOpen() ? app_CurrentFileName() : "", PAGE_FILES_ID_FILE_LABEL);
    ctrl_CreateButton(&g_ctrls[FILES_OPEN], "Open", PAGE_FILES_ID_OPEN);
    ctrl_CreateButton(&g_ctrls[FILES_SAVE], "Save", PAGE_FILES_ID_SAVE);
    ctrl_CreateButton(&g_ctrls[FILES_CLOSE], "Close", PAGE_FILES_ID_CLOSE);
    // Refresh overwrites the placeholder when a current device is listed or unplugged, and empties
    // it when there is no current device.
    ctrl_CreateLabel(&g_ctrls[FILES_DEVICE_LABEL], "...", PAGE_FILES_ID_DEVICE_LABEL);
    ctrl_CreateListBox(&g_ctrls[FILES_LIST], PAGE_FILES_ID_LIST);
    ctrl_CreateButton(&g_ctrls[FILES_RESET], "Reset", PAGE_FILES_ID_RESET);
    // Set before Refresh and Enable, because both return at once while g_created is 0.
    g_created = 1;
    page_FilesRefresh();
    page_FilesEnable();
}

void page_FilesDestroy(void)
{
    if (!g_created) return;
    page_DestroyAll(g_ctrls, FILES_COUNT);
    g_created = 0;
}

void page_FilesEnable(void)
{
    if (!g_created) return;
    const int32_t open = app_FileOpen() ? 1 : 0;
    page_Enable(&g_ctrls[FILES_FILE_LABEL], 1);
    page_Enable(&g_ctrls[FILES_OPEN], !open);
    page_Enable(&g_ctrls[FILES_SAVE], open);
    page_Enable(&g_ctrls[FILES_CLOSE], open);
    page_Enable(&g_ctrls[FILES_DEVICE_LABEL], 1);
    page_Enable(&g_ctrls[FILES_LIST], 1);
    page_Enable(&g_ctrls[FILES_RESET], 1);
    if (!open) {
        page_SetText(&g_ctrls[FILES_FILE_LABEL], NO_FILE_TEXT);
        return;
    }
    // Unsaved changes are marked behind the name until the file is saved.
    char text[APP_FILE_NAME_SIZE + sizeof(PAGE_FILES_CHANGED_MARK)];
    std::snprintf(text, sizeof(text), "%s%s", app_CurrentFileName(),
                  app_SettingsChanged() ? PAGE_FILES_CHANGED_MARK : "");
    page_SetText(&g_ctrls[FILES_FILE_LABEL], text);
}

void page_FilesRefresh(void)
{
    if (!g_created) return;
    const CTRL* list = &g_ctrls[FILES_LIST];
    const CTRL* caption = &g_ctrls[FILES_DEVICE_LABEL];
    // The list is emptied first so that repeated refreshes do not add a device twice.
    if (list->window) win_SendMessage(list->window, LB_RESETCONTENT, 0, 0);

    char label[APP_DEVICE_LABEL_SIZE];
    EJOY_INFO* current = ejoy_InfoCurrent();
    for (EJOY_INFO* device = ejoy_InfoFirst(); device; device = device->next) {
        app_DeviceLabel(device, label);
        LRESULT index = LB_ERR;
        if (list->window) index = win_SendMessage(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        // Each device keeps the position LB_ADDSTRING returned for it; without a list window this
        // is LB_ERR.
        device->listIndex = static_cast<int32_t>(index);
        if (device != current) continue;
        // The current device is selected and named in the caption at the moment its entry is
        // added.
        if (list->window) win_SendMessage(list->window, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        page_SetText(caption, label);
    }
    if (!current) page_SetText(caption, "");
    // The unplugged current stick is off the list but still named here.
    if (current && current->unplugged) {
        char unplugged[APP_DEVICE_LABEL_SIZE + sizeof(FRAME_UNPLUGGED_SUFFIX)];
        app_DeviceLabel(current, label);
        std::snprintf(unplugged, sizeof(unplugged), "%s%s", label, FRAME_UNPLUGGED_SUFFIX);
        page_SetText(caption, unplugged);
    }
}

int32_t page_FilesCommand(int32_t id, int32_t code)
{
    if (id < PAGE_FILES_FIRST_ID || id > PAGE_FILES_LAST_ID) return -1;
    if (id == PAGE_FILES_ID_LIST) {
        // Other list notifications belong to the page but are ignored.
        if (code == static_cast<int32_t>(LBN_SELCHANGE)) SelectDevice();
        return 0;
    }
    // From here on only push-button clicks act; other codes from these ids still return 0.
    if (code != static_cast<int32_t>(BN_CLICKED)) return 0;
    HWND window = app_MainWindow();
    switch (id) {
    case PAGE_FILES_ID_OPEN:
        app_OpenFile(window);
        // Open is greyed once a file is open: the focus goes on to Save
        // instead of somewhere it does not show.
        if (g_created && app_FileOpen()) win_SetFocus(g_ctrls[FILES_SAVE].window);
        break;
    case PAGE_FILES_ID_SAVE:
        app_SaveFile(window);
        break;
    case PAGE_FILES_ID_CLOSE:
        app_CloseFile(window);
        // Focus moves to Open only if the file did close, because Open stays greyed while a file
        // is open.
        if (g_created && !app_FileOpen()) win_SetFocus(g_ctrls[FILES_OPEN].window);
        break;
    case PAGE_FILES_ID_RESET:
        app_ResetDevices(window);
        break;
    default:
        break;
    }
    return 0;
}

// Null before Create and after Destroy, so a caller can test whether the caption exists.
HWND page_FilesDeviceCaption(void) { return g_created ? g_ctrls[FILES_DEVICE_LABEL].window : nullptr; }
