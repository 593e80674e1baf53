// efile: the file object EFILE.
//
// One record reads and writes a disk file through the platform file calls
// (platform/fs), or, in memory mode, a growable memory block that behaves like
// a file. It keeps its own position, length and at-end flag. Disk files are
// not buffered: every efile_Read / efile_Write is one platform call and
// efile_ReadLine reads one byte per call (settings files are short).
//
// All results are signed 32-bit; -1 is the error result unless said
// otherwise. A failed operation leaves the record as it was, except that a
// read or write that moved some bytes has moved the position.
// Single-threaded: records and the static slot are not guarded.
#pragma once

#include <cstdint>

// Open flags (second argument of efile_Open).
inline constexpr int32_t EFILE_MEMORY = 1;  // memory mode; no disk file is touched, the name is unused
inline constexpr int32_t EFILE_CREATE = 2;  // create the file when it does not exist
inline constexpr int32_t EFILE_READ = 4;    // open for reading
inline constexpr int32_t EFILE_WRITE = 8;   // open for writing (with EFILE_READ: reading and writing)
inline constexpr int32_t EFILE_SHARED = 16; // others may read and write meanwhile; else exclusive use
inline constexpr int32_t EFILE_STATIC = 32; // use the one static record; refused while it is in use

// State flags (EFILE::state).
inline constexpr int32_t EFILE_STATE_OPEN = 1;   // the record is usable
inline constexpr int32_t EFILE_STATE_MEMORY = 2; // data lives in the buffer, not on disk
inline constexpr int32_t EFILE_STATE_AT_END = 4; // position >= size
inline constexpr int32_t EFILE_STATE_STATIC = 8; // the single static record, not an allocated one

// Memory buffers grow in steps of this many bytes.
inline constexpr int32_t EFILE_MEMORY_STEP = 512;

struct EFILE {
    int32_t handle;   // platform file handle of a disk file (-1 in memory mode)
    int32_t state;    // EFILE_STATE_* bits
    int32_t size;     // length of the file in bytes
    int32_t position; // current position in bytes
    uint8_t* buffer;  // memory mode: the data block ("EFILE memory buffer"), or null
    int32_t capacity; // memory mode: size of that block in bytes
};

// Opens a file.
//   name:  path of the disk file; unused (may be null) with EFILE_MEMORY.
//   flags: EFILE_* open flags. A disk file needs EFILE_READ and/or
//          EFILE_WRITE. Without EFILE_SHARED the file is locked for exclusive
//          use (advisory); with it, shared. EFILE_CREATE creates a missing
//          file empty; an existing file is never truncated, also when opened
//          for writing.
// Returns the record (size taken at open, position 0, at-end set when empty),
// or null for: null name (disk), neither read nor write (disk), a file that
// cannot be opened or created, a file of 2 GiB or more, a static record
// already in use, no memory. A failed open leaves no handle or record behind.
// A memory file starts empty (size 0, no buffer).
EFILE* efile_Open(const char* name, int32_t flags);

// Closes the file, frees its buffer and the record (a static record is
// zeroed, which frees the static slot).
// Returns 0, or -1 for a null file, a record that is not open (a static
// record already closed), or when the platform close fails. A failed platform
// close still releases the record: the descriptor is gone either way, and
// the caller must treat the data as possibly not written.
int32_t efile_Close(EFILE* file);

// Reads up to `count` bytes at the position into `buffer`.
// Returns the bytes read (0 at the end of the file), or -1 for a null file or
// buffer, a record that is not open, a negative count, or a platform failure.
// A memory file never reads beyond its size.
int32_t efile_Read(EFILE* file, void* buffer, int32_t count);

// Reads one text line into `buffer` and closes it with a NUL. A line feed ends
// the line and is not stored; carriage returns and form feeds are dropped.
// A line longer than bufferSize - 1 characters is cut there; the rest comes
// back from the next call as a line of its own.
//   bufferSize: bytes available at buffer; 1 stores an empty string and
//               returns 0 without reading.
// Returns the characters stored (0 for an empty line), or -1 at the end of the
// file (buffer untouched), for a null file or buffer, a record that is not
// open, or a bufferSize below 1.
int32_t efile_ReadLine(EFILE* file, char* buffer, int32_t bufferSize);

// Writes `count` bytes from `buffer` at the position; a negative count
// counts as 0. A memory file grows in steps of EFILE_MEMORY_STEP as needed.
// The size follows the position when it passes the end.
// Returns the bytes written, or -1 for a null file or buffer, a record that is
// not open, a platform failure, no memory, or a file that would reach 2 GiB.
int32_t efile_Write(EFILE* file, const void* buffer, int32_t count);

// Writes `text` (without its NUL) followed by the line end 0x0D 0x0A.
// Returns the bytes written including the line end, or -1 for a null file or
// text, or when either write fails.
int32_t efile_WriteLine(EFILE* file, const char* text);

// Moves the position. origin: 0 from the start, 1 from the current position,
// 2 from the end. A memory file raises a negative result to 0; a disk file
// refuses it.
// Returns the new position, or -1 for a null file, a record that is not open,
// an origin other than 0, 1, 2, a result of 2 GiB or more, or a platform
// failure.
int32_t efile_Seek(EFILE* file, int32_t offset, int32_t origin);

// Sets the capacity of the memory buffer, keeping the contents up to the
// smaller of the two capacities; bytes beyond the old capacity are zero.
// Capacity 0 frees the buffer. Shrinking below the size shortens the file.
// Returns 0 (also when the capacity is already `newCapacity`), or -1 for a
// null file, a record that is not open, a negative capacity, or no memory
// (the old buffer is kept).
int32_t efile_SetBufferSize(EFILE* file, int32_t newCapacity);
