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
#include "virtual/vlive.h"
#include "virtual/vmove.h"
#include "virtual/vstick.h"
#include "virtual/vtab.h"

namespace {

int64_t NowUs(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Where a replay goes: a stick's event node, or the simulated stick's
// model in this process. Each call gives 0 or -1 with errno set.
struct Target {
    void* context;
    // Uploads effect (effect->id: the target's id, -1 for a new one; set on success).
    int (*upload)(void* context, ff_effect* effect, int32_t update);
    int (*erase)(void* context, int32_t id);
    // An EV_FF write: an id with 0 stop / n plays, FF_GAIN or FF_AUTOCENTER.
    int (*ff)(void* context, uint16_t code, int32_t value);
    // Called while waiting, at most every kIdleUs: the model moves its
    // stick. Gives 1 while it still moves.
    int (*idle)(void* context);
};

constexpr int64_t kIdleUs = VMOVE_STEP_MS * 1000;
constexpr int64_t kFollowUs = 8000000;

// Waits until the monotonic time untilUs, in short steps so a stop request
// is seen and the target's idle work runs.
bool WaitUntil(int64_t untilUs, volatile sig_atomic_t* stop, const Target* target)
{
    for (;;) {
        if (stop != nullptr && *stop != 0) return false;
        if (target->idle != nullptr) target->idle(target->context);
        const int64_t left = untilUs - NowUs();
        if (left <= 0) return true;
        const int64_t most = target->idle != nullptr ? kIdleUs : 50000;
        const int64_t step = left < most ? left : most;
        const timespec pause = {0, static_cast<long>(step * 1000)};
        nanosleep(&pause, nullptr);
    }
}

// ---- an event node ------------------------------------------------------------

int NodeUpload(void* context, ff_effect* effect, int32_t)
{
    return ioctl(*static_cast<int*>(context), EVIOCSFF, effect) < 0 ? -1 : 0;
}

int NodeErase(void* context, int32_t id) { return ioctl(*static_cast<int*>(context), EVIOCRMFF, id) < 0 ? -1 : 0; }

int NodeFf(void* context, uint16_t code, int32_t value)
{
    return vstick_WriteFf(*static_cast<int*>(context), code, value) == 0 ? 0 : -1; // errno stays set
}

// ---- the simulated stick's model ------------------------------------------------

struct Model {
    VLIVE live; // no device: the force model and the handle only
    FILE* out = nullptr;
    int32_t shown[2] = {0, 0}; // the stick position last printed
    int64_t shownUs = 0;
};

void ModelTake(Model* model, int32_t kind, int32_t id, int32_t value)
{
    REC_EVENT event;
    event.kind = kind;
    event.id = id;
    event.value = value;
    vlive_Take(&model->live, &event, nullptr);
}

int ModelUpload(void* context, ff_effect* effect, int32_t update)
{
    Model* model = static_cast<Model*>(context);
    REC_EVENT event;
    event.kind = REC_UPLOAD;
    event.id = effect->id;
    event.update = update;
    event.effect = *effect;
    vlive_Take(&model->live, &event, nullptr);
    return 0;
}

int ModelErase(void* context, int32_t id)
{
    ModelTake(static_cast<Model*>(context), REC_ERASE, id, 0);
    return 0;
}

int ModelFf(void* context, uint16_t code, int32_t value)
{
    Model* model = static_cast<Model*>(context);
    if (code == FF_GAIN)
        ModelTake(model, REC_GAIN, 0, value);
    else if (code == FF_AUTOCENTER)
        ModelTake(model, REC_AUTOCENTER, 0, value);
    else
        ModelTake(model, value > 0 ? REC_PLAY : REC_STOP, code, value);
    return 0;
}

// Moves the stick to now (a resting stick with nothing playing takes no
// steps); prints where it is at most ten times a second while it moves, and
// once where it came to rest. Gives 1 while it moves.
int ModelIdle(void* context)
{
    Model* model = static_cast<Model*>(context);
    const int busy = vlive_Step(&model->live) > 0 ? 1 : 0;
    const int64_t now = vlive_NowUs(&model->live);
    const int32_t* axis = model->live.move.axis;
    const bool moved = axis[0] != model->shown[0] || axis[1] != model->shown[1];
    if (!moved || (busy != 0 && now - model->shownUs < 100000)) return busy;
    std::fprintf(model->out, "%10.6f  %-10s X %+6.1f %%  Y %+6.1f %%%s\n", static_cast<double>(now) / 1e6, "stick",
                 axis[0] * 100.0 / 32767.0, axis[1] * 100.0 / 32767.0, busy != 0 ? "" : "  (at rest)");
    std::fflush(model->out);
    model->shown[0] = axis[0];
    model->shown[1] = axis[1];
    model->shownUs = now;
    return busy;
}

// ---- the replay -------------------------------------------------------------------

// Plays recording onto target with its timing; every effect the replay left
// is stopped and erased at the end. Gives the number of refusals.
int32_t Play(const REC_RECORDING* recording, const Target* target, int32_t keepSlots, FILE* out, FILE* err,
             volatile sig_atomic_t* stop)
{
    int32_t ids[VTAB_SLOTS]; // the target's id of each recorded slot, -1 for none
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
        if (!WaitUntil(startUs + event.us, stop, target)) break;
        const double seconds = static_cast<double>(event.us) / 1e6;
        int status = 0;
        switch (event.kind) {
        case REC_UPLOAD: {
            ff_effect effect = event.effect;
            if (event.update == 0 && ids[event.id] >= 0) {
                // A new effect where this replay still holds one (its erase was not sent): let it go first.
                target->erase(target->context, ids[event.id]);
                ids[event.id] = -1;
            }
            effect.id = static_cast<int16_t>(keepSlots != 0 ? event.id : ids[event.id]);
            status = target->upload(target->context, &effect, event.update);
            if (status == 0) ids[event.id] = effect.id;
            const char* type = vdesc_TypeName(effect.type);
            std::fprintf(out, "%10.6f  %-10s slot %d -> id %d  %s\n", seconds, event.update != 0 ? "update" : "upload",
                         event.id, status == 0 ? effect.id : -1, type != nullptr ? type : "unknown type");
            break;
        }
        case REC_ERASE:
            if (ids[event.id] < 0) continue;
            status = target->erase(target->context, ids[event.id]);
            std::fprintf(out, "%10.6f  %-10s slot %d (id %d)\n", seconds, "erase", event.id, ids[event.id]);
            ids[event.id] = -1;
            break;
        case REC_PLAY:
        case REC_STOP:
            if (ids[event.id] < 0) continue; // nothing there to play
            status = target->ff(target->context, static_cast<uint16_t>(ids[event.id]),
                                event.kind == REC_PLAY ? event.value : 0);
            std::fprintf(out, "%10.6f  %-10s slot %d (id %d)\n", seconds, rec_KindName(event.kind), event.id,
                         ids[event.id]);
            break;
        case REC_GAIN:
            status = target->ff(target->context, FF_GAIN, event.value);
            std::fprintf(out, "%10.6f  %-10s %d\n", seconds, "gain", event.value);
            break;
        case REC_AUTOCENTER:
            status = target->ff(target->context, FF_AUTOCENTER, event.value);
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
        target->ff(target->context, static_cast<uint16_t>(id), 0);
        target->erase(target->context, id);
        id = -1;
    }
    return refused;
}

} // namespace

int32_t vreplay_Run(const REC_RECORDING* recording, const char* node, FILE* out, FILE* err, volatile sig_atomic_t* stop)
{
    if (recording == nullptr || node == nullptr || out == nullptr || err == nullptr) return -1;
    int fd = open(node, O_RDWR | O_CLOEXEC);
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
    const Target target = {&fd, NodeUpload, NodeErase, NodeFf, nullptr};
    const int32_t refused = Play(recording, &target, 0, out, err, stop);
    close(fd);
    return refused == 0 ? 0 : 1;
}

int32_t vreplay_RunSimulated(const REC_RECORDING* recording, FILE* out, FILE* err, volatile sig_atomic_t* stop)
{
    if (recording == nullptr || out == nullptr || err == nullptr) return -1;
    static Model model; // holds the effect table: kept off the stack
    model = Model{};
    model.out = out;
    vlive_Start(&model.live, nullptr, err, nullptr, 1);
    const Target target = {&model, ModelUpload, ModelErase, ModelFf, ModelIdle};
    const int32_t refused = Play(recording, &target, 1, out, err, stop);
    // Follow the stick back to rest (at most kFollowUs) so its way home shows.
    const int64_t until = NowUs() + kFollowUs;
    while (ModelIdle(&model) != 0 && (stop == nullptr || *stop == 0) && NowUs() < until) {
        const timespec pause = {0, static_cast<long>(kIdleUs * 1000)};
        nanosleep(&pause, nullptr);
    }
    return refused == 0 ? 0 : 1;
}
