// stickwise_script_run: the whole program driven through one scripted
// session on the headless backend with the simulated stick, for a run
// under valgrind memcheck (scripts/valgrind-run.sh).
//
// Start; every page with ticks; every Force Feedback test button, every
// Effects test button and the joystick buttons that fire events; sliders
// and duration boxes moved; every R, D, Stop and Restore button; a settings file opened, changed, saved, changed
// again and closed with "Yes" to the save question; device selection and
// Reset; About and Usage; Exit. Each step checks that it took effect, so a
// session that silently skipped the work cannot pass. Exit code 0 when every
// step held, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "app/page.h"
#include "bench_app.h"
#include "platform/dinput/sim_stick.h"
#include "platform/win/win_headless.h"

namespace {

int32_t g_failures = 0;

void Check(bool held, const char* step)
{
    if (!held) {
        std::fprintf(stderr, "script: FAILED: %s\n", step);
        g_failures++;
    }
}

void Ticks(HWND mainWindow, int32_t count, uint32_t* step)
{
    for (int32_t i = 0; i < count; i++) {
        bench_MoveHand((*step)++);
        Check(bench_Tick(mainWindow, BENCH_HEADLESS, BENCH_SIM_STICK) == 0, "tick delivered");
    }
}

void ClickId(HWND mainWindow, intptr_t id, const char* step)
{
    Check(headless_Click(headless_FindChild(mainWindow, id)) == 0, step);
}

// Holds joystick button `index` (0-based) down for one tick.
void PressJoystickButton(HWND mainWindow, int32_t index, uint32_t* step)
{
    sim_SetButton(index, 1);
    Ticks(mainWindow, 1, step);
    sim_SetButton(index, 0);
    Ticks(mainWindow, 1, step);
}

// Clicks every push button whose text is `text` ("R" resets a row's
// values, "D" restores its defaults). Returns how many were clicked.
int32_t ClickButtonsTitled(HWND mainWindow, const char* text)
{
    int32_t clicked = 0;
    for (int32_t i = 0;; i++) {
        HWND button = headless_FindChildByClass(mainWindow, WC_BUTTON, i);
        if (button == nullptr) break;
        if (std::strcmp(headless_Text(button), text) == 0 && headless_Click(button) == 0) clicked++;
    }
    return clicked;
}

void MoveEveryTrackbar(HWND mainWindow, int32_t position)
{
    int32_t moved = 0;
    for (int32_t i = 0;; i++) {
        HWND slider = headless_FindChildByClass(mainWindow, WC_TRACKBAR, i);
        if (slider == nullptr) break;
        if (headless_SetTrackbarPos(slider, position) == 0) moved++;
    }
    Check(moved > 0, "sliders moved");
}

int RunScript(void)
{
    BenchSandbox sandbox;
    Check(sandbox.ok(), "sandbox");
    if (!sandbox.ok() || bench_UseBackends(BENCH_HEADLESS, BENCH_SIM_STICK) != 0) return 1;
    uint32_t step = 0;

    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr) return 1;
    Ticks(mainWindow, 3, &step);

    // Info: the live state.
    Check(bench_SelectPage(mainWindow, PAGES_INFO) == 0, "Info page");
    Ticks(mainWindow, 10, &step);

    // Force Feedback: continuous effects with moved sliders, the three test
    // buttons, the joystick buttons 1-3, a duration box, Stop and Restore.
    Check(bench_SelectPage(mainWindow, PAGES_FORCE_FEEDBACK) == 0, "Force Feedback page");
    Ticks(mainWindow, 3, &step);
    MoveEveryTrackbar(mainWindow, 30);
    Ticks(mainWindow, 3, &step);
    Check(headless_SetEditText(headless_FindChild(mainWindow, 328), "250") == 0, "Twitch duration typed");
    ClickId(mainWindow, 325, "Twitch test");
    Ticks(mainWindow, 2, &step);
    ClickId(mainWindow, 333, "Jolt test");
    Ticks(mainWindow, 2, &step);
    ClickId(mainWindow, 341, "Shock test");
    Ticks(mainWindow, 2, &step);
    for (int32_t button = 0; button < 3; button++) PressJoystickButton(mainWindow, button, &step);
    Check(ClickButtonsTitled(mainWindow, "R") == 6, "Force Feedback R buttons");
    Ticks(mainWindow, 1, &step);
    Check(ClickButtonsTitled(mainWindow, "D") == 6, "Force Feedback D buttons");
    ClickId(mainWindow, 300, "Force Feedback Stop");
    ClickId(mainWindow, 301, "Force Feedback Restore");
    Ticks(mainWindow, 3, &step);

    // Forces: every flight input slider moved.
    Check(bench_SelectPage(mainWindow, PAGES_FORCES) == 0, "Forces page");
    Ticks(mainWindow, 2, &step);
    MoveEveryTrackbar(mainWindow, 60);
    Ticks(mainWindow, 5, &step);
    Check(ClickButtonsTitled(mainWindow, "R") == 9, "Forces R buttons");
    Ticks(mainWindow, 1, &step);
    Check(ClickButtonsTitled(mainWindow, "D") == 9, "Forces D buttons");
    ClickId(mainWindow, 400, "Forces Stop");
    ClickId(mainWindow, 401, "Forces Restore");
    Ticks(mainWindow, 2, &step);

    // Effects: the thirteen test buttons, then joystick buttons 1-10.
    Check(bench_SelectPage(mainWindow, PAGES_EFFECTS) == 0, "Effects page");
    Ticks(mainWindow, 2, &step);
    for (int32_t row = 0; row < 13; row++) {
        ClickId(mainWindow, 503 + 4 * row, "Effects test button");
        Ticks(mainWindow, 1, &step);
    }
    for (int32_t button = 0; button < 10; button++) PressJoystickButton(mainWindow, button, &step);
    MoveEveryTrackbar(mainWindow, 80);
    Check(ClickButtonsTitled(mainWindow, "D") == 13, "Effects D buttons");
    ClickId(mainWindow, 500, "Effects Stop");
    ClickId(mainWindow, 501, "Effects Restore");
    Ticks(mainWindow, 5, &step);

    Check(bench_SelectPage(mainWindow, PAGES_MISC) == 0, "Misc page");
    Ticks(mainWindow, 3, &step);

    // Files: open, change, save, change, close with "Yes" to the question.
    Check(bench_SelectPage(mainWindow, PAGES_FILES) == 0, "Files page");
    const std::string path = sandbox.workDir() + "/session.ffb";
    {
        std::ofstream file(path, std::ios::binary);
        file << "VERSION 1\r\nFORCE 0 0.5\r\n";
    }
    headless_PushOpenFileAnswer(path.c_str());
    ClickId(mainWindow, 101, "Open");
    Check(app_FileOpen() == 1, "file open after Open");
    Check(bench_SelectPage(mainWindow, PAGES_FORCE_FEEDBACK) == 0, "Force Feedback page again");
    ClickId(mainWindow, 302, "Force switch");
    Check(app_SettingsChanged() == 1, "settings changed by the switch");
    Check(bench_SelectPage(mainWindow, PAGES_FILES) == 0, "Files page again");
    ClickId(mainWindow, 102, "Save");
    Check(app_SettingsChanged() == 0, "settings saved");
    Check(bench_SelectPage(mainWindow, PAGES_FORCE_FEEDBACK) == 0, "Force Feedback page a third time");
    ClickId(mainWindow, 302, "Force switch back");
    Check(bench_SelectPage(mainWindow, PAGES_FILES) == 0, "Files page a third time");
    const int32_t boxesBefore = headless_MessageBoxCount();
    headless_PushMessageBoxAnswer(IDYES);
    ClickId(mainWindow, 103, "Close");
    Check(headless_MessageBoxCount() == boxesBefore + 1, "save question asked");
    Check(app_FileOpen() == 0, "file closed");

    // Devices: select the stick in the list, then Reset.
    Check(headless_SelectListItem(headless_FindChild(mainWindow, 105), 0) == 0, "device selected");
    ClickId(mainWindow, 106, "Reset");
    Ticks(mainWindow, 2, &step);

    // About and Usage boxes.
    const int32_t boxesBeforeAbout = headless_MessageBoxCount();
    ClickId(mainWindow, 1, "About");
    ClickId(mainWindow, 2, "Usage");
    Check(headless_MessageBoxCount() == boxesBeforeAbout + 2, "About and Usage boxes shown");

    // Exit.
    ClickId(mainWindow, 3, "Exit");
    Check(win_IsWindow(mainWindow) == 0, "main window gone after Exit");
    Check(win_RunMessageLoop() == 0, "quit code 0");
    bench_Stop(nullptr);

    std::printf("script: %u ticks, %d failed steps\n", step, g_failures);
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int main(void) { return RunScript(); }
