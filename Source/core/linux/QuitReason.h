#pragma once
#include <functional>

// Tells a quit that the user asked for (close button, Ctrl+Q) from one that the
// system asked for (SIGTERM, a hang-up at log-out or shut-down): the first asks
// before quitting, the second saves and quits without asking.
namespace quitreason
{
// False while a quit requested by the system (a termination signal) is being handled.
bool userAskedToQuit();

// Installs handlers for SIGTERM and SIGHUP. When one arrives, the flag for a
// system quit is set and onSystemQuit runs on the message thread. Call once at start
// on the message thread; later calls replace the callback.
void installSignalHandlers (std::function<void()> onSystemQuit);

// Marks (or clears) a system quit directly; used by the signal path and by tests.
void setSystemQuitInProgress (bool inProgress);
}
