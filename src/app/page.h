// page: the page table of the main window's tab control.
//
// A page is not a window: it is a name for its tab and six handlers that
// the main window calls on the current page (create when it is shown,
// destroy when it is left, layout/move when the frame is laid out, enable
// and refresh in every refresh sequence), the range of control ids whose
// commands it handles, and its tick work. The page's controls are children
// of the main window, placed inside the page area (frame.h).
//
// The pages own the table (pages/pages.h); the program's entry hands it to
// the main window with app_SetPageTable before the window is created, as it
// hands the device backends to the input layer. The main window routes
// commands and ticks through the table and never names a page.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Handler that receives the main window (create).
typedef void (*PAGE_CREATE_HANDLER)(HWND mainWindow);
// Handler without arguments (destroy, layout, move, enable, refresh, tick).
typedef void (*PAGE_HANDLER)(void);
// Handler of a command from one of the page's controls: id is the control
// id, code the notification code. Returns 0 when the id belongs to the
// page, -1 when it does not or the page is not built.
typedef int32_t (*PAGE_COMMAND_HANDLER)(int32_t id, int32_t code);

// One record of the page table; a slot the page does not need holds
// page_DoNothing. The table ends with a record whose fields are all null.
struct PAGE {
    const char* name;             // tab text, e.g. " File/Joysticks "
    PAGE_CREATE_HANDLER create;   // creates the page's controls
    PAGE_HANDLER destroy;         // destroys them
    PAGE_HANDLER layout;          // computes their cells from the page area
    PAGE_HANDLER move;            // moves them to their cells
    PAGE_HANDLER enable;          // enables/disables them by the system state
    PAGE_HANDLER refresh;         // writes the current values into them
    int32_t firstId;              // first and last control id whose commands
    int32_t lastId;               //   go to command (1 and 0: none)
    PAGE_COMMAND_HANDLER command; // handles them; page_NoCommand when none
    PAGE_HANDLER tick;            // work on each timer tick while shown;
                                  //   page_DoNothing when the page has none
};

// The page shown at start: the table's first record.
inline constexpr int32_t APP_FIRST_PAGE = 0;
// The most pages a table may hold (records before the all-null record).
inline constexpr int32_t APP_MAX_PAGES = 16;

// The empty handler: takes nothing, does nothing.
void page_DoNothing(void);

// The command handler of a page without commands: returns -1.
int32_t page_NoCommand(int32_t id, int32_t code);

// Hands the main window its page table: 1 to APP_MAX_PAGES records in tab
// order, each with a name and every handler set, followed by the all-null
// record that ends it. Returns 0, or -1 when table is null or not of that shape; then
// the window has no pages until a valid table is handed. Call before the
// main window is created; the table must outlive the window.
int32_t app_SetPageTable(const PAGE* table);

// The page table handed with app_SetPageTable, or a table holding only the
// all-null record while none was. Never null.
const PAGE* app_PageTable(void);

// The page whose id range holds id, or null when none does.
const PAGE* app_PageForId(int32_t id);

// 1 when the current page has tick work (timer 1 runs only then), else 0.
int32_t app_CurrentPageTicks(void);

// Number of pages of the table handed (0 while none was).
int32_t app_PageCount(void);

// The page at index, or null when index is outside 0..app_PageCount()-1.
const PAGE* app_PageAt(int32_t index);

// Index of the current page (APP_FIRST_PAGE at start). The main window changes it
// when the user selects another tab.
int32_t app_CurrentPage(void);

// Makes index the current page without calling any handler (the main
// window's tab switch does the calling). Returns 0, or -1 when index is
// outside 0..app_PageCount()-1 (nothing changes).
int32_t app_SetCurrentPage(int32_t index);
