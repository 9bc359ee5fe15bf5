/*
 * Ties background requests and posted calls to their owner's lifetime through one shared flag and
 * a set of cancel switches, both guarded by the token's mutex.
 */
#include "updates/WorkerToken.h"
#include "core/CheckedFetch.h"

void WorkerToken::retire()
{
    const std::lock_guard<std::mutex> l (mutex);
    alive = false;
    for (auto* request : requests)
        request->cancel();
}

bool WorkerToken::isAlive()
{
    const std::lock_guard<std::mutex> l (mutex);
    return alive;
}

namespace workertoken
{
void post (const std::shared_ptr<WorkerToken>& token, std::function<void()> call)
{
    juce::MessageManager::callAsync ([token, call = std::move (call)]
    {
        if (token->isAlive())
            call();
    });
}

RequestScope::RequestScope (std::shared_ptr<WorkerToken> t)
    : token (std::move (t)), switchOff (std::make_unique<checkedfetch::Cancel>())
{
    const std::lock_guard<std::mutex> l (token->mutex);
    if (token->alive)
        token->requests.insert (switchOff.get());
    else
        switchOff->cancel();
}

RequestScope::~RequestScope()
{
    // Taken out under the lock before the switch is destroyed, so retire never cancels through a
    // dangling pointer.
    const std::lock_guard<std::mutex> l (token->mutex);
    token->requests.erase (switchOff.get());
}
}
