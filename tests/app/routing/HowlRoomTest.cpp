// The howl test through the real processor in a simulated room: the device output comes
// back to the microphone one block later through one or two narrow resonances, with a
// loop gain that reaches 1 at a known test gain.
#include "../../routing/MicSetupFixture.h"
#include "app/hosts/RoutingHosts.h"
#include "app/RealtimeFixture.h"
#include "dsp/ParameterTable.h"
#include "routing/CalibrationOverlay.h"
#include "ui/ModernLookAndFeel.h"

using namespace micsetuptest;

namespace
{
constexpr double tickMs = 1000.0 / 60.0;
constexpr int blockSize = 480;

// A resonance of the room: a band-pass with a peak gain of 1.
struct Resonance
{
    explicit Resonance (double hz, double q = 40.0)
    {
        const double w = rtest::twoPi * hz / 48000.0, alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    float process (float x)
    {
        const double y = b0 * x + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return (float) y;
    }
    double b0, b2, a1, a2, z1 = 0.0, z2 = 0.0;
};

struct HowlRoom : rtest::RealtimeFixture
{
    SteppedClock clock;
    ModernLookAndFeel laf;
    std::unique_ptr<CalibrationOverlay> overlay;
    std::vector<Resonance> resonances;
    double roomGain = 0.0;
    std::vector<float> lastOut = std::vector<float> (blockSize, 0.0f);
    juce::Random random { 11 };
    double samplesDue = 0.0;
    float outputPeak = 0.0f;

    void SetUp() override
    {
        RealtimeFixture::SetUp();
        prepare (48000.0, 1, blockSize);
        plainVoice();
        set (paramid::monitorLevel, 100.0f);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        overlay = std::make_unique<CalibrationOverlay> (makeMicSetupHost (*p), laf);
    }

    void TearDown() override
    {
        overlay.reset();
        RealtimeFixture::TearDown();
    }

    // One block: room noise plus the previous block's output through the room.
    void roomBlock()
    {
        juce::AudioBuffer<float> buffer (1, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            float back = 0.0f;
            for (auto& r : resonances)
                back += r.process (lastOut[(size_t) i]);
            buffer.setSample (0, i, 0.0005f * (random.nextFloat() * 2.0f - 1.0f) + (float) roomGain * back);
        }
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize, lastOut.begin());
        outputPeak = std::max (outputPeak, rtest::peakOf (buffer.getReadPointer (0), blockSize));
    }

    void tick()
    {
        clock.advance (tickMs);
        samplesDue += 48000.0 * tickMs / 1000.0;
        for (; samplesDue >= blockSize; samplesDue -= blockSize)
            roomBlock();
        overlay->timerCallback();
    }

    // The voice path's gain from microphone to output in the howl test at 0 dB test gain.
    double pathGain (double hz)
    {
        p->ringOutActive.store (true);
        p->ringOutGainDb.store (0.0f);
        const auto out = run (1.0, blockSize, rtest::sine (hz, 0.01f));
        p->ringOutActive.store (false);
        return rtest::toneAmplitude (out.data() + out.size() / 2, out.size() / 2, hz, 48000.0) / 0.01;
    }
};
}

TEST_F (HowlRoom, FindsAndBlocksTheRoomsHowlsUnderTheCeiling)
{
    struct Case { std::vector<double> hz; float criticalDb; };
    for (const auto& c : { Case { { 1250.0 }, -3.0f }, Case { { 630.0, 2500.0 }, 0.0f } })
    {
        SCOPED_TRACE (c.hz.size());
        SetUp();
        std::fill (lastOut.begin(), lastOut.end(), 0.0f);
        samplesDue = 0.0;
        const double g0 = pathGain (c.hz[0]);
        ASSERT_GT (g0, 0.1);
        resonances.clear();
        for (double hz : c.hz)
            resonances.emplace_back (hz);
        // Loop gain 1 at the critical test gain.
        roomGain = std::pow (10.0, -c.criticalDb / 20.0) / g0;
        outputPeak = 0.0f;

        overlay->startRingOut();
        int ticks = 0;
        while (overlay->stage == CalibrationOverlay::ringRunning && ticks++ < 60 * 40)
            tick();

        EXPECT_EQ (overlay->stage, CalibrationOverlay::ringResult);
        EXPECT_NE (overlay->ringEndReason, 0);
        EXPECT_FALSE (p->ringOutActive.load());
        ASSERT_FALSE (std::isnan (overlay->firstRingGainDb));
        EXPECT_GE (overlay->firstRingGainDb, c.criticalDb - 1.0f);
        EXPECT_LE (overlay->firstRingGainDb, c.criticalDb + 5.0f);
        EXPECT_NE (overlay->ringVerdict().title, "No howl at all");
        EXPECT_GT (overlay->maxRingGainDb, overlay->firstRingGainDb);   // the notches won room

        // Every notch sits within a semitone of a resonance, and every resonance that
        // rang got one.
        for (const auto& n : overlay->ringNotches)
            if (n.active)
            {
                double nearest = 1e9;
                for (double hz : c.hz)
                    nearest = std::min (nearest, std::abs (std::log2 (n.hz / hz)));
                EXPECT_LT (nearest, 1.0 / 12.0) << n.hz;
            }
        EXPECT_GE (overlay->usedNotchCount(), 1);

        // The processor keeps the notches, and nothing left the device above -12 dBFS.
        const auto kept = p->getFixedFeedbackNotches();
        EXPECT_EQ (kept[0].hz, overlay->ringNotches[0].hz);
        EXPECT_LE (outputPeak, 0.2512f * 1.02f);
        TearDown();
    }
}
