// The settings record, its defaults, the request pool and the device effects.
#include "feedback/ffb_settings.h"

#include <cstdint>

#include "joy/ejoy_effect.h"
#include "joy/ejoy_kinds.h"
#include "util/emem.h"

namespace {

// Keeps the module's state in file-scope objects: the settings record, a default table rebuilt
// from the kinds table, and one pool of requests whose entries move between a free list and a
// pending queue. ffb_Init allocates the pool, puts every entry on the free list, resets the
// settings and creates each listed device's effects. ffb_EventAcquire moves the free head to the
// pending tail, and ffb_EventRelease moves a pending entry back. The inUse flag records which list
// an entry is on. This builder fills every entry with {1, 1.0}, the base that per-kind values then
// overwrite.
constexpr FEEDBACK_SETTINGS ffb_MakeDefaults()
{
    FEEDBACK_SETTINGS table{};
    for (FEEDBACK_SETTING& entry : table.entry) entry = FEEDBACK_SETTING{1, 1.0f};
    return table;
}

// The default table: {1, 1.0}, and for each kind's overall scalar the
// kind's own default. Rebuilt on every use, so it follows the kinds table.
FEEDBACK_SETTINGS ffb_defaults = ffb_MakeDefaults();

// Starts again from {1, 1.0}, so an entry that no kind claims falls back to it. Each kind whose
// settingsEntry lies in 0..27 then overwrites that entry with its own enabled flag and scale; an
// index outside that range changes nothing.
const FEEDBACK_SETTINGS* ffb_BuildDefaults()
{
    ffb_defaults = ffb_MakeDefaults();
    for (int32_t n = 0; n < ejoy_KindCount(); n++) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        if (kind->settingsEntry >= 0 && kind->settingsEntry < FFB_ENTRY_COUNT)
            ffb_defaults.entry[kind->settingsEntry] = FEEDBACK_SETTING{kind->settingsEnabled, kind->settingsScale};
    }
    return &ffb_defaults;
}

// The record exists for the whole run; it starts as the default table.
FEEDBACK_SETTINGS ffb_settings = ffb_MakeDefaults();

// One doubly linked list of pool entries with its count.
struct FFB_LIST {
    FEEDBACK_EVENT* head;
    FEEDBACK_EVENT* tail;
    int32_t count;
};

struct FFB_POOL {
    int32_t initialised;
    FEEDBACK_EVENT* entries; // one block "_FEEDBACK_EVENT array"
    int32_t entryCount;
    FFB_LIST pending;
    FFB_LIST free;
};

FFB_POOL ffb_pool{};

// Links event after the current tail; on an empty list (tail null) it also becomes the head. Its
// old links are overwritten, so it must not still be on the other list.
void ffb_ListAppend(FFB_LIST& list, FEEDBACK_EVENT* event)
{
    event->prev = list.tail;
    event->next = nullptr;
    if (list.tail != nullptr)
        list.tail->next = event;
    else
        list.head = event;
    list.tail = event;
    list.count++;
}

// Splices event out by joining its neighbours and moves head or tail when it was at an end. Ends
// and count change without checking membership, so event must be on this list.
void ffb_ListUnlink(FFB_LIST& list, FEEDBACK_EVENT* event)
{
    if (event->prev != nullptr)
        event->prev->next = event->next;
    else
        list.head = event->next;
    if (event->next != nullptr)
        event->next->prev = event->prev;
    else
        list.tail = event->prev;
    event->prev = nullptr;
    event->next = nullptr;
    list.count--;
}

// True when event is the address of one entry of the pool.
bool ffb_IsPoolEntry(const FEEDBACK_EVENT* event)
{
    if (ffb_pool.entries == nullptr) return false;
    uintptr_t first = reinterpret_cast<uintptr_t>(ffb_pool.entries);
    uintptr_t address = reinterpret_cast<uintptr_t>(event);
    if (address < first) return false;
    // Only offsets that land exactly on the start of an entry below entryCount pass, so a pointer
    // into the middle of an entry fails the modulo test.
    uintptr_t offset = address - first;
    return offset % sizeof(FEEDBACK_EVENT) == 0 &&
           offset / sizeof(FEEDBACK_EVENT) < static_cast<uintptr_t>(ffb_pool.entryCount);
}

} // namespace

int32_t ffb_Init(int32_t entryCount)
{
    // Re-initialising frees the old pool first, so requests still pending are dropped and pointers
    // to them become invalid.
    if (ffb_pool.initialised) ffb_Shutdown();
    if (entryCount < 1) entryCount = 1;
    // Keeps the byte count entryCount * sizeof(FEEDBACK_EVENT) within the int32_t size that
    // emem_Alloc takes.
    if (entryCount > INT32_MAX / static_cast<int32_t>(sizeof(FEEDBACK_EVENT))) return -1;
    auto* entries = static_cast<FEEDBACK_EVENT*>(
        emem_Alloc("_FEEDBACK_EVENT array", entryCount * static_cast<int32_t>(sizeof(FEEDBACK_EVENT))));
    if (entries == nullptr) return -1;

    // Reset only after the allocation succeeded; initialised stays 0 until every step below is
    // done.
    ffb_pool = FFB_POOL{};
    ffb_pool.entries = entries;
    ffb_pool.entryCount = entryCount;
    for (int32_t i = 0; i < entryCount; i++) {
        entries[i].inUse = 0;
        ffb_ListAppend(ffb_pool.free, &entries[i]);
    }

    // Effects are bound to scales inside the settings record, so the defaults are written before
    // any device gets its effects.
    ffb_SetDefaults();
    for (EJOY_INFO* device = ejoy_InfoFirst(); device != nullptr; device = device->next) ffb_CreateEffects(device);
    ffb_pool.initialised = 1;
    return 0;
}

void ffb_Shutdown(void)
{
    if (!ffb_pool.initialised) return;
    emem_Free(ffb_pool.entries);
    // Zeroing the pool empties both lists and their counts, so ffb_EventAcquire returns null and
    // ffb_EventRelease rejects every pointer until the next ffb_Init.
    ffb_pool = FFB_POOL{};
}

int32_t ffb_IsInitialised(void) { return ffb_pool.initialised; }

void ffb_SetDefaults(void)
{
    emem_Copy(&ffb_settings, ffb_BuildDefaults(), static_cast<int32_t>(sizeof(FEEDBACK_SETTINGS)));
}

FEEDBACK_SETTINGS* ffb_GetSettings(void) { return &ffb_settings; }

const FEEDBACK_SETTINGS* ffb_GetDefaults(void) { return ffb_BuildDefaults(); }

FEEDBACK_EVENT* ffb_EventAcquire(void)
{
    FEEDBACK_EVENT* event = ffb_pool.free.head;
    if (event == nullptr) return nullptr;
    ffb_ListUnlink(ffb_pool.free, event);
    ffb_ListAppend(ffb_pool.pending, event);
    event->inUse = 1;
    return event;
}

void ffb_EventRelease(FEEDBACK_EVENT* event)
{
    // The inUse check keeps a second release from unlinking an entry that is already on the free
    // list and corrupting both counts.
    if (event == nullptr || !ffb_IsPoolEntry(event) || !event->inUse) return;
    ffb_ListUnlink(ffb_pool.pending, event);
    ffb_ListAppend(ffb_pool.free, event);
    event->inUse = 0;
}

FEEDBACK_EVENT* ffb_EventFirstPending(void) { return ffb_pool.pending.head; }

int32_t ffb_PendingCount(void) { return ffb_pool.pending.count; }

int32_t ffb_FreeCount(void) { return ffb_pool.free.count; }

int32_t ffb_CreateEffects(EJOY_INFO* device)
{
    if (device == nullptr) return -1;
    for (int32_t n = 0; n < ejoy_KindCount(); n++) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        const int32_t entry = kind->settingsEntry;
        // Passes a pointer into the settings record rather than the value; a kind without an
        // overall scalar gets null.
        const float* scale = entry >= 0 && entry < FFB_ENTRY_COUNT ? &ffb_settings.entry[entry].scale : nullptr;
        kind->create(device, kind->name, kind->number, &kind->defaults, scale);
    }
    return 0;
}
