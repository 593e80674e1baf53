// dinput_params: the checked copy of a DIEFFECT record.
//
// An effect's parameters arrive as DIEFFECT records whose members point at
// the caller's memory; this module checks them member by member and keeps a
// self-contained copy (DINPUT_EFFECT_PARAMS). The effect base class stores
// one per effect and backends play from it; a caller that mirrors what it
// sent (the command log the scope draws) keeps the same copy, and ffmath
// computes forces from it. Pure: no backend, no device, no clock.
#pragma once

#include <cstdint>

#include "platform/dinput/dinput.h"

// ---------------------------------------------------------------------------
// Stored effect parameters: the checked copy of a DIEFFECT that backends play
// ---------------------------------------------------------------------------

enum DINPUT_EFFECT_TYPE : int32_t {
    DINPUT_EFFECT_NONE = 0,
    DINPUT_EFFECT_CONSTANT,
    DINPUT_EFFECT_RAMP,
    DINPUT_EFFECT_SINE,
    DINPUT_EFFECT_SQUARE,
    DINPUT_EFFECT_SPRING,
};

// Gives the type for an effect GUID, DINPUT_EFFECT_NONE for an unknown GUID or null.
int32_t dinput_EffectTypeFromGuid(const GUID* type);

struct DINPUT_EFFECT_PARAMS {
    int32_t type;      // DINPUT_EFFECT_*
    uint32_t given;    // DIEP_* bits received so far
    uint32_t duration; // microseconds or INFINITE
    uint32_t samplePeriod;
    uint32_t gain; // 0..10000
    uint32_t triggerButton;
    uint32_t triggerRepeatInterval;
    uint32_t axisCount;                        // 0..DINPUT_MAX_EFFECT_AXES
    uint32_t axes[DINPUT_MAX_EFFECT_AXES];     // DIJOYSTATE2 offsets
    uint32_t directionFlags;                   // DIEFF_CARTESIAN/POLAR/SPHERICAL of direction
    int32_t direction[DINPUT_MAX_EFFECT_AXES]; // as given
    int32_t hasEnvelope;                       // 0 or 1
    DIENVELOPE envelope;                       // levels limited to 0..10000
    DICONSTANTFORCE constant;
    DIRAMPFORCE ramp;
    DIPERIODIC periodic;
    uint32_t conditionCount; // 1 (all axes) or one per axis
    DICONDITION condition[DINPUT_MAX_EFFECT_AXES];
};

// Sets *params to a fresh effect of this type: duration INFINITE, gain
// 10000, no trigger, no axes, no envelope, nothing given. Gives 0; -1 for a
// null params or DINPUT_EFFECT_NONE.
int32_t dinput_EffectParamsInit(DINPUT_EFFECT_PARAMS* params, int32_t type);

// Checks the members of effect that flags (DIEP_*) selects and, only when all
// are acceptable, copies them into params. Values outside their range are
// limited (magnitudes and levels to +-10000, phase modulo 36000) and the
// result is DI_TRUNCATED; else DI_OK. DIERR_INVALIDPARAM (params unchanged)
// for null pointers, dwSize != DIEFFECT_SIZE, a gain above 10000, an
// envelope size other than DIENVELOPE_SIZE, more than DINPUT_MAX_EFFECT_AXES
// axes, axes not given as DIEFF_OBJECTOFFSETS of X..slider 1, a direction
// whose axis count differs from the effect's, or type-specific parameters of
// the wrong size for the type. A record of DIEFFECT_DX6_SIZE is accepted
// everywhere one of DIEFFECT_SIZE is. Flags other than DIEP_ALLPARAMS bits
// are ignored.
HRESULT dinput_EffectParamsApply(DINPUT_EFFECT_PARAMS* params, const DIEFFECT* effect, uint32_t flags);
