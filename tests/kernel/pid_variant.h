// Variants of the USB PID stick (pid_stick.h) for the diagnosis commands'
// in-kernel tests: a second gadget whose report descriptor is the stick's
// own, that with one PID report taken out, or that with one edit made
// inside a named collection (a usage removed or replaced, a field given one
// usage more than its report count, a selector's lowest value changed),
// bound by the kernel's usbhid and its PID driver like the stick. It
// answers the feature reads the driver's set-up makes (PID Pool, PID Block
// Load after Create New Effect) as the stick does, so a variant the driver
// accepts gets force feedback.
//
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Name usbhid gives the variant's input device.
inline constexpr const char* PID_VARIANT_NAME = "Stickwise PID Variant";

inline constexpr int PID_BEHAVE_INVERT_X = 1;    // the X force pushes the other way
inline constexpr int PID_BEHAVE_NEEDS_NUDGE = 2; // forces act only once the stick was moved
inline constexpr int PID_BEHAVE_IGNORE_GAIN = 4; // the Device Gain report changes nothing
inline constexpr int PID_BEHAVE_DEAD_SPRING = 8; // springs are accepted and do nothing

// Edits of one field inside the logical collection named by a PID usage.
enum PID_EDIT_KIND {
    PID_EDIT_NONE = 0,
    // The usage leaves its field and the field's report count drops by one,
    // so the report shrinks by one value; a field left without usages stays
    // as padding (its bits kept, which the kernel gives no field).
    PID_EDIT_REMOVE_USAGE,
    PID_EDIT_REPLACE_USAGE,   // the usage becomes value; the layout stays
    PID_EDIT_EXTRA_USAGE,     // usage value follows usage in its field, the report count kept
    PID_EDIT_LOGICAL_MINIMUM, // the collection's (a selector's) field gets the lowest value value
};

struct PID_EDIT {
    int kind = PID_EDIT_NONE; // PID_EDIT_KIND
    int collection = 0;       // PID usage of the logical collection the edit is made in
    int usage = 0;            // the usage edited, or that the extra one follows
    int value = 0;            // the new usage, or the new lowest value
};

// The edited reports keep the stick's layout only where the edit says so:
// the physics decodes the stick's own, so an edit that shrinks a report
// belongs where the driver then leaves the report unused.
struct PID_VARIANT {
    const char* label; // "full", "without Set Condition" ...
    int removed_usage; // PID usage of the report's collection taken out, 0 for none
    int behaviour = 0; // PID_BEHAVE_* bits
    PID_EDIT edit = {};
};

// The stick's descriptor with the logical collection named by the
// variant's removed_usage (and everything in it) taken out, then its edit
// made; the items are walked here by their encoding, independently of the
// program's parser. An edit whose collection or usage is not there leaves
// the descriptor empty (the reason printed).
std::vector<uint8_t> pid_variant_Descriptor(const PID_VARIANT& variant);

// Plugs the variant in (the one plugged before is taken off first) and waits
// for its input device; gives its /dev/input/eventN, or "" (reason printed).
// The PID driver has finished with the device when this returns.
std::string pid_variant_Plug(const PID_VARIANT& variant);

// Takes the variant off its port.
void pid_variant_Unplug();

// Moves the stick by hand: X to 0.3, let go (it springs back).
void pid_variant_Nudge();
