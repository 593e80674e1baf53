// vlive: the live session of a virtual stick or a twin. Every request a
// program sends becomes one REC_EVENT (rec.h), and that one record takes
// one path: shown on the terminal (one line, vdesc_ words), applied to the
// effect table (vtab_), written to the recording, handed to a watcher (the
// window, vwin.h); and a virtual stick moves under what plays (vmove_),
// its position written to the device as ABS_X / ABS_Y.
//
// The owner calls vlive_Step every VMOVE_STEP_MS while it answers 1, and
// not at all while it answers 0 (an idle stick needs no wake-up).
// vlive_Step and the event path allocate nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "virtual/rec.h"
#include "virtual/vmove.h"
#include "virtual/vstick.h"
#include "virtual/vtab.h"

struct VLIVE {
    FILE* out = nullptr;     // the live lines; null: none
    FILE* err = nullptr;     // a failing recording is said here; null: nowhere
    VSTICK* stick = nullptr; // moved under its forces when moves is 1; null: nothing written
    int32_t moves = 0;
    VTAB table;
    VMOVE move{};
    int32_t written[2] = {0, 0}; // ABS_X, ABS_Y last sent to the device
    REC_WRITER writer;
    int32_t recording = 0;
    int32_t recordFailed = 0;
    int64_t startNs = 0;     // CLOCK_MONOTONIC at the start, without a recording
    int32_t manualClock = 0; // 1: time is what vlive_Feed and vlive_SetTime say
    int64_t manualUs = 0;
    // Told after each event was applied and recorded; null: no one.
    void (*watch)(void* context, const REC_EVENT* event) = nullptr;
    void* watchContext = nullptr;
};

// Starts a session at time 0 on the monotonic clock. stick may be null (a
// fed session); moves 1 makes the stick move under its forces. Null live:
// nothing.
void vlive_Start(VLIVE* live, FILE* out, FILE* err, VSTICK* stick, int32_t moves);

// Time stands at us until the next vlive_SetTime or vlive_Feed: for a session
// fed recorded events. Null: nothing.
void vlive_SetTime(VLIVE* live, int64_t us);

// Creates the recording at path with header (its end line is vlive_End's).
// Gives 0, or -1 with errno set.
int32_t vlive_Record(VLIVE* live, const char* path, const REC_HEADER* header);

// Microseconds since the session (the recording) began.
int64_t vlive_NowUs(const VLIVE* live);

// Takes one event now: stamps it, then shows, tables, records and hands it
// on. note (may be null) ends the line: what a twin's real stick answered.
void vlive_Take(VLIVE* live, REC_EVENT* event, const char* note);

// Takes an event stamped earlier on this session's clock (event->us, from
// vlive_NowUs) as vlive_Take does after stamping; the clock is left as it
// is. For an owner that shows what it did a moment after doing it.
void vlive_Show(VLIVE* live, const REC_EVENT* event, const char* note);

// Takes a recorded event at its own time (the clock turns manual and moves
// to it), as vlive_Take does after stamping.
void vlive_Feed(VLIVE* live, const REC_EVENT* event);

// Moves the stick to now and writes its position when it changed. Gives 1
// while it should be called again in VMOVE_STEP_MS, 0 when the stick rests
// and nothing plays, -1 when the device refused the write (errno set).
int32_t vlive_Step(VLIVE* live);

// The handler a plain virtual stick's vstick_Service takes: every upload
// accepted, every request taken as one event.
VSTICK_HANDLER vlive_Handler(VLIVE* live);

// Closes the recording, if one is open, with its end line. Null: nothing.
void vlive_End(VLIVE* live);

// Makes the virtual stick (vstick_Create) into stick and, when record is
// set, its recording, and starts live over them, moving. Gives 0, or -1
// with the reason (and its fix) in error (VSTICK_ERROR_BYTES): nothing is
// left made.
int32_t vlive_OpenVirtual(VLIVE* live, VSTICK* stick, const char* record, FILE* out, FILE* err, char* error);

// Destroys the stick and closes the recording with its end line.
void vlive_CloseVirtual(VLIVE* live, VSTICK* stick);
