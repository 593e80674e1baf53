// vtab: the effect table of a force-feedback stick as programs drive it,
// rebuilt from the events of a recording (rec.h): what each slot holds, its
// state and how often it was played, the gain and autocentre last set. The
// live view, --lint and --replay read it. Pure; no allocation.
#pragma once

#include <linux/input.h>

#include <cstdint>

#include "virtual/rec.h"

// Slots the table follows (the kernel's ids are below the device's
// effect count; larger ids are ignored).
inline constexpr int32_t VTAB_SLOTS = 64;

enum VTAB_STATE : int32_t {
    VTAB_EMPTY,   // never uploaded
    VTAB_LOADED,  // uploaded, not played yet
    VTAB_PLAYING, // played, not stopped (see vtab_StateAt for its end in time)
    VTAB_STOPPED, // stopped by the program, or played to its end
    VTAB_ERASED,  // erased
};

struct VTAB_SLOT {
    int32_t state = VTAB_EMPTY;
    ff_effect effect{};
    uint32_t plays = 0;    // plays since the upload
    int32_t count = 0;     // repetitions asked by the last play
    int64_t playedUs = -1; // time of the last play
};

struct VTAB {
    VTAB_SLOT slots[VTAB_SLOTS];
    int32_t gain = -1;       // -1 never set
    int32_t autocenter = -1; // -1 never set
};

// "empty", "loaded", "playing", "stopped", "erased".
const char* vtab_StateName(int32_t state);

// The slot's state at time us: a playing effect with a length ends at
// play + delay + count * length (a length of 0 plays until stopped).
// VTAB_EMPTY for a slot out of range or a null table.
int32_t vtab_StateAt(const VTAB* table, int32_t id, int64_t us);

// Applies one event (a refused upload or erase, and a play of a slot
// without an effect, change nothing). Gives the
// slot's state at the event's time before it was applied (VTAB_EMPTY for
// gain, autocentre and end), -1 for null arguments.
int32_t vtab_Apply(VTAB* table, const REC_EVENT* event);
