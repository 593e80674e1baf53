/*
 * Keeps the page table handed in by the program, its page count and the current page index as file
 * state. app_SetPageTable checks the table's shape before accepting it. Every lookup by index or
 * id is bounded by the count, so while no valid table is set every lookup yields null.
 */
#include "app/page.h"

namespace {

// An end record alone, so app_PageTable never returns null and a walk to the null name stops at
// once.
const PAGE kNoPages[1] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
};

const PAGE* g_table = kNoPages;
int32_t g_pageCount = 0;
int32_t g_currentPage = APP_FIRST_PAGE;

bool IsComplete(const PAGE& page)
{
    return page.name != nullptr && page.create != nullptr && page.destroy != nullptr && page.layout != nullptr &&
           page.move != nullptr && page.enable != nullptr && page.refresh != nullptr && page.command != nullptr &&
           page.tick != nullptr;
}

// The record that ends a table: every field null or 0.
bool IsEnd(const PAGE& page)
{
    return page.name == nullptr && page.create == nullptr && page.destroy == nullptr && page.layout == nullptr &&
           page.move == nullptr && page.enable == nullptr && page.refresh == nullptr && page.firstId == 0 &&
           page.lastId == 0 && page.command == nullptr && page.tick == nullptr;
}

} // namespace

void page_DoNothing(void) {}

int32_t page_NoCommand(int32_t, int32_t) { return -1; }

int32_t app_SetPageTable(const PAGE* table)
{
    // These are cleared first, so a rejected table leaves no pages.
    g_table = kNoPages;
    g_pageCount = 0;
    if (table == nullptr) return -1;
    // The table runs to its all-null record.
    int32_t count = 0;
    // The loop may look one record past APP_MAX_PAGES: 17 filled records stop it at count 17,
    // which the check below rejects.
    while (count <= APP_MAX_PAGES && !IsEnd(table[count])) {
        if (!IsComplete(table[count])) return -1;
        count++;
    }
    if (count == 0 || count > APP_MAX_PAGES) return -1;
    g_table = table;
    g_pageCount = count;
    return 0;
}

const PAGE* app_PageTable(void) { return g_table; }

int32_t app_PageCount(void) { return g_pageCount; }

const PAGE* app_PageAt(int32_t index)
{
    if (index < 0 || index >= g_pageCount) return nullptr;
    return &g_table[index];
}

const PAGE* app_PageForId(int32_t id)
{
    for (int32_t i = 0; i < g_pageCount; i++) {
        // The first page whose range holds id wins; the range 1 to 0 matches no id.
        if (id >= g_table[i].firstId && id <= g_table[i].lastId) return &g_table[i];
    }
    return nullptr;
}

int32_t app_CurrentPage(void) { return g_currentPage; }

int32_t app_CurrentPageTicks(void)
{
    const PAGE* page = app_PageAt(g_currentPage);
    return page != nullptr && page->tick != page_DoNothing ? 1 : 0;
}

int32_t app_SetCurrentPage(int32_t index)
{
    if (index < 0 || index >= g_pageCount) return -1;
    g_currentPage = index;
    return 0;
}
