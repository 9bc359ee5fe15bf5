// The tap, the application list and the meters against a real, private PulseAudio
// server, with `pacat` playing a tone as the other application.
#include <gtest/gtest.h>
#include "routing/MacAppLevelMeters.h"
#include "routing/linux/PulseAudioApps.h"
#include "routing/linux/PulseProcessTap.h"
#include "routing/linux/PulseServer.h"
#include "routing/linux/SoundServerJournal.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"
#include "support/ToneJudge.h"
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cmath>

using pulsetest::waitUntil;

namespace
{
const juce::String speakers = "zorva_test_a";   // the default output of the private server

// The loudest sample a record stream heard since the last reset; written on the I/O thread.
struct PeakWatch
{
    std::atomic<float> peak { 0.0f };
    void take (const float* data, int frames, int channels)
    {
        float p = peak.load();
        for (int i = 0; i < frames * channels; ++i)
            p = std::max (p, std::abs (data[i]));
        peak = p;
    }
};

// Stereo blocks as the tap hands them over, into buffers made beforehand.
struct Received
{
    explicit Received (size_t capacity) : left (capacity), right (capacity) {}
    std::vector<float> left, right;
    std::atomic<size_t> frames { 0 };
    std::atomic<double> rate { 0.0 };

    void take (const float* l, const float* r, int n, double sampleRate)
    {
        auto at = frames.load();
        for (int i = 0; i < n && at < left.size(); ++i, ++at)
        {
            left[at] = l[i];
            right[at] = r[i];
        }
        frames = at;
        rate = sampleRate;
    }
};

// A process id no process can have: one above the system's largest. (The id of a
// child that just ended may already belong to another process on a busy machine.)
int deadPid()
{
    const auto max = juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().trim().getIntValue();
    return (max > 0 ? max : 4194304) + 1;
}

class ProcessTapPulseTest : public pulsetest::ConnectedPulseTest
{
protected:
    juce::String sinkOfStream (std::uint32_t stream)
    {
        const auto devices = pulse->getDevices();
        for (auto& s : pulse->getPlaybackStreams())
            if (s.index == stream)
                for (auto& d : devices)
                    if (d.isSink && d.index == s.sink)
                        return d.facts.name;
        return {};
    }

    bool tapSinkExists()
    {
        for (auto& d : pulse->getDevices())
            if (d.facts.name.startsWith ("zorva_music_tap_"))
                return true;
        return false;
    }

    std::uint32_t startTone (std::unique_ptr<pulsetest::PrivatePulseServer::Player>& player, double frequency)
    {
        player = server->playTone (speakers, frequency, 0.5f, "Zorva Tone App");
        const int stream = server->streamOfProcess (player->pid());
        EXPECT_GE (stream, 0) << "pacat did not start playing";
        return stream >= 0 ? (std::uint32_t) stream : soundserver::invalidIndex;
    }
};

TEST_F (ProcessTapPulseTest, APlayingToneIsListedAsAnApplicationWithALiveMeter)
{
    std::unique_ptr<pulsetest::PrivatePulseServer::Player> player;
    const auto stream = startTone (player, 440.0);
    ASSERT_NE (stream, soundserver::invalidIndex);

    std::vector<routing::AudioAppGroup> groups;
    ASSERT_TRUE (waitUntil ([&]
    {
        groups = PulseAudioApps::listApps (*pulse);
        return ! groups.empty() && groups[0].runningOutput;
    }));
    ASSERT_EQ (groups.size(), 1u);
    EXPECT_EQ (groups[0].key, "pacat");
    EXPECT_TRUE (groups[0].objectIds.contains (stream));
    EXPECT_EQ (PulseAudioApps::displayName (groups[0]), "Zorva Tone App");

    MacAppLevelMeters meters (pulse);
    meters.update (groups);
    EXPECT_TRUE (waitUntil ([&] { return meters.getLevel ("pacat") > 0.3f; })) << meters.getLevel ("pacat");
    EXPECT_LT (meters.getLevel ("pacat"), 0.6f);
    EXPECT_EQ (sinkOfStream (stream), speakers);   // metering moves nothing

    player.reset();
    groups[0].runningOutput = false;
    meters.update (groups);
    EXPECT_EQ (meters.getLevel ("pacat"), 0.0f);
}

TEST_F (ProcessTapPulseTest, CapturingAToneDeliversItsStereoBlocksAndSilencesTheSpeakers)
{
    std::unique_ptr<pulsetest::PrivatePulseServer::Player> player;
    const auto stream = startTone (player, 1000.0);
    ASSERT_NE (stream, soundserver::invalidIndex);

    PeakWatch heard;
    soundserver::RecordOptions monitor;
    monitor.source = speakers + ".monitor";
    auto listener = pulse->record (monitor, [&heard] (const float* d, int n, int c, double) { heard.take (d, n, c); });
    ASSERT_TRUE (listener != nullptr && listener->isRunning()) << (listener != nullptr ? listener->getError() : juce::String());
    ASSERT_TRUE (waitUntil ([&] { return heard.peak.load() > 0.3f; }));

    zorvatest::ScratchFolder scratch;
    Received received (48000 * 10);
    PulseProcessTap tap ([&received] (const float* l, const float* r, int n, double rate) { received.take (l, r, n, rate); },
                         pulse, scratch.folder);
    tap.setConfig ({ { stream }, true });
    tap.start();
    ASSERT_TRUE (tap.isRunning()) << tap.getDiagnostics();
    EXPECT_EQ (sinkOfStream (stream), tap.getTapSinkName());
    {
        const auto devices = pulse->getDevices();
        auto* sink = soundserver::findDevice (devices, tap.getTapSinkName(), true);
        ASSERT_NE (sink, nullptr);
        EXPECT_EQ (sink->facts.description, "Zorva Music Tap");   // what the device lists hide
    }

    ASSERT_TRUE (waitUntil ([&] { return received.frames.load() >= 48000; }, 20000)) << tap.getDiagnostics();
    EXPECT_EQ (received.rate.load(), 48000.0);
    EXPECT_GT (tap.getPacketCount(), 0);
    EXPECT_GE (tap.getCaptureLatencyMs(), 0.0f);

    // Level and pitch of the tone, from the second half of the captured second (the
    // first blocks may still hold the silence before the move), over its longest
    // unbroken run: pacat itself may play late on a busy machine.
    const size_t from = 24000, to = 48000;
    for (size_t i = from; i < to; ++i)
    {
        EXPECT_FLOAT_EQ (received.left[i], received.right[i]);
        if (HasFailure())
            break;
    }
    const auto tone = zorvatest::judgeTone ({ received.left.begin() + (long) from, received.left.begin() + (long) to }, 48000.0);
    EXPECT_GE (tone.seconds (48000.0), 0.1) << tone.describe (48000.0);
    EXPECT_NEAR (tone.frequency, 1000.0, 5.0) << tone.describe (48000.0);
    EXPECT_NEAR (tone.amplitude, 0.5, 0.02) << tone.describe (48000.0);

    // The speakers hear nothing of it while it is captured.
    juce::Thread::sleep (300);
    heard.peak = 0.0f;
    juce::Thread::sleep (500);
    EXPECT_LT (heard.peak.load(), 0.001f);

    tap.stop();
    EXPECT_EQ (sinkOfStream (stream), speakers);
    EXPECT_TRUE (waitUntil ([&] { return ! tapSinkExists(); }));
    EXPECT_FALSE (soundserver::Journal (scratch.folder).getFile().exists());
    heard.peak = 0.0f;
    EXPECT_TRUE (waitUntil ([&] { return heard.peak.load() > 0.3f; }));
}

TEST_F (ProcessTapPulseTest, AJournalLeftByADeadProgramIsRecoveredOnTheServer)
{
    std::unique_ptr<pulsetest::PrivatePulseServer::Player> player;
    const auto stream = startTone (player, 440.0);
    ASSERT_NE (stream, soundserver::invalidIndex);

    // What a program that died while capturing leaves behind.
    const juce::String tapSink = "zorva_music_tap_99999_1";
    ASSERT_TRUE (server->pactl ({ "load-module", "module-null-sink", "sink_name=" + tapSink }).isNotEmpty());
    server->pactl ({ "move-sink-input", juce::String (stream), tapSink });
    ASSERT_TRUE (waitUntil ([&] { return sinkOfStream (stream) == tapSink; }));
    zorvatest::ScratchFolder scratch;
    const auto journal = scratch.folder.getChildFile ("sound-server-" + juce::String (deadPid()) + ".journal");
    ASSERT_TRUE (journal.replaceWithText ("{\"kind\":\"module\",\"sink\":\"" + tapSink + "\"}\n"
                                          "{\"kind\":\"move\",\"stream\":" + juce::String (stream)
                                          + ",\"from\":\"" + speakers + "\",\"to\":\"" + tapSink + "\"}\n"));

    EXPECT_EQ (soundserver::Journal::recover (*pulse, scratch.folder), 2);
    EXPECT_EQ (sinkOfStream (stream), speakers);
    // The server unloads a module shortly after it acknowledged the request.
    EXPECT_TRUE (waitUntil ([&] { return ! tapSinkExists(); })) << server->pactl ({ "list", "short", "sinks" });
    EXPECT_FALSE (journal.exists());
}
// The program's microphone may be a cable's monitor itself or a source made over it (a
// remap or filter source, perhaps over another one): either way, what plays into that
// cable is the program's own input. The whole-system capture leaves such a player where
// it is and still takes every other application.
TEST_F (ProcessTapPulseTest, TheWholeSystemTapLeavesAlonePlayersThatFeedTheMicrophoneThroughACable)
{
    const juce::String cable = "zorva_test_cable";
    ASSERT_NE (pulse->loadModule ("module-null-sink", "sink_name=" + cable + " rate=48000 channels=2"), soundserver::invalidIndex)
        << pulse->getError();
    ASSERT_NE (pulse->loadModule ("module-remap-source", "source_name=cable_mic master=" + cable + ".monitor"),
               soundserver::invalidIndex) << pulse->getError();
    ASSERT_NE (pulse->loadModule ("module-remap-source", "source_name=cable_mic_again master=cable_mic"),
               soundserver::invalidIndex) << pulse->getError();

    auto intoCable = server->playTone (cable, 440.0, 0.5f, "Cable Player", 60.0);
    auto elsewhere = server->playTone (speakers, 880.0, 0.5f, "Other Player", 60.0);
    const int cableStream = server->streamOfProcess (intoCable->pid());
    const int otherStream = server->streamOfProcess (elsewhere->pid());
    ASSERT_GE (cableStream, 0);
    ASSERT_GE (otherStream, 0);

    struct Row
    {
        const char* what;
        juce::String microphone;
    };
    const Row rows[] = {
        { "the cable's monitor", cable + ".monitor" },
        { "a remap source over the monitor", "cable_mic" },
        { "a remap source over that one", "cable_mic_again" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        soundserver::RecordOptions options;
        options.source = row.microphone;
        auto microphone = pulse->record (options, [] (const float*, int, int, double) {});
        ASSERT_TRUE (microphone != nullptr && microphone->isRunning())
            << (microphone != nullptr ? microphone->getError() : pulse->getError());

        zorvatest::ScratchFolder scratch;
        PulseProcessTap tap ([] (const float*, const float*, int, double) {}, pulse, scratch.folder);
        tap.setConfig ({ {}, true });
        tap.start();
        ASSERT_TRUE (tap.isRunning()) << tap.getDiagnostics();
        EXPECT_TRUE (waitUntil ([&] { return sinkOfStream ((std::uint32_t) otherStream) == tap.getTapSinkName(); }))
            << sinkOfStream ((std::uint32_t) otherStream);
        EXPECT_EQ (sinkOfStream ((std::uint32_t) cableStream), cable);

        tap.stop();
        EXPECT_TRUE (waitUntil ([&] { return sinkOfStream ((std::uint32_t) otherStream) == speakers; }));
        EXPECT_EQ (sinkOfStream ((std::uint32_t) cableStream), cable);
    }
}
}
