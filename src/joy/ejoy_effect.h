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
#pragma once

#include <cstdint>

#include "joy/ejoy_info.h"
#include "joy/ejoy_result.h"
#include "platform/dinput/dinput_params.h"

struct EJOY_EFFECT;

// Operation codes of an effect's operation function.
inline constexpr int32_t EJOY_EFFECT_CREATE = 0;  // create the input-layer effect(s): 0 / -1
inline constexpr int32_t EJOY_EFFECT_RELEASE = 1; // release them: 0 (-1 for no effect)
inline constexpr int32_t EJOY_EFFECT_RESET = 2;   // forget what was sent: 0 (-1 for no effect)
inline constexpr int32_t EJOY_EFFECT_START = 3;   // send the parameters and play: 0 / -1
inline constexpr int32_t EJOY_EFFECT_STOP = 4;    // stop playing: 0 (-1 without an effect)
// Any other code does nothing and gives -1.

// Numbers of the six built-in kinds (their rows in the table of kinds,
// joy/ejoy_kinds.h). The layer itself only compares them.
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

// A kind's operations, one function per operation code; each gets the
// effect (already known to be of the kind) and gives the code's result.
struct EJOY_EFFECT_OPS {
    int32_t (*create)(EJOY_EFFECT* effect);
    int32_t (*release)(EJOY_EFFECT* effect);
    int32_t (*reset)(EJOY_EFFECT* effect);
    int32_t (*start)(EJOY_EFFECT* effect);
    int32_t (*stop)(EJOY_EFFECT* effect);
};

// Answers operation code operation for effect through ops: the one
// dispatcher behind every kind's operation function.
// Result: that of the operation; -1 for a null effect or ops, or an unknown
// code.
int32_t ejoy_EffectOperate(EJOY_EFFECT* effect, int32_t operation, const EJOY_EFFECT_OPS* ops);

// Common header of every effect.
struct EJOY_EFFECT {
    EJOY_EFFECT* prev;             // preceding effect of the device, or null
    EJOY_EFFECT* next;             // following effect, or null
    EJOY_INFO* device;             // owning device
    int32_t index;                 // position in the device's list, 0 first
    char* name;                    // stored at the end of the block; "" when none given
    int32_t kind;                  // kind number given at creation
    int32_t size;                  // header plus kind fields
    EJOY_EFFECT_FUNCTION function; // the kind's operation function
    int32_t slotRefused;           // 1: the device had no free slot for it (ejoy_EffectSend)
    uint32_t slotEpoch;            // the device's slotEpoch at that refusal
    int32_t slotWaits;             // sends left out since that refusal
    EJOY_ANSWER answer;            // the device's answer to the latest step of a
                                   // create, start or stop, and that step
};

// Sends of an effect refused for want of a slot that are left out before it
// is tried once more, when nothing changed meanwhile: about a second of ticks,
// so a slot another program gives back is found without a refusal a tick.
inline constexpr int32_t EJOY_SLOT_RETRY_SENDS = 10;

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
// -1 for null. START and STOP first set effect->answer to {DI_OK, null};
// the steps they take then write each answer the device gives, so after a
// refused start it holds the refusal and the step that met it (an effect
// left out for want of a slot: DIERR_DEVICEFULL at "download"; a device
// that cannot be held: its answer at "acquire").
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
// already, -1 for null or a device that cannot be acquired (effect->answer
// then holds the device's answer, step "acquire").
int32_t ejoy_EffectAcquire(EJOY_EFFECT* effect);

// Sends one input-layer effect of a start: Download (on failure the device is
// unacquired and acquired once more; the download is not repeated), the
// actuators-on command, SetParameters(parameters, flags), Start(1, 0).
// A download refused with DIERR_DEVICEFULL (no free effect slot) is not
// retried that way: the device keeps the effects it plays, the effect is
// marked refused (ejoy_InfoSlotsFull) and -1 is returned; until the
// device's slotEpoch changes (all effects stopped, the device held anew) or
// EJOY_SLOT_RETRY_SENDS sends were left out, further sends of it call
// nothing, report DIERR_DEVICEFULL and return -1.
//   effect:        the owning effect (its device is used); null refused.
//   dieffect:      the input-layer effect; null refused.
//   parameters:    the filled DIEFFECT; null refused.
//   flags:         DIEP_ flags for SetParameters.
//   downloadContext, parametersContext: report contexts of Download and
//                  SetParameters (null reports the bare name).
//   code:          receives the SetParameters answer; null refused.
// The start is recorded (see below) with its answer, and effect->answer
// gets each step's answer ("download", then "set parameters").
// Result: 0 when SetParameters was called (*code tells its answer; sort it
// with ejoy_EffectAccepted), -1 for a refused argument, a full device or a
// failed re-acquisition (SetParameters not called, *code untouched).
int32_t ejoy_EffectSend(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, DIEFFECT* parameters, uint32_t flags,
                        const char* downloadContext, const char* parametersContext, int32_t* code);

// ---- What was commanded -------------------------------------------------
//
// Every start (parameters sent with DIEP_START) and every stop of an
// input-layer effect is written into a fixed ring of the device's latest
// commands, with its time, the effect's parameters as the device then holds
// them and the device's answer; so a viewer can redraw what the stick was
// told to do. The ring and the parameter copies are made when the device's
// first effect is created and given up with its last one; recording itself
// never allocates. Up to EJOY_COMMAND_DEVICES devices record at once; others
// are not recorded.

inline constexpr int32_t EJOY_COMMAND_RING = 128;  // commands kept per device
inline constexpr int32_t EJOY_COMMAND_DEVICES = 8; // devices recorded at once
inline constexpr int32_t EJOY_COMMAND_PARTS = 16;  // input-layer effects followed per device

inline constexpr int32_t EJOY_COMMAND_START = 1; // parameters sent with a start
inline constexpr int32_t EJOY_COMMAND_STOP = 2;

struct EJOY_COMMAND {
    int64_t timeUs;              // ejoy_EffectNowUs when it was sent
    int32_t what;                // EJOY_COMMAND_START or EJOY_COMMAND_STOP
    int32_t kind;                // kind number of the effect (EJOY_KIND_*)
    const void* source;          // the input-layer effect it went to (identity only)
    int32_t result;              // the device's answer: SetParameters (Download's when
                                 // SetParameters was not reached), Stop's for a stop
    int32_t accepted;            // start: 1 when the answer counts as accepted
                                 // (ejoy_EffectAccepted); stop: 1
    DINPUT_EFFECT_PARAMS params; // start: the parameters as sent on top of what
                                 // the effect held (creation values included)
};

// Microseconds on the clock the records use: the steady clock by default.
int64_t ejoy_EffectNowUs(void);

// Chooses the clock of the records (tests); null restores the steady clock.
void ejoy_EffectSetClock(int64_t (*nowUs)(void));

// Number of commands kept for device (0..EJOY_COMMAND_RING); 0 for null or
// a device that records nothing.
int32_t ejoy_EffectCommandCount(const EJOY_INFO* device);

// The index-th kept command of device, oldest first (0) to newest
// (count - 1); null out of range or for null. Valid until the next command.
const EJOY_COMMAND* ejoy_EffectCommandAt(const EJOY_INFO* device, int32_t index);

// Number of commands ever recorded for device (grows by one per command;
// tells a viewer whether anything changed). 0 for null.
uint32_t ejoy_EffectCommandSerial(const EJOY_INFO* device);

// For the kinds: notes a new input-layer effect of effect, made with
// parameters for the effect type of guid, so later starts are recorded
// with everything the effect holds. Does nothing for a null argument or
// when the device cannot record.
void ejoy_EffectRecordCreate(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, const GUID& type,
                             const DIEFFECT* parameters);

// For the kinds: records that dieffect of effect was stopped with answer
// result. Null arguments: nothing.
void ejoy_EffectRecordStop(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, int32_t result);

// Gives 1 for a SetParameters answer that counts as accepted (DI_OK,
// DI_EFFECTRESTARTED, DI_DOWNLOADSKIPPED, DI_TRUNCATED,
// DI_TRUNCATEDANDRESTARTED), else 0 (S_FALSE and every failure).
int32_t ejoy_EffectAccepted(int32_t code);
