/*
 * Drives vocaldsp::BeatTracker with synthetic clicks, drums and silence and checks its public
 * results: valid, periodSeconds, confidence and positionSeconds. A generator turns a sample index
 * into a sample, and feed cuts that signal into pieces for addSamples. The index restarts at 0 on
 * each feed call while the tracker keeps its state, so several calls on one tracker join signals
 * end to end.
 */
#include <gtest/gtest.h>
#include "dsp/BeatTracker.h"

#include <cmath>
#include <vector>

namespace
{
// Feeds a signal in pieces of at most 6000 samples, as the owners do.
template <typename Signal>
void feed (vocaldsp::BeatTracker& tracker, Signal&& signal, double rate, double seconds)
{
    const auto total = (long long) (rate * seconds);
    std::vector<float> piece (6000);
    for (long long start = 0; start < total; start += (long long) piece.size())
    {
        // The last piece may be short: 10 s at 44100 Hz are 73 pieces of 6000 samples and one of
        // 3000.
        const int n = (int) std::min<long long> ((long long) piece.size(), total - start);
        for (int i = 0; i < n; ++i)
            piece[(size_t) i] = signal (start + i);
        tracker.addSamples (piece.data(), n, rate);
    }
}

// Broadband noise from the sample index, the same on every run.
float noise (long long k)
{
    // The arithmetic is unsigned so that overflow wraps, which signed integers do not guarantee.
    auto x = (unsigned long long) k * 6364136223846793005ULL + 1442695040888963407ULL;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    // The low 16 bits map to -1 up to just below 1.
    return (float) (x & 0xffff) / 32768.0f - 1.0f;
}

// A decaying burst of noise-like clicks every period.
auto clicks (double bpm, double rate)
{
    // The period is a whole number of samples: 140 BPM at 12 kHz gives 5142.86, rounded to 5143,
    // an error far below the 2 percent tolerance.
    const auto period = (long long) std::llround (60.0 / bpm * rate);
    return [=] (long long k)
    {
        const long long phase = k % period;
        // After 10 ms the burst has decayed by five time constants, to under 1 percent, so cutting
        // to exact silence adds no audible second onset.
        if (phase > (long long) (0.01 * rate))
            return 0.0f;
        return 0.8f * noise (k) * std::exp (-(float) phase / (float) (0.002 * rate));
    };
}

// Kick on beats 1 and 3, snare on 2 and 4, hats on every eighth.
auto drums (double bpm, double rate)
{
    const double beat = 60.0 / bpm;
    return [=] (long long k)
    {
        // Working in seconds keeps the beat unrounded, so 132 BPM at 48 kHz does not drift
        // although a beat is 21818.18 samples.
        const double t = (double) k / rate;
        const double inBar = std::fmod (t, 4.0 * beat);
        const int beatIndex = (int) (inBar / beat);
        const double sinceBeat = inBar - beatIndex * beat;
        const double sinceEighth = std::fmod (t, beat / 2.0);
        double x = 0.0;
        if (beatIndex % 2 == 0)
            x += 0.9 * std::sin (6.283185307 * 60.0 * sinceBeat) * std::exp (-sinceBeat / 0.08);
        else
            x += 0.6 * noise (k) * std::exp (-sinceBeat / 0.05);
        // The offset of 7 gives the hat different noise from the snare; with the same index they
        // would add up as one scaled signal.
        x += 0.2 * noise (k + 7) * std::exp (-sinceEighth / 0.01);
        return (float) x;
    };
}
} // namespace

struct TempoCase
{
    double bpm;
    double rate;
    bool drumPattern;
};

class BeatTrackerTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P (BeatTrackerTempo, PeriodWithinTwoPercent)
{
    const auto c = GetParam();
    vocaldsp::BeatTracker tracker;
    if (c.drumPattern)
        feed (tracker, drums (c.bpm, c.rate), c.rate, 10.0);
    else
        feed (tracker, clicks (c.bpm, c.rate), c.rate, 10.0);
    ASSERT_TRUE (tracker.valid);
    // At 120 BPM this accepts 0.49 to 0.51 s, so locking to half or double the tempo fails.
    EXPECT_NEAR (tracker.periodSeconds, 60.0 / c.bpm, 0.02 * 60.0 / c.bpm) << c.bpm;
    EXPECT_GT (tracker.confidence, 0.35f);
    EXPECT_NEAR (tracker.positionSeconds, 10.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Tempi, BeatTrackerTempo,
                          ::testing::Values (TempoCase { 120.0, 12000.0, false }, TempoCase { 90.0, 12000.0, false },
                                             TempoCase { 140.0, 12000.0, false }, TempoCase { 100.0, 44100.0, false },
                                             TempoCase { 120.0, 12000.0, true }, TempoCase { 96.0, 12000.0, true },
                                             TempoCase { 132.0, 48000.0, true }));

TEST (BeatTracker, SilenceIsNeverValid)
{
    for (double rate : { 12000.0, 48000.0 })
    {
        vocaldsp::BeatTracker tracker;
        // Clicks are valid after 5.5 s in a test below, so 12 s rules out too little input as the
        // reason for staying invalid.
        feed (tracker, [] (long long) { return 0.0f; }, rate, 12.0);
        EXPECT_FALSE (tracker.valid);
        EXPECT_EQ (tracker.confidence, 0.0f);
    }
}

TEST (BeatTracker, SilenceAfterMusicTurnsInvalidWithZeroConfidence)
{
    vocaldsp::BeatTracker tracker;
    feed (tracker, clicks (120.0, 12000.0), 12000.0, 6.0);
    ASSERT_TRUE (tracker.valid);
    feed (tracker, [] (long long) { return 0.0f; }, 12000.0, 10.0);
    EXPECT_FALSE (tracker.valid);
    EXPECT_EQ (tracker.confidence, 0.0f);
}

TEST (BeatTracker, NotValidBeforeFourSecondsAndAfterARateChange)
{
    vocaldsp::BeatTracker tracker;
    feed (tracker, clicks (120.0, 12000.0), 12000.0, 3.5);
    EXPECT_FALSE (tracker.valid);
    // The first 3.5 s hold exactly seven periods of 6000 samples, so restarting at index 0 keeps
    // the clicks evenly spaced.
    feed (tracker, clicks (120.0, 12000.0), 12000.0, 2.0);
    EXPECT_TRUE (tracker.valid);

    // A new rate empties the envelope and rescales the clock.
    const double before = tracker.positionSeconds;
    std::vector<float> piece (4410, 0.0f);
    tracker.addSamples (piece.data(), (int) piece.size(), 44100.0);
    // The clock carries seconds, not samples, across the change: 5.5 s plus 4410 samples at 44100
    // Hz is 5.6 s.
    EXPECT_NEAR (tracker.positionSeconds, before + 0.1, 1e-4);
    // Only 3.1 s exist at the new rate, so the tracker must be invalid again despite 8.6 s in
    // total.
    feed (tracker, clicks (120.0, 44100.0), 44100.0, 3.0);
    EXPECT_FALSE (tracker.valid);
}

TEST (BeatTracker, BadInputChangesNothing)
{
    vocaldsp::BeatTracker tracker;
    std::vector<float> piece (1000, 0.5f);
    tracker.addSamples (piece.data(), 0, 12000.0);
    tracker.addSamples (piece.data(), -5, 12000.0);
    // A rate of 1000 Hz is refused; if accepted, this call would move the clock by a whole second.
    tracker.addSamples (piece.data(), 1000, 1000.0);
    EXPECT_EQ (tracker.positionSeconds, 0.0);
    tracker.addSamples (piece.data(), 1000, 12000.0);
    EXPECT_NEAR (tracker.positionSeconds, 1000.0 / 12000.0, 1e-12);

    tracker.reset();
    EXPECT_EQ (tracker.positionSeconds, 0.0);
    EXPECT_FALSE (tracker.valid);
    // After a reset the period reads 0.5 s, that is 120 BPM, even though nothing is detected.
    EXPECT_EQ (tracker.periodSeconds, 0.5);
}
