/*
 * Replays a recording's events through a virtual effect table and reports patterns that drivers
 * handle badly. Each event is first checked against the state its slot had just before it, then
 * applied with vtab_Apply. Totals gathered over the whole run feed the one-axis and gain-each-play
 * checks. The table's state at the last event's time feeds the endless and not-erased checks.
 * Findings are merged per check and slot, sorted by time and appended to the caller's vector.
 */
#include "virtual/lint.h"

#include <algorithm>
#include <cstdio>

#include "virtual/vdesc.h"
#include "virtual/vtab.h"

namespace {

// Indexed by check number; lint_CheckName gives null for any number outside 0 to LINT_CHECK_COUNT
// - 1.
const char* const kCheckNames[LINT_CHECK_COUNT] = {"zero-length",   "endless",    "zero-period", "one-axis",
                                                   "restart",       "not-erased", "slots-full",  "gain-each-play",
                                                   "play-unloaded", "refused"};

// Adds a finding, or counts one more of the same check on the same slot.
LINT_FINDING* Note(std::vector<LINT_FINDING>* found, int32_t check, int64_t us, int32_t id)
{
    // Merges by check and slot only: a repeat keeps the first time and text, raises times and
    // returns null, so the caller writes no new text.
    for (LINT_FINDING& finding : *found)
        if (finding.check == check && finding.id == id) {
            finding.times++;
            return nullptr;
        }
    LINT_FINDING finding;
    finding.check = check;
    finding.us = us;
    finding.id = id;
    found->push_back(finding);
    // The pointer is good only until the next push_back, so every caller fills in the text
    // straight away.
    return &found->back();
}

bool Directed(uint16_t type) { return type == FF_CONSTANT || type == FF_RAMP || type == FF_PERIODIC; }

bool InUse(int32_t state) { return state == VTAB_LOADED || state == VTAB_PLAYING || state == VTAB_STOPPED; }

} // namespace

const char* lint_CheckName(int32_t check)
{
    return check >= 0 && check < LINT_CHECK_COUNT ? kCheckNames[check] : nullptr;
}

int32_t lint_Run(const REC_RECORDING* recording, std::vector<LINT_FINDING>* out)
{
    if (recording == nullptr || out == nullptr) return -1;
    std::vector<LINT_FINDING> found;
    // One table is shared by every call and reset at the start, so two runs must not overlap,
    // whether from two threads or by re-entry.
    static VTAB table; // large: kept off the stack
    table = VTAB{};
    int32_t directed = 0, vertical = 0;
    int64_t firstDirectedUs = 0;
    int32_t gains = 0, plays = 0, playsAfterGain = 0;
    int64_t firstGainUs = 0;
    bool gainSincePlay = false;
    bool full = false;

    for (const REC_EVENT& event : recording->events) {
        // Taken before vtab_Apply, so the checks below see the slot as it was before this event.
        const int32_t before = vtab_StateAt(&table, event.id, event.us);
        LINT_FINDING* finding = nullptr;
        // A refused upload or erase is reported before the switch; the text shows the result with
        // its sign flipped.
        if (event.result != 0 && (event.kind == REC_UPLOAD || event.kind == REC_ERASE)) {
            finding = Note(&found, LINT_REFUSED, event.us, event.id);
            if (finding != nullptr)
                std::snprintf(finding->text, LINT_TEXT_BYTES, "the device refused an %s of slot %d (error %d)",
                              rec_KindName(event.kind), event.id, -event.result);
        }
        switch (event.kind) {
        case REC_UPLOAD: {
            // A refused upload adds no checks and no counts.
            if (event.result != 0) break;
            const ff_effect& effect = event.effect;
            const char* type = vdesc_TypeName(effect.type);
            if (effect.replay.length == 0 && (finding = Note(&found, LINT_ZERO_LENGTH, event.us, event.id)))
                std::snprintf(finding->text, LINT_TEXT_BYTES,
                              "%s effect of length 0: ff-memless and the USB PID driver play it until it is "
                              "stopped; a program may have meant \"nothing\" or forgotten to set it",
                              type != nullptr ? type : "an");
            if (effect.type == FF_PERIODIC && effect.u.periodic.period == 0 &&
                (finding = Note(&found, LINT_ZERO_PERIOD, event.us, event.id)))
                std::snprintf(finding->text, LINT_TEXT_BYTES,
                              "periodic effect with a period of 0 ms: no waveform to play; drivers differ in "
                              "what they make of it");
            // Only an update that hits a playing slot counts as a restart; a first upload or an
            // update of a stopped slot does not.
            if (event.update != 0 && before == VTAB_PLAYING &&
                (finding = Note(&found, LINT_RESTART, event.us, event.id)))
                std::snprintf(finding->text, LINT_TEXT_BYTES,
                              "updated while playing: ff-memless starts the effect anew (delay, envelope and "
                              "length from the beginning)");
            if (Directed(effect.type)) {
                if (directed++ == 0) firstDirectedUs = event.us;
                if (effect.direction == 0x0000 || effect.direction == 0x8000) vertical++;
            }
            break;
        }
        case REC_PLAY:
            if ((before == VTAB_EMPTY || before == VTAB_ERASED) &&
                (finding = Note(&found, LINT_PLAY_UNLOADED, event.us, event.id)))
                std::snprintf(finding->text, LINT_TEXT_BYTES, "played, but the slot holds no effect (%s)",
                              before == VTAB_EMPTY ? "never uploaded" : "erased");
            plays++;
            // A play counts as after a gain when at least one gain came since the previous play.
            // Example: gain, play, gain, play gives 2 gains, 2 plays and 2 plays after a gain, so
            // there is a finding; gain, play, play gives 1 play after a gain and none.
            if (gainSincePlay) playsAfterGain++;
            gainSincePlay = false;
            break;
        case REC_GAIN:
            if (gains++ == 0) firstGainUs = event.us;
            gainSincePlay = true;
            break;
        default:
            break;
        }
        // Applied after the per-event checks, so the next event's state before includes this one.
        vtab_Apply(&table, &event);

        // Counted after the upload is applied, so the slot just filled is included. An effectsMax
        // of 0 or less skips the check, and the full flag limits it to one report per run.
        if (event.kind == REC_UPLOAD && recording->header.effectsMax > 0 && !full) {
            int32_t used = 0;
            for (int32_t id = 0; id < VTAB_SLOTS; id++) used += InUse(table.slots[id].state) ? 1 : 0;
            if (used >= recording->header.effectsMax) {
                full = true;
                finding = Note(&found, LINT_SLOTS_FULL, event.us, -1);
                std::snprintf(finding->text, LINT_TEXT_BYTES,
                              "all %d effect slots in use at once: the next new upload gets ENOSPC (a program "
                              "that never erases runs out)",
                              recording->header.effectsMax);
            }
        }
    }

    // Left/right only is what a wheel wants; up/down only is what no wheel feels.
    if (directed >= 2 && vertical == directed) {
        // Example: directions 0x0000, 0x8000 and 0x0000 give directed 3 and vertical 3, so this is
        // reported; one effect with any other direction, or fewer than two directed effects, means
        // no finding.
        LINT_FINDING* finding = Note(&found, LINT_ONE_AXIS, firstDirectedUs, -1);
        std::snprintf(finding->text, LINT_TEXT_BYTES,
                      "all %d directed effects point up or down (0x0000 / 0x8000): a wheel or a stick's X axis "
                      "feels none of them",
                      directed);
    }
    if (gains >= 2 && plays >= 2 && playsAfterGain == plays) {
        LINT_FINDING* finding = Note(&found, LINT_GAIN_EACH_PLAY, firstGainUs, -1);
        std::snprintf(finding->text, LINT_TEXT_BYTES,
                      "the gain is written before every play (%d gains, %d plays): the user's gain setting is "
                      "overwritten each time",
                      gains, plays);
    }

    // The end state is read at the last event's time; an empty recording uses 0.
    const int64_t endUs = recording->events.empty() ? 0 : recording->events.back().us;
    for (int32_t id = 0; id < VTAB_SLOTS; id++) {
        const int32_t state = vtab_StateAt(&table, id, endUs);
        LINT_FINDING* finding = nullptr;
        if (state == VTAB_PLAYING && (finding = Note(&found, LINT_ENDLESS, endUs, id)))
            std::snprintf(finding->text, LINT_TEXT_BYTES, "still playing when the recording ended (%s)",
                          table.slots[id].effect.replay.length == 0 ? "length 0: no end" : "not yet over");
        // A slot still playing also counts as in use, so it gets both an endless and a not-erased
        // finding.
        if (InUse(state) && (finding = Note(&found, LINT_NOT_ERASED, endUs, id)))
            std::snprintf(finding->text, LINT_TEXT_BYTES, "never erased: still loaded when the recording ended");
    }

    // stable_sort keeps the order of insertion among findings with the same time.
    std::stable_sort(found.begin(), found.end(),
                     [](const LINT_FINDING& a, const LINT_FINDING& b) { return a.us < b.us; });
    // Appended after anything already in out; the return counts only this run's findings.
    for (LINT_FINDING& finding : found) out->push_back(finding);
    return static_cast<int32_t>(found.size());
}
