// The words of an effect: each expected line is written out by hand from
// linux/input.h's units (levels of 0x7FFF, rumble and condition limits of
// 0xFFFF, directions as a 16-bit turn with 0x4000 "left").
#include "virtual/vdesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Describe(const ff_effect& effect)
{
    char text[VDESC_BYTES];
    EXPECT_GT(vdesc_Effect(&effect, text, sizeof text), 0);
    return text;
}

TEST(Vdesc, PeriodicInKernelUnitsAndWords)
{
    ff_effect effect{};
    effect.type = FF_PERIODIC;
    effect.direction = 0x4000;
    effect.replay.length = 2000;
    effect.u.periodic.waveform = FF_SINE;
    effect.u.periodic.period = 100;
    effect.u.periodic.magnitude = 0x4000;
    effect.u.periodic.offset = -0x8000;
    effect.u.periodic.phase = 0x1000;
    effect.u.periodic.envelope.attack_length = 250;
    effect.u.periodic.envelope.attack_level = 0x7FFF;
    EXPECT_EQ(Describe(effect),
              "periodic sine: period 100 ms, magnitude 16384 (50 %), offset -32768 (-100 %), phase 4096 (22.5 deg); "
              "envelope: attack 250 ms from 32767 (100 %), fade 0 ms to 0 (0 %); direction 0x4000 (90 deg, left); "
              "length 2000 ms, delay 0 ms; trigger button 0, interval 0 ms");
}

TEST(Vdesc, EveryTypeSaysItsOwnFields)
{
    ff_effect rumble{};
    rumble.type = FF_RUMBLE;
    rumble.u.rumble.strong_magnitude = 0x8000;
    rumble.u.rumble.weak_magnitude = 0xFFFF;
    rumble.direction = 0xC000;
    EXPECT_EQ(Describe(rumble), "rumble: strong 32768 (50 %), weak 65535 (100 %); direction 0xc000 (270 deg, right); "
                                "length 0 ms (no end), delay 0 ms; trigger button 0, interval 0 ms");

    ff_effect spring{};
    spring.type = FF_SPRING;
    spring.u.condition[0] = {0xFFFF, 0x7FFF, 0x7FFF, -0x4000, 0x1000, 100};
    spring.replay = {500, 20};
    spring.trigger = {BTN_TRIGGER, 100};
    EXPECT_EQ(Describe(spring),
              "spring: x: right saturation 65535 (100 %), left saturation 32767 (50 %), right coefficient 32767 "
              "(100 %), left coefficient -16384 (-50 %), dead band 4096 (6 %), centre 100 (0 %); y: right saturation "
              "0 (0 %), left saturation 0 (0 %), right coefficient 0 (0 %), left coefficient 0 (0 %), dead band 0 "
              "(0 %), centre 0 (0 %); direction 0x0000 (0 deg, down); length 500 ms, delay 20 ms; trigger button "
              "288, interval 100 ms");

    ff_effect ramp{};
    ramp.type = FF_RAMP;
    ramp.u.ramp.start_level = -0x2000;
    ramp.u.ramp.end_level = 0x7FFF;
    ramp.direction = 0x8000;
    EXPECT_EQ(Describe(ramp).find("ramp: start -8192 (-25 %), end 32767 (100 %); envelope: attack 0 ms from 0 (0 %)"),
              0u);
    EXPECT_NE(Describe(ramp).find("direction 0x8000 (180 deg, up)"), std::string::npos);

    ff_effect odd{};
    odd.type = 0x7E;
    EXPECT_EQ(Describe(odd).find("type 0x7e (unknown); direction 0x0000 (0 deg, down)"), 0u);

    ff_effect periodic{};
    periodic.type = FF_PERIODIC;
    periodic.u.periodic.waveform = FF_CUSTOM;
    periodic.u.periodic.custom_len = 6;
    EXPECT_NE(Describe(periodic).find("custom: period 0 ms (none)"), std::string::npos);
    EXPECT_NE(Describe(periodic).find("6 custom values"), std::string::npos);
}

TEST(Vdesc, SmallBuffersAreCutAndTerminated)
{
    ff_effect effect{};
    effect.type = FF_CONSTANT;
    char text[12];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(vdesc_Effect(&effect, text, sizeof text), 11);
    EXPECT_STREQ(text, "constant: 0");
    EXPECT_EQ(vdesc_Effect(nullptr, text, sizeof text), -1);
    EXPECT_EQ(vdesc_Effect(&effect, text, 0), -1);
}

TEST(Vdesc, NamesAndKernelNumbersGoBothWays)
{
    const struct {
        const char* name;
        int32_t type;
    } types[] = {{"constant", 0x52}, {"periodic", 0x51}, {"ramp", 0x57},    {"spring", 0x53},
                 {"friction", 0x54}, {"damper", 0x55},   {"inertia", 0x56}, {"rumble", 0x50}};
    for (const auto& row : types) {
        EXPECT_STREQ(vdesc_TypeName(static_cast<uint16_t>(row.type)), row.name);
        EXPECT_EQ(vdesc_TypeFromName(row.name), row.type);
    }
    const struct {
        const char* name;
        int32_t waveform;
    } waveforms[] = {{"square", 0x58}, {"triangle", 0x59}, {"sine", 0x5a},
                     {"saw_up", 0x5b}, {"saw_down", 0x5c}, {"custom", 0x5d}};
    for (const auto& row : waveforms) {
        EXPECT_STREQ(vdesc_WaveformName(static_cast<uint16_t>(row.waveform)), row.name);
        EXPECT_EQ(vdesc_WaveformFromName(row.name), row.waveform);
    }
    EXPECT_EQ(vdesc_TypeName(0x60), nullptr);
    EXPECT_EQ(vdesc_TypeFromName("sine"), -1);
    EXPECT_EQ(vdesc_WaveformFromName(nullptr), -1);
}

} // namespace
