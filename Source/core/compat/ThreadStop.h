#pragma once
#include <juce_core/juce_core.h>

namespace compat
{
// Ends a thread the way this program always does: asks it to stop, wakes it and waits
// until it has returned from run(). JUCE 7's stopThread kills a thread that outlives its
// time-out, and a thread killed inside curl, FFmpeg, libpulse, libsecret or a file read
// takes the process with it (the forced unwinding meets code that cannot unwind, and the
// C++ runtime aborts), so no thread is ever killed. Before calling this the owner ends
// what the thread may wait on (a request's cancel switch, a child process, a call with a
// time limit), so the wait is short; one that lasts beyond `noteAfterMs` leaves a line
// in the log naming the thread, and goes on until the thread has ended.
void stopThreadWithoutKill (juce::Thread& thread, int noteAfterMs);
} // namespace compat
