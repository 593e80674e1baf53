#include "platform/dinput/evdev/evdev.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "platform/dinput/dinput_core.h"
#include "platform/dinput/evdev/evdev_device.h"
#include "platform/dinput/evdev/evdev_hotplug.h"
#include "platform/dinput/evdev/evdev_layout.h"

namespace {

constexpr int32_t kMaxNodes = 1024; // event node numbers considered

// Nodes already reported as not openable, so a repeated enumeration stays quiet.
bool g_reported[kMaxNodes];

// Instance GUID -> node, as last enumerated; CreateDevice looks here first.
struct KnownDevice {
    GUID instance;
    int32_t eventNumber;
};
KnownDevice g_known[kMaxNodes];
int32_t g_knownCount;

// Collects the event node numbers under /dev/input in ascending order.
int32_t list_nodes(int32_t* numbers, int32_t capacity)
{
    DIR* dir = opendir("/dev/input");
    if (dir == nullptr) return -1;
    int32_t count = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
        char* end = nullptr;
        long number = std::strtol(entry->d_name + 5, &end, 10);
        if (end == entry->d_name + 5 || *end != '\0' || number < 0 || number >= kMaxNodes) continue;
        if (count < capacity) numbers[count++] = static_cast<int32_t>(number);
    }
    closedir(dir);
    std::sort(numbers, numbers + count);
    return count;
}

// Reads a small sysfs file into text (empty on failure).
void ReadSysfs(int32_t eventNumber, const char* leaf, char* text, size_t size)
{
    text[0] = '\0';
    char path[128];
    std::snprintf(path, sizeof path, "/sys/class/input/event%d/device/capabilities/%s", eventNumber, leaf);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return;
    size_t got = std::fread(text, 1, size - 1, file);
    text[got] = '\0';
    std::fclose(file);
}

// Tells the user once about a joystick node they may not open.
void ReportUnopenable(int32_t eventNumber, int error)
{
    if (g_reported[eventNumber]) return;
    char abs[512], key[1024], ff[256];
    ReadSysfs(eventNumber, "abs", abs, sizeof abs);
    ReadSysfs(eventNumber, "key", key, sizeof key);
    ReadSysfs(eventNumber, "ff", ff, sizeof ff);
    if (!evdev_IsJoystickSysfs(abs, key, ff)) return;
    g_reported[eventNumber] = true;
    std::fprintf(stderr,
                 "stickwise: the joystick /dev/input/event%d cannot be opened for reading and writing (%s).\n"
                 "  Add your user to the 'input' group (sudo usermod -aG input $USER, then log in again),\n"
                 "  or install a udev rule that gives joysticks the 'uaccess' tag, such as\n"
                 "  SUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_INPUT_JOYSTICK}==\"1\", TAG+=\"uaccess\"\n",
                 eventNumber, std::strerror(error));
}

void remember(const GUID& instance, int32_t eventNumber)
{
    for (int32_t i = 0; i < g_knownCount; ++i) {
        if (g_known[i].eventNumber == eventNumber) {
            g_known[i].instance = instance;
            return;
        }
    }
    if (g_knownCount < kMaxNodes) g_known[g_knownCount++] = KnownDevice{instance, eventNumber};
}

// Opens node eventNumber and checks it is a joystick with this instance GUID
// (any joystick when wanted is null). 0 with the open node and its identity,
// or -1 (nothing left open).
int32_t open_joystick(int32_t eventNumber, const GUID* wanted, int* fd, libevdev** device, EVDEV_IDENTITY* identity,
                      int* error)
{
    int32_t rc = evdev_NodeOpen(eventNumber, fd, device);
    if (error != nullptr) *error = rc < 0 ? -rc : 0;
    if (rc != 0) return -1;
    GUID instance{};
    bool fits = evdev_IsJoystick(*device) && evdev_IdentityRead(*device, eventNumber, identity) == 0 &&
                evdev_InstanceGuid(identity, &instance) == 0 &&
                (wanted == nullptr || dinput_GuidEqual(&instance, wanted));
    if (fits) return 0;
    libevdev_free(*device);
    close(*fd);
    *device = nullptr;
    *fd = -1;
    return -1;
}

int32_t enum_devices(LPDIENUMDEVICESCALLBACKA found, void* context)
{
    if (found == nullptr) return -1;
    int32_t numbers[kMaxNodes];
    int32_t count = list_nodes(numbers, kMaxNodes);
    if (count < 0) return -1;
    int32_t passed = 0;
    for (int32_t i = 0; i < count; ++i) {
        int fd = -1;
        libevdev* device = nullptr;
        EVDEV_IDENTITY identity{};
        int error = 0;
        if (open_joystick(numbers[i], nullptr, &fd, &device, &identity, &error) != 0) {
            if (error == EACCES || error == EPERM) ReportUnopenable(numbers[i], error);
            continue;
        }
        libevdev_free(device);
        close(fd);
        DIDEVICEINSTANCEA instance{};
        evdev_InstanceFill(&identity, &instance);
        remember(instance.guidInstance, numbers[i]);
        ++passed;
        if (found(&instance, context) == DIENUM_STOP) break;
    }
    return passed;
}

HRESULT NewDevice(const GUID* instance, IDirectInputDevice2** out)
{
    if (instance == nullptr || out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    int fd = -1;
    libevdev* device = nullptr;
    EVDEV_IDENTITY identity{};
    for (int32_t i = 0; i < g_knownCount; ++i) {
        if (!dinput_GuidEqual(&g_known[i].instance, instance)) continue;
        if (open_joystick(g_known[i].eventNumber, instance, &fd, &device, &identity, nullptr) == 0)
            return evdev_DeviceCreate(fd, device, &identity, out);
    }
    // Not where it was listed (or never listed): look at every node.
    int32_t numbers[kMaxNodes];
    int32_t count = list_nodes(numbers, kMaxNodes);
    for (int32_t i = 0; i < count; ++i) {
        if (open_joystick(numbers[i], instance, &fd, &device, &identity, nullptr) != 0) continue;
        remember(*instance, numbers[i]);
        return evdev_DeviceCreate(fd, device, &identity, out);
    }
    return DIERR_DEVICENOTREG;
}

void ShutdownBackend(void) { g_knownCount = 0; }

int32_t watch_open(void) { return evdev_HotplugOpen(EVDEV_HOTPLUG_AUTO); }

const DINPUT_BACKEND kBackend = {
    "evdev", enum_devices, NewDevice, ShutdownBackend, watch_open, evdev_HotplugTake, evdev_HotplugClose,
};

} // namespace

const DINPUT_BACKEND* evdev_Backend(void) { return &kBackend; }
