// Variants of the USB PID stick (pid_stick.h) for the descriptor doctor's
// in-kernel tests: a second gadget whose report descriptor is the stick's
// own with one PID report taken out, bound by the kernel's usbhid and its
// PID driver like the stick. It answers the feature reads the driver's
// set-up makes (PID Pool, PID Block Load after Create New Effect) as the
// stick does, so a variant the driver accepts gets force feedback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Name usbhid gives the variant's input device.
inline constexpr const char* PID_VARIANT_NAME = "Stickwise PID Variant";

struct PID_VARIANT {
    const char* label; // "full", "without Set Condition" ...
    int removed_usage; // PID usage of the report's collection taken out, 0 for none
};

// The stick's descriptor with the logical collection named removed_usage
// (and everything in it) taken out; the items are walked here by their
// encoding, independently of the program's parser.
std::vector<uint8_t> pid_variant_Descriptor(int removed_usage);

// Plugs the variant in (the one plugged before is taken off first) and waits
// for its input device; gives its /dev/input/eventN, or "" (reason printed).
// The PID driver has finished with the device when this returns.
std::string pid_variant_Plug(const PID_VARIANT& variant);

// Takes the variant off its port.
void pid_variant_Unplug();
