#include "platform/dinput/evdev/evdev_hotplug.h"

#include <libudev.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

struct HOTPLUG_STATE {
    int32_t source; // EVDEV_HOTPLUG_*
    int fd;         // the descriptor handed out
    udev* context;  // udev sources
    udev_monitor* monitor;
};

HOTPLUG_STATE hotplug = {EVDEV_HOTPLUG_NONE, -1, nullptr, nullptr};

bool IsEventNode(const char* name)
{
    return name != nullptr && std::strncmp(name, "event", 5) == 0 && name[5] >= '0' && name[5] <= '9';
}

int32_t chosen_source(int32_t source)
{
    if (source != EVDEV_HOTPLUG_AUTO) return source;
    if (const char* wanted = std::getenv("STICKWISE_HOTPLUG")) {
        if (std::strcmp(wanted, "udev") == 0) return EVDEV_HOTPLUG_UDEV;
        if (std::strcmp(wanted, "kernel") == 0) return EVDEV_HOTPLUG_KERNEL;
        if (std::strcmp(wanted, "inotify") == 0) return EVDEV_HOTPLUG_INOTIFY;
    }
    // udev's events come only while udev runs; its control socket tells.
    return access("/run/udev/control", F_OK) == 0 ? EVDEV_HOTPLUG_UDEV : EVDEV_HOTPLUG_INOTIFY;
}

int OpenUdev(const char* events)
{
    hotplug.context = udev_new();
    if (hotplug.context == nullptr) return -1;
    hotplug.monitor = udev_monitor_new_from_netlink(hotplug.context, events);
    if (hotplug.monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(hotplug.monitor, "input", nullptr) < 0 ||
        udev_monitor_enable_receiving(hotplug.monitor) < 0) {
        return -1;
    }
    int fd = udev_monitor_get_fd(hotplug.monitor);
    if (fd < 0) return -1;
    // libudev's socket is non-blocking already; make sure of it.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

int OpenInotify()
{
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    // IN_ATTRIB: where permissions are given after the node appears.
    if (inotify_add_watch(fd, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int32_t take_udev()
{
    int32_t changed = 0;
    while (udev_device* device = udev_monitor_receive_device(hotplug.monitor)) {
        if (IsEventNode(udev_device_get_sysname(device))) changed = 1;
        udev_device_unref(device);
    }
    return changed;
}

int32_t take_inotify()
{
    int32_t changed = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t got = read(hotplug.fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A lost queue may have hidden a change: count it as one.
            if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && IsEventNode(event->name))) changed = 1;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

} // namespace

int32_t evdev_HotplugOpen(int32_t source)
{
    if (hotplug.fd >= 0) return hotplug.fd;
    if (source < EVDEV_HOTPLUG_AUTO || source > EVDEV_HOTPLUG_INOTIFY) return -1;
    int32_t chosen = chosen_source(source);
    int fd = -1;
    if (chosen == EVDEV_HOTPLUG_UDEV) fd = OpenUdev("udev");
    if (chosen == EVDEV_HOTPLUG_KERNEL) fd = OpenUdev("kernel");
    if (chosen == EVDEV_HOTPLUG_INOTIFY) fd = OpenInotify();
    if (fd < 0 && source == EVDEV_HOTPLUG_AUTO && chosen != EVDEV_HOTPLUG_INOTIFY) {
        // udev's socket refused (a sandbox, say): /dev/input still tells.
        evdev_HotplugClose();
        chosen = EVDEV_HOTPLUG_INOTIFY;
        fd = OpenInotify();
    }
    if (fd < 0) {
        evdev_HotplugClose();
        return -1;
    }
    hotplug.source = chosen;
    hotplug.fd = fd;
    return fd;
}

int32_t evdev_HotplugSource(void) { return hotplug.source; }

int32_t evdev_HotplugTake(void)
{
    if (hotplug.fd < 0) return 0;
    return hotplug.source == EVDEV_HOTPLUG_INOTIFY ? take_inotify() : take_udev();
}

void evdev_HotplugClose(void)
{
    // The monitor owns its descriptor; inotify's is ours.
    if (hotplug.monitor != nullptr)
        udev_monitor_unref(hotplug.monitor);
    else if (hotplug.fd >= 0)
        close(hotplug.fd);
    if (hotplug.context != nullptr) udev_unref(hotplug.context);
    hotplug = HOTPLUG_STATE{EVDEV_HOTPLUG_NONE, -1, nullptr, nullptr};
}
