// Variants of the USB PID stick (pid_stick.h) for the diagnosis commands'
// in-kernel tests: a second gadget whose report descriptor is the stick's
// own, or that with one PID report taken out, bound by the kernel's usbhid
// and its PID driver like the stick. It answers the feature reads the
// driver's set-up makes (PID Pool, PID Block Load after Create New Effect)
// as the stick does, so a variant the driver accepts gets force feedback.
//
// It has physics of its own: its reported X and Y follow the forces the
// driver sends it. The stick is overdamped: each axis (-1..1, reported
// 0..4095) moves as dx/dt = (F - 0.5 x) / 0.025 per second, F being the sum
// of its playing constant forces (magnitude / 10000 x effect gain / 255 x
// device gain / 10000, split by the direction: a force from direction d,
// clockwise from north, gives -sin d on X and cos d on Y) and of its
// springs (-4 x coefficient / 10000 x (x - centre)), so a fifth of full
// strength holds it at 0.4 and a quarter-strength spring with that push at
// about 0.13. Behaviours change that: X inverted, forces played only once
// the axis moved, the device gain ignored, springs that do nothing.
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

struct PID_VARIANT {
    const char* label; // "full", "without Set Condition" ...
    int removed_usage; // PID usage of the report's collection taken out, 0 for none
    int behaviour = 0; // PID_BEHAVE_* bits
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

// Moves the stick by hand: X to 0.3, let go (it springs back).
void pid_variant_Nudge();
