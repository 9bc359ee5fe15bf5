#pragma once
#include <juce_core/juce_core.h>
#include <atomic>

// Update checks, downloads and installs. With no maker's API base address set
// (the default) it makes no request at all.
class UpdateManager
{
public:
    // The latest release known, beside the installed version.
    struct ReleaseInfo
    {
        juce::String installedVersion;
        juce::String latestVersion;
        juce::StringArray changes;
        juce::String notes;
        juce::int64 downloadBytes = 0;
    };

    explicit UpdateManager (bool checkNow);
    ~UpdateManager();

    bool isChecking() const noexcept { return false; }

    // Read without the lock by the main window's timer.
    std::atomic<bool> updateAvailable { false };
    std::atomic<bool> updateRequired { false };   // the available update is mandatory
    // Raised when an answer makes an update available that the user has not put off;
    // the main window takes it with one exchange and shows the update dialog.
    std::atomic<bool> dialogRequested { false };

    // A copy of the latest release, taken under the lock.
    ReleaseInfo getReleaseInfo() const;
    // Stores what a server answer said and sets the flags to match (an empty latest
    // version means no update).
    void setLatestRelease (const ReleaseInfo& latest, bool available, bool required);

private:
    mutable juce::CriticalSection lock;
    ReleaseInfo release;
};
