// app_main: start-up, the command line and the main window's run.
//
// The entry hands the command line (without the program's name) to app_Main,
// which splits it into words and acts on the only two flags: -h / -? (usage)
// and -a (about), also written with '/'. Without a flag it registers the
// main window class, creates the main window at three quarters of the
// desktop's size and runs the message loop until the window is gone.
//
// Console mode (no display): the usage and about texts are printed on
// standard output, error texts on standard error, and starting the window
// fails with a one-line error on standard error; the exit codes stay the
// same. Otherwise they are shown in message boxes.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Sizes of the formatted usage and about texts, terminator included.
inline constexpr int32_t APP_USAGE_TEXT_SIZE = 2048;
inline constexpr int32_t APP_ABOUT_TEXT_SIZE = 512;

// Version and build shown in the about text.
inline constexpr double APP_VERSION = 1.0;
inline constexpr long APP_BUILD = 1;

// Switches console mode on (non-zero) or off (0, the default).
void app_SetConsoleMode(int32_t on);

// 1 in console mode, else 0.
int32_t app_ConsoleMode(void);

// Acts on the command line.
//   line: the arguments as one text (words split as app_args.h tells);
//         null counts as empty.
// One word that names a file (not a folder) or ends in ".FFB" (any case) is
// the settings file to open at start-up; a word starting with - is always a
// flag, and one starting with / only when it has no second / and does not
// end in ".FFB" ("/a", but not "/home/me/flight.FFB")
// (app_SetStartupFile), as a file manager passes it; the flags keep their
// meaning beside it (-h or -a still only shows its text).
// Returns 0 after the usage or about text, -1 after a wrong argument
// ("Illegal argument \"%s\"!" for another word not starting with - or /,
// "Invalid flag '%c'\n" for another letter, "Unknown option \"%s\" (try
// --help)" for another word starting with --; shown as app_ShowError does)
// or a failed start of the main window, else the main window's quit code.
// The terminal's --help and --version print the usage text and
// "stickwise 1.00 (build 1)" on standard output, always (a display or not),
// and return 0. "--" ends the flags: every later word is an illegal
// argument (the program takes none). Only the first word that shows
// something counts. A
// line of more than 50 words or 1024 bytes of word text is cut there; an
// error text is cut to 255 characters.
int32_t app_Main(const char* line);

// Shows the usage text (box captioned "Stickwise", information icon, or on
// standard output in console mode). Returns 0.
int32_t app_ShowUsage(void);

// Shows the about text (as the usage text). Returns 0.
int32_t app_ShowAbout(void);

// Formats the usage / about text into text (size bytes, cut to fit).
// Returns 0, or -1 for a null text or a size below 1.
int32_t app_FormatUsage(char* text, int32_t size);
int32_t app_FormatAbout(char* text, int32_t size);

// Shows an error text of the shell: a stop box without owner captioned with
// the main title, or in console mode a line on standard error that starts
// with "stickwise: ". A null text shows nothing. Returns 0, -1 for null.
int32_t app_ShowError(const char* text);

// Registers the main window class "STICKWISECLASS" once per process (until
// app_ForgetClass). On failure beeps, shows "ERROR!  Cannot register main
// window!" and returns -1; else 0.
int32_t app_RegisterClass(void);

// Forgets that the class was registered (after win_Shutdown dropped it),
// so the next app_RegisterClass registers it again. For tests.
void app_ForgetClass(void);

// Registers the class, creates the main window at three quarters of the
// desktop's size (its creation centres it and builds its contents) and
// shows it. Returns the window, or null: after a failed registration
// (with "Error!  Unable to register this window!" shown as well), a failed
// creation (no message) or in console mode (a one-line error on standard
// error).
HWND app_CreateMainWindow(void);

// app_CreateMainWindow, then the message loop until the window is gone.
// Returns the quit code as a signed 16-bit number widened to 32 bits, or -1
// when the window cannot be created.
int32_t app_RunMainWindow(void);
