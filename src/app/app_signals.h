// Termination signals.
//
// SIGINT, SIGTERM and SIGHUP must not leave a force playing on the stick. The
// handler only notes the signal; the main window's next timer tick (at most
// 100 ms later, on the window's own thread) stops every effect of every device
// and closes the window the way its close box does. A second signal before
// that tick ends the process at once with the default action; the kernel still
// erases the effects this process uploaded when its device nodes close.
#pragma once

#include <cstdint>

// Installs the handlers. Returns 0, or -1 when a handler could not be set.
int32_t app_InstallSignalHandlers(void);

// The signal noted since the last call (SIGINT, SIGTERM or SIGHUP), or 0 when
// none arrived. Clears the note, so each signal is acted on once.
int32_t app_TakeSignal(void);

// Test hook: notes a signal as the handler would.
void app_NoteSignal(int32_t signalNumber);
