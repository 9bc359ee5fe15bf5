// The vocal clean-up's time-domain repairs on small made signals: which impulses are
// clicks and how they are filled, which low bursts are plosives and how far their band
// comes down, which unvoiced stretches are breaths and how they are lowered.
#include "takes/render/CleanupStages.h"
#include "support/CleanupSignals.h"
#include "support/SungLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

// At 48 kHz: the 10 ms window of the click search and the rim it never touches.
constexpr int W = 480;
constexpr int rim = W + 32;

std::vector<float> quietSinging (double seconds)
{
    return zorvatest::sungLine ({ { 64.0, seconds } }, rate, 0.15, 10, 0.05);
}

// ---------------------------------------------------------------------------------------
// Clicks

struct Impulse
{
    int at;
    float height;
};

struct ClickRun
{
    std::vector<float> clean, input, output;
    int count = 0;
};

ClickRun declicked (const std::vector<float>& clean, const std::vector<Impulse>& impulses)
{
    ClickRun r;
    r.clean = clean;
    r.input = clean;
    for (const auto& i : impulses)
        r.input[(size_t) i.at] += i.height;
    r.output = r.input;
    r.count = vocalcleanup::declick (r.output.data(), (int) r.output.size(), rate);
    return r;
}

bool unchanged (const ClickRun& r, int from, int to)
{
    for (int i = std::max (from, 0); i < std::min (to, (int) r.input.size()); ++i)
        if (std::memcmp (&r.input[(size_t) i], &r.output[(size_t) i], sizeof (float)) != 0)
            return false;
    return true;
}

TEST (CleanupRepairs, OneSampleClickInQuietSingingIsFilledFromTheVoiceAndCountedOnce)
{
    const int at = 24000;
    const auto r = declicked (quietSinging (1.0), { { at, 0.3f } });
    EXPECT_EQ (r.count, 1);
    // The gap runs from 5 samples before the impulse to 4 after the end of its second difference.
    EXPECT_TRUE (unchanged (r, 0, at - 5));
    EXPECT_TRUE (unchanged (r, at + 6, (int) r.input.size()));
    float worst = 0.0f;
    for (int i = at - 5; i < at + 6; ++i)
        worst = std::max (worst, std::abs (r.output[(size_t) i] - r.clean[(size_t) i]));
    // The predictor comes from only 10 ms on each side: a few per cent of the impulse is left.
    EXPECT_LT (worst, 0.015f) << "the filled gap strays from the clean voice";
}

TEST (CleanupRepairs, ClickNextToAnotherWithin10msIsLeftAlone)
{
    const int at = 24000;
    struct Case
    {
        const char* name;
        std::vector<Impulse> neighbours;
        bool repaired;   // the impulse at `at`
        int count;
    };
    const Case cases[] = {
        { "alone", {}, true, 1 },
        { "4x louder 5 ms later", { { at + 240, 0.4f } }, false, 1 },
        { "4x louder 5 ms earlier", { { at - 240, 0.4f } }, false, 1 },
        { "as loud 5 ms later: neither is a lone click", { { at + 240, 0.1f } }, false, 0 },
        { "4x louder 15 ms later", { { at + 720, 0.4f } }, true, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto impulses = c.neighbours;
        impulses.push_back ({ at, 0.1f });
        const auto r = declicked (quietSinging (1.0), impulses);
        EXPECT_EQ (r.count, c.count);
        if (c.repaired)
        {
            EXPECT_NEAR (r.output[(size_t) at], r.clean[(size_t) at], 0.015f);
        }
        else
        {
            EXPECT_TRUE (unchanged (r, at - 40, at + 40));
        }
    }
}

TEST (CleanupRepairs, BurstLongerThan2msIsNoClick)
{
    // A loud spike and smaller ones every 30 samples (closer than 1 ms, so one burst):
    // the burst lasts from the first spike to two samples past the last one.
    const int at = 24000;
    struct Case
    {
        const char* name;
        std::vector<int> later;
        int count;
    };
    const Case cases[] = {
        { "92 samples (1.9 ms)", { 30, 60, 90 }, 1 },
        { "98 samples (2.04 ms)", { 30, 60, 90, 96 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Impulse> impulses { { at, 0.3f } };
        for (int offset : c.later)
            impulses.push_back ({ at + offset, 0.1f });
        const auto r = declicked (quietSinging (1.0), impulses);
        EXPECT_EQ (r.count, c.count);
        if (c.count == 0)
        {
            EXPECT_TRUE (unchanged (r, 0, (int) r.input.size()));
        }
        else
        {
            EXPECT_NEAR (r.output[(size_t) at], r.clean[(size_t) at], 0.05f);
        }
    }
}

TEST (CleanupRepairs, ClicksNearTheEndsNeverChangeTheRim)
{
    const int n = 48000, last = n - rim;
    struct Case
    {
        const char* name;
        std::vector<Impulse> impulses;
        bool repaired;   // the first impulse was filled in
        int count;
    };
    const Case cases[] = {
        { "inside the first rim", { { rim - 3, 0.3f } }, false, 0 },
        { "first scanned sample", { { rim + 1, 0.3f } }, true, 1 },
        { "just before the end of the scan", { { last - 2, 0.3f } }, true, 1 },
        { "inside the last rim", { { last + 1, 0.3f } }, false, 0 },
        // The small impulse starts the burst at the last scanned sample, the loud one after it
        // moves the gap's start past the scan's end: the gap is empty and nothing is counted.
        { "gap pushed past the scan", { { last - 1, 0.05f }, { last + 5, 0.5f } }, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = declicked (quietSinging ((double) n / rate), c.impulses);
        EXPECT_EQ (r.count, c.count);
        EXPECT_TRUE (unchanged (r, 0, rim));
        EXPECT_TRUE (unchanged (r, last, n));
        const int at = c.impulses.front().at;
        if (c.repaired)
        {
            EXPECT_NEAR (r.output[(size_t) at], r.clean[(size_t) at], 0.015f);
        }
        else
        {
            EXPECT_TRUE (unchanged (r, 0, n));
        }
    }
}

// With finite samples the system of a gap is always positive definite (the predictor
// starts with 1, so every Cholesky pivot is at least 1: not even digital silence gets
// below it). Only a sample that is not finite brings the pivot down to 1e-12 or less:
// here an infinite sample inside the 10 ms after the gap (past the click's level and
// surround windows, so the click is still found). The repair must then leave the take
// as it was instead of writing what the broken system gives.
TEST (CleanupRepairs, ClickWhoseSystemIsNotPositiveDefiniteIsLeftAsItWas)
{
    const int n = 48000, last = n - rim;
    const int at = last - 5, broken = at + W + 4;
    for (const bool infinite : { false, true })
    {
        SCOPED_TRACE (infinite ? "infinite sample after the gap" : "finite");
        auto clean = quietSinging ((double) n / rate);
        if (infinite)
            clean[(size_t) broken] = std::numeric_limits<float>::infinity();
        const auto r = declicked (clean, { { at, 0.3f } });
        EXPECT_EQ (r.count, infinite ? 0 : 1);
        for (int i = at - 10; i < last; ++i)
            EXPECT_TRUE (std::isfinite (r.output[(size_t) i])) << i;
        EXPECT_EQ (unchanged (r, 0, n), infinite);
    }
}

// ---------------------------------------------------------------------------------------
// Plosives

// Adds a sine burst: `seconds` long, rising over `attack` seconds, then falling by e every
// `decay` seconds (0: steady). A hard start has energy in every band, and the band filter
// run backwards spreads it before the start.
void addBurst (std::vector<float>& x, double startSeconds, double hz, double amplitude, double decay, double seconds,
               double attack = 0.003)
{
    const auto start = (size_t) (startSeconds * rate);
    for (size_t k = 0; k < (size_t) (seconds * rate) && start + k < x.size(); ++k)
    {
        const double t = (double) k / rate;
        const double rise = attack > 0.0 ? std::min (1.0, t / attack) : 1.0;
        x[start + k] += (float) (amplitude * rise * (decay > 0.0 ? std::exp (-t / decay) : 1.0) * std::sin (twoPi * hz * t));
    }
}

TEST (CleanupRepairs, PlosiveKeepsAQuarterOfItsLowBand)
{
    auto input = zorvatest::sungLine ({ { 64.0, 1.0 } }, rate, 0.15, 10, 0.05);
    const double start = 0.5;
    addBurst (input, start, 100.0, 0.3, 0.04, 0.15);
    auto output = input;
    EXPECT_EQ (vocalcleanup::deplosive (output.data(), (int) output.size(), rate), 1);

    const auto low = zorvatest::lowBand150 (input, rate);
    // Over the burst's first 25 ms the weight is 1: what is left of the band is
    // 1 − 0.74881136 = 0.2512 (−12 dB) of it; the rest of the signal stays.
    const auto from = (size_t) (start * rate), to = (size_t) ((start + 0.025) * rate);
    for (size_t i = from; i < to; ++i)
    {
        const double rest = (double) input[i] - low[i];
        EXPECT_NEAR ((double) output[i] - rest, 0.25118864 * low[i], 2.0e-6) << i;
    }
    // Elsewhere the weight never goes above 1, and far from the burst nothing changes.
    for (size_t i = 0; i < input.size(); ++i)
    {
        if (std::abs (low[i]) > 1.0e-3f)
        {
            EXPECT_LE (((double) input[i] - output[i]) / low[i], 0.74881136 + 1.0e-4) << i;
        }
        if (i < (size_t) ((start - 0.02) * rate) || i > (size_t) ((start + 0.2) * rate))
        {
            ASSERT_EQ (input[i], output[i]) << i;
        }
    }
}

TEST (CleanupRepairs, PlosivesAreLookedForOnlyWhereTheyCanBeJudged)
{
    constexpr double seconds = 0.6;   // 300 blocks of 2 ms
    const double blockSeconds = 0.002;
    struct Case
    {
        const char* name;
        double start, hz, amplitude, decay, length;
        int count;
    };
    const Case cases[] = {
        { "onset at block 30", 30 * blockSeconds, 100.0, 0.3, 0.04, 0.15, 1 },
        { "onset at block 10, before the scan starts", 10 * blockSeconds, 100.0, 0.3, 0.04, 0.15, 0 },
        { "onset 60 blocks before the end", (300 - 60) * blockSeconds, 100.0, 0.3, 0.04, 0.15, 1 },
        { "onset 36 blocks before the end, after the scan stops", (300 - 36) * blockSeconds, 100.0, 0.3, 0.04, 0.15, 0 },
        { "steady for 60 ms, then gone", 0.1, 100.0, 0.3, 0.0, 0.06, 1 },
        { "steady for 200 ms: no 15 dB fall within 40 blocks", 0.1, 100.0, 0.3, 0.0, 0.2, 0 },
        { "300 Hz: most of its energy above the band", 0.1, 300.0, 0.3, 0.04, 0.15, 0 },
        { "below -45 dB", 0.1, 100.0, 0.005, 0.04, 0.15, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto input = zorvatest::sungLine ({ { 64.0, seconds } }, rate, 0.15, 10, 0.02);
        addBurst (input, c.start, c.hz, c.amplitude, c.decay, c.length);
        auto output = input;
        EXPECT_EQ (vocalcleanup::deplosive (output.data(), (int) output.size(), rate), c.count);
        if (c.count == 0)
        {
            EXPECT_EQ (output, input);
        }
    }
}

TEST (CleanupRepairs, TwoBurstsWithin11BlocksOfOneEndCountOnce)
{
    // A quiet 16 ms burst over blocks 100 … 107, then a loud one (20 dB up, so it rises
    // 15 dB over the first) of 6 ms. Starting at block 113 it lies within 11 blocks of
    // the first one's end and is not looked at; at block 133 it is a plosive of its own.
    struct Case
    {
        int secondBlock;
        int count;
    };
    for (const auto& c : { Case { 113, 1 }, Case { 133, 2 } })
    {
        SCOPED_TRACE (c.secondBlock);
        std::vector<float> input ((size_t) (0.6 * rate), 0.0f);
        addBurst (input, 100 * 0.002, 100.0, 0.03, 0.0, 0.016, 0.0);
        addBurst (input, c.secondBlock * 0.002, 100.0, 0.3, 0.0, 0.006, 0.0);
        auto output = input;
        EXPECT_EQ (vocalcleanup::deplosive (output.data(), (int) output.size(), rate), c.count);
    }
}

TEST (CleanupRepairs, TooLittleMaterialChangesNothing)
{
    // Clicks need a scan range between the two rims, plosives 64 blocks of 2 ms.
    for (const auto& [n, count] : { std::pair { 2 * rim, 0 }, std::pair { 2 * rim + 20, 1 } })
    {
        SCOPED_TRACE (n);
        const auto r = declicked (quietSinging ((double) n / rate), { { rim + 8, 0.3f } });
        EXPECT_EQ (r.count, count);
    }
    for (const auto& [blocks, count] : { std::pair { 63, 0 }, std::pair { 64, 1 } })
    {
        SCOPED_TRACE (blocks);
        std::vector<float> input ((size_t) blocks * 96, 0.0f);
        addBurst (input, 16 * 0.002, 100.0, 0.3, 0.01, 0.05);
        auto output = input;
        EXPECT_EQ (vocalcleanup::deplosive (output.data(), (int) output.size(), rate), count);
    }
    std::vector<float> none;
    EXPECT_EQ (vocalcleanup::declick (none.data(), 0, rate), 0);
    EXPECT_EQ (vocalcleanup::deplosive (none.data(), 0, rate), 0);
    auto x = quietSinging (0.5);
    const auto before = x;
    EXPECT_EQ (vocalcleanup::declick (x.data(), (int) x.size(), 0.0), 0);
    EXPECT_EQ (vocalcleanup::deplosive (x.data(), (int) x.size(), 0.0), 0);
    EXPECT_EQ (x, before);
}

// ---------------------------------------------------------------------------------------
// Breaths

// 40 sines between two frequencies with random phases, scaled to an RMS level.
void addBand (std::vector<float>& x, double from, double to, double loHz, double hiHz, double rmsDb, unsigned seed)
{
    std::minstd_rand random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> hz, phase;
    for (int k = 0; k < 40; ++k)
    {
        hz.push_back (loHz + (hiHz - loHz) * unit (random));
        phase.push_back (twoPi * unit (random));
    }
    const double amplitude = std::pow (10.0, rmsDb / 20.0) * std::sqrt (2.0 / 40.0);
    for (auto i = (size_t) (from * rate); i < (size_t) (to * rate) && i < x.size(); ++i)
    {
        double v = 0.0;
        for (size_t k = 0; k < hz.size(); ++k)
            v += std::sin (twoPi * hz[k] * (double) i / rate + phase[k]);
        x[i] += (float) (amplitude * v);
    }
}

// Three seconds: sung (frames at −20 dB) until 0.5 s and from 2.5 s, unvoiced between,
// with a band of noise whose frames from 0.8 s on carry `frameDb` for `seconds` (the noise
// itself starts 50 ms before them and ends 50 ms after, so that the ramps have something
// to act on); the other unvoiced frames are at −199 dB, below every threshold.
struct BreathScene
{
    std::vector<float> input;
    pitchanalysis::Result analysis;
};

BreathScene breathScene (double seconds, double loHz, double hiHz, double rmsDb, float frameDb)
{
    BreathScene scene;
    scene.input.assign ((size_t) (3.0 * rate), 0.0f);
    for (size_t i = 0; i < scene.input.size(); ++i)
        if (i < (size_t) (0.5 * rate) || i >= (size_t) (2.5 * rate))
            scene.input[i] = (float) (0.14 * std::sin (twoPi * 220.0 * (double) i / rate));
    addBand (scene.input, 0.75, 0.85 + seconds, loHz, hiHz, rmsDb, 11);

    scene.analysis.sampleRate = rate;
    scene.analysis.frames.resize (1200);
    const auto breathEnd = 320 + (size_t) std::lround (seconds / 0.0025);
    for (size_t k = 0; k < scene.analysis.frames.size(); ++k)
    {
        auto& f = scene.analysis.frames[k];
        if (k < 200 || k >= 1000)
            f = { 220.0f, 0.9f, -20.0f };
        else
            f = { 0.0f, 0.0f, k >= 320 && k < breathEnd ? frameDb : -199.0f };
    }
    return scene;
}

int lowered (const BreathScene& scene, std::vector<float>& output, float breathDb, float noiseDb)
{
    output = scene.input;
    return vocalcleanup::lowerBreaths (output.data(), (int) output.size(), rate, scene.analysis, breathDb, noiseDb);
}

TEST (CleanupRepairs, BreathAtMinus20dBIsATenthInItsMiddleWith15msRamps)
{
    const auto scene = breathScene (0.3, 600.0, 3400.0, -40.0, -40.0f);
    std::vector<float> output;
    ASSERT_EQ (lowered (scene, output, -20.0f, -70.0f), 1);

    // Loud frames 320 … 439: the span runs 15 ms before the first to 15 ms past the last.
    const int pad = 720, spanStart = 320 * 120 - pad, spanEnd = 440 * 120 + pad;
    const auto gainAt = [&] (int i) { return (double) output[(size_t) i] / scene.input[(size_t) i]; };
    const auto nonZeroNear = [&] (int i)
    {
        while (std::abs (scene.input[(size_t) i]) < 1.0e-3f)
            ++i;
        return i;
    };
    for (int i = spanStart + pad; i < spanEnd - pad; i += 97)
    {
        if (std::abs (scene.input[(size_t) i]) > 1.0e-3f)
        {
            EXPECT_NEAR (gainAt (i), 0.1, 1.0e-5) << i;
        }
    }
    for (const double w : { 0.25, 0.5, 0.75 })
    {
        const int rising = nonZeroNear (spanStart + (int) (w * pad));
        EXPECT_NEAR (gainAt (rising), 1.0 - 0.9 * (rising - spanStart) / (double) pad, 1.0e-5);
        const int falling = nonZeroNear (spanEnd - (int) (w * pad));
        EXPECT_NEAR (gainAt (falling), 1.0 - 0.9 * (spanEnd - falling) / (double) pad, 1.0e-5);
    }
    for (size_t i = 0; i < output.size(); ++i)
    {
        if ((int) i < spanStart || (int) i >= spanEnd)
        {
            ASSERT_EQ (output[i], scene.input[i]) << i;
        }
    }
}

TEST (CleanupRepairs, OnlyBreathLikeUnvoicedStretchesAreLowered)
{
    struct Case
    {
        const char* name;
        double seconds, loHz, hiHz, rmsDb;
        int count;
    };
    // The voice's median frame level is −20 dB, so the ceiling is −26 dB.
    const Case cases[] = {
        { "0.3 s breath", 0.3, 600.0, 3400.0, -40.0, 1 },
        { "0.15 s", 0.15, 600.0, 3400.0, -40.0, 1 },
        { "0.95 s", 0.95, 600.0, 3400.0, -40.0, 1 },
        { "0.1 s: too short", 0.1, 600.0, 3400.0, -40.0, 0 },
        { "1.2 s: too long", 1.2, 600.0, 3400.0, -40.0, 0 },
        { "at -28 dB, under the ceiling", 0.3, 600.0, 3400.0, -28.0, 1 },
        { "at -24 dB, over the ceiling", 0.3, 600.0, 3400.0, -24.0, 0 },
        { "hiss at 6-9 kHz: centroid above 4500 Hz", 0.3, 6000.0, 9000.0, -40.0, 0 },
        { "hum at 150-350 Hz: centroid below 500 Hz", 0.3, 150.0, 350.0, -40.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scene = breathScene (c.seconds, c.loHz, c.hiHz, c.rmsDb, -40.0f);
        std::vector<float> output;
        EXPECT_EQ (lowered (scene, output, -20.0f, -70.0f), c.count);
        EXPECT_EQ (output == scene.input, c.count == 0);
    }
}

TEST (CleanupRepairs, BreathCandidatesStart12dBOverTheNoiseFloor)
{
    struct Case
    {
        float noiseDb, frameDb;
        int count;
    };
    const Case cases[] = {
        { -200.0f, -188.0f, 1 },   // no floor found: every frame of −188 dB or more
        { -200.0f, -188.5f, 0 },
        { -70.0f, -58.0f, 1 },
        { -70.0f, -59.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.noiseDb) + " / " + juce::String (c.frameDb));
        const auto scene = breathScene (0.3, 600.0, 3400.0, -40.0, c.frameDb);
        std::vector<float> output;
        EXPECT_EQ (lowered (scene, output, -20.0f, c.noiseDb), c.count);
    }
}

TEST (CleanupRepairs, QuietGapsInsideABreathAreBridgedUntil12FramesPass)
{
    // Two loud halves of 0.15 s each with quiet frames between them: 11 quiet frames
    // (the loud frames 30 ms apart) make one breath, 12 end the first one.
    for (const auto& [quiet, count] : { std::pair { 11, 1 }, std::pair { 12, 2 } })
    {
        SCOPED_TRACE (quiet);
        auto scene = breathScene (0.3 + quiet * 0.0025, 600.0, 3400.0, -40.0, -40.0f);
        for (int k = 380; k < 380 + quiet; ++k)
            scene.analysis.frames[(size_t) k].levelDb = -199.0f;
        std::vector<float> output;
        EXPECT_EQ (lowered (scene, output, -20.0f, -70.0f), count);
    }
}

TEST (CleanupRepairs, NoBreathsWithoutAVoicedFrame)
{
    auto scene = breathScene (0.3, 600.0, 3400.0, -40.0, -40.0f);
    std::vector<float> output;
    auto unvoiced = scene;
    for (auto& f : unvoiced.analysis.frames)
        f.hz = 0.0f;
    EXPECT_EQ (lowered (unvoiced, output, -20.0f, -70.0f), 0);
    EXPECT_EQ (output, scene.input);
    auto empty = scene;
    empty.analysis.sampleRate = 0.0;
    EXPECT_EQ (lowered (empty, output, -20.0f, -70.0f), 0);
    EXPECT_EQ (output, scene.input);
}
} // namespace
