#include "platform/dinput/evdev/evdev_device.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/dinput/dinput_core.h"
#include "platform/dinput/evdev/evdev_layout.h"
#include "platform/dinput/evdev/evdev_map.h"

namespace {

// Enough reads per call to empty any kernel buffer, bounded so that a device
// flooding events cannot hold the caller.
constexpr int32_t kMaxEventsPerDrain = 4096;

// Effects too long for the kernel to time that may play at once; a further
// one is cut to the longest time the kernel takes.
constexpr int32_t kMaxTimedStops = 16;

int64_t now_milliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

HRESULT ResultFromErrno(int error)
{
    switch (error) {
    case ENODEV:
        return DIERR_INPUTLOST;
    case ENOSPC:
        return DIERR_DEVICEFULL;
    case EINVAL:
        return DIERR_INVALIDPARAM;
    case ENOMEM:
        return DIERR_OUTOFMEMORY;
    case EACCES:
    case EPERM:
        return DIERR_INSUFFICIENTPRIVS;
    case ENOSYS:
    case EOPNOTSUPP:
        return DIERR_UNSUPPORTED;
    default:
        return DIERR_GENERIC;
    }
}

void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

class EvdevDevice;

class EvdevEffect final : public DinputEffectBase {
public:
    EvdevEffect(EvdevDevice* device, int32_t type);

protected:
    HRESULT OnDownload() override;
    HRESULT OnStart(uint32_t iterations) override;
    HRESULT OnStop() override;
    void OnUnload() override;

private:
    EvdevDevice* evdev();
    int16_t kernelId_ = -1;    // slot the kernel gave, -1 while not uploaded
    bool stopsItself_ = false; // uploaded unlimited; the device stops it on time
};

class EvdevDevice final : public DinputDeviceBase {
public:
    EvdevDevice(int fd, libevdev* device, const EVDEV_IDENTITY& identity)
        : fd_(fd), device_(device), identity_(identity)
    {
        ReadAbilities();
    }

    // Writes one EV_FF event. DI_OK, DIERR_INPUTLOST when the node is gone.
    HRESULT WriteFf(uint16_t code, int32_t value)
    {
        if (fd_ < 0) return DIERR_INPUTLOST;
        input_event event{};
        event.type = EV_FF;
        event.code = code;
        event.value = value;
        if (write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) return DI_OK;
        return ResultFromErrno(errno);
    }

    int fd() const { return fd_; }
    const EVDEV_LAYOUT& layout() const { return layout_; }
    int32_t slots_ = 0;     // effects the device holds at once (EVIOCGEFFECTS)
    int32_t slotsUsed_ = 0; // of those, uploaded by us

    // Effects played unlimited because the kernel cannot time them: the
    // backend stops each at its time, checked whenever the device is polled
    // or read (every tick of the program). 0 when a further stop does not
    // fit; the caller then lets the kernel time the effect.
    int32_t StopLater(int16_t id, int64_t afterMs)
    {
        ForgetStop(id);
        for (TimedStop& t : stops_)
            if (t.id < 0) {
                t.id = id;
                t.at = now_milliseconds() + afterMs;
                return 1;
            }
        return 0;
    }
    bool CanStopLater() const
    {
        for (const TimedStop& t : stops_)
            if (t.id < 0) return true;
        return false;
    }
    void ForgetStop(int16_t id)
    {
        for (TimedStop& t : stops_)
            if (t.id == id) t.id = -1;
    }

protected:
    ~EvdevDevice() override { Close(); }

    void FillCapabilities(DIDEVCAPS* caps) override
    {
        caps->dwFlags = (Alive() ? DIDC_ATTACHED : 0) | (HasForceFeedback() ? DIDC_FORCEFEEDBACK : 0);
        caps->dwDevType = DIDEVTYPE_JOYSTICK;
        for (int32_t i = 0; i < EVDEV_AXES; ++i)
            if (layout_.axisCode[i] >= 0) ++caps->dwAxes;
        for (int32_t n = 0; n < EVDEV_HATS; ++n) caps->dwPOVs += layout_.hatPresent[n] ? 1u : 0u;
        caps->dwButtons = static_cast<uint32_t>(layout_.buttonCount);
        caps->dwHardwareRevision = identity_.version;
    }

    int32_t FindObject(uint32_t offset, DIDEVICEOBJECTINSTANCEA* info) override
    {
        return evdev_LayoutFindObject(&layout_, offset, info);
    }

    int32_t HasForceFeedback() override { return evdev_LayoutForceFeedback(&layout_, slots_); }

    // A held node that went away: the base lets go, and its fresh acquire
    // reopens the node (DI_OK when the device is back, DIERR_INPUTLOST while
    // it is still gone).
    int32_t IsLost() override { return Alive() ? 0 : 1; }

    HRESULT OnAcquire() override
    {
        if (!Alive()) {
            HRESULT reopened = Reopen();
            if (FAILED(reopened)) return reopened;
        }
        return Drain();
    }

    HRESULT OnPoll() override
    {
        StopDue();
        return Drain();
    }

    HRESULT ReadState(DIJOYSTATE2* state) override
    {
        StopDue();
        HRESULT drained = Drain();
        if (FAILED(drained)) return drained;
        evdev_StateRead(device_, &layout_, state);
        return DI_OK;
    }

    HRESULT OnAutoCenter(uint32_t on) override
    {
        if (!layout_.hasAutoCenter) return DIERR_UNSUPPORTED;
        return WriteFf(FF_AUTOCENTER, on ? 0xFFFF : 0);
    }

    HRESULT OnCreateEffect(int32_t type, DinputEffectBase** out) override
    {
        if (!HasForceFeedback() || !evdev_LayoutSupportsEffect(&layout_, type)) return DIERR_UNSUPPORTED;
        EvdevEffect* effect = new (std::nothrow) EvdevEffect(this, type);
        if (effect == nullptr) return DIERR_OUTOFMEMORY;
        *out = effect;
        return DI_OK;
    }

    // The kernel's gain is 0..0xFFFF.
    HRESULT OnGain(uint32_t gain) override
    {
        if (!layout_.hasGain) return DIERR_UNSUPPORTED;
        const int32_t level = static_cast<int32_t>(static_cast<int64_t>(gain) * 0xFFFF / DI_FFNOMINALMAX);
        HRESULT written = WriteFf(FF_GAIN, level);
        if (SUCCEEDED(written)) {
            kernelGain_ = level;
            silenced_ = false;
        }
        return written;
    }

    int32_t HasGain() override { return layout_.hasGain; }
    int32_t HasAutoCenter() override { return layout_.hasAutoCenter; }
    uint32_t EffectSlots() override { return static_cast<uint32_t>(slots_); }
    void DescribeText(uint32_t property, char* text) override
    {
        if (property == DIPROP_NODEPATH) evdev_NodePath(identity_.eventNumber, text, DINPUT_NAME_CHARS);
        if (property == DIPROP_PHYSICALPATH) CopyText(text, DINPUT_NAME_CHARS, identity_.phys);
        if (property == DIPROP_UNIQUEID) CopyText(text, DINPUT_NAME_CHARS, identity_.uniq);
    }

    // The gain is device-wide and outlives the program, and the drivers
    // start at full gain: turning the actuators on leaves the user's gain
    // alone. Only turning them off silences the device (gain 0), and turning
    // them on again undoes just that. Devices without a gain control have
    // their actuators always on.
    HRESULT OnCommand(uint32_t command) override
    {
        if (!layout_.hasGain) return DI_OK;
        if (command == DISFFC_SETACTUATORSOFF) {
            HRESULT written = WriteFf(FF_GAIN, 0);
            if (SUCCEEDED(written)) silenced_ = true;
            return written;
        }
        if (command == DISFFC_SETACTUATORSON && silenced_) {
            HRESULT written = WriteFf(FF_GAIN, kernelGain_);
            if (SUCCEEDED(written)) silenced_ = false;
            return written;
        }
        return DI_OK;
    }

private:
    // The kernel answers ENODEV on every call once the device is unplugged.
    bool Alive() const
    {
        int version = 0;
        return fd_ >= 0 && ioctl(fd_, EVIOCGVERSION, &version) == 0;
    }

    void ReadAbilities()
    {
        evdev_LayoutRead(device_, &layout_);
        int slots = 0;
        slots_ = (layout_.effectTypes != 0 && ioctl(fd_, EVIOCGEFFECTS, &slots) == 0 && slots > 0) ? slots : 0;
        slotsUsed_ = 0;
        for (TimedStop& t : stops_) t.id = -1;
    }

    // Stops the long effects whose time has come. Cheap when none waits.
    void StopDue()
    {
        int64_t now = -1;
        for (TimedStop& t : stops_) {
            if (t.id < 0) continue;
            if (now < 0) now = now_milliseconds();
            if (now < t.at) continue;
            WriteFf(static_cast<uint16_t>(t.id), 0);
            t.id = -1;
        }
    }

    void Close()
    {
        if (device_ != nullptr) libevdev_free(device_);
        if (fd_ >= 0) close(fd_);
        device_ = nullptr;
        fd_ = -1;
    }

    // Opens the node again; only the same device at the same node counts.
    HRESULT Reopen()
    {
        Close();
        int fd = -1;
        libevdev* device = nullptr;
        if (evdev_NodeOpen(identity_.eventNumber, &fd, &device) != 0) return DIERR_INPUTLOST;
        EVDEV_IDENTITY found{};
        evdev_IdentityRead(device, identity_.eventNumber, &found);
        if (!evdev_IdentitySame(&found, &identity_)) {
            libevdev_free(device);
            close(fd);
            return DIERR_INPUTLOST;
        }
        fd_ = fd;
        device_ = device;
        ReadAbilities();
        return DI_OK;
    }

    // Reads every pending event into libevdev's state.
    HRESULT Drain()
    {
        if (device_ == nullptr) return DIERR_INPUTLOST;
        unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
        for (int32_t i = 0; i < kMaxEventsPerDrain; ++i) {
            input_event event;
            int rc = libevdev_next_event(device_, flags, &event);
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                // Events were dropped: read the resynchronised state.
                flags = LIBEVDEV_READ_FLAG_SYNC;
                continue;
            }
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS) continue; // EV_FF echoes included
            if (rc == -EAGAIN) {
                if (flags == LIBEVDEV_READ_FLAG_SYNC) {
                    flags = LIBEVDEV_READ_FLAG_NORMAL;
                    continue;
                }
                return DI_OK;
            }
            if (rc == -ENODEV) return DIERR_INPUTLOST;
            return DI_OK; // e.g. EINTR: the next poll reads on
        }
        return DI_OK;
    }

    struct TimedStop {
        int16_t id = -1; // kernel effect id, -1 for a free entry
        int64_t at = 0;  // CLOCK_MONOTONIC milliseconds
    };

    int fd_;
    libevdev* device_;
    EVDEV_IDENTITY identity_;
    EVDEV_LAYOUT layout_{};
    TimedStop stops_[kMaxTimedStops];
    bool silenced_ = false;       // our actuators-off set the gain to 0
    int32_t kernelGain_ = 0xFFFF; // the gain last set, put back when the actuators go on
};

EvdevEffect::EvdevEffect(EvdevDevice* device, int32_t type) : DinputEffectBase(device, type) {}

EvdevDevice* EvdevEffect::evdev() { return static_cast<EvdevDevice*>(device_); }

HRESULT EvdevEffect::OnDownload()
{
    EvdevDevice* device = evdev();
    if (device->fd() < 0) return DIERR_INPUTLOST;
    bool first = kernelId_ < 0;
    if (first && device->slotsUsed_ >= device->slots_) return DIERR_DEVICEFULL;
    ff_effect effect{};
    if (evdev_EffectFromParams(Params(), kernelId_, device->layout().buttonCodes, device->layout().buttonCount,
                               &effect) != 0)
        return DIERR_UNSUPPORTED;
    // Too long for the kernel: unlimited, stopped by us (OnStart); with no
    // room to remember the stop, the longest time the kernel takes.
    stopsItself_ = false;
    if (effect.replay.length == 0 && evdev_StopAfter(Params()->duration, 1) > 0) {
        stopsItself_ = true;
        if (!device->CanStopLater()) {
            effect.replay.length = EVDEV_TIME_MAX;
            stopsItself_ = false;
        }
    }
    if (ioctl(device->fd(), EVIOCSFF, &effect) != 0) return ResultFromErrno(errno);
    kernelId_ = effect.id;
    if (first) ++device->slotsUsed_;
    return DI_OK;
}

HRESULT EvdevEffect::OnStart(uint32_t iterations)
{
    if (kernelId_ < 0) return DIERR_NOTDOWNLOADED;
    int32_t count = iterations > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(iterations);
    EvdevDevice* device = evdev();
    int64_t after = stopsItself_ ? evdev_StopAfter(Params()->duration, iterations) : -1;
    if (after > 0)
        device->StopLater(kernelId_, after);
    else
        device->ForgetStop(kernelId_);
    return device->WriteFf(static_cast<uint16_t>(kernelId_), count);
}

HRESULT EvdevEffect::OnStop()
{
    if (kernelId_ < 0) return DI_OK;
    evdev()->ForgetStop(kernelId_);
    return evdev()->WriteFf(static_cast<uint16_t>(kernelId_), 0);
}

void EvdevEffect::OnUnload()
{
    if (kernelId_ < 0) return;
    EvdevDevice* device = evdev();
    device->ForgetStop(kernelId_);
    // On a vanished node this fails; the kernel dropped the effect already.
    if (device->fd() >= 0) ioctl(device->fd(), EVIOCRMFF, static_cast<int>(kernelId_));
    kernelId_ = -1;
    if (device->slotsUsed_ > 0) --device->slotsUsed_;
}

} // namespace

int32_t evdev_NodePath(int32_t eventNumber, char* path, size_t size)
{
    if (path == nullptr || eventNumber < 0) return -1;
    int written = std::snprintf(path, size, "/dev/input/event%d", eventNumber);
    return (written > 0 && static_cast<size_t>(written) < size) ? 0 : -1;
}

int32_t evdev_NodeOpen(int32_t eventNumber, int* fd, libevdev** device)
{
    if (fd == nullptr || device == nullptr) return -EINVAL;
    *fd = -1;
    *device = nullptr;
    char path[64];
    if (evdev_NodePath(eventNumber, path, sizeof path) != 0) return -EINVAL;
    int opened = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) return -errno;
    libevdev* attached = nullptr;
    int rc = libevdev_new_from_fd(opened, &attached);
    if (rc < 0) {
        close(opened);
        return rc;
    }
    *fd = opened;
    *device = attached;
    return 0;
}

int32_t evdev_IdentityRead(const libevdev* device, int32_t eventNumber, EVDEV_IDENTITY* identity)
{
    if (device == nullptr || identity == nullptr) return -1;
    EVDEV_IDENTITY id{};
    id.eventNumber = eventNumber;
    id.bus = static_cast<uint16_t>(libevdev_get_id_bustype(device));
    id.vendor = static_cast<uint16_t>(libevdev_get_id_vendor(device));
    id.product = static_cast<uint16_t>(libevdev_get_id_product(device));
    id.version = static_cast<uint16_t>(libevdev_get_id_version(device));
    CopyText(id.name, sizeof id.name, libevdev_get_name(device));
    CopyText(id.uniq, sizeof id.uniq, libevdev_get_uniq(device));
    CopyText(id.phys, sizeof id.phys, libevdev_get_phys(device));
    *identity = id;
    return 0;
}

int32_t evdev_IdentitySame(const EVDEV_IDENTITY* a, const EVDEV_IDENTITY* b)
{
    if (a == nullptr || b == nullptr) return 0;
    return a->eventNumber == b->eventNumber && a->bus == b->bus && a->vendor == b->vendor && a->product == b->product &&
           a->version == b->version && std::strcmp(a->name, b->name) == 0 && std::strcmp(a->uniq, b->uniq) == 0;
}

int32_t evdev_InstanceGuid(const EVDEV_IDENTITY* identity, GUID* guid)
{
    if (identity == nullptr || guid == nullptr) return -1;
    char text[2 * DINPUT_NAME_CHARS];
    std::snprintf(text, sizeof text, "evdev instance event%d %04x:%04x:%04x:%04x uniq=%s name=%s",
                  identity->eventNumber, identity->bus, identity->vendor, identity->product, identity->version,
                  identity->uniq, identity->name);
    return dinput_GuidFromText(guid, text) == 0 ? 0 : -1;
}

int32_t evdev_ProductGuid(const EVDEV_IDENTITY* identity, GUID* guid)
{
    if (identity == nullptr || guid == nullptr) return -1;
    char text[2 * DINPUT_NAME_CHARS];
    std::snprintf(text, sizeof text, "evdev product %04x:%04x:%04x:%04x name=%s", identity->bus, identity->vendor,
                  identity->product, identity->version, identity->name);
    return dinput_GuidFromText(guid, text) == 0 ? 0 : -1;
}

int32_t evdev_InstanceFill(const EVDEV_IDENTITY* identity, DIDEVICEINSTANCEA* instance)
{
    if (identity == nullptr || instance == nullptr) return -1;
    DIDEVICEINSTANCEA record{};
    record.dwSize = DIDEVICEINSTANCEA_SIZE;
    evdev_InstanceGuid(identity, &record.guidInstance);
    evdev_ProductGuid(identity, &record.guidProduct);
    record.dwDevType = DIDEVTYPE_JOYSTICK;
    const char* name = identity->name[0] != '\0' ? identity->name : "Joystick";
    // Keep the node visible even when the name fills the field.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, " (event%d)", identity->eventNumber);
    int room = static_cast<int>(sizeof record.tszInstanceName - 1 - std::strlen(suffix));
    std::snprintf(record.tszInstanceName, sizeof record.tszInstanceName, "%.*s%s", room, name, suffix);
    CopyText(record.tszProductName, sizeof record.tszProductName, name);
    record.wUsagePage = 0x01; // generic desktop
    record.wUsage = 0x04;     // joystick
    *instance = record;
    return 0;
}

HRESULT evdev_DeviceCreate(int fd, libevdev* device, const EVDEV_IDENTITY* identity, IDirectInputDevice2** out)
{
    if (fd < 0 || device == nullptr || identity == nullptr || out == nullptr) {
        if (device != nullptr) libevdev_free(device);
        if (fd >= 0) close(fd);
        if (out != nullptr) *out = nullptr;
        return DIERR_INVALIDPARAM;
    }
    EvdevDevice* created = new (std::nothrow) EvdevDevice(fd, device, *identity);
    if (created == nullptr) {
        libevdev_free(device);
        close(fd);
        *out = nullptr;
        return DIERR_OUTOFMEMORY;
    }
    *out = created;
    return DI_OK;
}
