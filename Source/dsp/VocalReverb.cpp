#include "VocalReverb.h"
#include <algorithm>
#include <cmath>

namespace vocaldsp
{
namespace
{
constexpr float twoPiF = 6.28318530717958647692f;
constexpr double twoPi = 6.28318530717958647692;

// Room, Hall, Plate, Lush Echo.
constexpr VocalReverb::Preset presets[VocalReverb::numModes] = {
    { 8.0, 18.0, 22.0, 48.0, 0.85, 6500.0, 200.0, 9000.0, 0.2, 0.55, 0.55f, 0.8f, 4.0f },
    { 22.0, 45.0, 60.0, 140.0, 2.3, 5000.0, 180.0, 8500.0, 0.4, 0.5, 0.35f, 1.0f, 6.0f },
    { 4.0, 28.0, 32.0, 78.0, 1.7, 9500.0, 220.0, 12000.0, 0.3, 0.7, 0.2f, 1.0f, 5.0f },
    { 30.0, 50.0, 70.0, 150.0, 2.8, 4200.0, 180.0, 7500.0, 0.45, 0.45, 0.3f, 1.0f, 8.0f },
};

// v limited to lo..hi, with a value that is not a number taken as lo. Used where
// a preset value becomes a sample count, so that an owner's out-of-range preset
// can never read outside a ring.
double within (double v, double lo, double hi) noexcept
{
    if (! (v >= lo))
        return lo;
    return v <= hi ? v : hi;
}

float onePole (double seconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

// Numerical Recipes linear congruential generator; draws lie in [0, 1).
struct Lcg
{
    std::uint32_t x;
    double next() noexcept
    {
        x = x * 1664525u + 1013904223u;
        return (double) (x >> 8) * (1.0 / 16777216.0);
    }
};

// In-place 8-point Hadamard transform (three levels of sum/difference
// butterflies, pairs 1, 2 and 4 apart), scaled by 1/sqrt(8).
inline void hadamard8 (float* v) noexcept
{
    const float a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const float a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
    const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
    constexpr float scale = 0.35355338f;
    v[0] = (b0 + b4) * scale;
    v[1] = (b1 + b5) * scale;
    v[2] = (b2 + b6) * scale;
    v[3] = (b3 + b7) * scale;
    v[4] = (b0 - b4) * scale;
    v[5] = (b1 - b5) * scale;
    v[6] = (b2 - b6) * scale;
    v[7] = (b3 - b7) * scale;
}
} // namespace

void VocalReverb::DelayRing::allocate (std::int32_t minLength)
{
    std::int32_t n = 1;
    while (n <= minLength && n < (1 << 30))
        n <<= 1;
    data.assign ((size_t) n, 0.0f);
    mask = n - 1;
    writeIndex = 0;
}

void VocalReverb::DelayRing::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    writeIndex = 0;
}

VocalReverb::Preset VocalReverb::presetFor (int modeIndex) noexcept
{
    return presets[std::clamp (modeIndex, 0, numModes - 1)];
}

void VocalReverb::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 8000.0) ? newSampleRate : 48000.0;
    const double rate = sampleRate;

    // Rings cover the largest presets: pre-delay 40 ms, diffuser stages 60 ms,
    // feedback lines 170 ms including modulation.
    preDelayLine.allocate ((std::int32_t) std::lround (0.04 * rate) + 3);
    for (auto& stage : diffusers)
        for (auto& ring : stage)
            ring.allocate ((std::int32_t) std::lround (0.06 * rate) + 3);
    for (auto& ring : lateLines)
        ring.allocate ((std::int32_t) std::lround (0.17 * rate) + 3);

    wetCoeff = onePole (0.03, rate);
    envAttack = onePole (0.01, rate);
    envRelease = onePole (0.04, rate);
    duckRise = onePole (0.02, rate);
    duckFall = onePole (0.18, rate);

    mode = mode < 0 ? 1 : std::clamp (mode, 0, numModes - 1);
    preset = presets[mode];
    applyParams();
    reset();
}

void VocalReverb::applyParams() noexcept
{
    const double rate = sampleRate;
    Lcg random { (std::uint32_t) mode * 7919u + 0x9e3779b9u };

    const double preDelayMax = std::max (0, preDelayLine.size() - 1);
    preDelaySamples = (std::int32_t) within (std::trunc (preset.preDelayMs * 0.001 * rate), 0.0, preDelayMax);

    // Stage lengths double from stage to stage; channel c of a stage lies in the
    // c-th eighth of the stage length.
    for (int s = 0; s < numStages; ++s)
    {
        const double stageLength = preset.diffusionMs * 0.001 * rate / (double) (1 << (3 - s));
        for (int c = 0; c < numChannels; ++c)
        {
            const double delayMax = std::max (1, diffusers[s][c].size() - 1);
            const double r = random.next();
            diffuserDelay[s][c] = (std::int32_t) within (std::trunc (stageLength * c / 8.0 + r * stageLength / 8.0),
                                                         1.0, delayMax);
            diffuserSign[s][c] = random.next() < 0.5 ? -1.0f : 1.0f;
        }
    }

    // Feedback lines spread geometrically between the shortest and the longest
    // length, each with a little random offset.
    const double lineMax = std::max (1, lateLines[0].size() - 2);
    const double lengthMin = within (preset.lateMinMs * 0.001 * rate, 1.0, lineMax);
    const double lengthMax = within (preset.lateMaxMs * 0.001 * rate, lengthMin, lineMax);
    const double modRate = within (preset.modRateHz, 0.0, 0.5 * rate);
    float shortest = (float) lengthMax;
    for (int i = 0; i < numChannels; ++i)
    {
        const double r1 = random.next(), r2 = random.next(), r3 = random.next();
        const double t = std::clamp (((r1 - 0.5) * 0.3 + i) / 7.0, 0.0, 1.0);
        lateLength[i] = (float) within (lengthMin * std::pow (lengthMax / lengthMin, t), lengthMin, lengthMax);
        lateGain[i] = (float) std::pow (10.0, -3.0 * lateLength[i] / (preset.decaySeconds * 1.25 * rate));
        latePhase[i] = (float) (r2 * twoPi);
        lateRate[i] = (float) ((0.8 + 0.4 * r3) * modRate * twoPi / rate);
        shortest = std::min (shortest, lateLength[i]);
    }

    // The modulated read position never moves before the line's start.
    modDepth = (float) within (preset.modDepthMs * 0.001 * rate, 0.0, 0.5 * shortest);
    dampCoeff = (float) (1.0 - std::exp (-twoPi * preset.dampingHz / rate));

    constexpr double q = 0.707;
    {
        const juce::SpinLock::ScopedLockType lock (highPass.lock);
        const double c = std::tan (juce::MathConstants<double>::pi * preset.highPassHz / rate);
        const double n = 1.0 / (1.0 + c / q + c * c);
        highPass.b0 = (float) n;
        highPass.b1 = (float) (-2.0 * n);
        highPass.b2 = (float) n;
        highPass.a1 = (float) (2.0 * n * (c * c - 1.0));
        highPass.a2 = (float) (n * (1.0 - c / q + c * c));
        highPass.active = true;
    }
    {
        const juce::SpinLock::ScopedLockType lock (lowPass.lock);
        const double f = std::min (preset.lowPassHz, 0.45 * rate);
        const double c = 1.0 / std::tan (juce::MathConstants<double>::pi * f / rate);
        const double n = 1.0 / (1.0 + c / q + c * c);
        lowPass.b0 = (float) n;
        lowPass.b1 = (float) (2.0 * n);
        lowPass.b2 = (float) n;
        lowPass.a1 = (float) (2.0 * n * (1.0 - c * c));
        lowPass.a2 = (float) (n * (1.0 - c / q + c * c));
        lowPass.active = true;
    }
}

void VocalReverb::reset() noexcept
{
    preDelayLine.clear();
    for (auto& stage : diffusers)
        for (auto& ring : stage)
            ring.clear();
    for (auto& ring : lateLines)
        ring.clear();
    std::fill (std::begin (lateDamp), std::end (lateDamp), 0.0f);

    for (auto* filter : { &highPass, &lowPass })
    {
        const juce::SpinLock::ScopedLockType lock (filter->lock);
        filter->s1 = 0.0f;
        filter->s2 = 0.0f;
    }

    inputEnv = 0.0f;
    duckDbSmoothed = 0.0f;
    duckGain = 1.0f;
    wetSmoothed = wet;
}

void VocalReverb::advanceModulation (std::int64_t numSamples) noexcept
{
    // Each line's phase evolves on its own, so lines can be advanced one at a time.
    for (int i = 0; i < numChannels; ++i)
    {
        float phase = latePhase[i];
        const float step = lateRate[i];
        for (std::int64_t k = 0; k < numSamples; ++k)
        {
            phase += step;
            if (phase > twoPiF)
                phase -= twoPiF;
        }
        latePhase[i] = phase;
    }
}

void VocalReverb::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || preDelayLine.data.empty())
        return;   // nothing to do, or not prepared yet

    // The rings of each group (the pre-delay, each diffuser stage, the feedback
    // lines) are sized, cleared and written together, so one write position and
    // one mask serve the whole group during the block.
    float* const pre = preDelayLine.data.data();
    const std::int32_t preMask = preDelayLine.mask;
    std::int32_t preIndex = preDelayLine.writeIndex;

    float* stage[numStages][numChannels];
    std::int32_t stageMask[numStages], stageIndex[numStages];
    for (int s = 0; s < numStages; ++s)
    {
        for (int c = 0; c < numChannels; ++c)
            stage[s][c] = diffusers[s][c].data.data();
        stageMask[s] = diffusers[s][0].mask;
        stageIndex[s] = diffusers[s][0].writeIndex;
    }

    float* line[numChannels];
    for (int i = 0; i < numChannels; ++i)
        line[i] = lateLines[i].data.data();
    const std::int32_t lineMask = lateLines[0].mask;
    std::int32_t lineIndex = lateLines[0].writeIndex;

    const float earlyLevel = preset.earlyLevel, lateLevel = preset.lateLevel, duckDb = preset.duckDb;
    const float depth = modDepth, damp = dampCoeff;

    for (int j = 0; j < numSamples; ++j)
    {
        const float x = left[j];
        const float xr = right != nullptr ? right[j] : x;
        const float m = (x + xr) / 2.0f;

        // Ducking: full from -25 dB input mean square up, none below -45 dB.
        const float power = m * m;
        inputEnv += (power - inputEnv) * (power > inputEnv ? envAttack : envRelease);
        const float level = (10.0f * std::log10 (inputEnv + 1.0e-12f) + 45.0f) / 20.0f;
        const float duckTarget = std::clamp (level, 0.0f, 1.0f) * duckDb;
        duckDbSmoothed += (duckTarget - duckDbSmoothed) * (duckTarget > duckDbSmoothed ? duckRise : duckFall);
        duckGain = -duckDbSmoothed > -100.0f ? std::pow (10.0f, -duckDbSmoothed / 20.0f) : 0.0f;

        // Band-limit, then pre-delay (a write, then a read preDelaySamples back).
        pre[preIndex] = lowPass.step (highPass.step (m));
        const float delayed = pre[(preIndex - preDelaySamples) & preMask];
        preIndex = (preIndex + 1) & preMask;

        // Diffusion: each channel is written, read back after its delay, given its
        // sign; then the eight channels are mixed.
        float e[numChannels];
        std::fill (std::begin (e), std::end (e), delayed);
        for (int s = 0; s < numStages; ++s)
        {
            const std::int32_t w = stageIndex[s], mask = stageMask[s];
            for (int c = 0; c < numChannels; ++c)
                stage[s][c][w] = e[c];
            for (int c = 0; c < numChannels; ++c)
                e[c] = stage[s][c][(w - diffuserDelay[s][c]) & mask] * diffuserSign[s][c];
            stageIndex[s] = (w + 1) & mask;
            hadamard8 (e);
        }

        // Feedback lines: modulated, interpolated taps, damped, Householder-mixed.
        float sine[numChannels];
        for (int i = 0; i < numChannels; ++i)
        {
            float phase = latePhase[i] + lateRate[i];
            if (phase > twoPiF)
                phase -= twoPiF;
            latePhase[i] = phase;
            sine[i] = std::sin (phase);
        }

        float tap[numChannels], feedback[numChannels];
        float feedbackSum = 0.0f;
        for (int i = 0; i < numChannels; ++i)
        {
            const float d = lateLength[i] - (sine[i] + 1.0f) * depth;
            const auto di = (std::int32_t) d;
            const float f = d - (float) di;
            const float y0 = line[i][(lineIndex - 1 - di) & lineMask];
            const float y1 = line[i][(lineIndex - 2 - di) & lineMask];
            tap[i] = y0 + (y1 - y0) * f;
            lateDamp[i] += (tap[i] - lateDamp[i]) * damp;
            feedback[i] = lateDamp[i] * lateGain[i];
            feedbackSum += feedback[i];
        }
        for (int i = 0; i < numChannels; ++i)
            line[i][lineIndex] = 0.5f * e[i] + (feedback[i] - 0.25f * feedbackSum);
        lineIndex = (lineIndex + 1) & lineMask;

        // Wet: even lines to the left, odd lines to the right.
        float sumL = 0.0f, sumR = 0.0f;
        for (int i = 0; i < numChannels; i += 2)
        {
            sumL += lateLevel * tap[i] + earlyLevel * e[i];
            sumR += lateLevel * tap[i + 1] + earlyLevel * e[i + 1];
        }
        const float g = duckGain * 0.275f;
        const float wetL = g * sumL;
        const float wetR = g * sumR;

        // Mix.
        wetSmoothed += (wet - wetSmoothed) * wetCoeff;
        const float dry = 1.0f - 0.15f * wetSmoothed;
        if (right == nullptr)
        {
            left[j] = x * dry + (wetL + wetR) * 0.5f * wetSmoothed;
        }
        else
        {
            left[j] = x * dry + wetL * wetSmoothed;
            right[j] = xr * dry + wetR * wetSmoothed;
        }
    }

    preDelayLine.writeIndex = preIndex;
    for (int s = 0; s < numStages; ++s)
        for (auto& ring : diffusers[s])
            ring.writeIndex = stageIndex[s];
    for (auto& ring : lateLines)
        ring.writeIndex = lineIndex;
}
} // namespace vocaldsp
