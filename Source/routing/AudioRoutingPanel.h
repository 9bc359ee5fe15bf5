#pragma once
#include <juce_core/juce_core.h>

// The routing screen. For now only what the main window needs of it.
class AudioRoutingPanel
{
public:
    // The device that streaming software must record for a livestream output: the
    // "Output" end of a cable whose ends are named "Input" and "Output", else the
    // output's monitor ("Monitor of …") as the sound server lists it, else the name.
    static juce::String obsDeviceFor (const juce::String& livestreamDevice);
};
