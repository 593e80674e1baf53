// vreplay: plays a recording (rec.h) onto a force-feedback stick's event
// node, or onto the simulated stick, with the recording's timing: the uploads, updates, erases, plays,
// stops, gain and autocentre it holds, in the kernel's units unchanged, so
// the stick's driver receives what the recorded program sent.
//
// Recorded slots are mapped to the ids the stick gives; requests the
// recorded device refused are not sent; a stop the kernel itself made just
// before an erase of the same slot is left to the kernel again. At the end,
// on a stop request or on an error, every effect the replay uploaded is
// stopped and erased: nothing is left playing or loaded.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "virtual/rec.h"

// Replays recording onto node (e.g. /dev/input/event5), printing one line
// per event sent to out and every refusal to err. *stop (may be null) ends
// it early when it becomes non-zero. Gives 0 when every event was sent, 1
// when the stick refused some, -1 when the node cannot be opened (reason
// on err).
int32_t vreplay_Run(const REC_RECORDING* recording, const char* node, FILE* out, FILE* err,
                    volatile sig_atomic_t* stop);

// Replays recording onto the simulated stick, which has no event node: in
// this process, on the force model and the handle the simulated stick
// moves with (vlive.h without a device), each recorded slot kept as its id.
// Prints the same lines as vreplay_Run, and between them the stick's
// position (X and Y as a share of the travel, +X right, +Y back) at most
// ten times a second while it moves; after the last event every effect is
// stopped and the stick is followed until it rests (at most 8 s). The model
// takes every request the recorded device took. Gives 0, or -1 for null
// arguments.
int32_t vreplay_RunSimulated(const REC_RECORDING* recording, FILE* out, FILE* err, volatile sig_atomic_t* stop);
