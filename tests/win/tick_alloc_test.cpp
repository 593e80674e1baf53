// The per-tick path of the headless backend allocates nothing: a tick that
// rewrites labels, status panes and reads sliders and check boxes, as the
// pages do ten times a second.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/win/win.h"
#include "platform/win/win_headless.h"
#include "support/alloc_counter.h"

namespace {

// The handles live in globals because TickProc only receives the main window. g_sum adds up the
// check states so that the BM_GETCHECK result is used.
HWND g_label = nullptr;
HWND g_slider = nullptr;
HWND g_check = nullptr;
HWND g_status = nullptr;
long g_sum = 0;

// On WM_TIMER, reads the slider, formats into a stack buffer, then writes that text to the label
// and to status part 3. wParam is the timer id and is added to the position. Every other message
// goes to the default procedure.
LRESULT TickProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        char text[64];
        const LRESULT position = win_SendMessage(g_slider, TBM_GETPOS, 0, 0);
        // For example, slider position 99 plus timer id 1 prints "Joystick X axis position 100".
        std::snprintf(text, sizeof text, "Joystick X axis position %ld",
                      static_cast<long>(position + static_cast<LRESULT>(wParam)));
        win_SendMessage(g_label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        win_SendMessage(g_status, SB_SETTEXT, 3, reinterpret_cast<LPARAM>(text));
        g_sum += win_SendMessage(g_check, BM_GETCHECK, 0, 0);
        return 0;
    }
    return win_DefWindowProc(window, message, wParam, lParam);
}

TEST(HeadlessTick, TimerTicksAllocateNothing)
{
    headless_Reset();
    ASSERT_EQ(win_RegisterClass("TICKCLASS", TickProc, nullptr, 0), 0);
    HWND main =
        win_CreateWindow(0, "TICKCLASS", "t", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    g_label = win_CreateWindow(WS_EX_STATICEDGE, "STATIC", "", 0x50000000, 0, 0, 100, 20, main, 200, nullptr, nullptr);
    g_slider = win_CreateWindow(WS_EX_CLIENTEDGE, "msctls_trackbar32", "", 0x50000001, 0, 0, 100, 20, main, 304,
                                nullptr, nullptr);
    g_check = win_CreateWindow(WS_EX_STATICEDGE, "BUTTON", "", 0x50000003, 0, 0, 20, 20, main, 302, nullptr, nullptr);
    g_status = win_CreateStatusWindow(0x50800000, "", main, 0);
    ASSERT_NE(g_status, nullptr);
    // These are four right edges for the status parts; the last edge, -1, stretches the final part
    // to the window's right edge.
    const int32_t edges[4] = {100, 200, 300, -1};
    win_SendMessage(g_status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
    // The range packs low -100 and high 100 into one LPARAM.
    win_SendMessage(g_slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(-100, 100)));
    ASSERT_EQ(win_SetTimer(main, 1, 100), 0);
    // Running one tick before taking the count keeps any one-time growth out of the measured loop.
    headless_AdvanceTimers(100); // the first tick sizes the texts

    // The 200 ticks of 100 ms each that follow must leave the global allocation count unchanged.
    const long before = alloc_Count();
    for (int i = 0; i < 200; ++i) {
        // Because i stays below 200, this sweeps the position from -100 up to 99.
        headless_SetTrackbarPos(g_slider, (i % 200) - 100);
        headless_AdvanceTimers(100);
    }
    EXPECT_EQ(alloc_Count(), before);
    char text[64];
    win_GetWindowText(g_label, text, sizeof text);
    EXPECT_STREQ(text, "Joystick X axis position 100"); // the last tick ran: position 99 + timer id 1
    // Resetting again leaves no windows or timers behind for later tests.
    headless_Reset();
}

} // namespace
