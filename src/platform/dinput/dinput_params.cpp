// dinput_params: checks DIEFFECT records into DINPUT_EFFECT_PARAMS.
#include "platform/dinput/dinput_params.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Effect parameters
// ---------------------------------------------------------------------------

int32_t dinput_EffectTypeFromGuid(const GUID* type)
{
    if (type == nullptr) {
        return DINPUT_EFFECT_NONE;
    }
    if (dinput_GuidEqual(type, &GUID_ConstantForce) != 0) {
        return DINPUT_EFFECT_CONSTANT;
    }
    if (dinput_GuidEqual(type, &GUID_RampForce) != 0) {
        return DINPUT_EFFECT_RAMP;
    }
    if (dinput_GuidEqual(type, &GUID_Sine) != 0) {
        return DINPUT_EFFECT_SINE;
    }
    if (dinput_GuidEqual(type, &GUID_Square) != 0) {
        return DINPUT_EFFECT_SQUARE;
    }
    if (dinput_GuidEqual(type, &GUID_Spring) != 0) {
        return DINPUT_EFFECT_SPRING;
    }
    return DINPUT_EFFECT_NONE;
}

int32_t dinput_EffectParamsInit(DINPUT_EFFECT_PARAMS* params, int32_t type)
{
    if (params == nullptr || type <= DINPUT_EFFECT_NONE || type > DINPUT_EFFECT_SPRING) {
        return -1;
    }
    std::memset(params, 0, sizeof(*params));
    params->type = type;
    params->duration = INFINITE;
    params->gain = DI_FFNOMINALMAX;
    params->triggerButton = DIEB_NOTRIGGER;
    params->conditionCount = 1;
    return 0;
}

namespace {

// Limits value to lo..hi and notes when it had to.
template <typename T>
T limitTo(T value, T lo, T hi, int32_t* truncated)
{
    if (value < lo) {
        *truncated = 1;
        return lo;
    }
    if (value > hi) {
        *truncated = 1;
        return hi;
    }
    return value;
}

int32_t isAxisOffset(uint32_t offset)
{
    return offset <= DIJOFS_SLIDER(1) && offset % 4 == 0 ? 1 : 0;
}

void limitCondition(DICONDITION* c, int32_t* truncated)
{
    c->lOffset = limitTo(c->lOffset, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
    c->lPositiveCoefficient = limitTo(c->lPositiveCoefficient, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
    c->lNegativeCoefficient = limitTo(c->lNegativeCoefficient, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
    c->dwPositiveSaturation = limitTo<uint32_t>(c->dwPositiveSaturation, 0, DI_FFNOMINALMAX, truncated);
    c->dwNegativeSaturation = limitTo<uint32_t>(c->dwNegativeSaturation, 0, DI_FFNOMINALMAX, truncated);
    c->lDeadBand = limitTo(c->lDeadBand, 0, DI_FFNOMINALMAX, truncated);
}

}  // namespace

HRESULT dinput_EffectParamsApply(DINPUT_EFFECT_PARAMS* params, const DIEFFECT* effect, uint32_t flags)
{
    if (params == nullptr || effect == nullptr ||
        (effect->dwSize != DIEFFECT_SIZE && effect->dwSize != DIEFFECT_DX6_SIZE)) {
        return DIERR_INVALIDPARAM;
    }
    if (params->type <= DINPUT_EFFECT_NONE || params->type > DINPUT_EFFECT_SPRING) {
        return DIERR_INVALIDPARAM;
    }
    flags &= DIEP_ALLPARAMS | DIEP_STARTDELAY;
    DINPUT_EFFECT_PARAMS next = *params;
    int32_t truncated = 0;

    if ((flags & DIEP_STARTDELAY) != 0) {
        if (effect->dwSize != DIEFFECT_DX6_SIZE) {
            return DIERR_INVALIDPARAM;  // the short record has no start delay
        }
        next.startDelay = effect->dwStartDelay;
    }
    if ((flags & DIEP_DURATION) != 0) {
        next.duration = effect->dwDuration;
    }
    if ((flags & DIEP_SAMPLEPERIOD) != 0) {
        next.samplePeriod = effect->dwSamplePeriod;
    }
    if ((flags & DIEP_GAIN) != 0) {
        if (effect->dwGain > static_cast<uint32_t>(DI_FFNOMINALMAX)) {
            return DIERR_INVALIDPARAM;
        }
        next.gain = effect->dwGain;
    }
    if ((flags & DIEP_TRIGGERBUTTON) != 0) {
        const uint32_t button = effect->dwTriggerButton;
        if ((effect->dwFlags & DIEFF_OBJECTOFFSETS) != 0 && button != DIEB_NOTRIGGER &&
            (button < DIJOFS_BUTTON(0) || button > DIJOFS_BUTTON(127))) {
            return DIERR_INVALIDPARAM;
        }
        next.triggerButton = button;
    }
    if ((flags & DIEP_TRIGGERREPEATINTERVAL) != 0) {
        next.triggerRepeatInterval = effect->dwTriggerRepeatInterval;
    }
    if ((flags & DIEP_AXES) != 0) {
        if (effect->cAxes == 0 || effect->cAxes > DINPUT_MAX_EFFECT_AXES || effect->rgdwAxes == nullptr ||
            (effect->dwFlags & DIEFF_OBJECTOFFSETS) == 0) {
            return DIERR_INVALIDPARAM;
        }
        for (uint32_t i = 0; i < effect->cAxes; ++i) {
            if (isAxisOffset(effect->rgdwAxes[i]) == 0) {
                return DIERR_INVALIDPARAM;
            }
            for (uint32_t j = 0; j < i; ++j) {
                if (effect->rgdwAxes[j] == effect->rgdwAxes[i]) {
                    return DIERR_INVALIDPARAM;
                }
            }
            next.axes[i] = effect->rgdwAxes[i];
        }
        if (next.axisCount != effect->cAxes) {
            for (int32_t& d : next.direction) {
                d = 0;  // a direction for the old axes means nothing for the new ones
            }
        }
        next.axisCount = effect->cAxes;
    }
    if ((flags & DIEP_DIRECTION) != 0) {
        const uint32_t coordinates = effect->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
        if (coordinates != DIEFF_CARTESIAN && coordinates != DIEFF_POLAR && coordinates != DIEFF_SPHERICAL) {
            return DIERR_INVALIDPARAM;
        }
        if (effect->cAxes == 0 || effect->cAxes != next.axisCount || effect->rglDirection == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        if (coordinates == DIEFF_POLAR && effect->cAxes != 2) {
            return DIERR_INVALIDPARAM;
        }
        next.directionFlags = coordinates;
        for (uint32_t i = 0; i < effect->cAxes; ++i) {
            next.direction[i] = effect->rglDirection[i];
        }
        if (coordinates != DIEFF_CARTESIAN) {
            next.direction[0] %= 36000;
            if (next.direction[0] < 0) {
                next.direction[0] += 36000;
            }
        }
    }
    if ((flags & DIEP_ENVELOPE) != 0) {
        if (effect->lpEnvelope == nullptr) {
            next.hasEnvelope = 0;
        } else {
            if (effect->lpEnvelope->dwSize != DIENVELOPE_SIZE) {
                return DIERR_INVALIDPARAM;
            }
            next.hasEnvelope = 1;
            next.envelope = *effect->lpEnvelope;
            next.envelope.dwAttackLevel = limitTo<uint32_t>(next.envelope.dwAttackLevel, 0, DI_FFNOMINALMAX, &truncated);
            next.envelope.dwFadeLevel = limitTo<uint32_t>(next.envelope.dwFadeLevel, 0, DI_FFNOMINALMAX, &truncated);
        }
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0) {
        const uint32_t size = effect->cbTypeSpecificParams;
        const void* data = effect->lpvTypeSpecificParams;
        if (data == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        switch (next.type) {
        case DINPUT_EFFECT_CONSTANT:
            if (size != sizeof(DICONSTANTFORCE)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(&next.constant, data, sizeof(DICONSTANTFORCE));
            next.constant.lMagnitude = limitTo(next.constant.lMagnitude, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            break;
        case DINPUT_EFFECT_RAMP:
            if (size != sizeof(DIRAMPFORCE)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(&next.ramp, data, sizeof(DIRAMPFORCE));
            next.ramp.lStart = limitTo(next.ramp.lStart, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            next.ramp.lEnd = limitTo(next.ramp.lEnd, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            break;
        case DINPUT_EFFECT_SINE:
        case DINPUT_EFFECT_SQUARE:
            if (size != sizeof(DIPERIODIC)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(&next.periodic, data, sizeof(DIPERIODIC));
            next.periodic.dwMagnitude = limitTo<uint32_t>(next.periodic.dwMagnitude, 0, DI_FFNOMINALMAX, &truncated);
            next.periodic.lOffset = limitTo(next.periodic.lOffset, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            if (next.periodic.dwPhase >= 36000) {
                next.periodic.dwPhase %= 36000;
                truncated = 1;
            }
            break;
        case DINPUT_EFFECT_SPRING: {
            uint32_t count = 0;
            if (size == sizeof(DICONDITION)) {
                count = 1;
            } else if (next.axisCount >= 2 && size == sizeof(DICONDITION) * next.axisCount) {
                count = next.axisCount;
            } else {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(next.condition, data, sizeof(DICONDITION) * count);
            for (uint32_t i = 0; i < count; ++i) {
                limitCondition(&next.condition[i], &truncated);
            }
            next.conditionCount = count;
            break;
        }
        default:
            return DIERR_INVALIDPARAM;
        }
    }
    next.given |= flags;
    *params = next;
    return truncated != 0 ? DI_TRUNCATED : DI_OK;
}
