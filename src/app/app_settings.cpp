#include "app/app_settings.h"

#include <cerrno>
#include <cstdio>

#include "app/app_state.h"
#include "feedback/ffb_file.h"
#include "platform/fs/fs.h"
#include "platform/win/win.h"
#include "util/edirlist.h"
#include "util/emem.h"

int32_t app_BuildIniPath(void)
{
    char directory[APP_FILE_NAME_SIZE] = "";
    if (fs_GetSettingsDirectory(directory, APP_FILE_NAME_SIZE - 1) < 0) {
        app_SetCurrentFileName("");
        return -1;
    }
    char path[APP_FILE_NAME_SIZE];
    const int length = std::snprintf(path, sizeof(path), "%s/%s", directory, APP_INI_NAME);
    if (length < 0 || length >= static_cast<int>(sizeof(path))) {
        // A cut path would name another file.
        app_SetCurrentFileName("");
        return -1;
    }
    app_SetCurrentFileName(path);
    return 0;
}

namespace {

// The file named on the command line, and how its start-up read went.
char g_startupFile[APP_FILE_NAME_SIZE] = "";
int32_t g_startupFileFailed = 0;
int g_startupFileError = 0;

// Reads a settings file at start-up; one refused for its size is named on
// standard error, as no box can show it yet.
int32_t ReadStartupFile(const char* path)
{
    const int32_t result = ffb_Read(path);
    if (result != 0 && errno == EFBIG)
        std::fprintf(stderr, "stickwise: \"%s\" is larger than %ld bytes, too large for a settings file; not read\n",
                     path, static_cast<long>(FFB_MAX_FILE_BYTES));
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
    g_startupFileFailed = 0;
    if (g_startupFile[0] != '\0') {
        app_SetCurrentFileName(g_startupFile);
        errno = 0;
        if (ReadStartupFile(g_startupFile) == 0) {
            app_SetFileOpen(1);
            return 0;
        }
        g_startupFileFailed = 1;
        g_startupFileError = errno;
        // The settings in use come from the initialisation file instead.
        app_BuildIniPath();
        const int32_t result = app_CurrentFileName()[0] != '\0' ? ReadStartupFile(app_CurrentFileName()) : -1;
        app_SetFileOpen(0);
        return result;
    }
    EDIRLIST* list = edirlist_Create(APP_SETTINGS_PATTERN, EDIRLIST_FULLPATH | EDIRLIST_NOCASE);
    if (list != nullptr && list->count == 1 && list->first != nullptr) {
        app_SetCurrentFileName(list->first->name);
        edirlist_Free(list);
        list = nullptr;
        const int32_t result = ReadStartupFile(app_CurrentFileName());
        if (result == 0) {
            app_SetFileOpen(1);
            return result;
        }
    }
    edirlist_Free(list);
    app_BuildIniPath();
    const int32_t result = app_CurrentFileName()[0] != '\0' ? ReadStartupFile(app_CurrentFileName()) : -1;
    app_SetFileOpen(0);
    return result;
}

int32_t app_ChooseFile(const char* title, const char* filter, const char* folder, char* buffer, uint32_t bufferSize)
{
    if (title == nullptr || filter == nullptr || buffer == nullptr || bufferSize == 0) return 0;
    emem_Zero(buffer, static_cast<int32_t>(bufferSize));
    return win_GetOpenFileName(app_MainWindow(), title, filter, folder, buffer, bufferSize) == 1 ? 1 : 0;
}
