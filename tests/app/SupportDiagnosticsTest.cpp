// The support report's picture of the audio engine: its five parts, their keys in
// order, and what each shows before any audio, with a load history, with a mix-out
// output and while the karaoke window feeds the music.
#include <gtest/gtest.h>

#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "routing/DriftRing.h"
#include "support/FakeSoundServer.h"

namespace
{
// JUCE keeps an object's properties in the order they were added, so the joined names also check
// the order. A value that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// Puts a fake sound server with one output in place of the real one, so the reported devices and
// streams do not depend on the machine that runs the tests.
struct SupportDiagnostics : ::testing::Test
{
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    void SetUp() override
    {
        // The output has to exist before a test builds its processor, and gtest runs SetUp ahead
        // of the test body.
        server->addSink ("obs_capture", "OBS Capture");
        soundserver::setSharedForTests (server);
        sharedsettings::setValue ("mixOutDevice", juce::String());   // no remembered output
    }
    // Runs after the test body has ended and its local processor is gone, so the fake is still in
    // place while the processor shuts down.
    void TearDown() override { soundserver::setSharedForTests (nullptr); }
};
}

TEST_F (SupportDiagnostics, PartsAndKeysInOrderBeforeAnyAudio)
{
    CalvaneAudioProcessor p;
    const auto d = p.getSupportDiagnostics();

    // Compared as one string, so a part that is added, renamed or moved fails here, and not only
    // one that is lost.
    EXPECT_EQ (keysOf (d).joinIntoString (","), "audioHealth,music,mixOut,linux,streams");
    EXPECT_EQ (keysOf (d["audioHealth"]).joinIntoString (","),
               "windowSeconds,blocks,loadMinPct,loadP99Pct,loadMaxPct,deadlineMs,overloadsWatched,"
               "overloadsInWindow,overloadsTotal,cpuLoadPct,xruns");
    EXPECT_EQ (keysOf (d["music"]).joinIntoString (","),
               "sourceSampleRate,packetFrames,cushionMs,bufferMs,dropouts,transposeAvailable,endpoint,captureDiagnostics");
    EXPECT_EQ (keysOf (d["mixOut"]).joinIntoString (","), "device,running,bufferMs,underruns");
    EXPECT_EQ (keysOf (d["linux"]).joinIntoString (","),
               "soundServer,processTapSupported,perAppMusic,nativeTapRunning,nativeTapPermissionDenied,"
               "tapMutesOriginal,tapDirectMonitor,loopbackDriver,musicCaptureLatencyMs");

    // An empty load history must give plain zeros, with no leftover minimum and no division by a
    // block count of 0.
    for (auto* key : { "windowSeconds", "blocks", "loadMinPct", "loadP99Pct", "loadMaxPct", "overloadsInWindow" })
        EXPECT_EQ ((double) d["audioHealth"][key], 0.0) << key;
    EXPECT_FALSE ((bool) d["mixOut"]["running"]);
    EXPECT_EQ ((double) d["mixOut"]["bufferMs"], 0.0);
    EXPECT_EQ (d["music"]["captureDiagnostics"].toString(), p.getMusicCaptureDiagnostics());
    EXPECT_TRUE ((bool) d["linux"]["processTapSupported"]);
    EXPECT_EQ (d["linux"]["soundServer"].toString(), "fake 1");

    // Without the program's own device or a mix-out, their streams are absent (-1).
    EXPECT_EQ (keysOf (d["streams"]).joinIntoString (","),
               "audioThread,ioThread,deviceOutputUnderruns,deviceOutputDropouts,deviceInputOverruns,"
               "deviceInputDropouts,deviceOutputLatencyMs,deviceInputLatencyMs,deviceBufferFrames,"
               "captureOverruns,captureLatencyMs,mixOutUnderruns,mixOutLatencyMs");
    // -1 tells a stream that does not exist from one that runs with 0 underruns.
    for (auto* key : { "deviceOutputUnderruns", "deviceOutputDropouts", "deviceInputOverruns", "deviceInputDropouts",
                       "deviceOutputLatencyMs", "mixOutUnderruns", "mixOutLatencyMs" })
        EXPECT_EQ ((double) d["streams"][key], -1.0) << key;
    // The capture side reports a real count here, even though no device or mix-out is open.
    EXPECT_GE ((int) d["streams"]["captureOverruns"], 0);
}

TEST_F (SupportDiagnostics, OneBlockAtThreePointTwoPercentCapsTheP99AtTheMaximum)
{
    CalvaneAudioProcessor p;
    // Taken from the meter's own clock, because record expects its time on that scale. Half a
    // second back puts the block inside the window and makes the window longer than zero.
    const double now = AudioHealthMeter::clockSeconds();
    p.getAudioHealthMeter().record (now - 0.5, 3.2f, 0.01);
    const auto health = p.getSupportDiagnostics()["audioHealth"];
    EXPECT_EQ ((int) health["blocks"], 1);
    EXPECT_NEAR ((double) health["loadMaxPct"], 3.2, 1e-6);
    // The percentile comes from the top edge of a histogram bin, which can lie above every
    // measured load; min (3.5, 3.2) gives 3.2.
    EXPECT_NEAR ((double) health["loadP99Pct"], 3.2, 1e-6);   // bin top 3.5, capped
    EXPECT_GT ((double) health["windowSeconds"], 0.0);
}

TEST_F (SupportDiagnostics, MixOutAndKaraokeParts)
{
    CalvaneAudioProcessor p;
    juce::String error;
    ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error)) << error;
    // Written straight into the ring's counter, since no audio runs here to fill it.
    p.getMixOutRing().fillFrames.store (960);
    auto mixOut = p.getSupportDiagnostics()["mixOut"];
    // Two more keys than in the report without an output: the sample rate and the device latency
    // are listed only with a mix-out chosen.
    EXPECT_EQ (keysOf (mixOut).joinIntoString (","), "device,running,bufferMs,underruns,sampleRate,deviceLatencyMs");
    EXPECT_EQ (mixOut["device"].toString(), "OBS Capture");
    EXPECT_TRUE ((bool) mixOut["running"]);
    EXPECT_NEAR ((double) mixOut["bufferMs"], 20.0, 1e-3);   // 960 frames at 48 kHz

    // The mix-out's own stream: what the server ran short of, and the delay in force
    // (the ring's 20 ms target and the stream's 10 ms).
    auto streams = p.getSupportDiagnostics()["streams"];
    EXPECT_EQ ((int) streams["mixOutUnderruns"], 0);
    EXPECT_EQ ((double) streams["mixOutLatencyMs"], 30.0);
    // Changed on the fake's side after the processor opened its stream. The next report must show
    // 4, so the count is read anew for each report and not kept from the start.
    for (auto* stream : server->streamsOn ("obs_capture"))
        stream->xruns = 4;
    EXPECT_EQ ((int) p.getSupportDiagnostics()["streams"]["mixOutUnderruns"], 4);

    struct Case { int method; const char* name; };
    for (auto c : { Case { 0, "unknown" }, Case { 1, "stream" }, Case { 3, "script" } })
    {
        p.karaokeWindow.store (true);
        p.setPageTapMethod (c.method);
        // 41.6 tells rounding from truncation: the report must show 42, not 41.
        p.setPagePacketMaxGapMs (41.6f);
        auto music = p.getSupportDiagnostics()["music"];
        EXPECT_EQ (music["webTap"].toString(), c.name);
        EXPECT_EQ ((int) music["webPacketMaxGapMs"], 42);
    }
    // With the window closed the key is left out altogether, although the tap method set above is
    // still stored.
    p.karaokeWindow.store (false);
    EXPECT_FALSE (p.getSupportDiagnostics()["music"].hasProperty ("webTap"));
}
