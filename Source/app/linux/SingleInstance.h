#pragma once
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

// One running copy of the program per settings file. The first copy holds an exclusive
// lock on "<name>.lock" and listens on the Unix socket "<name>.sock", both in a private
// folder of the user; a later copy finds the lock taken, asks the first one over the
// socket to show its window and ends. Both sides check that the other end belongs to
// the same user. A copy that dies leaves the lock free (the kernel drops it) and a stale
// socket, which the next first copy replaces.
namespace singleinstance
{
enum class Claim
{
    first,        // this copy is the one: it listens for later launches
    handedOver,   // another copy runs and was asked to show its window: end quietly
    busy,         // another copy holds the lock but did not answer: end quietly
    unavailable   // no lock could be made (folder missing or not ours): run unguarded
};

class Guard
{
public:
    // `folder` holds the lock and the socket (made private to the user when it is ours);
    // `name` names both files.
    Guard (const juce::File& folder, const juce::String& name);
    ~Guard();   // stops listening, removes the socket, lets go of the lock

    // Tries to become the one copy. When another holds the lock it is asked to show its
    // window, retried for up to `answerWaitMs` while it is still starting (or ending).
    // As the first copy, `onShowRequest` runs on the message thread for every later
    // launch of the same user. A second call returns what the first found.
    Claim claim (std::function<void()> onShowRequest, int answerWaitMs = 5000);

    // What went wrong for `unavailable` and `busy`, for the log.
    juce::String problem() const;

    // Stops listening and lets go of the lock now (before a restart of the program).
    void release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The name of the lock and socket for a settings file: "instance-" and a hash of its path.
juce::String nameFor (const juce::File& settingsFile);
}
