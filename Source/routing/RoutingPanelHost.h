#pragma once
// What the routing screen and the audio status texts read of the audio processor. The
// routing library does not see the processor itself; the application supplies the one
// implementation (Source/app/hosts/), and tests may supply their own.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <vector>

class RoutingPanelHost
{
public:
    virtual ~RoutingPanelHost() = default;

    // The three levels the screen's sliders are bound to.
    virtual const ParameterView& parameters() const = 0;

    // The chosen music application (empty for the whole system), DAW mode's cable and the
    // livestream output, copied together under the processor's routing lock.
    struct Strings
    {
        juce::String musicApp, dawCable, livestream;
    };
    virtual Strings copyStrings() const = 0;

    // The livestream output's sink: whether one is open and runs, its rate and the
    // frames its ring holds.
    struct MixOut
    {
        bool exists = false, running = false;
        double sampleRate = 0.0;
        int fillFrames = 0;
    };
    virtual MixOut mixOut() const = 0;

    // The loopback capture: whether it exists and the playback device it records
    // (-1 for the applications or the whole system, or without a capture).
    virtual bool hasCapture() const = 0;
    virtual int selectedDevice() const = 0;

    // Lock-free state of the music path and the voice input.
    struct State
    {
        int musicCaptureStatus = 1;
        bool selfCaptureGuard = false, karaokeWindow = false, tapDirectMonitor = false, tapMutesOriginal = false;
        int inputChannelMode = 0;
    };
    virtual State state() const = 0;

    // Meter values (linear, 1 = full scale) and latencies.
    struct Meters
    {
        float voice = 0, musicLeft = 0, musicRight = 0, outputLeft = 0, outputRight = 0, stream = 0;
        float captureLatencyMs = 0, bufferMs = 0;
        int latencySamples = 0;   // what the processor reports to the host
    };
    virtual Meters meters() const = 0;

    // The applications that play sound, playing ones first; asking starts one level
    // meter per playing application, releaseAppMeters stops them all.
    struct App
    {
        juce::String key, displayName;
        bool runningOutput = false;
    };
    virtual std::vector<App> refreshMusicApps() = 0;
    virtual float musicAppLevel (const juce::String& key) const = 0;
    virtual void releaseAppMeters() = 0;

    virtual juce::StringArray playbackDeviceNames() const = 0;
    virtual juce::String detectedSystemAudioName() const = 0;
    virtual juce::String musicCaptureDiagnostics() const = 0;
    virtual bool micHearsOwnOutput (const juce::String& microphone) const = 0;
    virtual bool musicSourceCapturesOwnOutput (const juce::String& device) const = 0;
    // The outputs that can carry the livestream mix.
    virtual juce::StringArray livestreamDevices() const = 0;
};
