// Choosing the mix-out output: opening and closing the sink, the remembered choice,
// the measured latency and what a failed open leaves behind.
#include <gtest/gtest.h>

#include "core/Paths.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "routing/DriftRing.h"
#include "routing/MixOutSink.h"
#include "support/FakeSoundServer.h"
#include "ui/I18n.h"

namespace
{
struct MixOutSelection : ::testing::Test
{
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();

    void SetUp() override
    {
        server->addSink ("obs_capture", "OBS Capture");
        server->addSink ("meeting_out", "Meeting Output");
        soundserver::setSharedForTests (server);
        useStoredChoice ({});
        language = i18n::current();
        i18n::setLanguage (i18n::en, false);   // the error texts in English
    }

    void TearDown() override
    {
        i18n::setLanguage (language, false);
        soundserver::setSharedForTests (nullptr);
    }

    i18n::Language language = i18n::vi;

    static void useStoredChoice (const juce::String& name)
    {
        paths::settingsFile().deleteFile();
        auto file = sharedsettings::open();
        file->setValue ("language", "en");
        if (name.isNotEmpty())
            file->setValue ("mixOutDevice", name);
        file->save();
    }

    static juce::String stored() { return sharedsettings::open()->getValue ("mixOutDevice", "<none>"); }
};
}

TEST_F (MixOutSelection, ChoosingAnOutputOpensItAndRemembersIt)
{
    CalvaneAudioProcessor p;
    juce::String error;
    ASSERT_TRUE (p.setMixOutDevice ("  OBS Capture", error)) << error;
    EXPECT_TRUE (p.isMixOutActive());
    EXPECT_EQ (p.getMixOutDeviceName(), "OBS Capture");
    EXPECT_EQ (p.getMixOutLatencyMs(), 10.0);
    EXPECT_EQ (stored(), "OBS Capture");
    EXPECT_EQ (server->liveStreamCount (true), 1);

    // The same output again closes and reopens it: still one stream.
    ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error));
    EXPECT_EQ (server->liveStreamCount (true), 1);

    // Another output replaces it.
    ASSERT_TRUE (p.setMixOutDevice ("Meeting Output", error));
    EXPECT_EQ (p.getMixOutDeviceName(), "Meeting Output");
    EXPECT_EQ (stored(), "Meeting Output");
    EXPECT_EQ (server->liveStreamCount (true), 1);

    // An empty name closes it and forgets the choice.
    ASSERT_TRUE (p.setMixOutDevice ({}, error));
    EXPECT_FALSE (p.isMixOutActive());
    EXPECT_EQ (p.getMixOutDeviceName(), "");
    EXPECT_EQ (p.getMixOutLatencyMs(), 0.0);
    EXPECT_EQ (stored(), "");
    EXPECT_EQ (server->liveStreamCount (true), 0);
}

TEST_F (MixOutSelection, AFailedOpenSaysWhyLeavesNothingOpenAndKeepsTheStoredChoice)
{
    CalvaneAudioProcessor p;
    juce::String error;
    ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error));

    struct Case { const char* name; bool failPlays; const char* error; };
    for (auto c : { Case { "Unplugged Interface", false, "Device not found: Unplugged Interface" },
                    Case { "OBS Capture", true, "Could not attach to OBS Capture" } })
    {
        ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error));
        server->failPlays = c.failPlays;
        error.clear();
        EXPECT_FALSE (p.setMixOutDevice (c.name, error));
        server->failPlays = false;

        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (p.isMixOutActive());
        EXPECT_EQ (server->liveStreamCount (true), 0);
        // Nothing of the closed output lingers for the routing screen or the camera.
        EXPECT_EQ (p.getMixOutDeviceName(), "");
        EXPECT_EQ (p.getMixOutLatencyMs(), 0.0);
        // The last working choice stays stored, so the next start tries it again.
        EXPECT_EQ (stored(), "OBS Capture");
    }
}

TEST_F (MixOutSelection, AnUnknownStreamLatencyIsTakenFromTheDevice)
{
    CalvaneAudioProcessor p;
    server->playbackLatencyMs = -1.0;   // the stream cannot tell yet
    juce::String error;
    ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error));
    // The fake output reports 20 ms now and is configured for 20 ms: 960 + 960 frames at 48 kHz.
    EXPECT_DOUBLE_EQ (p.getMixOutLatencyMs(), 40.0);
}

TEST_F (MixOutSelection, TheStoredOutputOpensAtStartAndAMissingOneIsLeftClosed)
{
    useStoredChoice ("Meeting Output");
    {
        CalvaneAudioProcessor p;
        EXPECT_TRUE (p.isMixOutActive());
        EXPECT_EQ (p.getMixOutDeviceName(), "Meeting Output");
    }
    EXPECT_EQ (server->liveStreamCount (true), 0);   // the processor closes it on the way out

    useStoredChoice ("Gone Device");
    CalvaneAudioProcessor p;
    EXPECT_FALSE (p.isMixOutActive());
    EXPECT_EQ (p.getMixOutDeviceName(), "");
    EXPECT_EQ (stored(), "Gone Device");
}

TEST_F (MixOutSelection, TheStreamBusOfTheProcessorReachesTheChosenOutput)
{
    CalvaneAudioProcessor p;
    juce::String error;
    ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error));

    // The chunk path's writer side, as ProcessorOutput feeds the ring.
    auto& ring = p.getMixOutRing();
    std::vector<float> heard;
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        int index = ring.writeIndex.load();
        for (int i = 0; i < 480; ++i, index = (index + 1) & (DriftRing::size - 1))
        {
            ring.left[index] = 0.25f;
            ring.right[index] = -0.5f;
        }
        ring.writeIndex.store (index, std::memory_order_release);
        auto block = server->pull ("obs_capture", 480);
        heard.insert (heard.end(), block.begin(), block.end());
    }
    EXPECT_NEAR (heard[heard.size() - 2], 0.25f, 1.0e-6);
    EXPECT_NEAR (heard.back(), -0.5f, 1.0e-6);
    EXPECT_EQ (ring.underruns.load(), 0);
}
