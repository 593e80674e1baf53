// The simulated stick goes through the same device and effect code as a
// real joystick: enumeration, creation, polling and effects.
#include <gtest/gtest.h>

#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"
#include "platform/dinput/sim_stick.h"
#include "util/emem.h"

namespace {

// Fixture that installs the simulated stick as the only input backend and checks that each test
// frees every block it allocates through emem.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const DINPUT_BACKEND* backends[] = {sim_Backend()};
        ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
        // sim_Reset clears the simulated stick, so no buttons, axes or effects from an earlier
        // test remain.
        sim_Reset();
        sim_UseManualClock(0);
        ejoy_InfoSetInputCreate(nullptr);
        ejoy_SetReporting(1);
        // blocks_ records emem's live block count after setup. TearDown expects the same count
        // after ejoy_InfoShutdown and sim_Reset, so any block a test leaves allocated fails that
        // test.
        blocks_ = emem_GetLiveCount();
    }

    void TearDown() override
    {
        ejoy_InfoShutdown();
        sim_Reset();
        dinput_SetBackends(nullptr, 0);
        EXPECT_EQ(emem_GetLiveCount(), blocks_);
    }

    int32_t blocks_ = 0;
};

TEST_F(SimTest, EnumeratesAndPollsLikeARealStick)
{
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_EQ(ejoy_InfoCount(), 1);
    EJOY_INFO* stick = ejoy_InfoCurrent();
    ASSERT_NE(stick, nullptr);
    EXPECT_STREQ(stick->instanceName, "Simulated Stick");
    EXPECT_EQ(stick->attached, 1);
    EXPECT_EQ(stick->forceFeedback, 1);
    EXPECT_EQ(stick->hasThrottle + stick->hasRudder + stick->hasU + stick->hasV, 4);
    EXPECT_EQ(stick->hasHat[0] + stick->hasHat[1] + stick->hasHat[2] + stick->hasHat[3], 4);
    // Creating the device is expected to switch auto-centre on in the simulator.
    EXPECT_EQ(sim_AutoCenter(), 1) << "creation turns auto-centre on";

    // Buttons 0 and 15 set bits 0 and 15, so buttons reads 0x8001. The Z axis appears as throttle
    // and slider 1 as v.
    sim_SetButton(0, 1);
    sim_SetButton(15, 1);
    sim_SetHat(1, 9000);
    sim_SetAxis(DIJOFS_Z, 1000);
    sim_SetAxis(DIJOFS_SLIDER(1), 60000);
    // Pushing x fully to one side puts it near the top of the range, while y stays near the centre
    // value of 32768.
    sim_SetStick(1.0f, 0.0f);
    ejoy_InfoPoll(stick);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoPoll::GetDeviceState : DI_OK");
    EXPECT_EQ(stick->buttons, 0x8001u);
    EXPECT_EQ(stick->hat[1], 9000u);
    EXPECT_EQ(stick->throttle, 1000);
    EXPECT_EQ(stick->v, 60000);
    EXPECT_GT(stick->x, 60000);
    EXPECT_NEAR(stick->y, 32768, 400);

    // Once the stick is detached, a poll returns the axes to centre and clears the buttons.
    sim_SetAttached(0);
    ejoy_InfoPoll(stick);
    EXPECT_EQ(stick->x, 32768);
    EXPECT_EQ(stick->buttons, 0u);
}

TEST_F(SimTest, ForceEffectPushesTheStickTheWayItWasSent)
{
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* stick = ejoy_InfoCurrent();
    ASSERT_NE(stick, nullptr);
    EJOY_EFFECT* force = ejoy_EffectForceCreate(stick, "Force", EJOY_KIND_FORCE, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(sim_PlayingCount(), 1);
    // Direction (-3000, -4000) names where the force comes from: it pushes
    // toward +x, +y with half strength.
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_EQ(sim_ForceAt(sim_NowMs(), &x, &y), 0);
    EXPECT_NEAR(x, 0.3f, 0.02f);
    EXPECT_NEAR(y, 0.4f, 0.02f);

    // Stopping the stick's effects empties the simulator's list of playing effects.
    EXPECT_EQ(ejoy_InfoStopEffects(stick), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
}

TEST_F(SimTest, EveryKindIsAcceptedByTheInputLayer)
{
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* stick = ejoy_InfoCurrent();
    ASSERT_NE(stick, nullptr);
    // Jolt is given -1 here, which makes its duration unlimited.
    EJOY_EFFECT* effects[] = {
        ejoy_EffectForceCreate(stick, "Force", EJOY_KIND_FORCE, 0.0f, 0.5f, nullptr),
        ejoy_EffectResistenceCreate(stick, "Resistence", EJOY_KIND_RESISTENCE, 0.5f, 0.5f, 0.5f, 0.5f, nullptr),
        ejoy_EffectVibrateCreate(stick, "Vibrate", EJOY_KIND_VIBRATE, 0.25f, nullptr),
        ejoy_EffectTwitchCreate(stick, "Twitch", EJOY_KIND_TWITCH, 0.0f, 1.0f, 500, 1, nullptr),
        ejoy_EffectJoltCreate(stick, "Jolt", EJOY_KIND_JOLT, 0.0f, 1.0f, -1, 1, nullptr),
        ejoy_EffectShockCreate(stick, "Shock", EJOY_KIND_SHOCK, 1.0f, 500, nullptr),
    };
    for (EJOY_EFFECT* effect : effects) {
        ASSERT_NE(effect, nullptr);
        SCOPED_TRACE(effect->name);
        EXPECT_EQ(ejoy_EffectStart(effect), 0) << ejoy_GetLastResult();
    }
    EXPECT_EQ(ejoy_EffectAsTwitch(effects[3])->buzz != nullptr, true);
    // Twitch and Jolt each play a ramp and a buzz, so six effects give eight playing in the
    // simulator.
    EXPECT_EQ(sim_PlayingCount(), 8);
    EXPECT_EQ(ejoy_InfoStopEffects(stick), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
}

} // namespace
