// evdev: the Linux backend of the input layer. Joysticks are the
// /dev/input/eventN nodes that report ABS_X and ABS_Y together with joystick
// or gamepad buttons or force feedback (see evdev_layout.h for the mapping
// of their objects, evdev_device.h for acquisition and effects).
//
// Enumeration opens every event node, in node-number order, and lists the
// joysticks among them with the identity of evdev_device.h. A joystick node
// that exists but cannot be opened for reading and writing is reported once
// per process on standard error, naming the node and the fix, and the
// enumeration goes on with the others. The backend watches for nodes that
// come and go (evdev_hotplug.h).
#pragma once

#include "platform/dinput/dinput.h"

// The backend table (name "evdev"), for dinput_SetBackends. Never null.
const DINPUT_BACKEND* evdev_Backend(void);
