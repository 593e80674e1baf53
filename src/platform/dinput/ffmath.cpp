// ffmath: the arithmetic of force-feedback effects (see ffmath.h).
#include "platform/dinput/ffmath.h"

#include <cmath>
#include <numbers>

#include "force/force_model.h"
#include "platform/dinput/evdev/evdev_map.h"

namespace {

constexpr float kNominalPerStep = DI_FFNOMINALMAX / 32767.0f;

// The kernel record of params, as the evdev backend uploads it; -1 for a
// type the kernel has no record for.
int32_t Record(const DINPUT_EFFECT_PARAMS& params, ff_effect* effect)
{
    return evdev_EffectFromParams(&params, -1, nullptr, 0, effect);
}

} // namespace

int32_t ffmath_Phase(const DINPUT_EFFECT_PARAMS* params, uint32_t iterations, int64_t sinceStartUs, int64_t* tau)
{
    if (params == nullptr) {
        return FFMATH_FINISHED;
    }
    if (sinceStartUs < 0) {
        return FFMATH_BEFORE;
    }
    int64_t within = sinceStartUs;
    if (params->duration != INFINITE) {
        const int64_t duration = static_cast<int64_t>(params->duration);
        // sinceStartUs / duration counts the iterations played (no product that
        // could overflow for a long duration repeated many times).
        if (duration == 0 || (iterations != INFINITE && sinceStartUs / duration >= static_cast<int64_t>(iterations))) {
            return FFMATH_FINISHED;
        }
        within = sinceStartUs % duration;
    }
    if (tau != nullptr) {
        *tau = within;
    }
    return FFMATH_PLAYING;
}

float ffmath_Envelope(const DIENVELOPE* envelope, int64_t tau, uint32_t duration, float sustain)
{
    if (envelope == nullptr) {
        return sustain;
    }
    ff_envelope kernel{};
    kernel.attack_length = evdev_MillisecondsFromMicroseconds(envelope->dwAttackTime);
    kernel.attack_level = evdev_EnvelopeLevel(envelope->dwAttackLevel, DI_FFNOMINALMAX);
    kernel.fade_length = evdev_MillisecondsFromMicroseconds(envelope->dwFadeTime);
    kernel.fade_level = evdev_EnvelopeLevel(envelope->dwFadeLevel, DI_FFNOMINALMAX);
    const float level = force_Envelope(&kernel, tau, evdev_LengthFromMicroseconds(duration), sustain / kNominalPerStep);
    return level * kNominalPerStep;
}

int32_t ffmath_Direction(const DINPUT_EFFECT_PARAMS* params, float* ux, float* uy)
{
    if (params == nullptr || ux == nullptr || uy == nullptr) {
        return -1;
    }
    // The kernel's turn names where the force pushes to; DirectInput's
    // direction where it comes from: the opposite way.
    const float turn = 2.0f * std::numbers::pi_v<float> * evdev_DirectionFromParams(params) / 65536.0f;
    *ux = std::sin(turn);
    *uy = -std::cos(turn);
    return 0;
}

float ffmath_Condition(const DICONDITION* condition, float position)
{
    if (condition == nullptr) {
        return 0.0f;
    }
    DINPUT_EFFECT_PARAMS spring;
    dinput_EffectParamsInit(&spring, DINPUT_EFFECT_SPRING);
    spring.conditionCount = 1;
    spring.condition[0] = *condition;
    ff_effect kernel{};
    if (Record(spring, &kernel) != 0) {
        return 0.0f;
    }
    return force_Condition(&kernel.u.condition[0], position, 0) * DI_FFNOMINALMAX;
}

float ffmath_Level(const DINPUT_EFFECT_PARAMS* params, int64_t tau)
{
    ff_effect kernel{};
    float level = 0.0f;
    if (params == nullptr || Record(*params, &kernel) != 0 || force_Level(&kernel, tau, &level) != 0) {
        return 0.0f;
    }
    return level;
}

int32_t ffmath_Force(const DINPUT_EFFECT_PARAMS* params, uint32_t iterations, int64_t sinceStartUs, float px, float py,
                     float* fx, float* fy, float* level)
{
    if (fx == nullptr || fy == nullptr) {
        return FFMATH_FINISHED;
    }
    *fx = 0.0f;
    *fy = 0.0f;
    if (level != nullptr) {
        *level = 0.0f;
    }
    int64_t tau = 0;
    const int32_t phase = ffmath_Phase(params, iterations, sinceStartUs, &tau);
    ff_effect kernel{};
    if (phase != FFMATH_PLAYING || Record(*params, &kernel) != 0) {
        return phase;
    }
    // One play of the kernel record at tau: the repetitions were counted above
    // in microseconds, finer than the record's milliseconds.
    const FORCE_STICK stick = {{px, py}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    FORCE_PUSH push{};
    if (force_Evaluate(&kernel, 0xFFFF, 1, tau, &stick, &push) != FORCE_PLAYING) {
        return phase;
    }
    *fx = push.x;
    *fy = push.y;
    if (level != nullptr) {
        *level = push.level;
    }
    return phase;
}
