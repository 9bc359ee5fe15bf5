// The tap over the sound server, against the in-memory server: what it moves and
// creates, how it hands packets over, and that it always leaves the server as it was.
#include <gtest/gtest.h>
#include "routing/linux/PulseProcessTap.h"
#include "routing/linux/SoundServerJournal.h"
#include "support/FakeSoundServer.h"
#include "support/TestHome.h"
#include <unistd.h>

namespace
{
constexpr auto stereo = &FakeSoundServer::stereo;

struct Block
{
    std::vector<float> left, right;
    double rate = 0;
};

class ProcessTapTest : public ::testing::Test
{
protected:
    zorvatest::ScratchFolder scratch;
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    std::vector<Block> blocks;

    std::unique_ptr<PulseProcessTap> makeTap (juce::Array<std::uint32_t> processes, bool mute)
    {
        auto tap = std::make_unique<PulseProcessTap> ([this] (const float* l, const float* r, int n, double rate)
        {
            blocks.push_back ({ std::vector<float> (l, l + n), std::vector<float> (r, r + n), rate });
        }, server, scratch.folder);
        tap->setConfig ({ processes, mute });
        return tap;
    }

    juce::File journalFile() const { return soundserver::Journal (scratch.folder).getFile(); }

    // Any sink of a tap still on the server.
    bool tapSinkExists()
    {
        for (auto& d : server->getDevices())
            if (d.facts.name.startsWith ("zorva_music_tap_") || d.facts.description.startsWith ("Zorva Music Tap"))
                return true;
        return false;
    }

    int actionsStartingWith (const juce::String& prefix) const
    {
        int n = 0;
        for (auto& a : server->actions)
            n += a.startsWith (prefix) ? 1 : 0;
        return n;
    }
};

TEST_F (ProcessTapTest, MutingEveryOtherAppMovesItsStreamsIntoThePrivateSinkAndBack)
{
    const auto music = server->addAppStream (4242, "spotify", "Spotify");
    const auto video = server->addAppStream (4243, "firefox", "Firefox");
    const auto own = server->addAppStream ((int) ::getpid(), "ZorvaStudio", "Zorva Studio");
    const auto loop = server->addAppStream (0, {}, "Loopback");
    server->setAppStreamModule (loop, 77);

    int speakersHeard = 0;
    auto listener = server->record ({ "speakers.monitor" }, [&] (const float*, int, int, double) { ++speakersHeard; });

    auto tap = makeTap ({}, true);
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    EXPECT_TRUE (tap->mutesOriginal());

    const auto sink = tap->getTapSinkName();
    EXPECT_TRUE (sink.startsWith ("zorva_music_tap_" + juce::String (::getpid()) + "_")) << sink;
    const auto devices = server->getDevices();
    auto* device = soundserver::findDevice (devices, sink, true);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->facts.description, "Zorva Music Tap");
    EXPECT_TRUE (server->actions.front().contains ("channels=2") && server->actions.front().contains ("rate=48000"));

    EXPECT_EQ (server->sinkOf (music), sink);
    EXPECT_EQ (server->sinkOf (video), sink);
    EXPECT_EQ (server->sinkOf (own), "speakers");    // this program is never tapped
    EXPECT_EQ (server->sinkOf (loop), "speakers");   // nor what a module plays

    // The tapped sound reaches the callback only: the speakers no longer hear it.
    const auto block = stereo (256, 0.25f, -0.5f);
    EXPECT_EQ (server->playFromApp (music, block.data(), 256), 1);
    EXPECT_EQ (speakersHeard, 0);
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (blocks[0].left, std::vector<float> (256, 0.25f));
    EXPECT_EQ (blocks[0].right, std::vector<float> (256, -0.5f));
    EXPECT_EQ (blocks[0].rate, 48000.0);
    EXPECT_EQ (tap->getLastPacketFrames(), 256);
    EXPECT_FLOAT_EQ (tap->getCaptureLatencyMs(), 10.0f);   // the record stream's latency

    tap->stop();
    EXPECT_FALSE (tap->isRunning());
    EXPECT_EQ (server->sinkOf (music), "speakers");
    EXPECT_EQ (server->sinkOf (video), "speakers");
    EXPECT_FALSE (tapSinkExists());
    EXPECT_EQ (server->liveStreamCount (false), 1);        // only the test's own listener
    EXPECT_FALSE (journalFile().exists());
    server->playFromApp (music, block.data(), 256);
    EXPECT_EQ (speakersHeard, 1);
}

TEST_F (ProcessTapTest, TheWholeSystemTapFollowsNewStreamsAndTakesBackEscapedOnes)
{
    server->addSink ("headphones", "USB Headphones");
    const auto music = server->addAppStream (100, "spotify", "Spotify");
    auto tap = makeTap ({}, true);
    tap->start();
    const auto sink = tap->getTapSinkName();

    const auto later = server->addAppStream (101, "vlc", "VLC", "headphones");
    const auto ownLater = server->addAppStream ((int) ::getpid(), "ZorvaStudio", "Zorva Studio");
    server->notifyChanged();
    EXPECT_EQ (server->sinkOf (later), sink);
    EXPECT_EQ (server->sinkOf (ownLater), "speakers");

    // The server (or the user) sends a tapped stream elsewhere: it is taken back, and
    // goes back at stop to where it was sent.
    ASSERT_TRUE (server->moveAppStream (music, "headphones"));
    server->notifyChanged();
    EXPECT_EQ (server->sinkOf (music), sink);

    // A stream that ends while tapped is forgotten.
    const auto shortLived = server->addAppStream (102, "paplay", "paplay");
    server->notifyChanged();
    server->removeAppStream (shortLived);
    server->notifyChanged();

    tap->stop();
    EXPECT_EQ (server->sinkOf (later), "headphones");
    EXPECT_EQ (server->sinkOf (music), "headphones");
    EXPECT_EQ (actionsStartingWith ("move " + juce::String (shortLived)), 1);
    EXPECT_FALSE (journalFile().exists());

    // No longer following after stop.
    const auto afterStop = server->addAppStream (103, "mpv", "mpv");
    server->notifyChanged();
    EXPECT_EQ (server->sinkOf (afterStop), "speakers");
}

TEST_F (ProcessTapTest, StartAndStopTwiceActOnceAndCountersSurviveRestarts)
{
    const auto music = server->addAppStream (100, "spotify", "Spotify");
    auto tap = makeTap ({ music }, true);

    tap->stop();   // never started
    EXPECT_TRUE (server->actions.empty());

    tap->start();
    const auto firstSink = tap->getTapSinkName();
    tap->start();
    EXPECT_EQ (actionsStartingWith ("load "), 1);
    EXPECT_EQ (server->liveStreamCount (false), 1);
    EXPECT_EQ (tap->getTapSinkName(), firstSink);

    const auto block = stereo (64, 0.1f, 0.1f);
    server->playFromApp (music, block.data(), 64);
    tap->stop();
    tap->stop();
    EXPECT_EQ (actionsStartingWith ("unload "), 1);

    tap->start();
    EXPECT_NE (tap->getTapSinkName(), firstSink);   // a fresh sink per start
    server->playFromApp (music, block.data(), 64);
    EXPECT_EQ (tap->getPacketCount(), 2);
    EXPECT_TRUE (tap->getDiagnostics().contains ("callbacks 2, used 2, silent 0"));
}

TEST_F (ProcessTapTest, SetConfigWhileRunningWaitsForTheNextStart)
{
    const auto a = server->addAppStream (100, "spotify", "Spotify");
    const auto b = server->addAppStream (101, "vlc", "VLC");
    auto tap = makeTap ({ a }, true);
    tap->start();
    const auto sink = tap->getTapSinkName();

    tap->setConfig ({ { b }, false });
    EXPECT_FALSE (tap->mutesOriginal());   // reported at once
    EXPECT_EQ (server->sinkOf (a), sink);   // the running tap is unchanged
    EXPECT_EQ (server->sinkOf (b), "speakers");
    const auto block = stereo (32, 0.3f, 0.3f);
    server->playFromApp (b, block.data(), 32);
    EXPECT_TRUE (blocks.empty());

    tap->stop();
    tap->start();
    EXPECT_EQ (actionsStartingWith ("load "), 1);
    EXPECT_EQ (server->sinkOf (a), "speakers");
    server->playFromApp (b, block.data(), 32);
    EXPECT_EQ (blocks.size(), 1u);
}

TEST_F (ProcessTapTest, PacketsAreSplitToStereoCutAndCounted)
{
    server->addAppStream (100, "spotify", "Spotify");
    auto tap = makeTap ({}, true);
    tap->start();
    const auto source = tap->getTapSinkName() + ".monitor";

    struct Case
    {
        const char* what;
        int channels, frames;
        bool silent;
        int delivered;
    };
    const Case cases[] = {
        { "stereo", 2, 480, false, 480 },
        { "mono", 1, 300, false, 300 },
        { "six channels", 6, 64, false, 64 },
        { "all zero", 2, 128, true, 128 },
        { "longer than the scratch buffers", 2, 10000, false, 8192 },
    };

    int packets = 0, silent = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> data ((size_t) c.frames * (size_t) c.channels);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = c.silent ? 0.0f : (float) (i % 97) / 100.0f - 0.4f;

        blocks.clear();
        ASSERT_EQ (server->feedRecord (source, data.data(), c.frames, c.channels), 1);
        ++packets;
        silent += c.silent ? 1 : 0;

        ASSERT_EQ (blocks.size(), 1u);   // silent packets are delivered too
        ASSERT_EQ ((int) blocks[0].left.size(), c.delivered);
        EXPECT_EQ (tap->getLastPacketFrames(), c.delivered);
        for (int i = 0; i < c.delivered; ++i)
        {
            const auto* frame = data.data() + (size_t) i * (size_t) c.channels;
            ASSERT_EQ (blocks[0].left[(size_t) i], frame[0]) << i;
            ASSERT_EQ (blocks[0].right[(size_t) i], c.channels == 1 ? frame[0] : frame[1]) << i;
        }
        EXPECT_EQ (tap->getPacketCount(), packets);
        EXPECT_EQ (tap->getSilentPacketCount(), silent);
    }

    // Empty and missing data is counted as a call but never delivered; the missing data
    // is reported once.
    blocks.clear();
    const float nothing[2] = {};
    server->feedRecord (source, nothing, 0, 2);
    server->feedRecord (source, nullptr, 64, 2);
    server->feedRecord (source, nullptr, 64, 2);
    EXPECT_TRUE (blocks.empty());
    EXPECT_EQ (tap->getPacketCount(), packets);
    const auto diagnostics = tap->getDiagnostics();
    EXPECT_TRUE (diagnostics.contains ("callbacks " + juce::String (packets + 3) + ", used " + juce::String (packets)));
    EXPECT_TRUE (diagnostics.endsWith (", last error: record stream delivered no audio (2 channels)")) << diagnostics;
}

TEST_F (ProcessTapTest, AFailedStartLeavesNothingBehind)
{
    struct Case
    {
        const char* what;
        std::function<void (FakeSoundServer&)> breakIt;
        bool listed;
        juce::String error;
        bool errorIsPrefix;   // the error goes on with names the server chose
    };
    const std::vector<Case> cases = {
        { "no server", [] (FakeSoundServer& s) { s.setConnected (false, "Connection refused"); }, false,
          "no sound server: Connection refused", false },
        { "null sink refused", [] (FakeSoundServer& s) { s.failModuleLoads = true; }, false, "create tap failed: unknown error", false },
        { "recording refused", [] (FakeSoundServer& s) { s.failRecords = true; }, false, "start failed: No such source: zorva_music_tap_", true },
        { "listed stream cannot move", [] (FakeSoundServer& s) { s.failMoves = true; }, true, "start failed: cannot move stream ", true },
        { "no default output", [] (FakeSoundServer& s) { s.removeDevice ("speakers"); }, false, "no default output device", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server = std::make_shared<FakeSoundServer>();
        server->addSink ("usb", "USB Speakers");
        const auto music = server->addAppStream (100, "spotify", "Spotify", "usb");
        auto tap = makeTap (c.listed ? juce::Array<std::uint32_t> { music } : juce::Array<std::uint32_t> {}, true);
        c.breakIt (*server);
        tap->start();

        EXPECT_FALSE (tap->isRunning());
        const auto diagnostics = tap->getDiagnostics();
        const auto error = diagnostics.fromFirstOccurrenceOf (", last error: ", false, false);
        if (c.errorIsPrefix)
            EXPECT_TRUE (error.startsWith (c.error)) << error;
        else
            EXPECT_EQ (error, c.error);

        server->setConnected (true);
        EXPECT_FALSE (tapSinkExists());
        EXPECT_EQ (server->sinkOf (music), "usb");
        EXPECT_EQ (server->liveStreamCount (false), 0);
        EXPECT_FALSE (journalFile().exists());
        EXPECT_EQ (tap->getTapSinkName(), "");
    }
}

TEST_F (ProcessTapTest, DiagnosticsShowTargetCountersSourceAndTheLastError)
{
    auto tap = makeTap ({}, true);
    EXPECT_EQ (tap->getDiagnostics(), "Process Tap (all apps): callbacks 0, used 0, silent 0, source - (0 streams tapped), "
                                      "overflows 0, latency 0.0 ms");

    const auto music = server->addAppStream (100, "spotify", "Spotify");
    server->setConnected (false, "down");
    tap->start();
    server->setConnected (true);
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    const auto silence = stereo (16, 0.0f, 0.0f);
    server->playFromApp (music, silence.data(), 16);

    // The record stream's overflows and latency, as it keeps them.
    auto records = server->streamsOn (tap->getTapSinkName() + ".monitor");
    ASSERT_EQ (records.size(), 1u);
    records[0]->xruns = 3;
    EXPECT_FLOAT_EQ (tap->getCaptureLatencyMs(), 10.0f);
    EXPECT_EQ (tap->getOverflowCount(), 3);

    // A later success keeps the earlier error.
    EXPECT_EQ (tap->getDiagnostics(), "Process Tap (all apps): callbacks 1, used 1, silent 1, "
                                      "source Monitor of Zorva Music Tap (1 streams tapped), overflows 3, latency 10.0 ms, "
                                      "last error: no sound server: down");

    tap->setConfig ({ { music, 5 }, true });
    EXPECT_TRUE (tap->getDiagnostics().startsWith ("Process Tap (2 streams): "));
}

TEST_F (ProcessTapTest, StopSendsStreamsToTheDefaultWhenTheirSinkIsGoneAndLeavesMovedOnesAlone)
{
    server->addSink ("usb", "USB Speakers");
    server->addSink ("hdmi", "HDMI Output");
    const auto music = server->addAppStream (100, "spotify", "Spotify", "usb");
    const auto video = server->addAppStream (101, "firefox", "Firefox");
    auto tap = makeTap ({}, true);
    tap->start();

    server->removeDevice ("usb");                      // unplugged while tapped
    ASSERT_TRUE (server->moveAppStream (video, "hdmi"));   // the user moved it
    tap->stop();

    EXPECT_EQ (server->sinkOf (music), "speakers");
    EXPECT_EQ (server->sinkOf (video), "hdmi");
    EXPECT_FALSE (tapSinkExists());
    EXPECT_FALSE (journalFile().exists());
}

TEST_F (ProcessTapTest, TheJournalHoldsTheSinkAndEveryMoveWhileTheTapRuns)
{
    server->addSink ("usb", "USB Speakers");
    const auto music = server->addAppStream (100, "spotify", "Spotify", "usb");
    auto tap = makeTap ({}, true);
    tap->start();

    juce::StringArray lines;
    journalFile().readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    const auto module = juce::JSON::parse (lines[0]);
    const auto move = juce::JSON::parse (lines[1]);
    EXPECT_EQ (module["kind"].toString(), "module");
    EXPECT_EQ (module["sink"].toString(), tap->getTapSinkName());
    EXPECT_EQ (move["kind"].toString(), "move");
    EXPECT_EQ ((int) move["stream"], (int) music);
    EXPECT_EQ (move["from"].toString(), "usb");
    EXPECT_EQ (move["to"].toString(), tap->getTapSinkName());

    // A server that went away keeps the entries for the recovery.
    server->setConnected (false);
    tap->stop();
    EXPECT_TRUE (journalFile().existsAsFile());
}

TEST_F (ProcessTapTest, WithoutMutingEachStreamIsRecordedFromItsOwnSinkAndNothingMoves)
{
    server->addSink ("headphones", "USB Headphones");
    const auto a = server->addAppStream (100, "spotify", "Spotify");
    const auto b = server->addAppStream (101, "vlc", "VLC", "headphones");
    server->addAppStream (102, "mpv", "mpv");   // not listed
    auto tap = makeTap ({ a, b }, false);
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    EXPECT_FALSE (tap->mutesOriginal());
    EXPECT_EQ (actionsStartingWith ("load "), 0);
    EXPECT_EQ (actionsStartingWith ("move "), 0);
    EXPECT_EQ (server->liveStreamCount (false), 2);
    EXPECT_FALSE (journalFile().exists());

    // Each stream's blocks arrive as packets of their own, the stream still audible.
    int speakersHeard = 0;
    auto listener = server->record ({ "speakers.monitor" }, [&] (const float*, int, int, double) { ++speakersHeard; });
    const auto loud = stereo (100, 0.5f, 0.5f), quiet = stereo (50, 0.1f, 0.1f);
    EXPECT_EQ (server->playFromApp (a, loud.data(), 100), 2);
    EXPECT_EQ (server->playFromApp (b, quiet.data(), 50), 1);
    EXPECT_EQ (speakersHeard, 1);
    ASSERT_EQ (blocks.size(), 2u);
    EXPECT_EQ (blocks[0].left.size(), 100u);
    EXPECT_EQ (blocks[1].left.size(), 50u);
    EXPECT_TRUE (tap->getDiagnostics().contains ("source Monitor of Built-in Audio Analog Stereo (2 streams tapped)"));

    tap->stop();
    EXPECT_EQ (server->liveStreamCount (false), 1);
    EXPECT_EQ (server->sinkOf (a), "speakers");
}

TEST_F (ProcessTapTest, WithoutMutingTheWholeSystemTapFollowsNewStreams)
{
    auto tap = makeTap ({}, false);
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    const auto later = server->addAppStream (100, "spotify", "Spotify");
    const auto own = server->addAppStream ((int) ::getpid(), "ZorvaStudio", "Zorva Studio");
    server->notifyChanged();

    const auto block = stereo (20, 0.2f, 0.2f);
    EXPECT_EQ (server->playFromApp (later, block.data(), 20), 1);
    EXPECT_EQ (server->playFromApp (own, block.data(), 20), 0);
    EXPECT_EQ (blocks.size(), 1u);
}

// A tap stopped while the server cannot be reached knows nothing of the streams it moved:
// their entries stay in the journal for the recovery, with the null sink's.
TEST_F (ProcessTapTest, LosingTheServerBeforeTheStopKeepsEveryEntry)
{
    const auto music = server->addAppStream (100, "spotify", "Spotify");
    auto tap = makeTap ({}, true);
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    ASSERT_EQ (server->sinkOf (music), tap->getTapSinkName());

    server->setConnected (false, "gone");
    tap->stop();
    const auto text = journalFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\"move\"")) << text;
    EXPECT_TRUE (text.contains ("\"module\"")) << text;

    // Back again, the recovery of this process's journal puts the stream back.
    server->setConnected (true);
    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder, true), 2);
    EXPECT_EQ (server->sinkOf (music), "speakers");
}

// On a new connection, what a tap left while the server was away goes back; the
// process's other entries (the output routed into a cable) are not the tap's to undo.
TEST_F (ProcessTapTest, LeftoversOfALostTapGoBackAndOtherEntriesStay)
{
    const auto music = server->addAppStream (100, "spotify", "Spotify");
    server->loadModule ("module-null-sink", "sink_name=zorva_virtual_cable");
    soundserver::Journal journal (scratch.folder);
    ASSERT_TRUE (journal.addModule ("zorva_virtual_cable"));
    ASSERT_TRUE (journal.addDefaultSink ("speakers", "zorva_virtual_cable"));
    auto tap = makeTap ({}, true);
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    const auto tapSink = tap->getTapSinkName();

    server->setConnected (false, "gone");
    tap->stop();
    EXPECT_EQ (PulseProcessTap::undoLeftovers (*server, scratch.folder), 0);   // still away: all kept
    server->setConnected (true);
    EXPECT_EQ (PulseProcessTap::undoLeftovers (*server, scratch.folder), 2);
    EXPECT_EQ (server->sinkOf (music), "speakers");
    EXPECT_EQ (soundserver::findDevice (server->getDevices(), tapSink, true), nullptr);
    EXPECT_NE (soundserver::findDevice (server->getDevices(), "zorva_virtual_cable", true), nullptr);

    const auto text = journalFile().loadFileAsString();
    EXPECT_FALSE (text.contains ("\"move\"")) << text;
    EXPECT_FALSE (text.contains (tapSink)) << text;
    EXPECT_TRUE (text.contains ("\"default\"")) << text;
    EXPECT_TRUE (text.contains ("zorva_virtual_cable")) << text;
}

// A journal that cannot be written (a full disk, a data folder that cannot be made)
// refuses the change: no null sink is loaded and no stream is moved, and the tap says why.
TEST_F (ProcessTapTest, AJournalThatCannotBeWrittenRefusesTheTap)
{
    const auto music = server->addAppStream (100, "spotify", "Spotify");
    const auto blocker = scratch.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the data folder should be"));
    soundserver::Journal journal (blocker.getChildFile ("data"));
    EXPECT_FALSE (journal.addMove (1, "speakers", "zorva_music_tap_1_1"));

    PulseProcessTap tap (nullptr, server, blocker.getChildFile ("data"));
    tap.setConfig ({ {}, true });
    server->actions.clear();
    tap.start();
    EXPECT_FALSE (tap.isRunning());
    EXPECT_TRUE (server->actions.empty()) << server->actions.size();
    EXPECT_EQ (server->sinkOf (music), "speakers");
    EXPECT_TRUE (tap.getDiagnostics().contains ("journal cannot be written")) << tap.getDiagnostics();
}
}
