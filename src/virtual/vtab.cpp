#include "virtual/vtab.h"

namespace {

const char* const kStateNames[] = {"empty", "loaded", "playing", "stopped", "erased"};

bool InRange(int32_t id) { return id >= 0 && id < VTAB_SLOTS; }

} // namespace

const char* vtab_StateName(int32_t state)
{
    return state >= VTAB_EMPTY && state <= VTAB_ERASED ? kStateNames[state] : "unknown";
}

int32_t vtab_StateAt(const VTAB* table, int32_t id, int64_t us)
{
    if (table == nullptr || !InRange(id)) return VTAB_EMPTY;
    const VTAB_SLOT& slot = table->slots[id];
    if (slot.state != VTAB_PLAYING || slot.effect.replay.length == 0) return slot.state;
    const int64_t endUs = slot.playedUs + (static_cast<int64_t>(slot.effect.replay.delay) +
                                           static_cast<int64_t>(slot.count) * slot.effect.replay.length) *
                                              1000;
    return us >= endUs ? VTAB_STOPPED : VTAB_PLAYING;
}

int32_t vtab_Apply(VTAB* table, const REC_EVENT* event)
{
    if (table == nullptr || event == nullptr) return -1;
    switch (event->kind) {
    case REC_GAIN:
        table->gain = event->value;
        return VTAB_EMPTY;
    case REC_AUTOCENTER:
        table->autocenter = event->value;
        return VTAB_EMPTY;
    case REC_END:
    case REC_INPUT:
        return VTAB_EMPTY;
    default:
        break;
    }
    if (!InRange(event->id)) return VTAB_EMPTY;
    VTAB_SLOT& slot = table->slots[event->id];
    const int32_t before = vtab_StateAt(table, event->id, event->us);
    switch (event->kind) {
    case REC_UPLOAD:
        if (event->result != 0) break;
        if (before == VTAB_EMPTY || before == VTAB_ERASED || event->update == 0) {
            slot = VTAB_SLOT{};
            slot.state = VTAB_LOADED;
        }
        slot.effect = event->effect;
        break;
    case REC_ERASE:
        if (event->result == 0) slot.state = VTAB_ERASED;
        break;
    case REC_PLAY:
        if (before == VTAB_EMPTY || before == VTAB_ERASED) break; // nothing to play
        slot.state = VTAB_PLAYING;
        slot.plays++;
        slot.count = event->value;
        slot.playedUs = event->us;
        break;
    case REC_STOP:
        if (before == VTAB_PLAYING) slot.state = VTAB_STOPPED;
        break;
    default:
        break;
    }
    return before;
}
