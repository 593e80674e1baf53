#include "support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every plain form is replaced, so whatever allocates here also frees here
// (a sanitizer build checks that the two sides match). The replacements pair
// malloc with free, which some compilers cannot see.
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<int64_t> g_allocations{0};

void* CountedAllocation(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

int64_t alloc_Count(void) { return g_allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size)
{
    void* block = CountedAllocation(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    void* block = CountedAllocation(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
