/*
 * Ties the socket server to the core on one thread: each turn of run waits in poll, handles the
 * messages that came and then ticks the core. Pictures and timers therefore never run at the same
 * time.
 */
#include "HelperLoop.h"
#include <ctime>
#include <pthread.h>

namespace zorvacam
{
int64_t HelperLoop::monotonicNs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
}

// Pictures are stamped with this clock, not the sender's time, so tick compares like with like.
// sinkServer is declared after helperCore and so destroyed first, while its stopped event can
// still reach the core.
HelperLoop::HelperLoop (Output& output, juce::File socketFile, juce::String build, Core::Log log, uint32_t allowedUser, Clock c)
    : clock (c ? std::move (c) : Clock (&HelperLoop::monotonicNs)),
      helperCore (output, log),
      sinkServer (std::move (socketFile), std::move (build),
                  SinkServer::Events {
                      [this] (const uint8_t* bgra, int w, int h, size_t stride, int64_t) { helperCore.onFrame (bgra, w, h, stride, clock()); },
                      [this] { helperCore.onSinkStopped(); },
                      [this] { quit = true; },
                      [this] { return helperCore.activeFormat(); } },
                  log, allowedUser)
{
}

HelperLoop::~HelperLoop() { stop(); }

juce::String HelperLoop::start()
{
    if (auto problem = sinkServer.listen(); problem.isNotEmpty())
        return problem;
    ending = false;
    thread = std::thread ([this] {
        pthread_setname_np (pthread_self(), "zorva.camera.ex");   // "zorva.camera.extension", cut to 15
        run();
    });
    return {};
}

void HelperLoop::stop()
{
    ending = true;
    if (thread.joinable())
        thread.join();
}

void HelperLoop::run (int wakeFd)
{
    constexpr int64_t pullPeriod = 1000000000 / 120;
    std::vector<pollfd> fds;
    while (! ending && ! quit)
    {
        fds.clear();
        sinkServer.addPollFds (fds);
        if (wakeFd >= 0)
            fds.push_back ({ wakeFd, POLLIN, 0 });
        const int64_t now = clock();
        const int64_t wait = juce::jlimit ((int64_t) 0, pullPeriod, helperCore.nextTickNs() - now);
        // Rounded up to whole milliseconds: 400000 ns becomes 1, where cutting it to 0 would spin.
        const int ready = ::poll (fds.data(), (nfds_t) fds.size(), (int) ((wait + 999999) / 1000000));
        // wakeFd was added last, so it is at the back.
        if (ready > 0 && wakeFd >= 0 && (fds.back().revents & POLLIN) != 0)
            break;
        sinkServer.service();
        helperCore.tick (clock());
    }
}
}
