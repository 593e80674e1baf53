// win_qtstart: the Qt backend's start-up, before and while Qt starts.
//
// Only the Qt backend (win_qt.cpp) calls these, from its start, its first
// font and its stop; tests call the probe and the session-bus check
// directly. Nothing here needs a Qt header.
//
// Two short-lived helper threads serve the start; the program's own work
// never runs on them:
//   - the display probe: win_QtEnvironmentHasDisplay tries the X server on
//     a detached thread and waits for its answer through a pipe, at most
//     3 s. Having written the answer the thread ends. A server silent for
//     3 s leaves it blocked in the connect until the server answers or the
//     process ends; it then touches only its own record and the pipe.
//   - the font warm-up: started by win_QtStartFontWarmUp just before the
//     QApplication is made, it starts fontconfig, waits for
//     win_QtFontWarmUpQtUp, then fills Qt's font database. It is joined by
//     win_QtFinishFontWarmUp, at the program's first font or when the
//     backend stops, whichever comes first.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// The display probe

// What win_QtAvailable decides before Qt starts: 1 when QT_QPA_PLATFORM
// names a platform that needs no display (offscreen, minimal, ...), or names
// xcb / wayland and DISPLAY / WAYLAND_DISPLAY is set, where an X display
// must also let this process connect (the server accepts the connection
// with this process's authorisation, tried on the display probe thread; a
// server silent for 3 s counts as usable; an accepted connection stays open
// until Qt has made its own, so that a server without other clients does
// not reset in between); without QT_QPA_PLATFORM, 1 when DISPLAY names such
// an X display or WAYLAND_DISPLAY is set. 0 otherwise, so a refused display
// falls back to the terminal instead of Qt aborting.
int32_t win_QtEnvironmentHasDisplay(void);

// Qt has made its own connection: closes the one the probe kept open.
// Nothing when none is open.
void win_QtCloseProbeConnection(void);

// ---------------------------------------------------------------------------
// The font warm-up

// Before the QApplication is made: starts the warm-up thread (nothing when
// fontconfig is not loaded or the thread cannot start).
void win_QtStartFontWarmUp(void);

// The QApplication exists: once fontconfig is up too (so that Qt does not
// start it a second time alongside), the thread goes on to Qt's font
// database.
void win_QtFontWarmUpQtUp(void);

// Joins the warm-up thread: before the program's first font, and when the
// backend stops, so that the thread is not inside Qt while the process
// tears Qt down (a program that only shows a message box gets there first).
// A thread still waiting for Qt stops there. Nothing when none runs.
void win_QtFinishFontWarmUp(void);

// ---------------------------------------------------------------------------
// The session bus

// The session bus address that fails at once: /dev/null is never a socket.
constexpr const char* kUnreachableBus = "unix:path=/dev/null";

// Before Qt starts. Qt's accessibility bridge asks for the D-Bus session bus
// at the first widget. With no bus to reach (DBUS_SESSION_BUS_ADDRESS unset,
// no socket of this user at $XDG_RUNTIME_DIR/bus, no dbus-launch in
// /usr/bin or on the PATH), libdbus would still fork and search the PATH
// for dbus-launch, a millisecond or two of the window's start, to find
// nothing. Then DBUS_SESSION_BUS_ADDRESS is set to kUnreachableBus and 1
// returned; otherwise the environment is left alone and 0 returned.
int32_t win_QtSkipUnreachableSessionBus(void);
