#pragma once
// One chat with the assistant: the provider client, the tool policy and the conversation
// so far. Each request runs as a turn on a worker thread "Zorva Assistant" and its
// outcome comes back on the message thread, only while the session lives, for the
// newest turn and when it was not cancelled. A new request, a client change or the
// session's end cancels the running turn and never waits long for it: a worker that is
// still inside the network or the allocator after about 100 ms is handed to a keeper,
// which deletes it once its thread has ended (its outcome is dropped). No thread is
// ever killed. Message thread only, except where noted.
#include "assistant/AssistantState.h"
#include "assistant/TurnEngine.h"
#include <functional>
#include <memory>
#include <mutex>

namespace assistant
{
class AssistantSession
{
public:
    struct Shared
    {
        std::mutex mutex;                   // alive, turn and cancel are read together under it
        bool alive = true;
        int turn = 0;                       // the newest turn's number
        std::atomic<bool> cancel { false }; // the newest turn was cancelled
    };

    class Worker;

    AssistantSession (std::shared_ptr<ProviderClient> client, ToolPolicy policy);
    ~AssistantSession();

    // Starts a turn (cancelling a running one) and returns at once. `onDone` runs later on
    // the message thread, at most once, only if this turn is delivered; it may be empty.
    void send (const juce::String& userText, const AppState& state, Mode mode, std::function<void (const TurnOutcome&)> onDone);
    // Stops a running turn and uses this client from now on; the history stays.
    void setClient (std::shared_ptr<ProviderClient> newClient);

    // True from send() until that turn's outcome is delivered or dropped.
    bool turnInProgress() const { return pendingTurn != 0; }
    const std::vector<Message>& getHistory() const { return history; }

    // How long a stop waits for the worker before handing it to the keeper.
    static constexpr int stopWaitMs = 100;
    // Workers stopped but still running (any thread).
    static int keptWorkers();
    // At quit: waits up to this long for kept workers to end; true when none is left.
    static bool waitForKeptWorkers (int timeoutMs);

private:
    void stopWorker();
    void deliver (int turnNumber, const TurnOutcome& outcome, const std::function<void (const TurnOutcome&)>& onDone);

    std::shared_ptr<ProviderClient> client;
    ToolPolicy policy;
    std::vector<Message> history;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<Worker> worker;
    int pendingTurn = 0;

    JUCE_DECLARE_NON_COPYABLE (AssistantSession)
};
}
