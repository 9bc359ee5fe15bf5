// The measuring half of Auto Mic Setup on synthetic frames.
#include "MicSetupFixture.h"
#include "routing/MicCalibrator.h"

using namespace micsetuptest;

namespace
{
// Feeds generated tones through a fake host into the calibrator and checks what it measures and
// recommends. Each phase is captured on its own, and analyse() then works on the three recordings
// together. One calibrator serves a whole test, so a loop over cases passes only if a new capture
// of a phase replaces the previous one. The remaining tests cover the static helpers for settings,
// the stored record and percentiles.
struct Calibration : ::testing::Test
{
    FakeHost host;
    MicCalibrator cal { host };

    // Captures one phase from the given samples through the tap.
    void capture (MicCalibrator::Phase phase, const std::vector<float>& samples)
    {
        // The tap has to be on before the push, because the fake host drops samples pushed while
        // capture is off.
        cal.beginCapture (phase);
        host.push (samples);
        // One poll has to take in the whole queue, up to 480000 samples for a ten second phase.
        cal.poll();
        cal.stopCapture();
    }

    // Gives 500 room, 1000 normal and 600 loud frames of 480 samples. The 1 kHz tone has 48
    // samples per cycle, so every frame holds ten whole cycles and its RMS is exactly the
    // requested level.
    void standardRun (float normalDb, float loudDb, float roomDb = -80.0f)
    {
        capture (MicCalibrator::roomNoise, toneAtRms (roomDb, 48000 * 5));
        capture (MicCalibrator::normalVoice, toneAtRms (normalDb, 48000 * 10));
        capture (MicCalibrator::loudVoice, toneAtRms (loudDb, 48000 * 6));
    }
};
}

TEST_F (Calibration, NormalSingingLevelSetsTrimVerdictAndAdvice)
{
    struct Case { float normalDb; float trim; int verdict; const char* levelText; bool upAdvice; };
    // The trim brings normal singing to -18 dB: -30 needs +12 and -8 needs -10. At -50 it would
    // need +32, but the result stops at 24, the top of the parameter's range.
    const Case cases[] = {
        { -50.0f, 24.0f, 2, "Mic signal is very weak", true },
        { -30.0f, 12.0f, 0, "Healthy level", false },
        { -8.0f, -10.0f, 1, "A bit hot - reduced digitally", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalDb);
        // The cap matters for the -8 case: 8 dB more would be 0 dB RMS, a sine peaking at 1.41. At
        // -7 dB RMS the peak is about -4 dBFS, low enough for clip verdict 0.
        standardRun (c.normalDb, std::min (c.normalDb + 8.0f, -7.0f));
        const auto r = cal.analyse();
        ASSERT_TRUE (r.ok);
        EXPECT_NEAR (r.normalVoiceDb, c.normalDb, 0.3f);
        EXPECT_NEAR (r.settings.inputTrimDb, c.trim, 0.3f);
        EXPECT_EQ (r.levelVerdict, c.verdict);
        EXPECT_EQ (r.levelText, c.levelText);
        // The search is case-sensitive, so only the capitalised word counts.
        EXPECT_EQ (r.adviceText.contains ("UP"), c.upAdvice);
        EXPECT_EQ (r.clipVerdict, 0);
        EXPECT_EQ (r.noiseVerdict, 0);   // 30 dB and more above the room
    }
}

TEST_F (Calibration, ClippingCountsFromTheLimitInSingingPhasesOnlyAndItsAdviceWins)
{
    // The limit is inclusive: 0.985 counts as clipped, 0.9849 does not.
    for (auto [spike, clipped] : { std::pair { 0.985f, 1 }, { 0.9849f, 0 } })
    {
        SCOPED_TRACE (spike);
        capture (MicCalibrator::roomNoise, toneAtRms (-80.0f, 48000 * 5));
        auto normal = toneAtRms (-50.0f, 48000 * 10);   // weak: the "UP" advice would apply
        normal[1000] = spike;
        capture (MicCalibrator::normalVoice, normal);
        // The loud tone peaks near 0.008, so the spike alone decides the clip verdict.
        capture (MicCalibrator::loudVoice, toneAtRms (-45.0f, 48000 * 6));
        const auto r = cal.analyse();
        ASSERT_TRUE (r.ok);
        EXPECT_EQ (r.clippedSamples, clipped);
        if (clipped > 0)
        {
            EXPECT_EQ (r.clipVerdict, 2);
            EXPECT_TRUE (r.adviceText.contains ("DOWN"));
        }
        else
        {
            EXPECT_EQ (r.clipVerdict, 1);   // a peak above -3 dBFS is still close to clipping
        }
    }

    // Clipping in the room noise is not the singer's.
    auto room = toneAtRms (-80.0f, 48000 * 5);
    room[500] = 1.0f;
    room[501] = -1.0f;
    capture (MicCalibrator::roomNoise, room);
    capture (MicCalibrator::normalVoice, toneAtRms (-30.0f, 48000 * 10));
    capture (MicCalibrator::loudVoice, toneAtRms (-20.0f, 48000 * 6));
    const auto r = cal.analyse();
    EXPECT_EQ (r.clippedSamples, 0);
    EXPECT_EQ (r.clipVerdict, 0);
    EXPECT_TRUE (r.adviceText.isEmpty());
}

TEST_F (Calibration, TooFewFramesFailAndAnEmptyLoudPhaseFallsBack)
{
    // 49 room frames, or 99 normal frames, are not enough.
    for (auto [roomFrames, normalFrames, ok] : { std::tuple { 49, 100, false }, { 50, 99, false }, { 50, 100, true } })
    {
        // 50 frames are 24000 samples, half a second at 48 kHz.
        capture (MicCalibrator::roomNoise, toneAtRms (-80.0f, roomFrames * 480));
        capture (MicCalibrator::normalVoice, toneAtRms (-30.0f, normalFrames * 480));
        // An empty loud phase does not fail the analysis; the third case still expects ok.
        capture (MicCalibrator::loudVoice, {});
        const auto r = cal.analyse();
        EXPECT_EQ (r.ok, ok) << roomFrames << " " << normalFrames;
        if (! ok)
        {
            EXPECT_EQ (r.title, "Not enough audio captured");
        }
    }

    // The loud phase heard nothing: the top of the normal singing stands in.
    capture (MicCalibrator::roomNoise, toneAtRms (-80.0f, 48000 * 5));
    auto normal = toneAtRms (-36.0f, 48000 * 5);
    // Starting at phase index 240000 continues the sine without a jump. Half the frames are at -36
    // dB and half at -24 dB, so a high percentile lands on -24.
    const auto upper = toneAtRms (-24.0f, 48000 * 5, 48000 * 5);
    normal.insert (normal.end(), upper.begin(), upper.end());
    capture (MicCalibrator::normalVoice, normal);
    // This is 10 dB below the room, so no frame counts as voiced.
    capture (MicCalibrator::loudVoice, toneAtRms (-90.0f, 48000 * 6));
    const auto r = cal.analyse();
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.loudVoicedFraction, 0.0f);
    EXPECT_NEAR (r.loudVoiceDb, -24.0f, 0.5f);
}

TEST_F (Calibration, QuietSingingIsNotHeard)
{
    // There are plenty of frames here, but 2 dB above the room is too little to count as voice,
    // hence a different title from the too-short case.
    standardRun (-78.0f, -78.0f, -80.0f);
    const auto r = cal.analyse();
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "We couldn't hear your voice");
}

TEST_F (Calibration, LowDeviceRatesFallBackTo48kFrames)
{
    // 8000 itself is replaced too, so a rate must be above it to be used.
    for (double reported : { 6000.0, 0.0, 8000.0 })
    {
        host.rate = reported;
        cal.beginCapture (MicCalibrator::roomNoise);
        EXPECT_EQ (cal.sampleRate, 48000.0);
        EXPECT_EQ (cal.frameLength, 480);
        cal.stopCapture();
    }
    host.rate = 44100.0;
    cal.beginCapture (MicCalibrator::roomNoise);
    // A frame lasts 10 ms: 44100 / 100 = 441 samples.
    EXPECT_EQ (cal.frameLength, 441);
    cal.stopCapture();
    EXPECT_FALSE (host.capture);   // the tap is off between phases
}

TEST_F (Calibration, SettingsRoundTripAndTheStoredResultIsKeptOnce)
{
    MicCalibrator::Settings s;
    s.inputTrimDb = 7.5f;
    s.gateThreshDb = -61.0f;
    s.compRatio = 4.0f;
    s.compMakeupDb = 40.0f;   // beyond the range: clamped
    MicCalibrator::writeSettings (host.parameters(), s);
    const auto back = MicCalibrator::readSettings (host.parameters());
    EXPECT_NEAR (back.inputTrimDb, 7.5f, 0.01f);
    EXPECT_NEAR (back.gateThreshDb, -61.0f, 0.01f);
    EXPECT_NEAR (back.compRatio, 4.0f, 0.01f);
    EXPECT_NEAR (back.compMakeupDb, 18.0f, 0.01f);

    EXPECT_FALSE (MicCalibrator::hasStoredCalibration (host));
    MicCalibrator::Result first, second;
    first.normalVoiceDb = -30.0f;
    second.normalVoiceDb = -22.0f;
    MicCalibrator::storeResultInState (host, first);
    MicCalibrator::storeResultInState (host, second);
    EXPECT_EQ (storedResults (host.processor.parameters.state), 1);
    // The second record replaced the first; -22 is exact in float, so the double comparison holds.
    EXPECT_DOUBLE_EQ ((double) host.storedCalibration().getProperty ("normalVoiceDb"), -22.0);
    EXPECT_TRUE (MicCalibrator::hasStoredCalibration (host));
}

TEST_F (Calibration, PercentileTakesTheTruncatedIndex)
{
    // Sorted, the index is p times (n - 1): 0.5 * 4 = 2, the third value. Nothing is interpolated
    // between neighbours.
    EXPECT_EQ (MicCalibrator::percentile ({ 5, 1, 4, 2, 3 }, 0.5f), 3.0f);
    EXPECT_EQ (MicCalibrator::percentile ({ 5, 1, 4, 2, 3 }, 0.9f), 4.0f);   // trunc(3.6) = 3
    EXPECT_EQ (MicCalibrator::percentile ({ 2 }, 0.15f), 2.0f);
}
