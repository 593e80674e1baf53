// edirlist: a sorted list of the files that match a wildcard pattern.
//
// Built in one call from the platform file search (platform/fs) and freed in
// one call. Entries run from first to last in ascending name order (byte
// order, or without regard to case with EDIRLIST_NOCASE). The list does not
// follow later changes of the directory.
#pragma once

#include <cstdint>

#include "platform/fs/fs.h"

// Options (other bits are ignored).
inline constexpr uint32_t EDIRLIST_FULLPATH = 0x100; // store names with the pattern's directory part in front
inline constexpr uint32_t EDIRLIST_PARENT = 0x200;   // keep the ".." entry
inline constexpr uint32_t EDIRLIST_NOCASE = 0x400;   // sort without regard to case

// Entry attribute flags (EDIRLIST_ENTRY::flags, low 8 bits).
inline constexpr uint32_t EDIRLIST_ARCHIVE = 0x01;
inline constexpr uint32_t EDIRLIST_COMPRESSED = 0x02;
inline constexpr uint32_t EDIRLIST_DIRECTORY = 0x04;
inline constexpr uint32_t EDIRLIST_HIDDEN = 0x08;
inline constexpr uint32_t EDIRLIST_NORMAL = 0x10;
inline constexpr uint32_t EDIRLIST_READONLY = 0x20;
inline constexpr uint32_t EDIRLIST_SYSTEM = 0x40;
inline constexpr uint32_t EDIRLIST_TEMPORARY = 0x80;

// A file time in UTC calendar form, 8 bytes; all 0 when not convertible.
struct EDIRLIST_TIME {
    uint8_t day;   // 1-31
    uint8_t month; // 1-12
    uint16_t year;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t milliseconds; // low 8 bits of the milliseconds
};
static_assert(sizeof(EDIRLIST_TIME) == 8, "an EDIRLIST time is 8 bytes");

struct EDIRLIST;

struct EDIRLIST_ENTRY {
    EDIRLIST_ENTRY* previous; // previous entry, or null
    EDIRLIST_ENTRY* next;     // next entry, or null
    EDIRLIST* list;           // the list the entry belongs to
    char* name;               // NUL-terminated, stored in the entry's own block
    uint32_t size;            // low 32 bits of the file size
    EDIRLIST_TIME created;
    EDIRLIST_TIME accessed;
    EDIRLIST_TIME written;
    uint32_t flags; // EDIRLIST_* attribute flags
};

struct EDIRLIST {
    EDIRLIST_ENTRY* first;
    EDIRLIST_ENTRY* last;
    int32_t count;
};

// Lists the files matching `pattern` (see fs_FindFirst: directory part up to
// the last '/', wildcards '*' and '?', case-insensitive). "." is always
// dropped, ".." unless EDIRLIST_PARENT is given. With EDIRLIST_FULLPATH each
// name keeps the pattern's directory part ("/tmp/x/*.FFB" gives
// "/tmp/x/one.ffb"); a pattern without one gives bare names.
//   pattern: null refused; 512 characters or more refused.
//   options: EDIRLIST_* options.
// Returns the list (empty when every match was dropped), or null when nothing
// matches, the pattern is refused, or memory runs out (nothing is left
// allocated).
EDIRLIST* edirlist_Create(const char* pattern, uint32_t options);

// Removes and frees every entry, then the list. Does nothing for null.
void edirlist_Free(EDIRLIST* list);

// Creates an entry holding a copy of `name` and links it in at its sorted
// place, before any entry with an equal name. Size, times and flags are 0.
//   options: only EDIRLIST_NOCASE matters.
// Returns the entry, or null for a null list or name, or no memory.
EDIRLIST_ENTRY* edirlist_AddEntry(EDIRLIST* list, const char* name, uint32_t options);

// Unlinks the entry from its list, lowers the count and frees the entry.
// Does nothing for null.
void edirlist_RemoveEntry(EDIRLIST_ENTRY* entry);

// Converts a platform file time into an EDIRLIST time; a time the platform
// could not convert (month outside 1-12) gives 8 zero bytes. Does nothing when either pointer is null.
void edirlist_ConvertTime(const FS_SYSTEMTIME* fileTime, EDIRLIST_TIME* time);
