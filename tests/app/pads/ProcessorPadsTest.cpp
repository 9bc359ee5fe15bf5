// Sound pads through the real processor: what the audio thread does with them, and
// the level at which they reach the output.
#include "../RealtimeFixture.h"
#include "../BlockingCalls.h"
#include "../../pads/PadFixtures.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "support/AllocCounter.h"
#include "support/TestHome.h"

using namespace rtest;

namespace
{
struct ProcessorPads : RealtimeFixture
{
    QuickActions& quick() { return *p->getQuickActions(); }

    // Pad i gets a 2-second 440 Hz tone from a WAV file.
    void givePadATone (int pad, float gain)
    {
        const zorvatest::ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("tone.wav");
        padtest::writeFile (file, padtest::encode ("wav", 48000.0, 2, 96000, padtest::tone (440.0, 48000.0)));
        juce::String error;
        while ((int) quick().pads.size() <= pad)
            ASSERT_GE (quick().addPadFromFile (file, error), 0) << error;
        ASSERT_TRUE (quick().setPadFile (pad, file, error)) << error;
        quick().pads[(size_t) pad].gain = gain;
        file.deleteFile();
    }

    // Quiet microphone, no music: the output is what the pads add.
    void quietVoice()
    {
        p->micMuted.store (true);
        plainVoice();
    }
};
}

TEST_F (ProcessorPads, PadsRetriggersAndStopAllNeitherAllocateNorLock)
{
    prepare (48000.0, 2, 512);
    quietVoice();
    givePadATone (0, 0.25f);
    givePadATone (1, 0.25f);
    block (512, silence());

    // Only the processor's block is counted: the buffer is made beforehand, large
    // enough for every block size used with room to spare (a resize rounds the length
    // up and lays out the channel list differently from the constructor), so resizing
    // it never allocates.
    juce::AudioBuffer<float> buffer (2, 4160);
    juce::MidiBuffer midi;
    auto process = [&] (int n)
    {
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        p->processBlock (buffer, midi);
    };

    for (int round = 0; round < 3; ++round)
    {
        quick().triggerPad (0);            // start
        quick().runAction (QuickActions::firstPadAction + 1);
        std::int64_t allocated = 0;
        int waited = 0;
        const char* firstWait = "";
        {
            zorvatest::AllocCounter allocations;
            zorvatest::BlockingCallCounter waits;
            process (512);
            allocated = allocations.count();
            waited = waits.count();
            firstWait = waits.firstCall();
        }
        EXPECT_EQ (allocated, 0);
        EXPECT_EQ (waited, 0) << firstWait;
        p->getSfxEngine().play (0, 0.25f);      // retrigger
        p->getSfxEngine().stopAll();
        {
            zorvatest::AllocCounter allocations;
            zorvatest::BlockingCallCounter waits;
            for (int n : { 1, 64, 4097 })
                process (n);
            allocated = allocations.count();
            waited = waits.count();
            firstWait = waits.firstCall();
        }
        EXPECT_EQ (allocated, 0);
        EXPECT_EQ (waited, 0) << firstWait;
    }
    EXPECT_EQ (quick().padHitCount.load(), 6);
}

TEST_F (ProcessorPads, APadReachesTheOutputAtTheSoundPadVolume)
{
    prepare (48000.0, 2, 480);
    quietVoice();
    givePadATone (0, 0.25f);

    auto level = [&] (float sfxVolume)
    {
        set (paramid::sfxVolume, sfxVolume);
        quick().triggerPad (0);
        auto out = run (0.5, 480, silence());
        p->getSfxEngine().stopAll();
        run (0.1, 480, silence());
        return toneAmplitude (out.data() + 4800, out.size() - 4800, 440.0, 48000.0);
    };
    const double at80 = level (80.0f), at40 = level (40.0f), at0 = level (0.0f);
    EXPECT_GT (at80, 0.05);
    EXPECT_NEAR (at40 / at80, 0.5, 0.05);
    EXPECT_LT (at0, 1e-4);
    // The pad gain and the master gain multiply: 0.7 peak x 0.25 x 0.8.
    EXPECT_NEAR (at80, 0.7 * 0.25 * 0.8, 0.05);
}

//==============================================================================
// A pack downloaded from the maker's server (a local one here) gives new sounds that
// a pad plays through the processor; after a restart the pad is still there.
#include "../../pads/LibraryFixtures.h"
#include "core/SharedSettings.h"
#include "pads/PkLibrary.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"

TEST_F (ProcessorPads, ADownloadedPackPlaysOnAPad)
{
    zorvatest::LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());
    sharedsettings::setValue ("apiBase", server.base());
    padtest::PackSpec pack ("music-1", "music", { "song-a", "song-b" },
                            padtest::zipOf ({ { "song-a.ogg", padtest::soundBytes (440) }, { "song-b.ogg", padtest::soundBytes (660) } }));
    zorvatest::LocalHttpServer::Answer zip;
    zip.body = pack.zip;
    server.answer ("/media/packs/music-1.zip", zip);
    server.answer ("/api/v1/public/pk-library", 200, juce::JSON::toString (padtest::catalogue (30, server.base() + "/media/", { pack })));

    auto& lib = quick().getLibrary();
    lib.refreshCatalog();
    for (int i = 0; i < 200 && lib.isFetching(); ++i)
        zorvatest::pumpMessages (50);
    ASSERT_EQ (lib.getCatalogVersion(), padtest::v0 + 30);
    lib.download ("music");
    for (int i = 0; i < 300 && lib.isDownloading ("music"); ++i)
        zorvatest::pumpMessages (50);
    ASSERT_EQ (lib.downloadError ("music"), "");
    EXPECT_TRUE (lib.isNew ("song-a"));
    ASSERT_TRUE (lib.isAvailable ("song-a"));

    const int pad = quick().addPadLibrary ("song-a");
    ASSERT_GE (pad, 0);
    EXPECT_FALSE (lib.isNew ("song-a"));   // used now
    for (int i = 0; i < 1000 && quick().pads[(size_t) pad].loading; ++i)   // up to 20 s on a busy machine
        zorvatest::pumpMessages (20);
    ASSERT_NE (quick().padSamples[(size_t) pad], nullptr);

    prepare (48000.0, 2, 480);
    quietVoice();
    quick().triggerPad (pad);
    auto out = run (0.3, 480, silence());
    EXPECT_GT (toneAmplitude (out.data() + 4800, out.size() - 4800, 440.0, 48000.0), 0.05);

    // A restart: the pad, its sound and the library's state are as they were.
    p.reset();
    p = std::make_unique<CalvaneAudioProcessor>();
    ASSERT_GT ((int) quick().pads.size(), pad);
    EXPECT_EQ (quick().pads[(size_t) pad].source, "lib:song-a");
    for (int i = 0; i < 1000 && quick().pads[(size_t) pad].loading; ++i)   // up to 20 s on a busy machine
        zorvatest::pumpMessages (20);
    EXPECT_NE (quick().padSamples[(size_t) pad], nullptr);
    quick().removePad (pad);
    sharedsettings::setValue ("apiBase", "");
}
