// The whole program on the headless backend with the simulated stick as
// its only joystick, on a manual clock: the test moves the stick's time and
// the window timers forward itself.
#pragma once

#include "app/shell_fixture.h"

#include <cstdlib>
#include <string>

#include "platform/dinput/sim_stick.h"

class WholeProgramTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        sim_Reset();
        sim_UseManualClock(0);
        const DINPUT_BACKEND* backends[] = {sim_Backend()};
        ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        sim_Reset();
        fake_Install();
    }

    // Lets ms pass for the stick and for the window timers, one tick at a time.
    static void Run(int32_t ms)
    {
        for (int32_t done = 0; done < ms; done += 100) {
            sim_AdvanceTime(100);
            headless_AdvanceTimers(100);
        }
    }

    // One timer tick with the stick's time standing still.
    static void Tick() { headless_AdvanceTimers(100); }

    // Raw value of an Info-page cell as a number.
    long Number(intptr_t id) const { return std::strtol(headless_Text(Control(id)), nullptr, 10); }

    // How far the Info page shows the stick from the centre, in raw units.
    long InfoDisplacement() const { return std::labs(Number(211) - 32768) + std::labs(Number(213) - 32768); }

    // Puts the stick back at the centre at rest, with nothing playing.
    static void Settle() { sim_SetStick(0.0f, 0.0f); }
};
