/*
 * Waits for the thread in two stages: a timed one, then, once logged, one without limit.
 */
#include "core/compat/ThreadStop.h"

namespace compat
{
void stopThreadWithoutKill (juce::Thread& thread, int noteAfterMs)
{
    thread.signalThreadShouldExit();
    thread.notify();
    // Clamped to 0, as a negative time would wait forever and never reach the log.
    if (thread.waitForThreadToExit (std::max (noteAfterMs, 0)))
        return;
    juce::Logger::writeToLog ("Waiting for the thread \"" + thread.getThreadName() + "\" to end (over "
                              + juce::String (noteAfterMs) + " ms)");
    thread.waitForThreadToExit (-1);
}
} // namespace compat
