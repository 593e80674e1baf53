// report: the bug report a force-feedback driver's maintainer asks for, as
// one JSON file written in one step (stickwise --report FILE [INDEX]).
//
// It holds the kernel version, the drivers bound, the ids, name and physical
// path, the capabilities and effect slots the program sees, the node's
// permissions and udev tags, the HID report descriptor in hex with the
// doctor's findings (doctor.h), and the --check verdicts the caller ran.
// Its format is docs/report-format.md. Nothing in it names the user, the
// machine or the user's files: only what identifies the device.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int32_t REPORT_FORMAT_VERSION = 1;

// What the program itself knows of the stick (the rest is collected here).
// Room for the kinds a stick can play (the built-in six and a few more).
inline constexpr int REPORT_MAX_KINDS = 16;

struct REPORT_STICK {
    int32_t index;    // as --list numbers it
    const char* name; // product name
    const char* node; // /dev/input/eventN, "" when none
    int32_t axes, buttons, hats;
    int32_t forceFeedback;               // 1: it offers force feedback
    const char* kinds[REPORT_MAX_KINDS]; // the effect kinds it can play, null after the last
    int32_t effectSlots;
    int32_t hasGain;
    int32_t hasAutoCenter;
};

// Writes the report for stick to out. checkJson: the JSON object --check
// --json printed for the stick (written as it is), or null; motionJson: the
// same for the motion check, or null. programVersion: "1.00" ...
// Gives 0, or -1 for a null argument.
int32_t report_Write(const REPORT_STICK* stick, const char* programVersion, const char* checkJson,
                     const char* motionJson, FILE* out);
