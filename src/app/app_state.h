// app_state: the main window's working state, as the pages read it.
//
// One set per process: the instance handle, the main window, the main and
// small fonts, the file-open flag, the current file name (the open settings
// file, or the initialisation file while none is open) and the snapshot of
// the settings against which changes are judged. The shell (start-up, main
// window, frame, settings folder) writes it; pages only read it. Main
// thread only.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Title of the main window and caption of its message boxes.
inline constexpr const char APP_MAIN_TITLE[] = "Stickwise - Joystick Utility by Halvard (Version 1.00, Build 1)";
// Caption of the usage and about boxes; the application's name.
inline constexpr const char APP_NAME[] = "Stickwise";
// Command name shown in the usage and about texts, and the prefix of the
// error texts written to the terminal.
inline constexpr const char APP_EXE_NAME[] = "stickwise";
// Class name of the main window.
inline constexpr const char APP_CLASS_NAME[] = "STICKWISECLASS";

// Size of the current file name buffer, terminator included.
inline constexpr int32_t APP_FILE_NAME_SIZE = 512;

// ---- read by the pages ----

// The main window, or null while none exists.
HWND app_MainWindow(void);

// The program's instance handle (null until start-up stored it).
HINSTANCE app_Instance(void);

// The main font of every control but the sliders; null while the frame is
// not built.
HFONT app_MainFont(void);

// The small font (made and deleted with the frame); null while not built.
HFONT app_SmallFont(void);

// 1 while a settings file chosen by the user (or found at start-up) is
// open, else 0.
int32_t app_FileOpen(void);

// The current file name: the open settings file, else the initialisation
// file's path (empty before the start-up settings were loaded). Never null.
const char* app_CurrentFileName(void);

// 1 when the settings differ from the snapshot taken when the file was last
// loaded or saved, else 0.
int32_t app_SettingsChanged(void);

// ---- written by the shell ----

// Stores the instance handle.
void app_SetInstance(HINSTANCE instance);

// Stores the main window handle (null when it is gone).
void app_SetMainWindow(HWND window);

// Stores the two fonts (null when they are deleted).
void app_SetFonts(HFONT mainFont, HFONT smallFont);

// Sets the file-open flag (non-zero counts as 1).
void app_SetFileOpen(int32_t open);

// Copies name into the current file name, cut to APP_FILE_NAME_SIZE - 1
// characters. Returns 0, or -1 for a null name (nothing changes).
int32_t app_SetCurrentFileName(const char* name);

// Copies the live settings into the snapshot.
void app_TakeSnapshot(void);

// Resets every value to its start (zero, null, empty); for tests that start
// the shell more than once in one process.
void app_ResetState(void);
