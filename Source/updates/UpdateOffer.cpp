/*
 * Copies what the update manager knows at one moment into a plain struct, then builds the texts
 * from that copy alone. Since the text methods never go back to the manager, a change of its state
 * shows only after a new call of `of`.
 */
#include "updates/UpdateOffer.h"
#include "updates/UpdateManager.h"

UpdateOffer UpdateOffer::of (const UpdateManager& manager)
{
    const auto release = manager.getReleaseInfo();
    UpdateOffer offer;
    offer.version = release.latestVersion;
    offer.releasePage = release.releasePageUrl.isNotEmpty() ? release.releasePageUrl : UpdateManager::hosts().defaultReleasePage();
    offer.missingPackage = manager.status.load() == UpdateManager::available && manager.updateAvailable.load()
                        && ! manager.updateRequired.load() && ! UpdateManager::installsHere (release);
    return offer;
}

juce::String UpdateOffer::missingTitle() const
{
    if (! missingPackage)
        return {};
    return TRANS ("v%version% has no package for this computer").replace ("%version%", version);
}

juce::String UpdateOffer::missingText() const
{
    if (! missingPackage)
        return {};
    // The page decides the wording by the same test as UpdatePopover::primaryText, so the text
    // names "View on GitHub" only when that button exists.
    return releasePage.isNotEmpty()
               ? TRANS ("This version has no Linux package for this computer yet, so it cannot be installed from here. Press \"View on GitHub\" to get it from its release page.")
               : TRANS ("This version has no Linux package for this computer yet, and this copy of Zorva Studio has no release page to open. Get the new version where you got this one.");
}
