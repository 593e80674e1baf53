/*
 * Converts between DirectInput's units and the Linux input layer's: axis scaling, hat reading,
 * directions, times, levels and condition limits, and finally the assembly of a whole ff_effect
 * from stored effect parameters. All arithmetic runs in int64_t on inputs first limited to their
 * ranges, so products such as 10000 × 10000 × 32768 cannot overflow. Rounding differs by purpose:
 * axes and times round to nearest, while levels and limits round up so a driver that truncates
 * reproduces the DirectInput value. evdev_EffectFromParams is the only function that calls the
 * others together.
 */
#include "platform/dinput/evdev/evdev_map.h"

#include <cmath>
#include <numbers>

namespace {

int64_t limit(int64_t value, int64_t low, int64_t high) { return value < low ? low : (value > high ? high : value); }

// numerator / denominator rounded to the nearest integer, halves away from 0.
int64_t divide_rounded(int64_t numerator, int64_t denominator)
{
    // Needs a positive denominator; 7 / 2 gives (7 + 1) / 2 = 4 and -7 / 2 gives -4.
    int64_t half = denominator / 2;
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

// numerator / denominator for numerator >= 0, rounded up.
int64_t DivideUp(int64_t numerator, int64_t denominator) { return (numerator + denominator - 1) / denominator; }

// share/whole of full (0 <= share), rounded up to the next step.
int64_t ScaleUp(int64_t share, int64_t whole, int64_t full) { return DivideUp(share * full, whole); }

// Hundredths of a degree (any value) as a 16-bit turn.
uint16_t TurnFromHundredths(int64_t hundredths)
{
    // Wraps any value, negative included, into 0..35999 first, e.g. -9000 becomes 27000.
    int64_t wrapped = ((hundredths % 36000) + 36000) % 36000;
    // 9000 gives 9000 × 65536 / 36000 = 16384 (0x4000, east); the mask keeps the result inside 16
    // bits.
    return static_cast<uint16_t>(divide_rounded(wrapped * 65536, 36000) & 0xFFFF);
}

} // namespace

int32_t evdev_ScaleAxis(int32_t value, int32_t minimum, int32_t maximum)
{
    // A zero-width or inverted range would divide by zero or by a negative span.
    if (maximum <= minimum) return DIJOYSTATE_AXIS_CENTER;
    int64_t span = static_cast<int64_t>(maximum) - minimum;
    // Clamping first keeps the result inside 0..65535 even for out-of-range readings.
    int64_t from_low = limit(value, minimum, maximum) - static_cast<int64_t>(minimum);
    // For range 0..255, value 128 gives 128 × 65535 / 255 = 32896.
    return static_cast<int32_t>(divide_rounded(from_low * DIJOYSTATE_AXIS_MAX, span));
}

int32_t evdev_HatStep(int32_t value, int32_t minimum, int32_t maximum)
{
    // Doubling avoids halving an odd minimum + maximum: for 0..255, 127 gives 254 < 255 (-1) and
    // 128 gives 256 > 255 (+1), so such a range never reads 0.
    int64_t twice = 2 * static_cast<int64_t>(value);
    int64_t middle_twice = static_cast<int64_t>(minimum) + maximum;
    return twice < middle_twice ? -1 : (twice > middle_twice ? 1 : 0);
}

uint32_t evdev_PovFromHat(int32_t x, int32_t y)
{
    // Indexed by (y + 1) * 3 + (x + 1): rows forward, centre, back.
    static constexpr uint32_t table[9] = {
        31500, 0, 4500, 27000, DIJOYSTATE_POV_CENTERED, 9000, 22500, 18000, 13500,
    };
    int32_t sx = x < 0 ? -1 : (x > 0 ? 1 : 0);
    int32_t sy = y < 0 ? -1 : (y > 0 ? 1 : 0);
    // x = +1, y = -1 (forward-right) gives index 0 × 3 + 2 = 2, that is 4500; index 4 is the
    // centre.
    return table[(sy + 1) * 3 + (sx + 1)];
}

uint16_t evdev_DirectionFromCartesian(int32_t x, int32_t y)
{
    // atan2(0, 0) has no meaningful angle, so the no-direction case is fixed at north.
    if (x == 0 && y == 0) return 0;
    // Clockwise from north: north is (0, -1), east (1, 0).
    double angle = std::atan2(static_cast<double>(x), -static_cast<double>(y));
    // atan2 gives -π..π; west (-1, 0) gives -π/2, which becomes 3π/2 and so 49152 (0xC000).
    if (angle < 0) angle += 2 * std::numbers::pi;
    // An angle just under a full turn rounds to 65536, which the mask turns back into 0.
    long steps = std::lround(angle / (2 * std::numbers::pi) * 65536.0);
    return static_cast<uint16_t>(steps & 0xFFFF);
}

uint16_t evdev_DirectionFromParams(const DINPUT_EFFECT_PARAMS* params)
{
    if (params == nullptr || params->axisCount == 0) return 0;
    // Polar directions already count clockwise from north, so only the unit changes.
    if (params->directionFlags & DIEFF_POLAR) return TurnFromHundredths(params->direction[0]);
    if (params->directionFlags & DIEFF_SPHERICAL) {
        // With one spherical axis only the sign matters: negative points west, anything else east.
        if (params->axisCount == 1) return evdev_DirectionFromCartesian(params->direction[0] < 0 ? -1 : 1, 0);
        // Spherical angles run from east towards south; polar ones from north.
        return TurnFromHundredths(static_cast<int64_t>(params->direction[0]) + 9000);
    }
    if (params->axisCount == 1) {
        // One axis: the push runs along that axis.
        int32_t value = params->direction[0];
        // A one-axis effect on the Y axis pushes north or south, any other axis east or west.
        return params->axes[0] == DIJOFS_Y ? evdev_DirectionFromCartesian(0, value)
                                           : evdev_DirectionFromCartesian(value, 0);
    }
    int32_t x = params->direction[0];
    int32_t y = params->direction[1];
    // Two axes listed as Y then X have their values swapped so x always comes from the X axis.
    if (params->axes[0] == DIJOFS_Y && params->axes[1] == DIJOFS_X) {
        x = params->direction[1];
        y = params->direction[0];
    }
    return evdev_DirectionFromCartesian(x, y);
}

uint16_t evdev_LengthFromMicroseconds(uint32_t microseconds)
{
    // INFINITE must be caught before the division, which would otherwise give a huge, finite
    // length.
    if (microseconds == INFINITE) return 0;
    // Rounds up, so 1 µs becomes 1 ms rather than 0, the kernel's endless value.
    int64_t ms = DivideUp(microseconds, 1000);
    // E.g. 40,000,000 µs is 40000 ms, too long, so 0 (unlimited) is sent and evdev_StopAfter times
    // it.
    if (ms > EVDEV_TIME_MAX) return 0; // played unlimited, stopped by the backend
    // The lower limit also turns a zero duration into 1 ms.
    return static_cast<uint16_t>(limit(ms, 1, EVDEV_TIME_MAX));
}

int64_t evdev_StopAfter(uint32_t durationMicroseconds, uint32_t iterations)
{
    // Unlimited effects are never stopped by the backend.
    if (durationMicroseconds == INFINITE || iterations == INFINITE) return -1;
    int64_t ms = DivideUp(durationMicroseconds, 1000);
    // Lengths the kernel can time are left to it.
    if (ms <= EVDEV_TIME_MAX) return -1;
    // 40,000,000 µs played 3 times stops after 120000 ms; an iteration count of 0 counts as 1.
    return ms * (iterations < 1 ? 1 : iterations);
}

uint16_t evdev_MillisecondsFromMicroseconds(uint32_t microseconds)
{
    // INFINITE is checked before rounding, which would otherwise yield a huge time.
    if (microseconds == INFINITE) return EVDEV_TIME_MAX;
    if (microseconds == 0) return 0;
    int64_t ms = divide_rounded(microseconds, 1000);
    // 400 µs rounds to 0 but is raised to 1; 1500 µs rounds to 2.
    return static_cast<uint16_t>(limit(ms, 1, EVDEV_TIME_MAX));
}

int16_t evdev_LevelFromMagnitude(int32_t magnitude, uint32_t gain)
{
    // Both inputs are clamped, so m × g stays within 10^8.
    int64_t m = limit(magnitude, -DI_FFNOMINALMAX, DI_FFNOMINALMAX);
    int64_t g = limit(gain, 0, DI_FFNOMINALMAX);
    int64_t whole = static_cast<int64_t>(DI_FFNOMINALMAX) * DI_FFNOMINALMAX;
    // Magnitude 5000 at gain 10000: 5 × 10^7 × 32767 / 10^8 = 16383.5, rounded up to 16384.
    if (m >= 0) return static_cast<int16_t>(ScaleUp(m * g, whole, EVDEV_LEVEL_MAX));
    // The negative side scales by 32768, so -10000 at full gain reaches -32768.
    return static_cast<int16_t>(-ScaleUp(-m * g, whole, EVDEV_LEVEL_MAX + 1));
}

uint16_t evdev_EnvelopeLevel(uint32_t level, uint32_t gain)
{
    int64_t l = limit(level, 0, DI_FFNOMINALMAX);
    int64_t g = limit(gain, 0, DI_FFNOMINALMAX);
    return static_cast<uint16_t>(
        ScaleUp(l * g, static_cast<int64_t>(DI_FFNOMINALMAX) * DI_FFNOMINALMAX, EVDEV_LEVEL_MAX));
}

uint16_t evdev_SaturationFromDirectInput(uint32_t saturation)
{
    // Zero is DirectInput's "no limit", mapped to the kernel's widest limit.
    if (saturation == 0) return 0xFFFF;
    // 5000 gives 5000 × 65535 / 10000 = 32767.5, rounded up to 32768.
    return static_cast<uint16_t>(ScaleUp(limit(saturation, 0, DI_FFNOMINALMAX), DI_FFNOMINALMAX, 0xFFFF));
}

uint16_t evdev_DeadBandFromDirectInput(int32_t deadBand)
{
    // Negative dead bands clamp to 0, and 10000 gives 0xFFFF.
    return static_cast<uint16_t>(ScaleUp(limit(deadBand, 0, DI_FFNOMINALMAX), DI_FFNOMINALMAX, 0xFFFF));
}

uint16_t evdev_PhaseFromDirectInput(uint32_t phase) { return TurnFromHundredths(phase); }

int32_t evdev_FfTypeFromEffectType(int32_t type, uint16_t* waveform)
{
    uint16_t wave = 0;
    int32_t ff_type = -1;
    switch (type) {
    case DINPUT_EFFECT_CONSTANT:
        ff_type = FF_CONSTANT;
        break;
    case DINPUT_EFFECT_RAMP:
        ff_type = FF_RAMP;
        break;
    case DINPUT_EFFECT_SINE:
        ff_type = FF_PERIODIC;
        wave = FF_SINE;
        break;
    case DINPUT_EFFECT_SQUARE:
        ff_type = FF_PERIODIC;
        wave = FF_SQUARE;
        break;
    case DINPUT_EFFECT_SPRING:
        ff_type = FF_SPRING;
        break;
    default:
        break;
    }
    if (waveform != nullptr) *waveform = wave;
    return ff_type;
}

int32_t evdev_EffectFromParams(const DINPUT_EFFECT_PARAMS* params, int16_t id, const uint16_t* buttonCodes,
                               int32_t buttonCount, ff_effect* out)
{
    // Checks come before any write, so *out stays untouched on every failure.
    if (params == nullptr || out == nullptr) return -1;
    uint16_t waveform = 0;
    int32_t ff_type = evdev_FfTypeFromEffectType(params->type, &waveform);
    if (ff_type < 0) return -1;

    // Zero-initialising leaves trigger, delay, envelope and unused union fields at 0.
    ff_effect e{};
    e.type = static_cast<uint16_t>(ff_type);
    e.id = id;
    e.direction = evdev_DirectionFromParams(params);
    e.replay.length = evdev_LengthFromMicroseconds(params->duration);
    e.replay.delay = 0;
    // The trigger is used only when its offset falls on an existing button; buttons are one byte
    // apart, so offset - DIJOFS_BUTTON(0) indexes buttonCodes.
    if (params->triggerButton != DIEB_NOTRIGGER && buttonCodes != nullptr &&
        params->triggerButton >= DIJOFS_BUTTON(0) &&
        params->triggerButton < DIJOFS_BUTTON(0) + static_cast<uint32_t>(buttonCount)) {
        e.trigger.button = buttonCodes[params->triggerButton - DIJOFS_BUTTON(0)];
        e.trigger.interval = evdev_MillisecondsFromMicroseconds(params->triggerRepeatInterval);
    }

    uint32_t gain = params->gain;
    ff_envelope envelope{};
    // Without an envelope, the zeroed envelope is copied in unchanged.
    if (params->hasEnvelope) {
        envelope.attack_length = evdev_MillisecondsFromMicroseconds(params->envelope.dwAttackTime);
        envelope.attack_level = evdev_EnvelopeLevel(params->envelope.dwAttackLevel, gain);
        envelope.fade_length = evdev_MillisecondsFromMicroseconds(params->envelope.dwFadeTime);
        envelope.fade_level = evdev_EnvelopeLevel(params->envelope.dwFadeLevel, gain);
    }

    switch (params->type) {
    case DINPUT_EFFECT_CONSTANT:
        e.u.constant.level = evdev_LevelFromMagnitude(params->constant.lMagnitude, gain);
        e.u.constant.envelope = envelope;
        break;
    case DINPUT_EFFECT_RAMP:
        e.u.ramp.start_level = evdev_LevelFromMagnitude(params->ramp.lStart, gain);
        e.u.ramp.end_level = evdev_LevelFromMagnitude(params->ramp.lEnd, gain);
        e.u.ramp.envelope = envelope;
        break;
    case DINPUT_EFFECT_SINE:
    case DINPUT_EFFECT_SQUARE: {
        // Clamping before the cast to int32_t keeps a huge unsigned magnitude from turning
        // negative.
        uint32_t magnitude = params->periodic.dwMagnitude > static_cast<uint32_t>(DI_FFNOMINALMAX)
                                 ? static_cast<uint32_t>(DI_FFNOMINALMAX)
                                 : params->periodic.dwMagnitude;
        e.u.periodic.waveform = waveform;
        e.u.periodic.period = evdev_MillisecondsFromMicroseconds(params->periodic.dwPeriod);
        e.u.periodic.magnitude = evdev_LevelFromMagnitude(static_cast<int32_t>(magnitude), gain);
        e.u.periodic.offset = evdev_LevelFromMagnitude(params->periodic.lOffset, gain);
        e.u.periodic.phase = evdev_PhaseFromDirectInput(params->periodic.dwPhase);
        e.u.periodic.envelope = envelope;
        break;
    }
    case DINPUT_EFFECT_SPRING: {
        uint32_t count =
            params->conditionCount > DINPUT_MAX_EFFECT_AXES ? DINPUT_MAX_EFFECT_AXES : params->conditionCount;
        // Slot 0 is the kernel's X condition and slot 1 its Y condition.
        for (uint32_t slot = 0; slot < 2; ++slot) {
            // One condition serves both axes; two go to X and Y by their axis.
            uint32_t source = count <= 1 ? 0 : slot;
            // Two conditions given for axes in Y, X order are swapped into X, Y.
            if (count == 2 && params->axisCount == 2 && params->axes[0] == DIJOFS_Y) source = 1 - slot;
            // With no conditions, both slots stay zeroed.
            if (count == 0) break;
            const DICONDITION& c = params->condition[source];
            ff_condition_effect& k = e.u.condition[slot];
            // The centre offset is a position, not a strength, so it is scaled at full gain, not
            // the effect's gain.
            k.center = evdev_LevelFromMagnitude(c.lOffset, DI_FFNOMINALMAX);
            k.right_coeff = evdev_LevelFromMagnitude(c.lPositiveCoefficient, gain);
            k.left_coeff = evdev_LevelFromMagnitude(c.lNegativeCoefficient, gain);
            k.right_saturation = evdev_SaturationFromDirectInput(c.dwPositiveSaturation);
            k.left_saturation = evdev_SaturationFromDirectInput(c.dwNegativeSaturation);
            k.deadband = evdev_DeadBandFromDirectInput(c.lDeadBand);
        }
        break;
    }
    default:
        return -1;
    }
    *out = e;
    // Reaching here means a known type was filled and copied into *out.
    return 0;
}
