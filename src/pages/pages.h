// pages: the page table of the main window's tab control.
//
// The six pages in tab order (File/Joysticks, Info, Force Feedback, Forces,
// Effects, Misc), each with its handlers, the control ids its commands use
// and its tick work. The program's entry hands the table to the main window
// (app_SetPageTable in app/page.h).
#pragma once

#include "app/page.h"

// The table: APP_PAGE_COUNT records followed by the all-null record. Never
// null; the table never changes.
const PAGE* page_Table(void);
