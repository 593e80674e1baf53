// Misc page: the empty last page. It has no controls and no tick work.
#pragma once

#include "platform/win/win.h"

// Stops every effect of the current device (nothing without one) and marks
// the page built. A second call while built does nothing. The main window
// argument is not used.
void page_MiscCreate(HWND mainWindow);

// Marks the page not built. Does nothing when it is not built.
void page_MiscDestroy(void);
