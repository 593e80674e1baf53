// motion_input: the motion check's operations (motion.h) on a device of the
// input layer (platform/dinput/dinput.h), so any stick the program has can
// be checked, the simulated one included. Forces are input-layer effects
// (GUID_ConstantForce, GUID_Spring), the gain is DIPROP_FFGAIN, positions
// are the polled X and Y.
//
// The device must have its data format set; open acquires it (S_FALSE when
// its owner holds it already) and must hold it exclusively for the effects.
// open takes a reference on the device and close gives it back, erasing
// (releasing) every effect still made, so an owner that lets go of the
// device during a check leaves no dangling device. An auto-centre spring
// that reads as on (DIPROP_AUTOCENTER; the device layer turns it on for
// every stick) would hold back every push: open turns it off and close on
// again.
#pragma once

#include <cstdint>

#include "diagnose/motion.h"
#include "platform/dinput/dinput.h"

inline constexpr int32_t MOTION_INPUT_EFFECTS = 4; // effects made at once

// One input-layer device under check. Fill device; the rest is the
// operations' own.
struct MOTION_INPUT {
    IDirectInputDevice2* device;
    int32_t held;     // 1 while the check holds its reference
    int32_t lost;     // 1: the device answered DIERR_INPUTLOST
    int32_t hasForce; // constant forces, springs, a gain: found at open
    int32_t hasSpring;
    int32_t hasGain;
    int32_t autoCenterOff; // 1: open turned the auto-centre spring off, close turns it on
    IDirectInputEffect* effects[MOTION_INPUT_EFFECTS];
};

// The operations; their context is a MOTION_INPUT.
const MOTION_DEVICE_OPS* motion_InputOps(void);

// motion_Run on device.
int32_t motion_RunInput(IDirectInputDevice2* device, MOTION_WAIT wait, MOTION_NUDGE nudge, MOTION_RESULT* result);
