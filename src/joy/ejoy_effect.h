// ejoy_effect: the force-feedback effect record and its lifecycle.
//
// An EJOY_EFFECT is one effect on one device (EJOY_INFO). It is one tagged
// block "_EJOY_EFFECT" (zero-filled) holding the common header below, the
// kind's own fields (joy/ejoy_kinds.h) and the name text. All that is
// particular to a kind lives in its operation function, called with one of
// the five operation codes. The device owns the list of its effects; an
// effect lives until its device is destroyed. Main thread only.
//
// To play an effect: find it (ejoy_EffectFind), write the kind's parameter
// fields, call ejoy_EffectStart; ejoy_EffectStop ends an unlimited one.
#ifndef STICKWISE_JOY_EJOY_EFFECT_H
#define STICKWISE_JOY_EJOY_EFFECT_H

#include <cstdint>

#include "joy/ejoy_info.h"
#include "platform/dinput/dinput.h"

struct EJOY_EFFECT;

// Operation codes of an effect's operation function.
inline constexpr int32_t EJOY_EFFECT_CREATE = 0;   // create the input-layer effect(s): 0 / -1
inline constexpr int32_t EJOY_EFFECT_RELEASE = 1;  // release them: 0 (-1 for no effect)
inline constexpr int32_t EJOY_EFFECT_RESET = 2;    // forget what was sent: 0 (-1 for no effect)
inline constexpr int32_t EJOY_EFFECT_START = 3;    // send the parameters and play: 0 / -1
inline constexpr int32_t EJOY_EFFECT_STOP = 4;     // stop playing: 0 (-1 without an effect)
// Any other code does nothing and gives -1.

// Kind numbers the settings use. The layer itself only compares them.
inline constexpr int32_t EJOY_KIND_FORCE = 0;
inline constexpr int32_t EJOY_KIND_RESISTENCE = 1;
inline constexpr int32_t EJOY_KIND_VIBRATE = 2;
inline constexpr int32_t EJOY_KIND_TWITCH = 3;
inline constexpr int32_t EJOY_KIND_JOLT = 4;
inline constexpr int32_t EJOY_KIND_SHOCK = 5;

// Last-sent mark: a value that counts as not sent.
inline constexpr float EJOY_NOT_SENT = -1.0f;

// A kind's behaviour: answers the operation codes above for effect.
typedef int32_t (*EJOY_EFFECT_FUNCTION)(EJOY_EFFECT* effect, int32_t operation);

// Common header of every effect.
struct EJOY_EFFECT {
    EJOY_EFFECT* prev;        // preceding effect of the device, or null
    EJOY_EFFECT* next;        // following effect, or null
    EJOY_INFO* device;        // owning device
    int32_t index;            // position in the device's list, 0 first
    char* name;               // stored at the end of the block; "" when none given
    int32_t kind;             // kind number given at creation
    int32_t size;             // header plus kind fields
    EJOY_EFFECT_FUNCTION function;  // the kind's operation function
    int32_t slotRefused;      // 1: the device had no free slot for it (ejoy_EffectSend)
    uint32_t slotEpoch;       // the device's slotEpoch at that refusal
};

// Creates an effect on device and appends it to the device's effect list.
//   device:   owner; null refused.
//   name:     text copied into the block; null stores "".
//   kind:     kind number, stored as given.
//   size:     record size of the kind (header plus kind fields); below
//             sizeof(EJOY_EFFECT) refused.
//   function: the kind's operation function; null refused.
// Runs operation CREATE (a failure destroys the record again, releasing
// anything made) and then RESET. The kind fields are zero on return; the
// kind's create function fills them.
// Result: the effect, or null (refused argument, no memory, the device
// cannot make the effect; a device without force feedback never can).
EJOY_EFFECT* ejoy_EffectCreate(EJOY_INFO* device, const char* name, int32_t kind, int32_t size,
                               EJOY_EFFECT_FUNCTION function);

// Destroys effect: operation RELEASE, unlinks it from its device, frees it
// and renumbers the device's list.
// Result: 0, or -1 for null.
int32_t ejoy_EffectDestroy(EJOY_EFFECT* effect);

// Rewrites the index of every effect of device (0, 1, 2, ...). Null: nothing.
void ejoy_EffectRenumber(EJOY_INFO* device);

// Run operation RESET, START or STOP of effect and give its result;
// -1 for null.
int32_t ejoy_EffectReset(EJOY_EFFECT* effect);
int32_t ejoy_EffectStart(EJOY_EFFECT* effect);
int32_t ejoy_EffectStop(EJOY_EFFECT* effect);

// Gives the first effect of device (walking from the first) whose kind number
// is kind, or null (none such, or null device).
EJOY_EFFECT* ejoy_EffectFind(EJOY_INFO* device, int32_t kind);

// The start sequence every kind shares, for use by the kinds' start
// operations: acquires the device of effect.
// Result: 1 when the device was acquired just now (its effects are reset,
// so the caller must send even unchanged values), 0 when it was held
// already, -1 for null or a device that cannot be acquired.
int32_t ejoy_EffectAcquire(EJOY_EFFECT* effect);

// Sends one input-layer effect of a start: Download (on failure the device is
// unacquired and acquired once more; the download is not repeated), the
// actuators-on command, SetParameters(parameters, flags), Start(1, 0).
// A download refused with DIERR_DEVICEFULL (no free effect slot) is not
// retried that way: the device keeps the effects it plays, the effect is
// marked refused (ejoy_InfoSlotsFull) and -1 is returned; until the
// device's slotEpoch changes (all effects stopped, the device held anew)
// further sends of it call nothing, report DIERR_DEVICEFULL and return -1.
//   effect:        the owning effect (its device is used); null refused.
//   dieffect:      the input-layer effect; null refused.
//   parameters:    the filled DIEFFECT; null refused.
//   flags:         DIEP_ flags for SetParameters.
//   downloadContext, parametersContext: report contexts of Download and
//                  SetParameters (null reports the bare name).
//   code:          receives the SetParameters answer; null refused.
// Result: 0 when SetParameters was called (*code tells its answer; sort it
// with ejoy_EffectAccepted), -1 for a refused argument, a full device or a
// failed re-acquisition (SetParameters not called, *code untouched).
int32_t ejoy_EffectSend(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, DIEFFECT* parameters,
                        uint32_t flags, const char* downloadContext,
                        const char* parametersContext, int32_t* code);

// Gives 1 for a SetParameters answer that counts as accepted (DI_OK,
// DI_EFFECTRESTARTED, DI_DOWNLOADSKIPPED, DI_TRUNCATED,
// DI_TRUNCATEDANDRESTARTED), else 0 (S_FALSE and every failure).
int32_t ejoy_EffectAccepted(int32_t code);

#endif
