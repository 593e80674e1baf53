// The main window while sticks are plugged in and pulled out: the device
// watch reaches the window through the loop, the joystick list, the status
// bar and the Info page follow without Reset, and the settings stay.
#include <cstring>

#include "feedback/ffb_settings.h"
#include "joy/ejoy_info.h"
#include "shell_fixture.h"

namespace {

class HotplugWindowTest : public ShellTest {
protected:
    int32_t Plug(const char* name, int32_t forceFeedback, const char* physical)
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = name;
        desc.productName = name;
        desc.forceFeedback = forceFeedback;
        desc.physicalPath = physical;
        return fake_AddDevice(&desc);
    }

    // Lets the loop deliver the watch's news, as it does between events.
    void Deliver() { ASSERT_GE(headless_PollWatches(1000), 1); }

    const char* Pane(int32_t pane) const { return headless_PaneText(Status(), pane); }
    HWND List() const { return Control(105); }
};

TEST_F(HotplugWindowTest, ListStatusAndInfoFollowTheSticksAndTheSettingsStay)
{
    const int32_t wheel = Plug("Wheel", 1, "usb-1/input0");
    ASSERT_NE(Start(), nullptr);
    ToggleForceSwitch();
    FEEDBACK_SETTINGS before;
    std::memcpy(&before, ffb_GetSettings(), sizeof before);
    ASSERT_EQ(headless_ItemCount(List()), 1);
    ASSERT_STREQ(Pane(0), "Wheel");

    // A pad comes: listed, the wheel stays current.
    const int32_t pad = Plug("Pad", 0, "usb-2/input0");
    Deliver();
    ASSERT_EQ(headless_ItemCount(List()), 2);
    EXPECT_STREQ(headless_ItemText(List(), 1), "Pad : Pad");
    EXPECT_EQ(headless_Selection(List()), 0);
    EXPECT_STREQ(headless_Text(Control(104)), "Wheel : Wheel");
    EXPECT_STREQ(Pane(0), "Wheel");
    EXPECT_STREQ(Pane(3), "2");

    // The pad goes again.
    fake_SetPlugged(pad, 0);
    Deliver();
    EXPECT_EQ(headless_ItemCount(List()), 1);
    EXPECT_STREQ(Pane(3), "1");

    // The wheel goes: off the list, its effects released, named as unplugged.
    const int32_t effectsBefore = fake_LiveEffects();
    ASSERT_GT(effectsBefore, 0);
    fake_SetPlugged(wheel, 0);
    Deliver();
    EXPECT_EQ(headless_ItemCount(List()), 0);
    EXPECT_EQ(fake_LiveEffects(), 0);
    EXPECT_STREQ(Pane(0), "Wheel (unplugged)");
    EXPECT_STREQ(Pane(1), "");
    EXPECT_STREQ(Pane(2), "");
    EXPECT_STREQ(Pane(3), "0");
    EXPECT_STREQ(headless_Text(Control(104)), "Wheel : Wheel (unplugged)");

    // The Info page shows the rest values.
    ASSERT_EQ(SelectTab(PAGES_INFO), 0);
    headless_AdvanceTimers(100);
    EXPECT_STREQ(headless_Text(Control(200)), "ATTACHED : NO");
    EXPECT_STREQ(headless_Text(Control(211)), "32768");
    EXPECT_STREQ(headless_Text(Control(212)), "0.000000");
    EXPECT_STREQ(headless_Text(Control(210)), "................");

    // It returns (at another node): current again, with fresh effects that
    // the Forces page sends on its next tick.
    const int32_t back = Plug("Wheel", 1, "usb-1/input0");
    Deliver();
    EXPECT_STREQ(Pane(0), "Wheel");
    EXPECT_STREQ(Pane(1), "A");
    EXPECT_STREQ(Pane(2), "F");
    ASSERT_NE(ejoy_InfoCurrent(), nullptr);
    EXPECT_EQ(ejoy_InfoCurrent()->effectCount, 6);
    ASSERT_EQ(SelectTab(PAGES_FORCES), 0);
    fake_ClearCalls();
    headless_AdvanceTimers(100);
    EXPECT_GT(fake_CountCalls(FAKE_SETPARAMETERS, back), 0);

    EXPECT_EQ(std::memcmp(&before, ffb_GetSettings(), sizeof before), 0) << "the settings were not touched";
}

TEST_F(HotplugWindowTest, FirstStickPluggedIntoAnEmptyProgramBecomesCurrent)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_STREQ(Pane(0), "No Joystick Selected.");
    Plug("Rumbler", 1, "usb-3/input0");
    Deliver();
    EXPECT_STREQ(Pane(0), "Rumbler");
    EXPECT_STREQ(Pane(2), "F");
    EXPECT_EQ(headless_Selection(List()), 0);
    EXPECT_EQ(ejoy_InfoCurrent()->effectCount, 6);
}

TEST_F(HotplugWindowTest, WatchEndsWithTheWindow)
{
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(fake_Watching(), 1);
    headless_Close(main_);
    EXPECT_EQ(fake_Watching(), 0);
}

} // namespace
