// The force of every kernel effect, table by table. Expected values are
// worked out by hand from linux/input.h's units (levels of 0x7FFF / -0x8000
// are full strength, times in milliseconds, direction as a 16-bit turn with
// 0x0000 pushing down and 0x4000 left) and, for the rumble projection, from
// ff-memless's arithmetic: rumble magnitude * gain / 0xFFFF; a periodic
// effect's enveloped |magnitude| * gain / 0x7FFF on both motors.
#include <gtest/gtest.h>

#include <cmath>

#include "force/force_model.h"

namespace {

// Absolute tolerance on levels and pushes given as fractions of full strength.
constexpr float kTolerance = 1e-4f;

// A kernel level as a fraction of full strength.
float Steps(float steps) { return steps / (steps < 0.0f ? 32768.0f : 32767.0f); }

ff_effect Effect(uint16_t type, uint16_t lengthMs)
{
    // Value-initialised, so delay, direction, trigger and the whole union start at zero.
    ff_effect e{};
    e.type = type;
    e.replay.length = lengthMs;
    return e;
}

ff_effect Periodic(uint16_t waveform, int16_t magnitude, uint16_t periodMs)
{
    // Length 0, which the phase and ramp cases below treat as unlimited. Phase, offset and
    // envelope stay zero.
    ff_effect e = Effect(FF_PERIODIC, 0);
    e.u.periodic.waveform = waveform;
    e.u.periodic.magnitude = magnitude;
    e.u.periodic.period = periodMs;
    return e;
}

ff_condition_effect Condition(int16_t coeff, uint16_t deadband = 0, uint16_t saturation = 0xFFFF)
{
    // In linux/input.h field order: right and left saturation, right and left coefficient, dead
    // band, centre. Both sides share one coefficient and one saturation, and the centre is 0.
    return ff_condition_effect{saturation, saturation, coeff, coeff, deadband, 0};
}

// since and tau are in microseconds. Each play lasts delay plus length, 20000 + 100000 = 120000
// µs, so two plays end at 240000. At 150000 the second play has passed its delay at 140000, giving
// tau 10000. A length of 0 with count 1 plays forever once the delay is over.
TEST(ForcePhase, DelayLengthAndCount)
{
    // 20 ms delay, 100 ms length, two plays: each play waits its delay again.
    ff_effect twice = Effect(FF_CONSTANT, 100);
    twice.replay.delay = 20;
    ff_effect endless = Effect(FF_CONSTANT, 0);
    endless.replay.delay = 20;
    struct Case {
        const ff_effect* effect;
        int32_t count;
        int64_t since;
        int32_t phase;
        int64_t tau;
    };
    const Case cases[] = {
        {&twice, 2, -1, FORCE_BEFORE, 0},
        {&twice, 2, 0, FORCE_DELAYED, 0},
        {&twice, 2, 19999, FORCE_DELAYED, 0},
        {&twice, 2, 20000, FORCE_PLAYING, 0},
        {&twice, 2, 119999, FORCE_PLAYING, 99999},
        {&twice, 2, 120000, FORCE_DELAYED, 0}, // the second play's delay
        {&twice, 2, 150000, FORCE_PLAYING, 10000},
        {&twice, 2, 240000, FORCE_FINISHED, 0},
        {&twice, 1, 120000, FORCE_FINISHED, 0},
        {&twice, 0, 30000, FORCE_FINISHED, 0}, // a count of 0 stops
        {&endless, 1, 1000000000, FORCE_PLAYING, 1000000000 - 20000},
        {&endless, 1, 10000, FORCE_DELAYED, 0},
    };
    for (const Case& c : cases) {
        // tau starts at -1 and is only checked when the phase is PLAYING.
        int64_t tau = -1;
        EXPECT_EQ(force_Phase(c.effect, c.count, c.since, &tau), c.phase) << "since " << c.since;
        if (c.phase == FORCE_PLAYING) {
            EXPECT_EQ(tau, c.tau) << "since " << c.since;
        }
    }
    // A null effect reports FINISHED even with a null tau pointer.
    EXPECT_EQ(force_Phase(nullptr, 1, 0, nullptr), FORCE_FINISHED);
}

// Level is the fraction of full strength tau µs into the play. A ramp moves linearly from start to
// end over its length, so 25000 of 100000 gives 32767 - 65535/4. Square is +magnitude in the first
// half of its period and -magnitude in the second. Triangle and sine start at 0 and peak at a
// quarter. Saw up starts at -magnitude, saw down at +magnitude. Phase 0x4000 moves the sine's peak
// to the start, and offset is added, so the trough becomes -16384 + 8192.
TEST(ForceLevel, ConstantRampAndEveryWaveform)
{
    ff_effect constant = Effect(FF_CONSTANT, 0);
    constant.u.constant.level = -16384;
    ff_effect ramp = Effect(FF_RAMP, 100);
    ramp.u.ramp = {32767, -32768, {}};
    ff_effect endlessRamp = ramp;
    endlessRamp.replay.length = 0;
    // Magnitude 16384 (half strength), period 100 ms.
    const ff_effect square = Periodic(FF_SQUARE, 16384, 100);
    const ff_effect triangle = Periodic(FF_TRIANGLE, 16384, 100);
    const ff_effect sine = Periodic(FF_SINE, 16384, 100);
    const ff_effect sawUp = Periodic(FF_SAW_UP, 16384, 100);
    const ff_effect sawDown = Periodic(FF_SAW_DOWN, 16384, 100);
    ff_effect sineQuarter = sine;
    sineQuarter.u.periodic.phase = 0x4000;
    ff_effect sineOffset = sine;
    sineOffset.u.periodic.offset = 8192;
    ff_effect held = sineQuarter;
    held.u.periodic.period = 0;
    struct Case {
        const char* what;
        const ff_effect* effect;
        int64_t tau;
        float steps;
    };
    const Case cases[] = {
        {"constant", &constant, 5000, -16384},
        {"ramp start", &ramp, 0, 32767},
        {"ramp quarter: 32767 - 65535 / 4", &ramp, 25000, 16383.25f},
        {"ramp three quarters", &ramp, 75000, 32767 - 65535 * 0.75f},
        {"unlimited ramp stays at its start", &endlessRamp, 75000, 32767},
        {"square first half", &square, 0, 16384},
        {"square end of first half", &square, 49999, 16384},
        {"square second half", &square, 50000, -16384},
        {"square next period", &square, 100000, 16384},
        {"triangle at 0", &triangle, 0, 0},
        {"triangle eighth", &triangle, 12500, 8192},
        {"triangle peak", &triangle, 25000, 16384},
        {"triangle half", &triangle, 50000, 0},
        {"triangle trough", &triangle, 75000, -16384},
        {"sine quarter", &sine, 25000, 16384},
        {"sine three quarters", &sine, 75000, -16384},
        {"saw up at 0", &sawUp, 0, -16384},
        {"saw up half", &sawUp, 50000, 0},
        {"saw up three quarters", &sawUp, 75000, 8192},
        {"saw down at 0", &sawDown, 0, 16384},
        {"saw down quarter", &sawDown, 25000, 8192},
        {"saw down three quarters", &sawDown, 75000, -8192},
        {"sine with a quarter-turn phase", &sineQuarter, 0, 16384},
        {"sine trough with offset", &sineOffset, 75000, -8192},
        {"period 0 holds the phase", &held, 12345, 16384},
    };
    for (const Case& c : cases) {
        // Starting at 9 makes an unwritten output fail the comparison.
        float level = 9.0f;
        ASSERT_EQ(force_Level(c.effect, c.tau, &level), 0) << c.what;
        EXPECT_NEAR(level, Steps(c.steps), kTolerance) << c.what;
    }
    // Custom samples are undefined in linux/input.h; unknown waves and
    // conditions have no level.
    const ff_effect custom = Periodic(FF_CUSTOM, 16384, 100);
    const ff_effect noWave = Periodic(0, 16384, 100);
    const ff_effect spring = Effect(FF_SPRING, 0);
    float level = 0.0f;
    // Custom, unknown waveform, condition and null effects all return -1.
    EXPECT_EQ(force_Level(&custom, 0, &level), -1);
    EXPECT_EQ(force_Level(&noWave, 0, &level), -1);
    EXPECT_EQ(force_Level(&spring, 0, &level), -1);
    EXPECT_EQ(force_Level(nullptr, 0, &level), -1);
}

TEST(ForceLevel, EnvelopeAttackAndFade)
{
    // Level 20000 for 1 s: attack from 4000 over 200 ms, fade to 0 over the
    // last 400 ms (from 600 ms on).
    ff_effect constant = Effect(FF_CONSTANT, 1000);
    constant.u.constant = {20000, {200, 4000, 400, 0}};
    ff_effect negative = constant;
    negative.u.constant.level = -20000;
    ff_effect endless = constant;
    endless.replay.length = 0;
    // A square of 20000 every 100 ms fading to nothing over the whole second.
    ff_effect buzz = Periodic(FF_SQUARE, 20000, 100);
    buzz.replay.length = 1000;
    buzz.u.periodic.envelope = {0, 0, 1000, 0};
    // A ramp 20000 -> 10000 with an attack from 0 over 500 ms: the size is
    // the larger end (20000).
    ff_effect ramp = Effect(FF_RAMP, 1000);
    ramp.u.ramp = {20000, 10000, {500, 0, 0, 0}};
    struct Case {
        const char* what;
        const ff_effect* effect;
        int64_t tau;
        float steps;
    };
    // Order in linux/input.h: attack length, attack level, fade length, fade level. The attack
    // moves from attack_level to |level| and the fade from |level| to fade_level, and the sign is
    // reapplied after. For the buzz at 775 ms: 75 ms into its 100 ms period is the negative half,
    // and 20000 * 225 / 1000 = 4500 is left, giving -4500.
    const Case cases[] = {
        {"attack start", &constant, 0, 4000},
        {"attack half way: 4000 + 16000 / 2", &constant, 100000, 12000},
        {"sustain", &constant, 300000, 20000},
        {"fade begins", &constant, 600000, 20000},
        {"fade half way", &constant, 800000, 10000},
        {"negative level keeps its sign", &negative, 800000, -10000},
        {"unlimited: no fade", &endless, 800000, 20000},
        {"buzz half faded, first half of its period", &buzz, 500000, 10000},
        {"buzz at 775 ms: second half, 225 / 1000 left", &buzz, 775000, -4500},
        {"ramp at 250 ms: 17500 * 10000 / 20000", &ramp, 250000, 8750},
    };
    // Each row must succeed before its level is compared.
    for (const Case& c : cases) {
        float level = 9.0f;
        ASSERT_EQ(force_Level(c.effect, c.tau, &level), 0) << c.what;
        EXPECT_NEAR(level, Steps(c.steps), kTolerance) << c.what;
    }
}

// Direction turns the level: x = -sin(d) * level and y = cos(d) * level, where d = direction /
// 65536 of a turn. 0x2000 is an eighth turn, giving -h√0.5 and +h√0.5. Device gain multiplies by
// gain / 65535, and push.level is the length of (x, y).
TEST(ForceEvaluate, DirectionGainAndDelay)
{
    ff_effect constant = Effect(FF_CONSTANT, 0);
    constant.u.constant.level = 16384; // half strength
    struct Case {
        const char* what;
        uint16_t direction;
        uint16_t gain;
        float x, y;
    };
    const float half = Steps(16384);
    const float diagonal = half * std::sqrt(0.5f);
    const Case cases[] = {
        {"0x0000 pushes down", 0x0000, 0xFFFF, 0.0f, half},
        {"0x4000 pushes left", 0x4000, 0xFFFF, -half, 0.0f},
        {"0x8000 pushes up", 0x8000, 0xFFFF, 0.0f, -half},
        {"0xC000 pushes right", 0xC000, 0xFFFF, half, 0.0f},
        {"0x2000 between down and left", 0x2000, 0xFFFF, -diagonal, diagonal},
        {"device gain 0x8000 halves it", 0xC000, 0x8000, half * 0x8000 / 65535.0f, 0.0f},
    };
    for (const Case& c : cases) {
        constant.direction = c.direction;
        // Preset to 9, so every field must be written.
        FORCE_PUSH push{9.0f, 9.0f, 9.0f};
        // Arguments are effect, device gain, play count, microseconds since start, stick motion
        // (unused by a constant effect), and output.
        EXPECT_EQ(force_Evaluate(&constant, c.gain, 1, 0, nullptr, &push), FORCE_PLAYING) << c.what;
        EXPECT_NEAR(push.x, c.x, kTolerance) << c.what;
        EXPECT_NEAR(push.y, c.y, kTolerance) << c.what;
        EXPECT_NEAR(push.level, std::hypot(c.x, c.y), kTolerance) << c.what;
    }
    // A 10 ms delay, evaluated at 5000 µs, is still waiting: DELAYED with a zero push.
    constant.replay.delay = 10;
    FORCE_PUSH push{9.0f, 9.0f, 9.0f};
    EXPECT_EQ(force_Evaluate(&constant, 0xFFFF, 1, 5000, nullptr, &push), FORCE_DELAYED);
    EXPECT_EQ(push.x, 0.0f);
    EXPECT_EQ(push.y, 0.0f);
    const ff_effect custom = Periodic(FF_CUSTOM, 16384, 100);
    // Custom waves and a null output both give -1.
    EXPECT_EQ(force_Evaluate(&custom, 0xFFFF, 1, 0, nullptr, &push), -1);
    EXPECT_EQ(force_Evaluate(&constant, 0xFFFF, 1, 0, nullptr, nullptr), -1);
}

// Spring reads position, damper velocity, inertia acceleration, and friction only the sign of
// velocity. Force is -coefficient times the travel beyond the dead band from the centre, capped by
// that side's saturation, times gain/65535. For example, a dead band of 6553/65535 ≈ 0.1 turns
// position 0.5 into -(0.5 - 0.1). Right saturation 19661/65535 ≈ 0.3 caps the 0.5 pull at 0.3.
TEST(ForceEvaluate, ConditionsReadTheirOwnMotion)
{
    struct Case {
        const char* what;
        uint16_t type;
        ff_condition_effect x, y;
        FORCE_STICK stick; // position, velocity, acceleration
        uint16_t gain;
        float fx, fy;
    };
    const ff_condition_effect full = Condition(0x7FFF);
    const ff_condition_effect half = Condition(16384);
    const ff_condition_effect quarter = Condition(8192);
    const ff_condition_effect none = Condition(0);
    ff_condition_effect centred = full;
    centred.center = 16384; // half way to the right
    ff_condition_effect limited = full;
    limited.right_saturation = 19661; // 0.3 of full on the right only
    ff_condition_effect pushing = Condition(-16384);
    // Centre 16384 sits at h ≈ 0.5 of travel, so position 0.7 is pulled back by about 0.2.
    const float h = Steps(16384);
    // The negative coefficient -16384 is exactly -0.5, so position 0.5 gives +0.25. Friction
    // pushes a constant quarter against the motion at any speed: velocity 0.01 gives -Steps(8192)
    // on x and -2.0 gives +Steps(8192) on y. The 0x0FFF dead band (≈0.0625) swallows velocity
    // 0.01.
    const Case cases[] = {
        {"spring pulls back on both axes",
         FF_SPRING,
         full,
         full,
         {{0.5f, -0.25f}, {0.9f, 0.9f}, {0, 0}},
         0xFFFF,
         -0.5f,
         0.25f},
        {"spring dead band 6553 / 65535 of travel",
         FF_SPRING,
         Condition(0x7FFF, 6553),
         none,
         {{0.5f, 0}, {}, {}},
         0xFFFF,
         -(0.5f - 6553.0f / 65535.0f),
         0.0f},
        {"inside the dead band", FF_SPRING, Condition(0x7FFF, 6553), none, {{0.05f, 0}, {}, {}}, 0xFFFF, 0.0f, 0.0f},
        {"right side saturates", FF_SPRING, limited, none, {{0.5f, 0}, {}, {}}, 0xFFFF, -19661.0f / 65535.0f, 0.0f},
        {"left side does not", FF_SPRING, limited, none, {{-0.5f, 0}, {}, {}}, 0xFFFF, 0.5f, 0.0f},
        {"saturation 0 allows no force",
         FF_SPRING,
         Condition(0x7FFF, 0, 0),
         none,
         {{0.5f, 0}, {}, {}},
         0xFFFF,
         0.0f,
         0.0f},
        {"centre moved right", FF_SPRING, centred, none, {{0.7f, 0}, {}, {}}, 0xFFFF, -(0.7f - h), 0.0f},
        {"negative coefficient pushes away", FF_SPRING, pushing, none, {{0.5f, 0}, {}, {}}, 0xFFFF, 0.25f, 0.0f},
        {"device gain 0x8000", FF_SPRING, full, none, {{0.5f, 0}, {}, {}}, 0x8000, -0.5f * 0x8000 / 65535.0f, 0.0f},
        {"damper reads velocity, not position",
         FF_DAMPER,
         half,
         half,
         {{0.9f, 0.9f}, {0.8f, -0.8f}, {}},
         0xFFFF,
         -0.8f * h,
         0.8f * h},
        {"inertia reads acceleration", FF_INERTIA, full, none, {{0.9f, 0}, {0.5f, 0}, {0.3f, 0}}, 0xFFFF, -0.3f, 0.0f},
        {"friction: constant size against the motion",
         FF_FRICTION,
         quarter,
         quarter,
         {{0, 0}, {0.01f, -2.0f}, {}},
         0xFFFF,
         -Steps(8192),
         Steps(8192)},
        {"friction at rest", FF_FRICTION, quarter, none, {{0.5f, 0}, {0, 0}, {}}, 0xFFFF, 0.0f, 0.0f},
        {"friction within its dead band",
         FF_FRICTION,
         Condition(8192, 0x0FFF),
         none,
         {{0, 0}, {0.01f, 0}, {}},
         0xFFFF,
         0.0f,
         0.0f},
    };
    // Both axes get their own condition block: index 0 drives x and index 1 drives y.
    for (const Case& c : cases) {
        ff_effect e = Effect(c.type, 0);
        e.u.condition[0] = c.x;
        e.u.condition[1] = c.y;
        FORCE_PUSH push{9.0f, 9.0f, 9.0f};
        EXPECT_EQ(force_Evaluate(&e, c.gain, 1, 0, &c.stick, &push), FORCE_PLAYING) << c.what;
        EXPECT_NEAR(push.x, c.fx, kTolerance) << c.what;
        EXPECT_NEAR(push.y, c.fy, kTolerance) << c.what;
        EXPECT_NEAR(push.level, std::hypot(c.fx, c.fy), kTolerance) << c.what;
    }
    // Without a stick the spring has nothing to pull back.
    ff_effect spring = Effect(FF_SPRING, 0);
    spring.u.condition[0] = full;
    FORCE_PUSH push{9.0f, 9.0f, 9.0f};
    // A null stick still counts as PLAYING, but with a zero push.
    EXPECT_EQ(force_Evaluate(&spring, 0xFFFF, 1, 0, nullptr, &push), FORCE_PLAYING);
    EXPECT_EQ(push.x, 0.0f);
}

// Autocentre pulls each axis back by position times gain/65535: (0.5, -1) at 0x8000 gives (-0.25,
// +0.5). It needs a stick and returns -1 without one.
TEST(ForceEvaluate, AutocentreAndRumbleLevel)
{
    const FORCE_STICK stick = {{0.5f, -1.0f}, {}, {}};
    float fx = 9.0f;
    float fy = 9.0f;
    ASSERT_EQ(force_Autocentre(0x8000, &stick, &fx, &fy), 0);
    EXPECT_NEAR(fx, -0.5f * 0x8000 / 65535.0f, kTolerance);
    EXPECT_NEAR(fy, 0x8000 / 65535.0f, kTolerance);
    EXPECT_EQ(force_Autocentre(0x8000, nullptr, &fx, &fy), -1);

    // Rumble has no direction: no push, its level the motors' mean.
    ff_effect rumble = Effect(FF_RUMBLE, 0);
    rumble.u.rumble = {0xFFFF, 0x7FFF};
    FORCE_PUSH push{9.0f, 9.0f, 9.0f};
    EXPECT_EQ(force_Evaluate(&rumble, 0xFFFF, 1, 0, &stick, &push), FORCE_PLAYING);
    EXPECT_EQ(push.x, 0.0f);
    EXPECT_EQ(push.y, 0.0f);
    // Mean of the two motors: (65535 + 32767) / 2 / 65535 ≈ 0.75.
    EXPECT_NEAR(push.level, (65535.0f + 32767.0f) / 2.0f / 65535.0f, kTolerance);
}

// Rumble motors get magnitude * gain / 0xFFFF in integers. Periodic effects put |magnitude| * gain
// / 0x7FFF, after the envelope, on both motors, whatever the waveform's instant value or
// direction. That is why sine 0x4000 gives 32768 at 12000 µs as well as at 0.
TEST(ForceRumble, MemlessMotorLevels)
{
    ff_effect rumble = Effect(FF_RUMBLE, 0);
    rumble.u.rumble = {0x8000, 0x4000};
    ff_effect sine = Periodic(FF_SINE, 0x4000, 50);
    ff_effect negativeTriangle = Periodic(FF_TRIANGLE, -0x4000, 20);
    negativeTriangle.direction = 0x6000; // not along an axis: motors do not care
    ff_effect fullSquare = Periodic(FF_SQUARE, 0x7FFF, 100);
    ff_effect fading = Periodic(FF_SINE, 0x6000, 50);
    fading.replay.length = 1000;
    fading.u.periodic.envelope = {0, 0, 1000, 0};
    ff_effect attack = Periodic(FF_SQUARE, 0x6000, 50);
    attack.u.periodic.envelope = {400, 0x2000, 0, 0};
    struct Case {
        const char* what;
        const ff_effect* effect;
        uint16_t gain;
        int64_t since;
        uint32_t strong, weak;
    };
    const Case cases[] = {
        {"rumble at full gain", &rumble, 0xFFFF, 0, 0x8000, 0x4000},
        {"rumble at gain 0x8000: 0x8000 * 0x8000 / 0xFFFF", &rumble, 0x8000, 0, 16384, 8192},
        {"sine 0x4000: 16384 * 65535 / 32767", &sine, 0xFFFF, 12000, 32768, 32768},
        {"triangle: |magnitude|, any direction", &negativeTriangle, 0xFFFF, 7000, 32768, 32768},
        {"full square: both motors full", &fullSquare, 0xFFFF, 0, 0xFFFF, 0xFFFF},
        {"sine 0x4000 at gain 0xC000: 16384 * 49152 / 32767", &sine, 0xC000, 0, 24576, 24576},
        {"fade half way: 12288 * 65535 / 32767", &fading, 0xFFFF, 500000, 24576, 24576},
        {"attack from 0x2000 quarter way: 8192 + 16384 / 4 = 12288", &attack, 0xFFFF, 100000, 24576, 24576},
    };
    for (const Case& c : cases) {
        // force_Rumble adds into motors, so each row starts from zero.
        FORCE_MOTORS motors{0, 0};
        EXPECT_EQ(force_Rumble(c.effect, c.gain, 1, c.since, &motors), FORCE_PLAYING) << c.what;
        EXPECT_EQ(motors.strong, c.strong) << c.what;
        EXPECT_EQ(motors.weak, c.weak) << c.what;
    }
    // Playing effects add up, each motor limited to 0xFFFF.
    FORCE_MOTORS motors{0, 0};
    force_Rumble(&rumble, 0xFFFF, 1, 0, &motors);
    force_Rumble(&sine, 0xFFFF, 1, 0, &motors);
    EXPECT_EQ(motors.strong, 0xFFFFu); // 0x8000 + 32768 is one over
    EXPECT_EQ(motors.weak, 0x4000u + 32768u);
    force_Rumble(&fullSquare, 0xFFFF, 1, 0, &motors);
    EXPECT_EQ(motors.strong, 0xFFFFu);
    EXPECT_EQ(motors.weak, 0xFFFFu);
    // Over or delayed: nothing added.
    FORCE_MOTORS rest{0, 0};
    // 1000000 µs is the end of the 1000 ms fade effect, so FINISHED. The sine with a 30 ms delay
    // is still DELAYED at 10000 µs. Neither adds anything.
    EXPECT_EQ(force_Rumble(&fading, 0xFFFF, 1, 1000000, &rest), FORCE_FINISHED);
    sine.replay.delay = 30;
    EXPECT_EQ(force_Rumble(&sine, 0xFFFF, 1, 10000, &rest), FORCE_DELAYED);
    EXPECT_EQ(rest.strong, 0u);
    EXPECT_EQ(rest.weak, 0u);
}

TEST(ForceRumble, RefusesWhatARumbleDeviceCannotTake)
{
    // ff-memless on a rumble driver offers periodic sine, triangle and square
    // besides rumble; the kernel refuses the rest at upload.
    const uint16_t refusedTypes[] = {FF_CONSTANT, FF_RAMP, FF_SPRING, FF_DAMPER, FF_FRICTION, FF_INERTIA};
    // Each refused type returns -1 and leaves the motors as they were, still 7.
    for (uint16_t type : refusedTypes) {
        ff_effect e = Effect(type, 0);
        FORCE_MOTORS motors{7, 7};
        EXPECT_EQ(force_Rumble(&e, 0xFFFF, 1, 0, &motors), -1) << type;
        EXPECT_EQ(motors.strong, 7u);
    }
    const uint16_t refusedWaves[] = {FF_SAW_UP, FF_SAW_DOWN, FF_CUSTOM};
    for (uint16_t wave : refusedWaves) {
        ff_effect e = Periodic(wave, 0x4000, 50);
        FORCE_MOTORS motors{7, 7};
        EXPECT_EQ(force_Rumble(&e, 0xFFFF, 1, 0, &motors), -1) << wave;
        EXPECT_EQ(motors.weak, 7u);
    }
    // A null effect is refused with -1.
    FORCE_MOTORS motors{0, 0};
    EXPECT_EQ(force_Rumble(nullptr, 0xFFFF, 1, 0, &motors), -1);
}

} // namespace
