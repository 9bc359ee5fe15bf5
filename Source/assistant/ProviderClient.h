#pragma once
// A chat client of one AI service, one model and one API key over an HTTP transport:
// chat calls with pauses and retries for passing troubles and three recoveries (drop
// the extra body, switch to another model, move the tools into the system text), and the
// service's model list. Held in a shared pointer by its owner and the worker that runs
// a call; cancel() comes from any thread.
#include "assistant/HttpTransport.h"
#include <atomic>
#include <memory>
#include <mutex>

namespace assistant
{
class ProviderClient
{
public:
    ProviderClient (Provider provider, const juce::String& model, const juce::String& apiKey, std::shared_ptr<HttpTransport> transport);

    static constexpr int modelListTimeoutMs = 15000;
    // The most entries of a service's model list that fetchModels reads.
    static constexpr int maxListedModels = 2000;

    const Provider& getProvider() const { return provider; }
    juce::String getModel() const;

    // The configuration error that makes any request pointless (type `config` with the
    // setting at fault: "baseUrl", "apiKey", "keyOverHttp", "model"), or type `none`.
    ProviderError checkConfig() const;

    // One chat request, with pauses and retries for server errors and rate limits.
    ChatResult send (const ChatRequest& request);
    // The whole policy: the configuration check, send, then the recoveries in order.
    ChatResult chat (ChatRequest request);
    // The service's model ids, sorted; empty on failure, with the reason in `error`.
    juce::StringArray fetchModels (ProviderError& error);

    // Any thread: ends the call in progress (its pause and its request in flight).
    void cancel();
    // Clears a cancel before a call that is not a chat (the model list).
    void clearCancel();

    // The pauses before the retries (their number is the number of retries).
    std::vector<int> getRetryDelaysMs() const;
    void setRetryDelaysMs (std::vector<int> delays);

private:
    ProviderError keyProblem() const;
    juce::String masked (const juce::String& text) const;

    const Provider provider;
    mutable std::mutex modelLock;
    juce::String model;
    const juce::String apiKey;
    const std::shared_ptr<HttpTransport> transport;
    std::atomic<bool> toolFallback { false };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> dropExtraBody { false };
    mutable std::mutex delaysLock;
    std::vector<int> retryDelaysMs { 2000, 5000 };
    juce::WaitableEvent retryWake;   // auto-reset; cancel() signals it

    JUCE_DECLARE_NON_COPYABLE (ProviderClient)
};
}
