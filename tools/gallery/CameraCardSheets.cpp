// The four cards the zorva-camera helper shows to programs that read "Zorva Camera" while
// no picture of the camera's size comes: portrait and landscape, each normal and asking to
// turn the orientation. Shown at half size, on the sheets of both themes.
#include "SheetKit.h"
#include "HelperCore.h"
#include "ui/Theme.h"

namespace gallery
{
void renderVirtualCameraCards (const juce::File& outputFolder)
{
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (const int format : { 0, 1 })
            for (const bool mismatch : { false, true })
            {
                const auto card = zorvacam::card::draw (format, mismatch);
                shots.push_back ({ juce::String (format == 0 ? "portrait 1080 x 1920" : "landscape 1920 x 1080")
                                       + (mismatch ? ", orientation mismatch" : ", no picture") + " (half size)",
                                   card.rescaled (card.getWidth() / 2, card.getHeight() / 2, juce::Graphics::highResamplingQuality) });
            }
        writeCaptionedSheet (shots, preset.palette, "Zorva Camera cards", outputFolder.getChildFile (juce::String ("camera_cards_") + preset.key + ".png"));
    }
}
}
