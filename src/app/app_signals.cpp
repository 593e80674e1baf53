#include "app/app_signals.h"

#include <csignal>

namespace {

volatile sig_atomic_t g_pendingSignal = 0;

void OnSignal(int signalNumber)
{
    if (g_pendingSignal != 0)
    {
        // Asked twice: the window did not get to close in between, so give up
        // on a clean exit and take the default action.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    g_pendingSignal = signalNumber;
}

} // namespace

int32_t app_InstallSignalHandlers(void)
{
    int32_t result = 0;
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signalNumber : kSignals)
    {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(signalNumber, &action, nullptr) != 0)
            result = -1;
    }
    return result;
}

int32_t app_TakeSignal(void)
{
    const int32_t signalNumber = g_pendingSignal;
    g_pendingSignal = 0;
    return signalNumber;
}

void app_NoteSignal(int32_t signalNumber)
{
    g_pendingSignal = signalNumber;
}
