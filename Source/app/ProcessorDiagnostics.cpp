// The support report's picture of the audio engine: load over the last ten seconds,
// the music path, the mix-out output, the sound-server capture and the dropouts and
// latencies of each of the program's streams. Runs on the message thread and only
// reads what the real-time threads keep up to date.
#include "app/PluginProcessor.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "app/compat/StandaloneHolder.h"
#include "routing/DriftRing.h"
#include "routing/MixOutSink.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "routing/linux/PulseServer.h"
#include "routing/linux/SoundServer.h"

namespace
{
// Builds a tree of JSON-like objects, one named section after another, and hangs them all on a
// single result at the end. Each section starts from a fresh object and is filled in its own
// scope, so the sections don't depend on each other's order. Most values are single atomic loads
// or getter calls, so the report is a set of separate readings and not one frozen instant. Where a
// source object is absent, a stand-by value such as -1, 0 or an empty text keeps the key present.
juce::var object() { return juce::var (new juce::DynamicObject()); }

// The property lands in the DynamicObject that target refers to, so target must come from
// object(); a var of another kind has no such object to write to.
void set (juce::var& target, const char* key, const juce::var& value)
{
    target.getDynamicObject()->setProperty (key, value);
}
}

juce::var CalvaneAudioProcessor::getSupportDiagnostics() const
{
    auto health = object();
    {
        const auto summary = healthMeter.read (AudioHealthMeter::clockSeconds());
        // Kept to one decimal: 9.96 s becomes 99.6, rounds to 100 and is reported as 10.0.
        set (health, "windowSeconds", std::round (summary.windowSeconds * 10.0) / 10.0);
        set (health, "blocks", (int) summary.blocks);
        set (health, "loadMinPct", (double) summary.loadMinPct);
        set (health, "loadP99Pct", (double) summary.loadP99Pct);
        set (health, "loadMaxPct", (double) summary.loadMaxPct);
        set (health, "deadlineMs", (double) summary.deadlineMs);
        set (health, "overloadsWatched", summary.overloadsWatched);
        set (health, "overloadsInWindow", (int) summary.overloadsInWindow);
        set (health, "overloadsTotal", (int) summary.overloadsTotal);
        set (health, "cpuLoadPct", juce::roundToInt (cpuLoadPct.load()));
        // -1 means that no count exists, which differs from a count of 0. xrunCount() gives the
        // same -1 when no device is open.
        set (health, "xruns", supportMonitor != nullptr ? xrunCount() : -1);
    }

    auto music = object();
    {
        set (music, "sourceSampleRate", musicSourceRate.load());
        set (music, "packetFrames", packetFrames.load());
        set (music, "cushionMs", (double) cushionMs.load());
        set (music, "bufferMs", (double) bufferMs.load());
        set (music, "dropouts", dropouts.load());
        // These two keys exist only while the karaoke window flag is set, so a reader of the
        // report must accept that they are absent.
        if (karaokeWindow.load())
        {
            const int method = pageTapMethod.load();
            // 0 and below read as unknown and 1 as stream; every higher value falls through to
            // script.
            set (music, "webTap", method <= 0 ? "unknown" : method == 1 ? "stream" : "script");
            set (music, "webPacketMaxGapMs", juce::roundToInt (pagePacketMaxGapMs.load()));
        }
        set (music, "transposeAvailable", transposeAvailable.load());
        set (music, "endpoint", getDetectedSystemAudioName());
        set (music, "captureDiagnostics", getMusicCaptureDiagnostics());
    }

    auto mixOut = object();
    {
        juce::String device;
        {
            // The lock covers just the copy of the name, so it is released before the report is
            // built further.
            const juce::ScopedLock sl (routingLock);
            device = mixOutDeviceName;
        }
        set (mixOut, "device", device);
        set (mixOut, "running", mixOutSink != nullptr && mixOutSink->isRunning());
        // A rate of 0 stands for no sink and also keeps the division below from running.
        const double rate = mixOutSink != nullptr ? mixOutSink->getSampleRate() : 0.0;
        // Frames waiting in the ring, turned into milliseconds: 960 frames at 48000 Hz give 20 ms.
        set (mixOut, "bufferMs", rate > 0.0 && mixOutRing != nullptr
                                     ? (double) (float) (mixOutRing->fillFrames.load() * 1000.0 / rate) : 0.0);
        set (mixOut, "underruns", mixOutRing != nullptr ? (int) mixOutRing->underruns.load() : 0);
        if (mixOutSink != nullptr)
        {
            set (mixOut, "sampleRate", rate);
            set (mixOut, "deviceLatencyMs", mixOutSink->getDeviceLatencyMs());
        }
    }

    // What the sound server offers for taking music from other applications.
    auto platform = object();
    {
        auto server = soundserver::shared();
        const bool connected = server->isConnected();
        // Stays empty without a connection. With one, trim() removes the joining space when the
        // name or the version is empty.
        juce::String serverText;
        if (connected)
        {
            const auto state = server->getState();
            serverText = (state.serverName + " " + state.serverVersion).trim();
        }
        set (platform, "soundServer", serverText);
        // This key and the next follow the connection alone; whether a tap is really running is
        // reported separately below.
        set (platform, "processTapSupported", connected);
        set (platform, "perAppMusic", connected);
        set (platform, "nativeTapRunning", loopbackCapture != nullptr && loopbackCapture->isTapRunning());
        set (platform, "nativeTapPermissionDenied", loopbackCapture != nullptr && loopbackCapture->isTapPermissionDenied());
        set (platform, "tapMutesOriginal", tapMutesOriginal.load());
        set (platform, "tapDirectMonitor", tapDirectMonitor.load());
        set (platform, "loopbackDriver", loopbackCapture != nullptr ? loopbackCapture->getAutoLoopbackName() : juce::String());
        set (platform, "musicCaptureLatencyMs", (double) musicCaptureLatencyMs.load());
    }

    // Every stream of the program through the sound server: what it lost and the
    // latency in force now. Counts add up from the stream's start; -1 = no such stream,
    // a latency below 0 = not known.
    auto streams = object();
    {
        // Stays null without a standalone holder. From here on h.valid decides between measured
        // figures and the stand-by values.
        juce::AudioIODevice* device = nullptr;
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            device = holder->deviceManager.getCurrentAudioDevice();
        const auto h = soundserver::PulseAudioDeviceType::healthOf (device);
        set (streams, "audioThread", h.valid ? h.threadNote : juce::String());
        // Written whatever h.valid says, because this note doesn't come from the device's health
        // record.
        set (streams, "ioThread", soundserver::ioThreadPriorityNote());
        set (streams, "deviceOutputUnderruns", h.valid ? h.outputUnderruns : -1);
        set (streams, "deviceOutputDropouts", h.valid ? h.outputDropouts : -1);
        set (streams, "deviceInputOverruns", h.valid ? h.inputOverruns : -1);
        set (streams, "deviceInputDropouts", h.valid ? h.inputDropouts : -1);
        set (streams, "deviceOutputLatencyMs", h.valid ? h.outputLatencyMs : -1.0);
        set (streams, "deviceInputLatencyMs", h.valid ? h.inputLatencyMs : -1.0);
        // Here 0 and not -1 marks a device without valid health figures.
        set (streams, "deviceBufferFrames", h.valid ? h.outputBuffer.targetFrames : 0);

        // Tells only that the capture object exists; whether its tap runs is the platform
        // section's nativeTapRunning.
        const bool capturing = loopbackCapture != nullptr;
        set (streams, "captureOverruns", capturing ? loopbackCapture->streamOverflows.load() : -1);
        set (streams, "captureLatencyMs", capturing ? loopbackCapture->streamLatencyMs.load() : -1.0);

        // The mix-out's delay in force: the ring's target plus the stream's own.
        const double streamMs = mixOutSink != nullptr ? mixOutSink->getDeviceLatencyMs() : -1.0;
        set (streams, "mixOutUnderruns", mixOutSink != nullptr ? mixOutSink->getServerUnderruns() : -1);
        // An unknown stream latency must not enter the sum: -1 plus a 20 ms target would pass for
        // a real 19 ms. With 12.34 ms and a 20 ms target the result is 32.3.
        set (streams, "mixOutLatencyMs", streamMs >= 0.0 && mixOutRing != nullptr
                                             ? std::round ((streamMs + mixOutRing->targetLatencyMs.load()) * 10.0) / 10.0
                                             : -1.0);
    }

    auto result = object();
    set (result, "audioHealth", health);
    set (result, "music", music);
    set (result, "mixOut", mixOut);
    // The key names are what readers of the report look up; this section's key differs from its
    // variable name.
    set (result, "linux", platform);
    set (result, "streams", streams);
    return result;
}
