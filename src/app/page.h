// page: the page table of the main window's tab control.
//
// A page is not a window: it is a name for its tab and six handlers that
// the main window calls on the current page (create when it is shown,
// destroy when it is left, layout/move when the frame is laid out, enable
// and refresh in every refresh sequence). The page's controls are children
// of the main window, placed inside the page area (frame.h).
#ifndef STICKWISE_APP_PAGE_H
#define STICKWISE_APP_PAGE_H

#include <cstdint>

#include "platform/win/win.h"

// Handler that receives the main window (create).
typedef void (*PAGE_CREATE_HANDLER)(HWND mainWindow);
// Handler without arguments (destroy, layout, move, enable, refresh).
typedef void (*PAGE_HANDLER)(void);

// One record of the page table; a slot the page does not need holds
// page_DoNothing. The table ends with a record whose fields are all null.
struct PAGE {
    const char* name;           // tab text, e.g. " File/Joysticks "
    PAGE_CREATE_HANDLER create; // creates the page's controls
    PAGE_HANDLER destroy;       // destroys them
    PAGE_HANDLER layout;        // computes their cells from the page area
    PAGE_HANDLER move;          // moves them to their cells
    PAGE_HANDLER enable;        // enables/disables them by the system state
    PAGE_HANDLER refresh;       // writes the current values into them
};

// Page indices, in table order.
inline constexpr int32_t APP_PAGE_FILES = 0;
inline constexpr int32_t APP_PAGE_INFO = 1;
inline constexpr int32_t APP_PAGE_FORCE_FEEDBACK = 2;
inline constexpr int32_t APP_PAGE_FORCES = 3;
inline constexpr int32_t APP_PAGE_EFFECTS = 4;
inline constexpr int32_t APP_PAGE_MISC = 5;
// Number of pages (records before the terminating null record).
inline constexpr int32_t APP_PAGE_COUNT = 6;

// The empty handler: takes nothing, does nothing.
void page_DoNothing(void);

// The page table: APP_PAGE_COUNT records followed by the all-null record.
// Never null; the table never changes.
const PAGE* app_PageTable(void);

// The page at index, or null when index is outside 0..APP_PAGE_COUNT-1.
const PAGE* app_PageAt(int32_t index);

// Index of the current page (0..5; 0 at start). The main window changes it
// when the user selects another tab.
int32_t app_CurrentPage(void);

// Makes index the current page without calling any handler (the main
// window's tab switch does the calling). Returns 0, or -1 when index is
// outside 0..APP_PAGE_COUNT-1 (nothing changes).
int32_t app_SetCurrentPage(int32_t index);

#endif
