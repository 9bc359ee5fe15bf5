#include "assistant/AssistantSession.h"
#include <condition_variable>
#include <thread>
#include <pthread.h>

namespace assistant
{
namespace
{
// Stopped workers whose thread still runs (inside a transport that ignores its cancel,
// or the allocator): each is deleted by a small thread of its own once it has ended.
// Never destroyed, so a worker still running at exit finds it in place.
struct Keeper
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Keeper& keeper()
{
    static auto* k = new Keeper();
    return *k;
}
}

class AssistantSession::Worker : public juce::Thread
{
public:
    using Delivery = std::function<void (TurnOutcome)>;

    Worker (std::shared_ptr<ProviderClient> c, ToolPolicy p, TurnInput in, std::shared_ptr<Shared> s, int number, Delivery d)
        : juce::Thread ("Zorva Assistant"), client (std::move (c)), policy (std::move (p)), input (std::move (in)),
          shared (std::move (s)), turn (number), delivery (std::move (d))
    {
    }

    // Any thread: no further exchange starts, the call in flight is cancelled.
    void stop()
    {
        stopped = true;
        if (client != nullptr)
            client->cancel();
        signalThreadShouldExit();
    }

    void run() override
    {
        TurnOutcome outcome;
        if (client != nullptr)
            // The worker's own flag, never cleared: a newer send clears the shared one, and
            // a worker left to finish must not start another exchange then.
            outcome = runTurn (*client, policy, input, &stopped);
        else
        {
            outcome.error.type = ProviderError::config;
            outcome.error.message = "provider";
        }

        bool current = false;
        {
            const std::lock_guard<std::mutex> l (shared->mutex);
            current = shared->alive && shared->turn == turn && ! shared->cancel && ! stopped;
        }
        if (current && delivery)
            delivery (std::move (outcome));
    }

private:
    const std::shared_ptr<ProviderClient> client;
    const ToolPolicy policy;
    const TurnInput input;
    const std::shared_ptr<Shared> shared;
    const int turn;
    const Delivery delivery;
    std::atomic<bool> stopped { false };
};

AssistantSession::AssistantSession (std::shared_ptr<ProviderClient> c, ToolPolicy p)
    : client (std::move (c)), policy (std::move (p)), shared (std::make_shared<Shared>())
{
}

AssistantSession::~AssistantSession()
{
    {
        const std::lock_guard<std::mutex> l (shared->mutex);
        shared->alive = false;
    }
    stopWorker();
}

void AssistantSession::stopWorker()
{
    pendingTurn = 0;
    if (worker == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> l (shared->mutex);
        shared->cancel = true;
    }
    worker->stop();
    if (worker->waitForThreadToExit (stopWaitMs))
    {
        worker.reset();
        return;
    }

    auto& k = keeper();
    {
        const std::lock_guard<std::mutex> l (k.mutex);
        ++k.running;
    }
    std::thread ([kept = worker.release()]
    {
        pthread_setname_np (pthread_self(), "Assistant end");
        kept->waitForThreadToExit (-1);
        delete kept;
        auto& k = keeper();
        {
            const std::lock_guard<std::mutex> l (k.mutex);
            --k.running;
        }
        k.ended.notify_all();
    }).detach();
}

int AssistantSession::keptWorkers()
{
    auto& k = keeper();
    const std::lock_guard<std::mutex> l (k.mutex);
    return k.running;
}

bool AssistantSession::waitForKeptWorkers (int timeoutMs)
{
    auto& k = keeper();
    std::unique_lock<std::mutex> l (k.mutex);
    return k.ended.wait_for (l, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), [&k] { return k.running == 0; });
}

void AssistantSession::send (const juce::String& userText, const AppState& state, Mode mode,
                             std::function<void (const TurnOutcome&)> onDone)
{
    stopWorker();

    TurnInput input;
    input.systemText = prompt::systemMessage (state, policy);
    input.history = history;
    input.userText = userText;
    input.values = state.values;
    input.live = state.live;
    input.mode = mode;

    int turn = 0;
    {
        const std::lock_guard<std::mutex> l (shared->mutex);
        turn = ++shared->turn;
        shared->cancel = false;
    }

    std::weak_ptr<Shared> weak = shared;
    auto delivery = [weak, turn, self = this, onDone = std::move (onDone)] (TurnOutcome outcome)
    {
        auto boxed = std::make_shared<const TurnOutcome> (std::move (outcome));
        juce::MessageManager::callAsync ([weak, turn, self, onDone, boxed]
        {
            const auto block = weak.lock();
            if (block == nullptr)
                return;
            {
                const std::lock_guard<std::mutex> l (block->mutex);
                if (! block->alive || block->turn != turn || block->cancel)
                    return;
            }
            // The session is alive: its destructor, on this thread, clears `alive` first.
            self->deliver (turn, *boxed, onDone);
        });
    };

    worker = std::make_unique<Worker> (client, policy, std::move (input), shared, turn, std::move (delivery));
    pendingTurn = turn;
    worker->startThread();
}

void AssistantSession::deliver (int turnNumber, const TurnOutcome& outcome, const std::function<void (const TurnOutcome&)>& onDone)
{
    if (pendingTurn == turnNumber)
        pendingTurn = 0;
    if (outcome.error.type == ProviderError::none)
    {
        history.insert (history.end(), outcome.messages.begin(), outcome.messages.end());
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) historyWindowStart (history));
    }
    if (onDone)
        onDone (outcome);
}

void AssistantSession::setClient (std::shared_ptr<ProviderClient> newClient)
{
    // The shared cancel flag stays set: an outcome the stopped worker posted is dropped.
    stopWorker();
    client = std::move (newClient);
}
}
