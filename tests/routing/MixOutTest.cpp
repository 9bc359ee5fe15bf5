// The mix-out output: the drift-correcting reader of the mix-out ring, and the sink
// that plays it on an output of the sound server.
#include <gtest/gtest.h>

#include "routing/DriftReader.h"
#include "routing/DriftRing.h"
#include "routing/MixOutSink.h"
#include "ui/I18n.h"
#include "support/FakeSoundServer.h"

#include <pthread.h>
#include <sched.h>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Frames buffered between the reader and the writer, as the reader sees them.
double fillOf (const DriftRing& ring, const DriftReader& reader)
{
    double c = ring.writeIndex.load() - reader.getReadPosition();
    return c < 0.0 ? c + DriftRing::size : c;
}

// A writer (the processor) and a reader (the device) on one ring. The writer's
// signal is a function of its frame count, the same on both channels unless a
// right-hand one is given.
struct RingBench
{
    std::unique_ptr<DriftRing> ring = std::make_unique<DriftRing>();
    std::unique_ptr<DriftReader> reader = std::make_unique<DriftReader> (*ring);
    std::function<float (long long)> left = [] (long long) { return 1.0f; };
    std::function<float (long long)> right;
    long long written = 0;

    void write (int frames)
    {
        int index = ring->writeIndex.load();
        for (int i = 0; i < frames; ++i, ++written)
        {
            ring->left[index] = left (written);
            ring->right[index] = right ? right (written) : left (written);
            index = (index + 1) & (DriftRing::size - 1);
        }
        ring->writeIndex.store (index, std::memory_order_release);
    }

    // Reads frames into out (left channel), returning the right channel too when asked.
    void read (std::vector<float>& out, int frames, double deviceRate, std::vector<float>* outRight = nullptr)
    {
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        reader->render (l.data(), r.data(), frames, deviceRate);
        out.insert (out.end(), l.begin(), l.end());
        if (outRight != nullptr)
            outRight->insert (outRight->end(), r.begin(), r.end());
    }

    // Writes and reads in 1 ms steps at one rate until the reader is playing at full gain.
    void settle (int stepFrames = 48, double deviceRate = 48000.0)
    {
        std::vector<float> ignored;
        for (int i = 0; i < 200; ++i)
        {
            write (stepFrames);
            read (ignored, stepFrames, deviceRate);
        }
        ASSERT_TRUE (reader->isPrimed());
        ASSERT_EQ (reader->getFadeGain(), 1.0f);
    }
};

// Largest change between neighbouring samples.
float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
}

//==============================================================================
TEST (DriftReader, StaysSilentUntilTheTargetIsBufferedThenFadesInOver5Ms)
{
    RingBench bench;
    // Old frames before the reader starts are never played.
    for (int i = 0; i < 5000; ++i)
        bench.ring->left[i] = bench.ring->right[i] = 9.0f;
    bench.ring->writeIndex.store (5000);
    bench.reader->reset();

    std::vector<float> out;
    for (int block = 0; block < 40; ++block)
    {
        bench.write (48);            // 1 ms of a constant 1.0
        bench.read (out, 48, 48000.0);
    }

    // 20 ms at 48 kHz are 960 frames: the 20th block primes the reader.
    for (size_t i = 0; i < 19 * 48; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    const size_t start = 19 * 48;
    // The gain rises by 1/240 per frame (5 ms at 48 kHz), without a jump.
    for (size_t k : { 0, 59, 119, 239 })
        EXPECT_NEAR (out[start + k], (k + 1) / 240.0, 1.0e-4) << k;
    EXPECT_NEAR (out[start + 300], 1.0f, 1.0e-6);
    EXPECT_LE (largestStep (out, start - 1, out.size()), 1.0f / 240.0f + 1.0e-5f);
    for (auto v : out)
        ASSERT_LE (v, 1.0f + 1.0e-6f);
    EXPECT_EQ (bench.ring->underruns.load(), 0);
}

TEST (DriftReader, HoldsTheTargetLatencyAcrossRatesAndClockDrift)
{
    // Writer and device run on independent clocks: the writer's true rate differs
    // from its nominal one by `drift`. The reader must neither run dry nor wander
    // off the 20 ms target, and a 1 kHz tone must stay 1 kHz and free of clicks.
    struct Case { double writerRate, deviceRate, drift; int writerBlock, deviceBlock; };
    for (auto c : { Case { 48000.0, 44100.0, 200.0e-6, 256, 441 },
                    Case { 48000.0, 48000.0, -200.0e-6, 480, 512 },
                    Case { 44100.0, 48000.0, 100.0e-6, 441, 256 },
                    Case { 96000.0, 48000.0, 0.0, 960, 128 } })
    {
        SCOPED_TRACE (juce::String (c.writerRate) + " -> " + juce::String (c.deviceRate) + ", drift " + juce::String (c.drift));
        RingBench bench;
        bench.ring->writerRate.store (c.writerRate);
        bench.left = [w = c.writerRate] (long long k) { return 0.5f * (float) std::sin (twoPi * 1000.0 * (double) k / w); };

        const double trueWriterRate = c.writerRate * (1.0 + c.drift);
        const double T = 0.020 * c.writerRate;
        double writerClock = 0.0, deviceClock = 0.0;
        std::vector<float> out;
        std::vector<double> fills;
        const double seconds = 30.0;
        while (deviceClock < seconds)
        {
            if (writerClock <= deviceClock)
            {
                bench.write (c.writerBlock);
                writerClock += c.writerBlock / trueWriterRate;
            }
            else
            {
                if (deviceClock > seconds - 10.0)
                    fills.push_back (fillOf (*bench.ring, *bench.reader));
                bench.read (out, c.deviceBlock, c.deviceRate);
                deviceClock += c.deviceBlock / c.deviceRate;
            }
        }

        EXPECT_EQ (bench.ring->underruns.load(), 0);
        double mean = 0.0;
        for (auto f : fills)
            mean += f;
        mean /= (double) fills.size();
        // Within 2.5 ms of the target on average.
        EXPECT_NEAR (mean / c.writerRate * 1000.0, 20.0, 2.5);
        for (auto f : fills)
            ASSERT_NEAR (f, T, 0.012 * c.writerRate) << "fill strayed";

        // The last two seconds: 1 kHz (2000 rising zero crossings) and no clicks:
        // a sine of 0.5 changes by at most 0.5 * 2 pi * 1000 / rate per sample.
        const size_t last = (size_t) (2.0 * c.deviceRate);
        const size_t from = out.size() - last;
        int crossings = 0;
        for (size_t i = from + 1; i < out.size(); ++i)
            crossings += out[i - 1] < 0.0f && out[i] >= 0.0f ? 1 : 0;
        EXPECT_NEAR (crossings, 2000, 3);
        EXPECT_LE (largestStep (out, from, out.size()), 0.5f * twoPi * 1000.0 / c.deviceRate * 1.02);
    }
}

TEST (DriftReader, ATargetMovedFarResynchronisesThroughAFadeWhileASmallMoveDoesNot)
{
    struct Case { double newTargetMs; bool jumps; };
    for (auto c : { Case { 120.0, true }, Case { 25.0, false }, Case { 31.0, true } })
    {
        SCOPED_TRACE (c.newTargetMs);
        RingBench bench;
        bench.settle();
        const double before = fillOf (*bench.ring, *bench.reader);

        bench.ring->setTargetLatencyMs (c.newTargetMs);
        EXPECT_EQ (bench.ring->resync.load(), c.jumps);

        std::vector<float> out;
        for (int i = 0; i < 20; ++i)
        {
            bench.write (48);
            bench.read (out, 48, 48000.0);
        }
        const double T = c.newTargetMs * 48.0;
        const double after = fillOf (*bench.ring, *bench.reader);
        float lowest = 1.0f;
        for (auto v : out)
            lowest = std::min (lowest, v);

        if (c.jumps)
        {
            // Faded to silence (no click), jumped, and now holds the new target.
            EXPECT_EQ (lowest, 0.0f);
            EXPECT_LE (largestStep (out, 0, out.size()), 1.0f / 240.0f + 1.0e-5f);
            EXPECT_NEAR (after + 24.0, T, 25.0);   // within one 1 ms block below the target
            EXPECT_NEAR (out.back(), 1.0f, 1.0e-6);
        }
        else
        {
            // Only the rate correction moves: no fade, and the fill creeps.
            EXPECT_GT (lowest, 0.999f);
            EXPECT_NEAR (after, before, 10.0);
        }
        EXPECT_FALSE (bench.ring->resync.load());
        EXPECT_EQ (bench.ring->underruns.load(), 0);
    }
}

TEST (DriftReader, AnOverfilledRingResumesExactlyTheTargetBehindTheWriter)
{
    RingBench bench;
    bench.settle();
    bench.write (4000);   // the device stalled while the writer went on: over 4 x 960

    std::vector<float> out;
    bool sawResync = false;
    for (int i = 0; i < 1000; ++i)
    {
        bench.read (out, 1, 48000.0);
        if (bench.reader->isResyncing())
            sawResync = true;
        else if (sawResync)
            break;
    }
    ASSERT_TRUE (sawResync);
    EXPECT_FALSE (bench.reader->isResyncing());
    EXPECT_DOUBLE_EQ (fillOf (*bench.ring, *bench.reader), 960.0);
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_LE (largestStep (out, 0, out.size()), 1.0f / 240.0f + 1.0e-5f);
    EXPECT_EQ (bench.ring->underruns.load(), 0);
}

TEST (DriftReader, AWriterThatStopsFadesOutCountsOneUnderrunAndIsPrimedAgainLater)
{
    RingBench bench;
    bench.settle();

    std::vector<float> out;
    for (int i = 0; i < 100; ++i)   // 100 ms without the writer
        bench.read (out, 48, 48000.0);

    EXPECT_EQ (bench.ring->underruns.load(), 1);
    EXPECT_FALSE (bench.reader->isPrimed());
    EXPECT_LE (largestStep (out, 0, out.size()), 1.0f / 240.0f + 1.0e-5f);   // faded, no click
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f);
    EXPECT_LT (bench.ring->fillFrames.load(), 4);

    // The writer comes back: silence until 20 ms are buffered again, then a fade-in.
    out.clear();
    for (int i = 0; i < 40; ++i)
    {
        bench.write (48);
        bench.read (out, 48, 48000.0);
    }
    EXPECT_EQ (out[18 * 48], 0.0f);
    EXPECT_NEAR (out.back(), 1.0f, 1.0e-6);
    EXPECT_EQ (bench.ring->underruns.load(), 1);
}

TEST (DriftReader, AWaitingReaderThatFindsFarTooMuchBufferedStartsTheTargetBehindTheWriter)
{
    RingBench bench;
    bench.write (5000);   // e.g. the device stalled before the first cycle: over 4 x 960
    std::vector<float> out;
    bench.read (out, 1, 48000.0);
    EXPECT_TRUE (bench.reader->isPrimed());
    EXPECT_DOUBLE_EQ (fillOf (*bench.ring, *bench.reader), 959.0);   // one frame read since
}

TEST (DriftReader, InterleavedOutputPutsLeftAndRightOnTheFirstTwoChannels)
{
    RingBench bench;
    bench.left = [] (long long) { return 0.5f; };
    bench.right = [] (long long) { return -0.25f; };
    bench.settle();

    struct Case { int channels; std::vector<float> frame; };
    for (auto c : { Case { 1, { 0.5f } }, Case { 2, { 0.5f, -0.25f } }, Case { 4, { 0.5f, -0.25f, 0.0f, 0.0f } } })
    {
        bench.write (16);
        std::vector<float> out ((size_t) (16 * c.channels), 7.0f);
        bench.reader->renderInterleaved (out.data(), 16, c.channels, 48000.0);
        for (int f = 0; f < 16; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_NEAR (out[(size_t) (f * c.channels + ch)], c.frame[(size_t) ch], 1.0e-6) << c.channels << " " << ch;
    }
}

//==============================================================================
namespace
{
// A fake sound server in place of the real one, with an output for the mix and the
// program's own private tap sink.
struct MixOutSinkTest : ::testing::Test
{
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    std::unique_ptr<DriftRing> ring = std::make_unique<DriftRing>();

    void SetUp() override
    {
        server->addSink ("obs_capture", "OBS Capture");
        server->addSink ("zorva_music_tap", "Zorva Music Tap", {}, {}, 77);
        server->addSink ("hdmi_a", "HDMI Output");
        server->addSink ("hdmi_b", "HDMI Output");
        server->addSource ("mic", "USB Microphone");
        soundserver::setSharedForTests (server);
    }

    void TearDown() override { soundserver::setSharedForTests (nullptr); }

    // The writer side: a block of constant left and right values.
    void writeBlock (int frames, float l, float r)
    {
        int index = ring->writeIndex.load();
        for (int i = 0; i < frames; ++i)
        {
            ring->left[index] = l;
            ring->right[index] = r;
            index = (index + 1) & (DriftRing::size - 1);
        }
        ring->writeIndex.store (index, std::memory_order_release);
    }
};
}

TEST_F (MixOutSinkTest, TheStreamBusArrivesOnTheChosenOutput)
{
    for (auto name : { "OBS Capture", "  OBS Capture ", "obs_capture" })
    {
        SCOPED_TRACE (name);
        juce::String error;
        auto sink = MixOutSink::open (name, *ring, error);
        ASSERT_NE (sink, nullptr) << error;
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (sink->getDeviceName(), "OBS Capture");
        EXPECT_TRUE (sink->isRunning());
        EXPECT_EQ (sink->getSampleRate(), 48000.0);
        EXPECT_EQ (sink->getDeviceLatencyMs(), 10.0);   // what the stream reports
        EXPECT_EQ (server->liveStreamCount (true), 1);

        std::vector<float> heard;
        for (int i = 0; i < 30; ++i)   // 300 ms in 10 ms cycles
        {
            writeBlock (480, 0.5f, -0.25f);
            auto block = server->pull ("obs_capture", 480);
            heard.insert (heard.end(), block.begin(), block.end());
            EXPECT_EQ (server->pull ("speakers", 480), std::vector<float> (960, 0.0f));
        }
        // Silent while 20 ms are buffered, then the stream bus, left and right in place.
        EXPECT_EQ (heard[0], 0.0f);
        EXPECT_NEAR (heard[heard.size() - 2], 0.5f, 1.0e-6);
        EXPECT_NEAR (heard[heard.size() - 1], -0.25f, 1.0e-6);
    }
    EXPECT_EQ (server->liveStreamCount (true), 0);   // closing a sink ends its stream
}

TEST_F (MixOutSinkTest, OutputsThatCannotBeUsedGiveTheReason)
{
    struct Case { const char* name; bool failPlays; const char* error; };
    for (auto c : { Case { "Nope", false, "Device not found: Nope" },
                    Case { "USB Microphone", false, "Device not found: USB Microphone" },   // an input
                    Case { "Monitor of OBS Capture", false, "Device not found: Monitor of OBS Capture" },
                    Case { "Zorva Music Tap", false, "Device not found: Zorva Music Tap" },
                    Case { "zorva_music_tap", false, "Device not found: zorva_music_tap" },
                    Case { "", false, "Device not found: " },
                    Case { "OBS Capture", true, "Could not attach to OBS Capture" } })
    {
        server->failPlays = c.failPlays;
        juce::String error;
        EXPECT_EQ (MixOutSink::open (c.name, *ring, error), nullptr) << c.name;
        EXPECT_EQ (error, c.error);
    }
    EXPECT_EQ (server->liveStreamCount (true), 0);   // no half-open stream survives
}

// The reasons are shown to the user as they are: in Vietnamese, the interface's first
// language, they read in Vietnamese.
TEST_F (MixOutSinkTest, TheReasonsReadInTheInterfaceLanguage)
{
    const bool hadTable = juce::LocalisedStrings::getCurrentMappings() != nullptr;
    const auto language = i18n::current();
    i18n::setLanguage (i18n::en, false);
    i18n::setLanguage (i18n::vi, false);   // the Vietnamese table, installed afresh
    struct Case { const char* name; bool failPlays; juce::String error; };
    for (const auto& c : { Case { "Nope", false, juce::String::fromUTF8 ("Không tìm thấy thiết bị: Nope") },
                           Case { "OBS Capture", true, juce::String::fromUTF8 ("Không thể kết nối tới OBS Capture") } })
    {
        server->failPlays = c.failPlays;
        juce::String error;
        EXPECT_EQ (MixOutSink::open (c.name, *ring, error), nullptr) << c.name;
        EXPECT_EQ (error, c.error);
    }
    i18n::setLanguage (language, false);
    if (! hadTable)
        juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (MixOutSinkTest, AnOutputThatDisappearsIsReportedAsNotRunning)
{
    juce::String error;
    auto sink = MixOutSink::open ("OBS Capture", *ring, error);
    ASSERT_NE (sink, nullptr);

    server->removeDevice ("obs_capture");
    server->notifyChanged();
    EXPECT_FALSE (sink->isRunning());
    EXPECT_EQ (sink->getDeviceName(), "OBS Capture");
    sink.reset();   // closing after the loss is harmless
    EXPECT_EQ (server->liveStreamCount (true), 0);
}

TEST_F (MixOutSinkTest, AvailableOutputsAreTheServersOutputsOnceEachWithoutTheTap)
{
    EXPECT_EQ (MixOutSink::getAvailableDevices(),
               juce::StringArray ({ "Built-in Audio Analog Stereo", "OBS Capture", "HDMI Output" }));

    server->setConnected (false, "down");
    EXPECT_TRUE (MixOutSink::getAvailableDevices().isEmpty());
    juce::String error;
    EXPECT_EQ (MixOutSink::open ("OBS Capture", *ring, error), nullptr);
    EXPECT_EQ (error, "Device not found: OBS Capture");
}

//==============================================================================
// On a real sound server of the test's own (skipped where pulseaudio is missing).
#include "routing/linux/PulseServer.h"
#include "support/PrivatePulseServer.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

class MixOutOnServer : public pulsetest::ConnectedPulseTest
{
protected:
    MixOutOnServer() : ConnectedPulseTest (true) {}
};

// The processor's side in real time: 20 ms bursts of a 1 kHz tone every 250 ms of
// writer frames, written as they fall due; remembers when each burst began.
struct BurstWriter
{
    DriftRing& ring;
    std::atomic<bool> stop { false };
    std::vector<double> burstStartsMs = std::vector<double> (1000, 0.0);
    std::atomic<int> bursts { 0 };
    // Times this thread was kept from running for longer than the ring's shortest target
    // (a busy machine): the reader may then find the ring empty through no fault of its own.
    std::atomic<int> stalls { 0 };
    std::thread thread;

    explicit BurstWriter (DriftRing& r) : ring (r)
    {
        thread = std::thread ([this]
        {
            // In the program the ring is written by the audio thread, at real-time priority
            // where the system allows it; the test's writer asks for the same.
            sched_param priority {};
            priority.sched_priority = 10;
            pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority);

            const double t0 = nowMs();
            long long written = 0;
            double lastPass = t0;
            while (! stop.load())
            {
                if (const double now = nowMs(); now - lastPass > 15.0)
                    stalls.fetch_add (1);
                lastPass = nowMs();
                const auto due = (long long) ((nowMs() - t0) * 48.0);
                int index = ring.writeIndex.load();
                for (; written < due; ++written)
                {
                    const long long inPeriod = written % 12000;
                    if (inPeriod == 0 && bursts.load() < (int) burstStartsMs.size())
                    {
                        burstStartsMs[(size_t) bursts.load()] = t0 + (double) written / 48.0;
                        bursts.fetch_add (1);
                    }
                    const float v = inPeriod < 960 ? 0.5f * (float) std::sin (twoPi * 1000.0 * (double) inPeriod / 48000.0) : 0.0f;
                    ring.left[index] = v;
                    ring.right[index] = v;
                    index = (index + 1) & (DriftRing::size - 1);
                }
                ring.writeIndex.store (index, std::memory_order_release);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~BurstWriter()
    {
        stop.store (true);
        thread.join();
    }
};

// What the monitor of the chosen output hears, timed by the sink's own clock: sample n
// was heard at origin + n / 48 kHz, where the origin comes from the block that arrived
// soonest. A block the test's thread receives late (a busy machine) moves nothing.
struct MonitorTap
{
    std::vector<float> samples = std::vector<float> (48000 * 20, 0.0f);
    std::atomic<int> count { 0 };
    std::atomic<double> originMs { 1.0e300 };

    void take (const float* data, int frames, int channels)
    {
        const double at = nowMs();
        int n = count.load();
        for (int i = 0; i < frames && n < (int) samples.size(); ++i, ++n)
            samples[(size_t) n] = data[i * channels];
        count.store (n);
        originMs = std::min (originMs.load(), at - n / 48.0);
    }

    double timeOf (int sample) const { return originMs.load() + sample / 48.0; }

    // Times of burst onsets heard between two moments (a rise above 0.1 after 100 ms
    // of silence).
    std::vector<double> onsetsBetween (double fromMs, double toMs) const
    {
        std::vector<double> found;
        int quiet = 0;
        for (int i = 0; i < count.load(); ++i)
        {
            const bool loud = std::abs (samples[(size_t) i]) > 0.1f;
            if (loud && quiet >= 4800 && timeOf (i) >= fromMs && timeOf (i) < toMs)
                found.push_back (timeOf (i));
            quiet = loud ? 0 : quiet + 1;
        }
        return found;
    }
};

// The mean of what the mix-out stream reports as its latency while `ms` pass.
double meanStreamLatencyMs (const MixOutSink& sink, int ms)
{
    double sum = 0.0;
    int n = 0;
    for (const double end = nowMs() + ms; nowMs() < end; juce::Thread::sleep (50))
        if (const double l = sink.getDeviceLatencyMs(); l >= 0.0)
        {
            sum += l;
            ++n;
        }
    return n > 0 ? sum / n : -1.0;
}

// Mean time from writing a burst into the ring to hearing it on the monitor.
double meanLatencyMs (const BurstWriter& writer, const std::vector<double>& heard)
{
    double sum = 0.0;
    int matched = 0;
    for (auto at : heard)
    {
        double best = -1.0;
        for (int b = 0; b < writer.bursts.load(); ++b)
            if (writer.burstStartsMs[(size_t) b] < at && at - writer.burstStartsMs[(size_t) b] < 250.0)
                best = at - writer.burstStartsMs[(size_t) b];
        if (best >= 0.0)
        {
            sum += best;
            ++matched;
        }
    }
    return matched > 0 ? sum / matched : -1.0;
}
}

TEST_F (MixOutOnServer, ANullSinkChosenAsMixOutCarriesTheStreamBusAtTheTargetLatency)
{
    // What one pass measured: the heard latency at a 20 ms and a 120 ms target.
    struct Pass
    {
        double at20 = -1.0, at120 = -1.0, stream20 = 0.0, stream120 = 0.0;
        int ringUnderruns = 0, serverUnderruns = 0, writerStalls = 0;
        int underrunsWhileMeasured = 0;   // the server ran dry after the start had settled
    };

    const auto measure = [this] (Pass& pass)
    {
        auto ring = std::make_unique<DriftRing>();
        juce::String error;
        auto sink = MixOutSink::open ("Test Output A", *ring, error);
        ASSERT_NE (sink, nullptr) << error;
        EXPECT_TRUE (sink->isRunning());
        EXPECT_EQ (sink->getDeviceName(), "Test Output A");
        EXPECT_EQ (sink->getSampleRate(), 48000.0);
        EXPECT_TRUE (MixOutSink::getAvailableDevices().contains ("Test Output A"));

        MonitorTap monitor;
        soundserver::RecordOptions options;
        options.source = "zorva_test_a.monitor";
        options.fragmentFrames = 240;
        auto record = pulse->record (options, [&monitor] (const float* data, int frames, int channels, double)
                                     { monitor.take (data, frames, channels); });
        ASSERT_NE (record, nullptr);
        ASSERT_TRUE (record->isRunning()) << record->getError();

        BurstWriter writer (*ring);
        const double start = nowMs();
        juce::Thread::sleep (1000);
        const int settledUnderruns = sink->getServerUnderruns();
        pass.stream20 = meanStreamLatencyMs (*sink, 2000);
        const double moved = nowMs();
        ring->setTargetLatencyMs (120.0);
        juce::Thread::sleep (1000);
        pass.stream120 = meanStreamLatencyMs (*sink, 2000);
        const double end = nowMs();
        pass.serverUnderruns = sink->getServerUnderruns();
        pass.underrunsWhileMeasured = pass.serverUnderruns - settledUnderruns;
        record.reset();
        sink.reset();
        pass.writerStalls = writer.stalls.load();
        pass.ringUnderruns = ring->underruns.load();

        // What the bursts took from the ring to the monitor, timed by the sink's clock.
        pass.at20 = meanLatencyMs (writer, monitor.onsetsBetween (start + 1000.0, moved));
        pass.at120 = meanLatencyMs (writer, monitor.onsetsBetween (moved + 1000.0, end));
    };

    // A writer thread kept from running cannot keep the ring at its target, and a server
    // that ran dry plays what it holds late by the time it stood still: a pass in which the
    // machine starved either says nothing about the stream's latency, so it is measured again.
    Pass pass;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        pass = Pass();
        measure (pass);
        if (HasFatalFailure() || (pass.writerStalls <= 5 && pass.underrunsWhileMeasured == 0))
            break;
    }
    if (HasFatalFailure())
        return;
    if (pass.writerStalls > 5 || pass.underrunsWhileMeasured > 0)
        GTEST_SKIP() << "the machine was too busy to time the stream in each of three passes; in the last the test's writer "
                     << "stalled " << pass.writerStalls << " times and the server ran dry " << pass.underrunsWhileMeasured
                     << " times while it was measured";

    ASSERT_GT (pass.at20, 0.0) << "no burst heard at the 20 ms target";
    ASSERT_GT (pass.at120, 0.0) << "no burst heard at the 120 ms target";
    const auto info = testing::Message() << "heard " << pass.at20 << " / " << pass.at120 << " ms, stream " << pass.stream20
                                         << " / " << pass.stream120 << " ms, server underruns " << pass.serverUnderruns
                                         << ", writer stalls " << pass.writerStalls;
    // The ring's 20 ms plus the stream's few fragments and the monitor's.
    EXPECT_GE (pass.at20, 19.0) << info;
    EXPECT_LE (pass.at20, 80.0) << info;
    // Moving the target moves the heard latency by the same amount.
    EXPECT_NEAR (pass.at120 - pass.at20, 100.0, 12.0) << info;
    // At most the start, before the server settled; when the machine starved the stream
    // (counted by the server), its refill may take one more block early from the ring, and
    // a short stall of the test's writer may let the ring run dry once.
    EXPECT_LE (pass.ringUnderruns, 1 + pass.serverUnderruns + pass.writerStalls) << info;
}

TEST_F (MixOutOnServer, AnOutputThatIsRemovedStopsRunning)
{
    auto ring = std::make_unique<DriftRing>();
    juce::String error;
    auto sink = MixOutSink::open ("Test Output B", *ring, error);
    ASSERT_NE (sink, nullptr) << error;
    ASSERT_TRUE (sink->isRunning());

    juce::String module;
    for (auto& line : juce::StringArray::fromLines (server->pactl ({ "list", "short", "modules" })))
        if (line.contains ("sink_name=zorva_test_b"))
            module = line.upToFirstOccurrenceOf ("\t", false, false).trim();
    ASSERT_TRUE (module.isNotEmpty()) << server->pactl ({ "list", "short", "modules" });
    server->pactl ({ "unload-module", module });

    EXPECT_TRUE (pulsetest::waitUntil ([&] { return ! sink->isRunning(); }));
    EXPECT_EQ (sink->getDeviceName(), "Test Output B");
    sink.reset();

    EXPECT_EQ (MixOutSink::open ("Test Output B", *ring, error), nullptr);
    EXPECT_EQ (error, "Device not found: Test Output B");
}
