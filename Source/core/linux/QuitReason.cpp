/*
 * Turns SIGTERM and SIGHUP into a call on the message loop through a pipe. The signal handler sets
 * a flag and writes one byte; the loop's descriptor callback empties the pipe and runs the stored
 * function. The flag stays set until setSystemQuitInProgress clears it.
 */
#include "core/linux/QuitReason.h"
#include <juce_events/juce_events.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quitreason
{
namespace
{
std::atomic<bool> systemQuit { false };
int wakePipe[2] = { -1, -1 };

std::function<void()>& callback()
{
    static std::function<void()> fn;
    return fn;
}

// Runs in signal context: only async-signal-safe work (an atomic store and a write).
void onSignal (int)
{
    systemQuit.store (true);
    if (wakePipe[1] >= 0)
    {
        char byte = 1;
        [[maybe_unused]] auto written = ::write (wakePipe[1], &byte, 1);
    }
}
}

bool userAskedToQuit() { return ! systemQuit.load(); }

void setSystemQuitInProgress (bool inProgress) { systemQuit.store (inProgress); }

void installSignalHandlers (std::function<void()> onSystemQuit)
{
    callback() = std::move (onSystemQuit);
    if (wakePipe[0] >= 0)
        return;

    // Non-blocking at both ends: a full pipe cannot stall the signal handler, and the draining
    // loop below stops once the pipe is empty.
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (wakePipe[0], [] (int fd)
    {
        char buffer[16];
        while (::read (fd, buffer, sizeof (buffer)) > 0) {}
        if (auto& fn = callback())
            fn();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, nullptr);
    ::sigaction (SIGHUP, &action, nullptr);
}
}
