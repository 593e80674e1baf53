// lint: what is suspicious in a force-feedback recording (rec.h), the
// questions people bring to driver trackers, asked of what a program
// really sent:
//   zero-length   an effect of length 0 ("no end" to ff-memless and the USB
//                 PID driver; some programs mean "nothing")
//   endless       an effect still playing when the recording ended
//   zero-period   a periodic effect with a period of 0 ms
//   one-axis      every directed effect (constant, ramp, periodic) points
//                 up or down only (0x0000 / 0x8000), which a wheel turning
//                 on X does not feel (left/right only is a wheel's normal)
//   restart       an update of an effect while it plays (ff-memless starts
//                 its envelope and length anew)
//   not-erased    an effect still loaded when the recording ended
//   slots-full    every slot of the device in use at once: the next new
//                 upload gets ENOSPC
//   gain-each-play the gain written before every play
//   play-unloaded a play of a slot that holds no effect
//   refused       an upload or erase the device refused
// Each check reports a slot once, with how often it happened.
#pragma once

#include <cstdint>
#include <vector>

#include "virtual/rec.h"

enum LINT_CHECK : int32_t {
    LINT_ZERO_LENGTH,
    LINT_ENDLESS,
    LINT_ZERO_PERIOD,
    LINT_ONE_AXIS,
    LINT_RESTART,
    LINT_NOT_ERASED,
    LINT_SLOTS_FULL,
    LINT_GAIN_EACH_PLAY,
    LINT_PLAY_UNLOADED,
    LINT_REFUSED,
    LINT_CHECK_COUNT
};

inline constexpr int32_t LINT_TEXT_BYTES = 256;

struct LINT_FINDING {
    int32_t check = 0;
    int64_t us = 0;    // the first time it happened
    int32_t id = -1;   // the slot, -1 for the whole recording
    int32_t times = 1; // how often it happened
    char text[LINT_TEXT_BYTES] = "";
};

// "zero-length", "endless", ...; null for an unknown check.
const char* lint_CheckName(int32_t check);

// Appends the findings of recording to out, in the order they first
// happened (findings about the end last). Gives their number, -1 for null
// arguments.
int32_t lint_Run(const REC_RECORDING* recording, std::vector<LINT_FINDING>* out);
