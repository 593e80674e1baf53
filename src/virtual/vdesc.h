// vdesc: a kernel force-feedback effect (struct ff_effect of linux/input.h)
// in words, for the live lines of the virtual stick and the effect table.
//
// Every number is printed in the kernel's own unit first (what the program
// sent, unchanged), followed by what it means in brackets: levels as a share
// of full strength (0x7FFF, or 0x8000 on the negative side), condition
// limits as a share of 0xFFFF, directions and phases as degrees of a turn
// with the word linux/input.h gives (0x0000 down, 0x4000 left, 0x8000 up,
// 0xC000 right), times in milliseconds. Pure functions: no allocation.
#pragma once

#include <linux/input.h>

#include <cstdint>

// Size of a buffer that holds any effect's description.
inline constexpr int32_t VDESC_BYTES = 640;

// "constant", "periodic", "ramp", "spring", "friction", "damper", "inertia",
// "rumble"; null for any other type.
const char* vdesc_TypeName(uint16_t type);

// The kernel type of a name given by vdesc_TypeName; -1 for any other.
int32_t vdesc_TypeFromName(const char* name);

// "square", "triangle", "sine", "saw_up", "saw_down", "custom"; null for any
// other waveform.
const char* vdesc_WaveformName(uint16_t waveform);

// The kernel waveform of a name given by vdesc_WaveformName; -1 for any other.
int32_t vdesc_WaveformFromName(const char* name);

// Writes the whole effect in words into out (size bytes, always
// terminated, cut when too small), e.g.
//   periodic sine: period 100 ms, magnitude 16384 (50 %), offset 0 (0 %),
//   phase 0 (0 deg); envelope: attack 0 ms from 0 (0 %), fade 0 ms to 0 (0 %);
//   direction 0x4000 (90 deg, left); length 2000 ms, delay 0 ms;
//   trigger button 0, interval 0 ms
// (one line). A length of 0 reads "0 ms (no end)". Gives the length
// written, -1 for a null argument or size < 1.
int32_t vdesc_Effect(const ff_effect* effect, char* out, int32_t size);
