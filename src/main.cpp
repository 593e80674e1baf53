// The stickwise program: picks the backends, hands the page table to the
// main window, then hands the command line to the shell.
#include <cstdio>
#include <string>

#include "app/app_cli.h"
#include "app/app_main.h"
#include "app/app_signals.h"
#include "app/app_state.h"
#include "app/page.h"
#include "joy/ejoy_result.h"
#include "pages/pages.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/evdev/evdev.h"
#include "platform/dinput/sim_stick.h"
#include "platform/win/win.h"
#include "platform/win/win_backend.h"

namespace {

bool HasBlank(const char* text)
{
    for (; *text != '\0'; text++) {
        const char c = *text;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    }
    return false;
}

// Joins the arguments into one command line, quoting those with blanks so
// the shell's word splitting gives them back whole.
std::string JoinArguments(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; i++) {
        if (argv[i] == nullptr) continue;
        if (!line.empty()) line += ' ';
        const bool quote = HasBlank(argv[i]);
        if (quote) line += '"';
        line += argv[i];
        if (quote) line += '"';
    }
    return line;
}

// The device backends, in enumeration order.
void ChooseDeviceBackends(void)
{
    const DINPUT_BACKEND* backends[DINPUT_MAX_BACKENDS];
    int32_t count = 0;
    backends[count++] = evdev_Backend();
    if (sim_Wanted()) backends[count++] = sim_Backend();
    dinput_SetBackends(backends, count);
}

} // namespace

int main(int argc, char** argv)
{
    // The terminal commands need no window and no display.
    if (app_CliWanted(argc, argv)) {
        ChooseDeviceBackends();
        if (!app_CliNeedsWindow(argc, argv)) return app_CliRun(argc, argv, stdout, stderr);
        // The virtual stick's window.
        if (win_UseBackend(win_QtBackend()) != 0) {
            std::fprintf(stderr, "stickwise: --window needs a display (DISPLAY or WAYLAND_DISPLAY); "
                                 "without one, leave --window out to follow the stick on the terminal\n");
            return 2;
        }
        win_InitCommonControls();
        const int32_t code = app_CliRun(argc, argv, stdout, stderr);
        win_Shutdown();
        return code;
    }

    const std::string line = JoinArguments(argc, argv);

    // Without a display the texts go to the terminal and the window
    // cannot start. The Qt backend tries the display itself before Qt
    // starts (once: trying it costs an X connection).
    if (win_UseBackend(win_QtBackend()) != 0) app_SetConsoleMode(1);

    ChooseDeviceBackends();
    app_SetPageTable(page_Table());
    app_SetInstance(win_GetInstance());
    ejoy_SetReporting(1);
    if (!app_ConsoleMode()) {
        win_InitCommonControls();
        app_InstallSignalHandlers();
    }
    const int32_t code = app_Main(line.c_str());
    win_Shutdown();
    return code;
}
