#pragma once
#include <juce_core/juce_core.h>

namespace soundserver
{
// How a thread that feeds audio came to run: at real-time priority (SCHED_FIFO, set
// directly or granted by rtkit over the system D-Bus) or, when both were refused, at
// normal priority. `note` says which in words for the support diagnostics.
struct RealtimeOutcome
{
    bool realtime = false;
    juce::String note;
};

// Puts the calling thread under SCHED_FIFO at `priority` (1–99). A process allowed to
// do so (root, CAP_SYS_NICE or an RLIMIT_RTPRIO) does it directly; otherwise rtkit is
// asked, at most at the priority it allows, after the CPU-time limit it demands is set.
// When neither works the thread stays as it is. Allocates and may wait on D-Bus:
// call it once when the thread starts, never in its loop.
RealtimeOutcome makeThisThreadRealtime (int priority);
}
