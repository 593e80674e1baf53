// ffb_settings: the one force-feedback settings record, its default table,
// the fixed pool of effect requests and the six effects every device gets.
//
// There is exactly one settings record and one request pool in the program;
// both are state of this module. Everything runs on the program's one thread.
#pragma once

#include <cstdint>

#include "joy/ejoy_info.h"

// Indices of the 28 entries of FEEDBACK_SETTINGS. Entries 0..5 are the overall
// scalars of the six effect kinds; the others are the flight values and game
// events, grouped by the effect kind they drive.
enum : int32_t {
    // Overall scalars, one per effect kind (same order as the kind numbers).
    FFB_FORCE = 0,
    FFB_RESISTENCE = 1,
    FFB_VIBRATE = 2,
    FFB_TWITCH = 3,
    FFB_JOLT = 4,
    FFB_SHOCK = 5,
    // Feed the continuous Force effect.
    FFB_YAW = 6,
    FFB_PITCH = 7,
    FFB_VELOCITY = 8,
    FFB_G = 9,
    FFB_BALANCE = 10,
    FFB_LEVEL = 11,
    // Feed the continuous Vibrate effect.
    FFB_STRESS = 12,
    FFB_ENGINE = 13,
    FFB_GROUND_FRICTION = 14,
    // Fire a Twitch.
    FFB_FIRE_CANNON = 15,
    // Fire a Jolt.
    FFB_LAUNCH_MISSILE = 16,
    FFB_DROP_BOMB = 17,
    FFB_JETTISON_ORDNANCE = 18,
    FFB_TOUCHDOWN = 19,
    FFB_EJECT = 20,
    FFB_PARACHUTE = 21,
    // Fire a Shock.
    FFB_GEAR = 22,
    FFB_AFTERBURNER = 23,
    FFB_BULLET_HIT = 24,
    FFB_MISSILE_HIT = 25,
    FFB_EXPLODE = 26,
    FFB_CRASH = 27,

    FFB_ENTRY_COUNT = 28
};

// One settings entry: an on/off switch (any non-zero value is on) and a scale
// that multiplies the strength of what the entry controls.
struct FEEDBACK_SETTING {
    int32_t enabled;
    float scale;
};

// The settings record: 28 consecutive {enabled, scale} pairs and nothing else.
// Callers copy and compare it as a block of bytes, so the layout is fixed.
struct FEEDBACK_SETTINGS {
    FEEDBACK_SETTING entry[FFB_ENTRY_COUNT];
};
static_assert(sizeof(FEEDBACK_SETTING) == 8, "FEEDBACK_SETTING must be two 32-bit fields");
static_assert(sizeof(FEEDBACK_SETTINGS) == 8 * FFB_ENTRY_COUNT, "FEEDBACK_SETTINGS must hold 28 pairs");

// One effect request. It lives in the pool and sits either on the free list
// (inUse 0) or on the pending queue (inUse 1). A request uses only the fields
// of its kind (the others are written 0 or as the caller gave them).
struct FEEDBACK_EVENT {
    FEEDBACK_EVENT* prev; // previous entry of the list it is on, or null
    FEEDBACK_EVENT* next; // next entry of that list, or null
    int32_t inUse;        // 1 on the pending queue, 0 on the free list
    int32_t kind;         // kind number (joy/ejoy_kinds.h table)
    float x;              // Force, Twitch, Jolt
    float y;              // Force, Twitch, Jolt
    float strength;       // Vibrate, Shock
    int32_t duration;     // milliseconds, -1 unlimited (Twitch, Jolt, Shock)
    int32_t buzz;         // non-zero plays the buzz (Twitch, Jolt)
    float resistance1;    // Resistence: X axis, negative side
    float resistance2;    // Resistence: X axis, positive side
    float resistance3;    // Resistence: Y axis, negative side
    float resistance4;    // Resistence: Y axis, positive side
};

// Starts the module: shuts it down first when already started, allocates a pool
// of entryCount requests (below 1 counts as 1) as one tagged block
// "_FEEDBACK_EVENT array", puts every entry on the free list, resets the
// settings record to the default table and gives every device of the device
// list its six effects (ffb_CreateEffects). Call it right after the device
// list was built afresh, so every device gets its effects exactly once.
// Result: 0, or -1 when the pool cannot be allocated (module stays stopped;
// the settings record is not touched then).
int32_t ffb_Init(int32_t entryCount);

// Stops the module: frees the pool and drops pending requests unplayed. The
// settings record and the device effects stay as they are. Does nothing when
// the module is not started.
void ffb_Shutdown(void);

// 1 while the module is started (ffb_Init succeeded, no ffb_Shutdown since).
int32_t ffb_IsInitialised(void);

// Copies the default table (every entry {1, 1.0}; a kind's overall scalar
// as its row of the kinds table says) over the settings record.
void ffb_SetDefaults(void);

// The one settings record, for reading and writing entries in place by index.
// Never null; valid for the whole run, started or not.
FEEDBACK_SETTINGS* ffb_GetSettings(void);

// The default table: every entry {enabled 1, scale 1.0}, a kind's overall
// scalar as its row of the kinds table says (the six say the same). Never
// null; rebuilt by each call and by ffb_SetDefaults.
const FEEDBACK_SETTINGS* ffb_GetDefaults(void);

// Takes the head of the free list, appends it to the tail of the pending queue
// and marks it in use. The caller then fills the kind and its fields.
// Result: the request, or null when the pool is exhausted or the module is not
// started (nothing changes then). Never allocates.
FEEDBACK_EVENT* ffb_EventAcquire(void);

// Takes a pending request off the queue and appends it to the free list.
// A null entry, an entry that is already free, or a pointer that is not an
// entry of the pool is ignored.
void ffb_EventRelease(FEEDBACK_EVENT* event);

// The oldest pending request (the queue's head), or null when none is pending.
// Follow FEEDBACK_EVENT.next for the later ones, in the order they were made.
FEEDBACK_EVENT* ffb_EventFirstPending(void);

// Number of pending requests, and of free ones. Both 0 when not started.
int32_t ffb_PendingCount(void);
int32_t ffb_FreeCount(void);

// Gives device one effect of each kind of the kinds table (joy/ejoy_kinds.h),
// in table order, named as the kind, made with the kind's defaults and bound
// to the scale of its overall scalar in the settings record (no scale for a
// kind without one). The six: "Force" (x 0, y 0.5), "Resistence" (0.5 on
// each side), "Vibrate" (0.25), "Twitch" (x 0, y 1, 500 ms, buzz), "Jolt"
// (x 0, y 1, 500 ms, buzz), "Shock" (1.0, 500 ms). A kind the device cannot
// play is simply absent from its effect list.
// Result: -1 for a null device, else 0 (the six creations' results are not
// reported).
int32_t ffb_CreateEffects(EJOY_INFO* device);
