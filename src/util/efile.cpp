/*
 * Implements EFILE records over either a platform file handle or a memory block that grows in
 * EFILE_MEMORY_STEP steps. efile_Open fills a record, either allocated or the one static slot.
 * Every later read, write and seek branches on the memory bit, moves the position and calls
 * UpdateAtEnd, so the at-end bit keeps matching the position against the size. Memory writes grow
 * the block through efile_SetBufferSize, and the line calls are built on efile_Read and
 * efile_Write.
 */
#include "util/efile.h"

#include <cstring>
#include <limits>

#include "platform/fs/fs.h"
#include "util/emem.h"

namespace {

// The record behind EFILE_STATIC, shared by every caller; its open bit marks it taken, and the
// zeroing in efile_Close makes it free for the next open.
EFILE staticRecord = {};

// Ceiling for positions and sizes, which are stored as int32_t; sums are worked out in 64 bits and
// compared with this before they are stored.
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

bool IsOpen(const EFILE* file) { return file && (file->state & EFILE_STATE_OPEN) != 0; }

bool IsMemory(const EFILE* file) { return (file->state & EFILE_STATE_MEMORY) != 0; }

// Called after each change of position or size. A position past the size also counts as at end: a
// memory file seeked to 700 with size 600 gets the bit.
void UpdateAtEnd(EFILE* file)
{
    if (file->position >= file->size) {
        file->state |= EFILE_STATE_AT_END;
    } else {
        file->state &= ~EFILE_STATE_AT_END;
    }
}

// Opens the disk file as the flags ask. Returns the handle and its size, or -1.
int32_t openDiskFile(const char* name, int32_t flags, int32_t* size)
{
    const bool wantRead = (flags & EFILE_READ) != 0;
    const bool wantWrite = (flags & EFILE_WRITE) != 0;
    int32_t access;
    if (wantRead && wantWrite) {
        access = FS_OF_READWRITE;
    } else if (wantWrite) {
        access = FS_OF_WRITE;
    } else if (wantRead) {
        access = FS_OF_READ;
    } else {
        return -1;
    }
    const int32_t share = (flags & EFILE_SHARED) ? FS_OF_SHARE_DENY_NONE : FS_OF_SHARE_EXCLUSIVE;

    int32_t handle = fs_Open(name, access | share);
    // fs_Create is tried only after fs_Open has failed, so a file that opens is never recreated.
    if (handle < 0 && (flags & EFILE_CREATE)) {
        handle = fs_Create(name, FS_CREATE_NORMAL, share);
    }
    if (handle < 0) {
        return -1;
    }
    *size = fs_Seek(handle, 0, FS_SEEK_END);
    if (*size < 0 || fs_Seek(handle, 0, FS_SEEK_BEGIN) != 0) {
        fs_Close(handle);
        return -1;
    }
    return handle;
}

} // namespace

EFILE* efile_Open(const char* name, int32_t flags)
{
    const bool memory = (flags & EFILE_MEMORY) != 0;
    int32_t handle = -1;
    int32_t size = 0;
    if (!memory) {
        if (!name) {
            return nullptr;
        }
        handle = openDiskFile(name, flags, &size);
        if (handle < 0) {
            return nullptr;
        }
    }

    EFILE* file;
    if (flags & EFILE_STATIC) {
        // The open flag marks the slot in use: a memory file has no handle,
        // and descriptor 0 is a valid handle.
        if (staticRecord.state & EFILE_STATE_OPEN) {
            if (handle >= 0) {
                fs_Close(handle);
            }
            return nullptr;
        }
        file = &staticRecord;
        // Zeroed before the state is set, so no bit from an earlier use survives; an allocated
        // record starts zeroed by emem_Alloc, which is why the state can be OR-ed in below.
        emem_Zero(file, int32_t(sizeof *file));
        file->state = EFILE_STATE_STATIC;
    } else {
        file = static_cast<EFILE*>(emem_Alloc("_EFILE", int32_t(sizeof(EFILE))));
        if (!file) {
            if (handle >= 0) {
                fs_Close(handle);
            }
            return nullptr;
        }
    }

    file->handle = handle;
    file->position = 0;
    file->buffer = nullptr;
    file->capacity = 0;
    file->size = size;
    file->state |= EFILE_STATE_OPEN | (memory ? EFILE_STATE_MEMORY : 0);
    UpdateAtEnd(file);
    return file;
}

int32_t efile_Close(EFILE* file)
{
    if (!IsOpen(file)) {
        // Also a second close of the static record, which is zeroed by the first.
        return -1;
    }
    // A failed close still releases the descriptor on this platform, so the
    // record goes too: keeping it would leave a handle number that a later
    // open may reuse for another file.
    const int32_t result = (!IsMemory(file) && fs_Close(file->handle) != 0) ? -1 : 0;
    // Whatever the mode, a buffer goes with the record.
    if (file->buffer) {
        emem_Free(file->buffer);
    }
    if (file->state & EFILE_STATE_STATIC) {
        emem_Zero(file, int32_t(sizeof *file));
    } else {
        emem_Free(file);
    }
    return result;
}

int32_t efile_Read(EFILE* file, void* buffer, int32_t count)
{
    if (!IsOpen(file) || !buffer || count < 0) {
        return -1;
    }
    int32_t got;
    if (IsMemory(file)) {
        // Only the file's own bytes, never the spare capacity behind them.
        const int32_t end = file->size < file->capacity ? file->size : file->capacity;
        const int32_t available = end - file->position;
        got = (!file->buffer || available < 1) ? 0 : (count < available ? count : available);
        emem_Copy(buffer, file->buffer + file->position, got);
    } else {
        got = fs_Read(file->handle, buffer, count);
        if (got < 0) {
            return -1;
        }
    }
    // Both modes advance by the bytes actually moved, so a short disk read leaves the position
    // right after the last byte read.
    file->position += got;
    UpdateAtEnd(file);
    return got;
}

int32_t efile_ReadLine(EFILE* file, char* buffer, int32_t bufferSize)
{
    if (!IsOpen(file) || !buffer || bufferSize < 1) {
        return -1;
    }
    if (bufferSize < 2) {
        buffer[0] = '\0';
        return 0;
    }
    int32_t stored = 0;
    // Tells the end of the file before any byte (returned as -1) apart from an empty line: a lone
    // line feed returns 0, and a last line without a line feed is still returned.
    bool readAny = false;
    // Stops once bufferSize - 1 characters are stored, without reading further: with bufferSize 4,
    // the text abcdef followed by a line feed returns abc (3), and the next call returns def.
    while (stored < bufferSize - 1) {
        char byte;
        const int32_t got = efile_Read(file, &byte, 1);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            if (!readAny) {
                return -1;
            }
            break;
        }
        readAny = true;
        if (byte == '\n') {
            break;
        }
        if (byte == '\r' || byte == '\f') {
            continue;
        }
        buffer[stored++] = byte;
    }
    buffer[stored] = '\0';
    return stored;
}

int32_t efile_Write(EFILE* file, const void* buffer, int32_t count)
{
    if (!IsOpen(file) || !buffer) {
        return -1;
    }
    if (count < 0) {
        count = 0;
    }
    // Example: position 2147483000 plus count 1000 passes the limit, so the call fails before any
    // byte is written.
    const int64_t end = int64_t(file->position) + count;
    if (end > kMaxSize) {
        return -1;
    }
    int32_t put;
    if (IsMemory(file)) {
        if (end > file->capacity) {
            // Whole steps past the old capacity until the new end is covered.
            const int64_t missing = end - file->capacity;
            // Example: capacity 512, position 500 and count 100 give end 600 and missing 88, so
            // one step is taken and the new capacity is 1024.
            const int64_t steps = (missing + EFILE_MEMORY_STEP - 1) / EFILE_MEMORY_STEP;
            const int64_t newCapacity = file->capacity + steps * EFILE_MEMORY_STEP;
            if (newCapacity > kMaxSize || efile_SetBufferSize(file, int32_t(newCapacity)) != 0) {
                return -1;
            }
        }
        emem_Copy(file->buffer + file->position, buffer, count);
        put = count;
    } else {
        put = count == 0 ? 0 : fs_Write(file->handle, buffer, count);
        if (put < 0) {
            return -1;
        }
    }
    file->position += put;
    if (file->position > file->size) {
        file->size = file->position;
    }
    UpdateAtEnd(file);
    return put;
}

int32_t efile_WriteLine(EFILE* file, const char* text)
{
    if (!text) {
        return -1;
    }
    const size_t length = std::strlen(text);
    if (length > size_t(kMaxSize)) {
        return -1;
    }
    const int32_t textWritten = efile_Write(file, text, int32_t(length));
    if (textWritten < 0) {
        return textWritten;
    }
    static const char kLineEnd[2] = {'\r', '\n'};
    // If only the line end fails, the text stays written and the position has moved past it.
    const int32_t endWritten = efile_Write(file, kLineEnd, int32_t(sizeof kLineEnd));
    if (endWritten < 0) {
        return endWritten;
    }
    return textWritten + endWritten;
}

int32_t efile_Seek(EFILE* file, int32_t offset, int32_t origin)
{
    if (!IsOpen(file)) {
        return -1;
    }
    if (IsMemory(file)) {
        int64_t target;
        switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = int64_t(file->position) + offset;
            break;
        case 2:
            target = int64_t(file->size) + offset;
            break;
        default:
            return -1;
        }
        // Only the low side is clamped: a target past the size is kept, and a later write there
        // extends the size up to the written end.
        if (target < 0) {
            target = 0;
        }
        if (target > kMaxSize) {
            return -1;
        }
        file->position = int32_t(target);
    } else {
        const int32_t position = fs_Seek(file->handle, offset, origin);
        if (position < 0) {
            return -1;
        }
        file->position = position;
    }
    UpdateAtEnd(file);
    return file->position;
}

int32_t efile_SetBufferSize(EFILE* file, int32_t newCapacity)
{
    if (!IsOpen(file) || newCapacity < 0) {
        return -1;
    }
    if (newCapacity == file->capacity) {
        return 0;
    }
    // The new block is allocated and filled before the old one is freed, so running out of memory
    // keeps the old buffer and capacity. emem_Alloc hands the block over zeroed, so bytes past the
    // copied part are 0.
    uint8_t* newBuffer = nullptr;
    if (newCapacity > 0) {
        newBuffer = static_cast<uint8_t*>(emem_Alloc("EFILE memory buffer", newCapacity));
        if (!newBuffer) {
            return -1;
        }
        emem_Copy(newBuffer, file->buffer, newCapacity < file->capacity ? newCapacity : file->capacity);
    }
    emem_Free(file->buffer);
    file->buffer = newBuffer;
    file->capacity = newCapacity;
    // Only a memory file's size is tied to the block. Example: size 900 and capacity 512 cut the
    // size to 512, and the at-end bit is set if the position is 512 or more.
    if (IsMemory(file) && file->size > newCapacity) {
        file->size = newCapacity;
        UpdateAtEnd(file);
    }
    return 0;
}
