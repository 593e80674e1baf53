// The device layer and the evdev backend against a USB force-feedback stick
// of the PID class, bound by the kernel's own usbhid and PID driver. What
// the stick receives is decoded from the reports on the wire (pid_stick.h)
// and compared with what each effect recipe asks for, in the units a
// DirectInput program's device reads: magnitudes -10000..10000, directions
// in hundredths of a degree clockwise from north, times in milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"
#include "platform/dinput/dinput.h"
#include "support/effect_record.h"
#include "kernel_support.h"
#include "pid_stick.h"

namespace {

// The PID class's null duration, "infinite": what an unlimited effect
// arrives as.
constexpr int kInfinite = 0xFFFF;

// DirectInput's polar angle of a cartesian direction (x east, negative y
// north): hundredths of a degree clockwise from north.
int polar(double x, double y)
{
    double degrees = std::atan2(x, -y) * 180.0 / M_PI;
    if (degrees < 0) degrees += 360.0;
    return static_cast<int>(std::lround(degrees * 100.0)) % 36000;
}

// The kernel carries a direction as a 16-bit turn, so an angle may arrive
// one hundredth off.
void ExpectDirection(int received, int expected)
{
    int diff = std::abs(received - expected);
    EXPECT_LE(std::min(diff, 36000 - diff), 1) << "direction " << received << ", expected " << expected;
}

void Print(const char* title, const std::vector<PID_REPORT>& reports)
{
    std::printf("  -- %s --\n", title);
    for (const PID_REPORT& r : reports) {
        std::printf("  %s:", r.name.c_str());
        for (const auto& [k, v] : r.field) std::printf(" %s=%d", k.c_str(), v);
        std::printf("\n");
    }
}

// One effect block as the stick last heard of it: per report name (the
// condition reports per axis, "Set Condition 0" and "Set Condition 1"), the
// latest fields.
std::map<std::string, PID_REPORT> Block(const std::vector<PID_REPORT>& reports, int block)
{
    std::map<std::string, PID_REPORT> state;
    for (const PID_REPORT& r : reports) {
        if (r["block"] != block) continue;
        std::string key = r.name == "Set Condition" ? "Set Condition " + std::to_string(r["axis"]) : r.name;
        state[key] = r;
    }
    return state;
}

// Blocks the stick handed out since the reports were cleared, in order.
std::vector<int> Loaded(const std::vector<PID_REPORT>& reports)
{
    std::vector<int> blocks;
    for (const PID_REPORT& r : pid_stick_Named(reports, "PID Block Load"))
        if (r["status"] == PID_LOAD_SUCCESS) blocks.push_back(r["block"]);
    return blocks;
}

// Our blocks (not the stick's own spring) told to start.
size_t StartedBlocks(const std::vector<PID_REPORT>& reports)
{
    std::set<int> blocks;
    for (const PID_REPORT& r : pid_stick_Named(reports, "Effect Operation"))
        if (r["operation"] == PID_OP_START && r["block"] != 1) blocks.insert(r["block"]);
    return blocks.size();
}

size_t Count(const std::vector<PID_REPORT>& reports, const std::string& name, int block, int operation)
{
    size_t n = 0;
    for (const PID_REPORT& r : pid_stick_Named(reports, name, block))
        if (operation < 0 || r["operation"] == operation) ++n;
    return n;
}

class KernelPid : public ::testing::Test {
protected:
    static void TearDownTestSuite() { pid_stick_Unplug(); }

    void SetUp() override
    {
        stick = pid_stick_Get();
        ASSERT_NE(stick, nullptr);
        pid_stick_SetCapacity(stick, 16);
        pid_stick_Settle(stick); // what the last test's leaving sent
        pid_stick_Clear(stick);
        ejoy_SetReporting(1);
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        for (EJOY_INFO* d = ejoy_InfoFirst(); d != nullptr; d = d->next)
            if (std::strcmp(d->productName, PID_STICK_NAME) == 0) device = d;
        ASSERT_NE(device, nullptr);
        // Opening turns the stick's own centring spring on (block 1); let
        // that pass before the test's own reports.
        ASSERT_TRUE(pid_stick_WaitFor(stick, [](const std::vector<PID_REPORT>& reports) {
            return !pid_stick_Named(reports, "Set Effect", 1).empty() &&
                   !pid_stick_Named(reports, "Effect Operation", 1).empty();
        }));
        opening = pid_stick_Reports(stick);
        pid_stick_Clear(stick);
    }
    void TearDown() override { ejoy_InfoShutdown(); }

    // Starts effect on a cleared record and waits until `starts` of our
    // blocks were told to start; gives the reports of the start.
    std::vector<PID_REPORT> Start(EJOY_EFFECT* effect, size_t starts, const char* title)
    {
        pid_stick_Settle(stick);
        pid_stick_Clear(stick);
        EXPECT_EQ(ejoy_EffectStart(effect), 0) << ejoy_GetLastResult();
        EXPECT_TRUE(pid_stick_WaitFor(stick, [&](const std::vector<PID_REPORT>& reports) {
            return StartedBlocks(reports) >= starts;
        })) << title;
        pid_stick_Settle(stick);
        std::vector<PID_REPORT> reports = pid_stick_Reports(stick);
        Print(title, reports);
        return reports;
    }

    // The block the start loaded (the first when it loaded several) and its
    // state; checks that it was started once.
    std::map<std::string, PID_REPORT> Started(const std::vector<PID_REPORT>& reports, int* block, size_t which = 0)
    {
        std::vector<int> loaded = Loaded(reports);
        EXPECT_GT(loaded.size(), which);
        *block = loaded.size() > which ? loaded[which] : -1;
        std::map<std::string, PID_REPORT> state = Block(reports, *block);
        EXPECT_EQ(state["Effect Operation"]["operation"], PID_OP_START);
        EXPECT_EQ(state["Effect Operation"]["loop_count"], 1);
        EXPECT_EQ(state["Set Effect"]["gain"], 255); // the effect's own gain at full
        return state;
    }

    void ExpectStops(EJOY_EFFECT* effect, const std::vector<int>& blocks)
    {
        pid_stick_Settle(stick);
        pid_stick_Clear(stick);
        EXPECT_EQ(ejoy_EffectStop(effect), 0);
        EXPECT_TRUE(pid_stick_WaitFor(stick, [&](const std::vector<PID_REPORT>& reports) {
            for (int b : blocks)
                if (Count(reports, "Effect Operation", b, PID_OP_STOP) == 0) return false;
            return true;
        }));
    }

    PID_STICK* stick = nullptr;
    EJOY_INFO* device = nullptr;
    std::vector<PID_REPORT> opening; // what opening the stick sent
};

TEST_F(KernelPid, StickIsFoundAndChosenWithItsCentringSpringOn)
{
    EXPECT_EQ(device->attached, 1);
    EXPECT_EQ(device->forceFeedback, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), device);
    // Opening a force-feedback device turns its auto-centre on: the PID
    // driver starts the stick's own spring (block 1) at full strength.
    const std::vector<PID_REPORT>& reports = opening;
    Print("open", reports);
    std::map<std::string, PID_REPORT> spring = Block(reports, 1);
    EXPECT_EQ(spring["Effect Operation"]["operation"], PID_OP_START);
    EXPECT_EQ(spring["Set Effect"]["type"], PID_TYPE_SPRING);
    EXPECT_EQ(spring["Set Effect"]["gain"], 255);
    // The device-wide gain is the user's: opening does not touch it.
    EXPECT_TRUE(pid_stick_Named(reports, "Device Gain").empty());

    // Its state comes through usbhid: X and Y scaled from 0..4095 to
    // 0..65535, buttons 1 and 3 in order.
    ASSERT_EQ(pid_stick_Move(stick, 1024, 4095, 0x05), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        ejoy_InfoPoll(device);
        if (device->y == 65535) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(device->x, std::lround(1024 * 65535.0 / 4095));
    EXPECT_EQ(device->y, 65535);
    EXPECT_EQ(device->buttons, (1u << 0) | (1u << 2));
}

TEST_F(KernelPid, ForceIsAConstantForceAgainstTheStick)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    std::vector<PID_REPORT> reports = Start(force, 1, "Force x 0.3, y 0.4");
    int block = 0;
    auto state = Started(reports, &block);
    EXPECT_EQ(state["Set Effect"]["type"], PID_TYPE_CONSTANT);
    EXPECT_EQ(state["Set Effect"]["duration"], kInfinite);
    ExpectDirection(state["Set Effect"]["direction"], polar(-3000, -4000));
    EXPECT_EQ(state["Set Constant Force"]["magnitude"], 5000);
    // Turning the actuators on leaves the device-wide gain alone.
    EXPECT_TRUE(pid_stick_Named(reports, "Device Gain").empty());

    // A new push on the held device updates the same block.
    ejoy_EffectAsForce(force)->x = -1.0f;
    ejoy_EffectAsForce(force)->y = 0.0f;
    reports = Start(force, 1, "Force x -1, y 0");
    EXPECT_TRUE(Loaded(reports).empty());
    state = Block(reports, block);
    ExpectDirection(state["Set Effect"]["direction"], polar(10000, 0));
    EXPECT_EQ(state["Set Constant Force"]["magnitude"], 10000);
    EXPECT_EQ(state["Effect Operation"]["operation"], PID_OP_START);
    ExpectStops(force, {block});
}

TEST_F(KernelPid, ResistenceIsASpringWithAConditionPerAxis)
{
    float scale = 2.0f;
    EJOY_EFFECT* spring =
        ejoy_EffectResistenceCreate(device, "Resistence", EJOY_KIND_RESISTENCE, 0.5f, 0.5f, 0.25f, 0.1f, &scale);
    ASSERT_NE(spring, nullptr);
    int block = 0;
    auto state = Started(Start(spring, 1, "Resistence 0.5 0.5 0.25 0.1, scale 2"), &block);
    EXPECT_EQ(state["Set Effect"]["type"], PID_TYPE_SPRING);
    EXPECT_EQ(state["Set Effect"]["duration"], kInfinite);
    ExpectDirection(state["Set Effect"]["direction"], polar((10000 + 10000) / 2, (5000 + 2000) / 2));
    // X: negative side R1, positive side R2; Y: R3 and R4.
    const int negative[2] = {10000, 5000}, positive[2] = {10000, 2000};
    for (int axis = 0; axis < 2; ++axis) {
        const PID_REPORT& c = state["Set Condition " + std::to_string(axis)];
        EXPECT_EQ(c["center"], 0) << axis;
        EXPECT_EQ(c["positive_coefficient"], positive[axis]) << axis;
        EXPECT_EQ(c["negative_coefficient"], negative[axis]) << axis;
        EXPECT_EQ(c["positive_saturation"], 10000) << axis; // 0 asks for no limit
        EXPECT_EQ(c["negative_saturation"], 10000) << axis;
        EXPECT_EQ(c["dead_band"], 0) << axis;
    }
    ExpectStops(spring, {block});
}

TEST_F(KernelPid, VibrateIsAnEndlessSine)
{
    EJOY_EFFECT* vibrate = ejoy_EffectVibrateCreate(device, "Vibrate", EJOY_KIND_VIBRATE, 0.25f, nullptr);
    ASSERT_NE(vibrate, nullptr);
    int block = 0;
    auto state = Started(Start(vibrate, 1, "Vibrate 0.25"), &block);
    EXPECT_EQ(state["Set Effect"]["type"], PID_TYPE_SINE);
    EXPECT_EQ(state["Set Effect"]["duration"], kInfinite);
    EXPECT_EQ(state["Set Periodic"]["magnitude"], 2500);
    EXPECT_EQ(state["Set Periodic"]["offset"], 0);
    EXPECT_EQ(state["Set Periodic"]["phase"], 0);
    EXPECT_EQ(state["Set Periodic"]["period"], 50);
    if (state.count("Set Envelope")) { // none asked for: a flat one at most
        EXPECT_EQ(state["Set Envelope"]["attack_time"], 0);
        EXPECT_EQ(state["Set Envelope"]["fade_time"], 0);
    }
    ExpectStops(vibrate, {block});
}

// Twitch and Jolt: a ramp along the kick for half the time, and a fading
// half-strength square buzz for the whole time.
void ExpectKickAndBuzz(std::map<std::string, PID_REPORT> ramp, std::map<std::string, PID_REPORT> buzz, int rampEnd)
{
    EXPECT_EQ(ramp["Set Effect"]["type"], PID_TYPE_RAMP);
    EXPECT_EQ(ramp["Set Effect"]["duration"], 250);
    ExpectDirection(ramp["Set Effect"]["direction"], polar(0, 10000)); // kick from y = -1: south
    EXPECT_EQ(ramp["Set Ramp Force"]["start"], 10000);
    EXPECT_EQ(ramp["Set Ramp Force"]["end"], rampEnd);
    EXPECT_EQ(buzz["Set Effect"]["type"], PID_TYPE_SQUARE);
    EXPECT_EQ(buzz["Set Effect"]["duration"], 500);
    EXPECT_EQ(buzz["Set Periodic"]["magnitude"], 5000);
    EXPECT_EQ(buzz["Set Periodic"]["period"], 50);
    EXPECT_EQ(buzz["Set Envelope"]["attack_level"], 5000);
    EXPECT_EQ(buzz["Set Envelope"]["attack_time"], 0);
    EXPECT_EQ(buzz["Set Envelope"]["fade_level"], 0);
    EXPECT_EQ(buzz["Set Envelope"]["fade_time"], 500);
}

TEST_F(KernelPid, TwitchAndJoltKickWithAFadingBuzz)
{
    struct Case {
        const char* name;
        EJOY_EFFECT* (*create)(EJOY_INFO*, const char*, int32_t, float, float, int32_t, int32_t, const float*);
        int32_t kind;
        int rampEnd;
    } cases[] = {
        {"Twitch 0, -1, 500 ms", ejoy_EffectTwitchCreate, EJOY_KIND_TWITCH, -10000}, // swings to full reverse
        {"Jolt 0, -1, 500 ms", ejoy_EffectJoltCreate, EJOY_KIND_JOLT, 5000},         // eases to half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EJOY_EFFECT* effect = c.create(device, c.name, c.kind, 0.0f, -1.0f, 500, 1, nullptr);
        ASSERT_NE(effect, nullptr);
        std::vector<PID_REPORT> reports = Start(effect, 2, c.name);
        int ramp = 0, buzz = 0;
        auto rampState = Started(reports, &ramp, 0);
        auto buzzState = Started(reports, &buzz, 1);
        ExpectKickAndBuzz(rampState, buzzState, c.rampEnd);
        ExpectStops(effect, {ramp, buzz});
    }
}

TEST_F(KernelPid, ShockIsAFadingSquare)
{
    EJOY_EFFECT* shock = ejoy_EffectShockCreate(device, "Shock", EJOY_KIND_SHOCK, 1.0f, 500, nullptr);
    ASSERT_NE(shock, nullptr);
    int block = 0;
    auto state = Started(Start(shock, 1, "Shock 1.0, 500 ms"), &block);
    EXPECT_EQ(state["Set Effect"]["type"], PID_TYPE_SQUARE);
    EXPECT_EQ(state["Set Effect"]["duration"], 500);
    EXPECT_EQ(state["Set Periodic"]["magnitude"], 10000);
    EXPECT_EQ(state["Set Periodic"]["period"], 50);
    EXPECT_EQ(state["Set Envelope"]["attack_level"], 10000);
    EXPECT_EQ(state["Set Envelope"]["attack_time"], 0);
    EXPECT_EQ(state["Set Envelope"]["fade_level"], 0);
    EXPECT_EQ(state["Set Envelope"]["fade_time"], 500);
}

TEST_F(KernelPid, LeavingFreesEveryBlockItLoaded)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.0f, 1.0f, nullptr);
    EJOY_EFFECT* twitch = ejoy_EffectTwitchCreate(device, "Twitch", EJOY_KIND_TWITCH, 1.0f, 0.0f, -1, 1, nullptr);
    EJOY_EFFECT* shock = ejoy_EffectShockCreate(device, "Shock", EJOY_KIND_SHOCK, 0.5f, -1, nullptr);
    ASSERT_TRUE(force && twitch && shock);
    std::set<int> loaded;
    for (int b : Loaded(Start(force, 1, "Force"))) loaded.insert(b);
    for (int b : Loaded(Start(twitch, 2, "Twitch, unlimited"))) loaded.insert(b);
    for (int b : Loaded(Start(shock, 1, "Shock, unlimited"))) loaded.insert(b);
    EXPECT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded.count(1), 0u); // the stick's own spring is not ours

    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    ejoy_InfoShutdown();
    EXPECT_TRUE(pid_stick_WaitFor(stick, [&](const std::vector<PID_REPORT>& reports) {
        for (int b : loaded)
            if (pid_stick_Named(reports, "PID Block Free", b).empty()) return false;
        return true;
    }));
    std::vector<PID_REPORT> reports = pid_stick_Reports(stick);
    Print("leaving", reports);
    EXPECT_TRUE(pid_stick_Named(reports, "PID Block Free", 1).empty());
}

TEST_F(KernelPid, AFullDeviceGivesDeviceFullAndTheProgramCarriesOn)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.0f, 1.0f, nullptr);
    EJOY_EFFECT* vibrate = ejoy_EffectVibrateCreate(device, "Vibrate", EJOY_KIND_VIBRATE, 0.5f, nullptr);
    ASSERT_TRUE(force && vibrate);

    // No room at all: the download and the implicit one of the parameters
    // are refused, the start fails with the device's answer.
    pid_stick_SetCapacity(stick, 0);
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    EXPECT_EQ(ejoy_EffectStart(force), -1);
    EXPECT_NE(std::strstr(ejoy_GetLastResult(), "DIERR_DEVICEFULL"), nullptr) << ejoy_GetLastResult();
    std::vector<PID_REPORT> refused = pid_stick_Reports(stick);
    Print("Force on a full stick", refused);
    ASSERT_FALSE(pid_stick_Named(refused, "PID Block Load").empty());
    for (const PID_REPORT& r : pid_stick_Named(refused, "PID Block Load")) EXPECT_EQ(r["status"], PID_LOAD_FULL);
    EXPECT_EQ(StartedBlocks(refused), 0u);

    // Room for one: the refused Force is not asked for at every start (a
    // continuous effect starts every tick) but once in EJOY_SLOT_RETRY_SENDS
    // starts, and then it plays.
    pid_stick_SetCapacity(stick, 1);
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    for (int32_t start = 1; start < EJOY_SLOT_RETRY_SENDS; start++) EXPECT_EQ(ejoy_EffectStart(force), -1);
    pid_stick_Settle(stick);
    EXPECT_TRUE(pid_stick_Named(pid_stick_Reports(stick), "PID Block Load").empty());
    int block = 0;
    auto state = Started(Start(force, 1, "Force once there is room for one"), &block);
    EXPECT_EQ(state["Set Constant Force"]["magnitude"], 10000);

    // A second effect finds the stick full: it is refused, and the Force
    // keeps its block and plays on (the device is not given up, which would
    // free every block of ours).
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    EXPECT_EQ(ejoy_EffectStart(vibrate), -1);
    EXPECT_NE(std::strstr(ejoy_GetLastResult(), "DIERR_DEVICEFULL"), nullptr) << ejoy_GetLastResult();
    EXPECT_EQ(ejoy_InfoSlotsFull(device), 1);
    pid_stick_Settle(stick);
    std::vector<PID_REPORT> reports = pid_stick_Reports(stick);
    Print("Vibrate on the full one-block stick", reports);
    ASSERT_FALSE(pid_stick_Named(reports, "PID Block Load").empty());
    EXPECT_EQ(pid_stick_Named(reports, "PID Block Load").front()["status"], PID_LOAD_FULL);
    EXPECT_TRUE(pid_stick_Named(reports, "PID Block Free", block).empty());
    EXPECT_EQ(StartedBlocks(reports), 0u);
}

// The backend alone, with parameters no effect kind sends: a condition with a
// dead band and limits, and times beyond the kernel's 32767 ms.
class KernelPidBackend : public ::testing::Test {
protected:
    static void TearDownTestSuite() { pid_stick_Unplug(); }
    void SetUp() override
    {
        stick = pid_stick_Get();
        ASSERT_NE(stick, nullptr);
        pid_stick_SetCapacity(stick, 16);
        input = kernel_Input();
        ASSERT_NE(input, nullptr);
        std::vector<DIDEVICEINSTANCEA> found = kernel_Find(input, PID_STICK_NAME);
        ASSERT_EQ(found.size(), 1u);
        device = kernel_Open(input, found[0]);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->Acquire(), DI_OK);
    }
    void TearDown() override
    {
        if (effect != nullptr) effect->Release();
        if (device != nullptr) device->Release();
        if (input != nullptr) input->Release();
    }
    // Creates, downloads and starts; gives the block's state on the stick.
    std::map<std::string, PID_REPORT> Play(const GUID& type, DIEFFECT* params, const char* title)
    {
        pid_stick_Settle(stick);
        pid_stick_Clear(stick);
        EXPECT_EQ(device->CreateEffect(type, params, &effect, nullptr), DI_OK);
        if (effect == nullptr) return {};
        EXPECT_EQ(effect->Download(), DI_OK);
        EXPECT_EQ(effect->Start(1, 0), DI_OK);
        EXPECT_TRUE(pid_stick_WaitFor(stick, [](const std::vector<PID_REPORT>& r) { return StartedBlocks(r) >= 1; }));
        pid_stick_Settle(stick);
        std::vector<PID_REPORT> reports = pid_stick_Reports(stick);
        Print(title, reports);
        std::vector<int> loaded = Loaded(reports);
        EXPECT_EQ(loaded.size(), 1u);
        return loaded.empty() ? std::map<std::string, PID_REPORT>{} : Block(reports, loaded[0]);
    }
    PID_STICK* stick = nullptr;
    IDirectInput* input = nullptr;
    IDirectInputDevice2* device = nullptr;
    IDirectInputEffect* effect = nullptr;
};

TEST_F(KernelPidBackend, ConditionLimitsAndDeadBandArriveOnOneScale)
{
    DICONDITION conditions[2] = {{-2500, 3000, -7000, 4000, 6000, 5000}, {0, 10000, 10000, 0, 0, 10000}};
    DieffectRecord params(INFINITE, 0, -1);
    params.Spring(conditions[0], conditions[1]);
    auto state = Play(GUID_Spring, &params.effect, "spring with dead bands");
    const PID_REPORT& x = state["Set Condition 0"];
    EXPECT_EQ(x["center"], -2500);
    EXPECT_EQ(x["positive_coefficient"], 3000);
    EXPECT_EQ(x["negative_coefficient"], -7000);
    EXPECT_EQ(x["positive_saturation"], 4000);
    EXPECT_EQ(x["negative_saturation"], 6000);
    EXPECT_EQ(x["dead_band"], 5000);
    const PID_REPORT& y = state["Set Condition 1"];
    EXPECT_EQ(y["dead_band"], 10000);
    EXPECT_EQ(y["positive_saturation"], 10000);
}

TEST_F(KernelPidBackend, EveryTimeStaysWithinTheKernelsRange)
{
    // 40 s with a 35 s attack and a 36 s fade, and a 40 s period: the kernel
    // takes at most 32767 ms. The effect plays unlimited and the backend
    // stops it on time; the envelope times and the period are limited.
    DieffectRecord params(40000000, 0, -1);
    params.Periodic(10000, 40000000).Envelope(2000, 35000000, 3000, 36000000);
    auto state = Play(GUID_Sine, &params.effect, "40 s sine");
    EXPECT_EQ(state["Set Effect"]["duration"], kInfinite);
    EXPECT_EQ(state["Set Envelope"]["attack_time"], 32767);
    EXPECT_EQ(state["Set Envelope"]["fade_time"], 32767);
    EXPECT_EQ(state["Set Envelope"]["attack_level"], 2000);
    EXPECT_EQ(state["Set Envelope"]["fade_level"], 3000);
    EXPECT_EQ(state["Set Periodic"]["period"], 32767);
    // Polling long before its end leaves it playing.
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    EXPECT_EQ(device->Poll(), DI_OK);
    EXPECT_EQ(Count(pid_stick_Reports(stick), "Effect Operation", -1, PID_OP_STOP), 0u);

    // 32767 ms is still the kernel's to time.
    effect->Release();
    effect = nullptr;
    params.effect.dwDuration = 32767000;
    state = Play(GUID_Sine, &params.effect, "32767 ms sine");
    EXPECT_EQ(state["Set Effect"]["duration"], 32767);
}

TEST_F(KernelPidBackend, ALongEffectIsStoppedOnTimeByThePolls)
{
    // One millisecond more than the kernel takes: unlimited on the stick,
    // stopped by the backend at the first poll after its time, as the
    // program polls ten times a second.
    DieffectRecord params(32768000, 0, -1);
    params.Periodic(5000, 50000);
    auto started = std::chrono::steady_clock::now();
    auto state = Play(GUID_Square, &params.effect, "32768 ms square");
    EXPECT_EQ(state["Set Effect"]["duration"], kInfinite);
    int block = Loaded(pid_stick_Reports(stick)).front();
    auto stopped = [&] { return Count(pid_stick_Reports(stick), "Effect Operation", block, PID_OP_STOP) > 0; };
    while (!stopped() && std::chrono::steady_clock::now() - started < std::chrono::seconds(40)) {
        EXPECT_EQ(device->Poll(), DI_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("  stopped after %lld ms\n", static_cast<long long>(elapsed.count()));
    EXPECT_TRUE(stopped());
    EXPECT_GE(elapsed.count(), 32768);
    EXPECT_LE(elapsed.count(), 32768 + 1000);
}

} // namespace
