// Termination signals.
//
// SIGINT, SIGTERM and SIGHUP must not leave a force playing on the stick, nor
// drop changed settings silently. The handler only writes the signal number
// into a pipe (the self-pipe); the main window watches the pipe's read end
// through the message loop (win_WatchFd), so the signal is acted on at once,
// on the window's own thread, also while a message box or the open dialog is
// showing (the box is ended first, as its close button would). A second
// signal before the first was taken ends the process at once with the
// default action; the kernel still erases the effects this process uploaded
// when its device nodes close.
#pragma once

#include <cstdint>

// Makes the pipe and installs the handlers. Repeated calls keep the pipe.
// Returns 0, or -1 when the pipe or a handler could not be set.
int32_t app_InstallSignalHandlers(void);

// The pipe's read end to watch (non-blocking), or -1 before
// app_InstallSignalHandlers.
int32_t app_SignalFd(void);

// Tells the handler whether the main window watches the pipe (1) or not (0).
// While nothing watches, a signal takes its default action at once: the
// usage or about box of the command line holds nothing to keep.
void app_SetSignalWatched(int32_t watched);

// 1 when a signal arrived that was not yet taken, else 0. Leaves it pending.
int32_t app_SignalPending(void);

// The signal noted since the last call (SIGINT, SIGTERM or SIGHUP), or 0 when
// none arrived. Clears the note and empties the pipe, so each signal is acted
// on once.
int32_t app_TakeSignal(void);

// Test hook: notes a signal as the handler would (pipe included).
void app_NoteSignal(int32_t signalNumber);
