#include "app/app_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_args.h"
#include "app/app_state.h"
#include "feedback/ffb_file.h"
#include "platform/fs/fs.h"
#include "platform/win/win.h"
#include "util/edirlist.h"
#include "util/emem.h"

namespace {

// Where the last app_BuildIniPath looked for the initialisation file and the
// system's reason it cannot be used there (0: it can).
char g_iniTried[PATH_MAX + sizeof "/" + sizeof APP_INI_NAME] = "";
int g_iniError = 0;

// Room for a path or a noted line with every byte escaped (four bytes each).
constexpr int32_t kShownBytes = 4 * static_cast<int32_t>(sizeof g_iniTried) + 1;

// text with its control characters made visible, for the terminal and boxes.
const char* Shown(const char* text, char* shown, int32_t size)
{
    app_EscapeControls(text, shown, size);
    return shown;
}

} // namespace

int32_t app_BuildIniPath(void)
{
    app_SetCurrentFileName("");
    g_iniError = 0;
    g_iniTried[0] = '\0';
    char directory[PATH_MAX] = "";
    if (fs_GetSettingsDirectory(directory, sizeof directory) < 0) {
        g_iniError = errno != 0 ? errno : ENOENT;
        // Without a path from the file layer, name where it looks.
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* folder = directory[0] != '\0'              ? directory
                             : xdg != nullptr && xdg[0] == '/' ? "$XDG_CONFIG_HOME/stickwise"
                                                               : "$HOME/.config/stickwise";
        std::snprintf(g_iniTried, sizeof g_iniTried, "%s", folder);
        return -1;
    }
    std::snprintf(g_iniTried, sizeof g_iniTried, "%s/%s", directory, APP_INI_NAME);
    if (std::strlen(g_iniTried) > static_cast<size_t>(APP_FILE_NAME_SIZE - 1)) {
        // A cut path would name another file.
        g_iniError = ENAMETOOLONG;
        return -1;
    }
    app_SetCurrentFileName(g_iniTried);
    return 0;
}

int app_IniError(void) { return g_iniError; }

const char* app_IniTriedPath(void) { return g_iniTried; }

int32_t app_FormatIniProblem(char* text, int32_t size)
{
    if (text == nullptr || size < 1) return -1;
    if (g_iniError == 0) {
        text[0] = '\0';
        return 0;
    }
    char shown[kShownBytes];
    char reason[128];
    if (g_iniError == ENAMETOOLONG)
        std::snprintf(reason, sizeof reason, "%s (a settings path has at most %d bytes)", std::strerror(g_iniError),
                      APP_FILE_NAME_SIZE - 1);
    else
        std::snprintf(reason, sizeof reason, "%s", std::strerror(g_iniError));
    std::snprintf(text, static_cast<size_t>(size), "the settings cannot be kept in \"%s\": %s",
                  Shown(g_iniTried, shown, kShownBytes), reason);
    return 0;
}

int32_t app_FormatUnreadLines(char* text, int32_t size)
{
    if (text == nullptr || size < 1) return -1;
    text[0] = '\0';
    const FFB_READ_NOTES* notes = ffb_LastReadNotes();
    int32_t used = 0;
    const int32_t kept = notes->unreadCount < FFB_UNREAD_KEPT ? notes->unreadCount : FFB_UNREAD_KEPT;
    for (int32_t i = 0; i < kept && used < size; i++) {
        char shown[4 * FFB_UNREAD_TEXT_BYTES + 1];
        const int written =
            std::snprintf(text + used, static_cast<size_t>(size - used), "%sline %d: %s", i > 0 ? "\n" : "",
                          notes->unread[i].number, Shown(notes->unread[i].text, shown, sizeof shown));
        if (written < 0) break;
        used += written;
    }
    if (notes->unreadCount > kept && used < size)
        std::snprintf(text + used, static_cast<size_t>(size - used), "\n(%d more)", notes->unreadCount - kept);
    return notes->unreadCount;
}

void app_TellUnreadLines(HWND window, const char* path)
{
    if (path == nullptr) return;
    char lines[FFB_UNREAD_KEPT * (4 * FFB_UNREAD_TEXT_BYTES + 32) + 32];
    if (app_FormatUnreadLines(lines, sizeof lines) <= 0) return;
    char shown[kShownBytes];
    char text[sizeof lines + kShownBytes + 160];
    std::snprintf(text, sizeof text,
                  "\"%s\" was opened, but these lines were not understood; they were skipped or read only in "
                  "part:\n\n%s",
                  Shown(path, shown, kShownBytes), lines);
    win_MessageBox(window, text, APP_MAIN_TITLE, MB_OK | MB_ICONEXCLAMATION);
}

namespace {

// The file named on the command line, and how its start-up read went.
char g_startupFile[APP_FILE_NAME_SIZE] = "";
int32_t g_startupFileFailed = 0;
int g_startupFileError = 0;

// Reads a settings file at start-up. No box can show anything yet, so
// standard error tells: the lines of a read file that were not understood,
// and why a lone file found in the current folder (lone != 0) was not
// opened. The initialisation file's absence or unreadability stays silent;
// a file named on the command line gets its box once the window shows.
int32_t ReadStartupFile(const char* path, int32_t lone)
{
    errno = 0;
    const int32_t result = ffb_Read(path);
    const int error = errno;
    char shown[kShownBytes];
    Shown(path, shown, kShownBytes);
    if (result == 0) {
        char lines[FFB_UNREAD_KEPT * (4 * FFB_UNREAD_TEXT_BYTES + 32) + 32];
        if (app_FormatUnreadLines(lines, sizeof lines) > 0)
            std::fprintf(stderr,
                         "stickwise: \"%s\": these lines were not understood; they were skipped or read "
                         "only in part:\n%s\n",
                         shown, lines);
        return result;
    }
    if (error == EFBIG)
        std::fprintf(stderr,
                     "stickwise: \"%s\" is larger than %ld bytes (1 MiB): it has %lld bytes, too large for a "
                     "settings file; not read\n",
                     shown, static_cast<long>(FFB_MAX_FILE_BYTES),
                     static_cast<long long>(ffb_LastReadNotes()->fileBytes));
    else if (lone != 0 && error == 0)
        std::fprintf(stderr,
                     "stickwise: \"%s\" is not a Stickwise settings file (it needs a \"VERSION 1\" line); not opened\n",
                     shown);
    else if (lone != 0)
        std::fprintf(stderr, "stickwise: \"%s\" could not be read: %s; not opened\n", shown,
                     error == ENOTSUP ? "it is not a regular file (a device, a pipe or a socket)"
                                      : std::strerror(error));
    errno = error; // the caller may report the reason later
    return result;
}

} // namespace

void app_SetStartupFile(const char* path)
{
    std::snprintf(g_startupFile, sizeof(g_startupFile), "%s", path != nullptr ? path : "");
}

const char* app_StartupFile(void) { return g_startupFile; }

int app_StartupFileError(int32_t* failed)
{
    *failed = g_startupFileFailed;
    return g_startupFileFailed ? g_startupFileError : 0;
}

int32_t app_LoadStartupSettings(void)
{
    // Whether the settings can be kept between runs is told now, not at exit.
    if (app_BuildIniPath() != 0) {
        char problem[kShownBytes + 256];
        app_FormatIniProblem(problem, sizeof problem);
        std::fprintf(stderr, "stickwise: %s; they will be neither read nor saved\n", problem);
    }
    g_startupFileFailed = 0;
    if (g_startupFile[0] != '\0') {
        app_SetCurrentFileName(g_startupFile);
        errno = 0;
        if (ReadStartupFile(g_startupFile, 0) == 0) {
            app_SetFileOpen(1);
            return 0;
        }
        g_startupFileFailed = 1;
        g_startupFileError = errno;
        // The settings in use come from the initialisation file instead.
        app_BuildIniPath();
        const int32_t result = app_CurrentFileName()[0] != '\0' ? ReadStartupFile(app_CurrentFileName(), 0) : -1;
        app_SetFileOpen(0);
        return result;
    }
    EDIRLIST* list = edirlist_Create(APP_SETTINGS_PATTERN, EDIRLIST_FULLPATH | EDIRLIST_NOCASE);
    if (list != nullptr && list->count == 1 && list->first != nullptr) {
        app_SetCurrentFileName(list->first->name);
        edirlist_Free(list);
        list = nullptr;
        const int32_t result = ReadStartupFile(app_CurrentFileName(), 1);
        if (result == 0) {
            app_SetFileOpen(1);
            return result;
        }
    }
    edirlist_Free(list);
    app_BuildIniPath();
    const int32_t result = app_CurrentFileName()[0] != '\0' ? ReadStartupFile(app_CurrentFileName(), 0) : -1;
    app_SetFileOpen(0);
    return result;
}

int32_t app_ChooseFile(const char* title, const char* filter, const char* folder, char* buffer, uint32_t bufferSize)
{
    if (title == nullptr || filter == nullptr || buffer == nullptr || bufferSize == 0) return 0;
    emem_Zero(buffer, static_cast<int32_t>(bufferSize));
    return win_GetOpenFileName(app_MainWindow(), title, filter, folder, buffer, bufferSize) == 1 ? 1 : 0;
}
