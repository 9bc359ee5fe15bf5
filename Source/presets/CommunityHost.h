#pragma once
// What the community presets read of and set on the audio processor: its parameter tree,
// whose state also holds the stored microphone calibration, and the pitch it detects.
// The presets library does not see the processor itself; the application supplies the
// one implementation (Source/app/hosts/), and tests may supply their own. Message thread.
#include <juce_audio_processors/juce_audio_processors.h>

class CommunityHost
{
public:
    virtual ~CommunityHost() = default;

    // The parameter tree "Parameters"; its state tree may hold "MicCalibration".
    virtual juce::AudioProcessorValueTreeState& parameters() = 0;
    // The voice's last detected pitch in Hz, read without a lock; 0 while none was heard.
    virtual float detectedPitchHz() const = 0;
};
