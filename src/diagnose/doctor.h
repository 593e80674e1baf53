// doctor: what the kernel's PID force-feedback driver (hid-pidff) makes of
// a HID report descriptor, found by reading the descriptor the way the
// driver does.
//
// The driver looks among the output and feature reports for thirteen
// reports, each known by the usage of the logical collection around its
// first field. Eight are mandatory: without Set Effect, Effect Operation,
// Device Gain, PID Pool, PID Block Load, PID Block Free, PID Device Control
// or Create New Effect it gives the device no force feedback at all. Inside
// them it needs certain usages (Set Effect's Effect Block Index, Duration,
// Gain, Trigger Button, Trigger Repeat Interval, Direction Enable, Start
// Delay; Effect Type selectors in Set Effect and Create New Effect whose
// lowest value is 1; a Direction; the Block Load Status with Success and
// Full; the Effect Operation selector with Start and Stop; the Device
// Control selector whose lowest value is 1). The other five are optional,
// and each missing one (or one of their usages) costs effect kinds: no Set
// Envelope drops constant, ramp and periodic effects; no Set Condition drops
// spring, damper, friction and inertia; no Set Periodic the periodic
// waves; no Set Constant Force or Set Ramp Force those kinds. A Device Gain
// report without its Device Gain usage leaves the gain ignored. The driver
// skips any field that holds more usages than its report count.
//
// The verdicts are the driver's before Linux 6.15 (the kernel tests show
// them on 6.1). Where a quirk of the 6.15 driver makes such a
// device work, the finding names it: HID_PIDFF_QUIRK_MISSING_DELAY (no Start
// Delay) and HID_PIDFF_QUIRK_MISSING_PBO (no Parameter Block Offset: the
// condition kinds on the first axis only), which that driver sets by itself
// when it finds the usage missing, and HID_PIDFF_QUIRK_PERMISSIVE_CONTROL (a
// Device Control selector whose lowest value is not 1), which it takes only
// by device id (hid-universal-pidff).
#pragma once

#include <cstdint>
#include <cstdio>

#include "diagnose/diagdev.h"
#include "diagnose/hiddesc.h"

inline constexpr int32_t DOCTOR_REPORT_KINDS = 13;
inline constexpr int32_t DOCTOR_MANDATORY_KINDS = 8;
inline constexpr int32_t DOCTOR_MAX_FINDINGS = 48;
inline constexpr int32_t DOCTOR_TEXT_SIZE = 240;

// How much a finding costs.
enum DOCTOR_SEVERITY : int32_t {
    DOCTOR_NOTE = 0,    // worth knowing, nothing lost
    DOCTOR_LOSS = 1,    // effect kinds or controls lost
    DOCTOR_REFUSED = 2, // the driver gives the device no force feedback
};

struct DOCTOR_FINDING {
    int32_t severity;            // DOCTOR_SEVERITY
    char key[40];                // stable name for scripts: "missing-report:Set Condition", ...
    char text[DOCTOR_TEXT_SIZE]; // in words, with the consequence
    const char* quirk;           // the driver quirk that would help, or null
};

// One of the thirteen reports the driver looks for.
struct DOCTOR_PID_REPORT {
    uint32_t usage;    // on the PID page
    const char* name;  // "Set Effect" ...
    int32_t mandatory; // 1 for the first eight
    int32_t declared;  // 1: the descriptor has it
    int32_t type;      // HIDDESC_OUTPUT / FEATURE when declared
    int32_t id;        // its report id when declared
};

struct DOCTOR_VERDICT {
    int32_t parsed;      // 1: the descriptor parsed
    int32_t parseError;  // HIDDESC_ERROR when not
    int32_t parseOffset; // the offending item's offset when not
    int32_t pid;         // 1: the descriptor uses the PID page
    int32_t refused;     // 1: the driver gives the device no force feedback
    int32_t effectTypes; // bit i: the i-th of constant, ramp, square, sine, triangle, saw up,
                         // saw down, spring, damper, inertia, friction is declared and kept
    DOCTOR_PID_REPORT reports[DOCTOR_REPORT_KINDS];
    int32_t findingCount;
    DOCTOR_FINDING findings[DOCTOR_MAX_FINDINGS];
};

// Names of the effect types of DOCTOR_VERDICT::effectTypes, in bit order.
inline constexpr int32_t DOCTOR_EFFECT_TYPES = 11;
extern const char* const DOCTOR_EFFECT_TYPE_NAMES[DOCTOR_EFFECT_TYPES];

// Examines length bytes of a report descriptor into verdict (reset first).
// A descriptor that does not parse gives parsed 0 and a finding saying why;
// one without the PID page gives pid 0 and no findings. Null verdict: nothing.
void doctor_Examine(const uint8_t* bytes, int32_t length, DOCTOR_VERDICT* verdict);

// The finding with key, or null.
const DOCTOR_FINDING* doctor_Find(const DOCTOR_VERDICT* verdict, const char* key);

// Writes the verdict as text lines, each starting with indent.
void doctor_PrintText(const DOCTOR_VERDICT* verdict, const char* indent, FILE* out);

// Writes the verdict as one JSON object: {"parsed":...,"pid":...,"refused":...,
// "reports":[{"name","usage","mandatory","declared","type","id"}...],
// "effectTypes":[...],"findings":[{"severity","key","text","quirk"}...]}.
void doctor_PrintJson(const DOCTOR_VERDICT* verdict, FILE* out);

// Writes text as a JSON string (quotes, backslashes and control characters
// escaped). Shared by the diagnosis modules' JSON writers.
void doctor_JsonString(const char* text, FILE* out);

// The whole --doctor answer for one stick: collects the system's facts
// (diagdev.h) for eventNode, examines its descriptor and writes the device's
// name, kernel version, drivers, ids and the verdict; as text (each line
// starting with indent) or, json 1, as one JSON object {"node","name",
// "kernel","driver","busDriver","bustype","vendor","product","hid",
// "descriptorBytes","verdict":...} where verdict is doctor_PrintJson's
// object (null when the device is not HID). Gives 1 when the device is HID
// with a descriptor, else 0.
int32_t doctor_Describe(const char* eventNode, int32_t json, const char* indent, FILE* out);
