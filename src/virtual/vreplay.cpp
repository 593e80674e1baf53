#include "virtual/vreplay.h"

#include <linux/input.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "virtual/vdesc.h"
#include "virtual/vtab.h"

namespace {

int64_t NowUs(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Waits until the monotonic time untilUs, in short steps so a stop request is seen.
bool WaitUntil(int64_t untilUs, volatile sig_atomic_t* stop)
{
    for (;;) {
        if (stop != nullptr && *stop != 0) return false;
        const int64_t left = untilUs - NowUs();
        if (left <= 0) return true;
        const int64_t step = left < 50000 ? left : 50000;
        const timespec pause = {0, static_cast<long>(step * 1000)};
        nanosleep(&pause, nullptr);
    }
}

int WriteFf(int fd, uint16_t code, int32_t value)
{
    input_event event{};
    event.type = EV_FF;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event) ? 0 : -1;
}

} // namespace

int32_t vreplay_Run(const REC_RECORDING* recording, const char* node, FILE* out, FILE* err, volatile sig_atomic_t* stop)
{
    if (recording == nullptr || node == nullptr || out == nullptr || err == nullptr) return -1;
    const int fd = open(node, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(err, "stickwise: cannot open %s for force feedback: %s\n", node, std::strerror(errno));
        return -1;
    }
    unsigned long features[(FF_MAX + 1 + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
    int slots = 0;
    if (ioctl(fd, EVIOCGBIT(EV_FF, sizeof features), features) < 0 || ioctl(fd, EVIOCGEFFECTS, &slots) < 0 ||
        slots <= 0) {
        std::fprintf(err, "stickwise: %s is not a force-feedback stick\n", node);
        close(fd);
        return -1;
    }
    int32_t ids[VTAB_SLOTS]; // the stick's id of each recorded slot, -1 for none
    for (int32_t& id : ids) id = -1;
    int32_t refused = 0;
    const int64_t startUs = NowUs();
    const std::vector<REC_EVENT>& events = recording->events;

    for (size_t i = 0; i < events.size(); i++) {
        const REC_EVENT& event = events[i];
        const bool slotEvent =
            event.kind == REC_UPLOAD || event.kind == REC_ERASE || event.kind == REC_PLAY || event.kind == REC_STOP;
        if (slotEvent && (event.id < 0 || event.id >= VTAB_SLOTS)) continue;
        if (event.result != 0) continue; // the recorded device refused it: it did nothing there
        if (event.kind == REC_STOP && i + 1 < events.size() && events[i + 1].kind == REC_ERASE &&
            events[i + 1].id == event.id)
            continue; // the kernel's own stop before the erase: it makes it again
        if (!WaitUntil(startUs + event.us, stop)) break;
        const double seconds = static_cast<double>(event.us) / 1e6;
        int status = 0;
        switch (event.kind) {
        case REC_UPLOAD: {
            ff_effect effect = event.effect;
            if (event.update == 0 && ids[event.id] >= 0) {
                // A new effect where this replay still holds one (its erase was not sent): let it go first.
                ioctl(fd, EVIOCRMFF, ids[event.id]);
                ids[event.id] = -1;
            }
            effect.id = static_cast<int16_t>(ids[event.id]);
            status = ioctl(fd, EVIOCSFF, &effect);
            if (status == 0) ids[event.id] = effect.id;
            const char* type = vdesc_TypeName(effect.type);
            std::fprintf(out, "%10.6f  %-10s slot %d -> id %d  %s\n", seconds, event.update != 0 ? "update" : "upload",
                         event.id, status == 0 ? effect.id : -1, type != nullptr ? type : "unknown type");
            break;
        }
        case REC_ERASE:
            if (ids[event.id] < 0) continue;
            status = ioctl(fd, EVIOCRMFF, ids[event.id]);
            std::fprintf(out, "%10.6f  %-10s slot %d (id %d)\n", seconds, "erase", event.id, ids[event.id]);
            ids[event.id] = -1;
            break;
        case REC_PLAY:
        case REC_STOP:
            if (ids[event.id] < 0) continue; // nothing there to play
            status = WriteFf(fd, static_cast<uint16_t>(ids[event.id]), event.kind == REC_PLAY ? event.value : 0);
            std::fprintf(out, "%10.6f  %-10s slot %d (id %d)\n", seconds, rec_KindName(event.kind), event.id,
                         ids[event.id]);
            break;
        case REC_GAIN:
            status = WriteFf(fd, FF_GAIN, event.value);
            std::fprintf(out, "%10.6f  %-10s %d\n", seconds, "gain", event.value);
            break;
        case REC_AUTOCENTER:
            status = WriteFf(fd, FF_AUTOCENTER, event.value);
            std::fprintf(out, "%10.6f  %-10s %d\n", seconds, "autocentre", event.value);
            break;
        default:
            continue;
        }
        std::fflush(out);
        if (status != 0) {
            refused++;
            std::fprintf(err, "stickwise: %.6f s: the stick refused the %s of slot %d: %s\n", seconds,
                         rec_KindName(event.kind), event.id, std::strerror(errno));
        }
    }

    // Never leave a force behind.
    for (int32_t& id : ids) {
        if (id < 0) continue;
        WriteFf(fd, static_cast<uint16_t>(id), 0);
        ioctl(fd, EVIOCRMFF, id);
        id = -1;
    }
    close(fd);
    return refused == 0 ? 0 : 1;
}
