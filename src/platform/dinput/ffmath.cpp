// ffmath: the arithmetic of force-feedback effects (see ffmath.h).
#include "platform/dinput/ffmath.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Signed value and sustain level (nominal units) of a constant, ramp or
// periodic effect at tau, before envelope, offset and gain. 0 for others.
int32_t waveOf(const DINPUT_EFFECT_PARAMS& p, int64_t tau, float* value, float* sustain, float* offset)
{
    *value = 0.0f;
    *sustain = 0.0f;
    *offset = 0.0f;
    switch (p.type) {
    case DINPUT_EFFECT_CONSTANT:
        *sustain = std::fabs(static_cast<float>(p.constant.lMagnitude));
        *value = static_cast<float>(p.constant.lMagnitude);
        return 0;
    case DINPUT_EFFECT_RAMP: {
        const float start = static_cast<float>(p.ramp.lStart);
        const float end = static_cast<float>(p.ramp.lEnd);
        *value = p.duration == INFINITE || p.duration == 0
                     ? start
                     : start + (end - start) * static_cast<float>(tau) / static_cast<float>(p.duration);
        *sustain = std::fmax(std::fabs(start), std::fabs(end));
        return 0;
    }
    case DINPUT_EFFECT_SINE:
    case DINPUT_EFFECT_SQUARE: {
        float phase = static_cast<float>(p.periodic.dwPhase) / 36000.0f;
        if (p.periodic.dwPeriod > 0) {
            phase += static_cast<float>(tau % p.periodic.dwPeriod) / static_cast<float>(p.periodic.dwPeriod);
        }
        phase -= std::floor(phase);
        const float wave = p.type == DINPUT_EFFECT_SINE ? std::sin(2.0f * kPi * phase) : (phase < 0.5f ? 1.0f : -1.0f);
        *sustain = static_cast<float>(p.periodic.dwMagnitude);
        *value = *sustain * wave;
        *offset = static_cast<float>(p.periodic.lOffset);
        return 0;
    }
    default:
        return -1;
    }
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
    const DIENVELOPE& env = *envelope;
    if (env.dwAttackTime > 0 && tau < static_cast<int64_t>(env.dwAttackTime)) {
        const float attack = static_cast<float>(env.dwAttackLevel);
        return attack + (sustain - attack) * static_cast<float>(tau) / static_cast<float>(env.dwAttackTime);
    }
    if (duration != INFINITE && env.dwFadeTime > 0) {
        const int64_t fadeStart = static_cast<int64_t>(duration) - static_cast<int64_t>(env.dwFadeTime);
        if (tau >= fadeStart) {
            const float fade = static_cast<float>(env.dwFadeLevel);
            return sustain +
                   (fade - sustain) * static_cast<float>(tau - fadeStart) / static_cast<float>(env.dwFadeTime);
        }
    }
    return sustain;
}

int32_t ffmath_Direction(const DINPUT_EFFECT_PARAMS* params, float* ux, float* uy)
{
    if (params == nullptr || ux == nullptr || uy == nullptr) {
        return -1;
    }
    const DINPUT_EFFECT_PARAMS& p = *params;
    float x = 0.0f;
    float y = 0.0f;
    if (p.axisCount == 2 && p.directionFlags == DIEFF_POLAR) {
        const float angle = static_cast<float>(p.direction[0]) / 100.0f * kPi / 180.0f;
        x = std::sin(angle);
        y = -std::cos(angle);
    } else if (p.axisCount == 2 && p.directionFlags == DIEFF_SPHERICAL) {
        const float angle = static_cast<float>(p.direction[0]) / 100.0f * kPi / 180.0f;
        x = std::cos(angle);
        y = std::sin(angle);
    } else {
        for (uint32_t i = 0; i < p.axisCount && i < DINPUT_MAX_EFFECT_AXES; ++i) {
            const float d = static_cast<float>(p.direction[i]);
            if (p.axes[i] == DIJOFS_X) {
                x = p.axisCount == 1 ? (d < 0.0f ? -1.0f : 1.0f) : d;
            } else if (p.axes[i] == DIJOFS_Y) {
                y = p.axisCount == 1 ? (d < 0.0f ? -1.0f : 1.0f) : d;
            }
        }
    }
    const float length = std::sqrt(x * x + y * y);
    if (length <= 0.0f) {
        *ux = 0.0f; // no direction: taken as north
        *uy = -1.0f;
        return 0;
    }
    *ux = x / length;
    *uy = y / length;
    return 0;
}

float ffmath_Condition(const DICONDITION* condition, float position)
{
    if (condition == nullptr) {
        return 0.0f;
    }
    const DICONDITION& c = *condition;
    const float d = position * DI_FFNOMINALMAX - static_cast<float>(c.lOffset);
    const float band = static_cast<float>(c.lDeadBand);
    float force = 0.0f;
    float saturation = 0.0f;
    if (d > band) {
        force = -static_cast<float>(c.lPositiveCoefficient) * (d - band) / DI_FFNOMINALMAX;
        saturation = static_cast<float>(c.dwPositiveSaturation);
    } else if (d < -band) {
        force = -static_cast<float>(c.lNegativeCoefficient) * (d + band) / DI_FFNOMINALMAX;
        saturation = static_cast<float>(c.dwNegativeSaturation);
    } else {
        return 0.0f;
    }
    if (saturation <= 0.0f) {
        saturation = DI_FFNOMINALMAX; // 0 reads as no limit
    }
    return force < -saturation ? -saturation : (force > saturation ? saturation : force);
}

float ffmath_Level(const DINPUT_EFFECT_PARAMS* params, int64_t tau)
{
    if (params == nullptr) {
        return 0.0f;
    }
    const DINPUT_EFFECT_PARAMS& p = *params;
    float value = 0.0f;
    float sustain = 0.0f;
    float offset = 0.0f;
    if (waveOf(p, tau, &value, &sustain, &offset) != 0) {
        return 0.0f;
    }
    if (p.hasEnvelope != 0) {
        const float level = ffmath_Envelope(&p.envelope, tau, p.duration, sustain);
        value = sustain > 0.0f ? value * level / sustain : 0.0f;
    }
    const float gain = static_cast<float>(p.gain) / DI_FFNOMINALMAX;
    return (value + offset) * gain / DI_FFNOMINALMAX;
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
    if (phase != FFMATH_PLAYING) {
        return phase;
    }
    const DINPUT_EFFECT_PARAMS& p = *params;
    if (p.type == DINPUT_EFFECT_SPRING) {
        const float gain = static_cast<float>(p.gain) / DI_FFNOMINALMAX;
        for (uint32_t i = 0; i < p.axisCount && i < DINPUT_MAX_EFFECT_AXES; ++i) {
            const DICONDITION& c = p.condition[p.conditionCount > i ? i : 0];
            if (p.axes[i] == DIJOFS_X) {
                *fx += gain * ffmath_Condition(&c, px) / DI_FFNOMINALMAX;
            } else if (p.axes[i] == DIJOFS_Y) {
                *fy += gain * ffmath_Condition(&c, py) / DI_FFNOMINALMAX;
            }
        }
        if (level != nullptr) {
            *level = std::sqrt(*fx * *fx + *fy * *fy);
        }
        return phase;
    }
    const float value = ffmath_Level(&p, tau);
    float ux = 0.0f;
    float uy = 0.0f;
    ffmath_Direction(&p, &ux, &uy);
    // The direction names where the force comes from: it pushes the other way.
    *fx = -value * ux;
    *fy = -value * uy;
    if (level != nullptr) {
        *level = value;
    }
    return phase;
}
