// force_model: the force of every kernel effect (see force_model.h).
#include "force/force_model.h"

#include <cmath>
#include <numbers>

namespace {

// Computes each effect's force in stages. force_Phase maps time since the play to a phase and to
// tau within the current play. force_Level builds the constant, ramp or periodic shape and passes
// it through force_Envelope. force_Condition handles one axis of spring, damper, friction and
// inertia. force_Evaluate joins these with the device gain and the direction, while force_Rumble
// reuses force_Phase and force_Envelope to drive two motors instead of producing a push. The
// helpers pick a type's envelope, sample the waveforms and choose which stick value a condition
// reads.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A signed 16-bit level as a fraction of full strength either way.
float Fraction(int32_t level) { return static_cast<float>(level) / (level < 0 ? 32768.0f : 32767.0f); }

// Only the three shaped types carry an envelope; any other type gives null, so callers must rule
// those types out before reading it.
const ff_envelope* EnvelopeOf(const ff_effect& e)
{
    switch (e.type) {
    case FF_CONSTANT:
        return &e.u.constant.envelope;
    case FF_RAMP:
        return &e.u.ramp.envelope;
    case FF_PERIODIC:
        return &e.u.periodic.envelope;
    default:
        return nullptr;
    }
}

// The periodic wave (-1..1) at p whole turns; -1 for a waveform without one.
int32_t Wave(uint16_t waveform, float p, float* wave)
{
    // Wraps p into 0..1, which also copes with a negative phase or many turns: 2.3 becomes 0.3 and
    // -0.25 becomes 0.75.
    p -= std::floor(p);
    switch (waveform) {
    case FF_SQUARE:
        *wave = p < 0.5f ? 1.0f : -1.0f;
        return 0;
    // The pieces meet at 0.25 (value 1) and 0.75 (value -1), so the triangle is continuous across
    // the turn.
    case FF_TRIANGLE:
        *wave = p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f);
        return 0;
    case FF_SINE:
        *wave = std::sin(kTwoPi * p);
        return 0;
    case FF_SAW_UP:
        *wave = 2.0f * p - 1.0f;
        return 0;
    case FF_SAW_DOWN:
        *wave = 1.0f - 2.0f * p;
        return 0;
    default:
        return -1;
    }
}

bool IsCondition(uint16_t type)
{
    return type == FF_SPRING || type == FF_DAMPER || type == FF_FRICTION || type == FF_INERTIA;
}

// The stick's motion along axis that a condition of this type reads.
float ConditionInput(uint16_t type, const FORCE_STICK* stick, int axis)
{
    // A null stick reads as at rest in the centre for every condition type.
    if (stick == nullptr) return 0.0f;
    switch (type) {
    case FF_SPRING:
        return stick->position[axis];
    case FF_INERTIA:
        return stick->acceleration[axis];
    // Damper and friction both read the velocity; friction then uses only the side of the dead
    // band it falls on.
    default:
        return stick->velocity[axis];
    }
}

} // namespace

int32_t force_Phase(const ff_effect* effect, int32_t count, int64_t sinceUs, int64_t* tau)
{
    if (effect == nullptr || count < 1) return FORCE_FINISHED;
    if (sinceUs < 0) return FORCE_BEFORE;
    const int64_t delay = static_cast<int64_t>(effect->replay.delay) * 1000;
    const int64_t length = static_cast<int64_t>(effect->replay.length) * 1000;
    int64_t within = sinceUs;
    // A length of 0 has no cycle: the delay is waited once and the play never finishes, whatever
    // the count.
    if (length > 0) {
        // Each play waits its delay again, as ff-memless restarts it.
        const int64_t cycle = delay + length;
        // With delay 100 ms, length 400 ms and count 2 the cycle is 500000 us. sinceUs 650000 is
        // in play 1 at within 150000, so tau is 50000. sinceUs 1000000 gives 2, which is not below
        // the count, so the effect is finished.
        if (sinceUs / cycle >= count) return FORCE_FINISHED;
        within = sinceUs % cycle;
    }
    if (within < delay) return FORCE_DELAYED;
    if (tau != nullptr) *tau = within - delay;
    return FORCE_PLAYING;
}

float force_Envelope(const ff_envelope* envelope, int64_t tau, uint16_t lengthMs, float size)
{
    if (envelope == nullptr) return size;
    const int64_t attack = static_cast<int64_t>(envelope->attack_length) * 1000;
    // The attack is checked before the fade, so where both overlap in a short play the attack
    // wins. Example: attack 100 ms from level 0 toward size 10000 gives 2500 at tau 25000.
    if (attack > 0 && tau < attack) {
        // attack_level is unsigned 16-bit; anything above 0x7FFF is clamped to full envelope
        // strength.
        const float from = static_cast<float>(envelope->attack_level > 0x7FFF ? 0x7FFF : envelope->attack_level);
        return from + (size - from) * static_cast<float>(tau) / static_cast<float>(attack);
    }
    const int64_t fade = static_cast<int64_t>(envelope->fade_length) * 1000;
    const int64_t length = static_cast<int64_t>(lengthMs) * 1000;
    // Only the last fade_length of a limited play fades. For tau past the end, left is clamped to
    // 0 and the level stays at fade_level. Example: length 1000 ms, fade 200 ms, tau 900000 leaves
    // 100000, halfway from size to fade_level.
    if (fade > 0 && length > 0 && tau > length - fade) {
        const float to = static_cast<float>(envelope->fade_level > 0x7FFF ? 0x7FFF : envelope->fade_level);
        const int64_t left = tau < length ? length - tau : 0;
        return to + (size - to) * static_cast<float>(left) / static_cast<float>(fade);
    }
    return size;
}

int32_t force_Level(const ff_effect* effect, int64_t tau, float* level)
{
    if (effect == nullptr || level == nullptr) return -1;
    const ff_effect& e = *effect;
    float value = 0.0f; // kernel steps, before envelope
    float size = 0.0f;
    float offset = 0.0f;
    switch (e.type) {
    case FF_CONSTANT:
        value = static_cast<float>(e.u.constant.level);
        size = std::fabs(value);
        break;
    case FF_RAMP: {
        const float start = static_cast<float>(e.u.ramp.start_level);
        const float end = static_cast<float>(e.u.ramp.end_level);
        const float length = static_cast<float>(e.replay.length) * 1000.0f;
        // Interpolates with tau and the length both in microseconds; a zero length holds
        // start_level and avoids dividing by zero.
        value = e.replay.length == 0 ? start : start + (end - start) * static_cast<float>(tau) / length;
        size = std::fmax(std::fabs(start), std::fabs(end));
        break;
    }
    case FF_PERIODIC: {
        const ff_periodic_effect& p = e.u.periodic;
        // phase is a 16-bit turn, so 0x4000 starts a quarter turn in. tau modulo the period adds
        // the fraction of the current turn; a period of 0 leaves only the phase.
        float turns = static_cast<float>(p.phase) / 65536.0f;
        if (p.period > 0) {
            const int64_t period = static_cast<int64_t>(p.period) * 1000;
            turns += static_cast<float>(tau % period) / static_cast<float>(period);
        }
        float wave = 0.0f;
        if (Wave(p.waveform, turns, &wave) != 0) return -1;
        size = std::fabs(static_cast<float>(p.magnitude));
        value = static_cast<float>(p.magnitude) * wave;
        offset = static_cast<float>(p.offset);
        break;
    }
    default:
        return -1;
    }
    const ff_envelope* envelope = EnvelopeOf(e);
    // Reached only by the three shaped types, so the envelope is never null here. With attack or
    // fade, the envelope level replaces the size while value keeps its sign and wave position; a
    // zero size gives 0 instead of a division.
    const bool shaped = envelope->attack_length > 0 || envelope->fade_length > 0;
    if (shaped) {
        const float scaled = force_Envelope(envelope, tau, e.replay.length, size);
        value = size > 0.0f ? value * scaled / size : 0.0f;
    }
    // The offset is added after the envelope. Dividing by 32768 below zero and 32767 above maps
    // both -0x8000 and 0x7FFF to full strength; -16384 gives -0.5.
    const float sum = value + offset;
    *level = sum / (sum < 0.0f ? 32768.0f : 32767.0f);
    return 0;
}

float force_Condition(const ff_condition_effect* condition, float input, int32_t friction)
{
    if (condition == nullptr) return 0.0f;
    const ff_condition_effect& c = *condition;
    // Friction ignores the centre and reads the velocity directly; the other conditions measure
    // the distance from center.
    const float d = friction != 0 ? input : input - Fraction(c.center);
    const float band = static_cast<float>(c.deadband) / 65535.0f;
    float force = 0.0f;
    float saturation = 0.0f;
    if (d > band) {
        // Subtracting the band makes the force start from 0 at its edge. Example spring:
        // right_coeff 0x7FFF, center 0, deadband 6553 (about 0.1), input 0.5 gives d 0.5 and a
        // force of about -0.4.
        force = -Fraction(c.right_coeff) * (friction != 0 ? 1.0f : d - band);
        saturation = static_cast<float>(c.right_saturation) / 65535.0f;
    } else if (d < -band) {
        force = -Fraction(c.left_coeff) * (friction != 0 ? -1.0f : d + band);
        saturation = static_cast<float>(c.left_saturation) / 65535.0f;
    } else {
        return 0.0f;
    }
    // Clamps to plus or minus that side's saturation, so a saturation of 0 gives no force at all.
    return force < -saturation ? -saturation : (force > saturation ? saturation : force);
}

int32_t force_Evaluate(const ff_effect* effect, uint16_t gain, int32_t count, int64_t sinceUs, const FORCE_STICK* stick,
                       FORCE_PUSH* out)
{
    if (out == nullptr) return -1;
    *out = FORCE_PUSH{0.0f, 0.0f, 0.0f};
    if (effect == nullptr) return -1;
    const ff_effect& e = *effect;
    const float g = static_cast<float>(gain) / 65535.0f;
    int64_t tau = 0;
    const int32_t phase = force_Phase(&e, count, sinceUs, &tau);
    if (IsCondition(e.type)) {
        // Outside FORCE_PLAYING a condition returns its phase with the output still zeroed.
        if (phase != FORCE_PLAYING) return phase;
        const int32_t friction = e.type == FF_FRICTION ? 1 : 0;
        out->x = g * force_Condition(&e.u.condition[0], ConditionInput(e.type, stick, 0), friction);
        out->y = g * force_Condition(&e.u.condition[1], ConditionInput(e.type, stick, 1), friction);
        out->level = std::sqrt(out->x * out->x + out->y * out->y);
        return phase;
    }
    if (e.type == FF_RUMBLE) {
        if (phase == FORCE_PLAYING) {
            // Rumble sets only level, the mean of both motors over 0xFFFF; x and y stay 0.
            const float motors = static_cast<float>(e.u.rumble.strong_magnitude) + e.u.rumble.weak_magnitude;
            out->level = g * motors / 2.0f / 65535.0f;
        }
        return phase;
    }
    float level = 0.0f;
    // Because force_Level runs before the phase check, a bad type or waveform gives -1 even while
    // delayed or finished.
    if (force_Level(&e, tau, &level) != 0) return -1; // also checks the waveform before it plays
    if (phase != FORCE_PLAYING) return phase;
    // The angle is measured from +Y. At 0x4000 the angle is a quarter turn, sin is 1 and cos is 0,
    // so x is -level and the push goes left.
    const float turn = kTwoPi * static_cast<float>(e.direction) / 65536.0f;
    out->level = g * level;
    out->x = -out->level * std::sin(turn);
    out->y = out->level * std::cos(turn);
    return phase;
}

int32_t force_Autocentre(uint16_t autocentre, const FORCE_STICK* stick, float* fx, float* fy)
{
    if (stick == nullptr || fx == nullptr || fy == nullptr) return -1;
    // Acts as a spring centred at 0 with no dead band: autocentre 0x8000 and position 0.5 give
    // about -0.25.
    const float strength = static_cast<float>(autocentre) / 65535.0f;
    *fx = -strength * stick->position[0];
    *fy = -strength * stick->position[1];
    return 0;
}

int32_t force_Rumble(const ff_effect* effect, uint16_t gain, int32_t count, int64_t sinceUs, FORCE_MOTORS* motors)
{
    if (effect == nullptr || motors == nullptr) return -1;
    const ff_effect& e = *effect;
    uint32_t strong = 0;
    uint32_t weak = 0;
    int64_t tau = 0;
    const int32_t phase = force_Phase(&e, count, sinceUs, &tau);
    if (e.type == FF_RUMBLE) {
        // A product of two 16-bit values, at most 0xFFFF * 0xFFFF, fits in uint32_t before the
        // division.
        strong = static_cast<uint32_t>(e.u.rumble.strong_magnitude) * gain / 0xFFFF;
        weak = static_cast<uint32_t>(e.u.rumble.weak_magnitude) * gain / 0xFFFF;
    } else if (e.type == FF_PERIODIC && (e.u.periodic.waveform == FF_SINE || e.u.periodic.waveform == FF_TRIANGLE ||
                                         e.u.periodic.waveform == FF_SQUARE)) {
        const float size = std::fabs(static_cast<float>(e.u.periodic.magnitude));
        const double level = force_Envelope(&e.u.periodic.envelope, tau, e.replay.length, size);
        // ff-memless scales the 0..0x7FFF magnitude to the motors' 0..0xFFFF.
        strong = static_cast<uint32_t>(level * gain / 32767.0);
        weak = strong;
    } else {
        // The type check comes before the phase check, so a refused effect gives -1 at any time.
        return -1;
    }
    if (phase != FORCE_PLAYING) return phase;
    // Adds onto what earlier effects left in *motors and caps each sum at 0xFFFF, so the caller
    // must zero motors before combining the first effect.
    motors->strong = motors->strong + strong > 0xFFFF ? 0xFFFF : motors->strong + strong;
    motors->weak = motors->weak + weak > 0xFFFF ? 0xFFFF : motors->weak + weak;
    return phase;
}
