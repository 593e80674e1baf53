// ffb_playback: turns game events and flight values into effect requests and
// plays them on the current joystick.
//
// Three layers:
//  1. ffb_Queue*: fill one request of the request pool (ffb_settings.h) for
//     one effect kind, honouring the kind's overall scalar switch.
//  2. ffb_Event* (thirteen one-shot game events) and ffb_UpdateForce /
//     ffb_UpdateVibrate (continuous, fed by nine flight inputs) turn an event
//     or the flight state into a request, with the entry's switch and scale.
//  3. ffb_Flush plays every pending request on the current device, in the
//     order queued; ffb_StopAll stops everything.
//
// Only ffb_Flush and ffb_StopAll touch the device. Nothing here allocates
// memory: requests come from the fixed pool made by ffb_Init. The overall
// scalar's scale is applied by the effect itself when it starts.
// Every operation gives 0 when done (also when there was nothing to do) and
// -1 when the pool is exhausted (or the module is not started): the request
// is then dropped.
#pragma once

#include <cstdint>

#include "joy/ejoy_kinds.h"

// ---- Queueing ---------------------------------------------------------------
// With the kind's overall scalar off, the continuous kinds (Force, Resistence,
// Vibrate) are queued with all parameters 0, so the stick goes slack; the
// one-shot kinds (Twitch, Jolt, Shock) queue nothing and give 0.

// Any kind of the kinds table (joy/ejoy_kinds.h), by number, with the fields
// of params its row reads; the functions below are this for the six. A
// kind without an overall scalar is always on. -1 also for a number the
// table lacks.
int32_t ffb_QueueKind(int32_t number, const EJOY_KIND_PARAMS& params);

// Force: a steady push of (x, y), each -1..1 (negative y pushes forward).
int32_t ffb_QueueForce(float x, float y);

// Resistence: spring strength, 0..1, on the X axis negative and positive side
// and the Y axis negative and positive side.
int32_t ffb_QueueResistence(float r1, float r2, float r3, float r4);

// Vibrate: a steady buzz of strength 0..1.
int32_t ffb_QueueVibrate(float strength);

// Twitch / Jolt: a kick along (x, y) lasting duration milliseconds (-1
// unlimited), with the fading buzz when buzz is non-zero.
int32_t ffb_QueueTwitch(float x, float y, int32_t duration, int32_t buzz);
int32_t ffb_QueueJolt(float x, float y, int32_t duration, int32_t buzz);

// Shock: a fading buzz of strength 0..1 over duration milliseconds (-1
// unlimited).
int32_t ffb_QueueShock(float strength, int32_t duration);

// ---- Flight inputs ------------------------------------------------------------
// Nine values kept between ticks, all 0 at start and after ffb_StopAll. Each
// setter stores its argument and gives 0.

int32_t ffb_SetYaw(float degrees);
int32_t ffb_SetPitch(float degrees);
int32_t ffb_SetVelocity(float fraction);
int32_t ffb_SetG(float g);
int32_t ffb_SetBalance(float fraction);
int32_t ffb_SetLevel(float fraction);
int32_t ffb_SetStress(float fraction);
int32_t ffb_SetEngine(float fraction);
int32_t ffb_SetGroundFriction(float fraction);

// The nine flight inputs as last set.
struct FEEDBACK_FLIGHT {
    float yaw;            // degrees
    float pitch;          // degrees
    float velocity;       // fraction
    float g;              // G
    float balance;        // fraction, + more weight on the right side
    float level;          // fraction
    float stress;         // fraction
    float engine;         // fraction
    float groundFriction; // fraction
};

// The flight inputs, for reading. Never null.
const FEEDBACK_FLIGHT* ffb_GetFlight(void);

// Combines the flight inputs with the enabled entries of the FORCE group
// (YAW, PITCH, VELOCITY, G, BALANCE, LEVEL) into one Force request:
//  YAW:      within -90..90 degrees of yaw, (sin yaw, cos yaw) x velocity x 0.45
//  PITCH:    p x (sin yaw, cos yaw) x velocity x 0.35, p = sin(2 pitch),
//            held at -1 below -45 degrees and at 1 above 45
//  VELOCITY: y += velocity x 0.1
//  G:        y += 1 below -3 G, -G/3 up to 0, 0 up to 1, -(G-1) x 0.2 up to
//            6, -1 from 6 G on
//  BALANCE:  x += balance;  LEVEL: x += level x 0.75
// each share times its entry's scale, in single precision. Result: that of
// ffb_QueueForce.
int32_t ffb_UpdateForce(void);

// Queues one Vibrate request with the strongest of the enabled VIBRATE group
// sources (the sources do not add up), never below 0:
// STRESS scale x stress, ENGINE scale x engine x 0.25,
// GROUND_FRICTION scale x ground friction x 0.35.
// Result: that of ffb_QueueVibrate.
int32_t ffb_UpdateVibrate(void);

// ---- One-shot game events -----------------------------------------------------
// Each does nothing (0) while its own entry is off; otherwise it queues one
// request of its group's kind with strength = entry scale x factor, and gives
// the queueing result. Twitch and Jolt push along y only (x = 0).
//
//  event               kind    factor  duration ms  buzz
//  FireCannon          Twitch   0.5     100          0
//  LaunchMissile       Jolt     0.9     600          1
//  DropBomb            Jolt     0.9    1500          0
//  JettisonOrdnance    Jolt     0.8    1000          0
//  Touchdown           Jolt    -1.0    3000          0
//  Eject               Jolt     1.0    1500          0
//  Parachute           Jolt    -1.0    1500          0
//  Gear                Shock    0.2    2500
//  Afterburner         Shock    0.35   1000
//  BulletHit           Shock    1.0     400
//  MissileHit          Shock    1.0     500
//  Explode             Shock    1.0    1000
//  Crash               Shock    1.0    1500

int32_t ffb_EventFireCannon(void);
int32_t ffb_EventLaunchMissile(void);
int32_t ffb_EventDropBomb(void);
int32_t ffb_EventJettisonOrdnance(void);
int32_t ffb_EventTouchdown(void);
int32_t ffb_EventEject(void);
int32_t ffb_EventParachute(void);
int32_t ffb_EventGear(void);
int32_t ffb_EventAfterburner(void);
int32_t ffb_EventBulletHit(void);
int32_t ffb_EventMissileHit(void);
int32_t ffb_EventExplode(void);
int32_t ffb_EventCrash(void);

// ---- Playing --------------------------------------------------------------------

// Plays every pending request on the current device, oldest first, releasing
// each whether or not it was played: the device's effect of the request's
// kind gets the request's fields and is started. A request of a kind with a
// stand-in (kinds table: Twitch and Jolt have Shock) on a device without
// that effect plays the stand-in instead, with strength sqrt(x*x + y*y) x
// 0.5 and half the duration (rounded down; -1 stays -1).
// Without a current device, or without the effect, the request is dropped.
// Result: 0.
int32_t ffb_Flush(void);

// Stops every effect of the current device (if any), drops every pending
// request unplayed and sets the nine flight inputs to 0. Result: 0.
int32_t ffb_StopAll(void);
