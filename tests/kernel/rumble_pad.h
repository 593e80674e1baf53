// An Xbox 360 style rumble pad (ids 045e:028e, vendor interface ff/5d/01 with
// an interrupt IN and an interrupt OUT endpoint), plugged into the virtual
// machine as a FunctionFS gadget and bound by the kernel's xpad driver, whose
// force feedback is ff-memless rumble. The pad records every packet xpad
// sends on its OUT endpoint: rumble packets carry the strong (big) and weak
// (small) motor speeds, LED packets the ring pattern.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Name xpad gives the pad's input device.
inline constexpr const char* RUMBLE_PAD_NAME = "Microsoft X-Box 360 pad";

// One OUT packet. rumble: a motor packet (00 08 00 strong weak 00 00 00).
struct RUMBLE_PACKET {
    std::vector<uint8_t> bytes;
    bool rumble = false;
    int strong = 0; // 0..255
    int weak = 0;
    std::chrono::steady_clock::time_point when;
};

struct RUMBLE_PAD {
    std::string event_node;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<RUMBLE_PACKET> packets; // guarded by lock
};

// The pad, plugged in (again) and bound; null (reason printed) when the
// kernel gives it no force feedback.
RUMBLE_PAD* rumble_pad_Get();

// Takes the pad off its port, so that later tests do not see it.
void rumble_pad_Unplug();

void rumble_pad_Clear(RUMBLE_PAD* pad);
std::vector<RUMBLE_PACKET> rumble_pad_Packets(RUMBLE_PAD* pad);

// Waits up to timeout_ms until done(packets) holds; true when it did.
bool rumble_pad_WaitFor(RUMBLE_PAD* pad, int timeout_ms,
                        const std::function<bool(const std::vector<RUMBLE_PACKET>&)>& done);
