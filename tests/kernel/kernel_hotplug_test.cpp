// Sticks made and destroyed with uinput inside a real kernel: the device
// watch tells, and the device list follows within a second.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "joy/ejoy_info.h"
#include "kernel_support.h"
#include "pid_stick.h"
#include "platform/dinput/evdev/evdev_hotplug.h"
#include "uinput_stick.h"

namespace {

using Clock = std::chrono::steady_clock;

EJOY_INFO* Named(const char* name)
{
    for (EJOY_INFO* walk = ejoy_InfoFirst(); walk != nullptr; walk = walk->next)
        if (std::strcmp(walk->productName, name) == 0) return walk;
    return nullptr;
}

UINPUT_STICK_CONFIG Stick(const char* name, const char* phys)
{
    UINPUT_STICK_CONFIG config = kernel_FullStick(name);
    config.phys = phys;
    return config;
}

class KernelHotplug : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        fd = ejoy_InfoWatch();
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        ejoy_InfoUnwatch();
        ejoy_InfoShutdown();
    }

    // Waits on the watch, as the event loop does, and applies what it tells
    // until done() holds; fails when that takes a second or more. The
    // changes seen are gathered in seen.
    void Follow(const std::function<bool()>& done)
    {
        const Clock::time_point start = Clock::now();
        seen = EJOY_LIST_CHANGE{};
        while (!done()) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            ASSERT_LT(waited, 1000) << "the list did not follow within a second";
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(1000 - waited)) <= 0) continue;
            EJOY_LIST_CHANGE change{};
            ejoy_InfoTakeChanges(&change);
            seen.added += change.added;
            seen.removed += change.removed;
            seen.currentLost |= change.currentLost;
            seen.currentReturned |= change.currentReturned;
            seen.currentChosen |= change.currentChosen;
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::printf("  followed in %lld ms\n", static_cast<long long>(took));
    }

    int32_t fd = -1;
    EJOY_LIST_CHANGE seen{};
};

TEST_F(KernelHotplug, ListFollowsSticksMadeAndDestroyed)
{
    // No udev in the test machine: the watch falls back to inotify.
    EXPECT_EQ(evdev_HotplugSource(), EVDEV_HOTPLUG_INOTIFY);
    ASSERT_EQ(Named("Hotplug Wheel"), nullptr);

    UINPUT_STICK* wheel = uinput_stick_Create(Stick("Hotplug Wheel", "usb-hotplug-1/input0"));
    ASSERT_NE(wheel, nullptr);
    Follow([] { return Named("Hotplug Wheel") != nullptr; });
    EJOY_INFO* first = Named("Hotplug Wheel");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ejoy_InfoCurrent(), first) << "the first force-feedback stick becomes current";
    EXPECT_EQ(first->forceFeedback, 1);

    UINPUT_STICK* pad = uinput_stick_Create(Stick("Hotplug Pad", "usb-hotplug-2/input0"));
    ASSERT_NE(pad, nullptr);
    Follow([] { return Named("Hotplug Pad") != nullptr; });
    EXPECT_EQ(ejoy_InfoCurrent(), first) << "the current stick stays current";

    uinput_stick_Destroy(pad);
    Follow([] { return Named("Hotplug Pad") == nullptr; });
    EXPECT_EQ(ejoy_InfoCurrent(), first);

    // The current stick goes: unplugged, off the list, rest values.
    uinput_stick_Destroy(wheel);
    Follow([] { return Named("Hotplug Wheel") == nullptr; });
    EXPECT_EQ(seen.currentLost, 1);
    ASSERT_EQ(ejoy_InfoCurrent(), first);
    EXPECT_EQ(first->unplugged, 1);
    ejoy_InfoPoll(first);
    EXPECT_EQ(first->x, EJOY_AXIS_REST);

    // The same stick (name and physical path) returns: current again.
    wheel = uinput_stick_Create(Stick("Hotplug Wheel", "usb-hotplug-1/input0"));
    ASSERT_NE(wheel, nullptr);
    Follow([] { return Named("Hotplug Wheel") != nullptr; });
    EXPECT_EQ(seen.currentReturned, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Hotplug Wheel"));
    EXPECT_EQ(ejoy_InfoCurrent()->unplugged, 0);
    ejoy_InfoPoll(ejoy_InfoCurrent());
    EXPECT_EQ(ejoy_InfoCurrent()->attached, 1);
    uinput_stick_Destroy(wheel);
}

TEST_F(KernelHotplug, AnotherStickAtTheSamePortIsNotTheLostOne)
{
    UINPUT_STICK* wheel = uinput_stick_Create(Stick("Hotplug Twin", "usb-hotplug-3/input0"));
    ASSERT_NE(wheel, nullptr);
    Follow([] { return Named("Hotplug Twin") != nullptr; });
    EJOY_INFO* lost = Named("Hotplug Twin");
    ASSERT_EQ(ejoy_InfoCurrent(), lost);
    uinput_stick_Destroy(wheel);
    Follow([] { return Named("Hotplug Twin") == nullptr; });
    UINPUT_STICK* other = uinput_stick_Create(Stick("Hotplug Twin", "usb-hotplug-4/input0"));
    ASSERT_NE(other, nullptr);
    Follow([] { return Named("Hotplug Twin") != nullptr; });
    EXPECT_EQ(seen.currentReturned, 0);
    EXPECT_EQ(ejoy_InfoCurrent(), lost) << "the lost stick stays current, unplugged";
    uinput_stick_Destroy(other);
}

// The USB force-feedback stick taken off its port and put back (on the
// first free port, perhaps another one): its serial number tells it is the
// same stick.
TEST_F(KernelHotplug, UsbPidStickUnpluggedAndPluggedAgain)
{
    PID_STICK* pid = pid_stick_Get();
    ASSERT_NE(pid, nullptr);
    Follow([] { return Named(PID_STICK_NAME) != nullptr; });
    EJOY_INFO* first = Named(PID_STICK_NAME);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ejoy_InfoCurrent(), first);
    EJOY_INFO_DETAILS details;
    ASSERT_EQ(ejoy_InfoDescribe(first, &details), 0);
    EXPECT_STREQ(details.uniqueId, "pidstick");
    EXPECT_STRNE(details.physicalPath, "");

    pid_stick_Unplug(); // returns once the input device is gone
    Follow([] { return Named(PID_STICK_NAME) == nullptr; });
    EXPECT_EQ(seen.currentLost, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), first);
    EXPECT_EQ(first->unplugged, 1);

    ASSERT_NE(pid_stick_Get(), nullptr); // plugged in, bound and set up
    Follow([] { return Named(PID_STICK_NAME) != nullptr; });
    EXPECT_EQ(seen.currentReturned, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), Named(PID_STICK_NAME));
    EXPECT_EQ(ejoy_InfoCurrent()->forceFeedback, 1);
    // It stays plugged in for the terminal commands' test: every plug costs
    // the slow machine a USB enumeration.
}

TEST(KernelHotplugSources, KernelEventsThroughLibudev)
{
    // Chosen through the environment, as a user without udev might.
    setenv("STICKWISE_HOTPLUG", "kernel", 1);
    const int32_t fd = evdev_HotplugOpen(EVDEV_HOTPLUG_AUTO);
    unsetenv("STICKWISE_HOTPLUG");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(evdev_HotplugSource(), EVDEV_HOTPLUG_KERNEL);
    evdev_HotplugTake();
    UINPUT_STICK* stick = uinput_stick_Create(kernel_FullStick("Hotplug Udev Stick"));
    ASSERT_NE(stick, nullptr);
    int32_t told = 0;
    for (int i = 0; i < 10 && told == 0; ++i) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) told = evdev_HotplugTake();
    }
    EXPECT_EQ(told, 1) << "the event node's arrival within a second";
    uinput_stick_Destroy(stick);
    told = 0;
    for (int i = 0; i < 10 && told == 0; ++i) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) told = evdev_HotplugTake();
    }
    EXPECT_EQ(told, 1) << "and its departure";
    evdev_HotplugClose();
    EXPECT_EQ(evdev_HotplugSource(), EVDEV_HOTPLUG_NONE);
}

TEST(KernelHotplugSources, InotifyIgnoresOtherNodes)
{
    const int32_t fd = evdev_HotplugOpen(EVDEV_HOTPLUG_INOTIFY);
    ASSERT_GE(fd, 0);
    evdev_HotplugTake();
    // A node that is not an event node appears and goes.
    ASSERT_EQ(mknod("/dev/input/js99", S_IFCHR | 0600, makedev(13, 99)), 0);
    unlink("/dev/input/js99");
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 1000), 1);
    EXPECT_EQ(evdev_HotplugTake(), 0);
    evdev_HotplugClose();
}

} // namespace
