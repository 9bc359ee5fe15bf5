#pragma once
// A keyring in memory for the key store's tests: items by account, a switch that makes
// it refuse every call or be absent (no Secret Service), and counts of the calls made.
#include "assistant/SecretStore.h"
#include <atomic>
#include <map>
#include <mutex>

namespace zorvatest
{
class MemorySecretBackend : public assistant::secrets::Backend
{
public:
    struct State
    {
        std::mutex mutex;
        std::map<juce::String, juce::String> items;
        std::atomic<bool> present { true };   // false: no Secret Service at all
        std::atomic<bool> refuse { false };   // a locked keyring: every call refused
        std::atomic<bool> refuseWrites { false };
        std::atomic<int> reads { 0 }, writes { 0 }, removes { 0 }, removeAlls { 0 };
    };

    explicit MemorySecretBackend (std::shared_ptr<State> s) : state (std::move (s)) {}

    bool available() override { return state->present; }

    Result read (const juce::String& account, juce::String& key) override
    {
        ++state->reads;
        if (auto r = problem(); r != Result::ok)
            return r;
        const std::lock_guard<std::mutex> l (state->mutex);
        const auto found = state->items.find (account);
        if (found == state->items.end())
            return Result::missing;
        key = found->second;
        return Result::ok;
    }

    Result write (const juce::String& account, const juce::String& key) override
    {
        ++state->writes;
        if (auto r = problem(); r != Result::ok)
            return r;
        if (state->refuseWrites)
            return Result::refused;
        const std::lock_guard<std::mutex> l (state->mutex);
        state->items[account] = key;
        return Result::ok;
    }

    Result remove (const juce::String& account) override
    {
        ++state->removes;
        if (auto r = problem(); r != Result::ok)
            return r;
        const std::lock_guard<std::mutex> l (state->mutex);
        state->items.erase (account);
        return Result::ok;
    }

    Result removeAll() override
    {
        ++state->removeAlls;
        if (auto r = problem(); r != Result::ok)
            return r;
        const std::lock_guard<std::mutex> l (state->mutex);
        state->items.clear();
        return Result::ok;
    }

private:
    Result problem() const
    {
        if (! state->present)
            return Result::unavailable;
        return state->refuse ? Result::refused : Result::ok;
    }

    std::shared_ptr<State> state;
};

// Installs a fresh memory keyring in the key store for the object's life (then the
// desktop keyring's backend again, untouched until first used).
struct MemoryKeyring
{
    MemoryKeyring() { assistant::secrets::useBackend (std::make_unique<MemorySecretBackend> (state)); }
    ~MemoryKeyring() { assistant::secrets::useBackend (nullptr); }

    juce::String item (const juce::String& account)
    {
        const std::lock_guard<std::mutex> l (state->mutex);
        const auto found = state->items.find (account);
        return found != state->items.end() ? found->second : juce::String();
    }

    std::shared_ptr<MemorySecretBackend::State> state = std::make_shared<MemorySecretBackend::State>();
};
}
