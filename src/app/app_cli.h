// app_cli: the terminal commands, run without a window or a display.
//
//   stickwise --list [--json]
//       Every joystick, one block each: index, name, event node, axes,
//       buttons, hats, which of the six effect kinds it can play, effect
//       slots, gain and auto-centre support.
//   stickwise --check [INDEX] [--json]
//       Plays each of the six kinds on one stick (INDEX from --list, else the
//       stick the window would choose) for half a second at a quarter of full
//       strength, and prints per kind whether the stick advertises it, what
//       the device answered ("played", "not supported", "device full", "no
//       permission", or the error text of the answer) and a one-line verdict.
//       Every force is stopped after its turn, at the end and on Ctrl+C
//       (SIGINT, SIGTERM, SIGHUP).
//   stickwise --check --motion [INDEX] [--json]
//       After the kinds, the told-against-done check of diagnose/motion.h on
//       a stick whose force axes report their position: weak pushes to each
//       side of each force axis, at two gains and with a spring, and per
//       axis "moved as told", "moved the wrong way (polarity inverted)",
//       "accepted but did not move", "moved only after a nudge", "the gain
//       made no difference", "the spring does not centre". A warning comes
//       first; any key, Ctrl+C or the device going away stops every force.
//       A fault found fails the check (exit 1).
//   --list and --check end, on err, with the fix when this process may not
//   open /dev/uinput (the udev rule 70-stickwise-uinput.rules), which
//   stickwise --virtual and --twin need.
//   stickwise --doctor [INDEX] [--json]
//       What the kernel's PID force-feedback driver makes of the stick's HID
//       report descriptor (diagnose/doctor.h): the kernel version, the
//       drivers bound, the ids, the PID reports declared and missing, each
//       finding with its consequence and the driver quirk that would help.
//       A stick that is not HID says so. --check adds the same section for a
//       stick the system knows (an event node in sysfs).
//   stickwise --report FILE [--motion] [INDEX]
//       Runs --check (with --motion, the motion check too) on the stick and writes one JSON file with what a
//       driver maintainer asks for (diagnose/report.h,
//       docs/report-format.md).
//
// They run through the same layers as the window: the device list of
// joy/ejoy_info.h and the six effects every stick gets from ffb_Init
// (feedback/ffb_settings.h), with the backends main chose (the simulated
// stick when STICKWISE_SIMULATED_STICK=1). --json prints the same facts as
// one JSON object, also when --check finds no stick ({"index":...,"ok":false,
// "error":"..."}). "--" ends the options: later words are operands (the
// stick index).
//
// Terminal text shows the control characters of names, answers and echoed
// arguments as escapes (app_EscapeControls), so a device's name can neither
// drive the terminal nor forge lines. JSON output is always valid UTF-8:
// control characters (C0, DEL, C1) are written as \u00XX and each byte that
// is no part of a valid UTF-8 sequence as U+FFFD.
//
// Exit codes: 0 listed / every advertised kind played (also when the stick
// advertises none) / examined / report written; 1 a kind the stick
// advertises did not play, a stick with no event node to examine, a report
// that could not be written; 2 a usage error or no such stick (message on
// the error stream, "stickwise: ..."); 130 interrupted by a signal (after
// every force was stopped).
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int32_t APP_CLI_OK = 0;
inline constexpr int32_t APP_CLI_FAILED = 1;
inline constexpr int32_t APP_CLI_USAGE = 2;
inline constexpr int32_t APP_CLI_INTERRUPTED = 130;

// How long --check plays each kind, milliseconds.
inline constexpr int32_t APP_CLI_PLAY_MS = 500;

// 1 when the arguments (argv[1] onwards; null entries skipped) hold
// "--list", "--check", "--doctor", "--report" or "--json" before any "--"
// (which ends the options), so that the terminal command runs instead of the
// window; else 0 (also for a null argv).
int32_t app_CliWanted(int argc, char** argv);

// 1 when the terminal command asked for opens a window of its own
// (--virtual --window): the entry starts the window system before
// app_CliRun. Else 0.
int32_t app_CliNeedsWindow(int argc, char** argv);

// Runs the command the arguments ask for: installs the signal handlers
// (the previous ones are back on return), switches result reporting on,
// starts the device layer and the effects, prints to out (results) and err
// (errors), shuts everything down.
// Returns the exit code above; APP_CLI_USAGE for null streams or argv.
int32_t app_CliRun(int argc, char** argv, FILE* out, FILE* err);

// What --check waits with between a start and its stop: waits ms
// milliseconds, giving 0, or -1 as soon as a termination signal arrived.
typedef int32_t (*APP_CLI_WAIT)(int32_t ms);

// Chooses the wait (null: the real one, which sleeps in short steps and
// watches for the signals). For tests.
void app_CliSetWait(APP_CLI_WAIT wait);

// What the motion check does when nothing moved: asks for a nudge and gives
// 0, or -1 to skip it (diagnose/motion.h).
typedef int32_t (*APP_CLI_NUDGE)(void);

// Chooses the nudge (null: the real one, which asks the person at the
// terminal). For tests.
void app_CliSetNudge(APP_CLI_NUDGE nudge);

// --list and --check end with the fix when this process may not open
// /dev/uinput for --virtual and --twin (vstick_UinputAccess). Points that
// check at path instead (null: /dev/uinput). For tests.
void app_CliSetUinputPath(const char* path);
