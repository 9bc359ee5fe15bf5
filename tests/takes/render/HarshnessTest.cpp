// Harshness control: how far steady tones across the band come down, the calls that
// leave the voice as it is, and ranges and in-place calls against a whole-buffer call.
#include "takes/render/Harshness.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

std::vector<float> sine (double hz, double rate, double seconds, float gain = 0.3f)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = gain * (float) std::sin (twoPi * hz * (double) i / rate);
    return x;
}

double rmsDb (const std::vector<float>& x, double rate, double from, double to)
{
    double sum = 0.0;
    const auto a = (size_t) (from * rate), b = (size_t) (to * rate);
    for (size_t i = a; i < b; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (b - a) + 1.0e-30);
}

// A sung-like tone: a 220 Hz harmonic series falling 6 dB an octave, its harmonics
// around 3.5 kHz ringing 12 dB louder, a breath of noise, and a gap of silence in the
// middle, so that every frame of a range sees different material.
std::vector<float> harshVoice (double rate, double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate));
    std::minstd_rand random (7);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        if (t > 0.6 && t < 0.7)
            continue;
        double v = 0.0;
        for (int h = 1; h * 220.0 < 0.45 * rate; ++h)
        {
            const double hz = h * 220.0;
            const double ring = std::abs (hz - 3500.0) < 300.0 ? 4.0 : 1.0;
            v += ring * std::sin (twoPi * hz * t + h) / h;
        }
        const double noise = (double) random() / (double) std::minstd_rand::max() - 0.5;
        x[i] = (float) (0.1 * v + 0.01 * noise);
    }
    return x;
}

std::vector<float> processed (const std::vector<float>& in, double rate, float amount, juce::Range<long long> range = {},
                              harshness::Stats* stats = nullptr)
{
    std::vector<float> out (in.size(), 9.0f);
    harshness::process (in.data(), out.data(), (int) in.size(), rate, amount, range, stats);
    return out;
}

// Steady tones at amount 1 (and one at 0.5): the full cap between 2 and 10 kHz, half of
// it at 1750 and 11000 Hz where the weight is 0.5, nothing outside 1.5 … 12 kHz.
TEST (Harshness, SteadyTonesComeDownByTheirWeightedCap)
{
    struct Case
    {
        double rate, hz;
        float amount;
        double changeDb, tolerance;
    };
    const Case cases[] = {
        { 48000.0, 3000.0, 1.0f, -12.0, 1.5 },
        { 44100.0, 3000.0, 1.0f, -12.0, 1.5 },
        { 48000.0, 3000.0, 0.5f, -6.0, 1.0 },
        { 48000.0, 1750.0, 1.0f, -6.0, 1.0 },
        { 48000.0, 11000.0, 1.0f, -6.0, 1.0 },
        { 48000.0, 1000.0, 1.0f, 0.0, 0.05 },
        { 48000.0, 14000.0, 1.0f, 0.0, 0.05 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz at " + juce::String (c.rate) + " Hz, amount " + juce::String (c.amount));
        const auto in = sine (c.hz, c.rate, 1.0);
        harshness::Stats stats;
        const auto out = processed (in, c.rate, c.amount, {}, &stats);
        const double change = rmsDb (out, c.rate, 0.3, 0.7) - rmsDb (in, c.rate, 0.3, 0.7);
        EXPECT_NEAR (change, c.changeDb, c.tolerance);
        // No bin is ever pulled down further than the cap times the amount.
        EXPECT_LE (stats.maxReductionDb, 12.0f * c.amount + 1.0e-4f);
        if (c.changeDb < 0.0)
        {
            EXPECT_GE (stats.maxReductionDb, -c.changeDb - c.tolerance);
            EXPECT_GT (stats.reducedSeconds, 0.8);
        }
    }
}

// A flat spectrum has no peak standing above its surroundings: white noise keeps its level.
TEST (Harshness, FlatNoiseKeepsItsLevel)
{
    const double rate = 48000.0;
    std::vector<float> in ((size_t) rate);
    std::minstd_rand random (3);
    for (auto& v : in)
        v = 0.2f * ((float) random() / (float) std::minstd_rand::max() - 0.5f);
    harshness::Stats stats;
    const auto out = processed (in, rate, 1.0f, {}, &stats);
    EXPECT_NEAR (rmsDb (out, rate, 0.2, 0.8), rmsDb (in, rate, 0.2, 0.8), 0.5);
}

// No amount, a range that is empty once clipped, or a rate that is no rate: the output is
// the input sample for sample, in place and not.
TEST (Harshness, CallsThatLeaveTheVoiceAsItIs)
{
    const auto in = harshVoice (48000.0, 0.5);
    const auto n = (long long) in.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        double rate;
        float amount;
        juce::Range<long long> range;
    };
    const Case cases[] = {
        { "amount 0", 48000.0, 0.0f, {} },
        { "negative amount", 48000.0, -1.0f, {} },
        { "NaN amount", 48000.0, nan, {} },
        { "range past the end", 48000.0, 1.0f, { n + 10, n + 20 } },
        { "range before the start", 48000.0, 1.0f, { -20, -10 } },
        { "rate 0", 0.0, 1.0f, {} },
        { "negative rate", -48000.0, 1.0f, {} },
        { "NaN rate", (double) nan, 1.0f, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harshness::Stats stats { 5.0f, 5.0 };
        EXPECT_EQ (processed (in, c.rate, c.amount, c.range, &stats), in);
        EXPECT_EQ (stats.maxReductionDb, 0.0f);
        EXPECT_EQ (stats.reducedSeconds, 0.0);
        auto inPlace = in;
        harshness::process (inPlace.data(), inPlace.data(), (int) n, c.rate, c.amount, c.range, nullptr);
        EXPECT_EQ (inPlace, in);
    }
}

TEST (Harshness, ZeroSamplesWritesNothingButClearsTheStats)
{
    const float in[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float out[4] = { 7.0f, 7.0f, 7.0f, 7.0f };
    harshness::Stats stats { 5.0f, 5.0 };
    for (int count : { 0, -3 })
    {
        harshness::process (in, out, count, 48000.0, 1.0f, {}, &stats);
        for (float v : out)
            EXPECT_EQ (v, 7.0f);
        EXPECT_EQ (stats.maxReductionDb, 0.0f);
        EXPECT_EQ (stats.reducedSeconds, 0.0);
    }
}

TEST (Harshness, SilenceStaysSilent)
{
    const std::vector<float> in (30000, 0.0f);
    harshness::Stats stats;
    EXPECT_EQ (processed (in, 48000.0, 1.0f, {}, &stats), in);
    EXPECT_EQ (stats.maxReductionDb, 0.0f);
    EXPECT_EQ (stats.reducedSeconds, 0.0);
}

// A patch render processes a range: outside it the input comes through bit for bit,
// inside it the samples equal those of a whole-buffer call, whatever the range's
// alignment with the frames, near either end or clipped to the buffer.
TEST (Harshness, RangeMatchesTheWholeBufferCallInsideAndKeepsTheInputOutside)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        const auto in = harshVoice (rate, 1.5);
        const auto n = (long long) in.size();
        const auto whole = processed (in, rate, 0.8f);
        ASSERT_NE (whole, in);
        const juce::Range<long long> ranges[] = {
            { 0, n },
            { 12345, 23456 },
            { 1024 * 10, 1024 * 12 },
            { 28000, 36000 },   // across the silent gap at 48 kHz
            { n - 777, n },
            { n - 100, n + 5000 },
            { -500, 3000 },
            { 40000, 40001 },
        };
        for (const auto& range : ranges)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, range " + juce::String (range.getStart()) + " … " + juce::String (range.getEnd()));
            const auto start = std::max (0LL, range.getStart()), end = std::min (n, range.getEnd());
            for (bool inPlace : { false, true })
            {
                auto out = in;
                if (inPlace)
                    harshness::process (out.data(), out.data(), (int) n, rate, 0.8f, range, nullptr);
                else
                    out = processed (in, rate, 0.8f, range);
                long long outsideDiffer = 0, insideDiffer = 0;
                for (long long i = 0; i < n; ++i)
                {
                    if (i >= start && i < end)
                        insideDiffer += out[(size_t) i] != whole[(size_t) i];
                    else
                        outsideDiffer += out[(size_t) i] != in[(size_t) i];
                }
                EXPECT_EQ (outsideDiffer, 0) << (inPlace ? "in place" : "out of place");
                EXPECT_EQ (insideDiffer, 0) << (inPlace ? "in place" : "out of place");
            }
        }
    }
}

TEST (Harshness, InPlaceEqualsOutOfPlace)
{
    const auto in = harshVoice (44100.0, 1.0);
    harshness::Stats apart, inPlace;
    const auto out = processed (in, 44100.0, 1.0f, {}, &apart);
    auto buffer = in;
    harshness::process (buffer.data(), buffer.data(), (int) buffer.size(), 44100.0, 1.0f, {}, &inPlace);
    EXPECT_EQ (buffer, out);
    EXPECT_EQ (apart.maxReductionDb, inPlace.maxReductionDb);
    EXPECT_EQ (apart.reducedSeconds, inPlace.reducedSeconds);
    EXPECT_GT (apart.maxReductionDb, 1.0f);   // the ringing harmonics were reduced
}

// A call over more than a million samples, which works a stretch at a time, equals the
// voice processed in short ranges, in place or not.
TEST (Harshness, ALongCallEqualsItsShortRanges)
{
    const double rate = 44100.0;
    const auto in = harshVoice (rate, 26.0);
    const auto n = (long long) in.size();
    ASSERT_GT (n, 1 << 20);
    const auto whole = processed (in, rate, 1.0f);
    auto inPlace = in;
    harshness::process (inPlace.data(), inPlace.data(), (int) n, rate, 1.0f, {});
    EXPECT_EQ (inPlace, whole);

    auto pieces = in;
    const auto piece = (long long) (5.0 * rate);
    for (long long from = 0; from < n; from += piece)
    {
        const auto to = std::min (n, from + piece);
        const auto part = processed (in, rate, 1.0f, { from, to });
        std::copy (part.begin() + from, part.begin() + to, pieces.begin() + from);
    }
    EXPECT_EQ (pieces, whole);
}

// The renders call it from several workers at once, on different buffers and rates.
TEST (Harshness, ConcurrentCallsGiveTheSerialResults)
{
    const double rates[] = { 48000.0, 44100.0, 48000.0, 32000.0 };
    std::vector<std::vector<float>> inputs, serial, parallel (4);
    for (double rate : rates)
    {
        inputs.push_back (harshVoice (rate, 1.0));
        serial.push_back (processed (inputs.back(), rate, 1.0f));
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back ([&, i] { parallel[i] = processed (inputs[i], rates[i], 1.0f); });
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (parallel[i], serial[i]) << "call " << i;
}

// The harshness resynthesis and the offline tuner rely on the framework's inverse
// transform carrying the 1/N scale: a forward then inverse real transform gives the input
// back, for every frame size they use (orders 8 to 14).
TEST (Harshness, FftRoundTripHasScaleOne)
{
    std::minstd_rand random (11);
    for (int order = 8; order <= 14; ++order)
    {
        SCOPED_TRACE ("order " + juce::String (order));
        const int size = 1 << order;
        std::vector<float> x ((size_t) size), data ((size_t) (2 * size), 0.0f);
        for (auto& v : x)
            v = (float) random() / (float) std::minstd_rand::max() - 0.5f;
        std::copy (x.begin(), x.end(), data.begin());
        juce::dsp::FFT fft (order);
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        float worst = 0.0f;
        for (int i = 0; i < size; ++i)
            worst = std::max (worst, std::abs (data[(size_t) i] - x[(size_t) i]));
        EXPECT_LT (worst, 1.0e-4f);
    }
}
} // namespace
