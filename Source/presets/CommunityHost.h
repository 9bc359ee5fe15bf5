#pragma once
// What the community presets read of and set on the audio processor: the parameters of
// the sound, the stored microphone calibration and the pitch it detects.
// The presets library does not see the processor itself; the application supplies the
// one implementation (Source/app/hosts/), and tests may supply their own. Message thread.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"

class CommunityHost
{
public:
    virtual ~CommunityHost() = default;

    // The parameters a share code or a community preset carries (the sound and the levels).
    virtual const ParameterView& parameters() const = 0;
    // The stored microphone calibration (a "MicCalibration" record), invalid while none is stored.
    virtual juce::ValueTree storedCalibration() const = 0;
    // The voice's last detected pitch in Hz, read without a lock; 0 while none was heard.
    virtual float detectedPitchHz() const = 0;
};
