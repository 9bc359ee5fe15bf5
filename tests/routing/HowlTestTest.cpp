// The howl test's state machine, driven by a scripted suppressor and a stepped clock.
#include "MicSetupFixture.h"
#include "routing/CalibrationOverlay.h"
#include "ui/ModernLookAndFeel.h"

using namespace micsetuptest;

namespace
{
// Sixty ticks make one second, and seconds() relies on the same rate when it converts its
// argument.
constexpr double tickMs = 1000.0 / 60.0;

// Nothing moves between the calls: time passes only through tick(), which calls the overlay's
// timer by hand. The results therefore do not depend on the speed of the machine.
struct HowlTest : OverlayOnFakeHost
{
    void tick (double ms = tickMs)
    {
        // The clock goes first, so that the callback sees the time that has passed since the last
        // tick.
        clock.advance (ms);
        overlay->timerCallback();
    }
    void ticks (int n) { for (int i = 0; i < n; ++i) tick(); }
    // Rounds to whole ticks, so 1.2 s is 72 of them. Truncating could lose a tick when the product
    // falls just below a whole number.
    void seconds (double s) { ticks ((int) std::lround (s * 60.0)); }

    // The suppressor reports a ring, seen at the next tick.
    void ring (float hz)
    {
        // The frequency is stored before the flag, so whoever sees the flag also finds the
        // frequency that belongs to it. The call itself uses up one tick.
        host->fs.lastDetectionHz.store (hz);
        host->fs.detectionFlag.store (true);
        tick();
    }

    std::vector<std::pair<float, float>> activeNotches() const
    {
        std::vector<std::pair<float, float>> out;
        for (const auto& n : overlay->ringNotches)
            if (n.active)
                out.push_back ({ n.hz, n.depthDb });
        return out;
    }
};
}

TEST_F (HowlTest, RingsWithinASemitoneDeepenOneNotchAndOthersGetTheirOwn)
{
    overlay->startRingOut();
    ring (1000.0f);
    // A pause of 1.2 s keeps the rings apart. It is longer than the 0.3 s in which a repeat is
    // ignored and the one second in which three rings end the test.
    seconds (1.2);
    ring (1050.0f);   // 0.07 octave away: the same spot
    ASSERT_EQ (activeNotches().size(), 1u);
    // The notch keeps the frequency of its first ring, and the second one only deepens it from -9
    // to -12 dB. A semitone is 1/12 octave, about 0.083, so 0.07 falls inside and 0.14 outside.
    EXPECT_EQ (activeNotches()[0].first, 1000.0f);
    EXPECT_EQ (activeNotches()[0].second, -12.0f);
    EXPECT_EQ (host->fixed[0].depthDb, -12.0f);   // handed to the processor at once

    overlay->startRingOut();
    ring (1000.0f);
    seconds (1.2);
    ring (1100.0f);   // 0.14 octave away: a second spot
    EXPECT_EQ (activeNotches().size(), 2u);
    EXPECT_EQ (overlay->displayRingHz, 1100.0f);
}

TEST_F (HowlTest, ANotchDeepensInStepsOfThreeDownToEighteen)
{
    overlay->startRingOut();
    std::vector<float> depths;
    for (int i = 0; i < 5; ++i)
    {
        ring (2000.0f);
        depths.push_back (activeNotches().at (0).second);
        seconds (1.2);
    }
    EXPECT_EQ (depths, (std::vector<float> { -9.0f, -12.0f, -15.0f, -18.0f, -18.0f }));
    // Rings at the deepest setting neither cut further nor end the test.
    EXPECT_EQ (overlay->ringState, 1);
}

// The times count from the first ring. With 0.5 and 0.9 all three fall into one second, while with
// 0.6 and 1.2 the first is too old when the third arrives.
TEST_F (HowlTest, ThreeRingsWithinOneSecondEndTheTest)
{
    struct Case { double second, third; bool ends; };
    for (const auto& c : { Case { 0.5, 0.9, true }, Case { 0.6, 1.2, false } })
    {
        SCOPED_TRACE (c.third);
        overlay->startRingOut();
        ring (500.0f);
        // One tick less, because ring() adds its own: 29 ticks and the ring's one make 30, which
        // is 0.5 s.
        seconds (c.second - 1.0 / 60.0);
        ring (1500.0f);
        seconds (c.third - c.second - 1.0 / 60.0);
        // Read right before the last ring, because the gain climbs with time and the expected drop
        // of 3 dB is relative to this value.
        const float gainBefore = overlay->ringGainDb;
        ring (3000.0f);
        if (c.ends)
        {
            EXPECT_EQ (overlay->ringState, 2);
            // The reasons seen in these tests are 1 for a fifth spot, 2 for reaching the top gain,
            // 3 for three quick rings and 5 for a stop by the user or by closing.
            EXPECT_EQ (overlay->ringEndReason, 3);
            EXPECT_EQ (overlay->ringGainDb, gainBefore - 3.0f);
            EXPECT_EQ (overlay->stage, CalibrationOverlay::ringResult);
            EXPECT_FALSE (host->howl.load());
            EXPECT_EQ (host->howlGain.load(), 0.0f);
        }
        else
        {
            EXPECT_EQ (overlay->ringState, 1);
            EXPECT_EQ (activeNotches().size(), 3u);
        }
    }
}

TEST_F (HowlTest, AFifthSpotEndsTheTestWithTheFourNotchesKept)
{
    overlay->startRingOut();
    // The frequencies are an octave apart, far more than a semitone, so each one takes a notch of
    // its own.
    for (float hz : { 300.0f, 600.0f, 1200.0f, 2400.0f })
    {
        ring (hz);
        seconds (1.2);
    }
    const auto before = activeNotches();
    ASSERT_EQ (before.size(), 4u);
    ring (4800.0f);
    EXPECT_EQ (overlay->ringEndReason, 1);
    EXPECT_EQ (activeNotches(), before);
    // The fifth ring is counted although it gets no notch.
    EXPECT_EQ (overlay->ringCount, 5);
}

TEST_F (HowlTest, WithoutRingsTheGainClimbsToTwelveAndTheTestEnds)
{
    host->music.store (false);
    overlay->startRingOut();
    EXPECT_TRUE (host->music.load());   // music paused during the test
    EXPECT_TRUE (host->howl.load());
    EXPECT_EQ (host->howlGain.load(), -12.0f);

    int n = 0;
    // The limit of 30 simulated seconds turns a test that never ends into a failure instead of a
    // hang.
    while (overlay->ringState == 1 && n < 60 * 30)
    {
        tick();
        ++n;
        if (overlay->ringState == 1)
        {
            EXPECT_EQ (host->howlGain.load(), overlay->ringGainDb);
        }
    }
    EXPECT_EQ (overlay->ringEndReason, 2);
    EXPECT_EQ (overlay->maxRingGainDb, 12.0f);
    // NaN stands for "no ring yet". It does not compare equal even to itself, hence isnan.
    EXPECT_TRUE (std::isnan (overlay->firstRingGainDb));
    // Going from -12 to 12 dB in 24 steps is 1 dB a step, and 25 steps in 10 s make 0.4 s each.
    EXPECT_NEAR (overlay->ringElapsed, 10.0, 0.1);   // 24 steps up, then the step that ends it
    EXPECT_FALSE (host->music.load());
    EXPECT_FALSE (host->howl.load());
    EXPECT_EQ (overlay->ringVerdict().title, "No howl at all");
}

TEST_F (HowlTest, ZeroHertzRepeatsAndLongTicksAreHandledSafely)
{
    overlay->startRingOut();
    // Zero hertz has no place on an octave scale, so such a report is dropped before it is
    // counted.
    ring (0.0f);
    EXPECT_EQ (overlay->ringCount, 0);
    ring (800.0f);
    ring (805.0f);   // the same ring reported again within 0.3 s
    EXPECT_EQ (overlay->ringCount, 1);
    EXPECT_EQ (activeNotches().at (0).second, -9.0f);

    // A stalled message thread counts at most a quarter second per tick.
    const double before = overlay->ringElapsed;
    tick (5000.0);
    EXPECT_NEAR (overlay->ringElapsed - before, 0.25, 1e-9);
}

TEST_F (HowlTest, StoppingAndCancellingGiveThePreviousNotchesBack)
{
    auto original = MicSetupHost::emptyNotches();
    original[0] = { 440.0f, -6.0f, 0.1f, true, true };
    host->fixed = original;

    overlay->startRingOut();
    EXPECT_FALSE (host->fixed[0].active);   // cleared for the test
    ring (2500.0f);

    // Escape stops a running test and shows its result.
    overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (overlay->stage, CalibrationOverlay::ringResult);
    EXPECT_EQ (overlay->ringEndReason, 5);
    EXPECT_FALSE (host->howl.load());

    // Measure again starts from empty notches; cancelling then restores the notches
    // from before the first test.
    overlay->secondaryButton.onClick();
    EXPECT_EQ (overlay->stage, CalibrationOverlay::ringRunning);
    EXPECT_EQ (overlay->usedNotchCount(), 0);
    ring (3000.0f);
    overlay->close (false);
    // The notches come from before the first run. Saving them anew on the second run would have
    // kept cleared ones and lost the user's 440 Hz notch.
    EXPECT_EQ (host->fixed[0].hz, 440.0f);
    EXPECT_EQ (host->fixed[0].depthDb, -6.0f);
    EXPECT_FALSE (host->howl.load());
    EXPECT_FALSE (host->music.load());
}

TEST_F (HowlTest, KeepResultLeavesTheFoundNotches)
{
    overlay->startRingOut();
    ring (1234.0f);
    overlay->stopRingOut();
    overlay->primaryButton.onClick();   // Keep result
    EXPECT_TRUE (overlay->closing);
    EXPECT_EQ (host->fixed[0].hz, 1234.0f);
    EXPECT_TRUE (host->fixed[0].active);
}

TEST_F (HowlTest, ClosingTheWizardMidTestSwitchesEverythingOff)
{
    host->music.store (true);   // the user had the music muted already
    overlay->startRingOut();
    ring (700.0f);
    overlay->close (false);
    EXPECT_EQ (overlay->ringEndReason, 5);
    EXPECT_FALSE (host->howl.load());
    EXPECT_EQ (host->howlGain.load(), 0.0f);
    // The earlier state is put back, not simply false, so music the user had muted stays muted.
    EXPECT_TRUE (host->music.load());
    EXPECT_FALSE (host->fixed[0].active);
    EXPECT_TRUE (host->fs.resetAdaptive.load());
}
