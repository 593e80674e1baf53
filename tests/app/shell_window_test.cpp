// The main window: size and place, frame layout, status panes, tab switch,
// device choice, Reset and the timer, on the headless backend.
#include "shell_fixture.h"

#include "app/frame.h"
#include "app/app_window.h"
#include "pages/page_files.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_info.h"

namespace {

RECT ScreenRect(HWND window)
{
    RECT rect = {};
    win_GetWindowRect(window, &rect);
    return rect;
}

void ExpectArea(const APP_RECT* area, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->x, x);
    EXPECT_EQ(area->y, y);
    EXPECT_EQ(area->width, width);
    EXPECT_EQ(area->height, height);
}

TEST_F(ShellTest, MainWindowIsThreeQuartersOfTheDesktopAndCentred)
{
    ASSERT_NE(Start(), nullptr);
    const RECT rect = ScreenRect(main_);
    EXPECT_EQ(rect.right - rect.left, 1200);
    EXPECT_EQ(rect.bottom - rect.top, 900);
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 150);
    EXPECT_STREQ(headless_Text(main_), APP_MAIN_TITLE);
    EXPECT_EQ(headless_Style(main_) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(app_MainWindow(), main_);
}

TEST_F(ShellTest, CentringRoundsOddHalvesTowardMinusInfinity)
{
    headless_SetDesktopSize(1001, 701);
    ASSERT_NE(Start(), nullptr); // 750 x 525
    win_MoveWindow(main_, 0, 0, 301, 201, 1);
    ASSERT_EQ(app_CenterWindow(main_), 0);
    const RECT rect = ScreenRect(main_);
    EXPECT_EQ(rect.left, 500 - 150);
    EXPECT_EQ(rect.top, 350 - 100);
    EXPECT_EQ(rect.right - rect.left, 301);
    EXPECT_EQ(app_CenterWindow(nullptr), -1);
}

TEST_F(ShellTest, FrameLayoutForAn800By600ClientWithA20PixelStatusBar)
{
    headless_SetStatusHeight(20);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(headless_Resize(main_, 800, 600), 0);

    ExpectArea(frame_TabArea(), 0, 4, 800, 518);
    ExpectArea(frame_ButtonArea(FRAME_ID_ABOUT), 0, 533, 168, 46);
    ExpectArea(frame_ButtonArea(FRAME_ID_USAGE), 168, 533, 168, 46);
    ExpectArea(frame_ButtonArea(FRAME_ID_EXIT), 632, 533, 168, 46);
    ExpectArea(frame_PageArea(), 5, 32, 790, 482);
    EXPECT_EQ(frame_ButtonArea(0), nullptr);

    // The frame's controls sit at their full cells.
    const RECT origin = ScreenRect(main_);
    const RECT exitRect = ScreenRect(Control(FRAME_ID_EXIT));
    EXPECT_EQ(exitRect.left - origin.left, 632);
    EXPECT_EQ(exitRect.top - origin.top, 533);
    EXPECT_EQ(exitRect.right - exitRect.left, 168);
    const RECT tabRect = ScreenRect(Tab());
    EXPECT_EQ(tabRect.bottom - tabRect.top, 518);
    // The page was moved into the new page area: "Open" in its cell.
    const RECT openRect = ScreenRect(Control(101));
    EXPECT_EQ(openRect.left - origin.left, 6);
    EXPECT_EQ(openRect.top - origin.top, 73);
}

TEST_F(ShellTest, FrameHasTabsButtonsAndStatusPanes)
{
    AddStick("Stick 1", "Sidewinder", 1);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(headless_Resize(main_, 800, 600), 0);

    HWND tab = Tab();
    ASSERT_NE(tab, nullptr);
    const char* names[] = {" File/Joysticks ", " Info ", " Force Feedback ", " Forces ", " Effects ", " Misc "};
    ASSERT_EQ(headless_ItemCount(tab), 6);
    for (int32_t i = 0; i < 6; i++) EXPECT_STREQ(headless_ItemText(tab, i), names[i]);
    EXPECT_EQ(headless_Selection(tab), 0);
    EXPECT_STREQ(headless_Text(Control(1)), "About");
    EXPECT_STREQ(headless_Text(Control(2)), "Usage");
    EXPECT_STREQ(headless_Text(Control(3)), "Exit");
    EXPECT_EQ(headless_Font(Control(1)), app_MainFont());
    EXPECT_NE(app_MainFont(), nullptr);

    HWND status = Status();
    ASSERT_EQ(headless_PaneCount(status), 4);
    const int32_t edges[4] = {710, 730, 750, 800};
    for (int32_t pane = 0; pane < 4; pane++) EXPECT_EQ(headless_PaneRightEdge(status, pane), edges[pane]) << pane;
    EXPECT_STREQ(headless_PaneText(status, 0), "Sidewinder");
    EXPECT_STREQ(headless_PaneText(status, 1), "A");
    EXPECT_STREQ(headless_PaneText(status, 2), "F");
    EXPECT_STREQ(headless_PaneText(status, 3), "1");
}

TEST_F(ShellTest, StatusPanesExplainThemselvesInToolTips)
{
    AddStick("Stick 1", "Sidewinder", 1);
    AddStick("Stick 2", "Plain Pad", 0);
    ASSERT_NE(Start(), nullptr);
    HWND status = Status();
    EXPECT_STREQ(headless_PaneToolTip(status, 1), "A: the current joystick is attached");
    EXPECT_STREQ(headless_PaneToolTip(status, 2), "F: the current joystick has force feedback");
    EXPECT_STREQ(headless_PaneToolTip(status, 3), "2 joysticks found");
    // The tips follow the current stick.
    ASSERT_EQ(headless_SelectListItem(Control(105), 1), 0);
    EXPECT_STREQ(headless_PaneText(status, 2), "");
    EXPECT_STREQ(headless_PaneToolTip(status, 2), "F (blank): the current joystick has no force feedback");
    EXPECT_NE(std::string(headless_ToolTip(Control(FRAME_ID_SCOPE))).find("F2"), std::string::npos);
}

TEST_F(ShellTest, TabWalksTheTabsThePageThenTheButtonsInTheirRow)
{
    AddStick("Stick 1", "Sidewinder", 1);
    ASSERT_NE(Start(), nullptr);
    for (int32_t page : {PAGES_FILES, PAGES_FORCE_FEEDBACK}) {
        SCOPED_TRACE(page);
        ASSERT_EQ(SelectTab(page), 0);
        std::vector<HWND> order;
        for (int32_t i = 0; HWND child = headless_TabOrder(main_, i); i++) {
            // Labels and the status bar take no focus.
            const std::string kind = headless_ClassName(child);
            if (kind != WC_STATIC && kind != WC_STATUSBAR) order.push_back(child);
        }
        std::vector<HWND> buttons;
        std::vector<HWND> pageControls;
        for (HWND child : order) {
            const intptr_t id = win_GetWindowLong(child, GWL_ID);
            if (id >= FRAME_ID_ABOUT && id <= FRAME_ID_SCOPE) buttons.push_back(child);
            if (id >= 100) pageControls.push_back(child);
        }
        ASSERT_GE(order.size(), 6u);
        ASSERT_FALSE(pageControls.empty());
        EXPECT_EQ(order[0], Tab());
        EXPECT_EQ(order[1], pageControls[0]) << "the page right after the tabs";
        const std::vector<HWND> row = {Control(FRAME_ID_ABOUT), Control(FRAME_ID_USAGE), Control(FRAME_ID_SCOPE),
                                       Control(FRAME_ID_EXIT)};
        EXPECT_EQ(std::vector<HWND>(order.end() - 4, order.end()), row) << "About, Usage, Scope, Exit last";
        EXPECT_EQ(buttons.size(), 4u);
    }
}

TEST_F(ShellTest, StatusWithoutAnyJoystick)
{
    ASSERT_NE(Start(), nullptr);
    HWND status = Status();
    EXPECT_STREQ(headless_PaneText(status, 0), "No Joystick Selected.");
    EXPECT_STREQ(headless_PaneText(status, 1), "");
    EXPECT_STREQ(headless_PaneText(status, 2), "");
    EXPECT_STREQ(headless_PaneText(status, 3), "0");
}

TEST_F(ShellTest, WithoutAStatusBarTheFrameUsesTheWholeClientHeight)
{
    headless_FailCreation(WC_STATUSBAR);
    AddStick("Stick 1", "Sidewinder", 1);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(headless_Resize(main_, 800, 580), 0);
    EXPECT_EQ(Status(), nullptr);
    EXPECT_EQ(frame_StatusBar(), nullptr);
    ExpectArea(frame_TabArea(), 0, 4, 800, 518);
    ExpectArea(frame_PageArea(), 5, 32, 790, 482);
    ASSERT_EQ(Click(PAGE_FILES_ID_RESET), 0); // status updates do nothing
    ASSERT_EQ(Click(FRAME_ID_EXIT), 0);
    EXPECT_FALSE(MainAlive());
}

TEST_F(ShellTest, TabSwitchReplacesThePageControlsOnlyWhenTheTabChanges)
{
    AddStick("Stick 1", "Sidewinder", 1);
    ASSERT_NE(Start(), nullptr);
    HWND open = Control(101);
    ASSERT_NE(open, nullptr);

    ASSERT_EQ(SelectTab(PAGES_INFO), 0);
    EXPECT_EQ(app_CurrentPage(), PAGES_INFO);
    EXPECT_EQ(Control(101), nullptr);
    EXPECT_NE(Control(200), nullptr);

    // A notification while the selection is unchanged recreates nothing.
    HWND info = Control(200);
    NMHDR header = {Tab(), 0, TCN_SELCHANGE};
    win_SendMessage(main_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(Control(200), info);

    // Notifications from other controls are ignored.
    win_SendMessage(Tab(), TCM_SETCURSEL, PAGES_MISC, 0);
    NMHDR other = {Control(1), 1, TCN_SELCHANGE};
    win_SendMessage(main_, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&other));
    EXPECT_EQ(app_CurrentPage(), PAGES_INFO);

    ASSERT_EQ(SelectTab(PAGES_FILES), 0);
    EXPECT_EQ(Control(200), nullptr);
    EXPECT_NE(Control(101), nullptr);
}

TEST_F(ShellTest, TimerPollsTheDeviceOnlyOnThePagesThatNeedIt)
{
    const int32_t stick = AddStick("Stick 1", "Sidewinder", 0);
    ASSERT_NE(Start(), nullptr);

    // The timer runs only on the pages with tick work; the others sleep.
    struct Case {
        int32_t page;
        int32_t ticks;
        bool polls;
    };
    for (const Case& c : {Case{PAGES_FILES, 0, false}, Case{PAGES_INFO, 3, true}, Case{PAGES_FORCE_FEEDBACK, 3, true},
                          Case{PAGES_FORCES, 3, false}, Case{PAGES_EFFECTS, 3, true}, Case{PAGES_MISC, 0, false},
                          Case{PAGES_INFO, 3, true}, Case{PAGES_FILES, 0, false}}) {
        SCOPED_TRACE(c.page);
        if (app_CurrentPage() != c.page) {
            ASSERT_EQ(SelectTab(c.page), 0);
        }
        fake_ClearCalls();
        EXPECT_EQ(headless_AdvanceTimers(300), c.ticks);
        EXPECT_EQ(fake_CountCalls(FAKE_GETDEVICESTATE, stick) > 0, c.polls);
    }

    // On the Info page each tick shows the new state.
    ASSERT_EQ(SelectTab(PAGES_INFO), 0);
    fake_SetAxis(stick, 0, 1234);
    headless_AdvanceTimers(100);
    EXPECT_EQ(ejoy_InfoCurrent()->x, 1234);
}

TEST_F(ShellTest, ChoosingADeviceInTheListMakesItCurrent)
{
    AddStick("Stick 1", "Plain", 0);
    AddStick("Stick 2", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    ASSERT_NE(ejoy_InfoCurrent(), nullptr);
    EXPECT_STREQ(ejoy_InfoCurrent()->productName, "Rumbler"); // force feedback preferred
    HWND list = Control(PAGE_FILES_ID_LIST);
    ASSERT_EQ(headless_ItemCount(list), 2);

    ASSERT_EQ(headless_SelectListItem(list, 0), 0);
    EXPECT_STREQ(ejoy_InfoCurrent()->productName, "Plain");
    EXPECT_STREQ(headless_Text(Control(104)), "Stick 1 : Plain");
    EXPECT_STREQ(headless_PaneText(Status(), 0), "Plain");
    EXPECT_STREQ(headless_PaneText(Status(), 2), "");

    // The current device again: nothing changes, not even the caption.
    win_SetWindowText(Control(104), "marker");
    win_SendMessage(main_, WM_COMMAND, PAGE_FILES_ID_LIST | (LBN_SELCHANGE << 16), reinterpret_cast<LPARAM>(list));
    EXPECT_STREQ(headless_Text(Control(104)), "marker");
    // Other notification codes of the list are not a choice.
    win_SendMessage(list, LB_SETCURSEL, 1, 0);
    win_SendMessage(main_, WM_COMMAND, PAGE_FILES_ID_LIST | (2 << 16), reinterpret_cast<LPARAM>(list));
    EXPECT_STREQ(ejoy_InfoCurrent()->productName, "Plain");
    // A selection change sent without the list's handle reads the page's list.
    win_SendMessage(main_, WM_COMMAND, PAGE_FILES_ID_LIST | (LBN_SELCHANGE << 16), 0);
    EXPECT_STREQ(ejoy_InfoCurrent()->productName, "Rumbler");
}

TEST_F(ShellTest, ResetRebuildsTheDevicesAndRestoresDefaults)
{
    const int32_t first = AddStick("Stick 1", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    ToggleForceSwitch();
    ASSERT_EQ(ffb_GetSettings()->entry[FFB_FORCE].enabled, 0);
    AddStick("Stick 2", "Plain", 0);
    fake_ClearCalls();

    ASSERT_EQ(Click(PAGE_FILES_ID_RESET), 0);
    EXPECT_EQ(ejoy_InfoCount(), 2);
    EXPECT_STREQ(ejoy_InfoCurrent()->productName, "Rumbler");
    EXPECT_GT(fake_CountCalls(FAKE_DEVICERELEASE, first), 0); // the old device went
    EXPECT_GT(fake_CountCalls(FAKE_CREATEEFFECT, first), 0);  // the new one has its effects
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_FORCE].enabled, 1);
    EXPECT_EQ(headless_ItemCount(Control(PAGE_FILES_ID_LIST)), 2);
    EXPECT_STREQ(headless_PaneText(Status(), 3), "2");
}

TEST_F(ShellTest, AboutAndUsageButtonsShowTheirBoxes)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(Click(1), 0);
    ASSERT_EQ(Click(2), 0);
    const std::vector<HEADLESS_MESSAGE_BOX> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(std::string(boxes[0].text).rfind("Application \tStickwise\n", 0), 0u);
    EXPECT_EQ(std::string(boxes[1].text).rfind("usage:  stickwise [< - flags>]", 0), 0u);
    for (const HEADLESS_MESSAGE_BOX& box : boxes) {
        EXPECT_STREQ(box.caption, "Stickwise");
        EXPECT_EQ(box.flags, MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(box.owner, nullptr);
    }
}

TEST_F(ShellTest, CommandsOfTheOtherPagesReachThem)
{
    AddStick("Stick 1", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_FORCE_FEEDBACK), 0);
    // "Restore All Defaults" (301) after the Force switch was cleared.
    ASSERT_EQ(Click(302), 0);
    ASSERT_EQ(ffb_GetSettings()->entry[FFB_FORCE].enabled, 0);
    ASSERT_EQ(Click(301), 0);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_FORCE].enabled, 1);
}

TEST_F(ShellTest, DestructionTakesEverythingDownAndPostsQuitZero)
{
    AddStick("Stick 1", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(Click(3), 0);
    EXPECT_EQ(app_MainWindow(), nullptr);
    EXPECT_EQ(frame_IsBuilt(), 0);
    EXPECT_EQ(app_MainFont(), nullptr);
    EXPECT_EQ(ffb_IsInitialised(), 0);
    EXPECT_EQ(ejoy_InfoIsInitialised(), 0);
    EXPECT_EQ(fake_LiveDevices(), 0);
    EXPECT_EQ(headless_LiveWindowCount(), 0);
    EXPECT_EQ(win_RunMessageLoop(), 0); // the quit message with code 0
}

} // namespace

TEST_F(ShellTest, StatusPanesAreDealtOutForTheStartingSize)
{
    // No resize after start: the window's first size must already be dealt
    // out with the frame's pane maxima (1000, 20, 20, 50), not the defaults.
    ASSERT_NE(Start(), nullptr);
    RECT client = {};
    ASSERT_EQ(win_GetClientRect(main_, &client), 0);
    ASSERT_GE(client.right - client.left, 1090);

    const int32_t edges[4] = {1000, 1020, 1040, 1090};
    for (int32_t pane = 0; pane < 4; pane++) EXPECT_EQ(headless_PaneRightEdge(Status(), pane), edges[pane]) << pane;
}

TEST_F(ShellTest, StatusBarTellsWhenTheStickHasNoFreeEffectSlot)
{
    const int32_t stick = AddStick("Stick 1", "Two Slots", 1);
    ASSERT_EQ(fake_SetEffectSlots(stick, 2), 0);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_FORCE_FEEDBACK), 0);
    EXPECT_STREQ(headless_PaneText(Status(), 0), "Two Slots");

    // Force, Resistence and Vibrate in play: one does not fit.
    ASSERT_EQ(headless_SetTrackbarPos(Control(304), -50), 0);
    ASSERT_EQ(headless_SetTrackbarPos(Control(311), 50), 0);
    ASSERT_EQ(headless_SetTrackbarPos(Control(320), 25), 0);
    headless_AdvanceTimers(100);
    EXPECT_STREQ(headless_PaneText(Status(), 0), "Effect slots full: Two Slots");

    // Another page: every effect stopped and unloaded, nothing asked for.
    ASSERT_EQ(SelectTab(PAGES_FILES), 0);
    headless_AdvanceTimers(100);
    EXPECT_EQ(fake_LoadedEffects(stick), 0);
    EXPECT_STREQ(headless_PaneText(Status(), 0), "Two Slots");
}
