#pragma once
#include "ui/HeaderPopover.h"
#include "updates/UpdateOffer.h"
#include <functional>

// The small card under the version label when a newer version is available and not
// required: the new version, the running one with the package size, up to three
// change lines, and "Update now", "Later" and "See what's new". A release without a
// package for this computer is offered as the update dialog offers it: the card says why
// it cannot be installed from here, and its main button opens the release page (or there
// is none without a page). The main window fills the fields each time it opens the
// card; the card never reads the update manager.
class UpdatePopover : public HeaderPopover
{
public:
    explicit UpdatePopover (ModernLookAndFeel& lookAndFeel);
    ~UpdatePopover() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    int cardWidth() const override;
    int cardHeight (int availableHeight) const override;
    void paintCard (juce::Graphics&, juce::Rectangle<int> card) override;
    juce::Colour borderColour() const override;

    std::function<void()> onUpdateNow;     // run after the card closed on "Update now"; the release page opens without it
    std::function<void()> onSeeWhatsNew;   // run after the card closed on "See what's new"

    juce::String latestVersion;
    juce::String currentVersion;
    juce::int64 installerSize = 0;   // bytes; 0 or less shows no size
    juce::StringArray changes;
    UpdateOffer offer;   // what the update dialog offers for the same state

    // The main button's text: "Update now", "View on GitHub" for a release without a
    // package, or empty when there is no main button.
    juce::String primaryText() const;

    // Hit areas, in the popover's own coordinates, recorded by paintCard.
    juce::Rectangle<int> closeBounds, updateNowBounds, laterBounds, whatsNewBounds;
    int hover = 0;   // 0 none, 1 close, 2 the main button, 3 Later, 4 See what's new

    // The subtitle: "You are using <version>", with " · <size>" when the size is known.
    juce::String subtitle() const;
};
