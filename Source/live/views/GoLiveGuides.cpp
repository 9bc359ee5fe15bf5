/*
 * Builds the numbered steps for one live app from a fixed table, and the label of the guide
 * button. The table holds the untranslated sentences; translation and the window title are applied
 * on each call.
 */
#include "live/views/GoLiveGuides.h"
#include "camera/linux/CaptureWindowMac.h"
#include "core/MakerSettings.h"
#include <vector>

namespace zvlive::golive
{
namespace
{
// The outer index is the number guideText() takes, so the order must follow the picker and the
// count guideApps. The sentences are also the keys of their translations: an edited one no longer
// finds its entry.
const std::vector<std::vector<const char*>> guides {
    { "Open **TikTok LIVE Studio** and choose a portrait live layout.",
      "Click **Add source** > **Camera** and choose **Zorva Camera**.",
      "Stretch the camera over the whole portrait frame (1080 x 1920).",
      "Sound: add **Microphone** > choose **Zorva Mix Out**, and turn the default microphone off.",
      "If TikTok does not offer virtual cameras on your account yet, turn on **Output window** and add the window **%s** with **Window capture**." },
    { "**Sources** > + > **Video Capture Device** > **Zorva Camera**.",
      "Portrait canvas 1080 x 1920 (Settings > Video).",
      "**Audio Input Capture** > **Zorva Mix Out**.",
      "Zorva aligns sound and picture itself; use **Sync Offset** of Mix Out only for what it shows as left over." },
    { "**Add Source** > **Video Capture Device** > **Zorva Camera**.",
      "Choose a portrait layout for TikTok.",
      "Add **Zorva Mix Out** as the audio source.",
      "Use **Sync Offset** in Advanced Audio only for what Zorva shows as left over." },
};
}

juce::String guideText (int app)
{
    if (app < 0 || app >= (int) guides.size())
        return {};
    juce::String text;
    int n = 0;
    // The title replaces %s after the lookup, because the key contains the bare placeholder.
    for (const auto* step : guides[(size_t) app])
        text << juce::String (++n) << ".  " << juce::translate (step).replace ("%s", zvcam::CaptureWindowMac::title()) << "\n";
    // Drops the line break behind the last step.
    return text.trimEnd();
}

juce::String guideButtonText()
{
    return TRANS ("Step-by-step guide with pictures on %s").replace ("%s", juce::URL (makersettings::webBase()).getDomain());
}
}
