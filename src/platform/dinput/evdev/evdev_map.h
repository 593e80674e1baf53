// evdev_map: the number conversions between DirectInput's units and the
// Linux input layer's, and the kernel effect record built from stored effect
// parameters. Pure functions: no device, no system call, no allocation.
//
// Units on the DirectInput side: axes 0..65535, hats in hundredths of a
// degree clockwise from forward (or DIJOYSTATE_POV_CENTERED), magnitudes and
// levels 0..10000 (signed where a direction of push is meant), gains
// 0..10000, times in microseconds (INFINITE for unlimited), directions as
// cartesian (x, y) with negative y forward (north), or as polar hundredths
// of a degree clockwise from north.
//
// Units on the kernel side (linux/input.h): absolute values in the axis's own
// minimum..maximum, hat axes -1/0/+1 (any range, read by sign around its
// middle), signed 16-bit levels (-0x8000..0x7FFF), unsigned 16-bit envelope
// levels (0..0x7FFF), condition limits and dead bands 0..0xFFFF, times in
// milliseconds 0..32767 (linux/input.h leaves longer ones unspecified; 0
// means unlimited for the effect length), directions as a 16-bit turn (north 0x0000, east 0x4000,
// south 0x8000, west 0xC000). That last convention is how force-feedback
// sticks of the USB physical-interface class read the direction; drivers
// disagree, so every direction is converted in evdev_DirectionFromCartesian
// alone.
#pragma once

#include <linux/input.h>

#include <cstdint>

#include "platform/dinput/dinput_params.h"

// Largest kernel level, the full-strength value of a signed 16-bit level;
// the negative side reaches -(EVDEV_LEVEL_MAX + 1).
inline constexpr int32_t EVDEV_LEVEL_MAX = 0x7FFF;

// Longest time the kernel takes, in milliseconds.
inline constexpr int32_t EVDEV_TIME_MAX = 32767;

// Scales value from the axis range minimum..maximum to 0..65535, rounding
// to the nearest step; values outside the range are limited to it first.
// A range without width (maximum <= minimum) gives the centre, 32768.
int32_t evdev_ScaleAxis(int32_t value, int32_t minimum, int32_t maximum);

// Reads one hat axis as -1, 0 or +1: below, at or above the middle of its
// range (for the usual -1..1 range, the value itself).
int32_t evdev_HatStep(int32_t value, int32_t minimum, int32_t maximum);

// The DirectInput hat value for hat steps x (-1 left .. +1 right) and y
// (-1 forward .. +1 back): 0 forward, 4500 forward-right, 9000 right, ...
// 31500 forward-left; DIJOYSTATE_POV_CENTERED when both are 0. Steps other
// than -1, 0, +1 are read by their sign.
uint32_t evdev_PovFromHat(int32_t x, int32_t y);

// The kernel direction of DirectInput's cartesian (x, y), negative y being
// north: north 0x0000, east 0x4000, south 0x8000, west 0xC000, and the
// angle between them rounded to the nearest step. (0, 0), which has no
// direction, gives 0x0000.
uint16_t evdev_DirectionFromCartesian(int32_t x, int32_t y);

// The kernel direction of stored effect parameters: cartesian directions go
// through evdev_DirectionFromCartesian (a one-axis effect pushes along its
// axis by the sign of its value), polar ones (hundredths of a degree
// clockwise from north) and spherical ones (from east towards south) are
// turned into the 16-bit turn. An effect without axes gives 0x0000; null
// gives 0x0000.
uint16_t evdev_DirectionFromParams(const DINPUT_EFFECT_PARAMS* params);

// Effect length: INFINITE gives 0 (the kernel's "until stopped"); every other
// time is rounded up to whole milliseconds, at least 1 (a short effect must
// not turn into an endless one). A time over EVDEV_TIME_MAX also gives 0: the
// kernel cannot time it, so it plays unlimited and the backend stops it (see
// evdev_StopAfter).
uint16_t evdev_LengthFromMicroseconds(uint32_t microseconds);

// Milliseconds after its start at which the backend itself must stop an
// effect of this duration played iterations times: -1 when the kernel times
// it (an unlimited duration or iteration count, or a length the kernel
// takes), else the duration rounded up to whole milliseconds times
// iterations (at least one).
int64_t evdev_StopAfter(uint32_t durationMicroseconds, uint32_t iterations);

// Envelope times, trigger intervals and periods: rounded to the nearest
// millisecond and limited to EVDEV_TIME_MAX (INFINITE gives EVDEV_TIME_MAX).
// A time that is not 0 gives at least 1.
uint16_t evdev_MillisecondsFromMicroseconds(uint32_t microseconds);

// Levels are rounded away from 0 to the next kernel step: the smallest level
// whose share of full strength is not below the one asked for. A driver that
// scales a level down to its device's range cutting toward zero (as the
// kernel's USB PID driver does, by 0x7FFF on the positive side and 0x8000 on
// the negative one) so hands the device exactly the DirectInput number.

// A signed magnitude (-10000..10000, limited to it) times gain/10000
// (gain limited to 0..10000) as a kernel level (-0x8000..0x7FFF).
int16_t evdev_LevelFromMagnitude(int32_t magnitude, uint32_t gain);

// An envelope level (0..10000) times gain/10000 as a kernel envelope level
// (0..0x7FFF).
uint16_t evdev_EnvelopeLevel(uint32_t level, uint32_t gain);

// A condition saturation (0..10000) as the kernel's 0..0xFFFF; 0 means no
// limit and gives 0xFFFF.
uint16_t evdev_SaturationFromDirectInput(uint32_t saturation);

// A condition dead band (0..10000, limited to it) on the saturation's scale,
// 0..0xFFFF, as the kernel's drivers read it.
uint16_t evdev_DeadBandFromDirectInput(int32_t deadBand);

// A periodic phase (hundredths of a degree, taken modulo 36000) as a 16-bit
// fraction of a turn.
uint16_t evdev_PhaseFromDirectInput(uint32_t phase);

// Kernel type (FF_CONSTANT, FF_RAMP, FF_PERIODIC, FF_SPRING) of a
// DINPUT_EFFECT_* type; -1 for an unknown type. For the two periodic types
// *waveform gets FF_SINE or FF_SQUARE, else 0; waveform may be null.
int32_t evdev_FfTypeFromEffectType(int32_t type, uint16_t* waveform);

// Fills *out with the kernel record for params: type (and waveform), the
// given id (-1 for a first upload, the kernel's id afterwards), direction,
// replay length (no start delay), trigger, envelope and the type's levels,
// every level scaled by the effect's gain. The trigger button, a DIJOYSTATE2
// button offset, becomes buttonCodes[n] of button n (0 when there is no
// trigger or no such button). Conditions: the first goes to the X slot
// (condition[0]) and a second to the Y slot; a single condition serves both.
// Coefficients are scaled by the gain, saturations are not (they are limits,
// not strengths). Gives 0; -1 (and *out untouched) for a null params or out,
// or an unknown type. buttonCodes may be null when buttonCount is 0.
int32_t evdev_EffectFromParams(const DINPUT_EFFECT_PARAMS* params, int16_t id, const uint16_t* buttonCodes,
                               int32_t buttonCount, ff_effect* out);
