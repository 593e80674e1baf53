// The device layer, the feedback layer and the evdev backend against an
// Xbox 360 style pad bound by the kernel's xpad driver, whose force feedback
// is ff-memless rumble: the motor speeds arrive on the pad's OUT endpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"
#include "rumble_pad.h"

namespace {

std::vector<RUMBLE_PACKET> Rumbles(const std::vector<RUMBLE_PACKET>& packets)
{
    std::vector<RUMBLE_PACKET> out;
    for (const RUMBLE_PACKET& p : packets)
        if (p.rumble) out.push_back(p);
    return out;
}

void Print(const char* title, const std::vector<RUMBLE_PACKET>& packets)
{
    std::printf("  -- %s --\n ", title);
    auto first = packets.empty() ? std::chrono::steady_clock::now() : packets.front().when;
    for (const RUMBLE_PACKET& p : Rumbles(packets))
        std::printf(
            " %lldms:%d/%d",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(p.when - first).count()),
            p.strong, p.weak);
    std::printf("\n");
}

// A motor byte for a fraction of full strength: ff-memless drives both motors
// of a rumble pad with a periodic effect's magnitude (0..0xFFFF) and xpad
// sends its high byte. Conversions on the way may cost one step.
void ExpectMotor(int received, double fraction)
{
    int expected = static_cast<int>(fraction * 0xFFFF) >> 8;
    EXPECT_LE(std::abs(received - expected), 1) << "motor " << received << ", expected " << expected;
}

class KernelPad : public ::testing::Test {
protected:
    static void TearDownTestSuite() { rumble_pad_Unplug(); }

    void SetUp() override
    {
        pad = rumble_pad_Get();
        ASSERT_NE(pad, nullptr);
        ejoy_SetReporting(1);
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        for (EJOY_INFO* d = ejoy_InfoFirst(); d != nullptr; d = d->next)
            if (std::strcmp(d->productName, RUMBLE_PAD_NAME) == 0) device = d;
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(ffb_Init(16), 0); // every device gets the effects it can play
        rumble_pad_Clear(pad);
    }
    void TearDown() override
    {
        ffb_Shutdown();
        ejoy_InfoShutdown();
    }

    // Waits for a rumble packet with the motors running, then for the motors
    // to stop (within timeout_ms); gives the packets.
    std::vector<RUMBLE_PACKET> RumbleThenRest(int timeout_ms, const char* title)
    {
        EXPECT_TRUE(rumble_pad_WaitFor(pad, 2000,
                                       [](const std::vector<RUMBLE_PACKET>& packets) {
                                           for (const RUMBLE_PACKET& p : packets)
                                               if (p.rumble && (p.strong > 0 || p.weak > 0)) return true;
                                           return false;
                                       }))
            << title << ": no rumble";
        EXPECT_TRUE(rumble_pad_WaitFor(pad, timeout_ms,
                                       [](const std::vector<RUMBLE_PACKET>& packets) {
                                           std::vector<RUMBLE_PACKET> r = Rumbles(packets);
                                           return !r.empty() && r.back().strong == 0 && r.back().weak == 0;
                                       }))
            << title << ": the motors did not stop";
        std::vector<RUMBLE_PACKET> packets = rumble_pad_Packets(pad);
        Print(title, packets);
        return Rumbles(packets);
    }

    // A fading rumble: starts near strength, never grows, ends at rest.
    void ExpectFading(const std::vector<RUMBLE_PACKET>& rumbles, double strength)
    {
        ASSERT_GE(rumbles.size(), 3u);
        size_t first = 0;
        while (first < rumbles.size() && rumbles[first].strong == 0) ++first;
        ASSERT_LT(first, rumbles.size());
        int top = static_cast<int>(strength * 0xFFFF) >> 8;
        EXPECT_LE(rumbles[first].strong, top + 1);
        EXPECT_GE(rumbles[first].strong, top * 3 / 4); // the fade starts at once
        for (size_t i = first; i < rumbles.size(); ++i) {
            EXPECT_EQ(rumbles[i].strong, rumbles[i].weak); // a periodic effect drives both motors alike
            if (i > first) {
                EXPECT_LE(rumbles[i].strong, rumbles[i - 1].strong);
            }
        }
    }

    RUMBLE_PAD* pad = nullptr;
    EJOY_INFO* device = nullptr;
};

TEST_F(KernelPad, PadIsListedWithForceFeedbackAndOnlyTheKindsItCanPlay)
{
    EXPECT_EQ(device->attached, 1);
    EXPECT_EQ(device->forceFeedback, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), device);
    // Rumble plays periodic effects only: no constant force, spring or ramp.
    EXPECT_EQ(ejoy_EffectFind(device, EJOY_KIND_FORCE), nullptr);
    EXPECT_EQ(ejoy_EffectFind(device, EJOY_KIND_RESISTENCE), nullptr);
    EXPECT_EQ(ejoy_EffectFind(device, EJOY_KIND_TWITCH), nullptr);
    EXPECT_EQ(ejoy_EffectFind(device, EJOY_KIND_JOLT), nullptr);
    EXPECT_NE(ejoy_EffectFind(device, EJOY_KIND_VIBRATE), nullptr);
    EXPECT_NE(ejoy_EffectFind(device, EJOY_KIND_SHOCK), nullptr);
    // Asking again is refused cleanly, never taken for success.
    EXPECT_EQ(ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.0f, 1.0f, nullptr), nullptr);
    EXPECT_NE(std::strstr(ejoy_GetLastResult(), "DIERR_UNSUPPORTED"), nullptr) << ejoy_GetLastResult();
    EXPECT_EQ(ejoy_EffectResistenceCreate(device, "Resistence", EJOY_KIND_RESISTENCE, 1, 1, 1, 1, nullptr), nullptr);
    EXPECT_NE(std::strstr(ejoy_GetLastResult(), "DIERR_UNSUPPORTED"), nullptr) << ejoy_GetLastResult();
}

TEST_F(KernelPad, VibrateRumblesBothMotorsUntilStopped)
{
    EJOY_EFFECT* vibrate = ejoy_EffectFind(device, EJOY_KIND_VIBRATE);
    ASSERT_NE(vibrate, nullptr);
    EXPECT_EQ(ejoy_EffectStart(vibrate), 0) << ejoy_GetLastResult(); // the settings' Vibrate: 0.25
    ASSERT_TRUE(rumble_pad_WaitFor(pad, 2000, [](const std::vector<RUMBLE_PACKET>& packets) {
        for (const RUMBLE_PACKET& p : packets)
            if (p.rumble && p.strong > 0) return true;
        return false;
    }));
    std::vector<RUMBLE_PACKET> rumbles = Rumbles(rumble_pad_Packets(pad));
    Print("Vibrate 0.25", rumble_pad_Packets(pad));
    ExpectMotor(rumbles.back().strong, 0.25);
    ExpectMotor(rumbles.back().weak, 0.25);

    rumble_pad_Clear(pad);
    EXPECT_EQ(ejoy_EffectStop(vibrate), 0);
    EXPECT_TRUE(rumble_pad_WaitFor(pad, 2000, [](const std::vector<RUMBLE_PACKET>& packets) {
        for (const RUMBLE_PACKET& p : packets)
            if (p.rumble && p.strong == 0 && p.weak == 0) return true;
        return false;
    }));
}

TEST_F(KernelPad, ShockRumblesAndFades)
{
    ASSERT_EQ(ffb_QueueShock(1.0f, 500), 0);
    ASSERT_EQ(ffb_Flush(), 0);
    ExpectFading(RumbleThenRest(3000, "Shock 1.0, 500 ms"), 1.0);
}

TEST_F(KernelPad, TwitchAndJoltFallBackToAShock)
{
    // Without a Twitch or Jolt effect the request plays the Shock with
    // strength |(x, y)| / 2 for half the time.
    ASSERT_EQ(ffb_QueueTwitch(0.0f, 1.0f, 600, 1), 0);
    ASSERT_EQ(ffb_Flush(), 0);
    ExpectFading(RumbleThenRest(3000, "Twitch 0, 1, 600 ms as Shock"), 0.5);

    rumble_pad_Clear(pad);
    ASSERT_EQ(ffb_QueueJolt(0.6f, 0.8f, 400, 1), 0);
    ASSERT_EQ(ffb_Flush(), 0);
    ExpectFading(RumbleThenRest(3000, "Jolt 0.6, 0.8, 400 ms as Shock"), 0.5);
}

} // namespace
