// The shared 48-band analyser: band edges at common rates, the windowed transform and
// the band measure.
#include <gtest/gtest.h>
#include "dsp/SpectrumBands.h"

#include <cmath>
#include <vector>

using spectrumbands::Analyser;

TEST (SpectrumBands, EdgesAtCommonRates)
{
    Analyser at48 (48000.0);
    // Bands 0 to 19 are the single bins 3 to 22.
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ (at48.edges[(size_t) k], 3 + k) << k;
    const int last48[] = { 329, 368, 411, 458, 512 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (at48.edges[(size_t) (44 + k)], last48[k]);

    Analyser at44 (44100.0);
    EXPECT_EQ (at44.edges[0], 3);
    EXPECT_EQ (at44.edges[1], 4);
    EXPECT_EQ (at44.edges[2], 5);
    EXPECT_EQ (at44.edges[46], 447);
    EXPECT_EQ (at44.edges[47], 499);
    EXPECT_EQ (at44.edges[48], 557);

    // No usable rate counts as 48000; every band holds a bin, also when low rates push
    // the top edges past bin 1024.
    for (double rate : { 0.0, -1.0, std::nan ("") })
    {
        Analyser odd (rate);
        EXPECT_EQ (odd.sampleRate, 48000.0);
        EXPECT_EQ (odd.edges, at48.edges);
    }
    for (double rate : { 8000.0, 22050.0, 96000.0, 192000.0 })
    {
        Analyser a (rate);
        for (int k = 0; k < 48; ++k)
            EXPECT_LT (a.edges[(size_t) k], a.edges[(size_t) k + 1]) << rate << " band " << k;
        EXPECT_GE (a.edges[0], 1);
    }

    // A new rate moves the edges.
    at48.setSampleRate (44100.0);
    EXPECT_EQ (at48.edges, at44.edges);
}

TEST (SpectrumBands, TransformLeavesMagnitudesOfTheWindowedSamples)
{
    Analyser a (48000.0);
    EXPECT_EQ ((int) a.window.size(), 2048);
    EXPECT_EQ ((int) a.work.size(), 4096);
    EXPECT_FLOAT_EQ (a.window[0], 0.0f);
    EXPECT_NEAR (a.window[1023], 1.0f, 1.0e-5f);

    // A sine exactly on bin 100 at amplitude 1: the Hann window's coherent gain puts
    // 2048 / 4 into that bin and half of it into each neighbour.
    std::vector<float> samples (2048);
    for (int n = 0; n < 2048; ++n)
        samples[(size_t) n] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * n / 2048.0);
    a.transform (samples.data());
    EXPECT_NEAR (a.work[100], 512.0f, 2.0f);
    EXPECT_NEAR (a.work[99], 256.0f, 2.0f);
    EXPECT_NEAR (a.work[101], 256.0f, 2.0f);
    EXPECT_LT (a.work[110], 1.0f);
    for (size_t k = 1025; k < a.work.size(); ++k)
        ASSERT_EQ (a.work[k], 0.0f) << k;
}

TEST (SpectrumBands, BandLevelIsMeanPowerPlusThreeDbPerOctave)
{
    Analyser a (48000.0);
    std::fill (a.work.begin(), a.work.end(), 0.0f);
    std::fill (a.work.begin(), a.work.begin() + 1025, 1.0f);
    EXPECT_NEAR (a.bandLevel (0), 0.2389f, 1.0e-3f);    // 3 x log2 (200^(0.5/48))
    EXPECT_NEAR (a.bandLevel (47), 22.6927f, 1.0e-3f);  // 3 x log2 (200^(47.5/48))

    // The mean of the squares over the band's bins: one bin of 10 in a band of several.
    const int band = 40, from = a.edges[band], to = a.edges[band + 1];
    ASSERT_GT (to - from, 1);
    std::fill (a.work.begin(), a.work.end(), 0.0f);
    a.work[(size_t) from] = 10.0f;
    const double expected = 10.0 * std::log10 (100.0 / (to - from) + 1.0e-12) + 3.0 * std::log2 (std::pow (200.0, 40.5 / 48.0));
    EXPECT_NEAR (a.bandLevel (band), expected, 1.0e-4);

    // Silence is -120 dB plus the tilt; no band outside 0 .. 47.
    std::fill (a.work.begin(), a.work.end(), 0.0f);
    EXPECT_NEAR (a.bandLevel (0), -120.0f + 0.2389f, 1.0e-3f);
    EXPECT_EQ (a.bandLevel (-1), -120.0f);
    EXPECT_EQ (a.bandLevel (48), -120.0f);
}
