#include "virtual/vstick.h"

#include <linux/uinput.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const uint16_t kAxes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ};
const uint16_t kFfBits[] = {FF_CONSTANT, FF_RAMP,   FF_PERIODIC, FF_SPRING,    FF_FRICTION, FF_DAMPER,
                            FF_INERTIA,  FF_RUMBLE, FF_SQUARE,   FF_TRIANGLE,  FF_SINE,     FF_SAW_UP,
                            FF_SAW_DOWN, FF_CUSTOM, FF_GAIN,     FF_AUTOCENTER};

int SetAbs(int fd, uint16_t code, int32_t minimum, int32_t maximum)
{
    uinput_abs_setup setup{};
    setup.code = code;
    setup.absinfo.minimum = minimum;
    setup.absinfo.maximum = maximum;
    setup.absinfo.value = 0;
    if (ioctl(fd, UI_SET_ABSBIT, code) != 0) return -1;
    return ioctl(fd, UI_ABS_SETUP, &setup);
}

// The event node is the child of /sys/devices/virtual/input/<sysname> named event<N>.
void FindNode(VSTICK* stick)
{
    char sysname[64] = {};
    if (ioctl(stick->fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return;
    for (int n = 0; n < 1024; n++) {
        char path[160];
        std::snprintf(path, sizeof path, "/sys/devices/virtual/input/%s/event%d", sysname, n);
        if (access(path, F_OK) == 0) {
            std::snprintf(stick->node, sizeof stick->node, "/dev/input/event%d", n);
            return;
        }
    }
}

} // namespace

const char* vstick_AccessAdvice(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "Making a virtual stick needs write access to /dev/uinput. Install the optional udev rule "
               "70-stickwise-uinput.rules (packaging/ in the source, /usr/share/stickwise/ from the package) to give "
               "the user at the seat that access: sudo cp 70-stickwise-uinput.rules /etc/udev/rules.d/ "
               "&& sudo udevadm control --reload && sudo udevadm trigger --name-match=uinput; or run this "
               "command as root.";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "The kernel's uinput module is not loaded: sudo modprobe uinput (to load it at every start: "
               "echo uinput | sudo tee /etc/modules-load.d/uinput.conf).";
    default:
        return "";
    }
}

int32_t vstick_Create(const char* name, VSTICK* out, char* error)
{
    if (out == nullptr || error == nullptr) {
        errno = EINVAL;
        return -1;
    }
    error[0] = '\0';
    const int fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int saved = errno;
        std::snprintf(error, VSTICK_ERROR_BYTES, "cannot open /dev/uinput: %s. %s", std::strerror(saved),
                      vstick_AccessAdvice(saved));
        errno = saved;
        return -1;
    }
    int status = 0;
    status |= ioctl(fd, UI_SET_EVBIT, EV_KEY);
    status |= ioctl(fd, UI_SET_EVBIT, EV_ABS);
    status |= ioctl(fd, UI_SET_EVBIT, EV_FF);
    for (uint16_t axis : kAxes) status |= SetAbs(fd, axis, -32768, 32767);
    status |= SetAbs(fd, ABS_HAT0X, -1, 1);
    status |= SetAbs(fd, ABS_HAT0Y, -1, 1);
    for (int i = 0; i < VSTICK_BUTTONS; i++) status |= ioctl(fd, UI_SET_KEYBIT, BTN_TRIGGER + i);
    for (uint16_t bit : kFfBits) status |= ioctl(fd, UI_SET_FFBIT, bit);

    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x5357; // "SW"
    setup.id.product = 0x0001;
    setup.id.version = 1;
    std::snprintf(setup.name, sizeof setup.name, "%s", name != nullptr ? name : VSTICK_NAME);
    setup.ff_effects_max = VSTICK_EFFECTS;
    if (status != 0) {
        const int saved = errno;
        std::snprintf(error, VSTICK_ERROR_BYTES, "uinput refused the virtual stick: %s", std::strerror(saved));
        close(fd);
        errno = saved;
        return -1;
    }
    return vstick_Finish(fd, &setup, out, error);
}

int32_t vstick_Finish(int fd, const uinput_setup* setup, VSTICK* out, char* error)
{
    if (setup == nullptr || out == nullptr || error == nullptr) {
        if (fd >= 0) close(fd);
        errno = EINVAL;
        return -1;
    }
    int status = ioctl(fd, UI_DEV_SETUP, setup);
    if (status == 0) status = ioctl(fd, UI_DEV_CREATE);
    if (status != 0) {
        const int saved = errno;
        std::snprintf(error, VSTICK_ERROR_BYTES, "uinput refused the virtual stick: %s", std::strerror(saved));
        close(fd);
        errno = saved;
        return -1;
    }
    *out = VSTICK{};
    out->fd = fd;
    std::snprintf(out->name, sizeof out->name, "%s", setup->name);
    out->effectsMax = static_cast<int32_t>(setup->ff_effects_max);
    out->vendor = setup->id.vendor;
    out->product = setup->id.product;
    FindNode(out);
    return 0;
}

int32_t vstick_Service(VSTICK* stick, const VSTICK_HANDLER* handler)
{
    if (stick == nullptr || stick->fd < 0 || handler == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int32_t handled = 0;
    input_event events[16];
    for (;;) {
        const ssize_t got = read(stick->fd, events, sizeof events);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return handled;
        if (got <= 0 || got % static_cast<ssize_t>(sizeof(input_event)) != 0) return -1;
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); i++) {
            const input_event& event = events[i];
            if (event.type == EV_UINPUT && event.code == UI_FF_UPLOAD) {
                uinput_ff_upload upload{};
                upload.request_id = static_cast<uint32_t>(event.value);
                if (ioctl(stick->fd, UI_BEGIN_FF_UPLOAD, &upload) != 0) continue;
                // ff-core hands over a zeroed old effect for a new upload.
                const bool update = upload.old.type != 0;
                upload.retval = handler->upload != nullptr
                                    ? handler->upload(handler->context, &upload.effect, update ? &upload.old : nullptr)
                                    : 0;
                ioctl(stick->fd, UI_END_FF_UPLOAD, &upload);
                handled++;
            } else if (event.type == EV_UINPUT && event.code == UI_FF_ERASE) {
                uinput_ff_erase erase{};
                erase.request_id = static_cast<uint32_t>(event.value);
                if (ioctl(stick->fd, UI_BEGIN_FF_ERASE, &erase) != 0) continue;
                if (handler->erase != nullptr) handler->erase(handler->context, static_cast<int32_t>(erase.effect_id));
                erase.retval = 0;
                ioctl(stick->fd, UI_END_FF_ERASE, &erase);
                handled++;
            } else if (event.type == EV_FF) {
                if (handler->ff != nullptr) handler->ff(handler->context, event.code, event.value);
                handled++;
            }
        }
        // uinput hands out all it holds when the buffer has room: a short
        // read emptied it, and the owner's poll sees what comes later.
        if (got < static_cast<ssize_t>(sizeof events)) return handled;
    }
}

namespace {

// Writes up to two events and the SYN_REPORT that ends them, in one write.
int32_t WriteReport(VSTICK* stick, const input_event* events, int32_t count)
{
    if (stick == nullptr || stick->fd < 0 || count < 1 || count > 2) return -1;
    input_event report[3]{};
    for (int32_t i = 0; i < count; i++) report[i] = events[i];
    report[count].type = EV_SYN;
    report[count].code = SYN_REPORT;
    const ssize_t bytes = static_cast<ssize_t>(sizeof(input_event)) * (count + 1);
    return write(stick->fd, report, static_cast<size_t>(bytes)) == bytes ? 0 : -1;
}

} // namespace

int32_t vstick_Emit(VSTICK* stick, uint16_t type, uint16_t code, int32_t value)
{
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return WriteReport(stick, &event, 1);
}

int32_t vstick_EmitStick(VSTICK* stick, int32_t x, int32_t y)
{
    input_event events[2]{};
    events[0].type = EV_ABS;
    events[0].code = ABS_X;
    events[0].value = x;
    events[1].type = EV_ABS;
    events[1].code = ABS_Y;
    events[1].value = y;
    return WriteReport(stick, events, 2);
}

void vstick_Destroy(VSTICK* stick)
{
    if (stick == nullptr || stick->fd < 0) return;
    ioctl(stick->fd, UI_DEV_DESTROY);
    close(stick->fd);
    stick->fd = -1;
}

int vstick_UinputAccess(const char* path)
{
    const int fd = open(path != nullptr ? path : "/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

int vstick_WriteFf(int fd, uint16_t code, int32_t value)
{
    input_event event{};
    event.type = EV_FF;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event) ? 0 : -errno;
}
