// hiddesc: a HID report descriptor, parsed into collections, reports and
// their fields, as the kernel's HID core builds them.
//
// The descriptor is a string of items: short items (a prefix byte with tag,
// type and size 0, 1, 2 or 4, then that many data bytes, little-endian) and
// long items (prefix 0xFE, data size, long tag, data), which are skipped.
// Main items (Input, Output, Feature, Collection, End Collection) make
// fields and collections from the global state (usage page, logical range,
// report size, count and id, kept across main items; Push and Pop save and
// restore it) and the local state (usages, usage ranges; cleared after each
// main item).
//
// Like the kernel's HID core:
//   - a usage of 1 or 2 bytes takes the usage page in force when it was
//     read; at a main item, the last usages that do not yet carry the
//     current page take it (a Usage Page item after its usages);
//   - a field holds max(usages, report count) usages, the last usage
//     repeated; a field without any usage (padding) is no field, though its
//     bits still count in the report's length;
//   - a field's logical usage is the usage of the innermost open Logical
//     collection (0 when none), its application usage that of the innermost
//     Application collection.
//
// Everything lives in one fixed HIDDESC record: parsing allocates nothing.
// A descriptor that does not fit the record, or that breaks the item rules,
// gives an error code with the offset of the item at fault.
#pragma once

#include <cstdint>

inline constexpr int32_t HIDDESC_MAX_COLLECTIONS = 256;
inline constexpr int32_t HIDDESC_MAX_FIELDS = 256;
inline constexpr int32_t HIDDESC_MAX_REPORTS = 128;
inline constexpr int32_t HIDDESC_MAX_USAGES = 2048;      // in all fields together
inline constexpr int32_t HIDDESC_MAX_LOCAL_USAGES = 512; // before one main item
inline constexpr int32_t HIDDESC_MAX_DEPTH = 32;         // nested collections; Push depth

// Report types, as the kernel numbers them.
inline constexpr int32_t HIDDESC_INPUT = 0;
inline constexpr int32_t HIDDESC_OUTPUT = 1;
inline constexpr int32_t HIDDESC_FEATURE = 2;

// Collection types.
inline constexpr int32_t HIDDESC_PHYSICAL = 0;
inline constexpr int32_t HIDDESC_APPLICATION = 1;
inline constexpr int32_t HIDDESC_LOGICAL = 2;

// Main item flag bits.
inline constexpr uint32_t HIDDESC_CONSTANT = 0x01;
inline constexpr uint32_t HIDDESC_VARIABLE = 0x02;
inline constexpr uint32_t HIDDESC_RELATIVE = 0x04;

// Usage pages the program looks at.
inline constexpr uint32_t HIDDESC_PAGE_DESKTOP = 0x01;
inline constexpr uint32_t HIDDESC_PAGE_BUTTON = 0x09;
inline constexpr uint32_t HIDDESC_PAGE_ORDINAL = 0x0A;
inline constexpr uint32_t HIDDESC_PAGE_PID = 0x0F;

// Error codes (HIDDESC::error).
enum HIDDESC_ERROR : int32_t {
    HIDDESC_OK = 0,
    HIDDESC_ERR_EMPTY,            // no bytes
    HIDDESC_ERR_TRUNCATED,        // an item's data runs past the end
    HIDDESC_ERR_END_WITHOUT_OPEN, // End Collection with no open collection
    HIDDESC_ERR_UNCLOSED,         // a collection still open at the end
    HIDDESC_ERR_TOO_DEEP,         // collections or Push nested past HIDDESC_MAX_DEPTH
    HIDDESC_ERR_POP_EMPTY,        // Pop without Push
    HIDDESC_ERR_REPORT_SIZE,      // report size over 256 bits
    HIDDESC_ERR_REPORT_COUNT,     // report count over 12288
    HIDDESC_ERR_REPORT_ID,        // report id 0 or over 255
    HIDDESC_ERR_REPORT_TOO_LONG,  // a report over 8192 bytes
    HIDDESC_ERR_UNKNOWN_GLOBAL,   // a global item tag that does not exist
    HIDDESC_ERR_TOO_MANY,         // more collections, fields, reports or usages than the record holds
    HIDDESC_ERR_COUNT
};

struct HIDDESC_COLLECTION {
    int32_t type;   // HIDDESC_PHYSICAL / APPLICATION / LOGICAL, or the raw value (vendor types)
    uint32_t usage; // page << 16 | id
    int32_t parent; // index of the enclosing collection, -1 at top
    int32_t depth;  // 0 at top
};

struct HIDDESC_FIELD {
    int32_t report; // index into HIDDESC::reports
    uint32_t flags; // main item data: HIDDESC_CONSTANT, VARIABLE, ...
    int32_t logicalMinimum;
    int32_t logicalMaximum;
    uint32_t reportSize;          // bits per value
    uint32_t reportCount;         // values
    uint32_t bitOffset;           // where it starts in its report, after the id byte
    int32_t firstUsage;           // index into HIDDESC::usages, where the usages given are kept
    int32_t usageCount;           // max(usages given, report count): the kernel's maxusage
    int32_t usagesGiven;          // usages the descriptor gave for it
    uint32_t logical;             // usage of the innermost open Logical collection, 0 if none
    uint32_t application;         // usage of the innermost Application collection, 0 if none
    int32_t collection;           // innermost open collection, -1 if none
    int32_t firstUsageCollection; // collection open when its first usage was read, -1 if none
};

struct HIDDESC_REPORT {
    int32_t type;  // HIDDESC_INPUT / OUTPUT / FEATURE
    int32_t id;    // 0 when the descriptor uses no ids
    uint32_t bits; // length without the id byte
    int32_t fieldCount;
};

struct HIDDESC {
    int32_t error;       // HIDDESC_OK or an HIDDESC_ERROR
    int32_t errorOffset; // byte offset of the item at fault, -1 without error
    int32_t collectionCount;
    int32_t fieldCount;
    int32_t reportCount;
    int32_t usageCount;
    int32_t pidDeclared; // 1: some usage, field or collection is on the PID page
    HIDDESC_COLLECTION collections[HIDDESC_MAX_COLLECTIONS];
    HIDDESC_FIELD fields[HIDDESC_MAX_FIELDS]; // in descriptor order
    HIDDESC_REPORT reports[HIDDESC_MAX_REPORTS];
    uint32_t usages[HIDDESC_MAX_USAGES];
};

// Parses length bytes into desc (every count reset first).
// Returns 0, or -1 with desc->error and desc->errorOffset set (what was
// parsed up to the fault stays in desc); -1 with HIDDESC_ERR_EMPTY for null
// bytes or length < 1; -1 for a null desc (nothing written).
int32_t hiddesc_Parse(const uint8_t* bytes, int32_t length, HIDDESC* desc);

// The error in words ("an item runs past the end of the descriptor" ...);
// "unknown error" for a code out of range.
const char* hiddesc_ErrorText(int32_t error);

// The report of type and id, or -1.
int32_t hiddesc_FindReport(const HIDDESC* desc, int32_t type, int32_t id);

// The field's usage number i (0 <= i < usageCount), page << 16 | id; past
// the usages given, the last one given. 0 for an index out of range.
uint32_t hiddesc_FieldUsage(const HIDDESC* desc, const HIDDESC_FIELD* field, int32_t i);

// Name of a PID page usage ("Set Effect Report", "Device Gain" ...), or null
// for an id the page does not name.
const char* hiddesc_PidUsageName(uint32_t id);
