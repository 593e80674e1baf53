/*
 * Counts heap allocations made anywhere in the process by defining the C allocation entry points
 * in the executable. Each definition bumps a counter and hands the call to the C library's
 * internal allocator. alloc_Start zeroes the counter and switches counting on, and alloc_Stop
 * switches it off and returns the total, so the two are used as a pair around the code being
 * measured. free is forwarded without being counted, and alloc_SelfCheck confirms that the counter
 * actually sees C and operator new allocations.
 */
#include "alloc_count.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

extern "C" {
// The C library's own entry points; forwarding to these rather than to malloc keeps the
// definitions below from calling themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Plain globals: the benchmarks run on one thread, and the hooks must not
// allocate or take locks.
bool g_counting = false;
uint64_t g_count = 0;

inline void Note(void)
{
    // Every call counts as one, whatever its size, including a realloc of an existing block.
    if (g_counting) g_count++;
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    Note();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    Note();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    Note();
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size)
{
    Note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    Note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    Note();
    // Alignment must be a power of two and at least pointer-sized: 24 gives 24 & 23 = 16 and is
    // refused, 8 gives 8 & 7 = 0 and passes. The call is counted even when refused, and out is
    // left untouched on failure.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22; // EINVAL
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return 12; // ENOMEM
    *out = block;
    return 0;
}

// Releases are not counted, so the frees between the measurements in alloc_SelfCheck do not change
// either total.
void free(void* block) { __libc_free(block); }

} // extern "C"

void alloc_Start(void)
{
    // Zeroed before counting turns on, so no allocation is added to the previous run's total.
    g_count = 0;
    g_counting = true;
}

uint64_t alloc_Stop(void)
{
    g_counting = false;
    return g_count;
}

int32_t alloc_SelfCheck(void)
{
    // Through pointers the optimiser cannot see through, so every call happens.
    void* (*volatile mallocCall)(size_t) = malloc;
    void* (*volatile callocCall)(size_t, size_t) = calloc;
    void* (*volatile reallocCall)(void*, size_t) = realloc;

    alloc_Start();
    void* a = mallocCall(24);
    void* b = callocCall(3, 8);
    void* c = reallocCall(nullptr, 40);
    const uint64_t plain = alloc_Stop();
    free(a);
    free(b);
    free(c);

    alloc_Start();
    int* object = new int(7);
    // Keeps the compiler from eliding the new/delete pair, which would leave nothing to count.
    benchmark::DoNotOptimize(object);
    const uint64_t viaNew = alloc_Stop();
    delete object;

    // Exactly one count per call is expected: three C calls and one new that reaches malloc.
    if (plain != 3 || viaNew != 1) {
        std::fprintf(stderr, "alloc_count: counted %llu of 3 C allocations and %llu of 1 operator new\n",
                     static_cast<unsigned long long>(plain), static_cast<unsigned long long>(viaNew));
        return -1;
    }
    return 0;
}
