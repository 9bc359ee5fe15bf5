#pragma once
#include <juce_core/juce_core.h>

// The camera pill of the Livestream tab as the main window sees it, without the rest of
// the Livestream studio.
namespace zvlive
{
struct CameraPill
{
    int state = 0;        // 0 camera off, 1 on air, 2 needs something
    juce::String text;    // long status text, translated
    juce::String label;   // short label painted inside the pill
};

// "Camera pill: off" -> the translated text after its ": ", first letter upper-cased.
juce::String pillLabel (const juce::String& keyText);

// The pill while the Livestream page has not been built: camera off.
CameraPill idlePill();
}
