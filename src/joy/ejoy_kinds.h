// ejoy_kinds: the six effect kinds.
//
// Force      a steady push in a direction (constant force).
// Resistence a spring on both stick axes.
// Vibrate    a steady buzz (sine, 20 per second).
// Twitch     a short kick along (x, y) that swings to full reverse over the
//            first half of its time, with a fading half-strength buzz.
// Jolt       as Twitch, but the kick eases off to half strength.
// Shock      a fading buzz (square, 20 per second).
//
// Each kind has a record (the common EJOY_EFFECT header first, then its
// fields), a create function and an operation function answering the codes
// of joy/ejoy_effect.h through the kind's record of operations
// (ejoy_EffectOperate). The table of kinds at the end holds all of it with
// what the other layers need of a kind. To play one: write its parameter fields, then call
// ejoy_EffectStart. Parameters are fractions: a value p is multiplied by the
// number behind `scale` (when not null), limited to -1..1 (x, y) or 0..1
// (strengths, resistances) and sent times 10000, cut toward zero.
// Durations are milliseconds, -1 meaning unlimited (any negative duration
// plays unlimited; one too long for the device's microsecond count is cut to
// the longest limited one). A parameter that is not a number counts as 0.
//
// Force, Resistence and Vibrate remember what they last sent (EJOY_NOT_SENT
// while nothing counts as sent) and send nothing when a start finds the same
// values on a device that stayed acquired. Twitch, Jolt and Shock send on
// every start.
//
// The ejoy_EffectAs* functions give the kind record of an effect, or null
// when effect is null or of another kind (told by its operation function).
#pragma once

#include <cstdint>

#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "platform/dinput/dinput.h"

// ---- Force ------------------------------------------------------------

struct EJOY_EFFECT_FORCE {
    EJOY_EFFECT effect;
    IDirectInputEffect* dieffect; // constant force, owned
    float x;                      // push, -1..1 after scaling
    float y;
    const float* scale; // owned by the caller, or null
    float sentX;        // last sent (after scale and limit)
    float sentY;
    // 1 once sentX/sentY hold values really sent. The -1.0 mark alone cannot
    // tell a full push (-1, -1) from nothing sent.
    int32_t sentValid;
};

// Creates a Force effect on device.
//   device: owner; null refused. name: copied (null stores ""). kind: kind
//   number. x, y: the push. scale: address of the scale factor read at
//   every start, or null for none.
// Result: the effect (its record is EJOY_EFFECT_FORCE), or null (null
// device, no force feedback, the device refused the effect, no memory).
EJOY_EFFECT* ejoy_EffectForceCreate(EJOY_INFO* device, const char* name, int32_t kind, float x, float y,
                                    const float* scale);

// Operation function of Force (codes of joy/ejoy_effect.h); -1 for null, an
// effect of another kind or an unknown code.
int32_t ejoy_EffectForceFunction(EJOY_EFFECT* effect, int32_t operation);

// The operations. Each gives -1 for a null effect.
// Create: makes the constant force; 0, or -1 without force feedback or when
// refused. Start: sends direction (-x, -y) and its length as magnitude with
// DIEP_START; 0, -1 when the answer is refused or the device is not held.
// Stop: stops and forgets the last-sent values; 0, -1 without the effect.
int32_t ejoy_EffectForceFunctionCreate(EJOY_EFFECT_FORCE* force);
int32_t ejoy_EffectForceFunctionStart(EJOY_EFFECT_FORCE* force);
int32_t ejoy_EffectForceFunctionStop(EJOY_EFFECT_FORCE* force);

EJOY_EFFECT_FORCE* ejoy_EffectAsForce(EJOY_EFFECT* effect);

// ---- Resistence -------------------------------------------------------

struct EJOY_EFFECT_RESISTENCE {
    EJOY_EFFECT effect;
    IDirectInputEffect* dieffect; // spring, owned
    // 0: X axis negative side, 1: X positive, 2: Y negative, 3: Y positive;
    // 0..1 after scaling.
    float resistance[4];
    const float* scale;
    float sentResistance[4];
};

// Creates a Resistence effect; arguments as for Force, with the four
// resistances in the order of the record. Result as for Force.
EJOY_EFFECT* ejoy_EffectResistenceCreate(EJOY_INFO* device, const char* name, int32_t kind, float resistance1,
                                         float resistance2, float resistance3, float resistance4, const float* scale);

// Operation function of Resistence (codes of joy/ejoy_effect.h); -1 for null, an
// effect of another kind or an unknown code.
int32_t ejoy_EffectResistenceFunction(EJOY_EFFECT* effect, int32_t operation);

// Create: makes the spring; Start: sends the four coefficients with
// DIEP_START; Stop: stops and forgets. Results as for Force.
int32_t ejoy_EffectResistenceFunctionCreate(EJOY_EFFECT_RESISTENCE* resistence);
int32_t ejoy_EffectResistenceFunctionStart(EJOY_EFFECT_RESISTENCE* resistence);
int32_t ejoy_EffectResistenceFunctionStop(EJOY_EFFECT_RESISTENCE* resistence);

EJOY_EFFECT_RESISTENCE* ejoy_EffectAsResistence(EJOY_EFFECT* effect);

// ---- Vibrate ----------------------------------------------------------

struct EJOY_EFFECT_VIBRATE {
    EJOY_EFFECT effect;
    IDirectInputEffect* dieffect; // sine, owned
    float strength;               // 0..1 after scaling
    const float* scale;
    float sentStrength;
};

// Creates a Vibrate effect; result as for Force.
EJOY_EFFECT* ejoy_EffectVibrateCreate(EJOY_INFO* device, const char* name, int32_t kind, float strength,
                                      const float* scale);

// Operation function of Vibrate (codes of joy/ejoy_effect.h); -1 for null, an
// effect of another kind or an unknown code.
int32_t ejoy_EffectVibrateFunction(EJOY_EFFECT* effect, int32_t operation);

// Start takes every SetParameters answer as sent (0), failing only when the
// device cannot be held. Others as for Force.
int32_t ejoy_EffectVibrateFunctionCreate(EJOY_EFFECT_VIBRATE* vibrate);
int32_t ejoy_EffectVibrateFunctionStart(EJOY_EFFECT_VIBRATE* vibrate);
int32_t ejoy_EffectVibrateFunctionStop(EJOY_EFFECT_VIBRATE* vibrate);

EJOY_EFFECT_VIBRATE* ejoy_EffectAsVibrate(EJOY_EFFECT* effect);

// ---- Twitch and Jolt --------------------------------------------------

struct EJOY_EFFECT_TWITCH {
    EJOY_EFFECT effect;
    IDirectInputEffect* ramp; // the kick, owned
    IDirectInputEffect* buzz; // the buzz, owned, or null when the device refused it
    float x;                  // kick, -1..1 after scaling
    float y;
    int32_t duration; // milliseconds, -1 unlimited
    int32_t buzzOn;   // non-zero plays the buzz
    const float* scale;
};

// Jolt has the same fields as Twitch.
typedef EJOY_EFFECT_TWITCH EJOY_EFFECT_JOLT;

// Creates a Twitch effect. The buzz is optional: when the device refuses it
// the effect still exists and plays the kick only. Result as for Force.
EJOY_EFFECT* ejoy_EffectTwitchCreate(EJOY_INFO* device, const char* name, int32_t kind, float x, float y,
                                     int32_t duration, int32_t buzzOn, const float* scale);

// Operation function of Twitch (codes of joy/ejoy_effect.h); -1 for null, an
// effect of another kind or an unknown code.
int32_t ejoy_EffectTwitchFunction(EJOY_EFFECT* effect, int32_t operation);

// Start: the kick (ramp from full strength to full reverse over half the
// duration), then, with a buzz and buzzOn, the half-strength buzz fading
// over the duration. 0, or -1 when either answer is refused (a refused kick
// skips the buzz). Stop: stops the kick, then the buzz. Create: as Force.
int32_t ejoy_EffectTwitchFunctionCreate(EJOY_EFFECT_TWITCH* twitch);
int32_t ejoy_EffectTwitchFunctionStart(EJOY_EFFECT_TWITCH* twitch);
int32_t ejoy_EffectTwitchFunctionStop(EJOY_EFFECT_TWITCH* twitch);

EJOY_EFFECT_TWITCH* ejoy_EffectAsTwitch(EJOY_EFFECT* effect);

// Creates a Jolt effect; as Twitch.
EJOY_EFFECT* ejoy_EffectJoltCreate(EJOY_INFO* device, const char* name, int32_t kind, float x, float y,
                                   int32_t duration, int32_t buzzOn, const float* scale);

// Operation function of Jolt (codes of joy/ejoy_effect.h); -1 for null, an
// effect of another kind or an unknown code.
int32_t ejoy_EffectJoltFunction(EJOY_EFFECT* effect, int32_t operation);

// As Twitch, but the kick ramps from full strength down to half strength.
int32_t ejoy_EffectJoltFunctionCreate(EJOY_EFFECT_JOLT* jolt);
int32_t ejoy_EffectJoltFunctionStart(EJOY_EFFECT_JOLT* jolt);
int32_t ejoy_EffectJoltFunctionStop(EJOY_EFFECT_JOLT* jolt);

EJOY_EFFECT_JOLT* ejoy_EffectAsJolt(EJOY_EFFECT* effect);

// ---- Shock ------------------------------------------------------------

struct EJOY_EFFECT_SHOCK {
    EJOY_EFFECT effect;
    IDirectInputEffect* dieffect; // square, owned
    float strength;               // 0..1 after scaling
    int32_t duration;             // milliseconds, -1 unlimited
    const float* scale;
};

// Creates a Shock effect; result as for Force.
EJOY_EFFECT* ejoy_EffectShockCreate(EJOY_INFO* device, const char* name, int32_t kind, float strength, int32_t duration,
                                    const float* scale);

// Operation function of Shock (codes of joy/ejoy_effect.h); -1 for null, an
// effect of another kind or an unknown code.
int32_t ejoy_EffectShockFunction(EJOY_EFFECT* effect, int32_t operation);

// Start: a square buzz of the strength, fading to nothing over the duration.
// Results as for Force.
int32_t ejoy_EffectShockFunctionCreate(EJOY_EFFECT_SHOCK* shock);
int32_t ejoy_EffectShockFunctionStart(EJOY_EFFECT_SHOCK* shock);
int32_t ejoy_EffectShockFunctionStop(EJOY_EFFECT_SHOCK* shock);

EJOY_EFFECT_SHOCK* ejoy_EffectAsShock(EJOY_EFFECT* effect);

// ---- The table of kinds -----------------------------------------------
//
// Everything the program knows of a kind, in one row: the layers above
// (settings, .FFB files, playback, the Force Feedback page, --list and
// --check, the Scope) loop over the table instead of naming kinds. The
// built-in table holds the six kinds above, in kind-number order. A test
// build may hand in a table of its own (ejoy_KindsUse).

// Parameters of an effect as the layers above hand them; each kind reads
// only the fields it has.
struct EJOY_KIND_PARAMS {
    float x; // Force, Twitch, Jolt
    float y;
    float strength;      // Vibrate, Shock
    int32_t duration;    // milliseconds, -1 unlimited (Twitch, Jolt, Shock)
    int32_t buzz;        // non-zero plays the buzz (Twitch, Jolt)
    float resistance[4]; // Resistence, in the order of its record
};

struct EJOY_KIND {
    int32_t number;                // kind number its effects carry (EJOY_KIND_*)
    const char* name;              // effect name, --list and --check, Scope legend
    const char* keyword;           // keyword of its overall scalar in .FFB files
    const GUID* type;              // input-layer type of its (first) effect
    int32_t size;                  // record size, header included
    EJOY_EFFECT_FUNCTION function; // its operation function
    const EJOY_EFFECT_OPS* ops;    // the operations that function answers with
    // Creates the kind's effect on device named name, numbered number, with
    // params and scale (as ejoy_Effect<Kind>Create); null when refused.
    EJOY_EFFECT* (*create)(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* params,
                           const float* scale);
    // Writes the kind's fields of params into effect: 0, or -1 when effect
    // is null or not of the kind's record.
    int32_t (*set)(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* params);
    EJOY_KIND_PARAMS defaults; // what every device's effect is created with
    int32_t continuous;        // 1: plays until told otherwise; switched off it is
                               // sent with every parameter 0. 0: fired once;
                               // switched off it is not sent
    int32_t fallback;          // kind number that stands in on a device without
                               // this kind (at half strength and time), or -1
    int32_t settingsEntry;     // its overall scalar in the settings record, or -1
    int32_t settingsEnabled;   // that entry's default switch
    float settingsScale;       // and default scale
    int32_t pageRow;           // its row on the Force Feedback page, or -1
    uint32_t scopeColour;      // its line in the Scope, 0xRRGGBB
    int32_t checkOrder;        // place in --check, ascending
};

// Most kinds a table may hold (each gets a line in the Scope).
inline constexpr int32_t EJOY_KIND_MAX = 8;

// Number of kinds in the table in use (6 for the built-in one).
int32_t ejoy_KindCount(void);

// The index-th kind of the table (0 first), or null out of range.
const EJOY_KIND* ejoy_KindAt(int32_t index);

// The kind numbered number, or null when the table has none.
const EJOY_KIND* ejoy_KindOf(int32_t number);

// The kind at place position of --check's order (0 first; equal checkOrder
// keeps table order), or null out of range.
const EJOY_KIND* ejoy_KindInCheckOrder(int32_t position);

// The built-in row of kind number number (EJOY_KIND_FORCE..EJOY_KIND_SHOCK),
// whatever table is in use; null for another number. For tables made from it.
const EJOY_KIND* ejoy_KindBuiltIn(int32_t number);

// Uses table (count rows, kept by the caller for as long as it is used)
// instead of the built-in one; a null table, or a count outside
// 1..EJOY_KIND_MAX, restores the built-in table. Effects already made keep
// their kind number.
void ejoy_KindsUse(const EJOY_KIND* table, int32_t count);
