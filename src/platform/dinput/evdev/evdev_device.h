// evdev_device: one joystick behind a /dev/input/eventN node, as a
// DirectInput device, and its force-feedback effects.
//
// The node is opened O_RDWR | O_NONBLOCK | O_CLOEXEC when the device is made
// and stays open while it lives; the device is never grabbed, so other
// programs keep reading it. Acquire answers DI_OK the first time and after a
// loss, S_FALSE while held; a node that went away answers DIERR_INPUTLOST
// (from Acquire, Poll or GetDeviceState), and a later Acquire reopens it when
// a device with the same identity sits at the same node again. Poll and
// GetDeviceState read every pending event (recovering from dropped events)
// without allocating; the echoes of our own EV_FF writes are read and skipped.
//
// Effects: Download uploads with EVIOCSFF (id -1 the first time, the kernel's
// id afterwards, so a changed effect is updated in place and never takes a
// second slot), Start and Stop write EV_FF events, unloading (Unacquire,
// Release, loss) erases with EVIOCRMFF. The effect slots are counted against
// EVIOCGEFFECTS; a full device answers DIERR_DEVICEFULL, and a type the
// device lacks is refused by CreateEffect with DIERR_UNSUPPORTED. A device
// plays force feedback only with EV_FF, a playable type and at least one
// slot. Every time goes to the kernel within 0..32767 ms: an effect longer
// than that is uploaded unlimited and stopped by the device itself at its
// time (duration times iterations after the start), checked at every Poll
// and GetDeviceState, so on every tick of the program; envelope times and
// periods are limited to 32767 ms.
// Device-wide settings are the user's: the auto-centre property writes
// FF_AUTOCENTER only when set, DIPROP_FFGAIN writes FF_GAIN only when set;
// DISFFC_SETACTUATORSOFF writes FF_GAIN 0, and DISFFC_SETACTUATORSON writes
// the gain last set (full before any) only to undo that, never otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dinput/dinput.h"

struct libevdev;

inline constexpr size_t EVDEV_UNIQ_CHARS = 64;

// Who a device is: its node and the ids it reports.
struct EVDEV_IDENTITY {
    int32_t eventNumber; // N of /dev/input/eventN
    uint16_t bus;
    uint16_t vendor;
    uint16_t product;
    uint16_t version;
    char name[DINPUT_NAME_CHARS]; // the device's name, cut to fit
    char uniq[EVDEV_UNIQ_CHARS];  // its unique id (serial), often empty
    char phys[EVDEV_UNIQ_CHARS];  // where it is plugged in ("usb-0000:00:14.0-2/input0"), may be empty
};

// Writes the path of /dev/input/eventN into path. Gives 0; -1 for a null
// path, a negative number, or a buffer too small.
int32_t evdev_NodePath(int32_t eventNumber, char* path, size_t size);

// Opens /dev/input/eventN read-write, non-blocking, close-on-exec, and
// attaches libevdev. Gives 0 with *fd and *device set (the caller closes and
// frees both); else -errno of the failing step (-EACCES for a node the user
// may not open, -ENOENT for none) with *fd -1 and *device null, or -EINVAL
// for null arguments.
int32_t evdev_NodeOpen(int32_t eventNumber, int* fd, libevdev** device);

// Fills *identity from the device and its node number. Gives 0; -1
// (identity untouched) for a null argument.
int32_t evdev_IdentityRead(const libevdev* device, int32_t eventNumber, EVDEV_IDENTITY* identity);

// 1 when both describe the same device at the same node, else 0 (and for
// null).
int32_t evdev_IdentitySame(const EVDEV_IDENTITY* a, const EVDEV_IDENTITY* b);

// The instance GUID (node, bus, vendor, product, version, unique id and name)
// and the product GUID (bus, vendor, product, version and name): equal
// identities give equal GUIDs. Give 0; -1 for null arguments.
int32_t evdev_InstanceGuid(const EVDEV_IDENTITY* identity, GUID* guid);
int32_t evdev_ProductGuid(const EVDEV_IDENTITY* identity, GUID* guid);

// The enumeration record of a device: both GUIDs, DIDEVTYPE_JOYSTICK, the
// instance name "<device name> (eventN)" and the product name "<device
// name>" (both "Joystick" when the device has no name), cut to 259
// characters. Gives 0; -1 (record untouched) for null arguments.
int32_t evdev_InstanceFill(const EVDEV_IDENTITY* identity, DIDEVICEINSTANCEA* instance);

// Makes the device for an open node. Takes ownership of fd and device
// whatever the result. DI_OK and *out (one reference); DIERR_OUTOFMEMORY;
// DIERR_INVALIDPARAM for a null pointer or a negative fd (fd and device are
// then closed and freed when given).
HRESULT evdev_DeviceCreate(int fd, libevdev* device, const EVDEV_IDENTITY* identity, IDirectInputDevice2** out);
