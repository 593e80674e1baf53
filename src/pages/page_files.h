// File/Joysticks page: the settings-file buttons and the joystick list.
//
// The page owns seven controls (ids 100 to 106) that exist only while its
// tab is shown. Its buttons and list box notify the main window, which hands
// their commands here: Open, Save, Close and Reset run in the main window
// (app/app_window.h, they own the open file and the device layer), a
// selection in the list makes that joystick current. After Open or Close
// the focus goes to the button that stays usable (Save, or Open).
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// The ids of the page's controls.
inline constexpr int32_t PAGE_FILES_ID_FILE_LABEL = 100;
inline constexpr int32_t PAGE_FILES_ID_OPEN = 101;
inline constexpr int32_t PAGE_FILES_ID_SAVE = 102;
inline constexpr int32_t PAGE_FILES_ID_CLOSE = 103;
inline constexpr int32_t PAGE_FILES_ID_DEVICE_LABEL = 104;
inline constexpr int32_t PAGE_FILES_ID_LIST = 105;
inline constexpr int32_t PAGE_FILES_ID_RESET = 106;
inline constexpr int32_t PAGE_FILES_FIRST_ID = PAGE_FILES_ID_FILE_LABEL;
inline constexpr int32_t PAGE_FILES_LAST_ID = PAGE_FILES_ID_RESET;

// Builds the page: stops every effect of the current device, computes the
// layout, creates the seven controls, then fills the joystick list
// (refresh) and sets the enabled states (enable). A second call while the
// page exists does nothing. The main window argument is not used (the
// control factories take the main window themselves); null is accepted.
void page_FilesCreate(HWND mainWindow);

// Destroys the seven controls. Does nothing when the page is not built.
void page_FilesDestroy(void);

// Computes the seven cells from the current page area. Only stores
// rectangles; callable before the controls exist.
void page_FilesLayout(void);

// Moves the seven controls to their stored cells. Controls that do not
// exist are skipped.
void page_FilesMove(void);

// Put behind the open file's name while its settings differ from the file
// (app_SettingsChanged): the mark goes once it is saved.
inline constexpr const char PAGE_FILES_CHANGED_MARK[] = " (changed)";

// Enables "Open" only while no settings file is open, "Save" and "Close"
// only while one is; the file label shows the open file's name (followed by
// PAGE_FILES_CHANGED_MARK while there are unsaved changes) or
// "No settings file opened.". Does nothing when the page is not built.
void page_FilesEnable(void);

// Refills the joystick list from the device list, stores each device's
// list index in its record, selects the current device and shows its label
// in the device caption (emptied when there is no current device). Does
// nothing when the page is not built.
void page_FilesRefresh(void);

// Handles a command of the page's controls: a click (code 0) on Open, Save,
// Close or Reset runs that command of the main window; a selection change
// (LBN_SELCHANGE) in the joystick list makes the selected joystick current,
// shows its label in the caption and runs enabling and the status texts.
// Returns 0 when the id belongs to the page (also when the code is
// ignored), -1 when it does not.
int32_t page_FilesCommand(int32_t id, int32_t code);

// The device caption (control 104), which the main window's device
// selection sets; null while the page is not built.
HWND page_FilesDeviceCaption(void);
