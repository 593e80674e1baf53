// vcli: the terminal commands of the virtual stick and its recordings.
//
//   stickwise --virtual [--record FILE]
//       Creates a virtual force-feedback stick (virtual/vstick.h), prints
//       the event node it got, then one line per thing a program does to it
//       (upload, update, erase, play, stop, gain, autocentre) with the
//       effect's fields in the kernel's units and in words, until Ctrl+C,
//       SIGTERM or SIGHUP, when the device is destroyed. --record writes
//       the same events to FILE (virtual/rec.h, docs/recording-format.md).
//   stickwise --virtual --window [--record FILE]
//       The same stick in a window of its own (virtual/vwin.h): the event
//       node on stdout as above, then the effect table, the forces and the
//       stick's response live; closing the window (Escape, Ctrl+W) or a
//       termination signal ends it. Needs a display (exit code 2 without).
//   The virtual stick's X and Y move under the forces played on it
//   (virtual/vmove.h), so a program reading it sees the stick respond.
//   stickwise --twin INDEX|NODE [--record FILE]
//       Makes the twin of a real stick (virtual/vtwin.h), holds the real
//       node, passes input to the twin and force feedback to the real
//       stick, one line per request (with the real stick's answer) and at
//       most ten input lines a second, until a signal or until the real
//       stick goes away (exit code 1); --record writes both directions.
//   stickwise --lint FILE
//       Names what is suspicious in a recording (virtual/lint.h), one line
//       a finding, then a count.
//   stickwise --diff A B
//       Lines up two recordings and says what differs (virtual/rdiff.h).
//   stickwise --replay FILE [INDEX | NODE]
//       Plays a recording onto a stick (INDEX from --list, 0 when left out,
//       or an event node such as a virtual stick's) with its timing
//       (virtual/vreplay.h); Ctrl+C stops it, every effect stopped and
//       erased. The simulated stick, which has no node, takes it in this
//       process, and the lines say where its stick went.
//
// Exit codes: 0 done (for --virtual also when ended by a signal; for
// --lint no finding; for --diff the same events; for --replay every event
// taken), 1 findings, differences or refusals, 2 a usage error, an unreadable recording or no virtual stick
// (message on the error stream, "stickwise: ...").
#pragma once

#include <cstdint>
#include <cstdio>

// 1 when the arguments (argv[1] onwards; null entries skipped) ask for one
// of the commands above; else 0 (also for a null argv).
int32_t vcli_Wanted(int argc, char** argv);

// 1 when the arguments ask for --virtual --window (the caller starts the
// window system first), else 0.
int32_t vcli_WantsWindow(int argc, char** argv);

// Runs the command the arguments ask for, printing to out and err. Gives the
// exit code above; 2 for null arguments.
int32_t vcli_Run(int argc, char** argv, FILE* out, FILE* err);

// Ends a running --virtual as a termination signal would (safe from a
// signal handler and from another thread).
void vcli_RequestStop(void);
