// force_model against the kernel's own player for memoryless devices,
// ff-memless, through two drivers: effects uploaded straight to the device
// with EVIOCSFF and played with EV_FF writes, what reaches the wire recorded
// with its arrival time and compared with the model at some moment of the
// ff-memless timer period before it arrived.
// - Rumble: the Xbox 360 style pad (xpad, ff-memless rumble). force_Rumble
//   must give the motor bytes within one motor step; xpad sends the high
//   byte of each 0..0xFFFF motor level.
// - Constant force: the WingMan Force 3D style stick (hid-logitech's lgff,
//   ff-memless FF_CONSTANT). force_Evaluate's push must give the x and y
//   bytes lgff sends, within the kernel's rounding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "force/force_model.h"
#include "lgff_stick.h"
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

// ---- constant force through lgff -------------------------------------------

// ff-memless combines a constant force as x = sin(direction) * level and
// y = -cos(direction) * level, level the enveloped 16-bit level shifted
// down 8 bits, times gain / 0xFFFF; lgff sends x + 0x7f and y + 0x7f. With
// linux/input.h's directions (0x4000 left, the way the force pushes, as
// force_model reads them) that is the model's push with both signs turned,
// 0x7FFF / 256 steps to full strength.
constexpr float kStepsPerFull = 0x7FFF / 256.0f;

// The kernel's integers: the level cut to 8 bits, the sine to 1/256 of
// full, their product and the gain each truncated, the direction in whole
// degrees. Worked through by hand for every level at the directions and
// gains below (whole degrees, so that only truncation differs), these keep
// its value within 2.3 steps of the exact product.
constexpr float kKernelRounding = 2.5f;

// x and y steps force_Evaluate predicts at sinceUs after the play.
void PredictedForce(const Played& played, int64_t sinceUs, float* x, float* y)
{
    FORCE_PUSH push{0, 0, 0};
    force_Evaluate(&played.effect, played.gain, played.count, sinceUs, nullptr, &push);
    *x = -push.x * kStepsPerFull;
    *y = -push.y * kStepsPerFull;
}

// Whether some moment in [arrival - kLateUs, arrival + kEarlyUs] predicts
// the report within the kernel's rounding.
bool MatchesForce(const Played& played, int64_t arrivalUs, const LGFF_REPORT& report)
{
    for (int64_t t = arrivalUs - kLateUs; t <= arrivalUs + kEarlyUs; t += 500) {
        float x = 0;
        float y = 0;
        PredictedForce(played, t, &x, &y);
        if (std::fabs(x - report.x) <= kKernelRounding && std::fabs(y - report.y) <= kKernelRounding) return true;
    }
    return false;
}

bool HasBit(const unsigned long* bits, int bit)
{
    constexpr int kPerWord = 8 * sizeof(unsigned long);
    return (bits[bit / kPerWord] >> (bit % kPerWord)) & 1ul;
}

class KernelMemlessConstant : public ::testing::Test {
protected:
    static void TearDownTestSuite() { lgff_stick_Unplug(); }

    void SetUp() override
    {
        stick = lgff_stick_Get();
        ASSERT_NE(stick, nullptr);
        fd = open(stick->event_node.c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << stick->event_node;
    }
    void TearDown() override
    {
        if (fd >= 0) {
            WriteEvent(fd, FF_GAIN, 0xFFFF);
            close(fd);
        }
    }

    // Uploads, plays and records one effect; gives the force reports with
    // their microseconds since the play.
    std::vector<std::pair<int64_t, LGFF_REPORT>> Play(const Played& played, int runMs, const char* title)
    {
        std::vector<std::pair<int64_t, LGFF_REPORT>> out;
        ff_effect upload = played.effect;
        upload.id = -1;
        EXPECT_EQ(ioctl(fd, EVIOCSFF, &upload), 0) << title << ": " << errno;
        if (upload.id < 0) return out;
        EXPECT_EQ(WriteEvent(fd, FF_GAIN, played.gain), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lgff_stick_Clear(stick);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(WriteEvent(fd, upload.id, played.count), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
        EXPECT_EQ(ioctl(fd, EVIOCRMFF, upload.id), 0);
        std::printf("  -- %s --\n ", title);
        for (const LGFF_REPORT& r : lgff_stick_Reports(stick)) {
            if (!r.force) continue;
            out.emplace_back(Micros(r.when - start), r);
            std::printf(" %lldms:%d/%d", static_cast<long long>(out.back().first / 1000), r.x, r.y);
        }
        std::printf("\n");
        return out;
    }

    LGFF_STICK* stick = nullptr;
    int fd = -1;
};

TEST_F(KernelMemlessConstant, OffersConstantForceAndGainOnly)
{
    unsigned long bits[(FF_CNT + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
    ASSERT_GE(ioctl(fd, EVIOCGBIT(EV_FF, sizeof bits), bits), 0);
    EXPECT_TRUE(HasBit(bits, FF_CONSTANT));
    EXPECT_TRUE(HasBit(bits, FF_GAIN));
    for (int refused : {FF_RAMP, FF_PERIODIC, FF_RUMBLE, FF_SPRING, FF_AUTOCENTER})
        EXPECT_FALSE(HasBit(bits, refused)) << "bit " << refused;
    // ff-memless has no ramp: the upload fails, as the bits say.
    ff_effect ramp{};
    ramp.type = FF_RAMP;
    ramp.id = -1;
    ramp.replay.length = 100;
    errno = 0;
    EXPECT_EQ(ioctl(fd, EVIOCSFF, &ramp), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(KernelMemlessConstant, EnvelopeDirectionAndGainAsModelled)
{
    struct Case {
        const char* title;
        int16_t level;
        uint16_t direction;
        uint16_t lengthMs;
        ff_envelope envelope; // attack length, attack level, fade length, fade level
        uint16_t gain;
    };
    const Case cases[] = {
        {"135 degrees, attack from 0x1000, fade to 0, gain 0xC000", 0x6000, 0x6000, 600, {200, 0x1000, 300, 0}, 0xC000},
        {"225 degrees, negative, fade to 0x2000, gain 0x9000", -0x5000, 0xA000, 500, {0, 0, 400, 0x2000}, 0x9000},
        {"60 degrees, attack down from 0x7FFF, full gain", 0x3000, 0x2AAB, 400, {300, 0x7FFF, 0, 0}, 0xFFFF},
    };
    for (const Case& c : cases) {
        Played played{};
        played.effect.type = FF_CONSTANT;
        played.effect.direction = c.direction;
        played.effect.replay.length = c.lengthMs;
        played.effect.u.constant.level = c.level;
        played.effect.u.constant.envelope = c.envelope;
        played.gain = c.gain;
        played.count = 1;
        std::vector<std::pair<int64_t, LGFF_REPORT>> reports = Play(played, c.lengthMs + 300, c.title);
        // Start, envelope steps every timer period, the stop.
        ASSERT_GE(reports.size(), 4u) << c.title;
        bool pushed = false;
        for (const auto& [when, report] : reports) {
            float x = 0;
            float y = 0;
            PredictedForce(played, when, &x, &y);
            EXPECT_TRUE(MatchesForce(played, when, report))
                << c.title << ": " << report.x << "/" << report.y << " at " << when / 1000 << " ms; the model gives "
                << x << "/" << y << " then";
            pushed |= report.x != 0 && report.y != 0;
        }
        EXPECT_TRUE(pushed) << c.title << ": no report pushed on both axes";
        EXPECT_EQ(reports.back().second.x, 0) << c.title;
        EXPECT_EQ(reports.back().second.y, 0) << c.title;
    }
}

} // namespace
