#include <gtest/gtest.h>

#include "routing/linux/PulseAudioDeviceType.h"
#include "routing/linux/SoundServer.h"
#include "support/AllocCounter.h"
#include "support/FakeSoundServer.h"
#include "support/PrivatePulseServer.h"
#include "routing/linux/PulseServer.h"
#include "support/TestHome.h"
#include "support/ToneJudge.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
const juce::String speakers = "Built-in Audio Analog Stereo";
const juce::String microphone = "USB Microphone";

// A JUCE callback that keeps what it was given and plays back half of its input,
// or a constant when there is no input.
struct EchoCallback : juce::AudioIODeviceCallback
{
    static constexpr int capacity = 1 << 16;

    EchoCallback()
    {
        heardLeft.resize (capacity);
        heardRight.resize (capacity);
        allocationsAtCall.resize (256);
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        inside = true;
        if (stoppedFlag.load())
            ++callsAfterStop;
        const int call = calls.load();
        if (call < (int) allocationsAtCall.size())
            allocationsAtCall[(size_t) call] = zorvatest::allocationsOnThisThread();
        largestBlock = std::max (largestBlock.load(), numSamples);
        lastInputs = numInputs;
        lastOutputs = numOutputs;

        for (int i = 0; i < numSamples && heard + i < capacity; ++i)
        {
            heardLeft[(size_t) (heard + i)] = numInputs > 0 ? inputs[0][i] : 0.0f;
            heardRight[(size_t) (heard + i)] = numInputs > 1 ? inputs[1][i] : 0.0f;
        }
        heard += numSamples;

        for (int ch = 0; ch < numOutputs; ++ch)
            for (int i = 0; i < numSamples; ++i)
                outputs[ch][i] = ch < numInputs ? 0.5f * inputs[ch][i] : constantOut;
        if (slowDown)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ++calls;
        inside = false;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        ++started;
        startedRate = device->getCurrentSampleRate();
        stoppedFlag = false;
    }

    void audioDeviceStopped() override
    {
        if (inside.load())
            ++stoppedWhileInside;
        stoppedFlag = true;
        ++stopped;
    }

    std::atomic<int> calls { 0 }, callsAfterStop { 0 }, largestBlock { 0 };
    std::atomic<int> stoppedWhileInside { 0 };
    std::atomic<bool> stoppedFlag { false }, inside { false };
    bool slowDown = false;
    int started = 0, stopped = 0, heard = 0, lastInputs = -1, lastOutputs = -1;
    double startedRate = 0;
    float constantOut = 0.25f;
    std::vector<float> heardLeft, heardRight;
    std::vector<std::int64_t> allocationsAtCall;
};

// Interleaved stereo frames with left = base + i and right = -(base + i), in thousandths.
std::vector<float> ramp (int frames, int base = 0)
{
    std::vector<float> data ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        data[(size_t) i * 2] = (float) (base + i) * 0.001f;
        data[(size_t) i * 2 + 1] = -(float) (base + i) * 0.001f;
    }
    return data;
}

juce::BigInteger channels (std::initializer_list<int> bits)
{
    juce::BigInteger b;
    for (auto bit : bits)
        b.setBit (bit);
    return b;
}

class PulseDeviceTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_shared<FakeSoundServer>();
        server->addSink ("hdmi", "HDMI Output");
        server->addSource ("mic", microphone);
        soundserver::setSharedForTests (server);
        type = std::make_unique<soundserver::PulseAudioDeviceType>();
        type->scanForDevices();
    }

    void TearDown() override
    {
        type = nullptr;
        soundserver::setSharedForTests (nullptr);
    }

    std::unique_ptr<juce::AudioIODevice> openDevice (const juce::String& out, const juce::String& in, int block,
                                                     juce::BigInteger ins = channels ({ 0, 1 }),
                                                     juce::BigInteger outs = channels ({ 0, 1 }))
    {
        std::unique_ptr<juce::AudioIODevice> device (type->createDevice (out, in));
        if (device == nullptr)
            return nullptr;
        const auto error = device->open (ins, outs, 48000.0, block);
        EXPECT_TRUE (error.isEmpty()) << error;
        return device;
    }

    // Frames the device's audio thread has rendered and the playback stream not taken.
    static int queued (juce::AudioIODevice& device)
    {
        return soundserver::PulseAudioDeviceType::healthOf (&device).queuedFrames;
    }

    std::shared_ptr<FakeSoundServer> server;
    std::unique_ptr<soundserver::PulseAudioDeviceType> type;
};

TEST_F (PulseDeviceTypeTest, ListsSinksAndSourcesByDescriptionWithoutTheMusicTap)
{
    server->addSink ("zorva_music_tap", "Zorva Music Tap", {}, {}, 7);
    server->addSource ("mic2", microphone);       // a second identical microphone
    type->scanForDevices();

    EXPECT_EQ (type->getTypeName(), "PulseAudio");
    EXPECT_TRUE (type->hasSeparateInputsAndOutputs());
    EXPECT_EQ (type->getDeviceNames (false), juce::StringArray (speakers, "HDMI Output"));
    EXPECT_EQ (type->getDeviceNames (true),
               juce::StringArray ("Monitor of " + speakers, "Monitor of HDMI Output", microphone,
                                  microphone + " (2)"));
    EXPECT_EQ (type->getDefaultDeviceIndex (false), 0);
    // The default input is a real input, not a monitor of the program's own output.
    EXPECT_EQ (type->getDefaultDeviceIndex (true), 2);

    // The default output follows the server's.
    ASSERT_TRUE (server->setDefaultSink ("hdmi"));
    type->scanForDevices();
    EXPECT_EQ (type->getDefaultDeviceIndex (false), 1);

    // The second microphone opens its own source.
    auto device = openDevice ({}, microphone + " (2)", 256);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (server->streamsOn ("mic2").size(), 1u);
    EXPECT_EQ (server->streamsOn ("mic").size(), 0u);
    EXPECT_EQ (type->getIndexOfDevice (device.get(), true), 3);
}

TEST_F (PulseDeviceTypeTest, WithOnlyMonitorsThereIsNoDefaultInput)
{
    server->removeDevice ("mic");
    type->scanForDevices();
    EXPECT_EQ (type->getDeviceNames (true).size(), 2);
    EXPECT_EQ (type->getDefaultDeviceIndex (true), -1);

    // JUCE itself would fill the empty input with the first one listed, the monitor of
    // the output: a first start must open the output alone instead of recording it.
    juce::AudioDeviceManager manager;
    manager.initialise (2, 2, nullptr, true);
    ASSERT_TRUE (soundserver::PulseAudioDeviceType::offerFirst (manager, [] { return false; }));
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, speakers);
    EXPECT_TRUE (manager.getAudioDeviceSetup().inputDeviceName.isEmpty());
    EXPECT_EQ (server->liveStreamCount (false), 0);   // nothing records
    manager.closeAudioDevice();
}

TEST_F (PulseDeviceTypeTest, OfferedFirstInTheDeviceManagerAndOpenedByDefault)
{
    juce::AudioDeviceManager manager;
    manager.initialise (2, 2, nullptr, true);   // JUCE's own types, as the standalone holder does

    // Nothing was chosen before (the reopen step says so), so the server's defaults open.
    int reopenCalls = 0;
    ASSERT_TRUE (soundserver::PulseAudioDeviceType::offerFirst (manager, [&] { ++reopenCalls; return false; }));
    EXPECT_EQ (reopenCalls, 1);

    juce::StringArray typeNames;
    for (auto* t : manager.getAvailableDeviceTypes())
        typeNames.add (t->getTypeName());
    ASSERT_FALSE (typeNames.isEmpty());
    EXPECT_EQ (typeNames[0], "PulseAudio");
    EXPECT_TRUE (typeNames.contains ("ALSA"));
    EXPECT_EQ (typeNames.indexOf ("PulseAudio", false, 1), -1);

    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "PulseAudio");
    const auto setup = manager.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, speakers);
    EXPECT_EQ (setup.inputDeviceName, microphone);
    EXPECT_EQ (server->liveStreamCount (true), 1);
    EXPECT_EQ (server->liveStreamCount (false), 1);
    manager.closeAudioDevice();

    // Without a server the manager is left as it was.
    server->setConnected (false);
    juce::AudioDeviceManager other;
    other.initialise (2, 2, nullptr, true);
    EXPECT_FALSE (soundserver::PulseAudioDeviceType::offerFirst (other, nullptr));
    for (auto* t : other.getAvailableDeviceTypes())
        EXPECT_NE (t->getTypeName(), "PulseAudio");
}

TEST_F (PulseDeviceTypeTest, TheCallbackHearsTheInputAndTheSinkHearsTheCallback)
{
    EchoCallback callback;   // outlives the device, whose thread calls it
    auto device = openDevice (speakers, microphone, 256);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), speakers);
    EXPECT_EQ (type->getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (type->getIndexOfDevice (device.get(), true), 2);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_TRUE (device->getAvailableSampleRates().contains (44100.0));
    EXPECT_TRUE (device->getAvailableSampleRates().contains (48000.0));

    device->start (&callback);
    EXPECT_EQ (callback.started, 1);
    EXPECT_EQ (callback.startedRate, 48000.0);

    // The audio thread renders one block ahead of the sink's requests: each request
    // gets the block rendered after the one before it, so the sink hears every block of
    // input one request later (the first request gets the silence rendered at the open).
    // Forty rounds wrap the input queue.
    std::vector<float> previous (256 * 2, 0.0f);
    for (int round = 0; round < 40; ++round)
    {
        const auto in = ramp (256, round * 256);
        ASSERT_EQ (server->feedSource ("mic", in.data(), 256), 1);
        ASSERT_TRUE (pulsetest::waitUntil ([&] { return queued (*device) >= 256; }));
        const auto out = server->pull ("speakers", 256);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_FLOAT_EQ (out[(size_t) i * 2], 0.5f * previous[(size_t) i * 2]) << "round " << round << " frame " << i;
            ASSERT_FLOAT_EQ (out[(size_t) i * 2 + 1], 0.5f * previous[(size_t) i * 2 + 1]);
        }
        previous = in;
    }
    EXPECT_LE (callback.largestBlock.load(), 256);
    EXPECT_EQ (callback.lastInputs, 2);
    EXPECT_EQ (callback.lastOutputs, 2);
    EXPECT_FLOAT_EQ (callback.heardLeft[1234], 1.234f);
    EXPECT_EQ (device->getXRunCount(), 0);

    // Between two blocks the audio thread allocates nothing.
    const auto calls = callback.calls.load();
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (pulsetest::waitUntil ([&] { return queued (*device) >= 256; }));
        server->pull ("speakers", 256);
    }
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return callback.calls.load() >= calls + 2; }));
    EXPECT_EQ (callback.allocationsAtCall[(size_t) calls + 1], callback.allocationsAtCall[(size_t) calls]);

    device->close();
    EXPECT_EQ (callback.stopped, 1);
    EXPECT_EQ (server->liveStreamCount (true), 0);
    EXPECT_EQ (server->liveStreamCount (false), 0);
}

TEST_F (PulseDeviceTypeTest, OnlyTheActiveChannelsReachTheCallback)
{
    // Input right only, output right only: the callback sees one of each, mapped to
    // the stream's second channel.
    EchoCallback callback;   // outlives the device, whose thread calls it
    auto device = openDevice (speakers, microphone, 128, channels ({ 1 }), channels ({ 1 }));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveOutputChannels(), channels ({ 1 }));

    device->start (&callback);
    const auto in = ramp (128, 10);
    server->feedSource ("mic", in.data(), 128);
    server->pull ("speakers", 128);   // the block rendered at the open
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return queued (*device) >= 128; }));
    const auto out = server->pull ("speakers", 128);
    EXPECT_EQ (callback.lastInputs, 1);
    EXPECT_EQ (callback.lastOutputs, 1);
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (out[(size_t) i * 2], 0.0f);
        EXPECT_FLOAT_EQ (out[(size_t) i * 2 + 1], 0.5f * in[(size_t) i * 2 + 1]);
    }
    device->stop();   // the audio thread runs on its own: stopped before the callback goes
}

TEST_F (PulseDeviceTypeTest, AnInputOnlyDeviceIsDrivenByItsRecordStream)
{
    EchoCallback callback;   // outlives the device, whose thread calls it
    auto device = openDevice ({}, microphone, 128);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (server->liveStreamCount (true), 0);
    EXPECT_EQ (device->getName(), microphone);

    device->start (&callback);

    // 300 frames give two full blocks; the 44 left over wait for the next delivery.
    const auto first = ramp (300);
    server->feedSource ("mic", first.data(), 300);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return callback.calls.load() == 2; }));
    EXPECT_EQ (callback.heard, 256);
    EXPECT_EQ (callback.allocationsAtCall[1], callback.allocationsAtCall[0]);

    const auto second = ramp (100, 300);
    server->feedSource ("mic", second.data(), 100);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return callback.calls.load() == 3; }));
    EXPECT_EQ (callback.lastOutputs, 0);
    for (int i = 0; i < 384; ++i)
        ASSERT_FLOAT_EQ (callback.heardLeft[(size_t) i], (float) i * 0.001f) << i;

    // A delivery without data is a hole of silence, not a crash.
    server->feedRecord ("mic", nullptr, 128, 2);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return callback.calls.load() == 4; }));
    EXPECT_EQ (callback.heardLeft[400], 0.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (callback.calls.load(), 4);   // nothing more came, nothing more ran
    device->stop();
}

TEST_F (PulseDeviceTypeTest, NoCallbackRunsOnceStopHasReturned)
{
    EchoCallback callback;   // outlives the device, whose thread calls it
    auto device = openDevice (speakers, {}, 64);
    ASSERT_NE (device, nullptr);
    callback.slowDown = true;
    device->start (&callback);

    std::atomic<bool> running { true };
    std::thread ioThread ([&]
    {
        while (running.load())
            server->pull ("speakers", 256);
    });
    while (callback.calls.load() < 20)
        std::this_thread::yield();

    device->stop();
    const int callsAtStop = callback.calls.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (callback.calls.load(), callsAtStop);
    EXPECT_EQ (callback.callsAfterStop.load(), 0);
    EXPECT_EQ (callback.stoppedWhileInside.load(), 0);
    EXPECT_EQ (callback.stopped, 1);
    EXPECT_FALSE (device->isPlaying());

    // Stopped but open: once the block rendered before the stop is taken, the sink
    // gets silence.
    server->pull ("speakers", 256);
    const auto out = server->pull ("speakers", 64);
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);

    // Started again, it plays; closed, nothing is left on the server.
    device->start (&callback);
    EXPECT_EQ (callback.started, 2);
    while (callback.calls.load() < callsAtStop + 5)
        std::this_thread::yield();
    device->close();
    const int callsAtClose = callback.calls.load();
    running = false;
    ioThread.join();
    EXPECT_EQ (callback.calls.load(), callsAtClose);
    EXPECT_EQ (callback.callsAfterStop.load(), 0);
    EXPECT_EQ (callback.stoppedWhileInside.load(), 0);
    EXPECT_EQ (server->liveStreamCount (true), 0);
}

TEST_F (PulseDeviceTypeTest, OpeningFailsWithAReasonAndNothingRuns)
{
    struct Case
    {
        const char* label;
        std::function<void (FakeSoundServer&)> arrange;
        juce::String output, input;
        juce::String expectedInError;
    };
    const std::vector<Case> cases {
        { "no server", [] (FakeSoundServer& s) { s.setConnected (false, "Connection refused"); },
          speakers, {}, "Connection refused" },
        { "output gone", [] (FakeSoundServer& s) { s.removeDevice ("hdmi"); }, "HDMI Output", {}, "HDMI Output" },
        { "input gone", [] (FakeSoundServer& s) { s.removeDevice ("mic"); }, speakers, microphone, microphone },
        { "playback refused", [] (FakeSoundServer& s) { s.failPlays = true; }, speakers, microphone, "No such sink" },
        { "record refused", [] (FakeSoundServer& s) { s.failRecords = true; }, speakers, microphone, "No such source" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SetUp();
        std::unique_ptr<juce::AudioIODevice> device (type->createDevice (c.output, c.input));
        ASSERT_NE (device, nullptr);
        c.arrange (*server);

        const auto error = device->open (channels ({ 0, 1 }), channels ({ 0, 1 }), 48000.0, 256);
        EXPECT_TRUE (error.contains (c.expectedInError)) << error;
        EXPECT_EQ (device->getLastError(), error);
        EXPECT_FALSE (device->isOpen());
        EchoCallback callback;
        device->start (&callback);
        EXPECT_EQ (callback.started, 0);
        EXPECT_EQ (server->liveStreamCount (true) + server->liveStreamCount (false), 0);
        TearDown();
    }
}

TEST_F (PulseDeviceTypeTest, WithoutAServerTheTypeListsNothing)
{
    server->setConnected (false, "No such file or directory");
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    EXPECT_TRUE (type->getDeviceNames (true).isEmpty());
    EXPECT_EQ (type->getDefaultDeviceIndex (false), -1);
    EXPECT_FALSE (soundserver::PulseAudioDeviceType::serverOffersDevices());
    EXPECT_EQ (type->createDevice ({}, {}), nullptr);
}

TEST_F (PulseDeviceTypeTest, ReportsTheStreamsXRunsAndLatencies)
{
    auto device = openDevice (speakers, microphone, 256);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getXRunCount(), 0);

    auto plays = server->streamsOn ("speakers");
    auto records = server->streamsOn ("mic");
    ASSERT_EQ (plays.size(), 1u);
    ASSERT_EQ (records.size(), 1u);
    plays[0]->xruns = 3;
    records[0]->xruns = 2;
    plays[0]->latencyMs = 25.0;
    records[0]->latencyMs = 5.0;
    EXPECT_EQ (device->getXRunCount(), 5);
    // The output's latency holds the block waiting in the device's queue.
    EXPECT_EQ (device->getOutputLatencyInSamples(), 1200 + 256);
    EXPECT_EQ (device->getInputLatencyInSamples(), 240);
    const auto health = soundserver::PulseAudioDeviceType::healthOf (device.get());
    ASSERT_TRUE (health.valid);
    EXPECT_EQ (health.outputUnderruns, 3);
    EXPECT_EQ (health.inputOverruns, 2);
    EXPECT_NEAR (health.outputLatencyMs, 25.0 + 256 / 48.0, 1.0e-9);
    EXPECT_EQ (health.inputLatencyMs, 5.0);
    EXPECT_TRUE (health.threadNote.isNotEmpty());
    EXPECT_FALSE (soundserver::PulseAudioDeviceType::healthOf (nullptr).valid);

    // A latency the server does not know yet counts as one buffer.
    plays[0]->latencyMs = -1.0;
    EXPECT_EQ (device->getOutputLatencyInSamples(), 256 + 256);
}

// A request for more than the audio thread has rendered gets what there is and silence
// for the rest, and the device counts it (the very first request, which fills the
// server's buffer, excepted). A missing input block is counted as well.
TEST_F (PulseDeviceTypeTest, RequestsTheAudioThreadDidNotMeetAreCountedAsDropouts)
{
    EchoCallback callback;   // outlives the device, whose thread calls it
    auto device = openDevice (speakers, microphone, 128);
    ASSERT_NE (device, nullptr);
    callback.constantOut = 0.25f;
    device->start (&callback);

    auto in = ramp (128, 1);
    server->feedSource ("mic", in.data(), 128);
    server->pull ("speakers", 512);   // the first request
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return queued (*device) >= 128; }));
    EXPECT_EQ (soundserver::PulseAudioDeviceType::healthOf (device.get()).outputDropouts, 0);

    // The input stops coming; a request of four blocks finds only the one rendered.
    // From then on the thread renders three blocks ahead, each finding no input.
    const auto out = server->pull ("speakers", 512);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return queued (*device) >= 3 * 128; }));
    EXPECT_NE (out[0], 0.0f);
    EXPECT_EQ (out[128 * 2], 0.0f);
    EXPECT_EQ (out[511 * 2], 0.0f);
    const auto health = soundserver::PulseAudioDeviceType::healthOf (device.get());
    EXPECT_EQ (health.outputDropouts, 1);
    EXPECT_EQ (health.inputDropouts, 3);
    EXPECT_EQ (device->getXRunCount(), 4);

    // Requests of three blocks are met from then on.
    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE (pulsetest::waitUntil ([&] { return queued (*device) >= 3 * 128; }));
        server->pull ("speakers", 3 * 128);
    }
    EXPECT_EQ (soundserver::PulseAudioDeviceType::healthOf (device.get()).outputDropouts, 1);
    device->stop();
}

TEST_F (PulseDeviceTypeTest, DeviceListChangesReachListenersOnTheMessageThread)
{
    struct Listener : juce::AudioIODeviceType::Listener
    {
        void audioDeviceListChanged() override
        {
            ++calls;
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }
        int calls = 0;
        bool onMessageThread = true;
    } listener;
    type->addListener (&listener);

    // Another program's stream appearing is not a device change.
    server->addAppStream (4242, "player", "Player");
    std::thread ([this] { server->notifyChanged(); }).join();
    zorvatest::pumpMessages (100);
    EXPECT_EQ (listener.calls, 0);

    server->addSink ("usb", "USB Headset");
    std::thread ([this] { server->notifyChanged(); }).join();
    zorvatest::pumpMessages (200);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_TRUE (type->getDeviceNames (false).contains ("USB Headset"));

    type->removeListener (&listener);
}

//==============================================================================
// The same device type on a real (private) sound server.

// Left-channel samples kept by a callback on another thread, preallocated.
struct Heard
{
    Heard() : left ((size_t) capacity) {}

    void take (const float* data, int frames, int stride)
    {
        for (int i = 0; i < frames && written.load() < capacity; ++i)
        {
            left[(size_t) written.load()] = data != nullptr ? data[(size_t) i * (size_t) stride] : 0.0f;
            ++written;
        }
    }

    std::vector<float> last (int count) const
    {
        const int end = written.load();
        return { left.begin() + std::max (0, end - count), left.begin() + end };
    }

    // The judgement of the last half second once it shows the tone whole for at least
    // `seconds`, or the last one taken when `timeoutMs` ran out first. A busy machine may
    // starve the sound server (not the device) for a while; a device whose sound never
    // comes back still fails.
    zorvatest::ToneJudgement wholeToneWithin (double seconds, int timeoutMs) const
    {
        zorvatest::ToneJudgement heard;
        int judgedAt = -1;
        pulsetest::waitUntil ([&]
                              {
                                  const int now = written.load();
                                  if (now < 24000 || now == judgedAt)
                                      return false;
                                  judgedAt = now;
                                  heard = zorvatest::judgeTone (last (24000), 48000.0);
                                  return heard.seconds (48000.0) >= seconds;
                              },
                              timeoutMs);
        return heard;
    }

    static constexpr int capacity = 48000 * 10;
    std::vector<float> left;
    std::atomic<int> written { 0 };
};

struct ToneCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        if (numInputs > 0)
            heard.take (inputs[0], numSamples, 1);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = 0.3f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / rate;
            for (int ch = 0; ch < numOutputs; ++ch)
                outputs[ch][i] = v;
        }
        largestBlock = std::max (largestBlock.load(), numSamples);
        ++calls;
        // Starved on purpose: a block that takes far longer than it lasts.
        if (starve.load() > 0)
        {
            --starve;
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { rate = device->getCurrentSampleRate(); }
    void audioDeviceStopped() override {}

    double phase = 0, rate = 48000;
    std::atomic<int> calls { 0 }, largestBlock { 0 }, starve { 0 };
    Heard heard;
};

class PulseDeviceTypeOnAServer : public pulsetest::ConnectedPulseTest
{
protected:
    PulseDeviceTypeOnAServer() : ConnectedPulseTest (true) {}

    void SetUp() override
    {
        ConnectedPulseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        type = std::make_unique<soundserver::PulseAudioDeviceType>();
        type->scanForDevices();
    }

    void TearDown() override
    {
        type = nullptr;
        ConnectedPulseTest::TearDown();
    }

    std::unique_ptr<soundserver::PulseAudioDeviceType> type;
};

TEST_F (PulseDeviceTypeOnAServer, AToneFromTheCallbackIsHeardOnTheSinksMonitor)
{
    ASSERT_TRUE (type->getDeviceNames (false).contains ("Test Output A")) << type->getDeviceNames (false).joinIntoString (", ");
    EXPECT_TRUE (type->getDeviceNames (true).contains ("Monitor of Test Output A"));
    EXPECT_EQ (type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)], "Test Output A");

    ToneCallback tone;   // outlives the device, whose thread calls it
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Test Output A", {}));
    ASSERT_NE (device, nullptr);
    const auto error = device->open ({}, channels ({ 0, 1 }), 48000.0, 512);
    ASSERT_TRUE (error.isEmpty()) << error;

    Heard monitor;
    soundserver::RecordOptions options;
    options.source = "zorva_test_a.monitor";
    auto record = pulse->record (options, [&monitor] (const float* data, int frames, int channels, double)
                                 { monitor.take (data, frames, channels); });
    ASSERT_NE (record, nullptr);

    device->start (&tone);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return monitor.written.load() >= 48000; }, 20000));
    const auto heard = monitor.wholeToneWithin (0.1, 8000);
    const auto health = soundserver::PulseAudioDeviceType::healthOf (device.get());
    EXPECT_GE (heard.seconds (48000.0), 0.1) << heard.describe (48000.0) << "; dropouts " << health.outputDropouts
                                              << ", underruns " << health.outputUnderruns << ", " << health.threadNote;
    EXPECT_NEAR (heard.frequency, 440.0, 3.0) << heard.describe (48000.0);
    EXPECT_NEAR (heard.amplitude, 0.3, 0.03) << heard.describe (48000.0) << "; dropouts " << health.outputDropouts
                                             << ", underruns " << health.outputUnderruns << ", " << health.threadNote
                                             << ", calls " << tone.calls.load() << ", queued " << health.queuedFrames
                                             << ", latency " << health.outputLatencyMs;
    EXPECT_LE (tone.largestBlock.load(), 512);
    EXPECT_GE (device->getOutputLatencyInSamples(), 512);   // the queue; the server may report 0 just after an underrun
    EXPECT_NEAR (health.outputBuffer.targetFrames, 3 * 512, 512);   // the server fits its own latency in
    EXPECT_TRUE (health.threadNote.isNotEmpty());

    device->close();
    const int calls = tone.calls.load();
    juce::Thread::sleep (100);
    EXPECT_EQ (tone.calls.load(), calls);
}

TEST_F (PulseDeviceTypeOnAServer, AMonitorChosenAsInputHearsAnotherProgram)
{
    auto player = server->playTone ("zorva_test_b", 660.0, 0.25f, "Tone Player");
    ASSERT_NE (player, nullptr);

    ToneCallback callback;   // outlives the device, whose thread calls it
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ({}, "Monitor of Test Output B"));
    ASSERT_NE (device, nullptr);
    const auto error = device->open (channels ({ 0, 1 }), {}, 48000.0, 256);
    ASSERT_TRUE (error.isEmpty()) << error;

    device->start (&callback);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return callback.heard.written.load() >= 48000; }, 20000));
    const auto heard = zorvatest::judgeTone (callback.heard.last (24000), 48000.0);
    EXPECT_GE (heard.seconds (48000.0), 0.05) << heard.describe (48000.0);
    EXPECT_NEAR (heard.frequency, 660.0, 4.0) << heard.describe (48000.0);
    EXPECT_NEAR (heard.amplitude, 0.25, 0.03) << heard.describe (48000.0);
    EXPECT_EQ (callback.largestBlock.load(), 256);
    device->close();
}

// A callback that overruns its blocks on purpose starves the playback stream: the
// dropouts are counted, the buffer the device asked for stays, and the sound comes back.
TEST_F (PulseDeviceTypeOnAServer, AStarvedDeviceReportsItsDropoutsAndKeepsItsBuffer)
{
    ToneCallback tone;   // outlives the device, whose thread calls it
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Test Output B", {}));
    ASSERT_NE (device, nullptr);
    const auto error = device->open ({}, channels ({ 0, 1 }), 48000.0, 256);
    ASSERT_TRUE (error.isEmpty()) << error;
    auto health = [&] { return soundserver::PulseAudioDeviceType::healthOf (device.get()); };

    device->start (&tone);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return tone.calls.load() > 50 && health().outputLatencyMs > 0.0; }, 20000));
    const auto granted = health().outputBuffer;
    EXPECT_NEAR (granted.targetFrames, 3 * 256, 256);   // the server fits its own latency in
    EXPECT_EQ (granted.requestFrames, 256);

    const auto before = health();
    tone.starve = 5;
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return tone.starve.load() == 0; }, 20000));
    const int callsAfter = tone.calls.load();
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return tone.calls.load() > callsAfter + 50; }, 20000));

    const auto h = health();
    EXPECT_GT (h.outputDropouts + h.outputUnderruns, before.outputDropouts + before.outputUnderruns)
        << "dropouts " << h.outputDropouts << ", underruns " << h.outputUnderruns;
    EXPECT_EQ (device->getXRunCount(), h.outputDropouts + h.outputUnderruns);
    EXPECT_EQ (h.outputBuffer.targetFrames, granted.targetFrames);
    EXPECT_EQ (h.outputBuffer.serverChanges, 0);
    // The server's buffer, the blocks in the queue, and what the null sink adds.
    EXPECT_GE (h.outputLatencyMs, 256 / 48.0);
    EXPECT_LT (h.outputLatencyMs, 250.0);

    // The tone is whole again.
    Heard monitor;
    soundserver::RecordOptions options;
    options.source = "zorva_test_b.monitor";
    auto record = pulse->record (options, [&monitor] (const float* data, int frames, int channels, double)
                                 { monitor.take (data, frames, channels); });
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return monitor.written.load() >= 36000; }, 20000));
    const auto heard = monitor.wholeToneWithin (0.1, 8000);
    EXPECT_GE (heard.seconds (48000.0), 0.1) << heard.describe (48000.0);
    EXPECT_NEAR (heard.frequency, 440.0, 3.0) << heard.describe (48000.0);
    EXPECT_NEAR (heard.amplitude, 0.3, 0.03) << heard.describe (48000.0) << "; " << health().outputDropouts << " dropouts";
    device->close();
}
}
