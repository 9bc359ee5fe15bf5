#pragma once
// The recorder's sync held from a point on, as a device that writes slowly holds it: for
// the tests of the windows that record and quit while the disk is slow.
#include "takes/SessionRecorder.h"
#include <condition_variable>
#include <mutex>

namespace edtest
{
// The recorder's sync held from a point on, as a device that writes slowly holds it.
struct SlowDisk
{
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false, released = false;

    SessionRecorder::SyncFunction function()
    {
        return [this] (const juce::File&, int fd)
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return ! holding || released; });
            return ::fsync (fd) == 0;
        };
    }
    void set (bool hold, bool release)
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = hold;
        released = release;
        changed.notify_all();
    }
};

// Lets the disk go when a test ends early, so that the recorder can finish its take.
struct ReleaseAtEnd
{
    SlowDisk& disk;
    ~ReleaseAtEnd() { disk.set (false, true); }
};

} // namespace edtest
