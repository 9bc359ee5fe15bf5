// What the video takes from the sound: spectrum rows per picture, the loudness curve
// and the best stretch.
#include <gtest/gtest.h>
#include "video/Spectrum.h"
#include "dsp/SpectrumBands.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// A sine that sits in the middle of a band of the analyser at this rate.
double bandCentreHz (int band, double rate)
{
    spectrumbands::Analyser a (rate);
    return 0.5 * (a.edges[(size_t) band] + a.edges[(size_t) band + 1] - 1) * rate / 2048.0;
}
}

TEST (VideoSpectrum, RowCounts)
{
    const std::vector<float> second (48480, 0.1f);
    struct Case
    {
        juce::int64 samples;
        double rate;
        int fps;
        size_t rows;
    };
    const Case cases[] = {
        { 48000, 48000.0, 30, 30 }, { 48480, 48000.0, 30, 31 }, { 44100, 44100.0, 30, 30 }, { 48000, 48000.0, 25, 25 },
        { 1, 48000.0, 30, 1 },      { 0, 48000.0, 30, 0 },      { 48000, 0.0, 30, 0 },       { 48000, -1.0, 30, 0 },
        { 48000, 48000.0, 0, 0 },   { 48000, 48000.0, -5, 0 },
    };
    for (const auto& c : cases)
    {
        const auto rows = video::Spectrum::analyse (second.data(), second.data(), c.samples, c.rate, c.fps);
        EXPECT_EQ (rows.size(), c.rows) << c.samples << " samples at " << c.rate << " Hz, " << c.fps << " fps";
    }
    EXPECT_TRUE (video::Spectrum::analyse (nullptr, nullptr, 48000, 48000.0, 30).empty());
}

TEST (VideoSpectrum, SilenceGivesZeros)
{
    const std::vector<float> silence (96000, 0.0f);
    const auto rows = video::Spectrum::analyse (silence.data(), silence.data(), (juce::int64) silence.size(), 48000.0, 30);
    ASSERT_EQ (rows.size(), 60u);
    for (const auto& row : rows)
        for (float v : row)
            ASSERT_EQ (v, 0.0f);
}

TEST (VideoSpectrum, OneBandRisesFastAndFallsSlowly)
{
    const double rate = 48000.0;
    const int band = 30;
    const double hz = bandCentreHz (band, rate);
    // The tone from 0.5 s to 1.5 s of 3 s; both channels carry it, so their mean is it.
    std::vector<float> sound (144000, 0.0f);
    for (int n = 24000; n < 72000; ++n)
        sound[(size_t) n] = (float) (0.5 * std::sin (twoPi * hz * n / rate));
    const auto rows = video::Spectrum::analyse (sound.data(), sound.data(), (juce::int64) sound.size(), rate, 30);
    ASSERT_EQ (rows.size(), 90u);

    // Picture t is centred on sample 1600 t and sees 1024 samples either side.
    const auto fullyInTone = [] (int t) { return 1600 * t - 1024 >= 24000 && 1600 * t + 1024 <= 72000; };
    const auto fullySilent = [] (int t) { return 1600 * t + 1024 <= 24000 || 1600 * t - 1024 >= 72000; };
    int rising = 0, falling = 0;
    for (int t = 1; t < 90; ++t)
    {
        const float before = rows[(size_t) t - 1][band], now = rows[(size_t) t][band];
        if (fullyInTone (t))
        {
            EXPECT_NEAR (1.0f - now, 0.35f * (1.0f - before), 1.0e-5f) << "picture " << t;
            ++rising;
        }
        else if (fullySilent (t) && t > 45)
        {
            EXPECT_NEAR (now, 0.82f * before, 1.0e-5f) << "picture " << t;
            ++falling;
        }
    }
    EXPECT_GT (rising, 20);
    EXPECT_GT (falling, 30);
    // Within a few pictures of the tone the band is full; far bands, lit only by the
    // click where the tone starts, have sunk again.
    EXPECT_GT (rows[20][band], 0.99f);
    EXPECT_LT (rows[40][5], 0.05f);
    // Before the tone reaches a picture's window nothing moves: the first picture is
    // centred on sample 0, its first half zeros.
    for (int t = 0; fullySilent (t) && t < 45; ++t)
        EXPECT_EQ (rows[(size_t) t][band], 0.0f) << t;
}

TEST (VideoLoudness, BlocksOf100Milliseconds)
{
    const std::vector<float> second (44100, 0.5f);
    EXPECT_EQ (video::loudnessPer100ms (second.data(), second.data(), 44100, 44100.0).size(), 10u);

    // 1.05 s: the last block is 2205 samples, measured over its own length.
    std::vector<float> longer (46305, 0.0f);
    std::fill (longer.begin() + 44100, longer.end(), 0.25f);
    const auto curve = video::loudnessPer100ms (longer.data(), longer.data(), (juce::int64) longer.size(), 44100.0);
    ASSERT_EQ (curve.size(), 11u);
    EXPECT_NEAR (curve[10], 20.0 * std::log10 (0.25), 1.0e-3);
    EXPECT_NEAR (curve[0], -120.0, 1.0e-3);

    // A full-scale sine in one channel only: the mean of both squares halves its power.
    std::vector<float> sine (48000), zero (48000, 0.0f);
    for (int n = 0; n < 48000; ++n)
        sine[(size_t) n] = (float) std::sin (twoPi * 1000.0 * n / 48000.0);
    const auto one = video::loudnessPer100ms (sine.data(), zero.data(), 48000, 48000.0);
    ASSERT_EQ (one.size(), 10u);
    EXPECT_NEAR (one[4], -6.02, 0.01);

    EXPECT_TRUE (video::loudnessPer100ms (second.data(), second.data(), 0, 44100.0).empty());
    EXPECT_TRUE (video::loudnessPer100ms (second.data(), second.data(), 100, 0.0).empty());
}

TEST (VideoBestSegment, FindsTheLoudStretchAndMovesItsEndsOntoDips)
{
    struct Case
    {
        const char* what;
        std::vector<float> curve;
        double seconds;
        double start, end;
    };
    std::vector<float> quietBlock3 (700, -20.0f);
    quietBlock3[3] = -40.0f;
    // A loud minute (blocks 1000 to 1599) in quiet noise, with dips at 99 s and 161 s.
    std::vector<float> song (3000, -40.0f);
    for (int i = 1000; i < 1600; ++i)
        song[(size_t) i] = -10.0f + 1.5f * (float) std::sin (i * 0.7);
    song[990] = -55.0f;
    song[1610] = -55.0f;

    const Case cases[] = {
        { "615 values: the whole curve", std::vector<float> (615, -20.0f), 60.0, 0.0, 61.5 },
        { "flat, 616 values", std::vector<float> (616, -20.0f), 60.0, 0.0, 61.1 },
        { "flat, 700 values", std::vector<float> (700, -20.0f), 60.0, 0.0, 61.1 },
        { "flat, 30 s", std::vector<float> (700, -20.0f), 30.0, 0.0, 31.1 },
        { "quiet block 3", quietBlock3, 60.0, 0.0, 61.5 },
        { "a loud minute", song, 60.0, 98.5, 162.1 },
        { "empty", {}, 60.0, 0.0, 0.0 },
        { "a stretch of no length still takes a block", std::vector<float> (700, -20.0f), 0.0, 0.0, 1.2 },
        { "not a number", std::vector<float> (700, -20.0f), std::nan (""), 0.0, 70.0 },
    };
    for (const auto& c : cases)
    {
        const auto [start, end] = video::bestSegment (c.curve, c.seconds);
        EXPECT_NEAR (start, c.start, 1.0e-9) << c.what;
        EXPECT_NEAR (end, c.end, 1.0e-9) << c.what;
    }
}

TEST (VideoSpectrum, TheSoundFedInPiecesGivesTheSameRowsAndLoudness)
{
    // A take's sound is analysed as it is rendered, in pieces of any size: the rows and
    // the loudness curve are those of the whole sound, bit for bit.
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto n = (juce::int64) (7.31 * rate);
        std::vector<float> left ((size_t) n), right ((size_t) n);
        juce::Random random (11);
        for (juce::int64 i = 0; i < n; ++i)
        {
            const double t = (double) i / rate;
            const double hz = 110.0 * std::pow (2.0, (double) ((i / 9000) % 24) / 12.0);
            left[(size_t) i] = (float) (0.4 * std::sin (twoPi * hz * t) * (0.5 + 0.5 * std::sin (twoPi * 0.7 * t)))
                               + 0.05f * (random.nextFloat() - 0.5f);
            right[(size_t) i] = 0.8f * left[(size_t) i] + 0.02f * (random.nextFloat() - 0.5f);
        }
        const auto whole = video::Spectrum::analyse (left.data(), right.data(), n, rate, 30);
        const auto wholeLoudness = video::loudnessPer100ms (left.data(), right.data(), n, rate);
        ASSERT_FALSE (whole.empty());

        for (const juce::int64 piece : { (juce::int64) 1, (juce::int64) 777, (juce::int64) 4096, (juce::int64) 65537, n })
        {
            SCOPED_TRACE (piece);
            video::Spectrum::Stream stream (rate, 30);
            video::LoudnessCurve loudness (rate);
            for (juce::int64 at = 0; at < n; at += piece)
            {
                const auto count = std::min (piece, n - at);
                stream.add (left.data() + at, right.data() + at, count);
                loudness.add (left.data() + at, right.data() + at, count);
            }
            const auto rows = stream.finish();
            ASSERT_EQ (rows.size(), whole.size());
            for (size_t t = 0; t < rows.size(); ++t)
                ASSERT_EQ (rows[t], whole[t]) << "picture " << t;
            EXPECT_EQ (loudness.finish(), wholeLoudness);
        }
    }
    // Nothing fed gives nothing.
    EXPECT_TRUE (video::Spectrum::Stream (48000.0, 30).finish().empty());
    EXPECT_TRUE (video::LoudnessCurve (48000.0).finish().empty());
}
