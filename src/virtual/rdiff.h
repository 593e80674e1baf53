// rdiff: two force-feedback recordings (rec.h) lined up event by event, to
// say what one program (or one Proton version) sends that the other does
// not. Events are matched by kind and slot in their order (a longest common
// subsequence); times are not compared. A matched upload whose effect
// differs is shown field by field, in the words of vdesc. A twin's input
// events (REC_INPUT) are left out: the comparison is of force feedback.
#pragma once

#include <cstdint>
#include <cstdio>

#include "virtual/rec.h"

// Writes the differences of a and b to out, one line each:
//   "- 1.234567  ..."  only in A
//   "+ 1.234567  ..."  only in B
//   "~ 1.234567  upload slot 0 (periodic): period 10 ms -> period 100 ms"
// then a summary line. Gives the number of differing events (0: the same
// events in the same order), -1 for null arguments.
int32_t rdiff_Run(const REC_RECORDING* a, const REC_RECORDING* b, FILE* out);
