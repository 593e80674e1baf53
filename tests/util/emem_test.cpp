/*
 * Exercises the emem allocator, which puts a header before each block, stores the tag bytes right
 * after the user bytes, links live headers into a list in allocation order, and keeps live-count,
 * live-byte and serial counters. Each test compares those counters before and after a step. Some
 * tests swap in their own allocator through emem_SetAllocator, to see the amount asked of the
 * platform and to keep released memory readable. The byte helpers Compare, Fill, Zero and Copy are
 * checked on edge counts, null pointers and overlap.
 */
#include "util/emem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "test_support.h"

namespace {

struct Counters {
    int32_t count;
    int64_t bytes;
    uint32_t serial;
};

// A snapshot taken before a step, so the test can require the counters to return to exactly these
// values whatever earlier tests left live.
Counters counters() { return {emem_GetLiveCount(), emem_GetLiveBytes(), emem_GetSerial()}; }

TEST(EmemAlloc, RefusedSizesAllocateNothing)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // Zero and negative sizes are refused, and so are sizes at and just under the int32 maximum; a
    // refusal must leave even the serial untouched, so no number is used up.
    for (int32_t size : {0, -1, std::numeric_limits<int32_t>::min(), kMax, kMax - 40}) {
        SCOPED_TRACE(size);
        const Counters before = counters();
        EXPECT_EQ(emem_Alloc("_TEST", size), nullptr);
        EXPECT_EQ(emem_GetLiveCount(), before.count);
        EXPECT_EQ(emem_GetLiveBytes(), before.bytes);
        EXPECT_EQ(emem_GetSerial(), before.serial);
    }
}

TEST(EmemAlloc, BlockIsZeroedTaggedAndCounted)
{
    const Counters before = counters();
    auto* first = static_cast<uint8_t*>(emem_Alloc("_FIRST", 37));
    auto* second = static_cast<uint8_t*>(emem_Alloc(nullptr, 5));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(first[i], 0) << i;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % alignof(std::max_align_t), 0u);

    const EMEM_HEADER* firstHeader = emem_GetHeader(first);
    const EMEM_HEADER* secondHeader = emem_GetHeader(second);
    EXPECT_EQ(firstHeader->size, 37);
    EXPECT_STREQ(firstHeader->tag, "_FIRST");
    // The tag is copied right behind the last user byte, here at offset 37, rather than kept as a
    // pointer to the caller's string.
    EXPECT_EQ(firstHeader->tag, reinterpret_cast<char*>(first) + 37);
    // A null tag is stored as an empty string.
    EXPECT_STREQ(secondHeader->tag, "");
    EXPECT_EQ(firstHeader->serial, before.serial);
    // Serials are handed out in order: the first block takes the value GetSerial showed before, so
    // GetSerial reports the serial the next block will get.
    EXPECT_EQ(secondHeader->serial, before.serial + 1);
    EXPECT_EQ(emem_GetLiveCount(), before.count + 2);
    // Live bytes count only the requested sizes, 37 + 5 = 42, not headers or tags.
    EXPECT_EQ(emem_GetLiveBytes(), before.bytes + 42);

    // Freeing does not give serials back.
    emem_Free(first);
    auto* third = emem_Alloc("_THIRD", 1);
    EXPECT_EQ(emem_GetHeader(third)->serial, before.serial + 2);
    emem_Free(second);
    emem_Free(third);
    EXPECT_EQ(emem_GetLiveCount(), before.count);
    EXPECT_EQ(emem_GetLiveBytes(), before.bytes);
    // Three blocks were made, so the serial moved on by three even though all of them are freed.
    EXPECT_EQ(emem_GetSerial(), before.serial + 3);
}

TEST(EmemAlloc, LiveListKeepsAllocationOrderThroughFrees)
{
    const EMEM_HEADER* oldTail = emem_GetLast();
    void* a = emem_Alloc("_A", 8);
    void* b = emem_Alloc("_B", 8);
    void* c = emem_Alloc("_C", 8);
    const EMEM_HEADER* ha = emem_GetHeader(a);
    const EMEM_HEADER* hc = emem_GetHeader(c);
    EXPECT_EQ(ha->prev, oldTail);
    EXPECT_EQ(emem_GetLast(), hc);

    emem_Free(b);
    // Freeing the middle block joins its two neighbours directly.
    EXPECT_EQ(ha->next, hc);
    EXPECT_EQ(hc->prev, ha);

    emem_Free(c);
    EXPECT_EQ(emem_GetLast(), ha);
    EXPECT_EQ(ha->next, nullptr);
    emem_Free(a);
    // Freeing null does nothing, which the unchanged tail below confirms.
    emem_Free(nullptr);
    EXPECT_EQ(emem_GetLast(), oldTail);
    // When the list was empty at the start, removing the last block must clear the head as well as
    // the tail.
    if (!oldTail) {
        EXPECT_EQ(emem_GetFirst(), nullptr);
    }
}

// Keeps released memory until the test has looked at it.
std::vector<void*> heldBack;
size_t lastAmount = 0;
// Records the last amount requested from the platform, so the header, size and tag bytes can be
// checked.
void* recordingAllocate(size_t amount)
{
    lastAmount = amount;
    return std::malloc(amount);
}
// Used as the release function so freed blocks stay out of the heap and can still be read; the
// test frees them itself afterwards.
void holdBack(void* memory) { heldBack.push_back(memory); }
// Reports a usable size of 4 bytes for any block, far below what a block with its header needs.
size_t tooSmall(void*) { return 4; }

TEST(EmemFree, FreedBytesReadDDAndPlatformAmountCoversTag)
{
    const EMEM_ALLOCATOR holding = {recordingAllocate, nullptr, holdBack};
    ASSERT_EQ(emem_SetAllocator(&holding), 0);
    auto* block = static_cast<uint8_t*>(emem_Alloc(nullptr, 20));
    // The platform amount is header plus user bytes plus the tag with its terminator: a null tag
    // adds 1, and "_TAG" adds 4 + 1 = 5 below.
    EXPECT_EQ(lastAmount, sizeof(EMEM_HEADER) + 20 + 1);
    emem_Free(emem_Alloc("_TAG", 3));
    EXPECT_EQ(lastAmount, sizeof(EMEM_HEADER) + 3 + 5);
    ASSERT_NE(block, nullptr);
    // Overwrites the zeroed block, so the 0xDD bytes checked later can only come from Free.
    emem_Fill(block, 0x55, 20);
    emem_Free(block);
    emem_SetAllocator(nullptr);

    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(block[i], 0xDD) << i;
    }
    for (void* memory : heldBack) {
        std::free(memory);
    }
    heldBack.clear();
}

TEST(EmemAlloc, RefusedOrShortPlatformMemoryYieldsNullAndNoChange)
{
    const Counters before = counters();
    {
        RefuseMemoryAfter refuse(0);
        // Within this scope the platform gives no memory, so the allocation returns null.
        EXPECT_EQ(emem_Alloc("_TEST", 16), nullptr);
    }
    const EMEM_ALLOCATOR shortMemory = {recordingAllocate, tooSmall, holdBack};
    ASSERT_EQ(emem_SetAllocator(&shortMemory), 0);
    // When a size function is given, its answer is checked against the amount needed; 4 is too
    // small, so the block is released and null is returned.
    EXPECT_EQ(emem_Alloc("_TEST", 16), nullptr);
    emem_SetAllocator(nullptr);
    EXPECT_EQ(heldBack.size(), 1u); // the short object was given back
    for (void* memory : heldBack) {
        std::free(memory);
    }
    heldBack.clear();

    EXPECT_EQ(emem_GetLiveCount(), before.count);
    EXPECT_EQ(emem_GetLiveBytes(), before.bytes);
    EXPECT_EQ(emem_GetSerial(), before.serial);

    const EMEM_ALLOCATOR incomplete = {nullptr, nullptr, std::free};
    // An allocator without an allocate function is refused with -1; a missing size function, as in
    // the earlier test, is accepted.
    EXPECT_EQ(emem_SetAllocator(&incomplete), -1);
}

TEST(EmemCompare, ResultsAreMinusOneZeroOrOne)
{
    const uint8_t base[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t lastLower[] = {1, 2, 3, 4, 5, 6, 7, 8, 2};
    const uint8_t high[] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const void* first;
        const void* second;
        int32_t count;
        int32_t expected;
    } cases[] = {
        {base, base, 9, 0},      {base, lastLower, 9, 1}, {lastLower, base, 9, -1},
        {base, lastLower, 8, 0}, {high, base, 9, 1}, // bytes compare unsigned
        {base, high, 9, -1},     {base, lastLower, 0, 0}, {nullptr, nullptr, 9, 1},
        {nullptr, base, 0, 1},   {base, nullptr, 0, -1},
    };
    for (const Case& c : cases) {
        // Null pointers are checked before the count: a null first argument gives 1, even when
        // both are null, and a null second argument gives -1, so a count of 0 yields 0 only when
        // both pointers are set.
        EXPECT_EQ(emem_Compare(c.first, c.second, c.count), c.expected) << "case " << (&c - cases);
    }
}

TEST(EmemRanges, ZeroFillAndCopyTouchExactlyTheRange)
{
    uint8_t bytes[32];
    std::memset(bytes, 0x11, sizeof bytes);
    emem_Fill(bytes + 1, 0x1AB, 13); // low 8 bits only, unaligned start
    emem_Zero(bytes + 3, 6);
    for (int i = 0; i < 32; ++i) {
        // Fill covers bytes 1 to 13 and Zero then clears 3 to 8, so each expected value depends on
        // which of the two ranges the byte lies in.
        const uint8_t expected = (i >= 3 && i < 9) ? 0x00 : (i >= 1 && i < 14) ? 0xAB : 0x11;
        EXPECT_EQ(bytes[i], expected) << i;
    }

    // Counts of 0 or less and null pointers do nothing.
    uint8_t before[32];
    std::memcpy(before, bytes, sizeof bytes);
    emem_Fill(bytes, 0, 0);
    emem_Zero(bytes, -5);
    emem_Copy(bytes, before + 1, -1);
    emem_Copy(bytes, nullptr, 4);
    emem_Copy(nullptr, bytes, 4);
    emem_Zero(nullptr, 4);
    emem_Fill(nullptr, 0, 4);
    EXPECT_EQ(std::memcmp(before, bytes, sizeof bytes), 0);

    // Every length from 0 to 19 between odd offsets.
    uint8_t source[24];
    for (int i = 0; i < 24; ++i) {
        source[i] = uint8_t(i + 1);
    }
    for (int32_t count = 0; count < 20; ++count) {
        uint8_t dest[24] = {};
        emem_Copy(dest + 3, source + 1, count);
        for (int i = 0; i < 24; ++i) {
            // Dest byte i comes from source byte i - 2, since dest starts at 3 and source at 1;
            // bytes outside the copied range must stay zero.
            const uint8_t expected = (i >= 3 && i < 3 + count) ? source[i - 2] : 0;
            ASSERT_EQ(dest[i], expected) << "count " << count << " byte " << i;
        }
    }
}

TEST(EmemRanges, OverlappingCopyKeepsTheSourceBytes)
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = uint8_t(i);
    }
    // A plain forward copy would overwrite the source before reading it: bytes[2] would take 0,
    // and bytes[4] would then read that 0 instead of 2.
    emem_Copy(bytes + 2, bytes, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(bytes[i + 2], i);
    }
}

} // namespace
