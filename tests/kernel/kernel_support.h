// Shared steps of the in-kernel tests: opening a virtual stick through the
// input layer as the device layer does, and reading what the stick saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/dinput/dinput.h"
#include "uinput_stick.h"

// Every effect type, gain and auto-centre, as a force-feedback stick offers.
UINPUT_STICK_CONFIG kernel_FullStick(const std::string& name, int slots = 8);

// Enumerates joysticks; gives the records whose product name is name.
std::vector<DIDEVICEINSTANCEA> kernel_Find(IDirectInput* input, const std::string& name);

// Creates the device of instance and prepares it as the device layer does
// (second interface, joystick data format, exclusive background level).
// Null on any failure (reported through gtest).
IDirectInputDevice2* kernel_Open(IDirectInput* input, const DIDEVICEINSTANCEA& instance);

// The input object with the evdev backend; null on failure.
IDirectInput* kernel_Input();

// The count-th upload (1 for the first) the stick saw, waiting for it.
// Fails the test (and gives a zero record) when it does not arrive.
ff_effect kernel_Upload(UINPUT_STICK* stick, size_t count);

// Number of records of this kind seen so far (PLAY ones with code and value
// when code >= 0).
size_t kernel_Count(UINPUT_STICK* stick, UINPUT_FF_RECORD::Kind kind, int code = -1, int value = 0);

// Waits until a PLAY record (code, value) arrived; gives whether it did.
bool kernel_WaitPlay(UINPUT_STICK* stick, int code, int value);

// What one run of the terminal command gave: its exit code and the text
// it wrote to standard output and standard error.
struct KERNEL_CLI_RUN {
    int32_t code;
    std::string out;
    std::string err;
};

// Runs the terminal command (app_CliRun) with words after "stickwise",
// capturing both streams; echoes them to the test's output.
KERNEL_CLI_RUN kernel_RunCli(std::vector<std::string> words);

// SDL2's testhaptic, as Debian's libsdl2-tests installs it.
extern const char* const kernel_Testhaptic;

// Starts testhaptic in a child process, its output to the file log. device
// (a two-digit index, else part of a device's name) picks the device; null
// leaves testhaptic its first. SDL finds the nodes by scanning /dev/input,
// as the VM has no udev. Gives the child's pid, -1 when fork failed.
pid_t kernel_StartTesthaptic(const char* device, const char* log);
