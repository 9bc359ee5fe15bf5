#pragma once
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

// The periodic exchange with the maker's server: while the API base is set, a worker
// sends the notification part of the session request 10 s after start and every 30
// minutes after that (POST <apiBase>/api/v1/session, {"notifications": ...}), and hands
// the reply's parts to the hooks: "notifications" to `reply`, an integer "catalogue_rev"
// to `catalogueRevision`. No identity of the user or the computer is sent. The hooks run
// on the worker's thread. A request in flight ends when the exchange is destroyed.
class SessionExchange
{
public:
    struct Hooks
    {
        std::function<juce::var()> request;                        // the notification part
        std::function<void (const juce::var& reply, bool ok)> reply;
        std::function<void (int revision)> catalogueRevision;
    };

    // With an empty (or unusable) base nothing starts and nothing is ever sent.
    SessionExchange (const juce::String& apiBase, Hooks hooks, int firstDelayMs = 10 * 1000,
                     int periodMs = 30 * 60 * 1000);
    ~SessionExchange();

    bool isRunning() const;
    // Exchanges done so far (each with its reply handed on).
    int exchangesDone() const;

    // The whole request body for a notification part.
    static juce::var requestBody (const juce::var& notifications);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SessionExchange)
};
