// The effect arithmetic, table by table. Every expected value is worked out
// by hand from the effect semantics: the envelope's attack and fade, the
// periodic phase and offset, the ramp from start to end over the duration,
// the condition's dead band and saturation, direction as where the force
// comes from.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dinput/dinput.h"
#include "platform/dinput/ffmath.h"

namespace {

constexpr float kTolerance = 1e-4f;
// Levels in nominal units (0..10000) come back from the kernel's 16-bit
// record: within one of its steps.
constexpr float kKernelStep = 10000.0f / 32767.0f;

DINPUT_EFFECT_PARAMS Params(int32_t type, uint32_t durationUs)
{
    DINPUT_EFFECT_PARAMS p;
    dinput_EffectParamsInit(&p, type);
    p.duration = durationUs;
    p.axisCount = 2;
    p.axes[0] = DIJOFS_X;
    p.axes[1] = DIJOFS_Y;
    p.directionFlags = DIEFF_CARTESIAN;
    return p;
}

TEST(FfmathPhase, OneRuleForPlayingAndFinished)
{
    struct Case {
        uint32_t duration;
        uint32_t iterations;
        int64_t since;
        int32_t phase;
        int64_t tau; // checked while playing
    };
    const Case cases[] = {
        {1000, 1, -1, FFMATH_BEFORE, 0},
        {1000, 1, 0, FFMATH_PLAYING, 0},
        {1000, 1, 999, FFMATH_PLAYING, 999},
        {1000, 1, 1000, FFMATH_FINISHED, 0},
        {1000, 2, 1000, FFMATH_PLAYING, 0}, // second iteration begins
        {1000, 2, 1700, FFMATH_PLAYING, 700},
        {1000, 2, 2000, FFMATH_FINISHED, 0},
        {1000, INFINITE, 100250, FFMATH_PLAYING, 250},
        {INFINITE, 1, 1000000000, FFMATH_PLAYING, 1000000000},
        {4000000000u, 4000000000u, 1000000000000, FFMATH_PLAYING, 0}, // 250 of 4e9 iterations of 4e9 µs played
        {0, 1, 0, FFMATH_FINISHED, 0},                                // nothing to play
        {0, INFINITE, 10, FFMATH_FINISHED, 0},
    };
    for (const Case& c : cases) {
        DINPUT_EFFECT_PARAMS p = Params(DINPUT_EFFECT_CONSTANT, c.duration);
        int64_t tau = -1;
        EXPECT_EQ(ffmath_Phase(&p, c.iterations, c.since, &tau), c.phase)
            << "duration " << c.duration << " since " << c.since << " iterations " << c.iterations;
        if (c.phase == FFMATH_PLAYING) {
            EXPECT_EQ(tau, c.tau) << "since " << c.since;
        }
    }
    EXPECT_EQ(ffmath_Phase(nullptr, 1, 0, nullptr), FFMATH_FINISHED);
}

TEST(FfmathEnvelope, AttackSustainFade)
{
    // Sustain 8000 for 1 s: attack from 2000 over 0.2 s, fade to 0 over the
    // last 0.4 s (from 0.6 s on).
    const DIENVELOPE envelope = {DIENVELOPE_SIZE, 2000, 200000, 0, 400000};
    struct Case {
        int64_t tau;
        uint32_t duration;
        float level;
    };
    const Case cases[] = {
        {0, 1000000, 2000.0f},      {100000, 1000000, 5000.0f},  // half way up: 2000 + 6000 / 2
        {200000, 1000000, 8000.0f}, {600000, 1000000, 8000.0f},  // the fade begins
        {800000, 1000000, 4000.0f},                              // half way down
        {900000, 1000000, 2000.0f}, {900000, INFINITE, 8000.0f}, // unlimited: no fade
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ffmath_Envelope(&envelope, c.tau, c.duration, 8000.0f), c.level, kKernelStep) << "tau " << c.tau;
    }
    // The fading buzz of a Twitch: attack level = sustain, no attack time,
    // fade to 0 over the whole 0.5 s.
    const DIENVELOPE buzz = {DIENVELOPE_SIZE, 5000, 0, 0, 500000};
    EXPECT_NEAR(ffmath_Envelope(&buzz, 0, 500000, 5000.0f), 5000.0f, kKernelStep);
    EXPECT_NEAR(ffmath_Envelope(&buzz, 125000, 500000, 5000.0f), 3750.0f, kKernelStep);
    EXPECT_NEAR(ffmath_Envelope(&buzz, 400000, 500000, 5000.0f), 1000.0f, kKernelStep);
    EXPECT_EQ(ffmath_Envelope(nullptr, 0, 500000, 5000.0f), 5000.0f);
}

TEST(FfmathLevel, ConstantRampAndPeriodicShapes)
{
    struct Case {
        const char* what;
        DINPUT_EFFECT_PARAMS params;
        int64_t tau;
        float level;
    };
    DINPUT_EFFECT_PARAMS constant = Params(DINPUT_EFFECT_CONSTANT, INFINITE);
    constant.constant.lMagnitude = -3000;
    DINPUT_EFFECT_PARAMS halfGain = constant;
    halfGain.gain = 5000;
    DINPUT_EFFECT_PARAMS ramp = Params(DINPUT_EFFECT_RAMP, 250000);
    ramp.ramp = {10000, -10000};
    DINPUT_EFFECT_PARAMS endlessRamp = ramp;
    endlessRamp.duration = INFINITE;
    DINPUT_EFFECT_PARAMS square = Params(DINPUT_EFFECT_SQUARE, INFINITE);
    square.periodic = {5000, 0, 0, 50000};
    DINPUT_EFFECT_PARAMS squareHalfPhase = square;
    squareHalfPhase.periodic.dwPhase = 18000;
    DINPUT_EFFECT_PARAMS sine = Params(DINPUT_EFFECT_SINE, INFINITE);
    sine.periodic = {10000, 0, 0, 40000};
    DINPUT_EFFECT_PARAMS sineQuarterPhase = sine;
    sineQuarterPhase.periodic.dwPhase = 9000;
    DINPUT_EFFECT_PARAMS sineOffset = sine;
    sineOffset.periodic = {4000, 2000, 0, 40000};
    // Twitch buzz: square of half strength 5000 over 1 s, fading to nothing.
    DINPUT_EFFECT_PARAMS buzz = Params(DINPUT_EFFECT_SQUARE, 1000000);
    buzz.periodic = {5000, 0, 0, 50000};
    buzz.hasEnvelope = 1;
    buzz.envelope = {DIENVELOPE_SIZE, 5000, 0, 0, 1000000};
    // Ramp under an envelope: sustain is the larger end (8000).
    DINPUT_EFFECT_PARAMS rampEnvelope = Params(DINPUT_EFFECT_RAMP, 1000000);
    rampEnvelope.ramp = {8000, 4000};
    rampEnvelope.hasEnvelope = 1;
    rampEnvelope.envelope = {DIENVELOPE_SIZE, 0, 500000, 0, 0};
    DINPUT_EFFECT_PARAMS spring = Params(DINPUT_EFFECT_SPRING, INFINITE);

    const Case cases[] = {
        {"constant", constant, 0, -0.3f},
        {"constant at half gain", halfGain, 123456, -0.15f},
        {"ramp start", ramp, 0, 1.0f},
        {"ramp quarter", ramp, 62500, 0.5f},
        {"ramp middle", ramp, 125000, 0.0f},
        {"ramp three quarters", ramp, 187500, -0.5f},
        {"unlimited ramp stays at start", endlessRamp, 5000000, 1.0f},
        {"square first half", square, 0, 0.5f},
        {"square end of first half", square, 24999, 0.5f},
        {"square second half", square, 25000, -0.5f},
        {"square next period", square, 50000, 0.5f},
        {"square with half-period phase", squareHalfPhase, 0, -0.5f},
        {"sine quarter period", sine, 10000, 1.0f},
        {"sine half period", sine, 20000, 0.0f},
        {"sine three quarters", sine, 30000, -1.0f},
        {"sine with quarter phase", sineQuarterPhase, 0, 1.0f},
        {"sine with offset", sineOffset, 10000, 0.6f},
        {"sine with offset, trough", sineOffset, 30000, -0.2f},
        {"buzz half way: up, half faded", buzz, 500000, 0.25f},
        {"buzz at 0.775 s: down, faded to 0.225", buzz, 775000, -0.1125f},
        {"ramp under attack, quarter way", rampEnvelope, 250000, 0.7f * 0.5f},
        {"spring has no level of its own", spring, 0, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ffmath_Level(&c.params, c.tau), c.level, kTolerance) << c.what;
    }
    EXPECT_EQ(ffmath_Level(nullptr, 0), 0.0f);
}

TEST(FfmathDirection, WhereTheForceComesFrom)
{
    struct Case {
        uint32_t flags;
        uint32_t axisCount;
        int32_t d0;
        int32_t d1;
        float ux;
        float uy;
    };
    const Case cases[] = {
        {DIEFF_CARTESIAN, 2, -3000, -4000, -0.6f, -0.8f},
        {DIEFF_CARTESIAN, 2, 10000, 0, 1.0f, 0.0f},
        {DIEFF_CARTESIAN, 2, 0, 0, 0.0f, -1.0f},   // none: north
        {DIEFF_POLAR, 2, 0, 0, 0.0f, -1.0f},       // north
        {DIEFF_POLAR, 2, 9000, 0, 1.0f, 0.0f},     // east
        {DIEFF_POLAR, 2, 18000, 0, 0.0f, 1.0f},    // south
        {DIEFF_SPHERICAL, 2, 9000, 0, 0.0f, 1.0f}, // from +X a quarter turn toward +Y
        {DIEFF_CARTESIAN, 1, -5, 0, -1.0f, 0.0f},  // one axis: the sign picks the side
    };
    for (const Case& c : cases) {
        DINPUT_EFFECT_PARAMS p = Params(DINPUT_EFFECT_CONSTANT, INFINITE);
        p.directionFlags = c.flags;
        p.axisCount = c.axisCount;
        p.direction[0] = c.d0;
        p.direction[1] = c.d1;
        float ux = 9.0f;
        float uy = 9.0f;
        ASSERT_EQ(ffmath_Direction(&p, &ux, &uy), 0);
        EXPECT_NEAR(ux, c.ux, kTolerance) << c.flags << " " << c.d0 << "," << c.d1;
        EXPECT_NEAR(uy, c.uy, kTolerance) << c.flags << " " << c.d0 << "," << c.d1;
    }
    float ux = 0.0f;
    EXPECT_EQ(ffmath_Direction(nullptr, &ux, &ux), -1);
}

TEST(FfmathCondition, DeadBandCoefficientsAndSaturation)
{
    struct Case {
        DICONDITION condition; // offset, +coefficient, -coefficient, +saturation, -saturation, dead band
        float position;
        float force;
    };
    const Case cases[] = {
        {{0, 10000, 10000, 0, 0, 0}, 0.5f, -5000.0f}, // pulls back toward the centre
        {{0, 10000, 10000, 0, 0, 0}, -0.5f, 5000.0f},
        {{0, 10000, 10000, 0, 0, 1000}, 0.05f, 0.0f},    // inside the dead band
        {{0, 10000, 10000, 0, 0, 1000}, 0.5f, -4000.0f}, // displacement beyond the band only
        {{0, 10000, 10000, 0, 0, 1000}, -0.5f, 4000.0f},
        {{0, 10000, 10000, 3000, 0, 0}, 0.5f, -3000.0f}, // positive side saturates
        {{0, 10000, 10000, 3000, 0, 0}, -0.5f, 5000.0f}, // negative side: no limit
        {{0, 10000, 10000, 0, 0, 0}, 1.0f, -10000.0f},   // saturation 0: full strength
        {{2000, 10000, 10000, 0, 0, 0}, 0.2f, 0.0f},     // at the offset
        {{2000, 10000, 10000, 0, 0, 0}, 0.7f, -5000.0f},
        {{0, 4000, 8000, 0, 0, 0}, 0.5f, -2000.0f}, // each side its own coefficient
        {{0, 4000, 8000, 0, 0, 0}, -0.5f, 4000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ffmath_Condition(&c.condition, c.position), c.force, kKernelStep)
            << "offset " << c.condition.lOffset << " band " << c.condition.lDeadBand << " position " << c.position;
    }
    EXPECT_EQ(ffmath_Condition(nullptr, 0.5f), 0.0f);
}

TEST(FfmathForce, EffectsPushTheWayTheirDirectionPointsAway)
{
    // A full constant force from the west (-1, 0) pushes toward +X.
    DINPUT_EFFECT_PARAMS constant = Params(DINPUT_EFFECT_CONSTANT, INFINITE);
    constant.constant.lMagnitude = 10000;
    constant.direction[0] = -1;
    // A Twitch's kick: coming from (-3000, -4000), magnitude 5000, ramp to
    // full reverse over 0.25 s: pushes toward (0.6, 0.8) at half strength,
    // then swings back.
    DINPUT_EFFECT_PARAMS kick = Params(DINPUT_EFFECT_RAMP, 250000);
    kick.ramp = {5000, -5000};
    kick.direction[0] = -3000;
    kick.direction[1] = -4000;
    // Springs on both axes at full strength.
    DINPUT_EFFECT_PARAMS spring = Params(DINPUT_EFFECT_SPRING, INFINITE);
    spring.conditionCount = 2;
    spring.condition[0] = {0, 10000, 10000, 0, 0, 0};
    spring.condition[1] = {0, 10000, 10000, 0, 0, 0};

    struct Case {
        const char* what;
        const DINPUT_EFFECT_PARAMS* params;
        int64_t since;
        float px, py;
        int32_t phase;
        float fx, fy, level;
    };
    const Case cases[] = {
        {"constant from the west", &constant, 0, 0.0f, 0.0f, FFMATH_PLAYING, 1.0f, 0.0f, 1.0f},
        {"kick at its start", &kick, 0, 0.0f, 0.0f, FFMATH_PLAYING, 0.3f, 0.4f, 0.5f},
        {"kick at 3/4 of its ramp", &kick, 187500, 0.0f, 0.0f, FFMATH_PLAYING, -0.15f, -0.2f, -0.25f},
        {"kick over", &kick, 250000, 0.0f, 0.0f, FFMATH_FINISHED, 0.0f, 0.0f, 0.0f},
        {"kick not yet started", &kick, -5, 0.0f, 0.0f, FFMATH_BEFORE, 0.0f, 0.0f, 0.0f},
        {"spring pulls back", &spring, 0, 0.5f, -0.25f, FFMATH_PLAYING, -0.5f, 0.25f, 0.559017f},
    };
    for (const Case& c : cases) {
        float fx = 9.0f;
        float fy = 9.0f;
        float level = 9.0f;
        EXPECT_EQ(ffmath_Force(c.params, 1, c.since, c.px, c.py, &fx, &fy, &level), c.phase) << c.what;
        EXPECT_NEAR(fx, c.fx, kTolerance) << c.what;
        EXPECT_NEAR(fy, c.fy, kTolerance) << c.what;
        EXPECT_NEAR(level, c.level, kTolerance) << c.what;
    }
    float fx = 0.0f;
    EXPECT_EQ(ffmath_Force(&constant, 1, 0, 0.0f, 0.0f, &fx, nullptr, nullptr), FFMATH_FINISHED);
}

} // namespace
