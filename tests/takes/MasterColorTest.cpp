// The song-colour processor: pass-through when off, mono kept, the warm tone curve, the
// amount's scaling, the band compressors, and what design() and clearState() keep.
#include <gtest/gtest.h>

#include "support/AllocCounter.h"
#include "takes/MasterColor.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

mastercolor::Processor processorFor (int preset, float amount, float inputLufs = -14.0f)
{
    mastercolor::Processor p;
    p.sampleRate = rate;
    p.settings.preset = preset;
    p.settings.amount = amount;
    p.inputLufs = inputLufs;
    p.design();
    p.clearState();
    return p;
}

void run (mastercolor::Processor& p, std::vector<float>& left, std::vector<float>& right)
{
    for (size_t start = 0; start < left.size(); start += block)
    {
        const int n = (int) std::min<size_t> (block, left.size() - start);
        p.process (left.data() + start, right.data() + start, n);
    }
}

std::vector<float> noise (size_t count, float amplitude, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (count);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

std::vector<float> sine (double hz, double amplitude, size_t count)
{
    std::vector<float> v (count);
    for (size_t i = 0; i < count; ++i)
        v[i] = (float) (amplitude * std::sin (6.283185307179586 * hz * (double) i / rate));
    return v;
}

double rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (v.size() - from));
}

// The level change in dB that the processor gives a steady sine on both channels,
// measured over the second half of a second.
double gainDb (int preset, float amount, double hz, double amplitude)
{
    auto p = processorFor (preset, amount);
    const auto in = sine (hz, amplitude, (size_t) rate);
    auto left = in, right = in;
    run (p, left, right);
    return 20.0 * std::log10 (rms (left, in.size() / 2) / rms (in, in.size() / 2));
}
} // namespace

TEST (MasterColor, OffOrAmountZeroLeavesTheAudioUntouched)
{
    struct Case
    {
        int preset;
        float amount;
    };
    for (const auto c : { Case { 0, 60.0f }, Case { 0, 100.0f }, Case { 1, 0.0f }, Case { 3, 0.0f }, Case { 4, -5.0f } })
    {
        auto p = processorFor (c.preset, c.amount);
        const auto inL = noise (4096, 0.9f, 1), inR = noise (4096, 0.9f, 2);
        auto left = inL, right = inR;
        run (p, left, right);
        EXPECT_EQ (left, inL) << c.preset << " " << c.amount;
        EXPECT_EQ (right, inR) << c.preset << " " << c.amount;
    }

    // A processor that was on and is designed again as off passes audio through too.
    auto p = processorFor (2, 100.0f);
    p.settings.preset = 0;
    p.design();
    const auto in = noise (1024, 0.5f, 3);
    auto left = in, right = in;
    run (p, left, right);
    EXPECT_EQ (left, in);
}

TEST (MasterColor, AMonoMixStaysMonoUnderEveryPreset)
{
    for (int preset = 1; preset <= 5; ++preset)
    {
        auto p = processorFor (preset, 100.0f);
        // Loud enough to drive the saturation and every band compressor.
        const auto in = noise (24000, 0.8f, (unsigned) preset);
        auto left = in, right = in;
        run (p, left, right);
        EXPECT_EQ (left, right) << "preset " << preset;
        EXPECT_NE (left, in) << "preset " << preset;
    }
}

TEST (MasterColor, WarmShapesTheToneOfAQuietSignalByTheAmount)
{
    // Far below every threshold, warm acts as its EQ only (the saturation has slope 1
    // at zero, the crossover bands sum flat).
    EXPECT_NEAR (gainDb (1, 100.0f, 60.0, 0.001), 3.5, 0.5);
    EXPECT_NEAR (gainDb (1, 100.0f, 15000.0, 0.001), -3.5, 0.5);
    EXPECT_NEAR (gainDb (1, 100.0f, 1000.0, 0.001), 0.0, 1.0);

    // Half the amount halves the EQ gains in dB.
    for (const double hz : { 60.0, 15000.0 })
        EXPECT_NEAR (gainDb (1, 50.0f, hz, 0.001), gainDb (1, 100.0f, hz, 0.001) / 2.0, 0.2) << hz << " Hz";
}

TEST (MasterColor, OnlyVintageCutsTheDeepLows)
{
    EXPECT_LT (gainDb (3, 100.0f, 15.0, 0.001), -10.0);
    // Its high-pass is not scaled by the amount.
    EXPECT_LT (gainDb (3, 10.0f, 15.0, 0.001), -10.0);
    for (const int preset : { 1, 2, 4, 5 })
        EXPECT_GT (gainDb (preset, 100.0f, 15.0, 0.001), -2.0) << "preset " << preset;   // bright: its -1.5 dB shelf
}

TEST (MasterColor, TheWidthScalesTheSidesByTheAmount)
{
    // A quiet 1 kHz tone, three times as loud on the left as on the right: side against
    // mid is 1/2 before and the preset's width (moved towards 1 by the amount) after.
    struct Case
    {
        int preset;
        float amount;
        double width;
    };
    for (const auto c : { Case { 2, 100.0f, 1.12 }, Case { 2, 50.0f, 1.06 }, Case { 5, 100.0f, 1.18 },
                          Case { 3, 100.0f, 0.9 }, Case { 3, 50.0f, 0.95 }, Case { 1, 100.0f, 1.0 } })
    {
        auto p = processorFor (c.preset, c.amount);
        const auto tone = sine (1000.0, 0.001, (size_t) rate);
        auto left = tone, right = tone;
        for (size_t i = 0; i < tone.size(); ++i)
            right[i] = tone[i] / 3.0f;
        run (p, left, right);
        std::vector<float> mid (tone.size()), side (tone.size());
        for (size_t i = 0; i < tone.size(); ++i)
        {
            mid[i] = (left[i] + right[i]) * 0.5f;
            side[i] = (left[i] - right[i]) * 0.5f;
        }
        const size_t from = tone.size() / 2;
        EXPECT_NEAR (rms (side, from) / rms (mid, from) * 2.0, c.width, 0.002) << c.preset << " at " << c.amount;
    }
}

TEST (MasterColor, ALoudSignalGetsLessGainThanAQuietOne)
{
    for (int preset = 1; preset <= 5; ++preset)
        for (const double hz : { 100.0, 1000.0, 8000.0 })
        {
            const double quiet = gainDb (preset, 100.0f, hz, 0.001);
            const double loud = gainDb (preset, 100.0f, hz, 0.7);
            EXPECT_LT (loud, quiet - 1.0) << "preset " << preset << " at " << hz << " Hz";
        }
}

TEST (MasterColor, ClearStateForgetsEveryFilterAndEnvelope)
{
    const auto loud = noise (48000, 0.9f, 7);
    const auto probe = noise (9600, 0.3f, 8);
    for (int preset = 1; preset <= 5; ++preset)
    {
        auto used = processorFor (preset, 100.0f);
        auto l = loud, r = loud;
        run (used, l, r);
        used.clearState();

        auto fresh = processorFor (preset, 100.0f);
        auto usedL = probe, usedR = probe, freshL = probe, freshR = probe;
        run (used, usedL, usedR);
        run (fresh, freshL, freshR);
        EXPECT_EQ (usedL, freshL) << "preset " << preset;
    }
}

TEST (MasterColor, ADesignKeepsTheStatesSoAKnobMoveDoesNotRestart)
{
    // Designing again with the same settings mid-stream changes nothing at all.
    const auto inL = noise (19200, 0.8f, 11), inR = noise (19200, 0.8f, 12);
    auto straight = processorFor (5, 80.0f);
    auto straightL = inL, straightR = inR;
    run (straight, straightL, straightR);

    auto redesigned = processorFor (5, 80.0f);
    auto l = inL, r = inR;
    const size_t half = inL.size() / 2;
    redesigned.process (l.data(), r.data(), (int) half);
    redesigned.design();
    redesigned.process (l.data() + half, r.data() + half, (int) half);
    EXPECT_EQ (l, straightL);
    EXPECT_EQ (r, straightR);
}

TEST (MasterColor, DesignAndProcessAllocateNothing)
{
    auto p = processorFor (3, 70.0f);
    auto left = noise (block, 0.5f, 21), right = noise (block, 0.5f, 22);
    zorvatest::AllocCounter allocations;
    for (int preset = 1; preset <= 5; ++preset)
    {
        p.settings.preset = preset;
        p.design();
        p.process (left.data(), right.data(), block);
        p.clearState();
    }
    EXPECT_EQ (allocations.count(), 0);
}
