/*
 * Lines up the force-feedback events of two recordings and prints how they differ. Input events
 * are dropped first. Align then pairs the events that SameSlot accepts, using a longest-common-run
 * table or, for very long recordings, a greedy walk. rdiff_Run prints each unpaired event with its
 * own description, and each paired event whose Changes text is not empty. The Steps hold pointers
 * into the filtered vectors, so those vectors must outlive the steps.
 */
#include "virtual/rdiff.h"

#include <cstring>
#include <string>
#include <vector>

#include "virtual/vdesc.h"

namespace {

// Above this many cells the alignment goes greedily (no table).
constexpr size_t kMaxCells = 16u * 1024u * 1024u;

// Events that may be lined up: same kind and slot (an upload also of the same type).
bool SameSlot(const REC_EVENT& a, const REC_EVENT& b)
{
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case REC_UPLOAD:
        return a.id == b.id && a.effect.type == b.effect.type;
    case REC_ERASE:
    case REC_PLAY:
    case REC_STOP:
        return a.id == b.id;
    default:
        // Gain, autocenter and end events pair with any event of their kind whatever their value;
        // a differing value is then reported by Changes.
        return true;
    }
}

std::string Describe(const REC_EVENT& event)
{
    char text[VDESC_BYTES + 64];
    char words[VDESC_BYTES];
    switch (event.kind) {
    case REC_UPLOAD:
        vdesc_Effect(&event.effect, words, sizeof words);
        std::snprintf(text, sizeof text, "%s slot %d  %s", event.update != 0 ? "update" : "upload", event.id, words);
        break;
    case REC_ERASE:
        std::snprintf(text, sizeof text, "erase slot %d", event.id);
        break;
    case REC_PLAY:
        std::snprintf(text, sizeof text, "play slot %d, %d time(s)", event.id, event.value);
        break;
    case REC_STOP:
        std::snprintf(text, sizeof text, "stop slot %d", event.id);
        break;
    case REC_GAIN:
    case REC_AUTOCENTER:
        std::snprintf(text, sizeof text, "%s %d", rec_KindName(event.kind), event.value);
        break;
    default:
        std::snprintf(text, sizeof text, "%s", rec_KindName(event.kind));
        break;
    }
    return text;
}

// The words of an effect cut at ", " and "; " into its fields.
std::vector<std::string> Fields(const REC_EVENT& event)
{
    std::vector<std::string> fields;
    char words[VDESC_BYTES];
    vdesc_Effect(&event.effect, words, sizeof words);
    const char* start = words;
    // The type ("periodic sine") is a field of its own.
    const char* colon = std::strstr(words, ": ");
    if (colon != nullptr) {
        fields.emplace_back(words, static_cast<size_t>(colon - words));
        start = colon + 2;
    }
    for (const char* at = start;; at++) {
        if (*at == '\0' || ((*at == ',' || *at == ';') && at[1] == ' ')) {
            fields.emplace_back(start, static_cast<size_t>(at - start));
            if (*at == '\0') break;
            start = at + 2;
            // This skips the separator's second character; together with the loop's own increment,
            // both characters are passed.
            at++;
        }
    }
    return fields;
}

// What differs between two lined-up events; empty when nothing does.
std::string Changes(const REC_EVENT& a, const REC_EVENT& b)
{
    std::string changes;
    if (a.kind == REC_UPLOAD) {
        if (a.update != b.update) changes += a.update != 0 ? "update -> new upload" : "new upload -> update";
        if (a.result != b.result)
            changes += (changes.empty() ? "" : "; ") + std::string("answer ") + std::to_string(a.result) + " -> " +
                       std::to_string(b.result);
        const std::vector<std::string> fieldsA = Fields(a), fieldsB = Fields(b);
        // Only positions present in both lists are compared, so extra trailing fields of the
        // longer effect are not reported.
        for (size_t i = 0; i < fieldsA.size() && i < fieldsB.size(); i++)
            if (fieldsA[i] != fieldsB[i]) changes += (changes.empty() ? "" : "; ") + fieldsA[i] + " -> " + fieldsB[i];
    } else if (a.value != b.value || a.result != b.result) {
        changes = Describe(a) + " -> " + Describe(b);
    }
    return changes;
}

// For '=' steps, event is A's event and other is B's; for '-' and '+', event comes from the side
// that has it and other is null.
struct Step {
    char mark; // '=', '~', '-', '+'
    const REC_EVENT* event;
    const REC_EVENT* other;
};

std::vector<Step> Align(const std::vector<REC_EVENT>& a, const std::vector<REC_EVENT>& b)
{
    std::vector<Step> steps;
    const size_t n = a.size(), m = b.size();
    // The uint32 table costs 4 bytes a cell. For 4000 events on each side it has 4001 × 4001 =
    // 16,008,001 cells and fits; for 4100 on each side it has 16,818,201 cells, which is over
    // 16,777,216, so the greedy walk is used.
    if ((n + 1) * (m + 1) <= kMaxCells) {
        // lengths[i][j]: longest common run of a[i..] and b[j..].
        std::vector<uint32_t> lengths((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return lengths[i * (m + 1) + j]; };
        // The table is filled from the ends backwards; row n and column m stay 0 as the empty
        // suffixes.
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                at(i, j) = SameSlot(a[i], b[j]) ? at(i + 1, j + 1) + 1
                                                : (at(i + 1, j) >= at(i, j + 1) ? at(i + 1, j) : at(i, j + 1));
        size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && SameSlot(a[i], b[j])) {
                steps.push_back({'=', &a[i++], &b[j++]});
            } else if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
                steps.push_back({'-', &a[i++], nullptr});
            } else {
                steps.push_back({'+', &b[j++], nullptr});
            }
        }
        return steps;
    }
    // Too long for the table: pair events in order while they match.
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && SameSlot(a[i], b[j]))
            steps.push_back({'=', &a[i++], &b[j++]});
        else if (i < n)
            steps.push_back({'-', &a[i++], nullptr});
        else
            steps.push_back({'+', &b[j++], nullptr});
    }
    return steps;
}

} // namespace

int32_t rdiff_Run(const REC_RECORDING* a, const REC_RECORDING* b, FILE* out)
{
    if (a == nullptr || b == nullptr || out == nullptr) return -1;
    int32_t onlyA = 0, onlyB = 0, changed = 0, same = 0;
    // The device line appears only when the two names differ.
    if (std::strcmp(a->header.name, b->header.name) != 0)
        std::fprintf(out, "  devices: \"%s\" / \"%s\"\n", a->header.name, b->header.name);
    // Force feedback is compared; a twin's input events are the player's, not the program's.
    std::vector<REC_EVENT> forcesA, forcesB;
    for (const REC_EVENT& event : a->events)
        if (event.kind != REC_INPUT) forcesA.push_back(event);
    for (const REC_EVENT& event : b->events)
        if (event.kind != REC_INPUT) forcesB.push_back(event);
    for (const Step& step : Align(forcesA, forcesB)) {
        // Paired steps print A's time; unpaired steps print the time from their own recording.
        const double seconds = static_cast<double>(step.event->us) / 1e6;
        if (step.mark == '-' || step.mark == '+') {
            (step.mark == '-' ? onlyA : onlyB)++;
            std::fprintf(out, "%c %10.6f  %s\n", step.mark, seconds, Describe(*step.event).c_str());
            continue;
        }
        const std::string changes = Changes(*step.event, *step.other);
        if (changes.empty()) {
            same++;
            continue;
        }
        changed++;
        // A type name is shown only for uploads whose type vdesc knows; otherwise the parentheses
        // are left out.
        const char* type = step.event->kind == REC_UPLOAD ? vdesc_TypeName(step.event->effect.type) : nullptr;
        std::fprintf(out, "~ %10.6f  %s slot %d%s%s%s: %s\n", seconds, rec_KindName(step.event->kind), step.event->id,
                     type != nullptr ? " (" : "", type != nullptr ? type : "", type != nullptr ? ")" : "",
                     changes.c_str());
    }
    std::fprintf(out, "%d events alike, %d changed, %d only in A, %d only in B\n", same, changed, onlyA, onlyB);
    // 0 means every event paired and nothing changed.
    return changed + onlyA + onlyB;
}
