// alloc_count: counts heap allocations made by the whole process (our code,
// the C++ library, Qt) while counting is switched on.
//
// The executable that links alloc_count.cpp defines malloc, calloc,
// realloc and the aligned allocators itself; the dynamic linker binds every
// library's calls to them, and they hand the work to the C library's
// allocator. operator new reaches them through malloc.
#pragma once

#include <cstdint>

// Starts counting from zero.
void alloc_Start(void);

// Stops counting and returns the number of allocations since alloc_Start.
uint64_t alloc_Stop(void);

// Checks that the counter sees allocations made through malloc, calloc,
// realloc and operator new. Returns 0, or -1 when it misses one (then the
// counts would read zero for the wrong reason).
int32_t alloc_SelfCheck(void);
