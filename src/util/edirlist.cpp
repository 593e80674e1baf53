/*
 * Builds a name-sorted, doubly linked list of directory entries from one fs_FindFirst/fs_FindNext
 * search, and lets callers add, remove and free entries. edirlist_Create skips "." (and ".."
 * unless EDIRLIST_PARENT is set), can prefix each name with the pattern's directory part, and
 * inserts it through edirlist_AddEntry. Each entry is one emem block holding the record with its
 * name right after it, so freeing the record frees the name too. If an allocation fails, the
 * search is closed, the partial list is freed and null is returned.
 */
#include "util/edirlist.h"

#include <cstring>
#include <limits>
#include <strings.h>

#include "util/emem.h"

namespace {

// Patterns this long or longer are refused, so the directory part plus its terminating '\0' always
// fits in kPatternLimit bytes.
constexpr int32_t kPatternLimit = 512;

// Platform attribute → entry flag.
constexpr struct {
    uint32_t platform;
    uint32_t entry;
} kAttributeFlags[] = {
    {FS_ATTRIBUTE_ARCHIVE, EDIRLIST_ARCHIVE},     {FS_ATTRIBUTE_COMPRESSED, EDIRLIST_COMPRESSED},
    {FS_ATTRIBUTE_DIRECTORY, EDIRLIST_DIRECTORY}, {FS_ATTRIBUTE_HIDDEN, EDIRLIST_HIDDEN},
    {FS_ATTRIBUTE_NORMAL, EDIRLIST_NORMAL},       {FS_ATTRIBUTE_READONLY, EDIRLIST_READONLY},
    {FS_ATTRIBUTE_SYSTEM, EDIRLIST_SYSTEM},       {FS_ATTRIBUTE_TEMPORARY, EDIRLIST_TEMPORARY},
};

// Attributes not in the table are dropped. For example, directory|hidden gives
// EDIRLIST_DIRECTORY|EDIRLIST_HIDDEN.
uint32_t entryFlags(uint32_t attributes)
{
    uint32_t flags = 0;
    for (const auto& mapping : kAttributeFlags) {
        if (attributes & mapping.platform) {
            flags |= mapping.entry;
        }
    }
    return flags;
}

int CompareNames(const char* first, const char* second, uint32_t options)
{
    return (options & EDIRLIST_NOCASE) ? strcasecmp(first, second) : std::strcmp(first, second);
}

} // namespace

EDIRLIST* edirlist_Create(const char* pattern, uint32_t options)
{
    if (!pattern) {
        return nullptr;
    }
    const size_t patternLength = std::strlen(pattern);
    if (patternLength >= size_t(kPatternLimit)) {
        return nullptr;
    }
    FS_FIND_DATA found;
    FS_FIND* search = fs_FindFirst(pattern, &found);
    if (!search) {
        return nullptr;
    }

    // Directory part with its trailing '/', so a pattern in the root keeps "/".
    char directory[kPatternLimit];
    const char* slash = std::strrchr(pattern, '/');
    const size_t directoryLength = slash ? size_t(slash - pattern) + 1 : 0;
    std::memcpy(directory, pattern, directoryLength);
    directory[directoryLength] = '\0';

    EDIRLIST* list = static_cast<EDIRLIST*>(emem_Alloc("_EDIRLIST", int32_t(sizeof(EDIRLIST))));
    if (!list) {
        fs_FindClose(search);
        return nullptr;
    }

    do {
        // In a do-while loop, continue jumps to the loop condition, so fs_FindNext still runs for
        // a skipped name.
        if (std::strcmp(found.name, ".") == 0 || (std::strcmp(found.name, "..") == 0 && !(options & EDIRLIST_PARENT))) {
            continue;
        }
        char fullName[kPatternLimit + FS_MAX_NAME];
        const char* name = found.name;
        // With no directory part, the bare name is used unchanged even when EDIRLIST_FULLPATH is
        // set.
        if ((options & EDIRLIST_FULLPATH) && directoryLength > 0) {
            std::memcpy(fullName, directory, directoryLength);
            std::memcpy(fullName + directoryLength, found.name, std::strlen(found.name) + 1);
            name = fullName;
        }
        EDIRLIST_ENTRY* entry = edirlist_AddEntry(list, name, options);
        if (!entry) {
            fs_FindClose(search);
            edirlist_Free(list);
            return nullptr;
        }
        // Only the low 32 bits are kept: a 5 GiB size (0x140000000) is stored as 0x40000000.
        entry->size = uint32_t(found.size & 0xFFFFFFFFu);
        entry->flags = entryFlags(found.attributes);
        edirlist_ConvertTime(&found.created, &entry->created);
        edirlist_ConvertTime(&found.accessed, &entry->accessed);
        edirlist_ConvertTime(&found.written, &entry->written);
    } while (fs_FindNext(search, &found) == 0);

    fs_FindClose(search);
    return list;
}

void edirlist_Free(EDIRLIST* list)
{
    if (!list) {
        return;
    }
    while (list->first) {
        edirlist_RemoveEntry(list->first);
    }
    emem_Free(list);
}

EDIRLIST_ENTRY* edirlist_AddEntry(EDIRLIST* list, const char* name, uint32_t options)
{
    if (!list || !name) {
        return nullptr;
    }
    const size_t nameLength = std::strlen(name);
    // Keeps the record size plus the name and its '\0' within int32_t, which emem_Alloc takes.
    if (nameLength >= size_t(std::numeric_limits<int32_t>::max()) - sizeof(EDIRLIST_ENTRY)) {
        return nullptr;
    }
    const int32_t blockSize = int32_t(sizeof(EDIRLIST_ENTRY) + nameLength + 1);
    EDIRLIST_ENTRY* entry = static_cast<EDIRLIST_ENTRY*>(emem_Alloc("_EDIRLIST_ENTRY", blockSize));
    if (!entry) {
        return nullptr;
    }
    // The name sits in the same block, directly after the record.
    entry->name = reinterpret_cast<char*>(entry + 1);
    std::memcpy(entry->name, name, nameLength + 1);
    entry->list = list;

    // The loop stops at the first entry not less than the new name, so a duplicate goes in front
    // of its equal. For example, adding "b" to "a","c" links it before "c". If no entry qualifies,
    // the new entry becomes the tail.
    EDIRLIST_ENTRY* before = list->first;
    while (before && CompareNames(before->name, name, options) < 0) {
        before = before->next;
    }
    if (before) {
        entry->previous = before->previous;
        entry->next = before;
        if (before->previous) {
            before->previous->next = entry;
        } else {
            list->first = entry;
        }
        before->previous = entry;
    } else {
        entry->previous = list->last;
        if (list->last) {
            list->last->next = entry;
        } else {
            list->first = entry;
        }
        list->last = entry;
    }
    list->count += 1;
    return entry;
}

void edirlist_RemoveEntry(EDIRLIST_ENTRY* entry)
{
    if (!entry) {
        return;
    }
    // An entry with no list is still unlinked from its neighbours, but no head, tail or count is
    // touched.
    EDIRLIST* list = entry->list;
    if (entry->previous) {
        entry->previous->next = entry->next;
    } else if (list) {
        list->first = entry->next;
    }
    if (entry->next) {
        entry->next->previous = entry->previous;
    } else if (list) {
        list->last = entry->previous;
    }
    if (list) {
        list->count -= 1;
    }
    emem_Free(entry);
}

void edirlist_ConvertTime(const FS_SYSTEMTIME* fileTime, EDIRLIST_TIME* time)
{
    if (!fileTime || !time) {
        return;
    }
    emem_Zero(time, int32_t(sizeof *time));
    // A month outside 1..12 marks an unset time, which leaves the result all zero.
    if (fileTime->month < 1 || fileTime->month > 12) {
        return;
    }
    time->day = uint8_t(fileTime->day);
    time->month = uint8_t(fileTime->month);
    time->year = fileTime->year;
    time->hour = uint8_t(fileTime->hour);
    time->minute = uint8_t(fileTime->minute);
    time->second = uint8_t(fileTime->second);
    // Only the low byte is kept, so 300 ms is stored as 44.
    time->milliseconds = uint8_t(fileTime->milliseconds & 0xFF);
}
