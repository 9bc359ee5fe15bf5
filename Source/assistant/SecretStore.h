#pragma once
// The assistant's API keys, one per provider id, kept in the desktop keyring (the Secret
// Service: GNOME Keyring, KWallet) and never in a file or the settings. Where no Secret
// Service runs (no session bus, or none on it) keys are kept in memory for this run only
// and sessionOnly() says so, for the settings page to tell the user. Keys of the legacy
// file "assistant.key" are moved into the keyring at the first access; a malformed file
// is kept aside, not deleted. Every function may be called from any thread; one
// process-wide lock serialises them, and no keyring call waits more than a few seconds.
#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>

namespace assistant::secrets
{
// The "service" attribute of every item; the "account" attribute is the provider id.
inline constexpr const char* serviceName = "zorva-studio-assistant";

// What the store needs of a keyring: read, write (add or replace), delete one item, and
// delete every item of the service.
class Backend
{
public:
    enum class Result
    {
        ok,
        missing,        // read: no such item (a delete of a missing item is ok)
        unavailable,    // no Secret Service (no bus, none on it, gone)
        refused         // locked, the prompt went unanswered, timed out, an error
    };
    virtual ~Backend() = default;
    // True when a Secret Service can be reached (asked once, at the first use).
    virtual bool available() = 0;
    virtual Result read (const juce::String& account, juce::String& key) = 0;
    virtual Result write (const juce::String& account, const juce::String& key) = 0;
    virtual Result remove (const juce::String& account) = 0;
    virtual Result removeAll() = 0;
};

// The desktop keyring over libsecret (Source/assistant/linux).
std::unique_ptr<Backend> makeSecretServiceBackend();
// Tests: the backend to use from now on (null: the desktop keyring again); everything the
// store remembered is forgotten.
void useBackend (std::unique_ptr<Backend> backend);

// The process-wide lock around every read, write and move.
std::recursive_mutex& lock();

// The key stored for the provider, trimmed; empty when there is none or it cannot be read.
juce::String get (const juce::String& providerId);
// Stores the trimmed key (a blank one removes it). False for an empty provider id, a
// key with control characters, or a keyring that refuses.
bool set (const juce::String& providerId, const juce::String& key);
// The display form: "••••" for short keys (at most 8 dots), "sk-a…xyz" for longer ones.
juce::String masked (const juce::String& key);
// The legacy key file: "assistant.key" in the data folder.
juce::File defaultFile();
// Deletes every item of the service, the legacy file and any kept-aside copy of it;
// true when every stored key is gone (false when the keyring could not be reached).
bool removeAll();
// True when no Secret Service runs: keys live in memory for this run only.
bool sessionOnly();

// A factory reset: removeAll, and when it fails a mark in the data folder, so that the
// next start tries again. Returns removeAll's result.
bool removeAllOrMark (const juce::File& dataFolder);
// At start: when the mark is there, removeAll again; the mark goes once that succeeds.
// True when it failed and the user has not been told yet (the mark then records that
// the user was told; later starts retry silently).
bool retryPendingRemoval (const juce::File& dataFolder);
inline constexpr const char* pendingRemovalMarkName = "assistant.keys-remove-pending";
}
