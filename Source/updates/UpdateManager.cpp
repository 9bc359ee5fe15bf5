#include "updates/UpdateManager.h"

#ifndef ZORVA_VERSION
 #define ZORVA_VERSION "0.0.0"
#endif

UpdateManager::UpdateManager (bool checkNow)
{
    (void) checkNow;
    release.installedVersion = ZORVA_VERSION;
}

UpdateManager::~UpdateManager() = default;

UpdateManager::ReleaseInfo UpdateManager::getReleaseInfo() const
{
    const juce::ScopedLock sl (lock);
    return release;
}

void UpdateManager::setLatestRelease (const ReleaseInfo& latest, bool available, bool required)
{
    available = available && latest.latestVersion.isNotEmpty();
    {
        const juce::ScopedLock sl (lock);
        const auto installed = release.installedVersion;
        release = latest;
        if (release.installedVersion.isEmpty())
            release.installedVersion = installed;
    }
    updateRequired = available && required;
    updateAvailable = available;
}
