// bench_app: starts the whole program in-process for measurements.
//
// The benchmark and driver programs run the real main window (app_WndProc
// and the six pages) on the headless or the Qt backend, with the simulated
// stick or the scriptable fake as the only device backend, inside a
// throw-away current directory and settings directory so no user file is
// read or written.
#pragma once

#include <cstdint>
#include <string>

#include "pages/pages.h"
#include "platform/win/win.h"

// Which window backend a run uses.
enum BENCH_BACKEND : int32_t {
    BENCH_HEADLESS = 0,
    BENCH_QT = 1,
};

// Which device backend a run uses.
enum BENCH_DEVICE : int32_t {
    BENCH_SIM_STICK = 0,           // simulated stick on a manual clock moved by bench_Tick
    BENCH_FAKE = 1,                // scriptable fake: one force-feedback stick, every object
    BENCH_SIM_STICK_REAL_TIME = 2, // as the program runs: real joysticks (evdev), then the
                                   // simulated stick on the real clock
};

// A throw-away working directory and settings directory; the process's
// current directory and XDG_CONFIG_HOME point into it while it lives.
class BenchSandbox {
public:
    BenchSandbox();
    ~BenchSandbox();
    BenchSandbox(const BenchSandbox&) = delete;
    BenchSandbox& operator=(const BenchSandbox&) = delete;

    bool ok() const { return ok_; }
    const std::string& workDir() const { return work_; }

private:
    bool ok_ = false;
    std::string root_;
    std::string work_;
    std::string oldCwd_;
    std::string oldConfig_;
    bool hadOldConfig_ = false;
};

// Page names as short words for benchmark and report names.
const char* bench_PageName(int32_t page);

// Picks the window backend (Qt needs QT_QPA_PLATFORM or a display) and the
// device backend. Returns 0, or -1 with a message on standard error.
int32_t bench_UseBackends(BENCH_BACKEND window, BENCH_DEVICE device);

// Creates the main window as start-up does. Returns it, or null with a
// message on standard error.
HWND bench_StartMainWindow(void);

// Shows page (PAGES_*) as a click on its tab does. Returns 0, or -1
// with a message on standard error.
int32_t bench_SelectPage(HWND mainWindow, int32_t page);

// Stops the main window's own 100 ms timer, so only bench_Tick drives the
// tick work (the Qt timer would otherwise fire in the middle of a
// measurement).
void bench_StopAppTimer(HWND mainWindow);

// One tick as the 100 ms timer delivers it: the simulated stick's clock
// moves 100 ms (its physics runs, as the real clock would make it run
// inside the poll), then WM_TIMER reaches the main window. On the headless
// backend the layer's own timer delivers it on the pages with tick work; on
// the others, where the program runs no timer, the message is sent as on
// Qt. Returns 0, or -1 when no tick was delivered.
int32_t bench_Tick(HWND mainWindow, BENCH_BACKEND window, BENCH_DEVICE device);

// Moves the simulated stick's hand a little (stick, throttle, rudder, a
// hat), different on every call, so the Info page has new values to show.
void bench_MoveHand(uint32_t step);

// Closes the main window (the close box) and takes the window layer down.
void bench_Stop(HWND mainWindow);

// Monotonic clock in nanoseconds.
int64_t bench_NowNs(void);
