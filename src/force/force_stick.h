// force_stick: how a force-feedback stick's handle moves under a force. A
// mass on a centring spring with damping, its travel limited by end stops,
// stepped in 1 ms steps; X and Y move on their own. Pure: no clock (the
// caller says what time it is), no allocation, no system call.
//
// Per unit mass, with the position in travel (-1..1 of the axis, 0 the
// centre) and the force a fraction of full strength (+X right, +Y back, as
// force_model.h gives it, limited to -1..1 by the caller or the force
// function):
//   acceleration = FORCE_STICK_FORCE_GAIN * force
//                  - FORCE_STICK_SPRING * position - FORCE_STICK_DAMPING * velocity
// integrated once a step (velocity first, then position). A position
// beyond an end stop is put back on it and its velocity dropped: the stick
// stops dead there.
//
// In words: a centring spring of about 2 Hz (sqrt(158) / 2 pi) with damping
// ratio 0.16, so a full-strength kick of half a second swings the stick to
// its stop and back for about a second and a half and it settles within four
// seconds; a full-strength force held holds the stick at 126 / 158 = 0.8 of
// its travel.
#pragma once

#include <cstdint>

#include "force/force_model.h"

inline constexpr float FORCE_STICK_SPRING = 158.0f;     // per second squared, per unit of travel
inline constexpr float FORCE_STICK_DAMPING = 4.0f;      // per second
inline constexpr float FORCE_STICK_FORCE_GAIN = 126.0f; // travel per second squared at full strength
inline constexpr int64_t FORCE_STICK_STEP_US = 1000;
// A longer gap than this is not caught up step by step: its start is skipped
// (the stick has settled long before).
inline constexpr int64_t FORCE_STICK_CATCH_UP_US = 5000000;

// The handle's state.
struct FORCE_STICK_BODY {
    float position[2];     // 0 X, 1 Y; -1..1
    float velocity[2];     // travel per second
    float acceleration[2]; // of the last step, travel per second squared
    int64_t timeUs;        // the time the state holds for, on the caller's clock
};

// The force on the stick at time us (the caller's clock) with the stick as
// body holds it: writes *fx and *fy (fractions of full strength).
typedef void (*FORCE_STICK_FORCE)(void* context, int64_t us, const FORCE_STICK_BODY* body, float* fx, float* fy);

// At rest in the centre at time us. Null: nothing.
void force_StickReset(FORCE_STICK_BODY* body, int64_t us);

// Holds the stick at (x, y) (each limited to -1..1) and lets go: at rest
// there, time unchanged. Gives 0; -1 for null.
int32_t force_StickPlace(FORCE_STICK_BODY* body, float x, float y);

// One step of FORCE_STICK_STEP_US under the force (fx, fy), time advanced.
// Gives 0; -1 for null.
int32_t force_StickStep(FORCE_STICK_BODY* body, float fx, float fy);

// Steps up to us (the last whole step at or before it), asking force for the
// force at each step's end time before taking it. A gap over
// FORCE_STICK_CATCH_UP_US starts that long before us. A time before the
// body's changes nothing. Gives the number of steps taken; -1 for a null
// body or force.
int32_t force_StickAdvance(FORCE_STICK_BODY* body, int64_t us, FORCE_STICK_FORCE force, void* context);

// 1 when the stick stands still in the centre (position within
// positionTolerance, velocity within 100 times that per second, on both
// axes), else 0 (also for null).
int32_t force_StickAtRest(const FORCE_STICK_BODY* body, float positionTolerance);

// The stick's motion as the force model reads it (for conditions). Null:
// nothing.
void force_StickMotion(const FORCE_STICK_BODY* body, FORCE_STICK* out);
