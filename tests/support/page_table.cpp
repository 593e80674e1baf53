// Linked into the test programs that build the main window or its pages:
// the window gets the program's page table, as the entry hands it over.
#include "app/page.h"
#include "pages/pages.h"

namespace {

struct PageTableHandedOver {
    PageTableHandedOver() { app_SetPageTable(page_Table()); }
};

const PageTableHandedOver g_pageTable;

} // namespace
