#pragma once
#include <juce_core/juce_core.h>

namespace karaoke
{
// The karaoke score settings, stored as one JSON object under the settings key
// "scoreSettings" (one member per key, in the stored order).
struct ScoreSettings
{
    bool enabled = false;
    juce::String style { "tinh_nghich" };
    int strictness = 1;
    bool waitForClose = false;
    bool showName = true;
    bool overlayOn = false;
    juce::String overlayTheme { "zorva" };
    int overlayPort = 17890;
    bool overlayWindowGreen = false;
    int floatX = -1;
    int floatY = -1;

    // The JSON object with the eleven keys in order.
    juce::var toVar() const;

    // Reads stored settings: missing keys keep their defaults, texts are cut to their
    // length limits, the port is clamped to 1024..65000 and the window position to
    // -1..20000. Anything that is not a JSON object gives the defaults.
    static ScoreSettings fromVar (const juce::var& stored);
    static ScoreSettings fromJson (const juce::String& json);

    bool operator== (const ScoreSettings&) const = default;
};
}
