#pragma once
// The helper's one work thread, "zorva.camera.extension": it waits on the socket and wakes
// at least 120 times a second, drains every message that came, and runs the core's timers
// (the 30 Hz card, looking for the node, reopening). The clock is injectable.
#include "HelperCore.h"
#include "SinkServer.h"
#include <atomic>
#include <thread>

namespace zorvacam
{
class HelperLoop
{
public:
    using Clock = std::function<int64_t()>;   // monotonic nanoseconds
    HelperLoop (Output& output, juce::File socketFile, juce::String build, Core::Log log,
                uint32_t allowedUser, Clock clock = {});
    ~HelperLoop();

    // Listens and starts the thread; the problem or empty.
    juce::String start();
    // Ends the thread (joined) and closes the socket and the node.
    void stop();
    // Runs on the calling thread until stop, a QUIT, or `wakeFd` becomes readable.
    void run (int wakeFd = -1);
    bool quitAsked() const noexcept { return quit.load(); }

    // Tests read these between steps; only safe while the thread is not running.
    Core& core() noexcept { return helperCore; }
    SinkServer& server() noexcept { return sinkServer; }

    static int64_t monotonicNs();

private:
    Clock clock;
    Core helperCore;
    SinkServer sinkServer;
    std::atomic<bool> ending { false }, quit { false };
    std::thread thread;
};
}
