// A virtual force-feedback joystick made with uinput, for the in-kernel tests.
//
// The device side of force feedback is served by a thread of its own: the
// kernel blocks a client's EVIOCSFF and EVIOCRMFF until the device answers,
// so the answers cannot come from the thread that drives the client. The
// thread records every upload, erase and EV_FF write it sees, and a test
// waits for and inspects those records.
#pragma once

#include <linux/input.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the virtual stick offers.
struct UINPUT_STICK_CONFIG {
    std::string name; // device name, unique per test
    uint16_t vendor = 0x1234;
    uint16_t product = 0x5678;
    uint16_t version = 0x0111;
    int ff_effects_max = 8;    // 0: no force feedback at all
    std::vector<int> ff_codes; // every FF_* bit it offers (types, waveforms, FF_GAIN ...)
    bool all_axes = true;      // Z, Rz, throttle, rudder and two hats besides X and Y
    int buttons = 12;          // BTN_TRIGGER onwards (up to 16), then BTN_SOUTH...
    std::string phys;          // physical path (UI_SET_PHYS); empty for none
    // The device's answer to an upload: 0 takes it, an errno refuses it.
    // Unset: every upload is taken.
    std::function<int(const ff_effect&)> upload_error;
};

// One thing the device side saw.
struct UINPUT_FF_RECORD {
    enum Kind { UPLOAD, ERASE, PLAY } kind;
    ff_effect effect{}; // UPLOAD: the effect as the kernel handed it over
    ff_effect old{};    // UPLOAD: the effect it replaces (type 0 for a new one)
    int effect_id = 0;  // ERASE: the slot; PLAY: the EV_FF code (slot, FF_GAIN, ...)
    int value = 0;      // PLAY: the EV_FF value
};

struct UINPUT_STICK {
    int fd = -1;
    std::function<int(const ff_effect&)> upload_error;
    std::string event_node; // /dev/input/eventN
    std::thread server;
    bool stopping = false; // guarded by lock
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINPUT_FF_RECORD> records; // guarded by lock
};

// Creates the device and starts its force-feedback thread. Gives null (and
// prints why) when uinput refuses.
UINPUT_STICK* uinput_stick_Create(const UINPUT_STICK_CONFIG& config);

// Destroys the device (clients see it vanish), stops the thread, frees the
// record. Null is ignored.
void uinput_stick_Destroy(UINPUT_STICK* stick);

// Sends one event and a SYN_REPORT. Gives 0, or -1 on a write error or null.
int uinput_stick_Emit(UINPUT_STICK* stick, int type, int code, int value);

// Waits up to two seconds until done(records) holds. Gives 0 then, -1 on
// timeout or null.
int uinput_stick_WaitFor(UINPUT_STICK* stick, const std::function<bool(const std::vector<UINPUT_FF_RECORD>&)>& done);

// A copy of the records seen so far (empty for null).
std::vector<UINPUT_FF_RECORD> uinput_stick_Records(UINPUT_STICK* stick);

// Forgets the records seen so far.
void uinput_stick_ClearRecords(UINPUT_STICK* stick);
