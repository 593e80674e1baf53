// vlive: one path for every request a program sends (see vlive.h).
#include "virtual/vlive.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "virtual/vdesc.h"

namespace {

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long Percent(int32_t value, int32_t full) { return (static_cast<long>(value) * 100 + full / 2) / full; }

void Show(VLIVE* live, const REC_EVENT* event, int32_t before, const char* note)
{
    if (live->out == nullptr || event->kind == REC_INPUT) return;
    FILE* out = live->out;
    const double seconds = static_cast<double>(event->us) / 1e6;
    char words[VDESC_BYTES];
    switch (event->kind) {
    case REC_UPLOAD:
        vdesc_Effect(&event->effect, words, sizeof words);
        std::fprintf(out, "%10.6f  %-10s slot %-2d  %s%s", seconds, event->update != 0 ? "update" : "upload", event->id,
                     words, event->update != 0 && before == VTAB_PLAYING ? "  [while playing]" : "");
        break;
    case REC_ERASE:
        std::fprintf(out, "%10.6f  %-10s slot %d%s", seconds, "erase", event->id,
                     before == VTAB_PLAYING ? "   (was playing)" : "");
        break;
    case REC_PLAY: {
        const VTAB_SLOT* slot = event->id < VTAB_SLOTS ? &live->table.slots[event->id] : nullptr;
        const char* type = slot != nullptr ? vdesc_TypeName(slot->effect.type) : nullptr;
        std::fprintf(out, "%10.6f  %-10s slot %-2d  %d time%s (%s, play %u)", seconds, "play", event->id, event->value,
                     event->value == 1 ? "" : "s", type != nullptr ? type : "?", slot != nullptr ? slot->plays : 0);
        break;
    }
    case REC_STOP:
        std::fprintf(out, "%10.6f  %-10s slot %d%s", seconds, "stop", event->id,
                     before == VTAB_PLAYING ? "" : "   (was not playing)");
        break;
    case REC_GAIN:
        std::fprintf(out, "%10.6f  %-10s %d (%ld %%)", seconds, "gain", event->value, Percent(event->value, 0xFFFF));
        break;
    case REC_AUTOCENTER:
        std::fprintf(out, "%10.6f  %-10s %d (%ld %%)", seconds, "autocentre", event->value,
                     Percent(event->value, 0xFFFF));
        break;
    default:
        break;
    }
    if (note != nullptr && note[0] != '\0') std::fprintf(out, "  %s", note);
    std::fprintf(out, "\n");
    std::fflush(out);
}

// The one path, at the event's own time.
void Apply(VLIVE* live, const REC_EVENT* event, const char* note)
{
    // The stick moves up to the event first, so a force starts (or stops)
    // when the program asked.
    if (live->moves != 0) vmove_Advance(&live->move, &live->table, event->us);
    const int32_t before = vtab_Apply(&live->table, event);
    Show(live, event, before, note);
    if (live->recording != 0 && rec_Write(&live->writer, event) != 0 && live->recordFailed == 0) {
        live->recordFailed = 1;
        if (live->err != nullptr)
            std::fprintf(live->err, "stickwise: the recording stopped: %s\n", std::strerror(errno));
    }
    if (live->watch != nullptr) live->watch(live->watchContext, event);
}

int32_t OnUpload(void* context, const ff_effect* effect, const ff_effect* old)
{
    REC_EVENT event;
    event.kind = REC_UPLOAD;
    event.id = effect->id;
    event.update = old != nullptr ? 1 : 0;
    event.effect = *effect;
    vlive_Take(static_cast<VLIVE*>(context), &event, nullptr);
    return 0;
}

void OnErase(void* context, int32_t id)
{
    REC_EVENT event;
    event.kind = REC_ERASE;
    event.id = id;
    vlive_Take(static_cast<VLIVE*>(context), &event, nullptr);
}

void OnFf(void* context, int32_t code, int32_t value)
{
    REC_EVENT event;
    event.kind = code == FF_GAIN ? REC_GAIN : code == FF_AUTOCENTER ? REC_AUTOCENTER : value > 0 ? REC_PLAY : REC_STOP;
    event.id = code;
    event.value = value;
    vlive_Take(static_cast<VLIVE*>(context), &event, nullptr);
}

} // namespace

void vlive_Start(VLIVE* live, FILE* out, FILE* err, VSTICK* stick, int32_t moves)
{
    if (live == nullptr) return;
    *live = VLIVE{};
    live->out = out;
    live->err = err;
    live->stick = stick;
    live->moves = moves;
    live->startNs = MonotonicNs();
    vmove_Start(&live->move, 0);
}

void vlive_SetTime(VLIVE* live, int64_t us)
{
    if (live == nullptr) return;
    live->manualClock = 1;
    live->manualUs = us;
}

int32_t vlive_Record(VLIVE* live, const char* path, const REC_HEADER* header)
{
    if (live == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (rec_Create(path, header, &live->writer) != 0) return -1;
    live->recording = 1;
    // One clock for the lines, the table and the recording.
    live->startNs = live->writer.startNs;
    vmove_Start(&live->move, vlive_NowUs(live));
    return 0;
}

int64_t vlive_NowUs(const VLIVE* live)
{
    if (live == nullptr) return 0;
    if (live->manualClock != 0) return live->manualUs;
    if (live->recording != 0) return rec_Now(&live->writer);
    return (MonotonicNs() - live->startNs) / 1000;
}

void vlive_Take(VLIVE* live, REC_EVENT* event, const char* note)
{
    if (live == nullptr || event == nullptr) return;
    event->us = vlive_NowUs(live);
    Apply(live, event, note);
}

void vlive_Show(VLIVE* live, const REC_EVENT* event, const char* note)
{
    if (live == nullptr || event == nullptr) return;
    Apply(live, event, note);
}

void vlive_Feed(VLIVE* live, const REC_EVENT* event)
{
    if (live == nullptr || event == nullptr) return;
    vlive_SetTime(live, event->us);
    Apply(live, event, nullptr);
}

int32_t vlive_Step(VLIVE* live)
{
    if (live == nullptr || live->moves == 0) return 0;
    const int64_t now = vlive_NowUs(live);
    vmove_Advance(&live->move, &live->table, now);
    if (live->move.axis[0] != live->written[0] || live->move.axis[1] != live->written[1]) {
        if (live->stick != nullptr && vstick_EmitStick(live->stick, live->move.axis[0], live->move.axis[1]) != 0)
            return -1;
        live->written[0] = live->move.axis[0];
        live->written[1] = live->move.axis[1];
    }
    return vmove_Busy(&live->move, &live->table, now);
}

VSTICK_HANDLER vlive_Handler(VLIVE* live) { return VSTICK_HANDLER{live, OnUpload, OnErase, OnFf}; }

void vlive_End(VLIVE* live)
{
    if (live == nullptr || live->recording == 0) return;
    REC_EVENT end;
    end.kind = REC_END;
    end.us = rec_Now(&live->writer);
    rec_Write(&live->writer, &end);
    rec_Close(&live->writer);
    live->recording = 0;
}

int32_t vlive_OpenVirtual(VLIVE* live, VSTICK* stick, const char* record, FILE* out, FILE* err, char* error)
{
    if (live == nullptr || stick == nullptr || error == nullptr) return -1;
    vlive_Start(live, out, err, stick, 1);
    if (vstick_Create(nullptr, stick, error) != 0) return -1;
    if (record != nullptr) {
        REC_HEADER header;
        std::snprintf(header.mode, sizeof header.mode, "virtual");
        std::snprintf(header.name, sizeof header.name, "%s", stick->name);
        std::snprintf(header.node, sizeof header.node, "%s", stick->node);
        header.vendor = stick->vendor;
        header.product = stick->product;
        header.effectsMax = stick->effectsMax;
        if (vlive_Record(live, record, &header) != 0) {
            const int why = errno;
            std::snprintf(error, VSTICK_ERROR_BYTES, "cannot write the recording %s: %s", record, std::strerror(why));
            vstick_Destroy(stick);
            errno = why;
            return -1;
        }
    }
    return 0;
}

void vlive_CloseVirtual(VLIVE* live, VSTICK* stick)
{
    vstick_Destroy(stick);
    vlive_End(live);
}
