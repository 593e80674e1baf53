// vmove: the virtual stick moves under the forces programs play on it.
//
// The effects table (vtab.h) says what is uploaded and playing, with the
// gain and autocentre last set; the force model (force/force_model.h) gives
// each playing effect's push at a moment (conditions read the stick's own
// motion), the autocentre adds its spring, the sum is limited to full
// strength, and the handle (force/force_stick.h) moves under it in 1 ms
// steps. The position becomes ABS_X / ABS_Y values -32767..32767 (the
// virtual stick's range; +X right, +Y back, so a force pushing right moves
// ABS_X up). Gain never set counts as full, autocentre never set as off.
//
// The caller owns the clock: times are microseconds on one clock, the same
// as the events applied to the table. Pure: no clock, no allocation, no
// system call; the owner writes the values to the device.
#pragma once

#include <cstdint>

#include "force/force_stick.h"
#include "virtual/vtab.h"

// How often the owner should call vmove_Advance while vmove_Busy says so.
inline constexpr int32_t VMOVE_STEP_MS = 10;

struct VMOVE {
    FORCE_STICK_BODY body;
    int32_t axis[2]; // ABS_X, ABS_Y as last computed
    float force[2];  // the force of the last step (fractions of full strength)
    // The lowest and highest force of the steps since vmove_TakeRange: a wave
    // faster than the owner's look at it still shows its swing.
    float forceLow[2];
    float forceHigh[2];
    int32_t rangeSteps; // steps in that range, 0 when none
};

// At rest in the centre at time us. Null: nothing.
void vmove_Start(VMOVE* move, int64_t us);

// The force on the stick at time us from the table, with the stick's motion
// as body holds it (null: at rest in the centre): the sum of every playing
// effect's push and the autocentre, each axis limited to -1..1. Gives 0; -1
// for a null table or output.
int32_t vmove_Force(const VTAB* table, int64_t us, const FORCE_STICK_BODY* body, float* fx, float* fy);

// 1 while a slot of the table plays at us (delays included), else 0.
int32_t vmove_Playing(const VTAB* table, int64_t us);

// Steps the stick up to us under the table's forces. A stick at rest with
// nothing playing stays put without stepping (its time jumps to us), so an
// idle stick costs nothing however long it was idle. Call it before
// applying each event to the table, so a force starts when it was played.
// Gives 1 when axis changed, 0 when not, -1 for null arguments.
int32_t vmove_Advance(VMOVE* move, const VTAB* table, int64_t us);

// The lowest and highest force on each axis over the steps since the last
// call (the last step's force when none was taken since), then starts a new
// range. Null arguments: nothing.
void vmove_TakeRange(VMOVE* move, float low[2], float high[2]);

// 1 while something plays or the stick is not yet at rest: the owner keeps
// calling vmove_Advance every VMOVE_STEP_MS; 0 when it may sleep.
int32_t vmove_Busy(const VMOVE* move, const VTAB* table, int64_t us);
