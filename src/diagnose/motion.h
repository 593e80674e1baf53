// motion: told against done. Plays weak forces on a stick whose force axes
// report their position, and reads where the stick went.
//
// Per force axis (X, then Y), through the event node's force-feedback calls:
//   1. a constant force to each side (the Linux directions: 0xC000 pushes
//      right, 0x4000 left, 0x0000 down, 0x8000 up), each read after its push;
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
// most a quarter; the whole check takes about eight seconds, up to twenty
// when it waits for nudges (MOTION_NUDGE_MS per axis). Every force is
// stopped and erased after its turn, when the wait gives -1 (a key, a
// signal), when the device goes away, and at the end; closing the node
// erases whatever is left.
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

// Runs the check on eventNode. Gives 0 with result filled (checkable 0 for a
// device that cannot be checked: no force on an axis that reports its
// position), or -1 when the node cannot be opened (result->reason says why).
int32_t motion_Run(const char* eventNode, MOTION_WAIT wait, MOTION_NUDGE nudge, MOTION_RESULT* result);

// The verdict in words ("moved as told" ...).
const char* motion_VerdictText(int32_t verdict);

// Text lines (each starting with indent) and one JSON object
// {"checkable","reason","interrupted","axes":[{"axis","verdict","plus","minus",
// "gainIgnored","springCentres"}...]}.
void motion_PrintText(const MOTION_RESULT* result, const char* indent, FILE* out);
void motion_PrintJson(const MOTION_RESULT* result, FILE* out);
