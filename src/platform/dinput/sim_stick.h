// sim: the simulated stick, an in-process force-feedback joystick backend.
//
// One device, instance name "Simulated Stick", attached, with X, Y, Z, Rz, two
// sliders, four hats and 16 buttons. It accepts every call of the input layer
// (dinput.h), plays downloaded effects in time (constant force, ramp, sine,
// square with their envelopes, durations, iterations, gain and
// direction, and the spring condition, all computed by ffmath.h), sums them into one force vector and moves its X/Y
// stick under that force: a mass on a centring spring with damping, with the
// stick's travel limited to its end stops (force/force_stick.h). So a Twitch makes the stick kick
// and swing back.
//
// Forces follow the input layer's convention: an effect's direction names
// where the force comes from, so a positive constant force with cartesian
// direction (-1, 0) pushes the stick toward +X. A zero cartesian direction is
// taken as north (0, -1). Conditions (springs) act on the X and Y axes at the
// stick's current position. The auto-centre property adds a full-strength
// centring spring.
//
// Time: the real monotonic clock by default; tests switch to a manual clock
// and advance it. The physics advances in 1 ms steps whenever time is read
// (state reads, sim_AdvanceTime, sim_GetStick); at most 5 seconds are caught
// up at once. Nothing here allocates after the device is created.
//
// State is process-wide (one physical stick). Every device object the backend
// creates is a view of it; only one may hold it exclusively.
//
// All functions: main thread only; pointer arguments are checked (null gives
// -1 and changes nothing).
#pragma once

#include <cstdint>

#include "platform/dinput/dinput.h"

// The backend table for dinput_SetBackends. Never null.
const DINPUT_BACKEND* sim_Backend(void);

// 1 when the environment variable STICKWISE_SIMULATED_STICK is "1", else 0.
int32_t sim_Wanted(void);

// Number of effects the device holds at once; a download beyond it gives
// DIERR_DEVICEFULL.
inline constexpr int32_t SIM_EFFECT_SLOTS = 16;

// --- Time -------------------------------------------------------------------

// Switches to a manual clock that stands at startMs until sim_AdvanceTime.
// Playing effects and the physics carry over without a jump. Gives 0.
int32_t sim_UseManualClock(int64_t startMs);
// Switches back to the real monotonic clock (the default). Gives 0.
int32_t sim_UseRealClock(void);
// Manual clock only: moves time forward by ms (>= 0) and steps the physics
// up to the new time. Gives 0; -1 with the real clock or a negative ms.
int32_t sim_AdvanceTime(int64_t ms);
// The current time in milliseconds on the clock in use.
int64_t sim_NowMs(void);

// --- Forces and the stick ------------------------------------------------------

// The force the device produces at timeMs (a past or future time on the
// current clock), from the effects as they are now set and started, at the
// stick's current position: *x and *y in -1..1 (full strength 1), positive
// x pushes toward +X (right), positive y toward +Y (back). Effects not
// started, stopped, finished, or started after timeMs contribute nothing.
// Gives 0; -1 when x or y is null.
int32_t sim_ForceAt(int64_t timeMs, float* x, float* y);
// Steps the physics to now and gives the stick position, -1..1 on each axis
// (0 at centre; lX = 32768 + x * 32767). Gives 0; -1 when x or y is null.
int32_t sim_GetStick(float* x, float* y);
// Puts the stick at (x, y) (each limited to -1..1) at rest, as if a hand had
// held it there and let go. Gives 0.
int32_t sim_SetStick(float x, float y);
// Number of effects started and not yet finished at the current time.
int32_t sim_PlayingCount(void);
// 1 while the auto-centre spring is on, else 0.
int32_t sim_AutoCenter(void);

// --- Inputs (test and demo hooks) ------------------------------------------------

// Presses (down != 0) or releases button index 0..15. Gives 0; -1 for another index.
int32_t sim_SetButton(int32_t index, int32_t down);
// Sets hat index 0..3 to value: hundredths of a degree 0..35999 clockwise from
// forward, or DIJOYSTATE_POV_CENTERED. Gives 0; -1 for a bad index or value.
int32_t sim_SetHat(int32_t index, uint32_t value);
// Sets the axis or slider at this DIJOYSTATE2 offset (DIJOFS_Z, DIJOFS_RZ,
// DIJOFS_SLIDER(0), DIJOFS_SLIDER(1)) to value 0..65535. X and Y follow the
// physics (sim_SetStick). Gives 0; -1 for another offset or a value out of range.
int32_t sim_SetAxis(uint32_t offset, int32_t value);
// Plugs the device out (0) or in (1). Out: every effect is dropped, and a
// holder's next Poll/GetDeviceState answers DIERR_INPUTLOST; Acquire answers
// DIERR_INPUTLOST until plugged in again. Gives 0.
int32_t sim_SetAttached(int32_t attached);

// Back to the power-on state: plugged in, inputs at rest (Z 0, Rz and sliders
// 32768, hats centred, buttons up), stick at centre, auto-centre off, no
// effects (devices still open lose their hold, as on a re-plug), real clock.
// For tests. Gives 0.
int32_t sim_Reset(void);
