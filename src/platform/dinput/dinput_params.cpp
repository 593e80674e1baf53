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
template <typename T> T LimitTo(T value, T lo, T hi, int32_t* truncated)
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

int32_t LimitLevel(int32_t level, int32_t* truncated)
{
    return LimitTo(level, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
}

uint32_t LimitMagnitude(uint32_t level, int32_t* truncated)
{
    return LimitTo<uint32_t>(level, 0, DI_FFNOMINALMAX, truncated);
}

int32_t isAxisOffset(uint32_t offset) { return offset <= DIJOFS_SLIDER(1) && offset % 4 == 0 ? 1 : 0; }

void LimitCondition(DICONDITION* c, int32_t* truncated)
{
    c->lOffset = LimitLevel(c->lOffset, truncated);
    c->lPositiveCoefficient = LimitLevel(c->lPositiveCoefficient, truncated);
    c->lNegativeCoefficient = LimitLevel(c->lNegativeCoefficient, truncated);
    c->dwPositiveSaturation = LimitMagnitude(c->dwPositiveSaturation, truncated);
    c->dwNegativeSaturation = LimitMagnitude(c->dwNegativeSaturation, truncated);
    c->lDeadBand = LimitTo(c->lDeadBand, 0, DI_FFNOMINALMAX, truncated);
}

// One checker per DIEFFECT member. Each checks what the caller gave and
// writes it into the staged copy next; a refusal (DIERR_INVALIDPARAM) may
// leave next half written, as the caller then drops it. truncated is set
// when a value had to be limited to its range.
using TakeMember = HRESULT (*)(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t* truncated);

HRESULT TakeDuration(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
    next->duration = effect->dwDuration;
    return DI_OK;
}

HRESULT TakeSamplePeriod(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
    next->samplePeriod = effect->dwSamplePeriod;
    return DI_OK;
}

HRESULT TakeGain(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
    if (effect->dwGain > static_cast<uint32_t>(DI_FFNOMINALMAX)) {
        return DIERR_INVALIDPARAM;
    }
    next->gain = effect->dwGain;
    return DI_OK;
}

// A trigger named by offset must be a button; by id it is not checked.
HRESULT TakeTriggerButton(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
    const uint32_t button = effect->dwTriggerButton;
    if ((effect->dwFlags & DIEFF_OBJECTOFFSETS) != 0 && button != DIEB_NOTRIGGER &&
        (button < DIJOFS_BUTTON(0) || button > DIJOFS_BUTTON(127))) {
        return DIERR_INVALIDPARAM;
    }
    next->triggerButton = button;
    return DI_OK;
}

HRESULT TakeTriggerRepeatInterval(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
    next->triggerRepeatInterval = effect->dwTriggerRepeatInterval;
    return DI_OK;
}

// 1..DINPUT_MAX_EFFECT_AXES distinct axes, given as offsets of X..slider 1.
HRESULT TakeAxes(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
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
        next->axes[i] = effect->rgdwAxes[i];
    }
    if (next->axisCount != effect->cAxes) {
        for (int32_t& d : next->direction) {
            d = 0; // a direction for the old axes means nothing for the new ones
        }
    }
    next->axisCount = effect->cAxes;
    return DI_OK;
}

// One coordinate system, one value per axis of the effect (taken after the
// axes); angles are kept within one turn.
HRESULT TakeDirection(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t*)
{
    const uint32_t coordinates = effect->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
    if (coordinates != DIEFF_CARTESIAN && coordinates != DIEFF_POLAR && coordinates != DIEFF_SPHERICAL) {
        return DIERR_INVALIDPARAM;
    }
    if (effect->cAxes == 0 || effect->cAxes != next->axisCount || effect->rglDirection == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (coordinates == DIEFF_POLAR && effect->cAxes != 2) {
        return DIERR_INVALIDPARAM;
    }
    next->directionFlags = coordinates;
    for (uint32_t i = 0; i < effect->cAxes; ++i) {
        next->direction[i] = effect->rglDirection[i];
    }
    if (coordinates != DIEFF_CARTESIAN) {
        next->direction[0] %= 36000;
        if (next->direction[0] < 0) {
            next->direction[0] += 36000;
        }
    }
    return DI_OK;
}

// A null envelope removes it.
HRESULT TakeEnvelope(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t* truncated)
{
    const DIENVELOPE* envelope = effect->lpEnvelope;
    if (envelope == nullptr) {
        next->hasEnvelope = 0;
        return DI_OK;
    }
    if (envelope->dwSize != DIENVELOPE_SIZE) {
        return DIERR_INVALIDPARAM;
    }
    next->hasEnvelope = 1;
    next->envelope = *envelope;
    next->envelope.dwAttackLevel = LimitMagnitude(next->envelope.dwAttackLevel, truncated);
    next->envelope.dwFadeLevel = LimitMagnitude(next->envelope.dwFadeLevel, truncated);
    return DI_OK;
}

// The type-specific checkers: size is the caller's cbTypeSpecificParams,
// data is not null.
HRESULT TakeConstant(DINPUT_EFFECT_PARAMS* next, uint32_t size, const void* data, int32_t* truncated)
{
    if (size != sizeof(DICONSTANTFORCE)) {
        return DIERR_INVALIDPARAM;
    }
    std::memcpy(&next->constant, data, sizeof(DICONSTANTFORCE));
    next->constant.lMagnitude = LimitLevel(next->constant.lMagnitude, truncated);
    return DI_OK;
}

HRESULT TakeRamp(DINPUT_EFFECT_PARAMS* next, uint32_t size, const void* data, int32_t* truncated)
{
    if (size != sizeof(DIRAMPFORCE)) {
        return DIERR_INVALIDPARAM;
    }
    std::memcpy(&next->ramp, data, sizeof(DIRAMPFORCE));
    next->ramp.lStart = LimitLevel(next->ramp.lStart, truncated);
    next->ramp.lEnd = LimitLevel(next->ramp.lEnd, truncated);
    return DI_OK;
}

HRESULT TakePeriodic(DINPUT_EFFECT_PARAMS* next, uint32_t size, const void* data, int32_t* truncated)
{
    if (size != sizeof(DIPERIODIC)) {
        return DIERR_INVALIDPARAM;
    }
    std::memcpy(&next->periodic, data, sizeof(DIPERIODIC));
    next->periodic.dwMagnitude = LimitMagnitude(next->periodic.dwMagnitude, truncated);
    next->periodic.lOffset = LimitLevel(next->periodic.lOffset, truncated);
    if (next->periodic.dwPhase >= 36000) {
        next->periodic.dwPhase %= 36000;
        *truncated = 1;
    }
    return DI_OK;
}

// One condition for all axes, or one per axis of a two-axis effect.
HRESULT TakeConditions(DINPUT_EFFECT_PARAMS* next, uint32_t size, const void* data, int32_t* truncated)
{
    uint32_t count = 0;
    if (size == sizeof(DICONDITION)) {
        count = 1;
    } else if (next->axisCount >= 2 && size == sizeof(DICONDITION) * next->axisCount) {
        count = next->axisCount;
    } else {
        return DIERR_INVALIDPARAM;
    }
    std::memcpy(next->condition, data, sizeof(DICONDITION) * count);
    for (uint32_t i = 0; i < count; ++i) {
        LimitCondition(&next->condition[i], truncated);
    }
    next->conditionCount = count;
    return DI_OK;
}

HRESULT TakeTypeSpecific(DINPUT_EFFECT_PARAMS* next, const DIEFFECT* effect, int32_t* truncated)
{
    const uint32_t size = effect->cbTypeSpecificParams;
    const void* data = effect->lpvTypeSpecificParams;
    if (data == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    switch (next->type) {
    case DINPUT_EFFECT_CONSTANT:
        return TakeConstant(next, size, data, truncated);
    case DINPUT_EFFECT_RAMP:
        return TakeRamp(next, size, data, truncated);
    case DINPUT_EFFECT_SINE:
    case DINPUT_EFFECT_SQUARE:
        return TakePeriodic(next, size, data, truncated);
    case DINPUT_EFFECT_SPRING:
        return TakeConditions(next, size, data, truncated);
    default:
        return DIERR_INVALIDPARAM;
    }
}

// The members in the order they are taken: the axes come before the
// direction and the type-specific parameters, which are checked against them.
struct MemberRule {
    uint32_t flag; // DIEP_*
    TakeMember take;
};
constexpr MemberRule kMembers[] = {
    {DIEP_DURATION, TakeDuration},
    {DIEP_SAMPLEPERIOD, TakeSamplePeriod},
    {DIEP_GAIN, TakeGain},
    {DIEP_TRIGGERBUTTON, TakeTriggerButton},
    {DIEP_TRIGGERREPEATINTERVAL, TakeTriggerRepeatInterval},
    {DIEP_AXES, TakeAxes},
    {DIEP_DIRECTION, TakeDirection},
    {DIEP_ENVELOPE, TakeEnvelope},
    {DIEP_TYPESPECIFICPARAMS, TakeTypeSpecific},
};

HRESULT CheckRecord(const DINPUT_EFFECT_PARAMS* params, const DIEFFECT* effect)
{
    if (params == nullptr || effect == nullptr ||
        (effect->dwSize != DIEFFECT_SIZE && effect->dwSize != DIEFFECT_DX6_SIZE)) {
        return DIERR_INVALIDPARAM;
    }
    if (params->type <= DINPUT_EFFECT_NONE || params->type > DINPUT_EFFECT_SPRING) {
        return DIERR_INVALIDPARAM;
    }
    return DI_OK;
}

} // namespace

// Every selected member is checked into a staged copy first; only when all
// pass is the copy committed, so a refused call changes nothing.
HRESULT dinput_EffectParamsApply(DINPUT_EFFECT_PARAMS* params, const DIEFFECT* effect, uint32_t flags)
{
    HRESULT hr = CheckRecord(params, effect);
    DINPUT_EFFECT_PARAMS next{};
    int32_t truncated = 0;
    flags &= DIEP_ALLPARAMS;
    if (SUCCEEDED(hr)) {
        next = *params;
    }
    for (const MemberRule& member : kMembers) {
        if (SUCCEEDED(hr) && (flags & member.flag) != 0) {
            hr = member.take(&next, effect, &truncated);
        }
    }
    if (SUCCEEDED(hr)) {
        next.given |= flags;
        *params = next;
        hr = truncated != 0 ? DI_TRUNCATED : DI_OK;
    }
    return hr;
}
