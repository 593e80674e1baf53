// emem: tagged memory blocks and byte-range operations.
//
// Every record that outlives one call is taken from emem_Alloc and given
// back with emem_Free. Each block carries a short tag naming what it holds
// ("_EFILE", "_EJOY_INFO", ...) and sits on one live list with running
// counts, so what is alive can be inspected in a debugger or a test.
//
// A block is laid out as: EMEM_HEADER, the user area (zeroed on
// allocation), then a copy of the tag with its NUL. Callers get a pointer
// to the user area.
//
// Single-threaded: the module state is not guarded.
#pragma once

#include <cstddef>
#include <cstdint>

// Header in front of every user area. Aligned so the user area behind it
// suits any type.
struct alignas(std::max_align_t) EMEM_HEADER {
    void* handle;      // the underlying allocation, needed to free it
    int32_t size;      // requested size of the user area, always >= 1
    uint32_t serial;   // serial counter when the block was made (0 first)
    char* tag;         // tag copy behind the user area ("" when none)
    EMEM_HEADER* prev; // previous block on the live list, or null
    EMEM_HEADER* next; // next block on the live list, or null
};

// Allocates a block with a zeroed user area of `size` bytes.
//   tag:  NUL-terminated name of what the block holds, or null (stored as "").
//   size: bytes wanted; must be at least 1.
// Returns the user area, or null when size < 1, when the whole block (header,
// size, tag) would not fit a signed 32-bit count, or when memory is refused.
// On failure nothing is allocated and the counters are unchanged.
void* emem_Alloc(const char* tag, int32_t size);

// Frees a block from emem_Alloc: fills its user area with 0xDD (so stale use
// shows), unlinks it from the live list and lowers the live counts.
//   block: pointer returned by emem_Alloc, or null (then nothing happens).
// Passing any other pointer, or freeing twice, is undefined.
void emem_Free(void* block);

// Sets `count` bytes at `dest` to 0. Does nothing for null dest or count <= 0.
void emem_Zero(void* dest, int32_t count);

// Sets `count` bytes at `dest` to the low 8 bits of `value`.
// Does nothing for null dest or count <= 0.
void emem_Fill(void* dest, int32_t value, int32_t count);

// Copies `count` bytes from `source` to `dest` (destination first).
// Overlapping ranges are copied correctly. Does nothing when either pointer
// is null or count <= 0.
void emem_Copy(void* dest, const void* source, int32_t count);

// Compares the first `count` bytes of two ranges as unsigned bytes.
// Returns -1 when `first` is smaller at the first differing byte, 1 when it
// is larger, 0 when equal or count <= 0. A null `first` yields 1 (also when
// both are null); a null `second` with a non-null `first` yields -1.
int32_t emem_Compare(const void* first, const void* second, int32_t count);

// --- Inspection (debugging and tests; nothing in the program relies on it).

// Number of blocks allocated and not yet freed.
int32_t emem_GetLiveCount(void);

// Sum of the user sizes of the live blocks.
int64_t emem_GetLiveBytes(void);

// Number of blocks allocated so far in this run; the serial of the next block.
uint32_t emem_GetSerial(void);

// Oldest and newest live block headers, or null when none is alive.
const EMEM_HEADER* emem_GetFirst(void);
const EMEM_HEADER* emem_GetLast(void);

// Header of a block from emem_Alloc, or null for a null block.
const EMEM_HEADER* emem_GetHeader(const void* block);

// --- Underlying memory (replaceable so tests can refuse memory on demand).

// The allocator beneath the blocks.
//   allocate: returns `amount` bytes or null.
//   sizeOf:   usable size of an allocation (may be null: the amount asked is
//             assumed); a result smaller than asked makes emem_Alloc fail.
//   release:  frees an allocation.
struct EMEM_ALLOCATOR {
    void* (*allocate)(size_t amount);
    size_t (*sizeOf)(void* memory);
    void (*release)(void* memory);
};

// Installs `allocator` (copied) for later allocations and frees, or the
// standard heap when null. A replacement must wrap the standard heap
// (std::malloc / std::free), since blocks made before the switch are freed
// through it. Returns 0, or -1 when allocate or release is missing (then
// nothing changes).
int32_t emem_SetAllocator(const EMEM_ALLOCATOR* allocator);
