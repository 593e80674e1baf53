// A stick with fewer free effect slots than effects in play: what fits keeps
// playing, the device is reported full, and the refused effect is tried
// again only after something changed, never every tick.
#include "page_fixture.h"

#include <string>

#include "joy/ejoy_result.h"
#include "pages/page_forcefeedback.h"

namespace {

constexpr int32_t STOP_ALL = 300, FORCE_X = 304, RESIST_1 = 311, VIBRATE = 320;

class DeviceFullTest : public PageTest {
protected:
    int32_t Refused(int32_t stick) const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < fake_CallCount(); i++) {
            const FAKE_CALL* call = fake_Call(i);
            if (call->device == stick && call->result == DIERR_DEVICEFULL) count++;
        }
        return count;
    }
};

TEST_F(DeviceFullTest, WhatFitsKeepsPlayingAndTheRestWaitsForAChange)
{
    const int32_t stick = AddStick("Stick", "Two Slots", 1);
    ASSERT_EQ(fake_SetEffectSlots(stick, 2), 0);
    StartDevices();
    ejoy_SetReporting(1);
    page_ForceFeedbackCreate(main_);

    // Force, Resistence and Vibrate in play; two fit.
    Drag(FORCE_X, -50);
    Drag(RESIST_1, 50);
    Drag(VIBRATE, 25);
    fake_ClearCalls();
    page_ForceFeedbackTick();
    EXPECT_EQ(Refused(stick), 1);
    EXPECT_EQ(fake_LoadedEffects(stick), 2);
    EXPECT_EQ(ejoy_InfoSlotsFull(ejoy_InfoCurrent()), 1);
    EXPECT_NE(std::string(ejoy_GetLastResult()).find("DIERR_DEVICEFULL"), std::string::npos) << ejoy_GetLastResult();

    // Ticks with the force moving: the force is sent every tick, the refused
    // effect tried once in EJOY_SLOT_RETRY_SENDS ticks; nothing is let go or
    // unloaded.
    fake_ClearCalls();
    for (int32_t tick = 0; tick < 2 * EJOY_SLOT_RETRY_SENDS; tick++) {
        Drag(FORCE_X, -40 + tick);
        page_ForceFeedbackTick();
    }
    EXPECT_EQ(fake_CountCalls(FAKE_UNACQUIRE, stick), 0);
    EXPECT_EQ(Refused(stick), 2);
    EXPECT_EQ(fake_CountCalls(FAKE_DOWNLOAD, stick), 20 + 2);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, stick), 20);
    EXPECT_EQ(fake_LoadedEffects(stick), 2);
    EXPECT_EQ(fake_IsHeld(stick), 1);
    const FAKE_CALL* last = fake_LastCall(FAKE_SETPARAMETERS, stick);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->constant.lMagnitude, 2100); // the force follows the slider
    EXPECT_EQ(ejoy_InfoSlotsFull(ejoy_InfoCurrent()), 1);
    EXPECT_NE(std::string(ejoy_GetLastResult()).find("DIERR_DEVICEFULL"), std::string::npos) << ejoy_GetLastResult();

    // A change (every effect stopped): the stopped effects give their slots
    // back, and the effects asked for next are tried once more, in order.
    ASSERT_EQ(Click(STOP_ALL), 0);
    EXPECT_EQ(ejoy_InfoSlotsFull(ejoy_InfoCurrent()), 0);
    EXPECT_EQ(fake_LoadedEffects(stick), 0);
    Drag(VIBRATE, 30);
    fake_ClearCalls();
    page_ForceFeedbackTick();
    EXPECT_EQ(fake_CountCalls(FAKE_START, stick), 2) << fake_Trace(stick, 0);
    EXPECT_EQ(Refused(stick), 1);
    EXPECT_EQ(fake_LoadedEffects(stick), 2);
    fake_ClearCalls();
    page_ForceFeedbackTick();
    EXPECT_EQ(Refused(stick), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_UNACQUIRE, stick), 0);
}

} // namespace
