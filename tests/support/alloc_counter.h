// Counts every C++ heap allocation of the test program (all forms of
// operator new are replaced in alloc_counter.cpp, which every test program
// links), so a test can show that a path allocates nothing:
//     const int64_t before = alloc_Count();
//     ... run the ticks ...
//     EXPECT_EQ(alloc_Count(), before);
#pragma once

#include <cstdint>

// Number of operator new calls (any form) since the program started.
int64_t alloc_Count(void);
