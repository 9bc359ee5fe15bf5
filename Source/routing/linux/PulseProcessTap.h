#pragma once
#include "routing/SystemAudioTap.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace soundserver { class Server; }

// The tap over the sound server. With muting (the usual case) the tapped playback
// streams are moved into a private null sink, "Zorva Music Tap", whose monitor is
// recorded; the streams are heard only through this program until the tap stops and
// moves them back. An empty process list taps every playback stream except this
// program's own, following new streams as they appear. Without muting, each stream is
// recorded from its sink's monitor and keeps playing where it was; the blocks of several
// streams are not mixed but reach the callback as packets of their own, one after
// another on the server's I/O thread (enough for level meters, which take the peak).
//
// Everything moved or created is written to the sound-server journal before it is
// done, so that a crash never leaves anyone's sound in the null sink.
//
// start, stop, setConfig, getCaptureLatencyMs, getOverflowCount and getDiagnostics belong to the owner's
// thread; the sample callback runs on the server's I/O thread and must not block.
class PulseProcessTap : public SystemAudioTap
{
public:
    using SampleCallback = std::function<void (const float* left, const float* right, int numFrames, double sampleRate)>;

    struct Config
    {
        juce::Array<std::uint32_t> processes;   // playback-stream (sink-input) indices; empty = all but this program
        bool muteOriginal = false;
        bool peaksOnly = false;                 // without muting: the server sends peaks only (level meters)
    };

    // Uses soundserver::shared() unless a server is given, and the journal in the data
    // folder unless a folder is given.
    explicit PulseProcessTap (SampleCallback onSamples, std::shared_ptr<soundserver::Server> server = {},
                              const juce::File& journalFolder = {});
    ~PulseProcessTap() override;

    // Takes effect at the next start.
    void setConfig (const Config& config);

    void start() override;
    void stop() override;
    bool isRunning() const override;
    bool isPermissionDenied() const override { return false; }
    int getPacketCount() const override;
    float getCaptureLatencyMs() const override;
    int getLastPacketFrames() const override;
    juce::String getDiagnostics() const override;
    juce::String getMethodName() const override { return "Process Tap"; }
    bool mutesOriginal() const override;
    int getSilentPacketCount() const override;
    // Frames the server dropped because the record streams were not read in time, over
    // the object's life (brought up to date by getCaptureLatencyMs).
    int getOverflowCount() const;
    // The null sink runs on its own clock and the tapped streams come back to their own
    // sinks, so nothing depends on the default output: the owner need not restart the
    // tap when it changes.
    bool followsDefaultOutput() const override { return false; }

    // The server name of the null sink while a muting tap runs; empty otherwise.
    juce::String getTapSinkName() const;

    // Puts back what earlier taps of this process left on the server (their streams and
    // null sinks) when it could not be reached as they stopped. Returns the changes put back.
    static int undoLeftovers (soundserver::Server& server, const juce::File& journalFolder = {});

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
