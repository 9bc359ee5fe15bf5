#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "ui/I18n.h"
#include "routing/linux/SoundServerJournal.h"
#include "support/FakeSoundServer.h"
#include "support/KeptLog.h"

#include <atomic>
#include <thread>
#include <unistd.h>

// The capture thread over an in-memory sound server: which source feeds the music
// ring, what the thread publishes, and what it puts back on the server.
namespace
{
constexpr int deadlineMs = 15000;   // only a failing wait runs this long; a loaded machine may be slow

// A stereo block whose left channel counts up from `start` in small steps.
std::vector<float> rampBlock (int frames, float start = 0.1f)
{
    std::vector<float> block ((size_t) frames * 2);
    for (int k = 0; k < frames; ++k)
    {
        block[(size_t) k * 2] = start + 0.0001f * (float) (k % 100);
        block[(size_t) k * 2 + 1] = -start;
    }
    return block;
}

class LoopbackCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sharedsettings::setValue ("musicApp", juce::String());
        server = std::make_shared<FakeSoundServer>();
        soundserver::setSharedForTests (server);
    }

    void TearDown() override
    {
        processor.reset();
        soundserver::setSharedForTests (nullptr);
    }

    CalvaneAudioProcessor& start()
    {
        processor = std::make_unique<CalvaneAudioProcessor>();
        return *processor;
    }

    SystemAudioLoopbackCapture& capture() { return *processor->getLoopbackCapture(); }

    // Polls every 10 ms until the condition holds or the deadline passes; `each` runs
    // before every poll (an application or input delivering sound, for instance).
    template <typename Condition>
    bool waitFor (Condition condition, std::function<void()> each = {}, int timeoutMs = deadlineMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (each)
                each();
            if (condition())
                return true;
            juce::Thread::sleep (10);
        }
        return condition();
    }

    std::function<void()> appPlays (std::uint32_t stream, float level = 0.3f)
    {
        return [this, stream, level]
        {
            auto block = rampBlock (480, level);
            server->playFromApp (stream, block.data(), 480);
        };
    }

    std::function<void()> sourcePlays (const juce::String& source, int frames = 480)
    {
        return [this, source, frames]
        {
            auto block = rampBlock (frames);
            server->feedSource (source, block.data(), frames);
        };
    }

    int status() { return processor->musicCaptureStatus.load(); }

    int indexOf (const juce::String& name) { return processor->getSystemPlaybackDeviceNames().indexOf (name); }

    // The sample most recently written to the left music ring.
    float lastRingSample()
    {
        const int w = processor->musicWriteIndex.load();
        return processor->musicRingLeft[(size_t) ((w + CalvaneAudioProcessor::musicRingSize - 1) & (CalvaneAudioProcessor::musicRingSize - 1))];
    }

    std::shared_ptr<FakeSoundServer> server;
    std::unique_ptr<CalvaneAudioProcessor> processor;
};
}

//==============================================================================
TEST_F (LoopbackCapture, WholeSystemTapCapturesEveryOtherApplication)
{
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    const auto player = server->addAppStream (5151, "mpv", "mpv Media Player");
    const auto own = server->addAppStream ((int) ::getpid(), "ZorvaStudio", "Zorva Studio");
    auto& p = start();

    // Both other applications end up in the tap; the program's own stream stays put.
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox) != "speakers" && server->sinkOf (player) != "speakers"; }));
    EXPECT_EQ (server->sinkOf (own), "speakers");

    ASSERT_TRUE (waitFor ([&] { return status() == 0
                                    && p.getDetectedSystemAudioName() == "System audio (Built-in Audio Analog Stereo)"; },
                          appPlays (player, 0.25f)));
    EXPECT_NEAR (lastRingSample(), 0.25f + 0.0079f, 1.0e-4f);   // the last frame of the ramp
    EXPECT_GT (p.musicMeterLeft.load(), 0.0f);
    EXPECT_TRUE (p.tapMutesOriginal.load());
    EXPECT_FALSE (p.tapDirectMonitor.load());
    EXPECT_EQ (capture().status.load(), 0);
    EXPECT_EQ (p.getSystemDefaultOutputDeviceName(), "Built-in Audio Analog Stereo");
    EXPECT_TRUE (p.getMusicCaptureDiagnostics().contains ("cushion "));
}

TEST_F (LoopbackCapture, ChosenApplicationIsAwaitedThenTappedAlone)
{
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    auto& p = start();
    p.setMusicApp ("vlc");

    ASSERT_TRUE (waitFor ([&] { return status() == 7; }));
    EXPECT_EQ (p.getDetectedSystemAudioName(), "Waiting for vlc");
    EXPECT_EQ (server->sinkOf (firefox), "speakers");   // nothing is tapped while waiting

    // The application starts playing: the periodic check notices and taps only it.
    const auto vlc = server->addAppStream (6060, "vlc", "VLC media player");
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (vlc) != "speakers"; }));
    ASSERT_TRUE (waitFor ([&] { return status() == 0; }, appPlays (vlc, 0.4f)));
    EXPECT_NEAR (lastRingSample(), 0.4f + 0.0079f, 1.0e-4f);
    EXPECT_EQ (server->sinkOf (firefox), "speakers");

    // Back to the whole system.
    p.setMusicApp ({});
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox) != "speakers"; }));
}

TEST_F (LoopbackCapture, SelectedInputFeedsTheRingAndStopsTheTap)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    auto& p = start();
    ASSERT_TRUE (waitFor ([&] { return indexOf ("Monitor of Virtual Cable") >= 0 && server->sinkOf (firefox) != "speakers"; }));
    EXPECT_EQ (indexOf ("Monitor of Zorva Music Tap"), -1);   // the tap's own sink is never offered

    capture().selectDevice (indexOf ("Monitor of Virtual Cable"), true, false);
    ASSERT_TRUE (waitFor ([&] { return status() == 0 && p.getDetectedSystemAudioName() == "Monitor of Virtual Cable"; },
                          sourcePlays ("cable.monitor")));
    EXPECT_EQ (server->sinkOf (firefox), "speakers");    // the muting tap let the application go
    EXPECT_FALSE (p.tapMutesOriginal.load());
    EXPECT_TRUE (p.getMusicCaptureDiagnostics().startsWith ("device Monitor of Virtual Cable, packets "));

    // A delivery larger than the scratch space is cut to 4096 frames.
    const int before = p.musicWriteIndex.load();
    auto big = rampBlock (5000);
    ASSERT_EQ (server->feedSource ("cable.monitor", big.data(), 5000), 1);
    EXPECT_EQ ((p.musicWriteIndex.load() - before + CalvaneAudioProcessor::musicRingSize) % CalvaneAudioProcessor::musicRingSize, 4096);

    // Clearing the selection hands the music back to the tap.
    capture().selectDevice (-1, false, false);
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox) != "speakers"; }));
    EXPECT_EQ (capture().selectedDevice.load(), -1);
}

TEST_F (LoopbackCapture, SelectionThatCannotBeUsedIsCleared)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    auto& p = start();
    p.setHostAudioDevices ("Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo", "ALSA");
    ASSERT_TRUE (waitFor ([&] { return indexOf ("Monitor of Built-in Audio Analog Stereo") >= 0; }));

    struct Case { const char* what; std::function<int()> index; };
    const Case cases[] = {
        { "records the program's own output", [&] { return indexOf ("Monitor of Built-in Audio Analog Stereo"); } },
        { "out of range", [] { return 99; } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        capture().selectDevice (c.index(), true, true);
        ASSERT_TRUE (waitFor ([&] { return capture().selectedDevice.load() == -1; }));
        EXPECT_FALSE (capture().cableSelected.load());
        EXPECT_EQ (server->feedSource ("speakers.monitor", rampBlock (64).data(), 64), 0);
    }
    EXPECT_TRUE (p.musicSourceCapturesOwnOutput ("Monitor of Built-in Audio Analog Stereo"));
    EXPECT_FALSE (p.musicSourceCapturesOwnOutput ("Monitor of Virtual Cable"));
}

TEST_F (LoopbackCapture, InputThatStopsDeliveringIsOpenedAgain)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    start();
    ASSERT_TRUE (waitFor ([&] { return indexOf ("Monitor of Virtual Cable") >= 0; }));
    capture().selectDevice (indexOf ("Monitor of Virtual Cable"), true, false);
    ASSERT_TRUE (waitFor ([&] { return status() == 0; }, sourcePlays ("cable.monitor")));

    // While blocks keep coming the stream is kept...
    const int opened = server->recordsOpenedOn ("cable.monitor");
    waitFor ([] { return false; }, sourcePlays ("cable.monitor"), 700);
    EXPECT_EQ (server->recordsOpenedOn ("cable.monitor"), opened);

    // ...and once they stop for more than ten ticks, the cycle starts again.
    ASSERT_TRUE (waitFor ([&] { return server->recordsOpenedOn ("cable.monitor") > opened; }));
}

TEST_F (LoopbackCapture, WithoutSoundServerTheProgramRunsOnAndRecovers)
{
    server->setConnected (false, "Connection refused");
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    auto& p = start();

    ASSERT_TRUE (waitFor ([&] { return status() == 5; }));
    EXPECT_EQ (p.getDetectedSystemAudioName(), "No automatic source (no sound server)");
    EXPECT_TRUE (p.getMusicCaptureDiagnostics().startsWith ("no sound server: Connection refused; cushion "));
    EXPECT_FALSE (capture().setMacAutoRouteToLoopback (true, {}));
    EXPECT_EQ (p.getSystemDefaultOutputDeviceName(), "System output");

    // The server appears: the next cycle makes the tap.
    server->setConnected (true);
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox) != "speakers"; }));
    ASSERT_TRUE (waitFor ([&] { return status() == 0; }, appPlays (firefox)));
}

TEST_F (LoopbackCapture, AReconnectionPutsBackWhatTheLostTapLeft)
{
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    start();
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox).startsWith ("zorva_music_tap_"); }));
    const auto oldSink = server->sinkOf (firefox);

    // The connection drops: the tap cannot put the stream back as it stops.
    server->setConnected (false, "Connection terminated");
    ASSERT_TRUE (waitFor ([&] { return ! capture().isTapRunning(); }));
    server->setConnected (true);

    // Back again, the old tap sink is gone and the new tap holds the stream.
    ASSERT_TRUE (waitFor ([&] {
        const auto now = server->sinkOf (firefox);
        return now.startsWith ("zorva_music_tap_") && now != oldSink
               && soundserver::findDevice (server->getDevices(), oldSink, true) == nullptr;
    }));
}

TEST_F (LoopbackCapture, SelectedInputFailsWhileTheServerIsAway)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    auto& p = start();
    ASSERT_TRUE (waitFor ([&] { return indexOf ("Monitor of Virtual Cable") >= 0; }));
    capture().selectDevice (indexOf ("Monitor of Virtual Cable"), true, false);
    ASSERT_TRUE (waitFor ([&] { return status() == 0; }, sourcePlays ("cable.monitor")));

    server->setConnected (false, "Connection terminated");
    ASSERT_TRUE (waitFor ([&] { return status() == 3; }));
    EXPECT_EQ (p.getDetectedSystemAudioName(), "Monitor of Virtual Cable");   // the choice is kept

    server->setConnected (true);
    ASSERT_TRUE (waitFor ([&] { return status() == 0; }, sourcePlays ("cable.monitor")));
}

TEST_F (LoopbackCapture, MetersFadeWhenTheMusicStops)
{
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    auto& p = start();
    ASSERT_TRUE (waitFor ([&] { return p.musicPresent.load() && p.musicMeterLeft.load() > 0.1f; }, appPlays (firefox, 0.5f)));

    ASSERT_TRUE (waitFor ([&] { return ! p.musicPresent.load() && p.musicMeterLeft.load() < 0.008f; }));
    for (auto& band : p.musicBandLevels)
        EXPECT_LT (band.load(), 0.05f);
}

//==============================================================================
// Automatic routing of the default output into a virtual cable and back.
TEST_F (LoopbackCapture, AutoRoutePicksOrMakesACableAndPutsTheOutputBack)
{
    struct Case
    {
        const char* what;
        bool existingCable;
        juce::String name;
        juce::String expectedSink;
        bool createsCable;
    };
    const Case cases[] = {
        { "no cable yet: one is made", false, {}, "zorva_virtual_cable", true },
        { "an existing null sink is used", true, {}, "cable", false },
        { "a named cable input plays through its sink", true, "Monitor of Virtual Cable", "cable", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        if (c.existingCable)
            server->addSink ("cable", "Virtual Cable", {}, {}, 900);
        auto& p = start();
        p.mixMusicIntoOutput.store (false);

        ASSERT_TRUE (capture().setMacAutoRouteToLoopback (true, c.name));
        EXPECT_EQ (server->getState().defaultSink, c.expectedSink);
        EXPECT_TRUE (p.mixMusicIntoOutput.load());
        EXPECT_TRUE (capture().autoRouteActive.load());
        const bool loaded = std::any_of (server->actions.begin(), server->actions.end(),
                                         [] (auto& a) { return a.startsWith ("load module-null-sink sink_name=zorva_virtual_cable"); });
        EXPECT_EQ (loaded, c.createsCable);

        ASSERT_TRUE (capture().setMacAutoRouteToLoopback (false, {}));
        EXPECT_EQ (server->getState().defaultSink, "speakers");
        EXPECT_FALSE (capture().autoRouteActive.load());
        TearDown();
    }
}

TEST_F (LoopbackCapture, AutoRouteRefusesWhatCannotBePlayedInto)
{
    server->addSource ("mic", "USB Microphone");
    start();
    server->failModuleLoads = true;

    EXPECT_FALSE (capture().setMacAutoRouteToLoopback (true, "USB Microphone"));   // an input without an output side
    EXPECT_FALSE (capture().setMacAutoRouteToLoopback (true, "No Such Device"));
    EXPECT_FALSE (capture().setMacAutoRouteToLoopback (true, {}));                // no cable, and none can be made
    EXPECT_EQ (server->getState().defaultSink, "speakers");
    EXPECT_FALSE (capture().autoRouteActive.load());
}

TEST_F (LoopbackCapture, ShutdownPutsTheServerBackAsItWas)
{
    struct Case { const char* what; bool userChangedOutput; juce::String expected; };
    const Case cases[] = {
        { "the cable is still the default output", false, "speakers" },
        { "the user chose another output since", true, "headphones" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        server->addSink ("headphones", "USB Headphones", "usb", "headphone");
        const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
        start();
        ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox) != "speakers"; }));
        ASSERT_TRUE (capture().setMacAutoRouteToLoopback (true, {}));
        if (c.userChangedOutput)
            server->setDefaultSink ("headphones");

        processor.reset();
        EXPECT_EQ (server->getState().defaultSink, c.expected);
        EXPECT_EQ (server->sinkOf (firefox), "speakers");
        // The cable the program made is gone, and nothing is left to recover.
        EXPECT_EQ (soundserver::findDevice (server->getDevices(), "zorva_virtual_cable", true), nullptr);
        EXPECT_EQ (soundserver::Journal::recover (*server, {}, true), 0);
        TearDown();
    }
}

TEST_F (LoopbackCapture, AServerThatAnswersLateAtShutdownIsWaitedForNotKilled)
{

    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    std::atomic<bool> held { false };
    juce::WaitableEvent release;
    server->beforeSetDefaultSink = [&] (const juce::String& sink) {
        if (sink == "speakers" && ! held.exchange (true))
            release.wait (-1);
    };
    start();
    ASSERT_TRUE (waitFor ([&] { return server->sinkOf (firefox) != "speakers"; }));
    ASSERT_TRUE (capture().setMacAutoRouteToLoopback (true, {}));

    // The capture thread puts the default output back as it ends; the server holds that
    // call until the stop has waited past its note, longer than a kill would have waited.
    zorvatest::KeptLog log;
    std::thread releaser ([&] {
        while (! log.has ("Waiting for the thread \"Music capture\" to end"))
            juce::Thread::sleep (20);
        release.signal();
    });
    processor.reset();
    releaser.join();
    log.stop();

    // The thread ran to its end: the output is back, the cable gone, nothing to recover.
    EXPECT_TRUE (held.load());
    EXPECT_FALSE (log.has ("!! killing thread by force !!"));
    EXPECT_EQ (server->getState().defaultSink, "speakers");
    EXPECT_EQ (soundserver::findDevice (server->getDevices(), "zorva_virtual_cable", true), nullptr);
    EXPECT_EQ (soundserver::Journal::recover (*server, {}, true), 0);
}

TEST_F (LoopbackCapture, RouteChangesStayJournalledWhileTheServerIsAway)
{
    auto journalText = [] { return soundserver::Journal().getFile().loadFileAsString(); };
    start();
    ASSERT_TRUE (capture().setMacAutoRouteToLoopback (true, {}));
    ASSERT_EQ (server->getState().defaultSink, "zorva_virtual_cable");

    // Switching the route off with the server away puts nothing back: it says so and
    // keeps both the route and its journal entry.
    server->setConnected (false, "Connection terminated");
    EXPECT_FALSE (capture().setMacAutoRouteToLoopback (false, {}));
    EXPECT_TRUE (capture().autoRouteActive.load());
    EXPECT_TRUE (journalText().contains ("\"default\""));

    // Quitting while it is still away keeps the default-output and cable entries...
    processor.reset();
    EXPECT_TRUE (journalText().contains ("\"default\""));
    EXPECT_TRUE (journalText().contains ("\"module\""));

    // ...so that once the server is back they are put back (with the tap's own sink).
    server->setConnected (true);
    EXPECT_GE (soundserver::Journal::recover (*server, {}, true), 2);
    EXPECT_EQ (server->getState().defaultSink, "speakers");
    EXPECT_EQ (soundserver::findDevice (server->getDevices(), "zorva_virtual_cable", true), nullptr);
}

TEST_F (LoopbackCapture, RouteOffWithNoSavedOutputLeavesTheOutputAlone)
{
    // The system already played into a cable when the program started: there is no
    // earlier real output to go back to.
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    server->addSink ("scarlett", "Scarlett 2i2 USB", "usb");
    server->setDefaultSink ("cable");
    start();
    ASSERT_TRUE (capture().setMacAutoRouteToLoopback (true, "Virtual Cable"));
    ASSERT_TRUE (capture().setMacAutoRouteToLoopback (false, {}));
    EXPECT_EQ (server->getState().defaultSink, "cable");
    EXPECT_FALSE (capture().autoRouteActive.load());
}

TEST_F (LoopbackCapture, StartUndoesWhatACrashedInstanceLeft)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    // A journal written by another instance that died with the output on the cable.
    {
        soundserver::Journal journal;
        journal.addDefaultSink ("speakers", "cable");
        const auto file = journal.getFile();
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (file.moveFileTo (file.getSiblingFile ("sound-server-999999.journal")));
    }
    server->setDefaultSink ("cable");

    start();
    EXPECT_TRUE (waitFor ([&] { return server->getState().defaultSink == "speakers"; }));
}

TEST_F (LoopbackCapture, DiagnosticsEndWithTheReaderCushion)
{
    auto& p = start();
    p.cushionMs.store (12.6f);
    p.dropouts.store (3);
    ASSERT_TRUE (waitFor ([&] { return capture().getDiagnostics().isNotEmpty(); }));
    const auto text = p.getMusicCaptureDiagnostics();
    EXPECT_TRUE (text.endsWith ("; cushion 13 ms, dropouts 3")) << text;
}

//==============================================================================
// DAW mode: the system output goes into a cable and the music comes from its monitor.
TEST_F (LoopbackCapture, DawModeRoutesIntoTheCableAndEndsCleanly)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    auto& p = start();
    ASSERT_TRUE (waitFor ([&] { return indexOf ("Monitor of Virtual Cable") >= 0; }));

    juce::String error;
    // Off while already off: nothing is touched.
    server->actions.clear();
    EXPECT_TRUE (p.setDawMusicCable ({}, error));
    EXPECT_TRUE (server->actions.empty());

    struct Refusal { const char* what; juce::String name; juce::String errorStart; };
    p.setHostAudioDevices ("Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo", "PulseAudio");
    const Refusal refusals[] = {
        { "unknown cable", "No Such Cable", "No Such Cable was not found" },
        { "the program's own output", "Monitor of Built-in Audio Analog Stereo", "Monitor of Built-in Audio Analog Stereo is already Zorva's output" },
    };
    const auto language = i18n::current();
    i18n::setLanguage (i18n::en, false);   // the reasons are given in the interface language
    for (auto& r : refusals)
    {
        SCOPED_TRACE (r.what);
        server->actions.clear();
        EXPECT_FALSE (p.setDawMusicCable (r.name, error));
        EXPECT_TRUE (error.startsWith (r.errorStart)) << error;
        EXPECT_TRUE (server->actions.empty());   // refused before any server change
        EXPECT_TRUE (p.getDawMusicCable().isEmpty());
    }
    i18n::setLanguage (language, false);

    ASSERT_TRUE (p.setDawMusicCable ("Monitor of Virtual Cable", error)) << error;
    EXPECT_EQ (server->getState().defaultSink, "cable");
    EXPECT_EQ (p.getDawMusicCable(), "Monitor of Virtual Cable");
    EXPECT_TRUE (capture().cableSelected.load());
    ASSERT_TRUE (waitFor ([&] { return status() == 0 && p.getDetectedSystemAudioName() == "Monitor of Virtual Cable"; },
                          sourcePlays ("cable.monitor")));

    ASSERT_TRUE (p.setDawMusicCable ({}, error));
    EXPECT_EQ (server->getState().defaultSink, "speakers");
    EXPECT_EQ (capture().selectedDevice.load(), -1);
    EXPECT_TRUE (p.getDawMusicCable().isEmpty());
}

TEST_F (LoopbackCapture, MusicAppListAndItsLevels)
{
    sharedsettings::setValue ("musicApp", "nothing-playing-here");   // keep the tap off the streams
    const auto firefox = server->addAppStream (4242, "firefox", "Firefox");
    server->addAppStream (4343, "vlc", "VLC media player", "speakers", true);
    server->addAppStream (getpid(), "ZorvaStudio", "Zorva Studio");
    auto& p = start();

    auto apps = p.refreshMusicApps (true);
    ASSERT_EQ (apps.size(), 2u);                       // the program itself is never listed
    EXPECT_EQ (apps[0].key, "firefox");                // playing first
    EXPECT_TRUE (apps[0].runningOutput);
    EXPECT_EQ (apps[1].key, "vlc");
    EXPECT_FALSE (apps[1].runningOutput);

    ASSERT_TRUE (waitFor ([&] { return p.getMusicAppLevel ("firefox") > 0.2f; }, appPlays (firefox, 0.5f)));
    EXPECT_EQ (p.getMusicAppLevel ("vlc"), 0.0f);

    p.refreshMusicApps (false);                         // levels off: the meters go
    EXPECT_EQ (p.getMusicAppLevel ("firefox"), 0.0f);
}

TEST_F (LoopbackCapture, MicrophoneHearingTheProgramsOwnOutput)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    server->addSource ("mic", "USB Microphone");
    auto& p = start();
    p.setHostAudioDevices ("USB Microphone", "Virtual Cable", "PulseAudio");

    EXPECT_TRUE (p.micHearsOwnOutput ("Monitor of Virtual Cable"));
    EXPECT_FALSE (p.micHearsOwnOutput ("USB Microphone"));
    p.setHostAudioDevices ("USB Microphone", "Built-in Audio Analog Stereo", "PulseAudio");
    EXPECT_FALSE (p.micHearsOwnOutput ("Monitor of Virtual Cable"));
}

// The take info names the input the music comes from and the system output, as the
// capture publishes them.
TEST_F (LoopbackCapture, TakeInfoNamesThePickedInputAndTheSystemOutput)
{
    server->addSink ("cable", "Virtual Cable", {}, {}, 900);
    auto& p = start();
    ASSERT_TRUE (waitFor ([&] { return indexOf ("Monitor of Virtual Cable") >= 0; }));

    auto info = p.makeTakeInfo();
    EXPECT_TRUE (info["music"]["pickedDevice"].isVoid());
    EXPECT_EQ (info["devices"]["systemOutput"].toString(), "Built-in Audio Analog Stereo");

    capture().selectDevice (indexOf ("Monitor of Virtual Cable"), true, false);
    info = p.makeTakeInfo();
    EXPECT_EQ (info["music"]["pickedDevice"].toString(), "Monitor of Virtual Cable");

    capture().selectedDevice.store (99);   // out of range: nothing is named
    EXPECT_TRUE (p.makeTakeInfo()["music"]["pickedDevice"].isVoid());
}
