/*
 * Derives the pill's short label from translated text, keeping the whole text when it has no ": ",
 * and supplies the camera-off pill.
 */
#include "live/CameraPill.h"

namespace zvlive
{
juce::String pillLabel (const juce::String& keyText)
{
    const auto translated = TRANS (keyText);
    auto rest = translated.contains (": ") ? translated.fromFirstOccurrenceOf (": ", false, false) : translated;
    return rest.substring (0, 1).toUpperCase() + rest.substring (1);
}

CameraPill idlePill()
{
    return { 0, TRANS ("Zorva Camera: off"), pillLabel ("Camera pill: off") };
}
}
