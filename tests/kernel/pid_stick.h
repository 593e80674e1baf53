// A USB force-feedback joystick of the Physical Interface Device class,
// plugged into the virtual machine as a FunctionFS gadget. The kernel's
// usbhid binds it and its PID driver turns the evdev force-feedback calls
// into the class's reports; the stick decodes every report itself, from the
// bytes on the wire, into records a test reads.
//
// The report descriptor: a joystick (X and Y 0..4095, 8 buttons) with the
// PID output reports Set Effect, Set Envelope, Set Condition, Set Periodic,
// Set Constant Force, Set Ramp Force, Effect Operation, PID Block Free, PID
// Device Control and Device Gain, and the feature reports Create New Effect,
// PID Block Load and PID Pool. Units on the wire are those a DirectInput
// program's device sees: magnitudes, levels and coefficients -10000..10000
// (saturations, dead band, envelope levels and gains 0..10000), directions
// and phases in hundredths of a degree (0..36000, clockwise from north),
// times in milliseconds (0..32767). Effect types: 1 constant, 2 ramp, 3
// square, 4 sine, 5 spring, 6 damper, 7 inertia, 8 friction. Block 1 is the
// stick's own centring spring; effects load into blocks 2 onwards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int PID_TYPE_CONSTANT = 1;
inline constexpr int PID_TYPE_RAMP = 2;
inline constexpr int PID_TYPE_SQUARE = 3;
inline constexpr int PID_TYPE_SINE = 4;
inline constexpr int PID_TYPE_SPRING = 5;
inline constexpr int PID_TYPE_DAMPER = 6;
inline constexpr int PID_TYPE_INERTIA = 7;
inline constexpr int PID_TYPE_FRICTION = 8;

inline constexpr int PID_OP_START = 1;
inline constexpr int PID_OP_START_SOLO = 2;
inline constexpr int PID_OP_STOP = 3;

inline constexpr int PID_CONTROL_ENABLE_ACTUATORS = 1;
inline constexpr int PID_CONTROL_RESET = 4;

inline constexpr int PID_LOAD_SUCCESS = 1;
inline constexpr int PID_LOAD_FULL = 2;

// One report as it crossed the wire, decoded. name is the report's name
// ("Set Effect", "Effect Operation", "PID Block Load" ...); field holds its
// fields by name ("block", "type", "duration", "direction", "magnitude" ...).
// The stick's answers to GET_REPORT are recorded too.
struct PID_REPORT {
    std::string name;
    std::map<std::string, int32_t> field;
    int32_t operator[](const std::string& key) const
    {
        auto it = field.find(key);
        return it == field.end() ? INT32_MIN : it->second;
    }
};

inline constexpr const char* PID_STICK_NAME = "Stickwise PID Stick";

struct PID_STICK {
    std::string event_node; // /dev/input/eventN of the stick
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PID_REPORT> reports; // guarded by lock
    int capacity = 16;               // effect blocks it holds (guarded); more loads answer "full"
    bool loaded[41] = {};            // blocks in use, guarded
};

// The stick, plugged in (again), bound and past the driver's set-up (whose
// reports stay in the record); null (with the reason printed) when the
// kernel does not offer it force feedback.
PID_STICK* pid_stick_Get();

// Takes the stick off its port, so that later tests do not see it.
void pid_stick_Unplug();

// Forgets the reports seen so far.
void pid_stick_Clear(PID_STICK* stick);

// A copy of the reports seen so far.
std::vector<PID_REPORT> pid_stick_Reports(PID_STICK* stick);

// Waits up to three seconds until done(reports) holds; true when it did.
bool pid_stick_WaitFor(PID_STICK* stick, const std::function<bool(const std::vector<PID_REPORT>&)>& done);

// Waits until no report arrived for 100 ms (at most three seconds): the
// driver's queue of reports for earlier calls is empty.
void pid_stick_Settle(PID_STICK* stick);

// Sends one input report (X, Y 0..4095, buttons 1..8 as bits 0..7) on the
// interrupt IN endpoint, from a thread of its own: the write ends when the
// host reads it, which it does while the stick's event node is open. Gives
// 0, or -1 when the endpoint does not open.
int pid_stick_Move(PID_STICK* stick, int x, int y, int buttons);

// Number of effect blocks the stick holds from now on (at most 39).
void pid_stick_SetCapacity(PID_STICK* stick, int blocks);

// The reports named name (optionally only those of block).
std::vector<PID_REPORT> pid_stick_Named(const std::vector<PID_REPORT>& reports, const std::string& name,
                                        int block = -1);

// The stick's report descriptor, as it hands it to the host.
std::vector<uint8_t> pid_stick_Descriptor();
