/*
 * Runs the whole program inside the benchmark process. BenchSandbox moves the current directory
 * and XDG_CONFIG_HOME into a fresh temporary tree and restores both when destroyed. The expected
 * order is: a sandbox, then bench_UseBackends, then bench_StartMainWindow, then any number of
 * bench_SelectPage and bench_Tick calls, then bench_Stop. bench_UseBackends and bench_Stop both
 * clear app and window state, so several runs can share one process.
 */
#include "bench_app.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/app_window.h"
#include "app/frame.h"
#include "app/page.h"
#include "fakes/fake_dinput.h"
#include "joy/ejoy_result.h"
#include "pages/pages.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/evdev/evdev.h"
#include "platform/dinput/sim_stick.h"
#include "platform/win/win_backend.h"
#include "platform/win/win_headless.h"

BenchSandbox::BenchSandbox()
{
    std::error_code error;
    // mkdtemp rewrites the Xs in place, so pattern becomes the new directory's name.
    char pattern[] = "/tmp/stickwise-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("bench: mkdtemp");
        // On failure ok_ stays false and root_ and oldCwd_ stay empty, so the destructor neither
        // changes directory nor removes anything.
        return;
    }
    root_ = pattern;
    work_ = root_ + "/work";
    const std::string config = root_ + "/config";
    std::filesystem::create_directories(work_, error);
    std::filesystem::create_directories(config, error);
    // The old directory is recorded before the change, so the destructor can go back even when a
    // later step fails.
    oldCwd_ = std::filesystem::current_path(error).string();
    std::filesystem::current_path(work_, error);
    if (error) {
        std::fprintf(stderr, "bench: cannot enter %s\n", work_.c_str());
        return;
    }
    // Records whether the variable existed at all, so the destructor restores the old value or
    // unsets it.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadOldConfig_ = true;
        oldConfig_ = old;
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ok_ = true;
}

BenchSandbox::~BenchSandbox()
{
    std::error_code ignored;
    // The directory is changed back before remove_all, so the process is not left inside the tree
    // being deleted.
    if (!oldCwd_.empty()) std::filesystem::current_path(oldCwd_, ignored);
    if (hadOldConfig_)
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

const char* bench_PageName(int32_t page)
{
    // Indexed by PAGES_* value, so the order must match; any value outside 0..PAGES_COUNT-1 gives
    // "?".
    static const char* const names[PAGES_COUNT] = {"files", "info", "forcefeedback", "forces", "effects", "misc"};
    return page >= 0 && page < PAGES_COUNT ? names[page] : "?";
}

int32_t bench_UseBackends(BENCH_BACKEND window, BENCH_DEVICE device)
{
    // Leftovers of an earlier run in this process.
    win_Shutdown();
    app_ResetState();
    app_ForgetClass();
    app_SetCurrentPage(PAGES_FILES);
    app_SetConsoleMode(0);

    if (window == BENCH_HEADLESS) {
        headless_Reset();
    } else if (!win_QtAvailable() || win_UseBackend(win_QtBackend()) != 0) {
        std::fprintf(stderr, "bench: the Qt backend cannot start (set QT_QPA_PLATFORM=offscreen)\n");
        return -1;
    }

    if (device == BENCH_SIM_STICK || device == BENCH_SIM_STICK_REAL_TIME) {
        sim_Reset();
        // With the plain simulated stick, it is the only backend and its clock is manual from 0,
        // so time moves only in bench_Tick.
        const DINPUT_BACKEND* backends[2] = {sim_Backend(), nullptr};
        int32_t count = 1;
        if (device == BENCH_SIM_STICK) {
            sim_UseManualClock(0);
        } else {
            // As the program runs: real joysticks first, then the simulated one.
            backends[0] = evdev_Backend();
            backends[1] = sim_Backend();
            count = 2;
        }
        if (dinput_SetBackends(backends, count) != 0) {
            std::fprintf(stderr, "bench: the device backends were refused\n");
            return -1;
        }
    } else {
        if (fake_Install() != 0) {
            std::fprintf(stderr, "bench: the fake device backend was refused\n");
            return -1;
        }
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = "Bench Stick";
        desc.productName = "Bench Force Stick";
        desc.forceFeedback = 1;
        desc.objects = FAKE_OBJECTS_ALL;
        desc.buttons = 16;
        fake_AddDevice(&desc);
    }
    // Done after both backends are in place, whichever branch ran.
    app_SetInstance(win_GetInstance());
    ejoy_SetReporting(1);
    win_InitCommonControls();
    return 0;
}

HWND bench_StartMainWindow(void)
{
    app_SetPageTable(page_Table());
    HWND window = app_CreateMainWindow();
    if (window == nullptr) std::fprintf(stderr, "bench: the main window did not start\n");
    return window;
}

int32_t bench_SelectPage(HWND mainWindow, int32_t page)
{
    HWND tab = frame_TabControl();
    if (tab == nullptr) {
        std::fprintf(stderr, "bench: no tab control\n");
        return -1;
    }
    if (win_CurrentBackend() == win_HeadlessBackend()) {
        // Only asks for the tab when a different page is showing.
        if (app_CurrentPage() != page && headless_SelectTab(tab, page) != 0) {
            std::fprintf(stderr, "bench: tab %d cannot be selected\n", page);
            return -1;
        }
    } else {
        // What the tab control sends when the user picks a tab.
        win_SendMessage(tab, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
        NMHDR header = {tab, static_cast<uintptr_t>(win_GetWindowLong(tab, GWL_ID)), TCN_SELCHANGE};
        win_SendMessage(mainWindow, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }
    // Checked on both backends, because sending a message does not by itself prove the page
    // changed.
    if (app_CurrentPage() != page) {
        std::fprintf(stderr, "bench: page %d is not shown after selecting its tab\n", page);
        return -1;
    }
    return 0;
}

void bench_StopAppTimer(HWND mainWindow) { win_KillTimer(mainWindow, APP_TIMER_ID); }

int32_t bench_Tick(HWND mainWindow, BENCH_BACKEND window, BENCH_DEVICE device)
{
    // Only the manual clock is advanced here; the real-time stick and the fake have no clock to
    // move.
    if (device == BENCH_SIM_STICK) sim_AdvanceTime(APP_TIMER_MS);
    // The program runs no timer on a page without tick work; the message is
    // delivered anyway, so those rows show the fixed cost of a tick.
    if (window == BENCH_HEADLESS && app_CurrentPageTicks()) return headless_AdvanceTimers(APP_TIMER_MS) == 1 ? 0 : -1;
    if (!win_IsWindow(mainWindow)) return -1;
    win_SendMessage(mainWindow, WM_TIMER, APP_TIMER_ID, 0);
    return 0;
}

void bench_MoveHand(uint32_t step)
{
    // The phase repeats every 200 steps: step 0 gives -1, 100 gives 0, 199 gives 0.99.
    const float phase = static_cast<float>(step % 200) / 100.0f - 1.0f; // -1 .. 1
    sim_SetStick(phase * 0.5f, -phase * 0.25f);
    // Coprime strides spread Z and the slider over the range: at step 2 they are 662 and 1954.
    sim_SetAxis(DIJOFS_Z, static_cast<int32_t>((step * 331u) % 65536u));
    sim_SetAxis(DIJOFS_SLIDER(0), static_cast<int32_t>((step * 977u) % 65536u));
    // One step in nine centres the hat, otherwise eight directions 4500 apart: step 3 gives 13500,
    // while steps 8 and 17 give centred.
    sim_SetHat(0, (step % 9u) == 8u ? DIJOYSTATE_POV_CENTERED : (step % 8u) * 4500u);
}

void bench_Stop(HWND mainWindow)
{
    // A window that is already gone gets no close message, but the teardown still runs.
    if (win_IsWindow(mainWindow)) win_SendMessage(mainWindow, WM_CLOSE, 0, 0);
    win_Shutdown();
    app_ResetState();
    app_ForgetClass();
}

int64_t bench_NowNs(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened to 64 bits before being scaled to nanoseconds.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
