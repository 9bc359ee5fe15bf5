// Auto Mic Setup from start to result through the real processor: synthetic room noise
// and a sung voice go through processBlock in step with the wizard's stepped 60 Hz ticks.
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
// The level sung outside the loud phase, which fixes the expected trim: -18 - (-30) = +12 dB.
constexpr float voiceMedianDb = -30.0f;

// Each tick moves the stepped clock, feeds the processor the audio that falls due, then runs the
// overlay's timer callback by hand. The singer reads the overlay's stage and phase, so what is
// sung follows the wizard without a script of times.
struct Wizard : rtest::RealtimeFixture
{
    SteppedClock clock;
    ModernLookAndFeel laf;
    std::unique_ptr<CalibrationOverlay> overlay;
    Singer singer;
    // Samples owed to the processor; the remainder below one block carries over to the next tick.
    double samplesDue = 0.0;
    bool audioFlows = true;
    std::vector<float> output;   // the device output while `keepOutput`
    bool keepOutput = false;

    void SetUp() override
    {
        RealtimeFixture::SetUp();
        // The rate and block size are repeated as literals in tick() and must agree with it.
        prepare (48000.0, 1, 480);
        // With no mappings, texts stay in their source English, which the title check in the stall
        // test relies on.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        overlay = std::make_unique<CalibrationOverlay> (makeMicSetupHost (*p), laf);
    }

    void TearDown() override
    {
        // The overlay was built over the processor, so it goes before the base fixture is torn
        // down.
        overlay.reset();
        RealtimeFixture::TearDown();
    }

    // What the singer does: quiet during the room phase, normal or loud singing after.
    float sample (long long k)
    {
        const bool singing = overlay->stage == CalibrationOverlay::measuring || overlay->stage == CalibrationOverlay::countdown
                             || overlay->stage == CalibrationOverlay::results;
        float x = singer.noise();
        // Phase 2 is sung at -16 dB. In the results stage the voice drops back to normal, so
        // Before and After are compared on the same input.
        if (singing && overlay->capturePhase >= 1)
            x += singer.voice (k, overlay->capturePhase == 2 && overlay->stage != CalibrationOverlay::results ? -16.0f : voiceMedianDb);
        return x;
    }

    void tick()
    {
        clock.advance (tickMs);
        // A tick owes about 800 samples, so ticks run one, two and two blocks of 480 in turn: 2400
        // samples in three ticks.
        samplesDue += 48000.0 * tickMs / 1000.0;
        while (audioFlows && samplesDue >= 480.0)
        {
            auto b = block (480, [this] (long long k) { return sample (k); });
            if (keepOutput)
                output.insert (output.end(), b.getReadPointer (0), b.getReadPointer (0) + 480);
            samplesDue -= 480.0;
        }
        // A stall forgets the owed samples; otherwise they would all arrive in one burst when
        // audio flows again.
        if (! audioFlows)
            samplesDue = 0.0;
        overlay->timerCallback();
    }

    // Ticks until the stage is reached; returns the stepped seconds it took.
    double runUntil (CalibrationOverlay::Stage stage, double limitSeconds = 60.0)
    {
        const double start = fakeNowMs;
        // The limit counts stepped time, not real time. Running out is not a failure here: the
        // result is then at least the limit, so callers check the stage or the time.
        while (overlay->stage != stage && fakeNowMs - start < limitSeconds * 1000.0)
            tick();
        return (fakeNowMs - start) / 1000.0;
    }
};
}

TEST_F (Wizard, MeasuresTheSingerAndComparesBeforeAndAfterLive)
{
    set (paramid::inputTrimDb, 0.0f);
    p->musicMuted.store (false);

    overlay->primaryButton.onClick();   // Start setup
    EXPECT_TRUE (p->musicMuted.load());
    const double took = runUntil (CalibrationOverlay::results);
    ASSERT_EQ (overlay->stage, CalibrationOverlay::results) << overlay->result.title;
    EXPECT_NEAR (took, 29.0, 1.0);
    EXPECT_FALSE (p->musicMuted.load());   // given back when the analysis began
    EXPECT_FALSE (p->rawInputCapture.load());

    const auto& r = overlay->result;
    EXPECT_NEAR (r.settings.inputTrimDb, -18.0f - voiceMedianDb, 1.0f);
    EXPECT_NEAR (plain (paramid::inputTrimDb), r.settings.inputTrimDb, 0.05f);   // After is live
    // The two phases are sung 14 dB apart, which leaves 6 dB of tolerance.
    EXPECT_GT (r.loudVoiceDb, r.normalVoiceDb + 8.0f);
    EXPECT_EQ (r.noiseVerdict, 0);

    // Before and After rewrite the parameters, and the singer hears the difference.
    auto outputLevel = [this]
    {
        output.clear();
        keepOutput = true;
        for (int i = 0; i < 60; ++i)
            tick();
        keepOutput = false;
        // Sixty ticks give about one second of output; only the second half is measured, so the
        // change of settings can settle. The small addend keeps silence at -180 dB instead of
        // minus infinity.
        return 20.0 * std::log10 (rtest::rmsOf (output.data() + output.size() / 2, output.size() / 2) + 1e-9);
    };
    const double after = outputLevel();
    overlay->beforeButton.onClick();
    EXPECT_NEAR (plain (paramid::inputTrimDb), 0.0f, 0.05f);
    EXPECT_FALSE (overlay->showingAfter);
    const double before = outputLevel();
    EXPECT_GT (std::abs (after - before), 3.0);
    overlay->afterButton.onClick();
    EXPECT_NEAR (plain (paramid::inputTrimDb), r.settings.inputTrimDb, 0.05f);

    // Keep stores the result once.
    overlay->primaryButton.onClick();
    EXPECT_EQ (storedResults (p->parameters.state), 1);
    EXPECT_NEAR (plain (paramid::inputTrimDb), r.settings.inputTrimDb, 0.05f);
}

TEST_F (Wizard, RunAgainThenCancelRestoresTheSettingsFromBeforeTheFirstRun)
{
    set (paramid::inputTrimDb, 3.0f);
    set (paramid::compRatio, 7.0f);
    // Muted beforehand, unlike the first test, so a wizard that simply unmutes at the end would be
    // caught.
    p->musicMuted.store (true);

    overlay->primaryButton.onClick();
    ASSERT_LT (runUntil (CalibrationOverlay::results), 60.0);
    overlay->secondaryButton.onClick();   // Run again
    // The first run's trim must be gone before the second run measures.
    EXPECT_NEAR (plain (paramid::inputTrimDb), 3.0f, 0.05f);
    ASSERT_LT (runUntil (CalibrationOverlay::results), 60.0);
    EXPECT_NEAR (plain (paramid::inputTrimDb), overlay->result.settings.inputTrimDb, 0.05f);

    overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_NEAR (plain (paramid::inputTrimDb), 3.0f, 0.05f);
    EXPECT_NEAR (plain (paramid::compRatio), 7.0f, 0.05f);
    EXPECT_TRUE (p->musicMuted.load());
    EXPECT_FALSE (p->parameters.state.getChildWithName ("MicCalibration").isValid());
}

TEST_F (Wizard, AStalledDeviceEndsInNoAudioAndLeavesNothingOn)
{
    p->musicMuted.store (false);
    overlay->primaryButton.onClick();
    runUntil (CalibrationOverlay::measuring);
    // One second into the phase, so the stall comes after audio has already arrived.
    for (int i = 0; i < 60; ++i)
        tick();
    ASSERT_EQ (overlay->stage, CalibrationOverlay::measuring);

    audioFlows = false;
    const double start = fakeNowMs;
    // The limit is well above the expected 2.5 seconds, so a late failure shows up in the time
    // check.
    runUntil (CalibrationOverlay::failed, 10.0);
    EXPECT_EQ (overlay->stage, CalibrationOverlay::failed);
    EXPECT_NEAR ((fakeNowMs - start) / 1000.0, 2.5, 0.1);
    EXPECT_EQ (overlay->result.title, "No audio from the microphone");
    EXPECT_FALSE (p->musicMuted.load());
    EXPECT_FALSE (p->rawInputCapture.load());

    // Closing mid-phase also leaves nothing on.
    audioFlows = true;
    overlay->primaryButton.onClick();   // Try again
    runUntil (CalibrationOverlay::measuring);
    tick();
    overlay->close (false);
    EXPECT_FALSE (p->musicMuted.load());
    EXPECT_FALSE (p->rawInputCapture.load());
    EXPECT_FALSE (p->ringOutActive.load());
}
