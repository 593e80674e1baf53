// app_settings: where the settings come from and go to.
//
// The settings in use between runs live in the initialisation file
// "stickwise.ini" in the per-user settings directory
// ($XDG_CONFIG_HOME/stickwise, made when missing), in the .FFB format. At
// start-up a lone "*.FFB" file in the current directory is opened as the
// user's file instead. The open dialog lets the user pick a settings file.
// The results land in the main window's working state (app_state.h).
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Name of the initialisation file inside the settings directory.
inline constexpr const char APP_INI_NAME[] = "stickwise.ini";
// Pattern of the start-up search in the current directory.
inline constexpr const char APP_SETTINGS_PATTERN[] = "*.FFB";
// The extension a name typed in the open dialog without one gets.
inline constexpr const char APP_SETTINGS_EXTENSION[] = ".FFB";
// Title and filter list of the open dialog (pairs of NUL-terminated
// strings, the list ended by an empty string).
inline constexpr const char APP_OPEN_TITLE[] = "Please select settings file to open";
inline constexpr char APP_OPEN_FILTER[] = "Force Feedback Settings Files (*.FFB)\0*.FFB\0All Files (*.*)\0*.*\0";

// Writes the initialisation file's path ("<settings directory>/stickwise.ini")
// into the current file name. Returns 0; -1 when the settings directory
// cannot be found, made or used (see fs_GetSettingsDirectory), or the path
// would not fit the current file name's 511 characters: the current file
// name is then empty, so nothing is read from or written to a wrong place,
// and app_IniError / app_IniTriedPath tell why and where.
int32_t app_BuildIniPath(void);

// The system's reason (an errno) the last app_BuildIniPath failed, 0 after
// a success: ENAMETOOLONG for a path over 511 characters, else the settings
// directory's own (EACCES, ENOTDIR, ...).
int app_IniError(void);

// Where the last app_BuildIniPath looked: the initialisation file's path,
// or the settings directory that could not be used ("$XDG_CONFIG_HOME/
// stickwise" or "$HOME/.config/stickwise" when not even its path is known).
const char* app_IniTriedPath(void);

// Formats 'the settings cannot be kept in "<path>": <reason>' for the last
// app_BuildIniPath (control characters of the path escaped); "" after a
// success. Returns 0, -1 for a null text or a size below 1.
int32_t app_FormatIniProblem(char* text, int32_t size);

// Chooses and reads the start-up settings: the file named on the command
// line (app_SetStartupFile) when there is one, else, when the current
// directory holds exactly one "*.FFB" file (any case), that one: when it
// reads without error it becomes the open file (its name as given is the
// current file name, file-open 1).
// Otherwise the initialisation file is read (file-open 0; a missing or
// unreadable file leaves the settings as the reader left them, no message).
// Standard error tells (one "stickwise: " line each, names escaped): a
// settings directory that cannot be used, with its path and the reason; why
// a lone "*.FFB" file was not opened (not a settings file, its size beside
// the 1 MiB limit, or the system's reason); and the lines of the file read
// that were not understood (app_FormatUnreadLines).
// Returns the reader's result: 0, or -1 on a failed read.
int32_t app_LoadStartupSettings(void);

// Formats the lines the last ffb_Read did not understand (ffb_file.h), one
// "line <number>: <text>" each (control characters escaped), then
// "(<n> more)" for those not kept; "" when there are none.
// Returns the number of lines not understood; -1 for a null text or a size
// below 1.
int32_t app_FormatUnreadLines(char* text, int32_t size);

// After the open dialog read path: when lines were not understood, says so
// in a warning box (owner window, main title, MB_OK | MB_ICONEXCLAMATION)
// listing them as app_FormatUnreadLines does; else shows nothing.
void app_TellUnreadLines(HWND window, const char* path);

// Shows the open-file dialog, owned by the main window.
//   title:  the dialog's title; filter: the filter list (see above);
//   folder: the folder shown first (null or empty: the current directory);
//   buffer: receives the chosen path; it is zeroed over bufferSize bytes
//           first; bufferSize: its usable size (the path has at most
//           bufferSize - 1 characters).
// Returns 1 when a file was chosen, 0 when cancelled or failed, or when
// title, filter or buffer is null or bufferSize is 0.
int32_t app_ChooseFile(const char* title, const char* filter, const char* folder, char* buffer, uint32_t bufferSize);

// The settings file named on the command line ("stickwise FILE"): read at
// start-up instead of the search for a lone "*.FFB" file. path: kept as
// given (cut to 511 characters); null or empty forgets it.
void app_SetStartupFile(const char* path);

// When the command line's settings file could not be read at start-up: its
// errno (0 when its content was at fault), with *failed set to 1; else
// *failed is 0. The main window reports it once it shows.
int app_StartupFileError(int32_t* failed);

// The settings file named on the command line ("" when none). Never null.
const char* app_StartupFile(void);
