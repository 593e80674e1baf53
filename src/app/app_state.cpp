/*
 * Keeps the main window's working state in file-local globals behind plain getters and setters.
 * app_TakeSnapshot copies the live feedback settings into a private snapshot, and
 * app_SettingsChanged compares the two byte for byte, so each load or save should be followed by a
 * snapshot for later edits to count as changes. app_ResetState puts every value back to its start.
 */
#include "app/app_state.h"

#include <cstdio>

#include "feedback/ffb_settings.h"
#include "util/emem.h"

namespace {

HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;
HFONT g_mainFont = nullptr;
HFONT g_smallFont = nullptr;
int32_t g_fileOpen = 0;
char g_currentFileName[APP_FILE_NAME_SIZE] = "";
FEEDBACK_SETTINGS g_snapshot = {};

} // namespace

HWND app_MainWindow(void) { return g_mainWindow; }
HINSTANCE app_Instance(void) { return g_instance; }
HFONT app_MainFont(void) { return g_mainFont; }
HFONT app_SmallFont(void) { return g_smallFont; }
int32_t app_FileOpen(void) { return g_fileOpen; }
const char* app_CurrentFileName(void) { return g_currentFileName; }

int32_t app_SettingsChanged(void)
{
    // Any differing byte across the whole structure's size counts as a change.
    return emem_Compare(ffb_GetSettings(), &g_snapshot, static_cast<int32_t>(sizeof(g_snapshot))) != 0 ? 1 : 0;
}

void app_SetInstance(HINSTANCE instance) { g_instance = instance; }
void app_SetMainWindow(HWND window) { g_mainWindow = window; }

void app_SetFonts(HFONT mainFont, HFONT smallFont)
{
    g_mainFont = mainFont;
    g_smallFont = smallFont;
}

void app_SetFileOpen(int32_t open) { g_fileOpen = open != 0 ? 1 : 0; }

int32_t app_SetCurrentFileName(const char* name)
{
    if (name == nullptr) return -1;
    // The "%s" format keeps the name from being read as a format; a longer name is cut to 511
    // characters and still terminated.
    std::snprintf(g_currentFileName, sizeof(g_currentFileName), "%s", name);
    return 0;
}

void app_TakeSnapshot(void) { emem_Copy(&g_snapshot, ffb_GetSettings(), static_cast<int32_t>(sizeof(g_snapshot))); }

void app_ResetState(void)
{
    g_instance = nullptr;
    g_mainWindow = nullptr;
    g_mainFont = nullptr;
    g_smallFont = nullptr;
    g_fileOpen = 0;
    g_currentFileName[0] = '\0';
    emem_Zero(&g_snapshot, static_cast<int32_t>(sizeof(g_snapshot)));
}
