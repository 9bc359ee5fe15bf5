// The camera engine's link to the processor: latencies, the stream delay and the
// mix-out ring's target, levels, pad hits and the clap-onset scan.
#include <gtest/gtest.h>

#include "app/CameraAudioLink.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "pads/QuickActions.h"
#include "routing/DriftRing.h"
#include "support/FakeSoundServer.h"

#include <cmath>
#include <vector>

namespace
{
struct CameraLink : ::testing::Test
{
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    std::unique_ptr<CalvaneAudioProcessor> p;
    CalvaneAudioProcessor::CameraAudioLink* link = nullptr;

    void SetUp() override
    {
        server->addSink ("obs_capture", "OBS Capture");
        soundserver::setSharedForTests (server);
        paths::settingsFile().deleteFile();
        p = std::make_unique<CalvaneAudioProcessor>();
        link = p->getCameraAudioLink();
        ASSERT_NE (link, nullptr);
    }

    void TearDown() override
    {
        p.reset();
        soundserver::setSharedForTests (nullptr);
    }

    void openMixOut()
    {
        juce::String error;
        ASSERT_TRUE (p->setMixOutDevice ("OBS Capture", error)) << error;
    }
};
}

TEST_F (CameraLink, TheStreamDelayIsTheMixOutRingsTargetLatency)
{
    auto& ring = p->getMixOutRing();
    openMixOut();

    // Each step: the delay asked for, the delay in force, the ring's target, whether
    // the reader is told to jump to it (a move of more than 10 ms).
    struct Step { double ask; double delay; double target; bool resync; };
    for (auto s : { Step { 500.0, 300.0, 320.0, true },
                    Step { 305.0, 300.0, 320.0, false },
                    Step { 100.0, 100.0, 120.0, true },
                    Step { 108.0, 108.0, 128.0, false },
                    Step { -5.0, 0.0, 20.0, true },
                    Step { std::nan (""), 0.0, 20.0, false } })
    {
        SCOPED_TRACE (s.ask);
        ring.resync.store (false);
        EXPECT_TRUE (link->setStreamAudioDelayMs (s.ask));
        EXPECT_EQ (link->getStreamAudioDelayMs(), s.delay);
        EXPECT_EQ (ring.targetLatencyMs.load(), s.target);
        EXPECT_EQ (ring.resync.load(), s.resync);
    }

    // Without a mix-out output the main output cannot be delayed: 0 in force.
    link->setStreamAudioDelayMs (200.0);
    juce::String error;
    ASSERT_TRUE (p->setMixOutDevice ({}, error));
    EXPECT_FALSE (link->setStreamAudioDelayMs (120.0));
    EXPECT_EQ (link->getStreamAudioDelayMs(), 0.0);
    EXPECT_EQ (ring.targetLatencyMs.load(), 20.0);
}

TEST_F (CameraLink, LatenciesAddTheProcessingTheDevicesAndTheOutputPath)
{
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->setLatencySamples (480);
    p->setDeviceLatenciesMs (2.0, 5.3, 4.0);

    // Ordinary output: the device's own output latency.
    EXPECT_NEAR (link->audioLatencyMs(), 10.0 + 2.0 + 5.3 + 4.0, 1.0e-9);
    EXPECT_NEAR (link->streamTapToAppMs(), 4.0, 1.0e-9);
    EXPECT_EQ (link->micDeviceLatencyMs(), 2.0);

    // A virtual output device adds the streaming application's capture allowance.
    p->outputIsStream.store (true);
    EXPECT_NEAR (link->audioLatencyMs(), 21.3 + 10.7, 1.0e-9);
    EXPECT_NEAR (link->streamTapToAppMs(), 14.7, 1.0e-9);
    p->outputIsStream.store (false);

    // Mix-out open: the ring's 20 ms, the mix-out device (10 ms here) and 10.7 ms;
    // the stream delay counts for the tap only.
    openMixOut();
    EXPECT_EQ (p->getMixOutLatencyMs(), 10.0);
    const double path = 20.0 + 10.0 + 10.7;
    EXPECT_NEAR (link->audioLatencyMs(), 17.3 + path, 1.0e-9);
    EXPECT_NEAR (link->streamTapToAppMs(), path, 1.0e-9);
    link->setStreamAudioDelayMs (150.0);
    EXPECT_NEAR (link->audioLatencyMs(), 17.3 + path, 1.0e-9);
    EXPECT_NEAR (link->streamTapToAppMs(), path + 150.0, 1.0e-9);

    // Without a known rate the reported latency counts at 48 kHz.
    p->setRateAndBufferSizeDetails (0.0, 256);
    EXPECT_NEAR (link->audioLatencyMs(), 17.3 + path, 1.0e-9);
}

TEST_F (CameraLink, LevelsAndPadHitsComeFromTheProcessor)
{
    EXPECT_EQ (link->musicLevel(), 0.0f);
    EXPECT_EQ (link->voiceLevel(), 0.0f);
    EXPECT_EQ (link->padHits(), 0);

    p->musicMeterLeft.store (0.2f);
    p->musicMeterRight.store (0.4f);
    p->voiceMeter.store (0.3f);
    p->voiceMeterAlt.store (0.1f);
    EXPECT_EQ (link->musicLevel(), 0.4f);
    EXPECT_EQ (link->voiceLevel(), 0.3f);

    p->getQuickActions()->triggerPad (0);
    p->getQuickActions()->triggerPad (3);
    EXPECT_EQ (link->padHits(), 2);
}

TEST_F (CameraLink, TheRecordsHandedOutAreTheProcessorsOwn)
{
    EXPECT_EQ (link->clapOnsets(), link->clapOnsets());
    EXPECT_NE (link->clapOnsets(), nullptr);
    EXPECT_NE (link->streamSpectrumTap(), nullptr);

    auto* claps = link->clapOnsets();
    EXPECT_FALSE (claps->armed.load());
    EXPECT_EQ (claps->count.load(), 0);
    EXPECT_EQ (claps->lastOnsetMs, -1e9);
    EXPECT_EQ (claps->startGuardMs, -1.0);

    // The chunk path's entry scans only while armed.
    std::vector<float> clap (480, 0.0f);
    clap[10] = 0.9f;
    claps->startGuardMs = 0.0;
    link->scanInput (clap.data(), nullptr, 480, 48000.0);
    EXPECT_EQ (claps->count.load(), 0);
    EXPECT_EQ (claps->lastOnsetMs, -1e9);
    claps->armed.store (true);
    link->scanInput (clap.data(), nullptr, 480, 48000.0);
    EXPECT_EQ (claps->count.load(), 1);
}

//==============================================================================
namespace
{
using Link = CalvaneAudioProcessor::CameraAudioLink;

// A microphone in 10 ms blocks at 48 kHz over a clock of its own: steady noise of a
// given peak with claps (a sharp attack decaying over 20 ms) at given times.
struct ClapBench
{
    zvcam::ClapOnsets record;
    double clockMs = 100000.0;        // the high-resolution clock at the first sample
    float backgroundPeak = 0.01f;
    float clapPeak = 0.8f;
    std::vector<double> clapsAtMs;    // after the first sample
    bool stereoClapOnRightOnly = false;
    juce::Random random { 7 };

    ClapBench() { record.armed.store (true); }

    float sampleAt (double ms)
    {
        float x = backgroundPeak * (2.0f * random.nextFloat() - 1.0f);
        for (auto at : clapsAtMs)
            if (ms >= at && ms < at + 60.0)
                x += clapPeak * (float) std::exp (-(ms - at) / 20.0) * ((int) ((ms - at) * 48.0) % 2 == 0 ? 1.0f : -1.0f);
        return x;
    }

    void run (double seconds)
    {
        const int n = 480;
        std::vector<float> left (n), right (n);
        for (int block = 0; block < (int) (seconds * 100.0); ++block)
        {
            const double startMs = block * 10.0;
            for (int i = 0; i < n; ++i)
            {
                const float x = sampleAt (startMs + i / 48.0);
                left[(size_t) i] = stereoClapOnRightOnly ? backgroundPeak * 0.5f : x;
                right[(size_t) i] = x;
            }
            // The scan is told the time at the end of the block.
            Link::scanClaps (record, left.data(), right.data(), n, 48000.0, clockMs + startMs + 10.0);
        }
    }

    std::vector<double> heard() const
    {
        std::vector<double> ms;
        for (int i = 0; i < record.count.load(); ++i)
            ms.push_back (record.onsets[i] - clockMs);
        return ms;
    }
};
}

TEST (ClapScan, FindsClapsAtTheirAttackAndIgnoresStartRepeatsAndEchoes)
{
    struct Case
    {
        const char* what;
        std::vector<double> claps;
        std::vector<double> expected;
        bool rightOnly = false;
    };
    for (const auto& c : { Case { "a clap in the first 300 ms is the click of starting", { 100.0, 1000.0, 1500.0 }, { 1000.0, 1500.0 } },
                           Case { "claps 200 ms apart count once each pair", { 1000, 1200, 1400, 1600, 1800, 2000 }, { 1000, 1400, 1800 } },
                           Case { "the louder channel carries the clap", { 700.0, 1013.3 }, { 700.0, 1013.3 }, true } })
    {
        SCOPED_TRACE (c.what);
        ClapBench bench;
        bench.clapsAtMs = c.claps;
        bench.stereoClapOnRightOnly = c.rightOnly;
        bench.run (2.5);
        const auto heard = bench.heard();
        ASSERT_EQ (heard.size(), c.expected.size());
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR (heard[i], c.expected[i], 0.05);   // to the sample (1/48 ms)
        EXPECT_NEAR (bench.record.startGuardMs, bench.clockMs + 300.0, 1.0e-6);
    }
}

TEST (ClapScan, AClapMustStandOutOfTheBackgroundLevel)
{
    // A clap of 0.5 is heard over a level of 0.05 (0.5 > 0.3) but not over 0.1 (0.5 < 0.6),
    // nor is anything at or below 0.03.
    struct Case { float level, peak; bool heard; };
    for (auto c : { Case { 0.05f, 0.5f, true }, Case { 0.1f, 0.5f, false }, Case { 0.0f, 0.03f, false },
                    Case { 0.0f, 0.031f, true } })
    {
        zvcam::ClapOnsets record;
        record.armed.store (true);
        record.startGuardMs = 0.0;
        record.level = c.level;
        std::vector<float> block (480, 0.0f);
        block[3] = 0.4f * c.peak;
        block[5] = -c.peak;
        Link::scanClaps (record, block.data(), nullptr, 480, 48000.0, 5010.0);
        EXPECT_EQ (record.count.load(), c.heard ? 1 : 0) << c.level << " " << c.peak;
        if (c.heard)
        {
            EXPECT_NEAR (record.onsets[0], 5000.0 + 5.0 / 48.0, 1.0e-9);   // first sample above half the peak
        }
    }
}

TEST (ClapScan, TheBackgroundLevelRisesSlowlyAndFallsFast)
{
    zvcam::ClapOnsets record;
    record.armed.store (true);
    std::vector<float> loud (48, 0.5f), quiet (48, 0.0f);
    Link::scanClaps (record, loud.data(), nullptr, 48, 48000.0, 1.0);
    EXPECT_NEAR (record.level, 0.5f * 0.002f, 1.0e-7);
    record.level = 0.4f;
    Link::scanClaps (record, quiet.data(), nullptr, 48, 48000.0, 2.0);
    EXPECT_NEAR (record.level, 0.4f * 0.95f, 1.0e-7);
}

TEST (ClapScan, KeepsThirtyTwoClapsAndFollowsTheLastOne)
{
    ClapBench bench;
    for (int i = 0; i < 40; ++i)
        bench.clapsAtMs.push_back (400.0 + 300.0 * i);
    bench.run (12.5);
    EXPECT_EQ (bench.record.count.load(), 32);
    EXPECT_NEAR (bench.record.onsets[31] - bench.clockMs, 400.0 + 300.0 * 31, 0.05);
    EXPECT_NEAR (bench.record.lastOnsetMs - bench.clockMs, 400.0 + 300.0 * 39, 0.05);
}

TEST (ClapScan, DoesNothingWhenDisarmedEmptyOrAtAnUnusableRate)
{
    std::vector<float> block (480, 0.9f);
    struct Case { bool armed; int n; double rate; };
    for (auto c : { Case { false, 480, 48000.0 }, Case { true, 0, 48000.0 }, Case { true, 480, 4000.0 },
                    Case { true, 480, std::nan ("") } })
    {
        zvcam::ClapOnsets record;
        record.armed.store (c.armed);
        Link::scanClaps (record, block.data(), nullptr, c.n, c.rate, 1000.0);
        EXPECT_EQ (record.count.load(), 0);
        EXPECT_EQ (record.startGuardMs, -1.0);
        EXPECT_EQ (record.level, 0.0f);
    }
}
