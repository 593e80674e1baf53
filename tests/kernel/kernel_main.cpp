// Runs the in-kernel tests and closes with the "N passed, N failed" line the
// virtual machine's host reads.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dinput/dinput.h"
#include "platform/dinput/evdev/evdev.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const DINPUT_BACKEND* backends[] = {evdev_Backend()};
    if (dinput_SetBackends(backends, 1) != 0) {
        std::printf("cannot choose the evdev backend\n0 passed, 1 failed\n");
        return 1;
    }
    int status = RUN_ALL_TESTS();
    const ::testing::UnitTest* run = ::testing::UnitTest::GetInstance();
    std::printf("%d passed, %d failed\n", run->successful_test_count(), run->failed_test_count());
    std::fflush(stdout);
    return status;
}
