// vtwin: the twin of a real stick, a virtual stick (vstick.h) with the real
// stick's name (marked "(Stickwise twin)"), ids, axes with their ranges,
// buttons and force-feedback abilities and slots, for a program to use in
// its place: the real stick's input events are passed to the twin, and the
// force feedback programs send the twin (uploads, updates, erases, plays,
// stops, gain, autocentre) is passed to the real stick, twin slots mapped
// to the real stick's effect ids.
//
// The real stick's node is grabbed (EVIOCGRAB) while the twin lives: no
// other reader gets its input, and the kernel drops the plays, stops and
// gain other programs write to it, so a game that opens both sticks moves
// and shakes only through the twin. Custom waveforms are not offered: their
// samples stay in the program's memory, which uinput does not pass on.
//
// The kernel stops an effect just before it erases it, and so does the real
// stick's kernel on the twin's erase, so the real stick must get the stop
// only when the program sent it. The twin tells the two apart without
// waiting: a stop a program writes is also queued for the twin node's
// readers (at the next SYN_REPORT), while the kernel's own stop before an
// erase is not. The twin reads its own node for force feedback only
// (EVIOCSMASK) and, at each stop, writes a SYN_REPORT to the twin to let the
// queued events out: a stop found there goes on at once; one not found is
// held until the erase of its slot drops it, or any other request or the
// hold's end (VTWIN_HOLD_NS, shorter when the twin cannot read its node)
// sends it, keeping the order. A program that grabs the twin leaves the
// twin's reader nothing to see: its stops are held, as the kernel's (see
// VTWIN_HOLD_NS).
//
// vtwin_Destroy stops and erases every effect the twin loaded on the real
// stick before the twin goes away: nothing is left playing or loaded.
#pragma once

#include <linux/input.h>

#include <cstdint>

#include "virtual/vstick.h"

// Twin slots followed (as many as the effect table follows); a real stick
// with more offers the twin this many.
inline constexpr int32_t VTWIN_SLOTS = 64;
// Input events read and passed on at once.
inline constexpr int32_t VTWIN_BATCH = 64;
// How long a stop not read back is held for the erase that drops it. The
// kernel queues the erase right after its own stop, so it normally comes
// within microseconds; the long hold only covers a program descheduled in
// between on a busy machine. A stop held that long without its erase was a
// program's the twin could not read back (a program grabbed the twin):
// from then on, until a stop is read back again, the short hold is used, as
// when the twin cannot read its own node at all.
inline constexpr int64_t VTWIN_HOLD_NS = 50 * 1000 * 1000;
inline constexpr int64_t VTWIN_BLIND_HOLD_NS = 250 * 1000;

inline constexpr const char* VTWIN_MARK = " (Stickwise twin)";

struct VTWIN {
    VSTICK twin;
    int realFd = -1;
    char realNode[64] = "";
    char realName[80] = "";
    int32_t realIds[VTWIN_SLOTS] = {}; // the real stick's id of each twin slot, -1 for none
    int32_t slots = 0;                 // the twin's effect slots
    uint8_t stopHeld[VTWIN_SLOTS] = {};
    int32_t stopsHeld = 0;
    int64_t holdEndNs = 0;                // CLOCK_MONOTONIC time the held stops go at
    int echoFd = -1;                      // the twin's own node, force feedback only; -1 when it cannot be read
    int32_t echoTried = 0;                // whether opening it was tried again after the twin was made
    int32_t echoBlind = 0;                // a held stop's erase did not come: the echoes are not seen
    uint8_t stopEchoes[VTWIN_SLOTS] = {}; // programs' stops read back, not yet matched with a request
    int32_t midPacket = 0;                // the last event written to the twin was not a SYN_REPORT
    input_event batch[VTWIN_BATCH] = {};
};

// Opens the real stick's event node read-write, makes its twin and grabs
// the real node. Gives 0, or -1 with the reason (and for /dev/uinput its
// fix) in error (VSTICK_ERROR_BYTES) and errno set; nothing is left open.
int32_t vtwin_Create(const char* realNode, VTWIN* out, char* error);

// Passes every input event waiting on the real stick to the twin: one read
// of up to VTWIN_BATCH events (reads again only when it was full), one
// write; nothing is allocated. When seen is not null, each non-SYN event is
// handed to it after it was passed on. Gives the number of events passed, 0
// when none was waiting, -1 when the real stick went away or failed (errno
// set: ENODEV when unplugged).
int32_t vtwin_ForwardInput(VTWIN* twin, void (*seen)(void* context, const input_event* event), void* context);

// Force feedback of the twin, passed to the real stick; the handler
// functions of vstick_Service call these with the twin's slot numbers.
// Upload gives the real stick's answer (0, or a negative errno).
int32_t vtwin_Upload(VTWIN* twin, const ff_effect* effect, const ff_effect* old);
// Erases the real effect behind slot; gives 0, or the negative errno.
int32_t vtwin_Erase(VTWIN* twin, int32_t slot);
// A play (value > 0 times), stop (0, held: see above), FF_GAIN or
// FF_AUTOCENTER; gives 0, or the negative errno (-EINVAL for a slot with
// nothing loaded).
int32_t vtwin_Ff(VTWIN* twin, int32_t code, int32_t value);

// Nanoseconds until the held stops must go (0: now), -1 when none is held;
// nowNs is CLOCK_MONOTONIC. The owner waits no longer than this for the
// next request.
int64_t vtwin_HoldLeftNs(const VTWIN* twin, int64_t nowNs);

// Sends the held stops to the real stick when their hold ended (see
// VTWIN_HOLD_NS); gives how many were held.
int32_t vtwin_FlushStops(VTWIN* twin);

// The real stick's id behind slot, -1 for none.
int32_t vtwin_RealId(const VTWIN* twin, int32_t slot);

// Stops and erases every effect the twin loaded on the real stick, lets the
// real node go and destroys the twin. Null or destroyed: nothing.
void vtwin_Destroy(VTWIN* twin);
