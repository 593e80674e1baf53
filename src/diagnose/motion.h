// motion: told against done. Plays weak forces on a stick whose force axes
// report their position, and reads where the stick went.
//
// The stick is reached through a record of operations (MOTION_DEVICE_OPS):
// an event node's own force-feedback calls (motion_node.h) or the input
// layer's interface (motion_input.h), so the check and its limits are one
// copy whichever way the stick is reached.
//
// Per force axis (X, then Y):
//   1. a constant force to each side (towards the axis's maximum, then its
//      minimum), each from rest and read after its push;
//   2. when neither push moved the stick, a nudge is asked for (the caller's
//      MOTION_NUDGE) and both pushes are played again;
//   3. the push to the positive side at half the device gain (when the stick
//      has a gain control);
//   4. the same push with a spring on the axis (when it has a spring).
// Verdicts per axis: moved as told; moved the wrong way (polarity
// inverted); accepted but did not move; moved only after a nudge; and the
// findings "the gain made no difference", "the spring does not centre".
//
// Safety: every force is at most MOTION_FORCE_LEVEL (a fifth of full
// strength), every push lasts MOTION_PUSH_MS (and is given that length
// plus MOTION_SETTLE_MS, so a device that keeps time stops it by itself even
// if the program dies), the spring's coefficient is at
// most a quarter; the whole check takes about ten seconds on a stick that
// comes to rest at once, up to forty when it swings long after each push
// or waits for nudges (MOTION_REST_MS per push, MOTION_NUDGE_MS per axis). Every force is
// stopped and erased after its turn, when the caller stops the check (a
// key, a signal, a closed window), when the device goes away, and at the
// end; a lowered gain is put back to full; closing the device erases
// whatever is left.
//
// The check runs as steps (motion_Start, motion_Step, motion_Stop), each
// giving the time to wait before the next, so a window can run it on a
// timer and stay responsive; motion_Run is the same steps with the
// caller's wait in between. Main thread only; nothing here allocates.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int32_t MOTION_FORCE_LEVEL = 0x1999;  // of 0x7FFF: a fifth
inline constexpr int32_t MOTION_SPRING_LEVEL = 0x2000; // of 0x7FFF: a quarter
inline constexpr int32_t MOTION_PUSH_MS = 400;
inline constexpr int32_t MOTION_SETTLE_MS = 400;
inline constexpr int32_t MOTION_NUDGE_MS = 5000; // waited for a nudge
// A move smaller than this (thousandths of the axis's half range) is none.
inline constexpr int32_t MOTION_THRESHOLD = 30;
// Before each push the stick is let come to rest: MOTION_REST_READS reads
// MOTION_REST_POLL_MS apart within MOTION_REST_BAND thousandths of each
// other, waited for at most MOTION_REST_MS (a stick that swings on its own
// centring spring would otherwise add its swing to the push).
inline constexpr int32_t MOTION_REST_READS = 5;
inline constexpr int32_t MOTION_REST_POLL_MS = 50;
inline constexpr int32_t MOTION_REST_BAND = 10;
inline constexpr int32_t MOTION_REST_MS = 3000;

enum MOTION_VERDICT : int32_t {
    MOTION_UNCHECKED = 0,
    MOTION_AS_TOLD,
    MOTION_INVERTED,
    MOTION_DID_NOT_MOVE,
    MOTION_AFTER_NUDGE,
};

struct MOTION_AXIS {
    int32_t code;     // ABS_X or ABS_Y
    int32_t verdict;  // MOTION_VERDICT
    int32_t inverted; // 1: (also after a nudge) it went the wrong way
    int32_t plus;     // move of the push to the positive side, thousandths of the half range
    int32_t minus;    // and to the negative side
    int32_t halfGain; // the positive push at half gain; checked when gainChecked
    int32_t gainChecked;
    int32_t gainIgnored; // 1: the half-gain push moved as far as the full one
    int32_t withSpring;  // the positive push with the spring; checked when springChecked
    int32_t springChecked;
    int32_t springDead; // 1: the spring did not hold the stick back
};

struct MOTION_RESULT {
    int32_t checkable;   // 0: see reason
    char reason[160];    // why not, in words
    int32_t interrupted; // 1: stopped by a key, a signal or the device going away
    int32_t axisCount;
    MOTION_AXIS axes[2];
};

// Waits ms milliseconds; gives 0, or -1 when the check must stop (a key, a
// signal).
typedef int32_t (*MOTION_WAIT)(int32_t ms);

// Asks for a nudge of the stick (a person: prints a request; a test: moves
// the stick); gives 0, or -1 to skip it.
typedef int32_t (*MOTION_NUDGE)(void);

// The verdict for an axis from its two moves (thousandths of the half range,
// positive towards the axis's maximum).
int32_t motion_Classify(int32_t plus, int32_t minus);

// 1 when the half-gain move is not clearly smaller than the full one.
int32_t motion_GainIgnored(int32_t full, int32_t half);

// 1 when the move with the spring is not clearly smaller than without.
int32_t motion_SpringDead(int32_t without, int32_t with);

// A stick as the check reaches it. Every operation gets the record's
// context (the caller's device record). Axis codes are ABS_X and ABS_Y;
// "plus" is the side of the axis's maximum. Handles are the operations'
// own small numbers (>= 0).
struct MOTION_DEVICE_OPS {
    // Takes hold of the device for the check: 0, or -1 with reason filled
    // ("cannot be checked: ...").
    int32_t (*open)(void* context, char* reason, int32_t reasonSize);
    // Lets go of what open took, erasing every force still uploaded.
    void (*close)(void* context);
    // 1 when the device plays constant forces, the forces that push a
    // positioned axis (rumble pushes none).
    int32_t (*hasPosition)(void* context);
    // The force axes that report their position: fills codes (ABS_X first),
    // gives how many (0..2).
    int32_t (*axes)(void* context, int32_t codes[2]);
    int32_t (*hasGain)(void* context);   // 1: it has a device gain control
    int32_t (*hasSpring)(void* context); // 1: it takes springs
    // Uploads a constant force of level (of 0x7FFF) pushing axis code to its
    // plus (1) or minus (0) side, lasting ms: a handle, or -1.
    int32_t (*uploadConstant)(void* context, int32_t code, int32_t plus, int32_t level, int32_t ms);
    // Uploads a spring on axis code centred on the middle, coefficient of
    // 0x7FFF both ways, lasting ms: a handle, or -1.
    int32_t (*uploadSpring)(void* context, int32_t code, int32_t coefficient, int32_t ms);
    int32_t (*play)(void* context, int32_t handle); // 0 / -1
    int32_t (*stop)(void* context, int32_t handle); // 0 / -1
    void (*erase)(void* context, int32_t handle);   // stops and frees it; -1: nothing
    // Sets the device gain, 0..0xFFFF: 0 / -1.
    int32_t (*setGain)(void* context, int32_t gain);
    // Reads axis code: thousandths of its half range from the centre,
    // positive towards its maximum. 0 / -1.
    int32_t (*position)(void* context, int32_t code, int32_t* thousandths);
    // 1 once the device was found gone.
    int32_t (*lost)(void* context);
};

// The check under way. Plain record kept by the caller; its fields are
// motion.cpp's own.
struct MOTION_RUN {
    const MOTION_DEVICE_OPS* ops;
    void* context;
    MOTION_NUDGE nudge;
    MOTION_RESULT* result;
    int32_t open;     // 1 while the device is held
    int32_t finished; // 1: result is complete
    int32_t hasGain;
    int32_t hasSpring;
    int32_t gainLowered; // 1 while the gain stands at half
    int32_t axis;        // index into result->axes
    int32_t stage;       // the next step
    int32_t pushPlus;    // the push under way: its side,
    int32_t pushSpring;  // with a spring,
    int32_t pushInto;    // the field it fills,
    int32_t pushThen;    // the step after it,
    int32_t rest;        // the position before it,
    int64_t playedAt;    // when it started, on the clock (motion_UseClock)
    int64_t (*nowMs)(void);
    int32_t force; // its handles (-1 none)
    int32_t hold;
    int32_t nudgeFrom; // position when the nudge was asked for
    int32_t nudgeWaited;
    int32_t restWaited; // waiting for rest: how long, and the latest reads
    int32_t restCount;
    int32_t restReads[MOTION_REST_READS];
};

// Begins the check: opens the device and looks at what it offers. Gives 0
// with the run ready for motion_Step (run->finished 1 with result
// checkable 0 when the device cannot be checked: no constant force, no
// positioned force axis), or -1 when it cannot be opened (result->reason
// says why). nudge may be null (no nudge is asked for).
int32_t motion_Start(MOTION_RUN* run, const MOTION_DEVICE_OPS* ops, void* context, MOTION_NUDGE nudge,
                     MOTION_RESULT* result);

// Times the pushes by nowMs (milliseconds, any start): each push is read
// MOTION_PUSH_MS after its play by this clock, the last part waited for
// anew when a wait came back early, so a caller whose waits run late or
// early (a window's timers, which a redraw may hold up) reads every push at
// the same moment of it; a stick that swings on its own spring moves fast
// there. Without a clock the waits are taken as exact. null: none.
void motion_UseClock(MOTION_RUN* run, int64_t (*nowMs)(void));

// Does the next steps up to a wait: gives the milliseconds to wait before
// the next call, or 0 when the check is over (result complete, device let
// go; also when it found the device gone).
int32_t motion_Step(MOTION_RUN* run);

// Stops the check at once: every force stopped and erased, the gain put
// back, the device let go; result says it was interrupted. Nothing once
// the check is over.
void motion_Stop(MOTION_RUN* run);

// The whole check with wait between the steps (a wait giving -1 stops it).
// Gives 0 with result filled, or -1 when the device cannot be opened
// (result->reason says why).
int32_t motion_Run(const MOTION_DEVICE_OPS* ops, void* context, MOTION_WAIT wait, MOTION_NUDGE nudge,
                   MOTION_RESULT* result);

// 1 when a checked axis did not move as told, or the gain or the spring
// did nothing; else 0 (also for null or a device that could not be checked).
int32_t motion_Faults(const MOTION_RESULT* result);

// The verdict in words ("moved as told" ...).
const char* motion_VerdictText(int32_t verdict);

// Text lines (each starting with indent) and one JSON object
// {"checkable","reason","interrupted","axes":[{"axis","verdict","plus","minus",
// "gainIgnored","springCentres"}...]}.
void motion_PrintText(const MOTION_RESULT* result, const char* indent, FILE* out);
void motion_PrintJson(const MOTION_RESULT* result, FILE* out);
