// effect_record: the one DIEFFECT builder of the tests.
//
// A DieffectRecord is a complete DIEFFECT as the program's effect kinds fill
// it (two axes X and Y by offset, cartesian direction, full gain, no trigger,
// no envelope) together with the memory its pointers point into, so the
// record stays valid as long as the object lives. Setters fill one member and
// point the record at it; they return the object to chain calls. Times are
// microseconds, as DIEFFECT holds them. The record points into itself, so it
// is neither copied nor moved.
#pragma once

#include <cstdint>

#include "platform/dinput/dinput.h"

struct DieffectRecord {
    uint32_t axes[2] = {DIJOFS_X, DIJOFS_Y};
    int32_t direction[2] = {0, 0};
    DIENVELOPE envelope = {DIENVELOPE_SIZE, 0, 0, 0, 0};
    DICONSTANTFORCE constant = {0};
    DIRAMPFORCE ramp = {0, 0};
    DIPERIODIC periodic = {0, 0, 0, 0};
    DICONDITION conditions[2] = {};
    DIEFFECT effect{};

    // durationUs: microseconds or INFINITE; (dx, dy): where the force comes from.
    explicit DieffectRecord(uint32_t durationUs = INFINITE, int32_t dx = 0, int32_t dy = 0)
    {
        direction[0] = dx;
        direction[1] = dy;
        effect.dwSize = DIEFFECT_SIZE;
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        effect.dwDuration = durationUs;
        effect.dwGain = DI_FFNOMINALMAX;
        effect.dwTriggerButton = DIEB_NOTRIGGER;
        effect.cAxes = 2;
        effect.rgdwAxes = axes;
        effect.rglDirection = direction;
    }
    DieffectRecord(const DieffectRecord&) = delete;
    DieffectRecord& operator=(const DieffectRecord&) = delete;

    DieffectRecord& Constant(int32_t magnitude)
    {
        constant.lMagnitude = magnitude;
        return Specific(&constant, sizeof(constant));
    }
    DieffectRecord& Ramp(int32_t start, int32_t end)
    {
        ramp = {start, end};
        return Specific(&ramp, sizeof(ramp));
    }
    DieffectRecord& Periodic(uint32_t magnitude, uint32_t periodUs, uint32_t phase = 0, int32_t offset = 0)
    {
        periodic = {magnitude, offset, phase, periodUs};
        return Specific(&periodic, sizeof(periodic));
    }
    // One condition for each of the two axes.
    DieffectRecord& Spring(const DICONDITION& x, const DICONDITION& y)
    {
        conditions[0] = x;
        conditions[1] = y;
        return Specific(conditions, sizeof(conditions));
    }
    DieffectRecord& Envelope(uint32_t attackLevel, uint32_t attackUs, uint32_t fadeLevel, uint32_t fadeUs)
    {
        envelope = {DIENVELOPE_SIZE, attackLevel, attackUs, fadeLevel, fadeUs};
        effect.lpEnvelope = &envelope;
        return *this;
    }
    // Type-specific parameters held elsewhere (they must outlive the record's use).
    DieffectRecord& Specific(void* data, uint32_t size)
    {
        effect.cbTypeSpecificParams = size;
        effect.lpvTypeSpecificParams = data;
        return *this;
    }
    // Only the first count axes (0: neither axes nor a direction).
    DieffectRecord& Axes(uint32_t count)
    {
        effect.cAxes = count;
        effect.rgdwAxes = count != 0 ? axes : nullptr;
        effect.rglDirection = count != 0 ? direction : nullptr;
        return *this;
    }
};
