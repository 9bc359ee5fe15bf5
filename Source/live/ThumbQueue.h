#pragma once
// One worker thread that runs jobs in turn, for the studio's thumbnails. Jobs are told
// to stop through the function they receive; removeAllJobs drops the waiting ones and
// waits a while for the running one, but never kills the thread: a job still running
// after the wait finishes on its own, with nobody left to hear its result.
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

namespace zvlive
{
class ThumbQueue
{
public:
    using Job = std::function<void (const std::function<bool()>& shouldStop)>;

    explicit ThumbQueue (const juce::String& threadName);
    ~ThumbQueue();   // removeAllJobs (3000)

    void addJob (Job job);
    // Drops the waiting jobs, asks the running one to stop and waits at most timeoutMs
    // for the thread to end. Later jobs are refused.
    void removeAllJobs (int timeoutMs);
    int waitingJobs() const;

    struct State;
    class Worker;

private:
    std::shared_ptr<State> state;
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (ThumbQueue)
};
}
