// The status bar record: creation, width dealing and pane operations.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/stand_in_window.h"
#include "app/app_state.h"
#include "app/statusbar.h"
#include "platform/win/win.h"
#include "platform/win/win_headless.h"
#include "util/emem.h"

namespace {

// A bare top-level window standing in for the main window.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_Reset();
        parent_ = test_StandInMainWindow(600, 400);
        ASSERT_NE(parent_, nullptr);
        liveBefore_ = emem_GetLiveCount();
    }

    void TearDown() override
    {
        app_SetMainWindow(nullptr);
        headless_Reset();
    }

    // Makes the parent `width` wide, lays the bar out and gives the edges.
    std::vector<int32_t> EdgesAt(STATUSBAR* bar, int32_t width)
    {
        win_MoveWindow(parent_, 0, 0, width, 400, 1);
        EXPECT_EQ(statusbar_Layout(bar), 0);
        std::vector<int32_t> edges(static_cast<size_t>(bar->paneCount));
        const LRESULT count =
            win_SendMessage(bar->window, SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        EXPECT_EQ(count, bar->paneCount);
        return edges;
    }

    // The four panes of the main window: maxima 1000, 20, 20, 50.
    STATUSBAR* MainWindowBar()
    {
        STATUSBAR* bar = statusbar_Create(4);
        const int32_t maxima[4] = {1000, 20, 20, 50};
        for (int32_t pane = 0; pane < 4; pane++) EXPECT_EQ(statusbar_SetPane(bar, pane, 0, 0, maxima[pane], ""), 0);
        return bar;
    }

    HWND parent_ = nullptr;
    int32_t liveBefore_ = 0;
};

TEST_F(StatusBarTest, CreateRefusesBadCountsWithoutAllocating)
{
    EXPECT_EQ(statusbar_Create(0), nullptr);
    EXPECT_EQ(statusbar_Create(-3), nullptr);
    EXPECT_EQ(statusbar_Create(WIN_STATUS_MAX_PARTS + 1), nullptr);
    EXPECT_EQ(emem_GetLiveCount(), liveBefore_);
}

TEST_F(StatusBarTest, CreateWithoutParentLeavesNothingBehind)
{
    app_SetMainWindow(nullptr);
    EXPECT_EQ(statusbar_Create(4), nullptr);
    EXPECT_EQ(emem_GetLiveCount(), liveBefore_);
}

TEST_F(StatusBarTest, CreateGivesEveryPaneDefaultsAndFreeReleasesTheBlock)
{
    STATUSBAR* bar = statusbar_Create(3);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->paneCount, 3);
    EXPECT_TRUE(win_IsWindow(bar->window));
    EXPECT_EQ(bar->minimumTotal, 0);
    EXPECT_EQ(bar->maximumTotal, 3 * STATUSBAR_DEFAULT_MAXIMUM);
    for (int32_t pane = 0; pane < 3; pane++) {
        EXPECT_EQ(bar->maximumWidths[pane], STATUSBAR_DEFAULT_MAXIMUM);
        EXPECT_EQ(bar->styles[pane], 0);
    }
    // The arrays live inside the one block, behind the fields.
    EXPECT_EQ(reinterpret_cast<const char*>(bar->minimumWidths),
              reinterpret_cast<const char*>(bar) + sizeof(STATUSBAR));
    EXPECT_EQ(emem_GetLiveCount(), liveBefore_ + 1);

    HWND window = bar->window;
    statusbar_Free(bar);
    EXPECT_FALSE(win_IsWindow(window));
    EXPECT_EQ(emem_GetLiveCount(), liveBefore_);
}

TEST_F(StatusBarTest, DealsTheWidthOutAsTheMainWindowUsesIt)
{
    STATUSBAR* bar = MainWindowBar();
    ASSERT_NE(bar, nullptr);

    EXPECT_EQ(EdgesAt(bar, 600), (std::vector<int32_t>{510, 530, 550, 600}));
    EXPECT_EQ(EdgesAt(bar, 1200), (std::vector<int32_t>{1000, 1020, 1040, 1090}));
    // 30 pixels go round one at a time: 8, 8, 7, 7.
    EXPECT_EQ(EdgesAt(bar, 30), (std::vector<int32_t>{8, 16, 23, 30}));
    EXPECT_EQ((std::array<int32_t, 4>{bar->widths[0], bar->widths[1], bar->widths[2], bar->widths[3]}),
              (std::array<int32_t, 4>{8, 8, 7, 7}));
    // Exactly the maximum total: every pane at its maximum.
    EXPECT_EQ(EdgesAt(bar, 1090), (std::vector<int32_t>{1000, 1020, 1040, 1090}));
    statusbar_Free(bar);
}

TEST_F(StatusBarTest, NarrowerThanTheMinimaShowsEveryPaneAtItsMinimum)
{
    STATUSBAR* bar = statusbar_Create(3);
    ASSERT_NE(bar, nullptr);
    statusbar_SetWidths(bar, 0, 100, 200);
    statusbar_SetWidths(bar, 1, 50, 60);
    statusbar_SetWidths(bar, 2, 70, 70);
    EXPECT_EQ(EdgesAt(bar, 120), (std::vector<int32_t>{100, 150, 220}));
    statusbar_Free(bar);
}

TEST_F(StatusBarTest, SetWidthsClampsAndKeepsTheTotals)
{
    STATUSBAR* bar = statusbar_Create(2);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(statusbar_SetWidths(bar, 0, -5, -10), 0);
    EXPECT_EQ(bar->minimumWidths[0], 0);
    EXPECT_EQ(bar->maximumWidths[0], 0);
    EXPECT_EQ(statusbar_SetWidths(bar, 1, 40, 10), 0);
    EXPECT_EQ(bar->minimumWidths[1], 40);
    EXPECT_EQ(bar->maximumWidths[1], 40);
    EXPECT_EQ(bar->minimumTotal, 40);
    EXPECT_EQ(bar->maximumTotal, 40);
    // Huge maxima do not wrap the total.
    EXPECT_EQ(statusbar_SetWidths(bar, 0, 0, INT32_MAX), 0);
    EXPECT_EQ(bar->maximumTotal, INT32_MAX);
    statusbar_Free(bar);
}

TEST_F(StatusBarTest, WrongPaneStyleOrBarIsRefusedAndChangesNothing)
{
    STATUSBAR* bar = statusbar_Create(2);
    ASSERT_NE(bar, nullptr);
    statusbar_SetText(bar, 1, "kept");
    EXPECT_EQ(statusbar_SetStyle(bar, 1, 3), -1);
    EXPECT_EQ(statusbar_SetStyle(bar, 2, 0), -1);
    EXPECT_EQ(statusbar_SetStyle(bar, -1, 0), -1);
    EXPECT_EQ(statusbar_SetWidths(bar, 2, 1, 2), -1);
    EXPECT_EQ(statusbar_SetText(bar, 2, "x"), -1);
    EXPECT_EQ(statusbar_SetText(bar, 0, nullptr), -1);
    EXPECT_EQ(statusbar_SetPane(bar, 0, 5, 1, 2, "x"), -1);
    EXPECT_EQ(bar->styles[1], 0);
    EXPECT_EQ(bar->minimumWidths[0], 0); // SetPane stopped at the style

    EXPECT_EQ(statusbar_Layout(nullptr), -1);
    EXPECT_EQ(statusbar_SetStyle(nullptr, 0, 0), -1);
    EXPECT_EQ(statusbar_SetWidths(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(statusbar_SetText(nullptr, 0, ""), -1);
    EXPECT_EQ(statusbar_SetPane(nullptr, 0, 0, 0, 0, ""), -1);
    int32_t x = 7, y = 7, width = 7, height = 7;
    EXPECT_EQ(statusbar_GetRect(nullptr, &x, &y, &width, &height), -1);
    EXPECT_EQ(x + y + width + height, 0);
    statusbar_Free(nullptr);
    statusbar_Free(bar);
}

TEST_F(StatusBarTest, StyleChangeRewritesTheTextWithTheStyleFlag)
{
    STATUSBAR* bar = statusbar_Create(2);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(statusbar_SetText(bar, 1, "Joystick"), 0);

    const uint32_t expectedFlags[3] = {0, SBT_NOBORDERS, SBT_POPOUT};
    for (int32_t style : {2, 1, 0}) {
        ASSERT_EQ(statusbar_SetStyle(bar, 1, style), 0);
        char text[STATUSBAR_TEXT_SIZE] = "";
        const LRESULT answer = win_SendMessage(bar->window, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "Joystick");
        EXPECT_EQ(static_cast<uint32_t>(answer) >> 16, expectedFlags[style]) << "style " << style;
        EXPECT_EQ(static_cast<uint32_t>(answer) & 0xFFFF, 8u);
    }
    statusbar_Free(bar);
}

TEST_F(StatusBarTest, GetRectGivesTheBarsScreenRectangle)
{
    STATUSBAR* bar = statusbar_Create(1);
    ASSERT_NE(bar, nullptr);
    RECT rect = {};
    ASSERT_EQ(win_GetWindowRect(bar->window, &rect), 0);
    int32_t x = -1, y = -1, width = -1, height = -1;
    EXPECT_EQ(statusbar_GetRect(bar, &x, &y, &width, &height), 0);
    EXPECT_EQ(x, rect.left);
    EXPECT_EQ(y, rect.top);
    EXPECT_EQ(width, 600);
    EXPECT_GT(height, 0);
    EXPECT_EQ(statusbar_GetRect(bar, nullptr, nullptr, nullptr, nullptr), 0);
    statusbar_Free(bar);
}

} // namespace
