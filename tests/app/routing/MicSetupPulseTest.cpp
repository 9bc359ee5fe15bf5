// Auto Mic Setup on a private PulseAudio server: the program's "PulseAudio" device
// records the monitor of one null sink ("Test Output B", the microphone) and plays into
// a second one ("Test Output A", the speakers or headphones), whose clock drives it.
// The singer is `pacat` playing into B; the room of the howl test is a module-loopback
// from A's monitor back into B. Real time, real clock, judged with wide margins.
#include "../../routing/MicSetupFixture.h"
#include "app/hosts/RoutingHosts.h"
#include "app/PluginProcessor.h"
#include "app/SystemAudioLoopbackCapture.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include "dsp/ParameterTable.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"

#include <algorithm>

using namespace micsetuptest;

namespace
{
// The left channel of a record stream, kept in a preallocated buffer (the server's I/O
// thread writes, the test reads what `written` covers).
struct Recording
{
    explicit Recording (int seconds) : left ((size_t) seconds * 48000) {}

    void take (const float* data, int frames, int stride)
    {
        int at = written.load();
        for (int i = 0; i < frames && at < (int) left.size(); ++i)
            left[(size_t) at++] = data != nullptr ? data[(size_t) i * (size_t) stride] : 0.0f;
        written.store (at);
    }

    // The median RMS level (dBFS) of the 50 ms windows in [from, to): holes the server
    // left by underrunning do not move it.
    double medianLevelDb (int from, int to) const
    {
        std::vector<double> levels;
        for (int start = from; start + 2400 <= to; start += 2400)
        {
            double sum = 0.0;
            for (int i = start; i < start + 2400; ++i)
                sum += (double) left[(size_t) i] * left[(size_t) i];
            levels.push_back (10.0 * std::log10 (sum / 2400.0 + 1e-12));
        }
        if (levels.empty())
            return -120.0;
        std::nth_element (levels.begin(), levels.begin() + (long) levels.size() / 2, levels.end());
        return levels[levels.size() / 2];
    }

    float peak (int from, int to) const
    {
        float p = 0.0f;
        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (left[(size_t) i]));
        return p;
    }

    std::vector<float> left;
    std::atomic<int> written { 0 };
};

// The suite name gives these tests a slot of the CTest resource for private servers.
class MicSetupOnAServer : public pulsetest::ConnectedPulseTest
{
protected:
    MicSetupOnAServer() : ConnectedPulseTest (true) {}

    void SetUp() override
    {
        ConnectedPulseTest::SetUp();
        if (HasFatalFailure())
            return;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        processor = std::make_unique<CalvaneAudioProcessor>();
        // The music capture takes every other program's playback as backing music, the
        // singer's player included (it moves it into its own sink). The singer here
        // stands in for a microphone, so there is no music.
        if (auto* capture = processor->getLoopbackCapture())
            capture->stopCapture();
        processor->inputChannelMode.store (1);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
        type = std::make_unique<soundserver::PulseAudioDeviceType>();
        type->scanForDevices();
        device.reset (type->createDevice ("Test Output A", "Monitor of Test Output B"));
        ASSERT_NE (device, nullptr);
        juce::BigInteger two;
        two.setRange (0, 2, true);
        const auto error = device->open (two, two, 48000.0, 480);
        ASSERT_TRUE (error.isEmpty()) << error;
        player.setProcessor (processor.get());
        device->start (&player);
        overlay = std::make_unique<CalibrationOverlay> (makeMicSetupHost (*processor), laf);
        folder = zorvatest::freshFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "zorva-micsetup-");
    }

    void TearDown() override
    {
        for (auto& p : players)
            p->kill();
        players.clear();
        speakers.reset();   // its callback writes into the recording
        monitor.reset();
        overlay.reset();
        if (device != nullptr)
            device->close();
        player.setProcessor (nullptr);
        device.reset();
        type.reset();
        processor.reset();
        folder.deleteRecursively();
        ConnectedPulseTest::TearDown();
    }

    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }
    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Another program playing the samples (mono, 48 kHz) into the microphone's sink.
    juce::ChildProcess& play (const std::vector<float>& mono, const juce::String& name)
    {
        juce::MemoryBlock data (mono.size() * 2 * sizeof (float));
        auto* out = static_cast<float*> (data.getData());
        for (size_t i = 0; i < mono.size(); ++i)
            out[2 * i] = out[2 * i + 1] = mono[i];
        auto file = folder.getNonexistentChildFile (name, ".raw", false);
        file.replaceWithData (data.getData(), data.getSize());
        players.push_back (std::make_unique<juce::ChildProcess>());
        auto& child = *players.back();
        EXPECT_TRUE (child.start (juce::StringArray { "pacat", "--server=" + server->address(), "--playback", "--raw",
                                                      "--device=zorva_test_b", "--rate=48000", "--channels=2",
                                                      "--format=float32le", "--latency-msec=100",
                                                      "--client-name=" + name, file.getFullPathName() }, 0));
        return child;
    }

    std::vector<float> roomNoise (double seconds, float scale = 1.0f)
    {
        std::vector<float> s ((size_t) (seconds * 48000.0));
        for (auto& x : s)
            x = scale * singer.noise();
        return s;
    }

    std::vector<float> singing (double seconds, float levelDb)
    {
        std::vector<float> s ((size_t) (seconds * 48000.0));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = singer.noise() + singer.voice ((long long) i, levelDb);
        return s;
    }

    // Records the speakers' sink from now on.
    void recordSpeakers()
    {
        monitor = std::make_unique<Recording> (120);
        soundserver::RecordOptions options;
        options.source = "zorva_test_a.monitor";
        options.rate = 48000.0;
        auto* target = monitor.get();
        speakers = pulse->record (options, [target] (const float* data, int frames, int channels, double)
                                  { target->take (data, frames, channels); });
        ASSERT_NE (speakers, nullptr);
    }

    // The speakers' median level over `seconds`, after `settle` seconds (the wizard ticks on).
    double speakerLevel (double settle, double seconds)
    {
        tickFor (settle);
        const int from = monitor->written.load();
        tickFor (seconds);
        return monitor->medianLevelDb (from, monitor->written.load());
    }

    // Runs the wizard's 60 Hz tick in real time until the condition or the time limit.
    void tickUntil (const std::function<bool()>& done, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        {
            overlay->timerCallback();
            juce::Thread::sleep (16);
        }
    }
    void tickUntil (CalibrationOverlay::Stage stage, double seconds)
    {
        tickUntil ([this, stage] { return overlay->stage == stage; }, seconds);
    }
    void tickFor (double seconds) { tickUntil ([] { return false; }, seconds); }

    std::unique_ptr<CalvaneAudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<soundserver::PulseAudioDeviceType> type;
    std::unique_ptr<juce::AudioIODevice> device;
    ModernLookAndFeel laf;
    std::unique_ptr<CalibrationOverlay> overlay;
    Singer singer;
    juce::File folder;
    std::vector<std::unique_ptr<juce::ChildProcess>> players;
    std::unique_ptr<Recording> monitor;
    std::unique_ptr<soundserver::Stream> speakers;
};
}

TEST_F (MicSetupOnAServer, ASingerOnTheMicrophoneTakesTheWizardToItsResults)
{
    constexpr float normalDb = -30.0f, loudDb = -16.0f;
    set (paramid::inputTrimDb, 0.0f);
    processor->musicMuted.store (false);

    // The singer follows the wizard: quiet through the room phase, then sings normally
    // and loudly from each countdown on. A server that stalled mid-phase (a busy
    // machine) ends in "No audio from the microphone": then the run is tried again.
    overlay->primaryButton.onClick();   // Start setup
    EXPECT_TRUE (processor->musicMuted.load());
    for (int attempt = 0; attempt < 3 && overlay->stage != CalibrationOverlay::results; ++attempt)
    {
        if (attempt > 0)
        {
            ASSERT_EQ (overlay->result.title, "No audio from the microphone") << overlay->result.detail;
            overlay->primaryButton.onClick();   // Try again
        }
        auto& room = play (roomNoise (50.0), "Room");
        juce::ChildProcess* voice = nullptr;
        int singingPhase = -1;
        tickUntil ([&]
        {
            const auto stage = overlay->stage;
            const int wanted = stage == CalibrationOverlay::countdown || stage == CalibrationOverlay::measuring
                                   ? overlay->capturePhase : -1;
            if (wanted != singingPhase && (wanted >= 1 || singingPhase >= 1))
            {
                if (voice != nullptr)
                    voice->kill();
                voice = wanted >= 1 ? &play (singing (30.0, wanted == 2 ? loudDb : normalDb), "Singer") : nullptr;
            }
            singingPhase = wanted;
            return stage == CalibrationOverlay::results || stage == CalibrationOverlay::failed;
        }, 75.0);
        if (voice != nullptr)
            voice->kill();
        room.kill();
    }
    ASSERT_EQ (overlay->stage, CalibrationOverlay::results) << overlay->result.title << ": " << overlay->result.detail;
    EXPECT_FALSE (processor->musicMuted.load());
    EXPECT_FALSE (processor->rawInputCapture.load());

    const auto& r = overlay->result;
    EXPECT_NEAR (r.normalVoiceDb, normalDb, 3.0f);
    EXPECT_GT (r.loudVoiceDb, r.normalVoiceDb + 8.0f);
    EXPECT_NEAR (r.settings.inputTrimDb, -18.0f - normalDb, 2.0f);
    EXPECT_NEAR (plain (paramid::inputTrimDb), r.settings.inputTrimDb, 0.05f);   // After is live

    // Before and After change what the speakers get from the singer.
    recordSpeakers();
    play (singing (20.0, normalDb), "Singer");
    const double after = speakerLevel (1.0, 2.0);
    overlay->beforeButton.onClick();
    EXPECT_NEAR (plain (paramid::inputTrimDb), 0.0f, 0.05f);
    const double before = speakerLevel (1.0, 2.0);
    EXPECT_GT (after - before, 3.0) << "after " << after << " dB, before " << before << " dB";
    overlay->afterButton.onClick();

    // Keep stores the result once and leaves it in force.
    overlay->primaryButton.onClick();
    EXPECT_EQ (storedResults (processor->parameters.state), 1);
    EXPECT_NEAR (plain (paramid::inputTrimDb), r.settings.inputTrimDb, 0.05f);
}

TEST_F (MicSetupOnAServer, TheHowlTestBlocksARealLoopUnderTheCeiling)
{
    set (paramid::speakerMode, 1.0f);
    play (roomNoise (40.0, 4.0f), "Room");
    recordSpeakers();

    // The room: whatever the speakers play comes back into the microphone.
    const auto loop = pulse->loadModule ("module-loopback", "source=zorva_test_a.monitor sink=zorva_test_b "
                                                            "latency_msec=20 source_dont_move=true sink_dont_move=true");
    ASSERT_NE (loop, soundserver::invalidIndex) << pulse->getError();
    const int from = monitor->written.load();

    // The room has to howl for the test to mean anything: on a starved machine the
    // loopback may drop out until the gain ceiling, so a run that heard no howl at all
    // (reason 2) is tried again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        overlay->startRingOut();
        ASSERT_EQ (overlay->stage, CalibrationOverlay::ringRunning);
        EXPECT_TRUE (processor->ringOutActive.load());
        tickUntil (CalibrationOverlay::ringResult, 60.0);
        if (! (overlay->ringEndReason == 2 && overlay->usedNotchCount() == 0))
            break;
    }
    const int to = monitor->written.load();
    EXPECT_TRUE (pulse->unloadModule (loop));

    ASSERT_EQ (overlay->stage, CalibrationOverlay::ringResult);
    EXPECT_NE (overlay->ringEndReason, 0);
    EXPECT_FALSE (processor->ringOutActive.load());
    EXPECT_GE (overlay->usedNotchCount(), 1) << "reason " << overlay->ringEndReason << ", first ring at "
                                             << overlay->firstRingGainDb << " dB";
    EXPECT_NE (overlay->ringVerdict().title, "No howl at all");
    EXPECT_EQ (processor->getFixedFeedbackNotches()[0].hz, overlay->ringNotches[0].hz);
    // The speakers never got more than -12 dBFS during the test.
    EXPECT_GT (to - from, 48000);
    EXPECT_LE (monitor->peak (from, to), 0.2512f * 1.05f);
    EXPECT_FALSE (server->pactl ({ "list", "short", "modules" }).contains ("module-loopback"));
}

TEST_F (MicSetupOnAServer, LosingTheOutputSinkMidPhaseGivesNoAudio)
{
    overlay->primaryButton.onClick();
    tickUntil (CalibrationOverlay::measuring, 10.0);
    ASSERT_EQ (overlay->stage, CalibrationOverlay::measuring);

    // Unload the sink the device plays into: its clock stops.
    const auto modules = juce::StringArray::fromLines (server->pactl ({ "list", "short", "modules" }));
    juce::String index;
    for (const auto& line : modules)
        if (line.contains ("module-null-sink") && line.contains ("zorva_test_a"))
            index = line.upToFirstOccurrenceOf ("\t", false, false).trim();
    ASSERT_TRUE (index.isNotEmpty()) << modules.joinIntoString ("\n");
    server->pactl ({ "unload-module", index });

    tickUntil (CalibrationOverlay::failed, 15.0);
    EXPECT_EQ (overlay->stage, CalibrationOverlay::failed);
    EXPECT_EQ (overlay->result.title, "No audio from the microphone");
    EXPECT_FALSE (processor->musicMuted.load());
    EXPECT_FALSE (processor->rawInputCapture.load());
}
