// The evdev backend and the device layer against a USB force-feedback stick
// of the PID class, bound by the kernel's own usbhid and PID driver: what the
// stick receives is decoded from the reports on the wire.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "joy/ejoy_info.h"
#include "pid_stick.h"
#include "usb_gadget.h"

namespace {

void print_reports(const std::vector<PID_REPORT>& reports) {
    for (const PID_REPORT& r : reports) {
        std::printf("  %s:", r.name.c_str());
        for (const auto& [k, v] : r.field) std::printf(" %s=%d", k.c_str(), v);
        std::printf("\n");
    }
}

TEST(KernelPid, StickBindsWithForceFeedback) {
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    print_reports(pid_stick_Reports(stick));
    usb_gadget_PrintKernelLog();
}

}  // namespace
