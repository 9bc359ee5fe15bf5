#pragma once
// What Auto Mic Setup, the howl test and the audio prompts use of the audio processor.
// The routing library does not see the processor itself; the application supplies the
// one implementation (Source/app/hosts/), and tests may supply their own.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include "dsp/FeedbackSuppressor.h"

#include <array>
#include <atomic>

class MicSetupHost
{
public:
    using Notches = std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed>;

    virtual ~MicSetupHost() = default;

    // The parameters the setup reads and sets: the input, gate and compressor settings,
    // the levels and the speaker mode.
    virtual const ParameterView& parameters() const = 0;
    // The stored calibration (a "MicCalibration" record of the saved state), invalid while
    // none is stored, and its replacement by a new record.
    virtual juce::ValueTree storedCalibration() const = 0;
    virtual void storeCalibration (const juce::ValueTree& record) = 0;
    // The device sample rate; 0 or less before the device is prepared.
    virtual double sampleRate() const = 0;

    // The raw-input tap: the selected microphone channel before the input trim.
    virtual void setRawInputCapture (bool on) = 0;
    virtual int readRawInput (float* destination, int maxSamples) = 0;   // oldest first
    virtual void discardRawInput() = 0;

    // The live music switch (true while switched off), read and set as the real-time
    // path reads it.
    virtual bool musicMuted() const = 0;
    virtual void setMusicMuted (bool muted) = 0;

    // The howl test: whether its extra voice gain is on, and that gain (dB). The gain is
    // stored before the switch, so the real-time path never plays a switch on with an
    // old gain.
    virtual bool howlTestActive() const = 0;
    virtual void setHowlTest (bool active, float gainDb) = 0;
    virtual vocaldsp::FeedbackSuppressor& suppressor() = 0;
    virtual Notches getFixedNotches() const = 0;
    virtual void setFixedNotches (const Notches& notches) = 0;

    // Live readouts of the voice chain: gate level (open above 0.5), compressor reduction (dB).
    virtual float gateLevel() const = 0;
    virtual float compReductionDb() const = 0;

    // The voice-over-music balance.
    virtual float balanceDb() const = 0;
    virtual bool balanceValid() const = 0;
    virtual void restartBalance() = 0;

    // Four empty fixed notches.
    static Notches emptyNotches()
    {
        Notches n {};
        for (auto& x : n)
            x = {};
        return n;
    }
};
