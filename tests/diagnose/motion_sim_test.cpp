// The motion check through the input layer on the simulated stick and its
// variants. Each variant is built as a faulty device (sim_stick.h): the
// verdicts expected here follow from how it is built, not from the check.
// The stick's clock is manual, so the check's waits advance it.
#include <gtest/gtest.h>
#include <cstdio>

#include <cstdlib>
#include <memory>
#include <string>

#include "diagnose/motion.h"
#include "diagnose/motion_input.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/sim_stick.h"

namespace {

// What the wait does once its moment comes: nothing, stop the check, or
// unplug the stick.
enum Interrupt { kNone, kStop, kUnplug };
Interrupt g_interrupt = kNone;
IDirectInputDevice2* g_device = nullptr;
bool g_atHalfGain = false; // the moment: during the half-gain push, else during any push
int32_t g_playingAtInterrupt = -1;
int32_t g_waitsAfterInterrupt = 0;
bool g_interrupted = false;

uint32_t GainOf(IDirectInputDevice2* device)
{
    DIPROPDWORD gain = {};
    gain.diph.dwSize = DIPROPDWORD_SIZE;
    gain.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    gain.diph.dwHow = DIPH_DEVICE;
    return device->GetProperty(DIPROP_FFGAIN, &gain.diph) == DI_OK ? gain.dwData : 0xFFFFFFFFu;
}

int32_t AdvanceTheStick(int32_t ms)
{
    if (g_interrupted) g_waitsAfterInterrupt++;
    const bool moment = sim_PlayingCount() > 0 && (!g_atHalfGain || GainOf(g_device) < DI_FFNOMINALMAX);
    if (g_interrupt != kNone && !g_interrupted && moment) {
        g_interrupted = true;
        g_playingAtInterrupt = sim_PlayingCount();
        if (g_interrupt == kStop) return -1;
        sim_SetAttached(0);
    }
    return sim_AdvanceTime(ms);
}

// A hand moves X to 0.3 and lets go, as the kernel tests nudge the PID variant.
int32_t NudgeByHand(void) { return sim_SetStick(0.3f, 0.0f); }

class MotionSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_Reset();
        sim_UseManualClock(0);
        g_interrupt = kNone;
        g_atHalfGain = false;
        g_interrupted = false;
        g_playingAtInterrupt = -1;
        g_waitsAfterInterrupt = 0;
        const DINPUT_BACKEND* backends[] = {sim_Backend()};
        ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
        ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input_, nullptr), DI_OK);
        GUID guid{};
        input_->EnumDevices(
            DIDEVTYPE_JOYSTICK,
            [](const DIDEVICEINSTANCEA* instance, void* context) {
                *static_cast<GUID*>(context) = instance->guidInstance;
                return DIENUM_STOP;
            },
            &guid, DIEDFL_ATTACHEDONLY);
        ASSERT_EQ(input_->CreateDevice(guid, &device_, nullptr), DI_OK);
        ASSERT_EQ(device_->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        ASSERT_EQ(device_->Acquire(), DI_OK);
        g_device = device_;
    }

    void TearDown() override
    {
        if (device_ != nullptr) device_->Release();
        if (input_ != nullptr) input_->Release();
        sim_SetVariant(0);
        sim_Reset();
    }

    IDirectInput* input_ = nullptr;
    IDirectInputDevice2* device_ = nullptr;
    std::unique_ptr<MOTION_RESULT> result_ = std::make_unique<MOTION_RESULT>();
};

TEST_F(MotionSim, EachVariantGetsItsVerdict)
{
    struct Case {
        const char* variant;
        bool nudge;
        int32_t x, y;      // verdicts
        int32_t xInverted; // also after a nudge
        int32_t gainChecked, gainIgnored;
        int32_t springChecked, springDead;
    };
    const Case cases[] = {
        {"", true, MOTION_AS_TOLD, MOTION_AS_TOLD, 0, 1, 0, 1, 0},
        // Every X force of the effects inverted: the spring's pull too, which then pushes outwards.
        {"inverted-x", true, MOTION_INVERTED, MOTION_AS_TOLD, 1, 1, 0, 1, 1},
        // The nudge on X arms the stick for Y as well.
        {"needs-nudge", true, MOTION_AFTER_NUDGE, MOTION_AS_TOLD, 0, 1, 0, 1, 0},
        {"needs-nudge", false, MOTION_DID_NOT_MOVE, MOTION_DID_NOT_MOVE, 0, 0, 0, 0, 0},
        {"inverted-x,needs-nudge", true, MOTION_AFTER_NUDGE, MOTION_AS_TOLD, 1, 1, 0, 1, 1},
        {"ignores-gain", true, MOTION_AS_TOLD, MOTION_AS_TOLD, 0, 1, 1, 1, 0},
        {"dead-spring", true, MOTION_AS_TOLD, MOTION_AS_TOLD, 0, 1, 0, 1, 1},
        {"no-spring", true, MOTION_AS_TOLD, MOTION_AS_TOLD, 0, 1, 0, 0, 0},
        {"no-gain", true, MOTION_AS_TOLD, MOTION_AS_TOLD, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + (c.nudge ? "" : ", not nudged"));
        uint32_t bits = 0;
        ASSERT_EQ(sim_VariantFromText(c.variant, &bits, nullptr, 0), 0);
        sim_Reset();
        sim_SetVariant(bits);
        sim_UseManualClock(0);
        ASSERT_EQ(device_->Acquire(), DI_OK); // the reset let go of it, as a re-plug
        ASSERT_EQ(motion_RunInput(device_, AdvanceTheStick, c.nudge ? NudgeByHand : nullptr, result_.get()), 0);
        const MOTION_RESULT& r = *result_;
        ASSERT_EQ(r.checkable, 1) << r.reason;
        EXPECT_EQ(r.interrupted, 0) << r.reason;
        ASSERT_EQ(r.axisCount, 2);
        const MOTION_AXIS& x = r.axes[0];
        EXPECT_EQ(x.verdict, c.x) << x.plus << " " << x.minus;
        EXPECT_EQ(r.axes[1].verdict, c.y) << r.axes[1].plus << " " << r.axes[1].minus;
        EXPECT_EQ(x.inverted, c.xInverted);
        EXPECT_EQ(x.gainChecked, c.gainChecked);
        EXPECT_EQ(x.gainIgnored, c.gainIgnored) << x.plus << " at half gain " << x.halfGain;
        EXPECT_EQ(x.springChecked, c.springChecked);
        EXPECT_EQ(x.springDead, c.springDead) << x.plus << " with the spring " << x.withSpring;
        EXPECT_EQ(sim_PlayingCount(), 0);
    }
}

TEST_F(MotionSim, StoppingOrUnpluggingEndsEveryForce)
{
    g_interrupt = kStop;
    ASSERT_EQ(motion_RunInput(device_, AdvanceTheStick, nullptr, result_.get()), 0);
    EXPECT_EQ(g_playingAtInterrupt, 1);
    EXPECT_EQ(sim_PlayingCount(), 0);
    EXPECT_EQ(g_waitsAfterInterrupt, 0);
    EXPECT_EQ(result_->interrupted, 1);
    EXPECT_STREQ(result_->reason, "stopped; every force was stopped");
    EXPECT_EQ(result_->axes[0].verdict, MOTION_UNCHECKED);
    // An axis left without a verdict shows no half-measured moves.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    motion_PrintText(result_.get(), "", out);
    std::fclose(out);
    EXPECT_EQ(std::string(text).rfind("X axis: not checked\n", 0), 0u) << text;
    std::free(text);

    g_interrupt = kUnplug;
    g_interrupted = false;
    ASSERT_EQ(motion_RunInput(device_, AdvanceTheStick, nullptr, result_.get()), 0);
    EXPECT_EQ(g_playingAtInterrupt, 1);
    EXPECT_EQ(result_->interrupted, 1);
    EXPECT_STREQ(result_->reason, "stopped: the device went away");
    EXPECT_EQ(g_waitsAfterInterrupt, 0); // the read after the push found it gone
    sim_SetAttached(1);
    EXPECT_EQ(sim_PlayingCount(), 0);
}

TEST_F(MotionSim, HalfGainIsPutBackWhenStopped)
{
    g_interrupt = kStop;
    g_atHalfGain = true;
    ASSERT_EQ(motion_RunInput(device_, AdvanceTheStick, nullptr, result_.get()), 0);
    ASSERT_TRUE(g_interrupted);
    EXPECT_EQ(GainOf(device_), static_cast<uint32_t>(DI_FFNOMINALMAX));
    EXPECT_EQ(result_->axes[0].gainChecked, 0);
}

// Waits that come back late, as a window's timers do while it redraws: the
// long ones 25 ms late.
int32_t LateWait(int32_t ms) { return sim_AdvanceTime(ms >= 300 ? ms + 25 : ms); }

int64_t StickClock(void) { return sim_NowMs(); }

// Runs the whole check with wait, timed by clock (or not); gives X's moves.
void RunWith(IDirectInputDevice2* device, MOTION_WAIT wait, int64_t (*clock)(void), MOTION_RESULT* result)
{
    MOTION_INPUT input = {};
    input.device = device;
    MOTION_RUN run;
    ASSERT_EQ(motion_Start(&run, motion_InputOps(), &input, nullptr, result), 0);
    motion_UseClock(&run, clock);
    for (int32_t ms = motion_Step(&run); ms > 0; ms = motion_Step(&run)) wait(ms);
}

TEST_F(MotionSim, AClockKeepsLateWaitsFromMovingTheReads)
{
    // The simulated stick still swings fast at the end of a push, so a late
    // read would read another move.
    auto exact = std::make_unique<MOTION_RESULT>();
    RunWith(device_, AdvanceTheStick, nullptr, exact.get());
    auto late = std::make_unique<MOTION_RESULT>();
    RunWith(device_, LateWait, nullptr, late.get());
    auto timed = std::make_unique<MOTION_RESULT>();
    RunWith(device_, LateWait, StickClock, timed.get());
    const MOTION_AXIS& x = exact->axes[0];
    EXPECT_GT(std::abs(late->axes[0].plus - x.plus), 10) << "without the clock the reads move";
    EXPECT_NEAR(timed->axes[0].plus, x.plus, 3);
    EXPECT_NEAR(timed->axes[0].minus, x.minus, 3);
    EXPECT_NEAR(timed->axes[0].halfGain, x.halfGain, 3);
    EXPECT_NEAR(timed->axes[0].withSpring, x.withSpring, 3);
}

TEST_F(MotionSim, DeviceThatCannotBeHeldIsNotChecked)
{
    sim_SetAttached(0);
    EXPECT_EQ(motion_RunInput(device_, AdvanceTheStick, nullptr, result_.get()), -1);
    EXPECT_EQ(result_->checkable, 0);
    EXPECT_STREQ(result_->reason, "cannot be checked: the stick is not plugged in");
    EXPECT_EQ(motion_RunInput(nullptr, AdvanceTheStick, nullptr, result_.get()), -1);
    EXPECT_STREQ(result_->reason, "cannot be checked: no device");
}

TEST(SimVariant, WordsAndUnknownWords)
{
    uint32_t bits = 99;
    char unknown[16];
    EXPECT_EQ(sim_VariantFromText(" inverted-x , no-gain,", &bits, unknown, sizeof unknown), 0);
    EXPECT_EQ(bits, SIM_INVERTED_X | SIM_NO_GAIN);
    EXPECT_EQ(sim_VariantFromText(nullptr, &bits, unknown, sizeof unknown), 0);
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(sim_VariantFromText("dead-spring,inverted-y,no-spring", &bits, unknown, sizeof unknown), -1);
    EXPECT_STREQ(unknown, "inverted-y");
    EXPECT_EQ(bits, SIM_DEAD_SPRING | SIM_NO_SPRING); // the known words are kept
    EXPECT_EQ(sim_VariantFromText("needs-nudge-please", &bits, unknown, 8), -1);
    EXPECT_STREQ(unknown, "needs-n"); // cut to the room given
}

} // namespace
