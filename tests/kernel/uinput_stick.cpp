#include "uinput_stick.h"

#include <linux/uinput.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void set_abs(int fd, int code, int min, int max)
{
    uinput_abs_setup setup{};
    setup.code = static_cast<uint16_t>(code);
    setup.absinfo.minimum = min;
    setup.absinfo.maximum = max;
    setup.absinfo.value = min + (max - min) / 2;
    ioctl(fd, UI_SET_ABSBIT, code);
    ioctl(fd, UI_ABS_SETUP, &setup);
}

void record(UINPUT_STICK* stick, const UINPUT_FF_RECORD& r)
{
    std::lock_guard<std::mutex> guard(stick->lock);
    stick->records.push_back(r);
    stick->changed.notify_all();
}

// Answers upload and erase requests and logs EV_FF writes until stopped.
void serve(UINPUT_STICK* stick)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(stick->lock);
            if (stick->stopping) return;
        }
        pollfd p{stick->fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        input_event ev{};
        if (read(stick->fd, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev)) continue;
        if (ev.type == EV_UINPUT && ev.code == UI_FF_UPLOAD) {
            uinput_ff_upload up{};
            up.request_id = static_cast<uint32_t>(ev.value);
            if (ioctl(stick->fd, UI_BEGIN_FF_UPLOAD, &up) != 0) continue;
            UINPUT_FF_RECORD r{UINPUT_FF_RECORD::UPLOAD, up.effect, up.old, up.effect.id, 0};
            up.retval = stick->upload_error ? -stick->upload_error(up.effect) : 0;
            ioctl(stick->fd, UI_END_FF_UPLOAD, &up);
            record(stick, r);
        } else if (ev.type == EV_UINPUT && ev.code == UI_FF_ERASE) {
            uinput_ff_erase er{};
            er.request_id = static_cast<uint32_t>(ev.value);
            if (ioctl(stick->fd, UI_BEGIN_FF_ERASE, &er) != 0) continue;
            UINPUT_FF_RECORD r{UINPUT_FF_RECORD::ERASE, {}, {}, static_cast<int>(er.effect_id), 0};
            er.retval = 0;
            ioctl(stick->fd, UI_END_FF_ERASE, &er);
            record(stick, r);
        } else if (ev.type == EV_FF) {
            record(stick, UINPUT_FF_RECORD{UINPUT_FF_RECORD::PLAY, {}, {}, ev.code, ev.value});
        }
    }
}

} // namespace

UINPUT_STICK* uinput_stick_Create(const UINPUT_STICK_CONFIG& config)
{
    int fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "uinput: cannot open /dev/uinput: %s\n", std::strerror(errno));
        return nullptr;
    }
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_EVBIT, EV_ABS);
    set_abs(fd, ABS_X, 0, 1023);
    set_abs(fd, ABS_Y, -512, 511);
    if (config.all_axes) {
        set_abs(fd, ABS_Z, 0, 255);
        set_abs(fd, ABS_RZ, -127, 127);
        set_abs(fd, ABS_THROTTLE, 0, 100);
        set_abs(fd, ABS_RUDDER, 0, 4095);
        for (int code = ABS_HAT0X; code <= ABS_HAT1Y; ++code) set_abs(fd, code, -1, 1);
    }
    for (int i = 0; i < config.buttons; ++i) {
        int code = i < 16 ? BTN_TRIGGER + i : BTN_SOUTH + (i - 16);
        ioctl(fd, UI_SET_KEYBIT, code);
    }
    if (config.ff_effects_max > 0) {
        ioctl(fd, UI_SET_EVBIT, EV_FF);
        for (int code : config.ff_codes) ioctl(fd, UI_SET_FFBIT, code);
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = config.vendor;
    setup.id.product = config.product;
    setup.id.version = config.version;
    std::snprintf(setup.name, sizeof setup.name, "%s", config.name.c_str());
    setup.ff_effects_max = static_cast<uint32_t>(config.ff_effects_max);
    if (!config.phys.empty()) ioctl(fd, UI_SET_PHYS, config.phys.c_str());
    if (ioctl(fd, UI_DEV_SETUP, &setup) != 0 || ioctl(fd, UI_DEV_CREATE) != 0) {
        std::fprintf(stderr, "uinput: cannot create '%s': %s\n", config.name.c_str(), std::strerror(errno));
        close(fd);
        return nullptr;
    }
    auto* stick = new UINPUT_STICK;
    stick->fd = fd;
    stick->upload_error = config.upload_error;
    char sysname[64] = {};
    if (ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) >= 0) {
        // The event node is the one child of /sys/devices/virtual/input/<sysname>
        // named event<N>.
        for (int n = 0; n < 64 && stick->event_node.empty(); ++n) {
            char path[160];
            std::snprintf(path, sizeof path, "/sys/devices/virtual/input/%s/event%d", sysname, n);
            if (access(path, F_OK) == 0) stick->event_node = "/dev/input/event" + std::to_string(n);
        }
    }
    stick->server = std::thread(serve, stick);
    return stick;
}

void uinput_stick_Destroy(UINPUT_STICK* stick)
{
    if (stick == nullptr) return;
    // The thread keeps answering until the device is gone, in case the
    // kernel still asks for an erase while it goes.
    ioctl(stick->fd, UI_DEV_DESTROY);
    {
        std::lock_guard<std::mutex> guard(stick->lock);
        stick->stopping = true;
    }
    stick->server.join();
    close(stick->fd);
    delete stick;
}

int uinput_stick_Emit(UINPUT_STICK* stick, int type, int code, int value)
{
    if (stick == nullptr) return -1;
    input_event ev[2]{};
    ev[0].type = static_cast<uint16_t>(type);
    ev[0].code = static_cast<uint16_t>(code);
    ev[0].value = value;
    ev[1].type = EV_SYN;
    ev[1].code = SYN_REPORT;
    return write(stick->fd, ev, sizeof ev) == static_cast<ssize_t>(sizeof ev) ? 0 : -1;
}

int uinput_stick_WaitFor(UINPUT_STICK* stick, const std::function<bool(const std::vector<UINPUT_FF_RECORD>&)>& done)
{
    if (stick == nullptr) return -1;
    std::unique_lock<std::mutex> guard(stick->lock);
    bool ok = stick->changed.wait_for(guard, std::chrono::seconds(2), [&] { return done(stick->records); });
    return ok ? 0 : -1;
}

std::vector<UINPUT_FF_RECORD> uinput_stick_Records(UINPUT_STICK* stick)
{
    if (stick == nullptr) return {};
    std::lock_guard<std::mutex> guard(stick->lock);
    return stick->records;
}

void uinput_stick_ClearRecords(UINPUT_STICK* stick)
{
    if (stick == nullptr) return;
    std::lock_guard<std::mutex> guard(stick->lock);
    stick->records.clear();
}
