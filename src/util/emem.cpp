/*
 * Keeps every block from emem_Alloc on a doubly linked live list, with a running count, byte total
 * and serial, and takes the memory underneath from a replaceable allocator table that starts as
 * the standard heap. emem_Alloc lays out the header, user area and tag copy in one allocation and
 * appends the header at the tail. emem_Free finds the header just in front of the user pointer,
 * poisons and unlinks the block, then hands the whole allocation back.
 */
#include "util/emem.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void* HeapAllocate(size_t amount) { return std::malloc(amount); }
void HeapRelease(void* memory) { std::free(memory); }

// The default table has no sizeOf, so the amount asked for is taken as available.
constexpr EMEM_ALLOCATOR kHeap = {HeapAllocate, nullptr, HeapRelease};

EMEM_ALLOCATOR allocator = kHeap;

EMEM_HEADER* liveHead = nullptr;
EMEM_HEADER* liveTail = nullptr;
int32_t liveCount = 0;
int64_t liveBytes = 0;
uint32_t serialCounter = 0;

constexpr uint8_t kFreedPattern = 0xDD;

// Steps back one header from the user pointer; this holds only for pointers from emem_Alloc, whose
// header sits directly in front.
EMEM_HEADER* HeaderOf(const void* block)
{
    return reinterpret_cast<EMEM_HEADER*>(const_cast<char*>(static_cast<const char*>(block))) - 1;
}

} // namespace

void* emem_Alloc(const char* tag, int32_t size)
{
    if (size < 1) {
        return nullptr;
    }
    const size_t tagLength = tag ? std::strlen(tag) : 0;
    // Worked out in 64 bits so a size near the 32-bit limit fails instead of wrapping.
    const uint64_t amount = uint64_t(sizeof(EMEM_HEADER)) + uint64_t(size) + tagLength + 1;
    // Example: size 100 with the tag _EFILE needs one header, plus 100 user bytes, plus 6 tag
    // bytes, plus 1 for the NUL.
    if (amount > uint64_t(std::numeric_limits<int32_t>::max())) {
        return nullptr;
    }
    void* memory = allocator.allocate(size_t(amount));
    if (!memory) {
        return nullptr;
    }
    // A short allocation is released before any list or counter changes, so the failure leaves
    // nothing behind.
    if (allocator.sizeOf && allocator.sizeOf(memory) < amount) {
        allocator.release(memory);
        return nullptr;
    }

    EMEM_HEADER* header = static_cast<EMEM_HEADER*>(memory);
    char* user = reinterpret_cast<char*>(header + 1);
    header->handle = memory;
    header->size = size;
    // The serial is read before the counter rises, so the first block gets 0.
    header->serial = serialCounter;
    header->tag = user + size;
    if (tagLength > 0) {
        std::memcpy(header->tag, tag, tagLength);
    }
    header->tag[tagLength] = '\0';

    header->prev = liveTail;
    header->next = nullptr;
    if (liveTail) {
        liveTail->next = header;
    } else {
        liveHead = header;
    }
    liveTail = header;

    liveCount += 1;
    liveBytes += size;
    serialCounter += 1;

    emem_Zero(user, size);
    return user;
}

void emem_Free(void* block)
{
    if (!block) {
        return;
    }
    EMEM_HEADER* header = HeaderOf(block);
    // The fill needs header->size and the block, so it must come before release, which gives back
    // the header as well.
    emem_Fill(block, kFreedPattern, header->size);

    if (header->prev) {
        header->prev->next = header->next;
    } else {
        liveHead = header->next;
    }
    if (header->next) {
        header->next->prev = header->prev;
    } else {
        liveTail = header->prev;
    }

    liveCount -= 1;
    liveBytes -= header->size;
    // handle holds the start of the allocation, which is the header itself.
    allocator.release(header->handle);
}

void emem_Zero(void* dest, int32_t count)
{
    if (!dest || count <= 0) {
        return;
    }
    std::memset(dest, 0, size_t(count));
}

void emem_Fill(void* dest, int32_t value, int32_t count)
{
    if (!dest || count <= 0) {
        return;
    }
    std::memset(dest, value & 0xFF, size_t(count));
}

void emem_Copy(void* dest, const void* source, int32_t count)
{
    if (!dest || !source || count <= 0) {
        return;
    }
    // memmove: an overlapping copy stays correct instead of corrupting data.
    std::memmove(dest, source, size_t(count));
}

int32_t emem_Compare(const void* first, const void* second, int32_t count)
{
    if (!first) {
        return 1;
    }
    if (!second) {
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    const int result = std::memcmp(first, second, size_t(count));
    // The sign of memcmp is reduced to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int32_t emem_GetLiveCount(void) { return liveCount; }

int64_t emem_GetLiveBytes(void) { return liveBytes; }

uint32_t emem_GetSerial(void) { return serialCounter; }

const EMEM_HEADER* emem_GetFirst(void) { return liveHead; }

const EMEM_HEADER* emem_GetLast(void) { return liveTail; }

const EMEM_HEADER* emem_GetHeader(const void* block) { return block ? HeaderOf(block) : nullptr; }

int32_t emem_SetAllocator(const EMEM_ALLOCATOR* replacement)
{
    if (!replacement) {
        // Null puts the standard heap back.
        allocator = kHeap;
        return 0;
    }
    if (!replacement->allocate || !replacement->release) {
        return -1;
    }
    allocator = *replacement;
    return 0;
}
