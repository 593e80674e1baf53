// File/Joysticks page: cells, the file buttons' enabling and the joystick list.
#include "page_fixture.h"

#include "pages/page_files.h"

namespace {

class FilesPageTest : public PageTest {};

// Cells stack in a 790-wide area from (5, 32); 101 to 103 share one row as three 263-wide buttons
// (5, 268, 531), and the list 105 takes the 321 pixels left over.
TEST_F(FilesPageTest, CellsFollowThePageArea)
{
    page_FilesCreate(main_);
    EXPECT_EQ(CellOf(100), (CELL{5, 32, 790, 40}));
    EXPECT_EQ(CellOf(101), (CELL{5, 72, 263, 40}));
    EXPECT_EQ(CellOf(102), (CELL{268, 72, 263, 40}));
    EXPECT_EQ(CellOf(103), (CELL{531, 72, 263, 40}));
    EXPECT_EQ(CellOf(104), (CELL{5, 112, 790, 40}));
    EXPECT_EQ(CellOf(105), (CELL{5, 152, 790, 321}));
    EXPECT_EQ(CellOf(106), (CELL{5, 473, 790, 40}));
}

// The frame is laid out before page_FilesMove, so the move reads the new, smaller page area.
TEST_F(FilesPageTest, MoveFollowsANewPageArea)
{
    page_FilesCreate(main_);
    win_MoveWindow(main_, 0, 0, 400, 300, 1);
    frame_Layout();
    page_FilesMove();
    // H = 300: tab height 266, page area (5, 32, 390, 230).
    EXPECT_EQ(CellOf(106), (CELL{5, 32 + 210, 390, 19}));
    EXPECT_EQ(CellOf(103), (CELL{5 + 259, 32 + 19, 129, 19}));
}

TEST_F(FilesPageTest, WithoutAFileOnlyOpenIsEnabled)
{
    page_FilesCreate(main_);
    EXPECT_EQ(Text(100), "No settings file opened.");
    EXPECT_TRUE(Enabled(101));
    EXPECT_FALSE(Enabled(102));
    EXPECT_FALSE(Enabled(103));
    EXPECT_TRUE(Enabled(100) && Enabled(104) && Enabled(105) && Enabled(106));
}

// app_TakeSnapshot marks the just-opened file as unchanged; after app_SetFileOpen(0),
// page_FilesEnable alone updates the caption and buttons.
TEST_F(FilesPageTest, WithAFileOpenSaveAndCloseAreEnabled)
{
    app_SetFileOpen(1);
    app_SetCurrentFileName("/home/pilot/combat.FFB");
    app_TakeSnapshot(); // just opened: nothing changed yet
    page_FilesCreate(main_);
    EXPECT_EQ(Text(100), "/home/pilot/combat.FFB");
    EXPECT_FALSE(Enabled(101));
    EXPECT_TRUE(Enabled(102));
    EXPECT_TRUE(Enabled(103));

    app_SetFileOpen(0);
    page_FilesEnable();
    EXPECT_EQ(Text(100), "No settings file opened.");
    EXPECT_TRUE(Enabled(101));
    EXPECT_FALSE(Enabled(102));
}

// Items read "name : product" in device order, and the selection and caption 104 follow the
// current device, here index 1.
TEST_F(FilesPageTest, ListShowsEveryDeviceAndSelectsTheCurrentOne)
{
    AddStick("Pad One", "Gamepad", 0);
    AddStick("Stick Two", "Force Stick", 1); // the default: force feedback
    StartDevices();
    page_FilesCreate(main_);

    HWND list = Control(105);
    ASSERT_EQ(headless_ItemCount(list), 2);
    EXPECT_STREQ(headless_ItemText(list, 0), "Pad One : Gamepad");
    EXPECT_STREQ(headless_ItemText(list, 1), "Stick Two : Force Stick");
    EXPECT_EQ(headless_Selection(list), 1);
    EXPECT_EQ(Text(104), "Stick Two : Force Stick");
    EXPECT_EQ(page_FilesDeviceCaption(), Control(104));

    // Each record learns its line, so a selection finds its device.
    EXPECT_EQ(ejoy_InfoFindByIndex(0), ejoy_InfoFirst());
    EXPECT_EQ(ejoy_InfoFindByIndex(1), ejoy_InfoCurrent());

    // A refresh rebuilds the list rather than adding to it.
    page_FilesRefresh();
    EXPECT_EQ(headless_ItemCount(list), 2);
}

TEST_F(FilesPageTest, WithoutACurrentDeviceTheCaptionIsEmpty)
{
    StartDevices();
    page_FilesCreate(main_);
    EXPECT_EQ(headless_ItemCount(Control(105)), 0);
    EXPECT_EQ(Text(104), "");
}

// A second Create adds nothing (7 children stay); a second Destroy and a Refresh on an unbuilt
// page are both harmless.
TEST_F(FilesPageTest, CreateTwiceBuildsOnceAndDestroyRemovesEverything)
{
    page_FilesCreate(main_);
    page_FilesCreate(main_);
    EXPECT_EQ(headless_ChildCount(main_), 7);
    page_FilesDestroy();
    EXPECT_EQ(headless_ChildCount(main_), 0);
    EXPECT_EQ(page_FilesDeviceCaption(), nullptr);
    page_FilesDestroy();
    page_FilesRefresh(); // not built: nothing to fill
    EXPECT_EQ(headless_ChildCount(main_), 0);
}

} // namespace
