#include "app/app_window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_main.h"
#include "app/app_settings.h"
#include "app/app_signals.h"
#include "app/app_state.h"
#include "app/frame.h"
#include "app/page.h"
#include "app/scope.h"
#include "feedback/ffb_file.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_info.h"
#include "platform/fs/fs.h"
#include "util/emem.h"

namespace {

// Room for the texts below with a 511-character path.
constexpr int32_t kMessageSize = 1024;

// Receives the path chosen in the open dialog.
char g_dialogPath[APP_FILE_NAME_SIZE] = "";

// The device watch's descriptor while the main window watches it, else -1.
int32_t g_deviceWatch = -1;

// Whether timer 1 runs.
int32_t g_timerRunning = 0;

// Timer 1 runs only while the current page has tick work: a page without
// any leaves the program asleep until the user or a device wakes it. Pages
// without tick work play nothing (showing a page stops the effects).
void FollowTickWork(HWND window)
{
    const int32_t wanted = app_CurrentPageTicks();
    if (wanted == g_timerRunning) return;
    if (wanted)
        g_timerRunning = win_SetTimer(window, APP_TIMER_ID, APP_TIMER_MS) == 0;
    else {
        win_KillTimer(window, APP_TIMER_ID);
        g_timerRunning = 0;
    }
}

// path as the user finds it: relative names get the current folder in front.
void FullPath(const char* path, char* full, size_t size)
{
    char folder[APP_FILE_NAME_SIZE];
    if (path[0] != '/' && getcwd(folder, sizeof(folder)) != nullptr)
        std::snprintf(full, size, "%s/%s", folder, path);
    else
        std::snprintf(full, size, "%s", path);
}

// The system's reason for the last failure, taken from error (errno right
// after the failing call); 0 means the file's content was at fault. The
// file layer refuses a device, pipe or socket (or a link to one) with
// ENOTSUP, whose own text would not tell the user why.
const char* Reason(int error)
{
    if (error == 0) return "The file is not a Stickwise settings file";
    if (error == ENOTSUP) return "It is not a regular file (a device, a pipe or a socket)";
    return std::strerror(error);
}

// "An error occurred trying to <action> "<full path>"." with the reason
// below it, in a stop box.
void ShowFileError(HWND window, const char* action, const char* path, int error)
{
    char full[2 * APP_FILE_NAME_SIZE];
    FullPath(path, full, sizeof(full));
    // A file refused for its size: the limit and the file's own size.
    char tooLarge[128];
    const char* reason = Reason(error);
    if (error == EFBIG && std::strcmp(action, "open") == 0 && ffb_LastReadNotes()->fileBytes > FFB_MAX_FILE_BYTES) {
        std::snprintf(tooLarge, sizeof(tooLarge),
                      "File too large: it has %lld bytes, a settings file at most %ld (1 MiB)",
                      static_cast<long long>(ffb_LastReadNotes()->fileBytes), static_cast<long>(FFB_MAX_FILE_BYTES));
        reason = tooLarge;
    }
    char text[kMessageSize + 256];
    std::snprintf(text, sizeof(text), "An error occurred trying to %s \"%s\".\n\n%s.", action, full, reason);
    win_MessageBox(window, text, APP_MAIN_TITLE, MB_OK | MB_ICONHAND);
}

// ffb_Write and ffb_Read with errno cleared first, so that a failure caused
// by the content (not by the system) leaves 0. Returns 0, or the failure's
// errno (0 still possible) with *failed set.
int WriteSettings(const char* path, int32_t* failed)
{
    errno = 0;
    *failed = ffb_Write(path) != 0;
    return *failed ? errno : 0;
}

int ReadSettings(const char* path, int32_t* failed)
{
    errno = 0;
    *failed = ffb_Read(path) != 0;
    return *failed ? errno : 0;
}

// Asks "Save ... before closing?" when the open file's settings changed and
// saves on Yes. Returns 0 when the settings may be let go (unchanged, No,
// or saved), -1 when the save failed (reported; keep everything).
int32_t SettleChangedFile(HWND window)
{
    if (!app_SettingsChanged()) return 0;
    char text[kMessageSize];
    std::snprintf(text, sizeof(text), "Save \"%s\" before closing?", app_CurrentFileName());
    const int32_t answer = win_MessageBox(window, text, APP_MAIN_TITLE, MB_YESNO);
    // Ended by a termination signal: not the user's No; the termination
    // keeps the changes.
    if (app_SignalPending()) return -1;
    // Only an explicit No lets the changes go; a box that could not be
    // shown keeps everything.
    if (answer == IDNO) return 0;
    if (answer != IDYES) return -1;
    int32_t failed = 0;
    const int error = WriteSettings(app_CurrentFileName(), &failed);
    if (failed) {
        ShowFileError(window, "save", app_CurrentFileName(), error);
        return -1;
    }
    app_TakeSnapshot();
    return 0;
}

void OnCreate(HWND window)
{
    app_SetMainWindow(window);
    app_CenterWindow(window);
    // Watch first, so that a stick plugged in during the enumeration is not missed.
    g_deviceWatch = ejoy_InfoWatch();
    if (g_deviceWatch >= 0 && win_WatchFd(window, g_deviceWatch, APP_WM_DEVICECHANGE) != 0) {
        ejoy_InfoUnwatch();
        g_deviceWatch = -1;
    }
    ejoy_InfoInit(app_Instance(), window);
    ffb_Init(APP_REQUEST_COUNT);
    app_LoadStartupSettings();
    app_TakeSnapshot();
    frame_Create(window);
    FollowTickWork(window);
    if (app_SignalFd() >= 0 && win_WatchFd(window, app_SignalFd(), APP_WM_SIGNAL) == 0) app_SetSignalWatched(1);
}

void OnDestroy(HWND window)
{
    app_SetSignalWatched(0);
    scope_Close();
    if (g_deviceWatch >= 0) {
        win_UnwatchFd(window, g_deviceWatch);
        ejoy_InfoUnwatch();
        g_deviceWatch = -1;
    }
    ejoy_InfoShutdown();
    ffb_Shutdown();
    win_KillTimer(window, APP_TIMER_ID);
    g_timerRunning = 0;
    frame_Destroy(window);
    win_PostQuitMessage(0);
    app_SetMainWindow(nullptr);
}

void OnClose(HWND window)
{
    if (app_FileOpen()) {
        if (SettleChangedFile(window) != 0) return;
    } else if (int32_t failed = 0, error = WriteSettings(app_CurrentFileName(), &failed); failed) {
        // The settings in use would be lost: let the user decide. Without a
        // name the settings directory could not be used: where it was
        // looked for and why.
        const bool named = app_CurrentFileName()[0] != '\0';
        char full[2 * APP_FILE_NAME_SIZE];
        FullPath(named ? app_CurrentFileName() : app_IniTriedPath(), full, sizeof(full));
        char text[kMessageSize + 256];
        std::snprintf(text, sizeof(text),
                      "An error occurred trying to save \"%s\".\n\n%s.\n\nExit without saving the settings?", full,
                      Reason(named ? error : (app_IniError() != 0 ? app_IniError() : ENOENT)));
        if (win_MessageBox(window, text, APP_MAIN_TITLE, MB_YESNO | MB_ICONHAND) != IDYES || app_SignalPending())
            return;
    }
    win_DestroyWindow(window);
}

void OnTabChange(HWND window)
{
    const LRESULT selection = win_SendMessage(frame_TabControl(), TCM_GETCURSEL, 0, 0);
    if (selection == app_CurrentPage() || selection < 0 || selection >= app_PageCount()) return;
    if (const PAGE* page = app_PageAt(app_CurrentPage())) page->destroy();
    app_SetCurrentPage(static_cast<int32_t>(selection));
    if (const PAGE* page = app_PageAt(app_CurrentPage())) page->create(window);
    // The focus stays on the tab bar, as the keys that switch pages expect;
    // left to itself it would fall to the frame's buttons when the old
    // page's focused control went away.
    win_SetFocus(frame_TabControl());
    // Showing a page stops every effect: a "slots full" note goes now, not
    // at a tick the new page may never have.
    frame_TickStatus();
    FollowTickWork(window);
}

// 1 when path names a folder (or a link to one).
int32_t IsFolder(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

// A name without an extension that names nothing yet gets ".FFB", as the
// dialog's default suffix does, so the file it makes is one the dialog's
// filter shows. A name that exists as typed is kept.
void AddDefaultExtension(char* path, size_t size)
{
    struct stat info;
    if (lstat(path, &info) == 0) return;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (name[0] == '\0' || std::strchr(name, '.') != nullptr) return;
    const size_t length = std::strlen(path);
    if (length + sizeof(APP_SETTINGS_EXTENSION) <= size)
        std::memcpy(path + length, APP_SETTINGS_EXTENSION, sizeof(APP_SETTINGS_EXTENSION));
}

// Shows the open dialog until it names something other than a folder: a
// folder's name only navigates, the dialog opening again inside it.
// Returns 1 with the path in g_dialogPath, 0 when cancelled.
int32_t ChooseSettingsFile(void)
{
    char folder[APP_FILE_NAME_SIZE] = "";
    for (;;) {
        if (app_ChooseFile(APP_OPEN_TITLE, APP_OPEN_FILTER, folder, g_dialogPath, APP_FILE_NAME_SIZE - 1) != 1)
            return 0;
        if (!IsFolder(g_dialogPath)) break;
        std::memcpy(folder, g_dialogPath, sizeof(folder));
    }
    AddDefaultExtension(g_dialogPath, APP_FILE_NAME_SIZE - 1);
    return 1;
}

// The folder part of full ("/" for a file at the root) into folder.
void FolderOf(const char* full, char* folder, size_t size)
{
    std::snprintf(folder, size, "%s", full);
    char* slash = std::strrchr(folder, '/');
    if (slash == folder)
        slash[1] = '\0';
    else if (slash != nullptr)
        *slash = '\0';
}

// A name typed in the open dialog that names no file yet: asks whether to
// create it from the settings in use and, on Yes, writes and opens it. The
// question is asked only where the file can be made: in a folder that does
// not exist the error says so instead.
// Returns 0 when the name was dealt with here (created, refused or failed),
// -1 when the file exists (or cannot be looked at) and is to be read.
int32_t OfferToCreate(HWND window, const char* path)
{
    errno = 0;
    const int32_t handle = fs_Open(path, FS_OF_READ | FS_OF_SHARE_COMPAT);
    if (handle >= 0) {
        fs_Close(handle);
        return -1;
    }
    if (errno != ENOENT) return -1;
    char full[2 * APP_FILE_NAME_SIZE];
    FullPath(path, full, sizeof(full));
    char folder[2 * APP_FILE_NAME_SIZE];
    FolderOf(full, folder, sizeof(folder));
    if (!IsFolder(folder)) {
        char text[3 * kMessageSize];
        std::snprintf(text, sizeof(text),
                      "An error occurred trying to create \"%s\".\n\nThe folder \"%s\" does not exist.", full, folder);
        win_MessageBox(window, text, APP_MAIN_TITLE, MB_OK | MB_ICONHAND);
        return 0;
    }
    char text[kMessageSize + 256];
    std::snprintf(text, sizeof(text), "\"%s\" does not exist.\n\nCreate it with the current settings?", full);
    if (win_MessageBox(window, text, APP_MAIN_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
    int32_t failed = 0;
    const int error = WriteSettings(path, &failed);
    if (failed) {
        ShowFileError(window, "create", path, error);
        return 0;
    }
    app_SetCurrentFileName(path);
    app_SetFileOpen(1);
    app_TakeSnapshot();
    return 0;
}

} // namespace

void app_OpenFile(HWND window)
{
    if (app_FileOpen()) return;
    if (ChooseSettingsFile() == 1) {
        if (OfferToCreate(window, g_dialogPath) == 0) {
            app_RefreshSequence();
            return;
        }
        // A failed read resets the settings; keep the ones in use instead.
        FEEDBACK_SETTINGS previous;
        emem_Copy(&previous, ffb_GetSettings(), static_cast<int32_t>(sizeof(previous)));
        int32_t failed = 0;
        const int error = ReadSettings(g_dialogPath, &failed);
        if (failed) {
            emem_Copy(ffb_GetSettings(), &previous, static_cast<int32_t>(sizeof(previous)));
            ShowFileError(window, "open", g_dialogPath, error);
        } else {
            app_SetCurrentFileName(g_dialogPath);
            app_SetFileOpen(1);
            app_TakeSnapshot();
            app_TellUnreadLines(window, g_dialogPath);
        }
    }
    app_RefreshSequence();
}

void app_ReportStartupFile(HWND window)
{
    int32_t failed = 0;
    const int error = app_StartupFileError(&failed);
    if (failed) ShowFileError(window, "open", app_StartupFile(), error);
}

void app_SaveFile(HWND window)
{
    if (!app_FileOpen()) return;
    int32_t failed = 0;
    const int error = WriteSettings(app_CurrentFileName(), &failed);
    if (!failed)
        app_TakeSnapshot();
    else
        ShowFileError(window, "save", app_CurrentFileName(), error);
    app_RefreshSequence();
}

void app_CloseFile(HWND window)
{
    if (!app_FileOpen()) return;
    if (SettleChangedFile(window) != 0) return;
    app_BuildIniPath();
    ffb_SetDefaults();
    if (app_CurrentFileName()[0] != '\0') ffb_Read(app_CurrentFileName());
    app_SetFileOpen(0);
    app_RefreshSequence();
}

void app_ResetDevices(HWND window)
{
    ffb_Shutdown();
    ejoy_InfoShutdown();
    ejoy_InfoInit(app_Instance(), window);
    ffb_Init(APP_REQUEST_COUNT);
    frame_EnableControls();
    frame_RefreshPage();
    frame_UpdateStatus();
}

namespace {

// Sticks came or went: new ones get their six effects (a returning current
// stick's forces are then sent afresh by the page's next tick); the
// settings and the open file stay as they are.
void OnDevicesChanged(void)
{
    EJOY_LIST_CHANGE change;
    if (ejoy_InfoTakeChanges(&change) <= 0) return;
    for (EJOY_INFO* device = change.firstAdded; device != nullptr; device = device->next) ffb_CreateEffects(device);
    app_RefreshSequence();
}

void OnCommand(HWND window, int32_t id, int32_t code)
{
    const bool clicked = code == static_cast<int32_t>(BN_CLICKED);
    switch (id) {
    case FRAME_ID_ABOUT:
        if (clicked) app_ShowAbout();
        return;
    case FRAME_ID_USAGE:
        if (clicked) app_ShowUsage();
        return;
    case FRAME_ID_EXIT:
        if (clicked) win_SendMessage(window, WM_CLOSE, 0, 0);
        return;
    case FRAME_ID_SCOPE:
        if (clicked) scope_Open();
        return;
    default:
        break;
    }
    if (const PAGE* page = app_PageForId(id)) page->command(id, code);
}

void StopEveryStick(void)
{
    for (EJOY_INFO* device = ejoy_InfoFirst(); device != nullptr; device = device->next) ejoy_InfoStopEffects(device);
}

// Keeps changed settings of the open file that a termination would lose:
// written to a new file beside it, "<file>.save" (or ".save1" ... where that
// name is taken, shortened where it would be too long), the file itself left
// as the user last saved it; standard error says where they went. Nothing
// that exists under those names is followed or replaced: the program may be
// running as another user in a folder others can write.
void KeepChangesForTermination(void)
{
    char copy[APP_FILE_NAME_SIZE + 16];
    if (ffb_WriteNew(app_CurrentFileName(), ".save", copy, static_cast<int32_t>(sizeof(copy))) == 0)
        std::fprintf(stderr, "stickwise: terminated; the unsaved changes of \"%s\" were written to \"%s\"\n",
                     app_CurrentFileName(), copy);
    else
        std::fprintf(stderr,
                     "stickwise: terminated; the unsaved changes of \"%s\" could not be written beside it: %s\n",
                     app_CurrentFileName(), std::strerror(errno));
}

// A termination signal arrived (through the watched pipe). Every stick is
// silenced at once. A box or the open dialog showing is ended as its close
// button would, and the signal is left pending: its caller sees it and backs
// off, and the loop brings the pipe's message back once the box is gone.
// Then the program ends without a question: the settings go to the
// initialisation file as on every exit, or the changes of an open file to its
// ".save" copy.
void OnSignal(HWND window)
{
    StopEveryStick();
    if (win_DialogDepth() > 0) {
        win_EndDialogs();
        return;
    }
    if (app_TakeSignal() == 0) return;
    if (app_FileOpen()) {
        if (app_SettingsChanged()) KeepChangesForTermination();
    } else if (app_CurrentFileName()[0] == '\0') {
        // Never an empty name with a stale reason: the one found at start.
        char problem[kMessageSize + 256];
        app_FormatIniProblem(problem, sizeof(problem));
        std::fprintf(stderr, "stickwise: terminated; the settings were not saved: %s\n",
                     problem[0] != '\0' ? problem : "no settings file");
    } else if (int32_t failed = 0, error = WriteSettings(app_CurrentFileName(), &failed); failed)
        std::fprintf(stderr, "stickwise: terminated; the settings could not be saved to \"%s\": %s\n",
                     app_CurrentFileName(), error != 0 ? Reason(error) : "unknown reason");
    win_DestroyWindow(window);
}

void OnTimer(void)
{
    if (const PAGE* page = app_PageAt(app_CurrentPage())) page->tick();
    frame_TickStatus();
}

} // namespace

void app_RefreshSequence(void)
{
    frame_RefreshPage();
    frame_EnableControls();
    frame_UpdateStatus();
}

LRESULT app_WndProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (window == nullptr) return -1;
        OnCreate(window);
        return 0;
    case WM_DESTROY:
        OnDestroy(window);
        return 0;
    case WM_SIZE:
        frame_Resize(window);
        return 0;
    case WM_CLOSE:
        OnClose(window);
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr && header->hwndFrom != nullptr && header->hwndFrom == frame_TabControl())
            OnTabChange(window);
        return 0;
    }
    case WM_COMMAND:
        OnCommand(window, win_LoWord(wParam), win_HiWord(wParam));
        return 0;
    case WM_TIMER:
        OnTimer();
        return 0;
    case APP_WM_SIGNAL:
        OnSignal(window);
        return 0;
    case WM_KEYDOWN:
        // F2 opens the Scope, or brings it forward; typed in the Scope, it
        // closes it again (scope.h).
        if (wParam == VK_F2) scope_Open();
        return 0;
    case APP_WM_DEVICECHANGE:
        OnDevicesChanged();
        return 0;
    default:
        return win_DefWindowProc(window, message, wParam, lParam);
    }
}
