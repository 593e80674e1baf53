// The page table the entry hands to the main window: only a whole table is
// taken, its length is where its all-null record stands, and commands find
// their page by its id range.
#include <gtest/gtest.h>

#include "app/page.h"
#include "pages/pages.h"

namespace {

int32_t g_lastCommand = 0;
int32_t Record(int32_t id, int32_t) { return g_lastCommand = id, 0; }
void Create(HWND) {}

class PageTableTest : public ::testing::Test {
protected:
    void SetUp() override { Fill(kSix); }
    // count complete pages, then the all-null record.
    void Fill(int32_t count)
    {
        for (PAGE& page : table_) page = {};
        for (int32_t i = 0; i < count; i++)
            table_[i] = {"p", Create, page_DoNothing, page_DoNothing, page_DoNothing, page_DoNothing, page_DoNothing,
                         1,   0,      page_NoCommand, page_DoNothing};
    }
    // Every other test in this program runs with the program's own table.
    void TearDown() override { app_SetPageTable(page_Table()); }

    static constexpr int32_t kSix = 6;
    PAGE table_[APP_MAX_PAGES + 2];
};

TEST_F(PageTableTest, OnlyAWholeTableIsTaken)
{
    struct Case {
        const char* what;
        void (*spoil)(PAGE* table);
    } cases[] = {
        {"no name", [](PAGE* t) { t[2].name = nullptr; }},
        {"no create", [](PAGE* t) { t[0].create = nullptr; }},
        {"no command", [](PAGE* t) { t[3].command = nullptr; }},
        {"no tick", [](PAGE* t) { t[5].tick = nullptr; }},
        {"a page without handlers after the sixth", [](PAGE* t) { t[6].name = "extra"; }},
        {"no page at all", [](PAGE* t) { t[0] = {}; }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.spoil(table_);
        EXPECT_EQ(app_SetPageTable(table_), -1) << c.what;
        EXPECT_EQ(app_PageAt(0), nullptr) << c.what;
        EXPECT_EQ(app_PageTable()[0].name, nullptr) << c.what;
    }
    EXPECT_EQ(app_SetPageTable(nullptr), -1);
    SetUp();
    ASSERT_EQ(app_SetPageTable(table_), 0);
    EXPECT_EQ(app_PageCount(), 6);
    EXPECT_EQ(app_PageAt(5), &table_[5]);
    EXPECT_EQ(app_PageAt(6), nullptr);
}

TEST_F(PageTableTest, TheAllNullRecordEndsATableOfAnyLengthUpToTheLimit)
{
    for (const int32_t count : {1, 7, APP_MAX_PAGES}) {
        Fill(count);
        ASSERT_EQ(app_SetPageTable(table_), 0) << count;
        EXPECT_EQ(app_PageCount(), count);
        EXPECT_EQ(app_PageAt(count - 1), &table_[count - 1]) << count;
        EXPECT_EQ(app_PageAt(count), nullptr) << count;
        EXPECT_EQ(app_SetCurrentPage(count - 1), 0) << count;
        EXPECT_EQ(app_SetCurrentPage(count), -1) << count;
    }
    Fill(APP_MAX_PAGES + 1);
    EXPECT_EQ(app_SetPageTable(table_), -1);
    EXPECT_EQ(app_PageCount(), 0);
    app_SetCurrentPage(APP_FIRST_PAGE);
}

TEST_F(PageTableTest, CommandsFindTheirPageByIdRange)
{
    table_[1].firstId = 200;
    table_[1].lastId = 230;
    table_[1].command = Record;
    table_[4].firstId = 500;
    table_[4].lastId = 553;
    ASSERT_EQ(app_SetPageTable(table_), 0);
    for (int32_t id : {199, 231, 499, 554, 0, -1}) EXPECT_EQ(app_PageForId(id), nullptr) << id;
    EXPECT_EQ(app_PageForId(200), &table_[1]);
    EXPECT_EQ(app_PageForId(230), &table_[1]);
    EXPECT_EQ(app_PageForId(500), &table_[4]);
    EXPECT_EQ(app_PageForId(553), &table_[4]);
    EXPECT_EQ(app_PageForId(215)->command(215, 0), 0);
    EXPECT_EQ(g_lastCommand, 215);
}

TEST(ProgramPageTable, RangesAreTheControlIdsOfEachPageAndDoNotOverlap)
{
    ASSERT_EQ(app_SetPageTable(page_Table()), 0);
    const struct {
        int32_t id;
        const char* page;
    } cases[] = {
        {101, " File/Joysticks "}, {106, " File/Joysticks "}, {300, " Force Feedback "}, {347, " Force Feedback "},
        {400, " Forces "},         {465, " Forces "},         {500, " Effects "},        {553, " Effects "},
    };
    for (const auto& c : cases) {
        const PAGE* page = app_PageForId(c.id);
        ASSERT_NE(page, nullptr) << c.id;
        EXPECT_STREQ(page->name, c.page) << c.id;
    }
    for (int32_t id : {1, 4, 107, 215, 348, 466, 554}) EXPECT_EQ(app_PageForId(id), nullptr) << id;
}

} // namespace
