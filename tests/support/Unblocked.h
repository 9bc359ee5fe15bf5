#pragma once
// A watchdog for calls that must not block: the call runs on a thread of its own, and
// one that has not returned after two minutes (a FIFO's open or read never returns)
// ends the test program with a failure rather than hang it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace zorvatest
{
template <typename Work>
auto unblocked (const char* what, Work work)
{
    using Result = decltype (work());
    auto task = std::make_shared<std::packaged_task<Result()>> (std::move (work));
    auto done = task->get_future();
    std::thread ([task] { (*task)(); }).detach();
    if (done.wait_for (std::chrono::minutes (2)) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " blocked";
        std::fprintf (stderr, "%s blocked: ending the test program\n", what);
        std::fflush (stderr);
        std::_Exit (1);
    }
    return done.get();
}
}
