// File/Joysticks page: the settings-file buttons and the joystick list.
//
// The page owns seven controls (ids 100 to 106) that exist only while its
// tab is shown. Its buttons and list box notify the main window, which runs
// the Open, Save, Close, device-selection and Reset commands itself; this
// module only builds, places, enables and fills the controls.
#pragma once

#include "platform/win/win.h"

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

// Enables "Open" only while no settings file is open, "Save" and "Close"
// only while one is; the file label shows the open file's name or
// "No settings file opened.". Does nothing when the page is not built.
void page_FilesEnable(void);

// Refills the joystick list from the device list, stores each device's
// list index in its record, selects the current device and shows its label
// in the device caption (emptied when there is no current device). Does
// nothing when the page is not built.
void page_FilesRefresh(void);

// The device caption (control 104), which the main window's device
// selection sets; null while the page is not built.
HWND page_FilesDeviceCaption(void);
