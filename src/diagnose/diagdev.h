// diagdev: what the system knows of a stick behind its event node, for the
// diagnosis commands: its HID report descriptor, the drivers bound to it, its
// ids, the node's owner and permissions, the udev tags and the kernel
// version.
//
// From /dev/input/eventN the facts come from sysfs:
// /sys/class/input/eventN/device is the input device; from there the walk
// goes up the device's parents (at most six) to the first that has a
// report_descriptor (the HID device, e.g. .../0003:1209:0F0F.0001). The HID
// device's driver (hid-generic, hid-logitech ...) and its parent's driver
// (usbhid for USB) are the drivers bound; for a device that is not HID the
// first parent with a driver names it (xpad ...). The ids are the input
// device's id/bustype, id/vendor, id/product, id/version; the udev tags are
// the G: and Q: lines of /run/udev/data/cMAJOR:MINOR.
//
// Nothing here keeps a user's data: only what identifies the device.
#pragma once

#include <cstdint>

inline constexpr int32_t DIAGDEV_DESCRIPTOR_MAX = 4096; // the kernel's limit for a HID descriptor
inline constexpr int32_t DIAGDEV_TEXT = 256;
inline constexpr int32_t DIAGDEV_TAGS = 512;

struct DIAGDEV {
    char node[DIAGDEV_TEXT];      // /dev/input/eventN as given
    char inputPath[DIAGDEV_TEXT]; // sysfs path of the input device, "" when unknown
    char hidPath[DIAGDEV_TEXT];   // sysfs path of the HID device, "" when not HID
    int32_t isHid;                // 1: a HID device with a readable report descriptor
    uint8_t descriptor[DIAGDEV_DESCRIPTOR_MAX];
    int32_t descriptorLength;                   // bytes read, 0 when none
    char driver[64];                            // driver of the HID device, or of the first parent with one; "" none
    char busDriver[64];                         // driver of the HID device's parent (usbhid ...), "" none
    uint32_t bustype, vendor, product, version; // the input device's ids
    char name[DIAGDEV_TEXT];                    // the input device's name
    char phys[DIAGDEV_TEXT];                    // its physical path
    char kernel[128];                           // uname: release
    int32_t nodeMode;                           // permission bits of the node, -1 when it cannot be read
    int32_t nodeUid, nodeGid;
    char nodeOwner[64]; // owner and group names, or their numbers
    char nodeGroup[64];
    int32_t readable, writable;  // 1: this process may read / write the node
    char udevTags[DIAGDEV_TAGS]; // "uaccess seat ..." space-separated; "" none or unknown
    int32_t udevKnown;           // 1: udev's record of the node was found
};

// Collects the facts for eventNode into device (reset first). Gives 0, or
// -1 when eventNode is null or names no event node in sysfs (device->node
// still set). Missing single facts leave their fields empty.
int32_t diagdev_Collect(const char* eventNode, DIAGDEV* device);

// 1 when sysfs knows eventNode as an input event node, else 0.
int32_t diagdev_Known(const char* eventNode);

// Reads sysfs and udev's records below root instead of "/" (a test's
// made-up tree); null puts "/" back.
void diagdev_SetRoot(const char* root);
