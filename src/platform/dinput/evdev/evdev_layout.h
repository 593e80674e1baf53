// evdev_layout: what an input device offers, read from libevdev, and how
// its current values fill DirectInput's joystick state.
//
// The state mapping: lX <- ABS_X, lY <- ABS_Y, lZ <- ABS_Z, lRx <- ABS_RX,
// lRy <- ABS_RY, lRz <- ABS_RZ, rglSlider[0] <- ABS_THROTTLE,
// rglSlider[1] <- ABS_RUDDER, each scaled from its range to 0..65535;
// hat n <- ABS_HAT(n-1)X / ABS_HAT(n-1)Y; buttons numbered in key-code order
// over the joystick range (BTN_TRIGGER..BTN_DEAD), the gamepad range
// (BTN_SOUTH..BTN_THUMBR) and the trigger-happy range (BTN_TRIGGER_HAPPY1..40).
// Nothing here reads a file or allocates; the libevdev record may come from a
// device node or be built by hand (tests).
#pragma once

#include <cstdint>

#include "platform/dinput/dinput_params.h"

struct libevdev;

inline constexpr int32_t EVDEV_AXES = 8; // lX .. rglSlider[1]
inline constexpr int32_t EVDEV_HATS = 4;
inline constexpr int32_t EVDEV_MAX_BUTTONS = 128;

// One device's objects and force-feedback abilities.
struct EVDEV_LAYOUT {
    int32_t axisCode[EVDEV_AXES]; // ABS_* feeding each DIJOYSTATE2 axis, -1 when absent
    int32_t axisMinimum[EVDEV_AXES];
    int32_t axisMaximum[EVDEV_AXES];
    int32_t hatPresent[EVDEV_HATS];    // 1 when ABS_HATnX or ABS_HATnY exists
    int32_t hatMinimum[EVDEV_HATS][2]; // [n][0] for X, [n][1] for Y
    int32_t hatMaximum[EVDEV_HATS][2];
    int32_t hatAxisPresent[EVDEV_HATS][2];
    uint16_t buttonCodes[EVDEV_MAX_BUTTONS]; // key code of button n
    int32_t buttonCount;
    uint32_t effectTypes;  // bit (1 << DINPUT_EFFECT_*) per playable type
    int32_t hasGain;       // FF_GAIN
    int32_t hasAutoCenter; // FF_AUTOCENTER
};

// 1 when the device is a joystick: it has ABS_X and ABS_Y and joystick or
// gamepad buttons, or ABS_X and ABS_Y and force feedback. 0 otherwise and
// for null.
int32_t evdev_IsJoystick(const libevdev* device);

// Fills *layout from the device's capability bits and axis ranges. Gives 0;
// -1 (layout untouched) for a null argument.
int32_t evdev_LayoutRead(const libevdev* device, EVDEV_LAYOUT* layout);

// 1 when the layout plays effects of this DINPUT_EFFECT_* type, else 0 (and
// for null).
int32_t evdev_LayoutSupportsEffect(const EVDEV_LAYOUT* layout, int32_t type);

// 1 when a device of this layout plays force feedback: it offers EV_FF with
// at least one playable effect type and holds at least one effect (slots,
// from EVIOCGEFFECTS). A driver that failed half-way can leave effect bits
// without slots. 0 otherwise and for null.
int32_t evdev_LayoutForceFeedback(const EVDEV_LAYOUT* layout, int32_t slots);

// Overwrites the objects the layout has in *state with the device's current
// values (axes scaled, hats as DirectInput hat values, buttons 0x80 when
// down); objects the device lacks keep what state held. Does not allocate.
// Gives 0; -1 (state untouched) for a null argument.
int32_t evdev_StateRead(const libevdev* device, const EVDEV_LAYOUT* layout, DIJOYSTATE2* state);

// 1 when the object at this DIJOYSTATE2 offset exists, else 0 (and for
// null). When it exists and info is not null, its guid-less description is
// written: dwOfs, and tszName ("X Axis", "Slider 1", "Hat 2", "Button 5" ...).
int32_t evdev_LayoutFindObject(const EVDEV_LAYOUT* layout, uint32_t offset, DIDEVICEOBJECTINSTANCEA* info);

// Reads bit number bit of a sysfs capability bitmap ("1f 0 30000", long
// words in hexadecimal, most significant first, as in
// /sys/class/input/eventN/device/capabilities/key). 1 when set; 0 when clear,
// beyond the text or for null.
int32_t evdev_SysfsBitSet(const char* bitmap, uint32_t bit);

// evdev_IsJoystick for a device known only by its sysfs bitmaps (abs, key,
// ff), for nodes that cannot be opened. Null bitmaps read as empty.
int32_t evdev_IsJoystickSysfs(const char* abs, const char* key, const char* ff);
