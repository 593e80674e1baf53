#include "app/app_main.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "app/app_args.h"
#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/app_window.h"

namespace {

int32_t g_console = 0;
int32_t g_classRegistered = 0;

constexpr char kUsageFormat[] =
    "usage:  %s [< - flags>]\n\nFlags:\n\n\th     \tGive Help (you can also use '?').\n\ta     "
    "\tGive About information.\n\n\nNOTE : You can also use a forward slash '/' to indicate "
    "flags.\n\nOn the terminal: --help prints this text, --version the version.\n"
    "--list describes every stick, --check [INDEX] plays each effect kind on one (add --json for scripts).\n"
    "--check --motion [INDEX] also pushes the stick gently and reads where it went (let go of it),\n"
    "--doctor [INDEX] tells what the kernel's PID driver makes of the stick's HID descriptor,\n"
    "--report FILE [--motion] [INDEX] writes a bug report for the stick's driver maintainer (JSON).\n"
    "--virtual [--window] [--record FILE] makes a virtual force-feedback stick and shows (and records) what programs\n"
    "send it; its X/Y stick moves under the forces they play, like a stick on a centring spring (a full-strength\n"
    "push holds it at 80 %% of its travel); --window shows its effects, forces and movement in a window;\n"
    "--lint FILE names what is suspicious in a recording, --diff A B what differs between two,\n"
    "--replay FILE [INDEX | NODE] plays one onto a stick (the simulated one too: it prints where the stick went);\n"
    "--twin INDEX|NODE [--record FILE] puts a twin of a real stick between the games and it.\n";

constexpr char kAboutFormat[] =
    "Application \t%s\n\nExecutable  \t%s\nVersion        \t%3.2f\nBuild              \t%ld\n"
    "Timestamp   \t%s\n\n\n"
    "Written by the Stickwise developers.\n\n%s";

constexpr char kAboutNotice[] = "Free software, without any warranty. Start force-feedback effects gently.";

// The compiler's build date and time: "Mmm dd yyyy hh:mm:ss".
constexpr char kTimestamp[] = __DATE__ " " __TIME__;

// Shows an information text: a box captioned with the application's name,
// or standard output in console mode.
void ShowInformation(const char* text)
{
    if (g_console) {
        const size_t length = std::strlen(text);
        std::fputs(text, stdout);
        if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    win_MessageBox(nullptr, text, APP_NAME, MB_OK | MB_ICONINFORMATION);
}

// Writes text to stream, ending it with one line break.
void PrintLine(const char* text, FILE* stream)
{
    const size_t length = std::strlen(text);
    std::fputs(text, stream);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stream);
    std::fflush(stream);
}

// The terminal's long options, as every Linux command has them: --help and
// --version print on standard output (whether or not there is a display)
// and end with 0. Returns 1 when word was such an option and *code is set,
// 0 when word is no long option.
int32_t LongOption(const char* word, int32_t* code)
{
    if (word[0] != '-' || word[1] != '-' || word[2] == '\0') return 0;
    if (std::strcmp(word, "--help") == 0) {
        char text[APP_USAGE_TEXT_SIZE];
        app_FormatUsage(text, APP_USAGE_TEXT_SIZE);
        PrintLine(text, stdout);
        *code = 0;
        return 1;
    }
    if (std::strcmp(word, "--version") == 0) {
        char text[64];
        std::snprintf(text, sizeof(text), "%s %3.2f (build %ld)", APP_EXE_NAME, APP_VERSION,
                      static_cast<long>(APP_BUILD));
        PrintLine(text, stdout);
        *code = 0;
        return 1;
    }
    char shown[APP_ARGS_ERROR_BYTES];
    app_EscapeControls(word, shown, sizeof(shown)); // never echo control characters raw
    char error[APP_ARGS_ERROR_BYTES];
    if (std::snprintf(error, sizeof(error), "Unknown option \"%s\" (try --help)", shown) < 0) error[0] = '\0';
    app_ShowError(error);
    *code = -1;
    return 1;
}

// 1 when word may be a path rather than a flag: a word starting with '-'
// is a flag, one starting with '/' too ("/a", "/?") unless it has a second
// '/' or ends in ".FFB" (a full path such as "/home/me/flight.FFB").
int32_t MayBePath(const char* word)
{
    if (word[0] == '-') return 0;
    if (word[0] != '/') return 1;
    const size_t length = std::strlen(word);
    const size_t extension = sizeof(APP_SETTINGS_EXTENSION) - 1;
    return std::strchr(word + 1, '/') != nullptr ||
                   (length > extension && strcasecmp(word + length - extension, APP_SETTINGS_EXTENSION) == 0)
               ? 1
               : 0;
}

// 1 when word names a file (not a folder) or ends in ".FFB" (any case).
int32_t NamesSettingsFile(const char* word)
{
    struct stat info;
    if (stat(word, &info) == 0) return S_ISDIR(info.st_mode) ? 0 : 1;
    const size_t length = std::strlen(word);
    const size_t extension = sizeof(APP_SETTINGS_EXTENSION) - 1;
    return length > extension && strcasecmp(word + length - extension, APP_SETTINGS_EXTENSION) == 0 ? 1 : 0;
}

} // namespace

void app_SetConsoleMode(int32_t on) { g_console = on != 0 ? 1 : 0; }

int32_t app_ConsoleMode(void) { return g_console; }

int32_t app_FormatUsage(char* text, int32_t size)
{
    if (text == nullptr || size < 1) return -1;
    std::snprintf(text, static_cast<size_t>(size), kUsageFormat, APP_EXE_NAME);
    return 0;
}

int32_t app_FormatAbout(char* text, int32_t size)
{
    if (text == nullptr || size < 1) return -1;
    std::snprintf(text, static_cast<size_t>(size), kAboutFormat, APP_NAME, APP_EXE_NAME, APP_VERSION, APP_BUILD,
                  kTimestamp, kAboutNotice);
    return 0;
}

int32_t app_ShowUsage(void)
{
    char text[APP_USAGE_TEXT_SIZE];
    app_FormatUsage(text, APP_USAGE_TEXT_SIZE);
    ShowInformation(text);
    return 0;
}

int32_t app_ShowAbout(void)
{
    char text[APP_ABOUT_TEXT_SIZE];
    app_FormatAbout(text, APP_ABOUT_TEXT_SIZE);
    ShowInformation(text);
    return 0;
}

int32_t app_ShowError(const char* text)
{
    if (text == nullptr) return -1;
    if (g_console) {
        // Terminal errors name the command first, as Linux commands do.
        std::fprintf(stderr, "%s: ", APP_EXE_NAME);
        PrintLine(text, stderr);
        return 0;
    }
    win_MessageBox(nullptr, text, APP_MAIN_TITLE, MB_OK | MB_ICONHAND);
    return 0;
}

int32_t app_Main(const char* line)
{
    char* words[APP_ARGS_MAX_WORDS];
    char wordBuffer[APP_ARGS_WORD_BYTES];
    char error[APP_ARGS_ERROR_BYTES];

    const int32_t count = app_ParseArgs(line != nullptr ? line : "", wordBuffer, words);
    bool optionsEnded = false; // after "--" no word is a flag
    const char* file = nullptr;
    for (int32_t i = 0; i < count; i++) {
        const char* word = words[i];
        if (!optionsEnded && std::strcmp(word, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        int32_t code = 0;
        if (!optionsEnded && LongOption(word, &code)) return code;
        // Words are shown with their control characters escaped: echoed raw,
        // an escape sequence would drive the terminal.
        char shown[APP_ARGS_ERROR_BYTES];
        // The settings file to open (as a file manager passes it, a full
        // path): one word naming a file, or a name ending in ".FFB".
        if (file == nullptr && (optionsEnded || MayBePath(word)) && NamesSettingsFile(word)) {
            file = word;
            continue;
        }
        if (optionsEnded || (word[0] != '-' && word[0] != '/')) {
            app_EscapeControls(word, shown, sizeof(shown));
            // A long word is cut with its text (the result says by how much).
            if (std::snprintf(error, sizeof(error), "Illegal argument \"%s\"!", shown) < 0) error[0] = '\0';
            app_ShowError(error);
            return -1;
        }
        if (word[1] == '\0') continue;
        switch (word[1]) {
        case 'h':
        case 'H':
        case '?':
            return app_ShowUsage();
        case 'a':
        case 'A':
            return app_ShowAbout();
        default:
            const char flag[2] = {word[1], '\0'};
            app_EscapeControls(flag, shown, sizeof(shown));
            if (std::snprintf(error, sizeof(error), "Invalid flag '%s'\n", shown) < 0) error[0] = '\0';
            app_ShowError(error);
            return -1;
        }
    }
    app_SetStartupFile(file);
    const int32_t code = app_RunMainWindow();
    app_SetStartupFile(nullptr);
    return code;
}

int32_t app_RegisterClass(void)
{
    if (g_classRegistered) return 0;
    if (win_RegisterClass(APP_CLASS_NAME, app_WndProc, "A", CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW) != 0) {
        win_Beep(MB_ICONHAND);
        win_MessageBox(nullptr, "ERROR!  Cannot register main window!", APP_MAIN_TITLE, MB_OK);
        return -1;
    }
    g_classRegistered = 1;
    return 0;
}

void app_ForgetClass(void) { g_classRegistered = 0; }

HWND app_CreateMainWindow(void)
{
    if (g_console) {
        app_ShowError("cannot open the main window: no display available "
                      "(set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM)");
        return nullptr;
    }
    if (app_RegisterClass() != 0) {
        win_MessageBox(app_MainWindow(), "Error!  Unable to register this window!", APP_MAIN_TITLE, MB_OK);
        return nullptr;
    }
    RECT desktop = {};
    win_GetDesktopRect(&desktop);
    const int32_t width = ((desktop.right - desktop.left) * 6) / 8;
    const int32_t height = ((desktop.bottom - desktop.top) * 6) / 8;
    HWND window = win_CreateWindow(0, APP_CLASS_NAME, APP_MAIN_TITLE, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                                   0, app_Instance(), nullptr);
    if (window == nullptr) return nullptr;
    app_SetMainWindow(window);
    win_ShowWindow(window, SW_SHOW);
    win_UpdateWindow(window);
    app_ReportStartupFile(window);
    return window;
}

int32_t app_RunMainWindow(void)
{
    if (app_CreateMainWindow() == nullptr) return -1;
    const int32_t code = win_RunMessageLoop();
    return static_cast<int32_t>(static_cast<int16_t>(code));
}
