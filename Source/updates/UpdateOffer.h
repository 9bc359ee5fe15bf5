#pragma once
#include <juce_core/juce_core.h>

class UpdateManager;

// What the offer of a newer version can lead to on this computer, decided in one place
// for the update dialog and the card under the version chip, so that both say the same:
// whether "Update now" could only fail because the release has no package this computer
// can install, what to say then, and the release page where it can be fetched by hand.
struct UpdateOffer
{
    // A newer version that is not required, offered without a package this computer can
    // install.
    bool missingPackage = false;
    juce::String version;       // the newer version, as the server gave it
    juce::String releasePage;   // the release's page, else the repository's releases; empty without either

    // The offer for the manager's state now.
    static UpdateOffer of (const UpdateManager&);

    // Why it cannot be installed from here and where to get it instead; empty while
    // nothing is missing.
    juce::String missingTitle() const;
    juce::String missingText() const;
};
