#include <gtest/gtest.h>

#include "dsp/VoiceChain.h"
#include "dsp/VoiceDynamics.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using vocaldsp::VoiceChain;
using vocaldsp::VoiceCompressor;
using vocaldsp::VoiceDeEsser;
using vocaldsp::VoiceGate;
using Params = VoiceChain::Params;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int blockSize = 256;

int samplesOf (double seconds, double fs = rate) { return (int) std::lround (seconds * fs); }

float amplitudeOfDb (double db) { return (float) std::pow (10.0, db / 20.0); }

// A signal whose square never changes (+a, -a, +a, ...), so that every mean-square
// envelope settles exactly on a². It sits at the Nyquist frequency: all "high part".
float steady (float amplitude, int i) { return (i & 1) ? -amplitude : amplitude; }

// A voiced sound without sibilance: a 200 Hz tone with harmonics up to 2 kHz.
float lowVoice (int i)
{
    double x = 0.0;
    for (int h = 1; h <= 10; ++h)
        x += 0.25 / h * std::sin (twoPi * 200.0 * h * i / rate);
    return (float) x;
}

// Runs the gate over n samples of signal(i), setting it up once per block as the chain
// does; calls watch(gate, i, in, out) after every sample.
void runGate (VoiceGate& gate, const Params& p, int n, const std::function<float (int)>& signal,
              const std::function<void (const VoiceGate&, int, float, float)>& watch = {})
{
    for (int i = 0; i < n; ++i)
    {
        if (i % blockSize == 0)
            gate.setup (p);
        const float x = signal (i);
        const float y = gate.processSample (x);
        if (watch)
            watch (gate, i, x, y);
    }
}

// The same for the compressor; returns the last output sample.
float runCompressor (VoiceCompressor& comp, const Params& p, int n, const std::function<float (int)>& signal,
                     const std::function<void (const VoiceCompressor&, int, float, float)>& watch = {})
{
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (i % blockSize == 0)
            comp.setup (p);
        const float x = signal (i);
        y = comp.processSample (x);
        if (watch)
            watch (comp, i, x, y);
    }
    return y;
}

// Runs the de-esser over whole blocks of left (and right, when not empty) in place.
// Returns the largest meter reading of any block.
float runDeEsser (VoiceDeEsser& deEsser, const Params& p, std::vector<float>& left, std::vector<float>* right = nullptr)
{
    float meter = 0.0f;
    for (size_t start = 0; start < left.size(); start += blockSize)
    {
        const int n = (int) std::min<size_t> (blockSize, left.size() - start);
        if (deEsser.setup (p))
            deEsser.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, n);
        meter = std::max (meter, deEsser.deEssPeakDb);
    }
    return meter;
}

// The signal faded in over 50 ms, so that its start brings no broadband click.
std::function<float (int)> fadedIn (std::function<float (int)> signal)
{
    return [signal] (int i)
    {
        const int fade = samplesOf (0.05);
        const double w = i >= fade ? 1.0 : 0.5 - 0.5 * std::cos (3.141592653589793 * i / fade);
        return (float) (w * signal (i));
    };
}

std::vector<float> signalOf (int n, const std::function<float (int)>& signal)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = signal (i);
    return s;
}

float levelDb (float meanSquare) { return 10.0f * std::log10 (std::max (meanSquare, 1.0e-12f)); }
} // namespace

//==============================================================================
// Open above the threshold; between the thresholds it stays open for good; below the
// closing threshold it holds for 70 ms, then fades to the range with 140 ms.
TEST (VoiceGate, HysteresisHoldAndRelease)
{
    VoiceGate gate;
    gate.prepare (rate);
    Params p;   // opens above -54 dB, closes below -58 dB, range -40 dB

    runGate (gate, p, samplesOf (0.5), [] (int i) { return steady (amplitudeOfDb (-20), i); });
    EXPECT_TRUE (gate.gateOpen);
    EXPECT_FLOAT_EQ (gate.gateGain, 1.0f);

    // In the hysteresis band: open indefinitely.
    float lowestGain = 1.0f;
    runGate (gate, p, samplesOf (3.0), [] (int i) { return steady (amplitudeOfDb (-56), i); },
             [&] (const VoiceGate& g, int, float, float) { lowestGain = std::min (lowestGain, g.gateGain); });
    EXPECT_TRUE (gate.gateOpen);
    EXPECT_EQ (lowestGain, 1.0f);

    // Below the closing threshold: from the first sample there, 70 ms at full gain.
    const int hold = samplesOf (0.07);
    int firstBelow = -1, closedAt = -1, lastFullGain = -1;
    std::vector<float> gains;
    runGate (gate, p, samplesOf (1.0), [] (int i) { return steady (amplitudeOfDb (-80), i); },
             [&] (const VoiceGate& g, int i, float, float)
             {
                 if (firstBelow < 0 && levelDb (g.gateEnv) < -58.0f)
                     firstBelow = i;
                 if (closedAt < 0 && ! g.gateOpen)
                     closedAt = i;
                 if (g.gateGain == 1.0f)
                     lastFullGain = i;
                 gains.push_back (g.gateGain);
             });
    ASSERT_GE (firstBelow, 0);
    EXPECT_EQ (closedAt, firstBelow + hold);
    EXPECT_EQ (lastFullGain, closedAt - 1);

    // 140 ms after closing, the fade has covered 1 - 1/e of the way to the range gain.
    const float rangeGain = 0.01f;
    const float expected = rangeGain + (1.0f - rangeGain) * std::exp (-1.0f);
    EXPECT_NEAR (gains[(size_t) (closedAt + samplesOf (0.14))], expected, 0.003f);

    // Closed, it does not reopen inside the hysteresis band ...
    runGate (gate, p, samplesOf (2.0), [] (int i) { return steady (amplitudeOfDb (-56), i); });
    EXPECT_FALSE (gate.gateOpen);
    EXPECT_NEAR (gate.gateGain, rangeGain, 1e-5f);

    // ... only above the opening threshold, quickly (1.5 ms).
    runGate (gate, p, samplesOf (0.03), [] (int i) { return steady (amplitudeOfDb (-50), i); });
    EXPECT_TRUE (gate.gateOpen);
    EXPECT_GT (gate.gateGain, 0.999f);
}

// The gate compares the mean square with bounds kept for the thresholds in force and
// takes the logarithm only near them. Whatever the thresholds do from block to block
// (moved, far out, not a number), every decision is the one the level in dB gives: a
// plain gate that works out the level of every sample follows it to the bit.
TEST (VoiceGate, ThresholdsMovedBetweenBlocksDecideAsTheLevelInDb)
{
    struct PlainGate
    {
        const VoiceGate& settings;   // coefficients and hold, as prepared
        float env = 0.0f, gain = 1.0f;
        bool open = true;
        int holdCounter = 0;

        float process (float x, float openDb, float rangeGain)
        {
            const float e = x * x;
            env += (e - env) * (e > env ? settings.gateEnvAttack : settings.gateEnvRelease);
            const float level = vocaldsp::dynamics::powerDb (std::max (env, 1.0e-12f));
            float target = rangeGain;
            if (level > openDb)
            {
                open = true;
                holdCounter = settings.gateHoldSamples;
                target = 1.0f;
            }
            else if (open)
            {
                if (level >= openDb - 4.0f)
                    target = 1.0f;
                else if (holdCounter >= 1)
                {
                    --holdCounter;
                    target = 1.0f;
                }
                else
                    open = false;
            }
            gain += (target - gain) * (target > gain ? settings.gateOpenCoeff : settings.gateCloseCoeff);
            return x * gain;
        }
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> thresholds { -54.0f, -48.5f, -61.0f, -54.0f, nan, -54.0f, -200.0f, 400.0f, -57.25f };
    VoiceGate gate;
    gate.prepare (rate);
    PlainGate plain { gate };
    Params p;

    // A level sweeping between -75 and -35 dB and back, three times: it crosses every
    // threshold above many times, slowly enough to sit right at each for a while.
    const int n = samplesOf (6.0);
    int decisions = 0;
    for (int i = 0; i < n; ++i)
    {
        if (i % blockSize == 0)
        {
            p.gateThresholdDb = thresholds[(size_t) (i / blockSize / 40) % thresholds.size()];
            gate.setup (p);
        }
        const double phase = std::fmod (3.0 * i / n, 1.0);
        const double db = -75.0 + 40.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
        const float x = steady (amplitudeOfDb (db), i);
        const float y = gate.processSample (x);
        const float want = plain.process (x, p.gateThresholdDb, gate.gateRangeGain);
        ASSERT_EQ (y, want) << "sample " << i << ", threshold " << p.gateThresholdDb;
        ASSERT_EQ (gate.gateOpen, plain.open) << "sample " << i;
        decisions += gate.gateOpen ? 1 : 0;
    }
    EXPECT_GT (decisions, n / 10);
    EXPECT_LT (decisions, n - n / 10) << "the sweep opens and closes the gate";
}

// The compressor's block run gives what it gives sample by sample, to the bit, in
// blocks of any sizes: switched on and off (with the fades between), in every mode,
// above and below the knee, and with the reduction releasing to nothing.
TEST (VoiceCompressor, BlockRunMatchesSampleBySample)
{
    struct Step
    {
        int samples;
        float amount;
        int mode;
        float amplitude;   // of a 200 Hz voice-like tone
    };
    const std::vector<Step> steps { { 9000, 60.0f, 0, 0.8f },  { 5000, 60.0f, 3, 0.05f }, { 3000, 0.0f, 0, 0.8f },
                                    { 700, 80.0f, 2, 0.9f },   { 2500, 1.0f, 1, 0.3f },   { 12000, 100.0f, 1, 0.002f },
                                    { 4000, 50.0f, 2, 1.0f } };
    for (const int size : { 1, 7, 64, 65, 256, 1000 })
    {
        VoiceCompressor bySample, byBlock;
        bySample.prepare (rate);
        byBlock.prepare (rate);
        Params p;
        int t = 0;
        for (const auto& step : steps)
        {
            p.compAmount = step.amount;
            p.compMode = step.mode;
            for (int done = 0; done < step.samples; done += size, t += size)
            {
                const int m = std::min (size, step.samples - done);
                std::vector<float> x ((size_t) m);
                for (int j = 0; j < m; ++j)
                    x[(size_t) j] = step.amplitude * 4.0f * lowVoice (t + j);
                auto y = x;
                bySample.setup (p);
                byBlock.setup (p);
                for (auto& v : x)
                    v = bySample.processSample (v);
                byBlock.processBlock (y.data(), m);
                ASSERT_EQ (y, x) << "blocks of " << size << ", sample " << t;
                ASSERT_EQ (byBlock.compGrDb, bySample.compGrDb);
                ASSERT_EQ (byBlock.compEnv, bySample.compEnv);
            }
        }
        EXPECT_EQ (byBlock.compFade, bySample.compFade);
    }
}

// The de-esser keeps its filter, levels and reduction across blocks: blocks of any
// sizes give the output of one whole block, to the bit.
TEST (VoiceDeEsser, BlockSizesDoNotChangeTheOutput)
{
    // Sibilance bursts over a voiced tone, so that the reduction rises and releases.
    const auto signal = [] (int i)
    {
        const bool burst = (i / samplesOf (0.15)) % 2 == 1;
        return lowVoice (i) * 0.5f + (burst ? steady (0.3f, i) : 0.0f);
    };
    const int n = samplesOf (1.0);
    Params p;
    p.deEssAmount = 80.0f;

    auto run = [&] (const std::vector<int>& sizes)
    {
        VoiceDeEsser deEsser;
        deEsser.prepare (rate);
        auto left = signalOf (n, signal);
        auto right = signalOf (n, [&] (int i) { return 0.5f * signal (i); });
        float largest = 0.0f;
        for (int start = 0, k = 0; start < n; ++k)
        {
            const int m = std::min (sizes[(size_t) k % sizes.size()], n - start);
            deEsser.setup (p);
            deEsser.process (left.data() + start, right.data() + start, m);
            largest = std::max (largest, deEsser.deEssPeakDb);
            start += m;
        }
        left.insert (left.end(), right.begin(), right.end());
        return std::make_pair (left, largest);
    };

    const auto whole = run ({ n });
    ASSERT_GT (whole.second, 3.0f) << "the bursts are reduced";
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7, 256, 1 }, { 4096 }, { 100, 3 } })
    {
        const auto pieces = run (sizes);
        EXPECT_EQ (pieces.first, whole.first) << sizes.size() << " sizes from " << sizes[0];
    }
}

TEST (VoiceGate, ClosedGainFollowsTheRange)
{
    struct Row
    {
        float rangeDb, closedGain;
    };
    const Row rows[] = {
        { 0.0f, 1.0f },      // the howl test: the gate never attenuates
        { 6.0f, 1.0f },      // a positive range counts as 0
        { -40.0f, 0.01f },
        { -60.0f, 0.001f },
        { -99.0f, amplitudeOfDb (-99) },
        { -100.0f, 0.0f },   // from -100 dB on the closed gate mutes
        { -150.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        VoiceGate gate;
        gate.prepare (rate);
        Params p;
        p.gateRangeDb = row.rangeDb;
        bool passedUnchanged = true;
        runGate (gate, p, samplesOf (3.0), [] (int i) { return steady (amplitudeOfDb (-90), i); },
                 [&] (const VoiceGate&, int, float x, float y) { passedUnchanged = passedUnchanged && x == y; });
        EXPECT_FALSE (gate.gateOpen) << row.rangeDb;
        // The glide comes to rest within float resolution of its target.
        EXPECT_NEAR (gate.gateGain, row.closedGain, 1e-3f * row.closedGain + 2e-9f) << row.rangeDb;
        EXPECT_EQ (passedUnchanged, row.closedGain == 1.0f) << row.rangeDb;
    }
}

//==============================================================================
// Settled gain reduction and output gain under a steady level, with the worked numbers:
// ratio' = (ratio x mode multiplier - 1) x amount/50 + 1 (limited to 1..20), amounts
// above 50 lower the threshold by up to 4 dB and raise the make-up by up to 1.5x,
// and a 6 dB soft knee around the threshold.
TEST (VoiceCompressor, SettledReductionWorkedNumbers)
{
    struct Row
    {
        const char* what;
        int mode;
        float amount, ratio, makeupDb, makeupLimitDb;
        float levelOverThresholdDb;   // of the steady input, over the set threshold
        float reductionDb, outputGainDb;
    };
    const Row rows[] = {
        { "Vocal",                  0, 50, 3, 0, 1000, 10, 20.0f / 3.0f, -20.0f / 3.0f },
        { "Soft",                   1, 50, 3, 0, 1000, 10, 10.0f * (1 - 1 / 2.1f), -10.0f * (1 - 1 / 2.1f) },
        { "Punchy",                 2, 50, 3, 0, 1000, 10, 10.0f * (1 - 1 / 3.6f), -10.0f * (1 - 1 / 3.6f) },
        { "Broadcast",              3, 50, 3, 0, 1000, 10, 10.0f * (1 - 1 / 4.2f), -10.0f * (1 - 1 / 4.2f) },
        { "mode past the list",     7, 50, 3, 0, 1000, 10, 10.0f * (1 - 1 / 4.2f), -10.0f * (1 - 1 / 4.2f) },
        { "negative mode",         -2, 50, 3, 0, 1000, 10, 20.0f / 3.0f, -20.0f / 3.0f },
        { "make-up",                0, 50, 3, 3, 1000, 10, 20.0f / 3.0f, 3 - 20.0f / 3.0f },
        { "half amount",            0, 25, 3, 4, 1000, 10, 5.0f, 2 - 5.0f },
        { "amount 100",             0, 100, 3, 3, 1000, 10, 11.2f, 4.5f - 11.2f },  // ratio 5, 4 dB lower, make-up x1.5
        { "amount 100, limited",    0, 100, 3, 3, 3, 10, 11.2f, 3 - 11.2f },
        { "ratio limited to 20",    3, 100, 10, 0, 1000, 10, 14 * 0.95f, -14 * 0.95f },
        { "knee top",               0, 50, 3, 0, 1000, 3, 2.0f, -2.0f },
        { "at the threshold",       0, 50, 3, 0, 1000, 0, 0.5f, -0.5f },
        { "inside the knee",        0, 50, 3, 0, 1000, -1.5f, 0.125f, -0.125f },
        { "knee bottom",            0, 50, 3, 0, 1000, -3, 0.0f, 0.0f },
        { "below",                  0, 50, 3, 0, 1000, -10, 0.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        VoiceCompressor comp;
        comp.prepare (rate);
        Params p;
        p.compMode = row.mode;
        p.compAmount = row.amount;
        p.compRatio = row.ratio;
        p.compThresholdDb = -20.0f;
        p.compMakeupDb = row.makeupDb;
        p.makeupLimitDb = row.makeupLimitDb;
        const float a = amplitudeOfDb (-20.0 + row.levelOverThresholdDb);

        const float y = runCompressor (comp, p, samplesOf (3.0), [a] (int i) { return steady (a, i); });
        EXPECT_NEAR (comp.compGrDb, row.reductionDb, 0.005f) << row.what;
        EXPECT_NEAR (20.0f * std::log10 (std::abs (y) / a), row.outputGainDb, 0.005f) << row.what;
    }
}

TEST (VoiceCompressor, OffLeavesSignalAndStateUntouched)
{
    struct Row
    {
        float amount;
        bool bypass;
    };
    for (const auto& row : { Row { 1.0f, false }, Row { 0.0f, false }, Row { -5.0f, false }, Row { 40.0f, true } })
    {
        VoiceCompressor comp;
        comp.prepare (rate);
        Params p;
        p.compAmount = row.amount;
        p.bypass = row.bypass;
        EXPECT_FALSE (comp.setup (p));

        bool unchanged = true;
        runCompressor (comp, p, samplesOf (0.5), [] (int i) { return steady (0.9f, i); },
                       [&] (const VoiceCompressor&, int, float x, float y) { unchanged = unchanged && x == y; });
        EXPECT_TRUE (unchanged) << row.amount << " " << row.bypass;
        EXPECT_EQ (comp.compEnv, 0.0f);
        EXPECT_EQ (comp.compGrDb, 0.0f);
    }
}

// The mode sets how fast the reduction comes and goes: attack Broadcast 2 ms < Vocal 5 ms
// < Soft 15 ms < Punchy 25 ms; release Punchy 90 ms < Vocal 120 ms < Broadcast 180 ms < Soft 250 ms.
TEST (VoiceCompressor, ModeSetsAttackAndRelease)
{
    struct Timing
    {
        int attack = -1, release = -1;   // samples to half the settled reduction
    };
    auto measure = [] (int mode)
    {
        VoiceCompressor comp;
        comp.prepare (rate);
        Params p;
        p.compMode = mode;
        p.compAmount = 50;
        const int step = samplesOf (1.0);
        float settled = 0.0f;
        runCompressor (comp, p, 2 * step, [] (int i) { return steady (amplitudeOfDb (-5), i); },
                       [&] (const VoiceCompressor& c, int i, float, float) { if (i == step) settled = c.compGrDb; });

        Timing t;
        auto quietThenLoud = [step] (int i) { return steady (amplitudeOfDb (i < step ? -60 : -5), i); };
        VoiceCompressor fresh;
        fresh.prepare (rate);
        runCompressor (fresh, p, 2 * step, quietThenLoud, [&] (const VoiceCompressor& c, int i, float, float)
        {
            if (i >= step && t.attack < 0 && c.compGrDb >= 0.5f * settled)
                t.attack = i - step;
        });
        runCompressor (fresh, p, step, [] (int i) { return steady (amplitudeOfDb (-60), i); },
                       [&] (const VoiceCompressor& c, int i, float, float)
        {
            if (t.release < 0 && c.compGrDb <= 0.5f * settled)
                t.release = i;
        });
        return t;
    };

    const Timing vocal = measure (0), soft = measure (1), punchy = measure (2), broadcast = measure (3);
    for (const auto& t : { vocal, soft, punchy, broadcast })
    {
        ASSERT_GE (t.attack, 0);
        ASSERT_GE (t.release, 0);
    }
    EXPECT_LT (broadcast.attack, vocal.attack);
    EXPECT_LT (vocal.attack, soft.attack);
    EXPECT_LT (soft.attack, punchy.attack);
    EXPECT_LT (punchy.release, vocal.release);
    EXPECT_LT (vocal.release, broadcast.release);
    EXPECT_LT (broadcast.release, soft.release);

    // Punchy's 25 ms attack reaches half its reduction after about 25 ms x ln 2.
    EXPECT_NEAR (punchy.attack, 0.025 * std::log (2.0) * rate, 0.004 * rate);
}

//==============================================================================
// A loud high part (here all of the signal) gets the largest reduction, 14 dB x amount/100.
TEST (VoiceDeEsser, LoudSibilanceGetsTheLargestReduction)
{
    struct Row
    {
        float amount, reductionDb;
    };
    const Row rows[] = { { 40, 5.6f }, { 100, 14.0f }, { 10, 1.4f }, { 250, 14.0f }, { 0, 0.0f }, { -5, 0.0f } };

    for (const auto& row : rows)
    {
        VoiceDeEsser deEsser;
        deEsser.prepare (rate);
        Params p;
        p.deEssAmount = row.amount;
        auto x = signalOf (samplesOf (0.5), [] (int i) { return steady (0.5f, i); });
        const float meter = runDeEsser (deEsser, p, x);

        EXPECT_NEAR (deEsser.deEssCurrentDb, row.reductionDb, 0.01f) << row.amount;
        EXPECT_NEAR (meter, row.reductionDb, 0.01f) << row.amount;
        EXPECT_NEAR (std::abs (x.back()), 0.5f * amplitudeOfDb (-row.reductionDb), 1e-3f) << row.amount;
    }

    // An "s" at 9 kHz is nearly all high part as well.
    VoiceDeEsser deEsser;
    deEsser.prepare (rate);
    auto s = signalOf (samplesOf (0.5), fadedIn ([] (int i) { return 0.5f * (float) std::sin (twoPi * 9000.0 * i / rate); }));
    EXPECT_NEAR (runDeEsser (deEsser, Params {}, s), 5.6f, 0.01f);
}

// The split sums back exactly, so the reduction scales only the high part.
TEST (VoiceDeEsser, ReducesOnlyTheHighPart)
{
    VoiceDeEsser deEsser;
    deEsser.prepare (rate);
    Params p;   // amount 40: up to 5.6 dB
    const float low = 0.05f, high = 0.5f;
    auto x = signalOf (samplesOf (0.5), [&] (int i) { return low + steady (high, i); });
    runDeEsser (deEsser, p, x);

    const size_t end = x.size() - (x.size() % 2);
    const float a = x[end - 2], b = x[end - 1];   // one period of the Nyquist part
    EXPECT_NEAR ((a + b) / 2, low, 1e-4f) << "the low part passes unchanged";
    EXPECT_NEAR (std::abs (a - b) / 2, high * amplitudeOfDb (-5.6), 1e-3f);
}

// The reduction is twice the amount by which the high part comes closer to the whole
// signal than the offset (-4 dB - 8 dB x amount/100), up to the largest reduction.
// Input: a + a(-1)^n. Its high part is a(-1)^n (mean square a²); the whole signal
// alternates between 2a and 0, and its fast-rising envelope rides just under (2a)²,
// so the high part sits about 6 dB under the whole.
TEST (VoiceDeEsser, ReductionFollowsHowCloseTheHighPartIs)
{
    struct Row
    {
        float amount, reductionDb;
    };
    const Row rows[] = {
        { 20, 0.0f },                        // offset -5.6 dB: not close enough
        { 40, 2 * (-6.0f + 7.2f) },          // the default: within 7.2 dB
        { 60, 2 * (-6.0f + 8.8f) },
        { 100, 2 * (-6.0f + 12.0f) },        // 12 dB, under the largest 14 dB
    };

    for (const auto& row : rows)
    {
        VoiceDeEsser deEsser;
        deEsser.prepare (rate);
        Params p;
        p.deEssAmount = row.amount;
        const float a = 0.25f;
        auto x = signalOf (samplesOf (0.5), fadedIn ([a] (int i) { return a + steady (a, i); }));
        runDeEsser (deEsser, p, x);
        EXPECT_NEAR (deEsser.deEssCurrentDb, row.reductionDb, 0.2f) << row.amount;

        const float last = x[x.size() - 2], lastButOne = x[x.size() - 1];
        EXPECT_NEAR ((last + lastButOne) / 2, a, 1e-4f) << row.amount;
        EXPECT_NEAR (std::abs (last - lastButOne) / 2, a * std::pow (10.0f, -deEsser.deEssCurrentDb / 20.0f), 1e-4f)
            << row.amount;
    }
}

// No reduction for a voice without sibilance, for a high part far below the whole
// signal, or for a high part below -60 dB: the output is then the input.
TEST (VoiceDeEsser, TransparentWithoutSibilance)
{
    struct Row
    {
        const char* what;
        std::function<float (int)> signal;
    };
    const Row rows[] = {
        { "voice below 2 kHz", fadedIn (lowVoice) },
        { "high part 20 dB under", fadedIn ([] (int i) { return 0.5f + steady (0.05f, i); }) },
        { "high part at -80 dB", [] (int i) { return steady (1.0e-4f, i); } },
        { "tone at 2.5 kHz, under the split", fadedIn ([] (int i) { return 0.5f * (float) std::sin (twoPi * 2500.0 * i / rate); }) },
    };

    for (const auto& row : rows)
    {
        VoiceDeEsser deEsser;
        deEsser.prepare (rate);
        Params p;
        const auto input = signalOf (samplesOf (0.5), row.signal);
        auto x = input;
        const float meter = runDeEsser (deEsser, p, x);

        EXPECT_EQ (meter, 0.0f) << row.what;
        float worst = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::abs (x[i] - input[i]));
        EXPECT_LT (worst, 1e-6f) << row.what;
    }
}

// Detection listens to the left channel only; the right one gets the same gain.
TEST (VoiceDeEsser, RightChannelFollowsTheLeftDetection)
{
    Params p;
    const int n = samplesOf (0.3);
    const auto sibilance = signalOf (n, [] (int i) { return steady (0.5f, i); });

    {
        VoiceDeEsser deEsser;
        deEsser.prepare (rate);
        auto left = sibilance, right = sibilance;
        runDeEsser (deEsser, p, left, &right);
        EXPECT_EQ (left, right);
        EXPECT_NEAR (std::abs (right.back()), 0.5f * amplitudeOfDb (-5.6), 1e-3f);

        VoiceDeEsser mono;
        mono.prepare (rate);
        auto alone = sibilance;
        runDeEsser (mono, p, alone);
        EXPECT_EQ (alone, left) << "a null right channel changes nothing on the left";
    }
    {
        VoiceDeEsser deEsser;
        deEsser.prepare (rate);
        auto left = signalOf (n, fadedIn (lowVoice)), right = sibilance;
        EXPECT_EQ (runDeEsser (deEsser, p, left, &right), 0.0f);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (right[(size_t) i], sibilance[(size_t) i], 1e-6f) << i;
    }
}

TEST (VoiceDeEsser, BypassDoesNothing)
{
    VoiceDeEsser deEsser;
    deEsser.prepare (rate);
    Params p;
    auto x = signalOf (samplesOf (0.2), [] (int i) { return steady (0.5f, i); });
    EXPECT_GT (runDeEsser (deEsser, p, x), 5.0f);

    p.bypass = true;
    const auto input = signalOf (blockSize, [] (int i) { return steady (0.5f, i); });
    auto y = input;
    EXPECT_EQ (runDeEsser (deEsser, p, y), 0.0f);
    EXPECT_EQ (y, input);
}

//==============================================================================
// Switching a unit on or off, or changing its mode, glides: under a steady input no
// sample jumps against the one before.
TEST (VoiceDynamicsSwitching, CompressorOnOffAndModeChangesGlide)
{
    VoiceCompressor comp;
    comp.prepare (rate);
    Params on;          // amount 40, 3 dB make-up
    Params off = on;
    off.compAmount = 0;
    Params broadcast = on;
    broadcast.compMode = 3;
    Params soft = on;
    soft.compMode = 1;

    const float a = amplitudeOfDb (-5);   // 10 dB over the threshold
    const auto input = [a] (int i) { return steady (a, i); };
    float previous = std::abs (runCompressor (comp, on, samplesOf (1.0), input));
    ASSERT_LT (previous, 0.8f * a) << "compressing";

    float largestStep = 0.0f;
    bool untouchedAfterFade = true;
    auto watch = [&] (const VoiceCompressor&, int, float, float y)
    {
        largestStep = std::max (largestStep, std::abs (std::abs (y) - previous));
        previous = std::abs (y);
    };

    runCompressor (comp, off, samplesOf (0.5), input, [&] (const VoiceCompressor& c, int i, float x, float y)
    {
        watch (c, i, x, y);
        if (i > samplesOf (0.03))
            untouchedAfterFade = untouchedAfterFade && x == y;
    });
    EXPECT_TRUE (untouchedAfterFade);
    runCompressor (comp, on, samplesOf (0.5), input, watch);
    runCompressor (comp, broadcast, samplesOf (0.5), input, watch);
    runCompressor (comp, soft, samplesOf (0.5), input, watch);

    // A hard switch would move the output by about 0.35 x a in one sample; the fades
    // keep every step far below that.
    EXPECT_LT (largestStep, 0.005f * a);
}

TEST (VoiceDynamicsSwitching, GateOpensAndClosesWithFades)
{
    VoiceGate gate;
    gate.prepare (rate);
    Params p;
    p.gateRangeDb = -60;
    float largestStep = 0.0f, previous = 1.0f;
    auto watch = [&] (const VoiceGate& g, int, float, float)
    {
        largestStep = std::max (largestStep, std::abs (g.gateGain - previous));
        previous = g.gateGain;
    };
    for (int burst = 0; burst < 3; ++burst)
    {
        runGate (gate, p, samplesOf (0.5), [] (int i) { return steady (0.3f, i); }, watch);
        runGate (gate, p, samplesOf (1.5), [] (int) { return 0.0f; }, watch);
    }
    EXPECT_LT (previous, 0.01f) << "closed at the end";
    // Opening takes 1.5 ms (at most 1.4 % of the way per sample), closing 140 ms;
    // a hard switch would jump by 0.999.
    EXPECT_LT (largestStep, 0.02f);
}

// Turning the amount to 0 while a reduction is in force lets it release instead of
// dropping it at once.
TEST (VoiceDynamicsSwitching, DeEsserTurnedOffReleasesTheReduction)
{
    VoiceDeEsser deEsser;
    deEsser.prepare (rate);
    Params p;
    Params off = p;
    off.deEssAmount = 0;

    const float a = 0.5f;
    auto x = signalOf (samplesOf (0.3), [a] (int i) { return steady (a, i); });
    runDeEsser (deEsser, p, x);
    ASSERT_NEAR (deEsser.deEssCurrentDb, 5.6f, 0.01f);

    auto y = signalOf (samplesOf (1.0), [a] (int i) { return steady (a, i); });
    runDeEsser (deEsser, off, y);
    float largestStep = 0.0f, previous = std::abs (x.back());
    for (float v : y)
    {
        largestStep = std::max (largestStep, std::abs (std::abs (v) - previous));
        previous = std::abs (v);
    }
    EXPECT_LT (largestStep, 0.005f * a) << "a hard switch would jump by 0.47 x a";
    EXPECT_NEAR (std::abs (y.back()), a, 1e-5f) << "released in the end";
    EXPECT_EQ (deEsser.deEssCurrentDb, 0.0f);
    EXPECT_EQ (deEsser.deEssPeakDb, 0.0f);
}

//==============================================================================
// Rates of 8000 Hz or below run as 48000 Hz; other rates scale the hold.
TEST (VoiceDynamics, LowSampleRatesRunAt48k)
{
    auto run = [] (double fs)
    {
        VoiceGate gate;
        VoiceCompressor comp;
        VoiceDeEsser deEsser;
        gate.prepare (fs);
        comp.prepare (fs);
        deEsser.prepare (fs);
        Params p;
        std::vector<float> out;
        for (int i = 0; i < samplesOf (0.2); ++i)
        {
            if (i % blockSize == 0)
            {
                gate.setup (p);
                comp.setup (p);
            }
            out.push_back (comp.processSample (gate.processSample (i < 2000 ? steady (0.7f, i) : lowVoice (i))));
        }
        runDeEsser (deEsser, p, out);
        EXPECT_EQ (gate.gateSampleRate, 48000.0);
        EXPECT_EQ (comp.compSampleRate, 48000.0);
        EXPECT_EQ (deEsser.deEssSampleRate, 48000.0);
        return out;
    };

    const auto reference = run (48000.0);
    for (double fs : { 8000.0, 0.0, -44100.0 })
    {
        const auto out = run (fs);
        EXPECT_EQ (out, reference) << fs;
    }

    VoiceGate gate;
    gate.prepare (96000.0);
    EXPECT_EQ (gate.gateHoldSamples, 6720);
    gate.prepare (44100.0);
    EXPECT_EQ (gate.gateHoldSamples, 3087);
}

TEST (VoiceDynamics, ProcessingAllocatesNothing)
{
    VoiceGate gate;
    VoiceCompressor comp;
    VoiceDeEsser deEsser;
    gate.prepare (rate);
    comp.prepare (rate);
    deEsser.prepare (rate);
    Params p;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    zorvatest::AllocCounter allocations;
    for (int block = 0; block < 200; ++block)
    {
        p.compMode = block % 4;
        p.compAmount = (block / 20) % 2 == 0 ? 60.0f : 0.0f;
        gate.setup (p);
        comp.setup (p);
        for (int i = 0; i < blockSize; ++i)
        {
            const int t = block * blockSize + i;
            const float y = gate.processSample (lowVoice (t) + (block % 3 == 0 ? steady (0.3f, t) : 0.0f));
            left[(size_t) i] = comp.processSample (y);
            right[(size_t) i] = left[(size_t) i];
        }
        if (deEsser.setup (p))
            deEsser.process (left.data(), right.data(), blockSize);
    }
    EXPECT_EQ (allocations.count(), 0);
}
