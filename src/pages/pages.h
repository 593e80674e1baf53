// pages: the page table of the main window's tab control.
//
// The six pages in tab order (File/Joysticks, Info, Force Feedback, Forces,
// Effects, Misc), each with its handlers, the control ids its commands use
// and its tick work. The program's entry hands the table to the main window
// (app_SetPageTable in app/page.h).
#pragma once

#include "app/page.h"

// Page indices, in table order.
inline constexpr int32_t PAGES_FILES = 0;
inline constexpr int32_t PAGES_INFO = 1;
inline constexpr int32_t PAGES_FORCE_FEEDBACK = 2;
inline constexpr int32_t PAGES_FORCES = 3;
inline constexpr int32_t PAGES_EFFECTS = 4;
inline constexpr int32_t PAGES_MISC = 5;
// Number of pages.
inline constexpr int32_t PAGES_COUNT = 6;

// The table: PAGES_COUNT records followed by the all-null record. Never
// null; the table never changes.
const PAGE* page_Table(void);
