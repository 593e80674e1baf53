// evdev_hotplug: news of /dev/input/eventN nodes that come and go.
//
// One watch per process, read through one descriptor that an event loop
// watches for readability; nothing here polls or blocks. Two sources:
//  - libudev's monitor of the "input" subsystem: the desktop's standard.
//    With udev running (its control socket /run/udev/control exists) it
//    listens to udev's own events, sent after the rules gave the node its
//    permissions; without udev it can listen to the kernel's events.
//  - inotify on /dev/input, the fallback where udev is absent: a node
//    created, removed, renamed or given new permissions there.
// Only changes of event nodes count (not inputN, jsN, mouseN).
#pragma once

#include <cstdint>

enum EVDEV_HOTPLUG_SOURCE : int32_t {
    EVDEV_HOTPLUG_NONE = 0, // not watching
    EVDEV_HOTPLUG_AUTO,     // udev when it runs, else inotify
    EVDEV_HOTPLUG_UDEV,     // libudev monitor of udev's events
    EVDEV_HOTPLUG_KERNEL,   // libudev monitor of the kernel's events
    EVDEV_HOTPLUG_INOTIFY,  // inotify on /dev/input
};

// Starts the watch from source (EVDEV_HOTPLUG_AUTO picks as told above,
// falling back to inotify when the udev monitor cannot be opened; the
// environment variable STICKWISE_HOTPLUG = "udev", "kernel" or "inotify"
// overrides the automatic choice). Gives the descriptor (non-blocking,
// close-on-exec, owned by this module), or -1 when the source cannot be
// opened or source is unknown. While watching, gives the open descriptor
// whatever source asks.
int32_t evdev_HotplugOpen(int32_t source);

// The source being watched, EVDEV_HOTPLUG_NONE while not watching.
int32_t evdev_HotplugSource(void);

// Reads every pending notice without blocking. Gives 1 when at least one
// event node came, went or changed since the last call, else 0 (and while
// not watching).
int32_t evdev_HotplugTake(void);

// Stops the watch and closes the descriptor. Nothing while not watching.
void evdev_HotplugClose(void);
