#include "app/app_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_pendingSignal = 0;
volatile sig_atomic_t g_watched = 0;
int g_pipe[2] = {-1, -1};

// Wakes the loop: one byte into the pipe (async-signal-safe; a full pipe
// already wakes it).
void WakeLoop(int signalNumber)
{
    if (g_pipe[1] < 0) return;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

void OnSignal(int signalNumber)
{
    if (g_pendingSignal != 0 || g_watched == 0) {
        // Asked twice (the window did not get to act in between), or no
        // window to act: give up on a clean exit, take the default action.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    g_pendingSignal = signalNumber;
    WakeLoop(signalNumber);
}

} // namespace

int32_t app_InstallSignalHandlers(void)
{
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return -1;
    }
    int32_t result = 0;
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signalNumber : kSignals) {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(signalNumber, &action, nullptr) != 0) result = -1;
    }
    return result;
}

int32_t app_SignalFd(void) { return g_pipe[0]; }

void app_SetSignalWatched(int32_t watched) { g_watched = watched != 0 ? 1 : 0; }

int32_t app_SignalPending(void) { return g_pendingSignal != 0 ? 1 : 0; }

int32_t app_TakeSignal(void)
{
    if (g_pipe[0] >= 0) {
        unsigned char drain[64];
        while (read(g_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    const int32_t signalNumber = g_pendingSignal;
    g_pendingSignal = 0;
    return signalNumber;
}

void app_NoteSignal(int32_t signalNumber)
{
    g_pendingSignal = signalNumber;
    WakeLoop(signalNumber);
}
