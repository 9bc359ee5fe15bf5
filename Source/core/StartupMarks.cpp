/*
 * Keeps one process-wide list of named steps with their times, guarded by a mutex, and a separate
 * atomic flag for the starting state. Times count from whichever comes first, begin or a mark.
 */
#include "core/StartupMarks.h"
#include <algorithm>
#include <atomic>
#include <mutex>

namespace startupmarks
{
namespace
{
struct Record
{
    std::mutex lock;
    double beganMs = -1.0;
    std::vector<Mark> marks;
};

Record& record()
{
    static Record r;
    return r;
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

std::atomic<bool> startingNow { false };
}

void setStarting (bool starting) { startingNow.store (starting); }
bool starting() { return startingNow.load(); }

void begin()
{
    auto& r = record();
    const std::lock_guard<std::mutex> hold (r.lock);
    // Negative means not begun; a later call leaves the start time alone.
    if (r.beganMs < 0.0)
        r.beganMs = nowMs();
}

void mark (const juce::String& step)
{
    // Read before the lock, so time spent waiting for it is not counted in the step.
    const double now = nowMs();
    auto& r = record();
    const std::lock_guard<std::mutex> hold (r.lock);
    if (r.beganMs < 0.0)
        r.beganMs = now;
    for (const auto& m : r.marks)
        if (m.step == step)
            return;
    r.marks.push_back ({ step, now - r.beganMs });
}

bool marked (const juce::String& step)
{
    auto& r = record();
    const std::lock_guard<std::mutex> hold (r.lock);
    return std::any_of (r.marks.begin(), r.marks.end(), [&step] (const Mark& m) { return m.step == step; });
}

std::vector<Mark> marks()
{
    auto& r = record();
    const std::lock_guard<std::mutex> hold (r.lock);
    return r.marks;
}

juce::String describe()
{
    juce::String text;
    // Walks a copy, so the lock is not held while the text is built; 12.34 ms is written as 12.3.
    for (const auto& m : marks())
        text << "startup " << m.step << " " << juce::String (m.ms, 1) << "\n";
    return text;
}

void resetForTests()
{
    auto& r = record();
    const std::lock_guard<std::mutex> hold (r.lock);
    r.beganMs = -1.0;
    r.marks.clear();
    startingNow.store (false);
}
}
