// Number conversions and the kernel effect record built for each effect kind.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/dinput/dinput.h"
#include "platform/dinput/evdev/evdev_map.h"
#include "support/effect_record.h"

namespace {

// One row of the axis table: a raw reading, the device's range, and the DirectInput value it must
// become.
struct AxisCase {
    int32_t value, minimum, maximum, expected;
};

TEST(EvdevMapAxis, ScalesEveryRangeOntoTheFullDirectInputRange)
{
    // Each row places the value in its range and stretches that over 0..65535, e.g. 128 of 0..255
    // gives 128*65535/255 = 32896 and 1 of 0..2 gives 32767.5, rounded to 32768; values outside
    // the range are clamped, and a range with no width or a reversed one reads as the centre
    // 32768.
    const AxisCase cases[] = {
        {0, 0, 1023, 0},
        {1023, 0, 1023, 65535},
        {0, -32768, 32767, 32768}, // centre of a symmetric 16-bit axis
        {-1, -1, 1, 0},
        {0, -1, 1, 32768}, // 32767.5 rounds up to the centre
        {1, -1, 1, 65535},
        {1, 0, 2, 32768}, // odd count of steps
        {128, 0, 255, 32896},
        {-5, 0, 255, 0},                // below the range: limited
        {300, 0, 255, 65535},           // above the range: limited
        {7, 5, 5, 32768},               // no width
        {7, 9, 5, 32768},               // reversed range
        {INT_MIN, INT_MIN, INT_MAX, 0}, // no overflow at the extremes
        {INT_MAX, INT_MIN, INT_MAX, 65535},
        {0, INT_MIN, INT_MAX, 32768},
    };
    // Runs every row so one bad row does not hide the rest; the streamed text names the failing
    // row.
    for (const AxisCase& c : cases)
        EXPECT_EQ(evdev_ScaleAxis(c.value, c.minimum, c.maximum), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(EvdevMapHat, StepsReadTheSignAroundTheMiddleOfAnyRange)
{
    // The step compares the value with the middle of its range, so in -1..1 the three values give
    // the three steps.
    EXPECT_EQ(evdev_HatStep(-1, -1, 1), -1);
    EXPECT_EQ(evdev_HatStep(0, -1, 1), 0);
    EXPECT_EQ(evdev_HatStep(1, -1, 1), 1);
    // In 0..2 the middle is 1, so 0 lies below it and reads -1 while 1 is the middle and reads 0.
    EXPECT_EQ(evdev_HatStep(0, 0, 2), -1);
    EXPECT_EQ(evdev_HatStep(1, 0, 2), 0);
    EXPECT_EQ(evdev_HatStep(-127, -127, 127), -1);
    // The full int range must not overflow while finding its middle.
    EXPECT_EQ(evdev_HatStep(INT_MAX, INT_MIN, INT_MAX), 1);
}

TEST(EvdevMapHat, EightDirectionsAndCentreBecomeDirectInputHatValues)
{
    // Each hat axis is read only by sign; y negative is up, so (0,-1) is north, 0, and directions
    // go clockwise in hundredths of a degree, 4500 per step.
    struct {
        int32_t x, y;
        uint32_t pov;
    } const cases[] = {
        {0, -1, 0},     {1, -1, 4500},   {1, 0, 9000},
        {1, 1, 13500},  {0, 1, 18000},   {-1, 1, 22500},
        {-1, 0, 27000}, {-1, -1, 31500}, {0, 0, DIJOYSTATE_POV_CENTERED},
        {5, -3, 4500}, // read by sign
    };
    // The streamed x,y pair identifies a failing row.
    for (const auto& c : cases) EXPECT_EQ(evdev_PovFromHat(c.x, c.y), c.pov) << c.x << "," << c.y;
}

// The one place where DirectInput's cartesian directions meet the kernel's.
TEST(EvdevMapDirection, CompassDirectionsMapOntoTheKernelTurn)
{
    // The kernel turn is 0x10000 for a full circle clockwise from north, so each compass point is
    // 0x2000 past the previous one; y negative is north, as in the hat table.
    struct {
        const char* name;
        int32_t x, y;
        uint16_t expected;
    } const cases[] = {
        {"north", 0, -10000, 0x0000}, {"north-east", 10000, -10000, 0x2000},
        {"east", 10000, 0, 0x4000},   {"south-east", 10000, 10000, 0x6000},
        {"south", 0, 10000, 0x8000},  {"south-west", -10000, 10000, 0xA000},
        {"west", -10000, 0, 0xC000},  {"north-west", -10000, -10000, 0xE000},
    };
    for (const auto& c : cases) {
        // Dividing by 10000 below keeps each vector's angle while shrinking it to length one or
        // two steps.
        EXPECT_EQ(evdev_DirectionFromCartesian(c.x, c.y), c.expected) << c.name;
        // Only the angle counts, not the length.
        EXPECT_EQ(evdev_DirectionFromCartesian(c.x / 10000, c.y / 10000), c.expected) << c.name << " short";
    }
    // A zero vector has no angle and gives north rather than failing.
    EXPECT_EQ(evdev_DirectionFromCartesian(0, 0), 0x0000);
    // Just west of north sits at the top of the turn; nearer than half a
    // step rounds to north itself.
    EXPECT_EQ(evdev_DirectionFromCartesian(-1000, -100000), 0xFF98);
    // Worked: (-1000,-100000) lies atan(0.01), about 0.573 degrees, west of north, which is
    // 0.573/360*65536, about 104 steps, so 65536-104 = 0xFF98; (-1,-100000) is about 0.1 of a step
    // and rounds to 0.
    EXPECT_EQ(evdev_DirectionFromCartesian(-1, -100000), 0x0000);
}

// Builds constant-force parameters that differ only in axes and direction, so each case below
// exercises evdev_DirectionFromParams alone.
DINPUT_EFFECT_PARAMS directed(uint32_t flags, uint32_t axisCount, uint32_t axis0, uint32_t axis1, int32_t d0,
                              int32_t d1)
{
    DINPUT_EFFECT_PARAMS p{};
    // Init first so every field not set below keeps its constant-effect default.
    dinput_EffectParamsInit(&p, DINPUT_EFFECT_CONSTANT);
    p.axisCount = axisCount;
    p.axes[0] = axis0;
    p.axes[1] = axis1;
    p.directionFlags = flags;
    p.direction[0] = d0;
    p.direction[1] = d1;
    return p;
}

TEST(EvdevMapDirection, PolarSphericalAndOneAxisDirections)
{
    // Polar angles are hundredths of a degree clockwise from north, so 9000 is a quarter turn,
    // 0x4000.
    DINPUT_EFFECT_PARAMS p = directed(DIEFF_POLAR, 2, DIJOFS_X, DIJOFS_Y, 9000, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0x4000); // polar east
    // 63000 is 36000 more than 27000, three quarters of a turn, so it wraps to west.
    p = directed(DIEFF_POLAR, 2, DIJOFS_X, DIJOFS_Y, 27000 + 36000, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0xC000); // beyond a full turn
    // Spherical angles start a quarter turn later, at east, so spherical 9000 lands on south,
    // 0x8000.
    p = directed(DIEFF_SPHERICAL, 2, DIJOFS_X, DIJOFS_Y, 0, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0x4000); // spherical 0 is east
    p = directed(DIEFF_SPHERICAL, 2, DIJOFS_X, DIJOFS_Y, 9000, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0x8000); // ... and 90 degrees south
    // With one axis only the sign of its single direction value counts, placed along that axis.
    p = directed(DIEFF_CARTESIAN, 1, DIJOFS_Y, 0, 5, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0x8000); // one Y axis, positive: south
    p = directed(DIEFF_CARTESIAN, 1, DIJOFS_X, 0, -5, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0xC000); // one X axis, negative: west
    // Direction values follow the order of the axis list, so -10000 on the first axis, Y, is
    // north.
    p = directed(DIEFF_CARTESIAN, 2, DIJOFS_Y, DIJOFS_X, -10000, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0x0000); // axes listed Y first
    // No axes, and null parameters, fall back to north.
    p = directed(DIEFF_CARTESIAN, 0, 0, 0, 0, 0);
    EXPECT_EQ(evdev_DirectionFromParams(&p), 0x0000);
    EXPECT_EQ(evdev_DirectionFromParams(nullptr), 0x0000);
}

TEST(EvdevMapUnits, TimesBecomeMilliseconds)
{
    // INFINITE becomes 0, the kernel's unlimited length; finite times round up to whole
    // milliseconds with at least 1, so a real length is never sent as unlimited.
    EXPECT_EQ(evdev_LengthFromMicroseconds(INFINITE), 0);
    EXPECT_EQ(evdev_LengthFromMicroseconds(250000), 250);
    EXPECT_EQ(evdev_LengthFromMicroseconds(1), 1); // never turns into "unlimited"
    EXPECT_EQ(evdev_LengthFromMicroseconds(0), 1);
    EXPECT_EQ(evdev_LengthFromMicroseconds(1001), 2);         // rounded up
    EXPECT_EQ(evdev_LengthFromMicroseconds(32767000), 32767); // the longest the kernel times
    // The kernel's length tops out at 32767 ms; anything longer goes out as unlimited, and
    // evdev_StopAfter gives the time to stop it.
    EXPECT_EQ(evdev_LengthFromMicroseconds(32767001), 0);     // longer: unlimited, stopped by us
    EXPECT_EQ(evdev_LengthFromMicroseconds(4000000000u), 0);
    // This conversion rounds to nearest (1499 gives 1, 1500 gives 2), except that a nonzero time
    // under half a millisecond still gives 1; it clamps at 32767 instead of becoming unlimited.
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(50000), 50);
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(0), 0);
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(400), 1);
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(1499), 1);
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(1500), 2);
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(40000000), 32767); // never beyond the kernel's range
    EXPECT_EQ(evdev_MillisecondsFromMicroseconds(INFINITE), 32767);
}

TEST(EvdevMapUnits, OnlyEffectsTooLongForTheKernelAreStoppedByTheBackend)
{
    // stopAfter is -1 when the kernel times the effect; otherwise it is total milliseconds:
    // 32767001 us rounds up to 32768, 40 s played 3 times is 120000, 0 iterations counts as one,
    // and INFINITE iterations play until stopped.
    struct {
        uint32_t duration;
        uint32_t iterations;
        int64_t stopAfter;
    } const cases[] = {
        {INFINITE, 1, -1},        {500000, 1, -1},       {32767000, 3, -1}, // the kernel times these
        {32767001, 1, 32768},     {40000000, 3, 120000}, {40000000, 0, 40000},
        {40000000, INFINITE, -1}, // played until stopped
    };
    for (const auto& c : cases)
        EXPECT_EQ(evdev_StopAfter(c.duration, c.iterations), c.stopAfter) << c.duration << " x " << c.iterations;
}

TEST(EvdevMapUnits, MagnitudesAndGainsBecomeKernelLevels)
{
    // Levels are magnitude times gain over 10000 on the signed 16-bit scale, clamped at both ends;
    // 2000 gives 6554 because 6553*10000/32767 would read back as 1999, as checked in
    // EveryNumberSurvivesTheScalingOfAPidDevice.
    struct {
        int32_t magnitude;
        uint32_t gain;
        int16_t level;
    } const cases[] = {
        {10000, 10000, 32767}, {-10000, 10000, -32768}, {5000, 10000, 16384},    {-5000, 10000, -16384},
        {10000, 5000, 16384},  {2500, 10000, 8192},     {0, 10000, 0},           {10000, 0, 0},
        {20000, 10000, 32767}, {10000, 20000, 32767},   {-30000, 10000, -32768}, {2000, 10000, 6554},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evdev_LevelFromMagnitude(c.magnitude, c.gain), c.level) << c.magnitude << " x " << c.gain;
    // Envelope levels are unsigned and scaled by gain the same way: 10000 at gain 2500 is a
    // quarter, 8192, and 50000 clamps at 32767.
    EXPECT_EQ(evdev_EnvelopeLevel(10000, 10000), 32767);
    EXPECT_EQ(evdev_EnvelopeLevel(5000, 10000), 16384);
    EXPECT_EQ(evdev_EnvelopeLevel(10000, 2500), 8192);
    EXPECT_EQ(evdev_EnvelopeLevel(50000, 10000), 32767);
    // Saturations use 0..0xFFFF: 5000 gives 32768, which reads back as 32768*10000/65535 = 5000; a
    // saturation of 0 means no limit and so becomes full scale.
    EXPECT_EQ(evdev_SaturationFromDirectInput(0), 0xFFFF); // 0: no limit
    EXPECT_EQ(evdev_SaturationFromDirectInput(10000), 0xFFFF);
    EXPECT_EQ(evdev_SaturationFromDirectInput(5000), 32768);
    // The dead band is on the saturation's scale; 0 is no dead band.
    EXPECT_EQ(evdev_DeadBandFromDirectInput(0), 0);
    EXPECT_EQ(evdev_DeadBandFromDirectInput(5000), 32768);
    EXPECT_EQ(evdev_DeadBandFromDirectInput(10000), 0xFFFF);
    // Dead bands outside 0..10000 are clamped to the ends of the scale.
    EXPECT_EQ(evdev_DeadBandFromDirectInput(-5), 0);
    EXPECT_EQ(evdev_DeadBandFromDirectInput(20000), 0xFFFF);
    // Phase uses the same 0x10000 turn as directions, so 9000 is 0x4000 and a full 36000 wraps to
    // 0.
    EXPECT_EQ(evdev_PhaseFromDirectInput(9000), 0x4000);
    EXPECT_EQ(evdev_PhaseFromDirectInput(36000), 0);
}

// The kernel's USB PID driver scales a level down to the device's range
// cutting toward zero (by 0x7FFF above zero, by 0x8000 below, by 0xFFFF for
// limits and dead bands). A device whose range is DirectInput's own must read
// back every number exactly.
TEST(EvdevMapUnits, EveryNumberSurvivesTheScalingOfAPidDevice)
{
    // Every magnitude from -10000 to 10000 at full gain goes through the driver's truncating
    // division and must come back unchanged.
    for (int32_t m = -10000; m <= 10000; ++m) {
        int64_t level = evdev_LevelFromMagnitude(m, 10000);
        // A negative level is multiplied by -10000 and divided by -0x8000, e.g. -16384 gives
        // 163840000 / -32768 = -5000.
        int64_t read = level >= 0 ? level * 10000 / 0x7FFF : level * -10000 / -0x8000;
        ASSERT_EQ(read, m) << "level " << level;
    }
    for (uint32_t v = 0; v <= 10000; ++v) {
        ASSERT_EQ(evdev_EnvelopeLevel(v, 10000) * 10000 / 0x7FFF, static_cast<int32_t>(v));
        ASSERT_EQ(evdev_DeadBandFromDirectInput(static_cast<int32_t>(v)) * 10000 / 0xFFFF, static_cast<int32_t>(v));
        // Saturation 0 is skipped because it means no limit and becomes 0xFFFF, which reads back
        // as 10000.
        if (v > 0) {
            ASSERT_EQ(evdev_SaturationFromDirectInput(v) * 10000 / 0xFFFF, static_cast<int32_t>(v));
        }
    }
}

// Builds stored parameters the way a caller's DIEFFECT arrives.
class EffectRecord : public ::testing::Test {
protected:
    // Initialises parameters for the effect kind, then applies a DIEFFECT assembled by
    // DieffectRecord with the given flags, gain, envelope and type-specific block; a failed step
    // is reported through EXPECT but the parameters are still returned.
    DINPUT_EFFECT_PARAMS Build(int32_t type, uint32_t flags, uint32_t duration, int32_t dx, int32_t dy, int axes,
                               const DIENVELOPE* envelope, void* specific, uint32_t specificSize, uint32_t gain = 10000)
    {
        DINPUT_EFFECT_PARAMS p{};
        EXPECT_EQ(dinput_EffectParamsInit(&p, type), 0);
        DieffectRecord record(duration, dx, dy);
        record.Axes(static_cast<uint32_t>(axes)).Specific(specific, specificSize);
        record.effect.dwFlags = flags;
        record.effect.dwGain = gain;
        record.effect.lpEnvelope = const_cast<DIENVELOPE*>(envelope);
        // Effects without axes send neither axes nor a direction.
        uint32_t given = axes ? DIEP_ALLPARAMS : DIEP_ALLPARAMS & ~(DIEP_AXES | DIEP_DIRECTION);
        // The apply step copies the caller's record into the stored parameters that every test
        // below converts.
        EXPECT_TRUE(SUCCEEDED(dinput_EffectParamsApply(&p, &record.effect, given)));
        return p;
    }
    // Converts with no button code table, so the trigger button stays 0; id -1 asks for a new
    // kernel effect, while a stored id turns the upload into an update.
    ff_effect Kernel(const DINPUT_EFFECT_PARAMS& p, int16_t id = -1)
    {
        ff_effect k{};
        EXPECT_EQ(evdev_EffectFromParams(&p, id, nullptr, 0, &k), 0);
        return k;
    }
};

TEST_F(EffectRecord, ForceIsAConstantEffectAlongItsDirection)
{
    DICONSTANTFORCE force{10000};
    // Full force pointing west gives level 32767 at turn 0xC000; INFINITE becomes length 0, and
    // with no envelope all envelope fields stay 0.
    ff_effect k = Kernel(Build(DINPUT_EFFECT_CONSTANT, 0x12, INFINITE, -10000, 0, 2, nullptr, &force, sizeof force));
    EXPECT_EQ(k.type, FF_CONSTANT);
    EXPECT_EQ(k.id, -1);
    EXPECT_EQ(k.direction, 0xC000);
    EXPECT_EQ(k.replay.length, 0);
    EXPECT_EQ(k.replay.delay, 0);
    EXPECT_EQ(k.trigger.button, 0);
    EXPECT_EQ(k.u.constant.level, 32767);
    EXPECT_EQ(k.u.constant.envelope.attack_level, 0);
}

TEST_F(EffectRecord, ResistenceIsASpringWithOneConditionPerAxis)
{
    // DICONDITION fields run offset, positive and negative coefficient, positive and negative
    // saturation, dead band; the second condition's offset 1000 is a tenth of 32767, rounded to
    // 3277, and its positive saturation 5000 becomes 32768.
    DICONDITION c[2] = {{0, 10000, 5000, 0, 0, 0}, {1000, 2500, 0, 5000, 10000, 1000}};
    ff_effect k = Kernel(Build(DINPUT_EFFECT_SPRING, 0x12, INFINITE, 7500, 7500, 2, nullptr, c, sizeof c));
    EXPECT_EQ(k.type, FF_SPRING);
    // (7500,7500) is south-east whatever its length, 0x6000.
    EXPECT_EQ(k.direction, 0x6000);
    EXPECT_EQ(k.u.condition[0].right_coeff, 32767);
    EXPECT_EQ(k.u.condition[0].left_coeff, 16384);
    EXPECT_EQ(k.u.condition[0].right_saturation, 0xFFFF);
    EXPECT_EQ(k.u.condition[0].left_saturation, 0xFFFF);
    EXPECT_EQ(k.u.condition[0].center, 0);
    EXPECT_EQ(k.u.condition[0].deadband, 0);
    EXPECT_EQ(k.u.condition[1].right_coeff, 8192);
    EXPECT_EQ(k.u.condition[1].left_coeff, 0);
    EXPECT_EQ(k.u.condition[1].right_saturation, 32768);
    EXPECT_EQ(k.u.condition[1].left_saturation, 0xFFFF);
    EXPECT_EQ(k.u.condition[1].center, 3277);
    EXPECT_EQ(k.u.condition[1].deadband, 6554); // a tenth of 0xFFFF, as the saturations
}

TEST_F(EffectRecord, OneConditionServesBothAxes)
{
    // A single condition is copied to both kernel axes: 4000 gives 32767*0.4 = 13106.8, rounded to
    // 13107.
    DICONDITION c{0, 4000, 4000, 0, 0, 0};
    ff_effect k = Kernel(Build(DINPUT_EFFECT_SPRING, 0x12, INFINITE, 0, 0, 2, nullptr, &c, sizeof c));
    EXPECT_EQ(k.u.condition[0].right_coeff, 13107);
    EXPECT_EQ(k.u.condition[1].right_coeff, 13107);
    EXPECT_EQ(k.u.condition[1].left_coeff, 13107);
}

TEST_F(EffectRecord, VibrateIsAnUndirectedSine)
{
    // DIPERIODIC runs magnitude, offset, phase, period: 2500 is a quarter scale, 8192, and a 50000
    // us period is 50 ms; with no axes the direction stays 0.
    DIPERIODIC wave{2500, 0, 0, 50000};
    ff_effect k = Kernel(Build(DINPUT_EFFECT_SINE, 3, INFINITE, 0, 0, 0, nullptr, &wave, sizeof wave));
    EXPECT_EQ(k.type, FF_PERIODIC);
    EXPECT_EQ(k.u.periodic.waveform, FF_SINE);
    EXPECT_EQ(k.direction, 0);
    EXPECT_EQ(k.replay.length, 0);
    EXPECT_EQ(k.u.periodic.magnitude, 8192);
    EXPECT_EQ(k.u.periodic.period, 50);
    EXPECT_EQ(k.u.periodic.offset, 0);
    EXPECT_EQ(k.u.periodic.phase, 0);
}

TEST_F(EffectRecord, TwitchRampAndFadingSquareBuzz)
{
    // An envelope of all zeros still reaches the kernel, and its fade length stays 0.
    DIENVELOPE none{DIENVELOPE_SIZE, 0, 0, 0, 0};
    DIRAMPFORCE ramp{10000, -10000};
    // (0,10000) is straight south, 0x8000, and the ramp's two ends map to the two extremes of the
    // signed range.
    ff_effect k = Kernel(Build(DINPUT_EFFECT_RAMP, 0x12, 250000, 0, 10000, 2, &none, &ramp, sizeof ramp), 3);
    EXPECT_EQ(k.type, FF_RAMP);
    EXPECT_EQ(k.id, 3); // an update keeps the kernel's id
    EXPECT_EQ(k.direction, 0x8000);
    EXPECT_EQ(k.replay.length, 250);
    EXPECT_EQ(k.u.ramp.start_level, 32767);
    EXPECT_EQ(k.u.ramp.end_level, -32768);
    EXPECT_EQ(k.u.ramp.envelope.fade_length, 0);

    // Attack level 5000 becomes 16384, and a fade time of 500000 us becomes 500 ms, the same as
    // the effect's length.
    DIENVELOPE fading{DIENVELOPE_SIZE, 5000, 0, 0, 500000};
    DIPERIODIC buzz{5000, 0, 0, 50000};
    k = Kernel(Build(DINPUT_EFFECT_SQUARE, 3, 500000, 0, 0, 0, &fading, &buzz, sizeof buzz));
    EXPECT_EQ(k.type, FF_PERIODIC);
    EXPECT_EQ(k.u.periodic.waveform, FF_SQUARE);
    EXPECT_EQ(k.replay.length, 500);
    EXPECT_EQ(k.u.periodic.magnitude, 16384);
    EXPECT_EQ(k.u.periodic.period, 50);
    EXPECT_EQ(k.u.periodic.envelope.attack_level, 16384);
    EXPECT_EQ(k.u.periodic.envelope.attack_length, 0);
    EXPECT_EQ(k.u.periodic.envelope.fade_level, 0);
    EXPECT_EQ(k.u.periodic.envelope.fade_length, 500);
}

TEST_F(EffectRecord, EffectGainScalesEveryLevel)
{
    DIENVELOPE envelope{DIENVELOPE_SIZE, 10000, 1000, 5000, 2000};
    DIPERIODIC wave{10000, -2000, 0, 10000};
    // Gain 5000 halves every level before scaling: magnitude 10000 becomes 16384, offset -2000
    // becomes -1000 and then -3277, attack 10000 becomes 16384 and fade 5000 becomes 8192; times
    // are not scaled, so 1000 and 2000 us give 1 and 2 ms.
    ff_effect k = Kernel(Build(DINPUT_EFFECT_SQUARE, 3, INFINITE, 0, 0, 0, &envelope, &wave, sizeof wave, 5000));
    EXPECT_EQ(k.u.periodic.magnitude, 16384);
    EXPECT_EQ(k.u.periodic.offset, -3277);
    EXPECT_EQ(k.u.periodic.envelope.attack_level, 16384);
    EXPECT_EQ(k.u.periodic.envelope.fade_level, 8192);
    EXPECT_EQ(k.u.periodic.envelope.attack_length, 1);
    EXPECT_EQ(k.u.periodic.envelope.fade_length, 2);
    EXPECT_EQ(k.u.periodic.period, 10);
}

TEST_F(EffectRecord, TriggerButtonBecomesTheButtonsKeyCode)
{
    DICONSTANTFORCE force{5000};
    DINPUT_EFFECT_PARAMS p = Build(DINPUT_EFFECT_CONSTANT, 0x12, INFINITE, 0, -1, 2, nullptr, &force, sizeof force);
    // The table maps button number to key code: DIJOFS_BUTTON(1) picks codes[1], and the 200000 us
    // repeat interval becomes 200 ms.
    const uint16_t codes[2] = {BTN_TRIGGER, BTN_THUMB};
    p.triggerButton = DIJOFS_BUTTON(1);
    p.triggerRepeatInterval = 200000;
    ff_effect k{};
    ASSERT_EQ(evdev_EffectFromParams(&p, -1, codes, 2, &k), 0);
    EXPECT_EQ(k.trigger.button, BTN_THUMB);
    EXPECT_EQ(k.trigger.interval, 200);
    p.triggerButton = DIJOFS_BUTTON(2); // no such button
    ASSERT_EQ(evdev_EffectFromParams(&p, -1, codes, 2, &k), 0);
    // A button past the table's count gives no trigger button, while the conversion itself still
    // succeeds.
    EXPECT_EQ(k.trigger.button, 0);
}

TEST_F(EffectRecord, RefusesNullAndUnknownTypes)
{
    DICONSTANTFORCE force{5000};
    DINPUT_EFFECT_PARAMS p = Build(DINPUT_EFFECT_CONSTANT, 0x12, INFINITE, 0, -1, 2, nullptr, &force, sizeof force);
    ff_effect k{};
    // A sentinel id shows that a refused conversion writes nothing into the output.
    k.id = 77;
    EXPECT_EQ(evdev_EffectFromParams(nullptr, -1, nullptr, 0, &k), -1);
    EXPECT_EQ(evdev_EffectFromParams(&p, -1, nullptr, 0, nullptr), -1);
    p.type = DINPUT_EFFECT_NONE;
    EXPECT_EQ(evdev_EffectFromParams(&p, -1, nullptr, 0, &k), -1);
    EXPECT_EQ(k.id, 77); // untouched
    // The type lookup accepts a null second argument.
    EXPECT_EQ(evdev_FfTypeFromEffectType(DINPUT_EFFECT_SPRING, nullptr), FF_SPRING);
}

} // namespace
