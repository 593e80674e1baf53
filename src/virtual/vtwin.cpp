#include "virtual/vtwin.h"

#include <linux/uinput.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr size_t kBitsPerLong = 8 * sizeof(unsigned long);

template <size_t N> bool TestBit(const unsigned long (&bits)[N], unsigned int bit)
{
    return bit / kBitsPerLong < N && ((bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL) != 0;
}

// Input event types a joystick's twin passes on; force feedback goes the
// other way, LEDs and sounds have no driver behind the twin.
const uint16_t kInputTypes[] = {EV_KEY, EV_ABS, EV_REL, EV_MSC, EV_SW};

int Fail(char* error, const char* what, int fd, int twinFd)
{
    const int saved = errno;
    std::snprintf(error, VSTICK_ERROR_BYTES, "%s: %s", what, std::strerror(saved));
    if (twinFd >= 0) close(twinFd);
    if (fd >= 0) close(fd);
    errno = saved;
    return -1;
}

// Sets the twin's bits of event type (UI_SET_*BIT request) from the real
// stick's; ABS axes get their absinfo too.
int CopyCodes(int realFd, int twinFd, uint16_t type)
{
    unsigned long bits[(KEY_MAX + kBitsPerLong) / kBitsPerLong] = {};
    if (ioctl(realFd, EVIOCGBIT(type, sizeof bits), bits) < 0) return -1;
    unsigned long request = 0;
    unsigned int last = 0;
    switch (type) {
    case EV_KEY:
        request = UI_SET_KEYBIT;
        last = KEY_MAX;
        break;
    case EV_REL:
        request = UI_SET_RELBIT;
        last = REL_MAX;
        break;
    case EV_ABS:
        request = UI_SET_ABSBIT;
        last = ABS_MAX;
        break;
    case EV_MSC:
        request = UI_SET_MSCBIT;
        last = MSC_MAX;
        break;
    case EV_SW:
        request = UI_SET_SWBIT;
        last = SW_MAX;
        break;
    case EV_FF:
        request = UI_SET_FFBIT;
        last = FF_MAX;
        break;
    default:
        return 0;
    }
    int status = 0;
    for (unsigned int code = 0; code <= last; code++) {
        if (!TestBit(bits, code)) continue;
        if (type == EV_FF && code == FF_CUSTOM) continue; // its samples cannot follow (see vtwin.h)
        if (type == EV_ABS) {
            uinput_abs_setup setup{};
            setup.code = static_cast<uint16_t>(code);
            if (ioctl(realFd, EVIOCGABS(code), &setup.absinfo) < 0) return -1;
            status |= ioctl(twinFd, request, code);
            status |= ioctl(twinFd, UI_ABS_SETUP, &setup);
        } else {
            status |= ioctl(twinFd, request, code);
        }
    }
    return status;
}

int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Opens the twin's own node to read back the force feedback programs write
// to it, and nothing else (EVIOCSMASK: EV_SYN always passes, empty reports
// are dropped). Gives the descriptor, -1 when the node cannot be read.
int OpenEchoes(const VSTICK* stick)
{
    if (stick->node[0] == '\0') return -1;
    const int fd = open(stick->node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    unsigned long types[(EV_MAX + kBitsPerLong) / kBitsPerLong] = {};
    types[EV_FF / kBitsPerLong] |= 1UL << (EV_FF % kBitsPerLong);
    input_mask mask{};
    mask.type = 0;
    mask.codes_size = sizeof types;
    mask.codes_ptr = reinterpret_cast<uintptr_t>(types);
    if (ioctl(fd, EVIOCSMASK, &mask) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Lets out the force feedback programs wrote to the twin (the input core
// passes it to readers at the next SYN_REPORT; an empty one shows nobody
// anything) and counts the stops among it. Nothing when the twin is in the
// middle of a report or cannot read its node.
void ReadEchoes(VTWIN* twin)
{
    if (twin->echoFd < 0 || twin->midPacket != 0) return;
    const input_event report = {{0, 0}, EV_SYN, SYN_REPORT, 0};
    if (write(twin->twin.fd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) return;
    input_event echoes[32];
    for (;;) {
        const ssize_t got = read(twin->echoFd, echoes, sizeof echoes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) { // revoked or gone: hold every stop from now on
            close(twin->echoFd);
            twin->echoFd = -1;
            return;
        }
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); i++) {
            const input_event& echo = echoes[i];
            if (echo.type == EV_FF && echo.value == 0 && echo.code < VTWIN_SLOTS && twin->stopEchoes[echo.code] < 255)
                twin->stopEchoes[echo.code]++;
        }
        if (static_cast<size_t>(got) < sizeof echoes) return;
    }
}

// Sends the held stops except the one of slot keep (-1: all).
void SendHeldStops(VTWIN* twin, int32_t keep)
{
    if (twin->stopsHeld == 0) return;
    for (int32_t slot = 0; slot < VTWIN_SLOTS; slot++) {
        if (twin->stopHeld[slot] == 0 || slot == keep) continue;
        twin->stopHeld[slot] = 0;
        twin->stopsHeld--;
        if (twin->realIds[slot] >= 0) vstick_WriteFf(twin->realFd, static_cast<uint16_t>(twin->realIds[slot]), 0);
    }
}

} // namespace

int32_t vtwin_Create(const char* realNode, VTWIN* out, char* error)
{
    if (realNode == nullptr || out == nullptr || error == nullptr) {
        errno = EINVAL;
        return -1;
    }
    error[0] = '\0';
    *out = VTWIN{};
    for (int32_t& id : out->realIds) id = -1;
    const int realFd = open(realNode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (realFd < 0) {
        const int saved = errno;
        std::snprintf(error, VSTICK_ERROR_BYTES, "cannot open %.64s: %s%s", realNode, std::strerror(saved),
                      saved == EACCES ? " (the stick's node needs read and write access; see stickwise --check)" : "");
        errno = saved;
        return -1;
    }
    char name[UINPUT_MAX_NAME_SIZE] = "";
    input_id ids{};
    unsigned long types[(EV_MAX + kBitsPerLong) / kBitsPerLong] = {};
    int effects = 0;
    if (ioctl(realFd, EVIOCGNAME(sizeof name - 1), name) < 0 || ioctl(realFd, EVIOCGID, &ids) < 0 ||
        ioctl(realFd, EVIOCGBIT(0, sizeof types), types) < 0)
        return Fail(error, "cannot read the stick's abilities", realFd, -1);
    if (TestBit(types, EV_FF) && ioctl(realFd, EVIOCGEFFECTS, &effects) < 0) effects = 0;

    const int twinFd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (twinFd < 0) {
        const int saved = errno;
        std::snprintf(error, VSTICK_ERROR_BYTES, "cannot open /dev/uinput: %s. %s", std::strerror(saved),
                      vstick_AccessAdvice(saved));
        close(realFd);
        errno = saved;
        return -1;
    }
    int status = 0;
    for (uint16_t type : kInputTypes) {
        if (!TestBit(types, type)) continue;
        status |= ioctl(twinFd, UI_SET_EVBIT, type);
        status |= CopyCodes(realFd, twinFd, type);
    }
    if (effects > 0) {
        status |= ioctl(twinFd, UI_SET_EVBIT, EV_FF);
        status |= CopyCodes(realFd, twinFd, EV_FF);
    }
    unsigned long properties[(INPUT_PROP_MAX + kBitsPerLong) / kBitsPerLong] = {};
    if (ioctl(realFd, EVIOCGPROP(sizeof properties), properties) >= 0)
        for (unsigned int property = 0; property <= INPUT_PROP_MAX; property++)
            if (TestBit(properties, property)) status |= ioctl(twinFd, UI_SET_PROPBIT, property);
    if (status != 0) return Fail(error, "uinput refused the twin's abilities", realFd, twinFd);

    uinput_setup setup{};
    setup.id = ids;
    // The mark stays whole; a long name gives way to it.
    const int room = static_cast<int>(sizeof setup.name) - 1 - static_cast<int>(std::strlen(VTWIN_MARK));
    std::snprintf(setup.name, sizeof setup.name, "%.*s%s", room, name, VTWIN_MARK);
    out->slots = effects < VTWIN_SLOTS ? effects : VTWIN_SLOTS;
    setup.ff_effects_max = static_cast<uint32_t>(out->slots);
    if (vstick_Finish(twinFd, &setup, &out->twin, error) != 0) {
        const int saved = errno;
        close(realFd);
        errno = saved;
        return -1;
    }
    if (ioctl(realFd, EVIOCGRAB, 1) != 0) {
        const int saved = errno;
        std::snprintf(error, VSTICK_ERROR_BYTES, "cannot take %.64s for the twin alone: %s (another program holds it)",
                      realNode, std::strerror(saved));
        vstick_Destroy(&out->twin);
        close(realFd);
        errno = saved;
        return -1;
    }
    out->realFd = realFd;
    out->echoFd = OpenEchoes(&out->twin); // udev may not have given access yet: tried again at the first upload
    std::snprintf(out->realNode, sizeof out->realNode, "%s", realNode);
    std::snprintf(out->realName, sizeof out->realName, "%s", name);
    return 0;
}

int32_t vtwin_ForwardInput(VTWIN* twin, void (*seen)(void* context, const input_event* event), void* context)
{
    if (twin == nullptr || twin->realFd < 0 || twin->twin.fd < 0) {
        errno = EINVAL;
        return -1;
    }
    int32_t passed = 0;
    for (;;) {
        const ssize_t got = read(twin->realFd, twin->batch, sizeof twin->batch);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return passed;
        if (got <= 0) {
            if (got == 0) errno = ENODEV;
            return -1;
        }
        // The input core hands every EV_FF written to the real stick to its
        // readers too: passed back to the twin, each would come round as a
        // request again. uinput stamps each event itself and drops any type
        // the twin lacks.
        size_t count = 0;
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); i++)
            if (twin->batch[i].type != EV_FF && twin->batch[i].type != EV_FF_STATUS)
                twin->batch[count++] = twin->batch[i];
        if (count > 0) {
            if (write(twin->twin.fd, twin->batch, count * sizeof(input_event)) < 0) return -1;
            const input_event& last = twin->batch[count - 1];
            twin->midPacket = last.type == EV_SYN && last.code == SYN_REPORT ? 0 : 1;
            passed += static_cast<int32_t>(count);
            if (seen != nullptr)
                for (size_t i = 0; i < count; i++)
                    if (twin->batch[i].type != EV_SYN) seen(context, &twin->batch[i]);
        }
        // evdev hands out whole reports only, and all it holds when the
        // buffer has room: a short read emptied it.
        if (static_cast<size_t>(got) < sizeof twin->batch) return passed;
    }
}

int32_t vtwin_Upload(VTWIN* twin, const ff_effect* effect, const ff_effect* old)
{
    if (twin == nullptr || effect == nullptr || twin->realFd < 0) return -EINVAL;
    const int32_t slot = effect->id;
    if (slot < 0 || slot >= VTWIN_SLOTS) return -EINVAL;
    SendHeldStops(twin, -1);
    if (old == nullptr) {
        if (twin->echoFd < 0 && twin->echoTried == 0) {
            twin->echoTried = 1;
            twin->echoFd = OpenEchoes(&twin->twin);
        }
        // A stop a program sent to the empty slot is no stop of this effect.
        ReadEchoes(twin);
        twin->stopEchoes[slot] = 0;
        if (twin->realIds[slot] >= 0) vtwin_Erase(twin, slot); // a leftover: start afresh
    }
    ff_effect real = *effect;
    real.id = static_cast<int16_t>(twin->realIds[slot]);
    if (ioctl(twin->realFd, EVIOCSFF, &real) != 0) return -errno;
    twin->realIds[slot] = real.id;
    return 0;
}

int32_t vtwin_Erase(VTWIN* twin, int32_t slot)
{
    if (twin == nullptr || slot < 0 || slot >= VTWIN_SLOTS) return -EINVAL;
    SendHeldStops(twin, slot);
    if (twin->stopHeld[slot] != 0) { // the real stick's erase stops it
        twin->stopHeld[slot] = 0;
        twin->stopsHeld--;
    }
    twin->stopEchoes[slot] = 0;
    if (twin->realIds[slot] < 0) return -EINVAL;
    const int32_t status = ioctl(twin->realFd, EVIOCRMFF, twin->realIds[slot]) == 0 ? 0 : -errno;
    twin->realIds[slot] = -1;
    return status;
}

int32_t vtwin_Ff(VTWIN* twin, int32_t code, int32_t value)
{
    if (twin == nullptr || twin->realFd < 0) return -EINVAL;
    const bool slotStop = value == 0 && code >= 0 && code < VTWIN_SLOTS && code != FF_GAIN && code != FF_AUTOCENTER;
    if (slotStop && twin->realIds[code] >= 0) {
        if (twin->stopEchoes[code] == 0) ReadEchoes(twin);
        // Read back: a program sent it, and nothing follows it.
        if (twin->stopEchoes[code] > 0) {
            twin->stopEchoes[code]--;
            twin->echoBlind = 0;
            SendHeldStops(twin, -1);
            return vstick_WriteFf(twin->realFd, static_cast<uint16_t>(twin->realIds[code]), 0);
        }
        // Only the last stop can be the kernel's own before an erase: an
        // earlier one held for the same slot was the program's.
        if (twin->stopHeld[code] != 0)
            return vstick_WriteFf(twin->realFd, static_cast<uint16_t>(twin->realIds[code]), 0);
        twin->stopHeld[code] = 1;
        if (twin->stopsHeld++ == 0)
            twin->holdEndNs =
                NowNs() + (twin->echoFd >= 0 && twin->echoBlind == 0 ? VTWIN_HOLD_NS : VTWIN_BLIND_HOLD_NS);
        return 0;
    }
    SendHeldStops(twin, -1);
    if (code == FF_GAIN || code == FF_AUTOCENTER)
        return vstick_WriteFf(twin->realFd, static_cast<uint16_t>(code), value);
    if (code < 0 || code >= VTWIN_SLOTS || twin->realIds[code] < 0) return -EINVAL;
    return vstick_WriteFf(twin->realFd, static_cast<uint16_t>(twin->realIds[code]), value);
}

int64_t vtwin_HoldLeftNs(const VTWIN* twin, int64_t nowNs)
{
    if (twin == nullptr || twin->stopsHeld == 0) return -1;
    return twin->holdEndNs > nowNs ? twin->holdEndNs - nowNs : 0;
}

int32_t vtwin_FlushStops(VTWIN* twin)
{
    if (twin == nullptr) return 0;
    const int32_t held = twin->stopsHeld;
    SendHeldStops(twin, -1);
    if (held > 0) twin->echoBlind = 1; // no erase came: the stop was a program's, unseen
    return held;
}

int32_t vtwin_RealId(const VTWIN* twin, int32_t slot)
{
    return twin != nullptr && slot >= 0 && slot < VTWIN_SLOTS ? twin->realIds[slot] : -1;
}

void vtwin_Destroy(VTWIN* twin)
{
    if (twin == nullptr) return;
    if (twin->realFd >= 0) {
        for (int32_t slot = 0; slot < VTWIN_SLOTS; slot++) {
            if (twin->realIds[slot] < 0) continue;
            vstick_WriteFf(twin->realFd, static_cast<uint16_t>(twin->realIds[slot]), 0);
            vtwin_Erase(twin, slot);
        }
        ioctl(twin->realFd, EVIOCGRAB, 0);
        if (twin->echoFd >= 0) close(twin->echoFd);
        twin->echoFd = -1;
        close(twin->realFd); // the kernel lets go of anything of ours still loaded
        twin->realFd = -1;
    }
    vstick_Destroy(&twin->twin);
}
