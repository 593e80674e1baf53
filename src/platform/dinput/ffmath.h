// ffmath: the arithmetic of force-feedback effects, without a clock or state.
//
// Everything here is a pure function of its arguments: what one stored
// effect (DINPUT_EFFECT_PARAMS of dinput.h) pushes with at a given moment of
// its playing. The simulated stick plays its effects with it, and the scope
// draws what was commanded with it, so both show the same shapes.
//
// There is one model of a force: each function turns the stored effect into
// the kernel record the evdev backend uploads (evdev_EffectFromParams) and
// evaluates that with force_model, so what is drawn and simulated is what a
// kernel device is asked to play, at the kernel's resolution (16-bit levels,
// millisecond lengths and periods). Only the repetition (ffmath_Phase) is
// counted here, in microseconds, as the device layer schedules it.
//
// Conventions, as the input layer defines them:
// - Times are microseconds. An effect is started at 0 and plays its
//   duration (INFINITE: for ever), iterations times; tau is the time within
//   the current iteration.
// - Levels are fractions of full strength: 10000 nominal units are 1.0.
// - Envelope: from the attack level to the sustain level over the attack
//   time, then the sustain level, then from the sustain level to the fade
//   level over the fade time that ends with the duration. The sustain level
//   is the magnitude of the effect; an envelope scales the effect's wave by
//   its level over that magnitude.
// - Constant force: its magnitude (signed). Ramp: linear from start to end
//   over the duration (the start level for an unlimited duration).
//   Periodic (sine, square): magnitude times the wave at (phase / 36000 +
//   tau / period), plus the offset; the square is +1 in the first half of
//   its period, -1 in the second.
// - The gain (0..10000) scales the result.
// - Direction names where the force comes from: a positive level pushes the
//   other way. A zero cartesian direction is taken as north (0, -1). With one
//   axis, the sign of its direction picks the side. Polar angles are
//   hundredths of a degree clockwise from north; a spherical angle turns
//   from +X toward +Y (x = cos, y = sin).
// - Condition (spring) on one axis: the displacement from the offset, less
//   the dead band on either side, times the coefficient of that side,
//   pulling back toward the offset and limited to the saturation of that
//   side (0 reads as no limit).
// - Positions are -1..1 of the axis' travel (0 at centre).
// All functions check their pointers; what a null pointer gives is said at
// each. Nothing allocates.
#pragma once

#include <cstdint>

#include "platform/dinput/dinput_params.h"

// Where an effect stands some time after its Start (ffmath_Phase).
inline constexpr int32_t FFMATH_BEFORE = -1;  // the moment lies before the Start
inline constexpr int32_t FFMATH_PLAYING = 1;  // playing; tau is set
inline constexpr int32_t FFMATH_FINISHED = 2; // every iteration played (or duration 0)

// The one rule for whether a started effect still plays.
//   params:       the effect; null gives FFMATH_FINISHED.
//   iterations:   the Start's count, INFINITE for endless repetition.
//   sinceStartUs: time since the Start.
//   tau:          receives the time within the current iteration while
//                 FFMATH_PLAYING (may be null).
// Result: one of the FFMATH_ phases above.
int32_t ffmath_Phase(const DINPUT_EFFECT_PARAMS* params, uint32_t iterations, int64_t sinceStartUs, int64_t* tau);

// Envelope level (nominal units) at tau for an effect of this duration whose
// sustain level is sustain (nominal, >= 0). An attack time of 0 has no
// attack; a fade time of 0 or an INFINITE duration has no fade. A null
// envelope gives sustain.
float ffmath_Envelope(const DIENVELOPE* envelope, int64_t tau, uint32_t duration, float sustain);

// Unit vector (*ux, *uy) of the direction the force comes from. Without a
// direction (all zero) north: (0, -1). Gives 0; -1 when a pointer is null.
int32_t ffmath_Direction(const DINPUT_EFFECT_PARAMS* params, float* ux, float* uy);

// Force of one condition at position (-1..1) of its axis, in nominal units
// (-10000..10000, negative pulls toward -1). Null gives 0.
float ffmath_Condition(const DICONDITION* condition, float position);

// Signed level (fraction of full strength, gain applied) of a constant,
// ramp or periodic effect at tau, with its envelope and offset: positive
// pushes away from the effect's direction. 0 for a condition, an unknown
// type or null.
float ffmath_Level(const DINPUT_EFFECT_PARAMS* params, int64_t tau);

// What one started effect pushes with.
//   params, iterations, sinceStartUs: as ffmath_Phase.
//   px, py: the stick's position (conditions act on it).
//   fx, fy: receive the force (fractions of full strength, not limited;
//           positive x pushes toward +X, positive y toward +Y); 0 unless
//           the effect plays.
//   level:  receives the effect's own size (may be null): ffmath_Level for
//           a constant, ramp or periodic effect, the length of (fx, fy) for
//           a condition; 0 unless it plays.
// Result: the phase (ffmath_Phase); FFMATH_FINISHED, nothing written, when
// fx or fy is null.
int32_t ffmath_Force(const DINPUT_EFFECT_PARAMS* params, uint32_t iterations, int64_t sinceStartUs, float px, float py,
                     float* fx, float* fy, float* level);
