// force_model's rumble projection against the kernel's own player: effects
// uploaded straight to the Xbox 360 style pad (xpad, whose force feedback is
// ff-memless rumble) with EVIOCSFF and played with EV_FF writes; the motor
// bytes the pad receives, with their times, must equal what force_Rumble
// predicts within one motor step, at some moment of the ff-memless timer
// period before each packet arrived. xpad sends the high byte of each
// 0..0xFFFF motor level.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "force/force_model.h"
#include "rumble_pad.h"

namespace {

using Clock = std::chrono::steady_clock;

// A packet carries the level of a moment at most one ff-memless timer period
// before it arrived. The kernel's clock runs in jiffies (4 ms at Debian's
// 250 Hz): its play may count from the tick before ours, and its
// milliseconds are whole jiffies, so its moment may also lie up to two
// jiffies after the arrival by our clock.
constexpr int64_t kLateUs = FORCE_MEMLESS_PERIOD_MS * 1000;
constexpr int64_t kEarlyUs = 8000;

struct Played {
    ff_effect effect;
    uint16_t gain;
    int32_t count;
};

int64_t Micros(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

int WriteEvent(int fd, uint16_t code, int32_t value)
{
    input_event event{};
    event.type = EV_FF;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event) ? 0 : -1;
}

// Motor bytes force_Rumble predicts at sinceUs after the play.
void Predicted(const Played& played, int64_t sinceUs, int* strong, int* weak)
{
    FORCE_MOTORS motors{0, 0};
    force_Rumble(&played.effect, played.gain, played.count, sinceUs, &motors);
    *strong = static_cast<int>(motors.strong >> 8);
    *weak = static_cast<int>(motors.weak >> 8);
}

// Whether some moment in [arrival - kLateUs, arrival + kEarlyUs] predicts
// the packet within one motor step.
bool Matches(const Played& played, int64_t arrivalUs, const RUMBLE_PACKET& packet)
{
    for (int64_t t = arrivalUs - kLateUs; t <= arrivalUs + kEarlyUs; t += 500) {
        int strong = 0;
        int weak = 0;
        Predicted(played, t, &strong, &weak);
        if (std::abs(strong - packet.strong) <= 1 && std::abs(weak - packet.weak) <= 1) return true;
    }
    return false;
}

class KernelMemless : public ::testing::Test {
protected:
    static void TearDownTestSuite() { rumble_pad_Unplug(); }

    void SetUp() override
    {
        pad = rumble_pad_Get();
        ASSERT_NE(pad, nullptr);
        fd = open(pad->event_node.c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << pad->event_node;
    }
    void TearDown() override
    {
        if (fd >= 0) {
            WriteEvent(fd, FF_GAIN, 0xFFFF);
            close(fd);
        }
    }

    // Uploads, plays and records one effect; gives the rumble packets with
    // their microseconds since the play.
    std::vector<std::pair<int64_t, RUMBLE_PACKET>> Play(const Played& played, int runMs, const char* title)
    {
        std::vector<std::pair<int64_t, RUMBLE_PACKET>> out;
        ff_effect upload = played.effect;
        upload.id = -1;
        EXPECT_EQ(ioctl(fd, EVIOCSFF, &upload), 0) << title << ": " << errno;
        if (upload.id < 0) return out;
        EXPECT_EQ(WriteEvent(fd, FF_GAIN, played.gain), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the gain's own packet, if any, passes
        rumble_pad_Clear(pad);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(WriteEvent(fd, upload.id, played.count), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
        EXPECT_EQ(ioctl(fd, EVIOCRMFF, upload.id), 0);
        std::printf("  -- %s --\n ", title);
        for (const RUMBLE_PACKET& p : rumble_pad_Packets(pad)) {
            if (!p.rumble) continue;
            out.emplace_back(Micros(p.when - start), p);
            std::printf(" %lldms:%d/%d", static_cast<long long>(out.back().first / 1000), p.strong, p.weak);
        }
        std::printf("\n");
        return out;
    }

    // Every packet as predicted; at least minimum packets, the last at rest.
    void ExpectAsModelled(const Played& played, int runMs, size_t minimum, const char* title)
    {
        std::vector<std::pair<int64_t, RUMBLE_PACKET>> packets = Play(played, runMs, title);
        ASSERT_GE(packets.size(), minimum) << title;
        for (const auto& [when, packet] : packets) {
            int strong = 0;
            int weak = 0;
            Predicted(played, when, &strong, &weak);
            EXPECT_TRUE(Matches(played, when, packet))
                << title << ": " << packet.strong << "/" << packet.weak << " at " << when / 1000
                << " ms; the model gives " << strong << "/" << weak << " then";
        }
        EXPECT_EQ(packets.back().second.strong, 0) << title;
        EXPECT_EQ(packets.back().second.weak, 0) << title;
    }

    RUMBLE_PAD* pad = nullptr;
    int fd = -1;
};

ff_effect Periodic(uint16_t waveform, int16_t magnitude, uint16_t lengthMs)
{
    ff_effect e{};
    e.type = FF_PERIODIC;
    e.direction = 0x6000; // between left and up: not along an axis
    e.replay.length = lengthMs;
    e.u.periodic.waveform = waveform;
    e.u.periodic.magnitude = magnitude;
    e.u.periodic.period = 40;
    e.u.periodic.offset = 0x1000;
    e.u.periodic.phase = 0x2000;
    return e;
}

TEST_F(KernelMemless, EveryWaveformWithEnvelopeDirectionAndGain)
{
    struct Case {
        const char* title;
        uint16_t waveform;
        int16_t magnitude;
        uint16_t lengthMs;
        ff_envelope envelope; // attack length, attack level, fade length, fade level
        uint16_t gain;
    };
    const Case cases[] = {
        {"sine: attack from 0x1000, fade to 0, gain 0xC000", FF_SINE, 0x6000, 600, {200, 0x1000, 300, 0}, 0xC000},
        {"triangle: fade to 0x1000, full gain", FF_TRIANGLE, 0x7FFF, 500, {0, 0, 400, 0x1000}, 0xFFFF},
        {"square: negative, attack down from 0x7FFF, gain 0x9000",
         FF_SQUARE,
         -0x5000,
         400,
         {300, 0x7FFF, 0, 0},
         0x9000},
    };
    for (const Case& c : cases) {
        Played played{Periodic(c.waveform, c.magnitude, c.lengthMs), c.gain, 1};
        played.effect.u.periodic.envelope = c.envelope;
        // Start, envelope steps every timer period, the stop.
        ExpectAsModelled(played, c.lengthMs + 300, 4, c.title);
    }
}

TEST_F(KernelMemless, RumbleWithDelayRepeatsAndGain)
{
    Played played{};
    played.effect.type = FF_RUMBLE;
    played.effect.direction = 0x6000;
    played.effect.replay.length = 250;
    played.effect.replay.delay = 150;
    played.effect.u.rumble = {0xC000, 0x4000};
    played.gain = 0x8000;
    played.count = 2;
    std::vector<std::pair<int64_t, RUMBLE_PACKET>> packets = Play(played, 2 * 400 + 300, "rumble, 150 ms delay, twice");
    // Both plays start and stop: running, rest, running, rest.
    ASSERT_GE(packets.size(), 4u);
    int starts = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& [when, packet] = packets[i];
        EXPECT_TRUE(Matches(played, when, packet)) << packet.strong << "/" << packet.weak << " at " << when / 1000;
        if (packet.strong > 0 && (i == 0 || packets[i - 1].second.strong == 0)) ++starts;
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(packets.back().second.strong, 0);
}

TEST_F(KernelMemless, WhatTheModelRefusesTheKernelRefuses)
{
    // A rumble driver gets periodic sine, triangle and square from
    // ff-memless, nothing else: constant, ramp, conditions and the saw waves
    // cannot be uploaded, and force_Rumble refuses them too.
    std::vector<ff_effect> refused;
    const uint16_t types[] = {FF_CONSTANT, FF_RAMP, FF_SPRING, FF_DAMPER, FF_FRICTION, FF_INERTIA};
    for (uint16_t type : types) {
        ff_effect e{};
        e.type = type;
        e.replay.length = 100;
        refused.push_back(e);
    }
    refused.push_back(Periodic(FF_SAW_UP, 0x4000, 100));
    refused.push_back(Periodic(FF_SAW_DOWN, 0x4000, 100));
    for (const ff_effect& e : refused) {
        ff_effect upload = e;
        upload.id = -1;
        errno = 0;
        EXPECT_EQ(ioctl(fd, EVIOCSFF, &upload), -1) << "type " << e.type << " wave " << e.u.periodic.waveform;
        EXPECT_EQ(errno, EINVAL);
        FORCE_MOTORS motors{0, 0};
        EXPECT_EQ(force_Rumble(&e, 0xFFFF, 1, 0, &motors), -1) << "type " << e.type;
    }
}

} // namespace
