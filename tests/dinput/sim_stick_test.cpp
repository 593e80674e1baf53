// The simulated stick: effects played in time on a controlled clock, the
// stick's physics, the test hooks and device loss.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/sim_stick.h"
#include "support/effect_record.h"
#include "support/alloc_counter.h"

namespace {

int32_t remember(const DIDEVICEINSTANCEA* instance, void* context)
{
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
    return DIENUM_CONTINUE;
}

class SimStick : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_Reset();
        sim_UseManualClock(0);
        const DINPUT_BACKEND* backends[] = {sim_Backend()};
        ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
        ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input_, nullptr), DI_OK);
        ASSERT_EQ(input_->EnumDevices(DIDEVTYPE_JOYSTICK, remember, &listed_, DIEDFL_ALLDEVICES), DI_OK);
        ASSERT_EQ(listed_.size(), 1u);
        device_ = Open();
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->Acquire(), DI_OK);
    }

    void TearDown() override
    {
        for (IDirectInputEffect* effect : effects_) {
            effect->Release();
        }
        if (device_ != nullptr) {
            device_->Release();
        }
        input_->Release();
        sim_Reset();
    }

    IDirectInputDevice2* Open()
    {
        IDirectInputDevice2* device = nullptr;
        if (input_->CreateDevice(listed_[0].guidInstance, &device, nullptr) != DI_OK ||
            device->SetDataFormat(&c_dfDIJoystick2) != DI_OK ||
            device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND) != DI_OK) {
            return nullptr;
        }
        return device;
    }

    // Creates the effect and starts it now, as an effect kind's start does.
    IDirectInputEffect* Play(const GUID& type, DieffectRecord& e)
    {
        IDirectInputEffect* effect = Create(type, e);
        EXPECT_EQ(effect->Download(), DI_OK);
        EXPECT_EQ(effect->SetParameters(&e.effect, DIEP_ALLPARAMS | DIEP_START), DI_OK);
        return effect;
    }

    IDirectInputEffect* Create(const GUID& type, DieffectRecord& e)
    {
        IDirectInputEffect* effect = nullptr;
        EXPECT_EQ(device_->CreateEffect(type, &e.effect, &effect, nullptr), DI_OK);
        effects_.push_back(effect);
        return effect;
    }

    static float ForceX(int64_t ms)
    {
        float x = 0.0f, y = 0.0f;
        sim_ForceAt(ms, &x, &y);
        return x;
    }
    static float ForceY(int64_t ms)
    {
        float x = 0.0f, y = 0.0f;
        sim_ForceAt(ms, &x, &y);
        return y;
    }
    static float StickX()
    {
        float x = 0.0f, y = 0.0f;
        sim_GetStick(&x, &y);
        return x;
    }

    IDirectInput* input_ = nullptr;
    IDirectInputDevice2* device_ = nullptr;
    std::vector<DIDEVICEINSTANCEA> listed_;
    std::vector<IDirectInputEffect*> effects_;
};

TEST_F(SimStick, IsOneAttachedForceFeedbackStickWithEveryObject)
{
    EXPECT_STREQ(listed_[0].tszInstanceName, "Simulated Stick");
    EXPECT_STRNE(listed_[0].tszProductName, "");
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & (DIDC_ATTACHED | DIDC_FORCEFEEDBACK), DIDC_ATTACHED | DIDC_FORCEFEEDBACK);
    EXPECT_EQ(caps.dwButtons, 16u);
    EXPECT_EQ(caps.dwPOVs, 4u);

    const struct {
        uint32_t offset;
        HRESULT expected;
    } objects[] = {
        {DIJOFS_X, DI_OK},           {DIJOFS_Y, DI_OK},           {DIJOFS_Z, DI_OK},
        {DIJOFS_RX, DIERR_NOTFOUND}, {DIJOFS_RY, DIERR_NOTFOUND}, {DIJOFS_RZ, DI_OK},
        {DIJOFS_SLIDER(0), DI_OK},   {DIJOFS_SLIDER(1), DI_OK},   {DIJOFS_POV(0), DI_OK},
        {DIJOFS_POV(3), DI_OK},      {DIJOFS_BUTTON(15), DI_OK},  {DIJOFS_BUTTON(16), DIERR_NOTFOUND},
    };
    for (const auto& o : objects) {
        DIDEVICEOBJECTINSTANCEA info{};
        info.dwSize = DIDEVICEOBJECTINSTANCEA_SIZE;
        EXPECT_EQ(device_->GetObjectInfo(&info, o.offset, DIPH_BYOFFSET), o.expected) << o.offset;
    }
}

TEST_F(SimStick, ConstantForceFollowsItsEnvelope)
{
    // Full strength from the left (pushes toward +X) for 1 s, rising over
    // 100 ms from 0, fading over the last 200 ms to 0.
    DieffectRecord e(1000000, -DI_FFNOMINALMAX, 0);
    e.Constant(DI_FFNOMINALMAX).Envelope(0, 100000, 0, 200000);
    Play(GUID_ConstantForce, e);
    const struct {
        int64_t ms;
        float x;
    } expected[] = {{0, 0.0f},   {50, 0.5f},   {100, 1.0f},  {500, 1.0f}, {800, 1.0f},
                    {900, 0.5f}, {950, 0.25f}, {1000, 0.0f}, {1500, 0.0f}};
    for (const auto& point : expected) {
        EXPECT_NEAR(ForceX(point.ms), point.x, 0.01f) << point.ms << " ms";
        EXPECT_NEAR(ForceY(point.ms), 0.0f, 0.001f);
    }
    EXPECT_FLOAT_EQ(ForceX(-1), 0.0f); // before its start
}

// The longer record of later versions is taken; its start delay is not
// played, the effect begins at its Start.
TEST_F(SimStick, LongerRecordPlaysFromItsStart)
{
    DieffectRecord e(200000, -DI_FFNOMINALMAX, 0);
    e.Constant(DI_FFNOMINALMAX).Envelope(0, 100000, DI_FFNOMINALMAX, 0);
    e.effect.dwSize = DIEFFECT_DX6_SIZE;
    IDirectInputEffect* effect = Create(GUID_ConstantForce, e);
    ASSERT_EQ(effect->SetParameters(&e.effect, DIEP_ALLPARAMS | DIEP_START), DI_OK);
    EXPECT_NEAR(ForceX(50), 0.5f, 0.01f); // half way up the attack
    EXPECT_NEAR(ForceX(150), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(ForceX(200), 0.0f);
    sim_AdvanceTime(199);
    EXPECT_EQ(sim_PlayingCount(), 1);
    sim_AdvanceTime(1);
    EXPECT_EQ(sim_PlayingCount(), 0);
}

TEST_F(SimStick, RampGoesFromStartToEndLevel)
{
    DieffectRecord e(200000, 0, -DI_FFNOMINALMAX); // from the front: pushes toward +Y
    e.Ramp(DI_FFNOMINALMAX, -DI_FFNOMINALMAX);
    Play(GUID_RampForce, e);
    EXPECT_NEAR(ForceY(0), 1.0f, 0.01f);
    EXPECT_NEAR(ForceY(50), 0.5f, 0.01f);
    EXPECT_NEAR(ForceY(100), 0.0f, 0.01f);
    EXPECT_NEAR(ForceY(150), -0.5f, 0.01f);
    EXPECT_FLOAT_EQ(ForceY(200), 0.0f);
    EXPECT_NEAR(ForceX(50), 0.0f, 0.001f);
}

TEST_F(SimStick, PeriodicWavesRepeatWithTheirPeriodAndPhase)
{
    const struct {
        const GUID* type;
        uint32_t phase;
        int64_t ms;
        float x;
    } cases[] = {
        {&GUID_Sine, 0, 0, 0.0f},         {&GUID_Sine, 0, 25, 0.8f},    {&GUID_Sine, 0, 50, 0.0f},
        {&GUID_Sine, 0, 75, -0.8f},       {&GUID_Sine, 0, 125, 0.8f},   {&GUID_Sine, 9000, 0, 0.8f},
        {&GUID_Square, 0, 10, 0.8f},      {&GUID_Square, 0, 60, -0.8f}, {&GUID_Square, 0, 110, 0.8f},
        {&GUID_Square, 18000, 10, -0.8f},
    };
    for (const auto& c : cases) {
        sim_Reset();
        sim_UseManualClock(0);
        ASSERT_EQ(device_->Acquire(), DI_OK); // the reset was a re-plug: held anew
        DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
        e.Periodic(8000, 100000, c.phase);
        Play(*c.type, e);
        EXPECT_NEAR(ForceX(c.ms), c.x, 0.01f)
            << (c.type == &GUID_Sine ? "sine" : "square") << " phase " << c.phase << " at " << c.ms << " ms";
    }
}

TEST_F(SimStick, GainScalesAndPolarDirectionPoints)
{
    DieffectRecord e(INFINITE, 9000, 0); // from the east: pushes toward -X
    e.effect.dwFlags = DIEFF_POLAR | DIEFF_OBJECTOFFSETS;
    e.effect.dwGain = 5000;
    e.Constant(DI_FFNOMINALMAX);
    Play(GUID_ConstantForce, e);
    EXPECT_NEAR(ForceX(10), -0.5f, 0.001f);
    EXPECT_NEAR(ForceY(10), 0.0f, 0.001f);
}

TEST_F(SimStick, SpringPushesTowardItsOffset)
{
    const struct {
        const char* what;
        DICONDITION condition;
        float stickX;
        float forceX;
    } cases[] = {
        {"plain", {0, 10000, 10000, 0, 0, 0}, 0.5f, -0.5f},
        {"negative side", {0, 10000, 6000, 0, 0, 0}, -0.5f, 0.3f},
        {"dead band", {0, 10000, 10000, 0, 0, 3000}, 0.5f, -0.2f},
        {"inside dead band", {0, 10000, 10000, 0, 0, 6000}, 0.5f, 0.0f},
        {"saturation", {0, 10000, 10000, 1000, 1000, 0}, 0.5f, -0.1f},
        {"offset", {5000, 10000, 10000, 0, 0, 0}, 0.5f, 0.0f},
        {"weak", {0, 2500, 2500, 0, 0, 0}, -1.0f, 0.25f},
    };
    for (const auto& c : cases) {
        for (IDirectInputEffect* effect : effects_) {
            effect->Release();
        }
        effects_.clear();
        DieffectRecord e(INFINITE, 0, 0);
        e.Spring(c.condition, DICONDITION{0, 10000, 10000, 0, 0, 0});
        Play(GUID_Spring, e);
        sim_SetStick(c.stickX, 0.25f);
        EXPECT_NEAR(ForceX(sim_NowMs()), c.forceX, 0.001f) << c.what;
        EXPECT_NEAR(ForceY(sim_NowMs()), -0.25f, 0.001f) << c.what;
    }
}

TEST_F(SimStick, StickRestsAtCentreWithoutForce)
{
    ASSERT_EQ(sim_AdvanceTime(1000), 0);
    DIJOYSTATE2 state{};
    ASSERT_EQ(device_->Poll(), DI_OK);
    ASSERT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.lX, DIJOYSTATE_AXIS_CENTER);
    EXPECT_EQ(state.lY, DIJOYSTATE_AXIS_CENTER);
}

TEST_F(SimStick, CentringSpringBringsTheStickBack)
{
    sim_SetStick(0.8f, -0.6f);
    sim_AdvanceTime(50);
    const float early = StickX();
    EXPECT_LT(early, 0.8f);
    EXPECT_GT(early, 0.0f);
    sim_AdvanceTime(4000);
    float x = 1.0f, y = 1.0f;
    sim_GetStick(&x, &y);
    EXPECT_NEAR(x, 0.0f, 0.01f);
    EXPECT_NEAR(y, 0.0f, 0.01f);
}

TEST_F(SimStick, SteadyForceHoldsTheStickOverAndStoppingLetsItGo)
{
    DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
    e.Constant(DI_FFNOMINALMAX);
    IDirectInputEffect* effect = Play(GUID_ConstantForce, e);
    sim_AdvanceTime(4000);
    EXPECT_NEAR(StickX(), 0.8f, 0.02f);
    DIJOYSTATE2 state{};
    ASSERT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_GT(state.lX, 57000);
    EXPECT_EQ(sim_PlayingCount(), 1);

    ASSERT_EQ(effect->Stop(), DI_OK);
    EXPECT_FLOAT_EQ(ForceX(sim_NowMs()), 0.0f);
    EXPECT_EQ(sim_PlayingCount(), 0);
    sim_AdvanceTime(4000);
    EXPECT_NEAR(StickX(), 0.0f, 0.01f);
}

TEST_F(SimStick, TwitchKicksTheStickAndItSwingsBack)
{
    // The Force Feedback page's Twitch: a 500 ms ramp from full push to
    // full reverse. The swing must still show a second after the kick,
    // when a user has switched to the Info page (which stops the effects
    // but not the stick).
    DieffectRecord e(500000, -DI_FFNOMINALMAX, 0);
    e.Ramp(DI_FFNOMINALMAX, -DI_FFNOMINALMAX);
    IDirectInputEffect* ramp = Create(GUID_RampForce, e);
    ASSERT_EQ(ramp->Download(), DI_OK);
    ASSERT_EQ(ramp->SetParameters(&e.effect, DIEP_START | DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION | DIEP_DURATION),
              DI_OK);
    ASSERT_EQ(ramp->Start(1, 0), DI_OK);
    float highest = 0.0f;
    float lowest = 0.0f;
    float late = 0.0f; // the largest excursion from 1.0 s to 1.5 s
    for (int i = 0; i < 300; ++i) {
        sim_AdvanceTime(5);
        highest = std::fmax(highest, StickX());
        lowest = std::fmin(lowest, StickX());
        if (i >= 200) late = std::fmax(late, std::fabs(StickX()));
    }
    EXPECT_GT(highest, 0.2f);
    EXPECT_LT(lowest, -0.2f);
    EXPECT_GT(late, 0.1f); // about 3300 of the axis' 65535: plain to see
    sim_AdvanceTime(4000);
    EXPECT_NEAR(StickX(), 0.0f, 0.01f);
}

TEST_F(SimStick, StoppedAndFinishedEffectsProduceNothing)
{
    DieffectRecord steady(INFINITE, -DI_FFNOMINALMAX, 0);
    steady.Constant(6000);
    IDirectInputEffect* effect = Play(GUID_ConstantForce, steady);
    EXPECT_NEAR(ForceX(10), 0.6f, 0.001f);
    ASSERT_EQ(effect->Stop(), DI_OK);
    EXPECT_FLOAT_EQ(ForceX(10), 0.0f);
    EXPECT_EQ(sim_PlayingCount(), 0);

    DieffectRecord brief(100000, -DI_FFNOMINALMAX, 0);
    brief.Constant(6000);
    IDirectInputEffect* limited = Play(GUID_ConstantForce, brief);
    sim_AdvanceTime(99);
    EXPECT_EQ(sim_PlayingCount(), 1);
    sim_AdvanceTime(1);
    EXPECT_EQ(sim_PlayingCount(), 0);
    EXPECT_FLOAT_EQ(ForceX(sim_NowMs()), 0.0f);

    // Three iterations play three durations, each from the beginning.
    DieffectRecord ramp(100000, -DI_FFNOMINALMAX, 0);
    ramp.Ramp(DI_FFNOMINALMAX, 0);
    ASSERT_EQ(limited->Stop(), DI_OK);
    IDirectInputEffect* repeated = Create(GUID_RampForce, ramp);
    ASSERT_EQ(repeated->Download(), DI_OK);
    const int64_t start = sim_NowMs();
    ASSERT_EQ(repeated->Start(3, 0), DI_OK);
    EXPECT_NEAR(ForceX(start + 150), 0.5f, 0.01f);
    EXPECT_NEAR(ForceX(start + 275), 0.25f, 0.01f);
    EXPECT_FLOAT_EQ(ForceX(start + 300), 0.0f);
    sim_AdvanceTime(299);
    EXPECT_EQ(sim_PlayingCount(), 1);
    sim_AdvanceTime(1);
    EXPECT_EQ(sim_PlayingCount(), 0);
}

TEST_F(SimStick, UnpluggedStickIsLostUntilPluggedInAgain)
{
    DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
    e.Constant(DI_FFNOMINALMAX);
    IDirectInputEffect* effect = Play(GUID_ConstantForce, e);
    sim_SetButton(0, 1);

    ASSERT_EQ(sim_SetAttached(0), 0);
    EXPECT_FLOAT_EQ(ForceX(sim_NowMs()), 0.0f);
    DIJOYSTATE2 state{};
    state.lX = 12345;
    EXPECT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DIERR_INPUTLOST);
    EXPECT_EQ(state.lX, 12345);
    EXPECT_EQ(device_->Acquire(), DIERR_INPUTLOST);
    EXPECT_EQ(device_->Poll(), DIERR_NOTACQUIRED);
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, 0u);

    ASSERT_EQ(sim_SetAttached(1), 0);
    EXPECT_EQ(device_->Acquire(), DI_OK);
    EXPECT_FLOAT_EQ(ForceX(sim_NowMs()), 0.0f); // the device forgot the effect
    ASSERT_EQ(effect->Start(1, 0), DI_OK);      // downloaded again on start
    EXPECT_NEAR(ForceX(sim_NowMs()), 1.0f, 0.001f);
    ASSERT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
}

// Unplugged and back before anything read it: the held device was lost all
// the same, so Acquire takes it afresh (DI_OK, not S_FALSE) and the caller
// knows to send its effects again.
TEST_F(SimStick, StickBackBeforeAnyReadIsAcquiredAfreshWithoutItsEffects)
{
    DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
    e.Constant(DI_FFNOMINALMAX);
    IDirectInputEffect* effect = Play(GUID_ConstantForce, e);
    ASSERT_EQ(sim_SetAttached(0), 0);
    ASSERT_EQ(sim_SetAttached(1), 0);

    EXPECT_EQ(device_->Acquire(), DI_OK);
    EXPECT_FLOAT_EQ(ForceX(sim_NowMs()), 0.0f);
    ASSERT_EQ(effect->Start(1, 0), DI_OK);
    EXPECT_NEAR(ForceX(sim_NowMs()), 1.0f, 0.001f);
    EXPECT_EQ(device_->Acquire(), S_FALSE);
}

TEST_F(SimStick, InputHooksShowInTheState)
{
    ASSERT_EQ(sim_SetButton(0, 1), 0);
    ASSERT_EQ(sim_SetButton(15, 1), 0);
    ASSERT_EQ(sim_SetHat(1, 9000), 0);
    ASSERT_EQ(sim_SetAxis(DIJOFS_Z, 1000), 0);
    ASSERT_EQ(sim_SetAxis(DIJOFS_RZ, 65535), 0);
    ASSERT_EQ(sim_SetAxis(DIJOFS_SLIDER(1), 0), 0);
    DIJOYSTATE2 state{};
    ASSERT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    EXPECT_EQ(state.rgbButtons[1], 0x00);
    EXPECT_EQ(state.rgbButtons[15], 0x80);
    EXPECT_EQ(state.rgdwPOV[0], DIJOYSTATE_POV_CENTERED);
    EXPECT_EQ(state.rgdwPOV[1], 9000u);
    EXPECT_EQ(state.lZ, 1000);
    EXPECT_EQ(state.lRz, 65535);
    EXPECT_EQ(state.rglSlider[0], DIJOYSTATE_AXIS_CENTER);
    EXPECT_EQ(state.rglSlider[1], 0);

    ASSERT_EQ(sim_SetButton(15, 0), 0);
    ASSERT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[15], 0x00);

    EXPECT_EQ(sim_SetButton(16, 1), -1);
    EXPECT_EQ(sim_SetButton(-1, 1), -1);
    EXPECT_EQ(sim_SetHat(4, 0), -1);
    EXPECT_EQ(sim_SetHat(0, 36000), -1);
    EXPECT_EQ(sim_SetAxis(DIJOFS_X, 0), -1);
    EXPECT_EQ(sim_SetAxis(DIJOFS_Z, 65536), -1);
    EXPECT_EQ(sim_SetAxis(DIJOFS_Z, -1), -1);
    EXPECT_EQ(sim_ForceAt(0, nullptr, nullptr), -1);
    EXPECT_EQ(sim_GetStick(nullptr, nullptr), -1);
}

TEST_F(SimStick, DeviceHoldsSixteenEffects)
{
    DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
    e.Constant(100);
    for (int i = 0; i < SIM_EFFECT_SLOTS; ++i) {
        ASSERT_EQ(Create(GUID_ConstantForce, e)->Download(), DI_OK) << i;
    }
    IDirectInputEffect* extra = Create(GUID_ConstantForce, e);
    EXPECT_EQ(extra->Download(), DIERR_DEVICEFULL);
    effects_.front()->Release();
    effects_.erase(effects_.begin());
    EXPECT_EQ(extra->Download(), DI_OK);
}

TEST_F(SimStick, OnlyOneHolderAtATime)
{
    IDirectInputDevice2* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Acquire(), DIERR_OTHERAPPHASPRIO);
    ASSERT_EQ(device_->Unacquire(), DI_OK);
    EXPECT_EQ(second->Acquire(), DI_OK);
    second->Release(); // lets go on release
    EXPECT_EQ(device_->Acquire(), DI_OK);
}

TEST_F(SimStick, AutoCentreAndActuators)
{
    DIPROPDWORD on{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, DIPROPAUTOCENTER_ON};
    ASSERT_EQ(device_->SetProperty(DIPROP_AUTOCENTER, &on.diph), DI_OK);
    EXPECT_EQ(sim_AutoCenter(), 1);
    sim_SetStick(0.5f, 0.0f);
    EXPECT_NEAR(ForceX(sim_NowMs()), -0.5f, 0.001f);

    ASSERT_EQ(device_->SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF), DI_OK);
    EXPECT_FLOAT_EQ(ForceX(sim_NowMs()), 0.0f);
    ASSERT_EQ(device_->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);
    EXPECT_NEAR(ForceX(sim_NowMs()), -0.5f, 0.001f);
}

TEST_F(SimStick, ClockSwitchKeepsEffectsInStep)
{
    DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
    e.Periodic(DI_FFNOMINALMAX, 100000);
    Play(GUID_Sine, e);
    sim_AdvanceTime(25);
    const float before = ForceX(sim_NowMs());
    ASSERT_EQ(sim_UseManualClock(5000), 0);
    EXPECT_EQ(sim_NowMs(), 5000);
    EXPECT_NEAR(ForceX(sim_NowMs()), before, 0.001f);
    EXPECT_EQ(sim_AdvanceTime(-1), -1);
    ASSERT_EQ(sim_UseRealClock(), 0);
    EXPECT_EQ(sim_AdvanceTime(10), -1);
}

TEST_F(SimStick, PollingAndPlayingDoNotAllocate)
{
    DieffectRecord e(INFINITE, -DI_FFNOMINALMAX, 0);
    e.Periodic(DI_FFNOMINALMAX, 100000);
    IDirectInputEffect* effect = Play(GUID_Sine, e);
    DIJOYSTATE2 state{};
    const long before = alloc_Count();
    for (int i = 0; i < 50; ++i) {
        sim_AdvanceTime(100);
        device_->Acquire();
        device_->Poll();
        device_->GetDeviceState(DIJOYSTATE2_SIZE, &state);
        effect->SetParameters(&e.effect, DIEP_TYPESPECIFICPARAMS | DIEP_START);
        effect->Start(1, 0);
    }
    const long after = alloc_Count();
    EXPECT_EQ(after, before);
}

TEST(SimWanted, ReadsTheEnvironment)
{
    ASSERT_EQ(setenv("STICKWISE_SIMULATED_STICK", "1", 1), 0);
    EXPECT_EQ(sim_Wanted(), 1);
    ASSERT_EQ(setenv("STICKWISE_SIMULATED_STICK", "0", 1), 0);
    EXPECT_EQ(sim_Wanted(), 0);
    ASSERT_EQ(unsetenv("STICKWISE_SIMULATED_STICK"), 0);
    EXPECT_EQ(sim_Wanted(), 0);
}

} // namespace
