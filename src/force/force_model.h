// force_model: what one kernel force-feedback effect (struct ff_effect of
// linux/input.h) pushes with at a given moment, for every effect type the
// kernel knows, and what the kernel's player for rumble-only devices
// (ff-memless) makes of it. Pure functions: no clock, no state, no
// allocation, no system call; every input comes in as an argument.
//
// Units are the kernel's, as linux/input.h documents them:
// - Levels are signed 16-bit: 0x7FFF is full strength one way, -0x8000 full
//   strength the other. Envelope levels are 0..0x7FFF. Condition
//   saturations and dead bands are 0..0xFFFF, coefficients signed 16-bit
//   (positive pulls back toward the centre, as a spring does).
// - replay.length and replay.delay, envelope lengths and periods are
//   milliseconds; a length of 0 plays until stopped.
// - direction is a 16-bit turn naming the way the force pushes the stick:
//   0x0000 down (+Y), 0x4000 left (-X), 0x8000 up (-Y), 0xC000 right (+X).
// - Device gain and autocentre are 0..0xFFFF (EV_FF FF_GAIN, FF_AUTOCENTER).
//
// Units of the results: forces are fractions of full strength (not
// limited), +X pushes right, +Y pushes down (back). Times given to the model
// are microseconds since the play (the EV_FF write with a count), so the
// model is finer than the kernel's milliseconds.
//
// Playing, as the kernel schedules it: each of the count plays waits
// replay.delay, then plays replay.length (0: for ever, the first play never
// ends). tau is the time within the current play, after its delay.
//
// Shapes at tau (before envelope, offset and gain):
// - constant: its level. ramp: linear from start_level to end_level over
//   replay.length (start_level when the length is 0).
// - periodic: magnitude times the wave at p = phase / 0x10000 + tau / period
//   (whole turns): square +1 in the first half of the turn, -1 in the
//   second; triangle rising from 0 to +1 at a quarter, down to -1 at three
//   quarters, back to 0; sine sin(2 pi p); saw up from -1 to +1 over the
//   turn; saw down from +1 to -1. A period of 0 holds the wave at the
//   phase. FF_CUSTOM is refused: linux/input.h leaves its samples undefined.
//   The offset is added after the envelope.
// - Envelope (constant, ramp, periodic): the attack goes from attack_level
//   to the effect's size over attack_length from the start of the play; the
//   fade from the effect's size to fade_level over the last fade_length of
//   a limited play. The size is |level| for a constant force, |magnitude|
//   for a periodic one, the larger of |start_level| and |end_level| for a
//   ramp; the envelope scales the shape by its level over the size.
// - rumble: strong and weak magnitudes (0..0xFFFF); as a force it has no
//   direction: force_Evaluate gives level (strong + weak) / 2 / 0xFFFF and no
//   push. force_Rumble gives the motor levels.
// - Conditions act on each axis on their own, condition[0] on X and
//   condition[1] on Y, on the stick's motion along that axis (in travel,
//   -1..1 of the axis, per second and per second squared): spring on the
//   position, damper on the velocity, inertia on the acceleration, friction
//   on the sign of the velocity. Input d is that value less center /
//   0x7FFF (the centre is 0 for friction); inside the dead band
//   (|d| <= deadband / 0xFFFF) no force; beyond it the force is
//   -coeff * (d -+ band) on that side (friction: -coeff * sign(d)), limited
//   to that side's saturation / 0xFFFF. Coefficients are fractions of full
//   strength per unit of input (right_coeff / 0x7FFF).
// - Device gain scales every effect's force (gain / 0xFFFF); the
//   autocentre is a spring of its own (force_Autocentre).
#pragma once

#include <linux/input.h>

#include <cstdint>

// Where an effect stands some time after its play (force_Phase).
inline constexpr int32_t FORCE_BEFORE = -1;  // the moment lies before the play
inline constexpr int32_t FORCE_PLAYING = 1;  // playing; tau is set
inline constexpr int32_t FORCE_FINISHED = 2; // every play over (or a count below 1)
inline constexpr int32_t FORCE_DELAYED = 3;  // within a play's replay.delay: no force yet

// The stick the force acts on, per axis (0 X, 1 Y), in travel (-1..1 of the
// axis): position, velocity per second, acceleration per second squared.
struct FORCE_STICK {
    float position[2];
    float velocity[2];
    float acceleration[2];
};

// What an effect pushes with (force_Evaluate).
struct FORCE_PUSH {
    float x;     // fraction of full strength, +X right
    float y;     // +Y down
    float level; // the effect's own signed size, gain applied: the shape's
                 // level for constant, ramp and periodic (positive pushes
                 // along the direction), the length of (x, y) for a
                 // condition, the motors' mean for rumble
};

// Motor levels of a rumble device, 0..0xFFFF each.
struct FORCE_MOTORS {
    uint32_t strong;
    uint32_t weak;
};

// Millisecond timer of ff-memless: how often it re-reads an envelope.
inline constexpr int32_t FORCE_MEMLESS_PERIOD_MS = 50;

// Phase of effect some time after its play.
//   count:   the play's count (the EV_FF value); below 1 nothing plays.
//   sinceUs: microseconds since the play.
//   tau:     receives the microseconds within the current play while
//            FORCE_PLAYING (may be null).
// Result: one of the FORCE_ phases; FORCE_FINISHED for a null effect.
int32_t force_Phase(const ff_effect* effect, int32_t count, int64_t sinceUs, int64_t* tau);

// Envelope level (0..0x7FFF scale, as a float) at tau (microseconds) of a
// play of lengthMs (0: unlimited, no fade) for an effect of this size
// (>= 0). Null gives size.
float force_Envelope(const ff_envelope* envelope, int64_t tau, uint16_t lengthMs, float size);

// Signed shape level of a constant, ramp or periodic effect at tau, with
// envelope and offset, as a fraction of full strength (before device
// gain). Gives 0 and sets *level; -1 for a null pointer, a condition, a
// rumble, FF_CUSTOM or an unknown type or waveform.
int32_t force_Level(const ff_effect* effect, int64_t tau, float* level);

// Force of one condition on one axis for input d (position, velocity or
// acceleration, see the rules above; friction reads only its sign).
//   friction: 1 for friction (no centre, a constant-size push).
// Null gives 0.
float force_Condition(const ff_condition_effect* condition, float input, int32_t friction);

// What one played effect pushes with at sinceUs.
//   gain:  the device gain, 0..0xFFFF.
//   stick: the stick's motion (conditions read it); null reads as at rest
//          in the centre.
//   out:   receives the push; all 0 unless FORCE_PLAYING.
// Result: the phase (force_Phase); -1 (out all 0) for a null effect or out,
// FF_CUSTOM, or an unknown type or waveform.
int32_t force_Evaluate(const ff_effect* effect, uint16_t gain, int32_t count, int64_t sinceUs, const FORCE_STICK* stick,
                       FORCE_PUSH* out);

// The device's own spring (FF_AUTOCENTER 0..0xFFFF): -autocentre / 0xFFFF
// times the position on each axis. Gives 0; -1 for a null pointer.
int32_t force_Autocentre(uint16_t autocentre, const FORCE_STICK* stick, float* fx, float* fy);

// The rumble-device projection: adds what effect drives the two motors with
// at sinceUs on a device whose driver offers only FF_RUMBLE to the kernel's
// ff-memless player, to *motors (each limited to 0xFFFF, as ff-memless
// combines every playing effect).
// - rumble: strong_magnitude * gain / 0xFFFF and weak_magnitude * gain / 0xFFFF.
// - periodic (sine, triangle, square): both motors the envelope level of
//   |magnitude| times gain / 0x7FFF; waveform, period, phase, offset and
//   direction do not reach the motors.
// Result: the phase (force_Phase); nothing added unless FORCE_PLAYING. -1
// (nothing added) for what the kernel refuses to upload to such a device:
// constant, ramp and condition effects, saw and custom waves; and for null.
int32_t force_Rumble(const ff_effect* effect, uint16_t gain, int32_t count, int64_t sinceUs, FORCE_MOTORS* motors);
