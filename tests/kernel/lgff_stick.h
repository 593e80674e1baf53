// A Logitech WingMan Force 3D style joystick (ids 046d:c283), plugged into
// the virtual machine as a FunctionFS gadget. The kernel's hid-logitech
// binds it and hands its force feedback to lgff, which offers FF_CONSTANT
// (and FF_GAIN) through ff-memless for these ids: ff-memless combines the
// playing constant forces (direction, envelope, device gain) into one x and
// one y level, -0x80..0x7f, and lgff sends them in the first output report
// as 51 08 x+0x7f y+0x7f (each limited to 0..0xff; 0x7f is no force).
//
// The report descriptor: a joystick (X and Y, 8 bits each) and the output
// report lgff needs, seven 8-bit values without a report id. The interface
// has no OUT endpoint, so usbhid sends output reports as SET_REPORT control
// requests; the stick records every one with its arrival time.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Name usbhid gives the input device (manufacturer and product strings).
inline constexpr const char* LGFF_STICK_NAME = "Stickwise Force 3D Stick";

// One output report. force: a constant-force report (51 08 x y ...); x and
// y are then the report's bytes less 0x7f, -0x7f..0x80.
struct LGFF_REPORT {
    std::vector<uint8_t> bytes;
    bool force = false;
    int x = 0;
    int y = 0;
    std::chrono::steady_clock::time_point when;
};

struct LGFF_STICK {
    std::string event_node;
    std::mutex lock;
    std::vector<LGFF_REPORT> reports; // guarded by lock
};

// The stick, plugged in (again) and bound; null (reason printed) when the
// kernel gives it no force feedback.
LGFF_STICK* lgff_stick_Get();

// Takes the stick off its port, so that later tests do not see it.
void lgff_stick_Unplug();

void lgff_stick_Clear(LGFF_STICK* stick);
std::vector<LGFF_REPORT> lgff_stick_Reports(LGFF_STICK* stick);
