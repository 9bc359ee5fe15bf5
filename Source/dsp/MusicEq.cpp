/*
 * Runs a parametric EQ in place on one or two channels and blends its output with a saved dry copy
 * while a switch is fading. The fade position `mix` carries over between blocks and picks the
 * path: EQ alone at 1, untouched input at 0 when off, both blended otherwise. `prepare` must come
 * first, since `process` does nothing while the dry buffers are empty.
 */
#include "dsp/MusicEq.h"

#include <algorithm>

namespace vocaldsp
{
namespace
{
constexpr float rampSeconds = 0.02f;
} // namespace

MusicEq::MusicEq() : eq (8)
{
}

// The neutral eight-band music EQ: every gain at 0 dB, the two cuts off.
// Indices outside 0..7 give the nearest band.
ParametricEq::Band MusicEq::defaultBand (int index)
{
    using Eq = ParametricEq;
    static constexpr Eq::Band musicBands[8] = {
        { Eq::lowCut,    30.0f,    0.0f, 0.707f, false },
        { Eq::lowShelf,  90.0f,    0.0f, 0.707f, true },
        { Eq::bell,      250.0f,   0.0f, 1.0f,   true },
        { Eq::bell,      800.0f,   0.0f, 1.0f,   true },
        { Eq::bell,      2500.0f,  0.0f, 1.0f,   true },
        { Eq::bell,      6000.0f,  0.0f, 1.0f,   true },
        { Eq::highShelf, 10000.0f, 0.0f, 0.707f, true },
        { Eq::highCut,   18000.0f, 0.0f, 0.707f, false },
    };
    return musicBands[std::clamp (index, 0, 7)];
}

void MusicEq::prepare (double newSampleRate)
{
    // A NaN rate fails the comparison and also becomes 48000.
    sampleRate = newSampleRate > 8000.0 ? newSampleRate : 48000.0;
    dryLeft.assign (maxBlock, 0.0f);
    dryRight.assign (maxBlock, 0.0f);
    // At 48000 Hz this is 1/960, so a 512-sample block moves `mix` by about 0.53.
    rampStep = 1.0f / ((float) sampleRate * rampSeconds);

    // The EQ's preparation loads its own default bands: keep the owner's settings.
    ParametricEq::Band kept[ParametricEq::maxBands];
    std::copy (std::begin (eq.bands), std::end (eq.bands), std::begin (kept));
    eq.prepare (sampleRate);
    std::copy (std::begin (kept), std::end (kept), std::begin (eq.bands));
    eq.reset();

    mix = enabled ? 1.0f : 0.0f;
}

void MusicEq::process (float* left, float* right, int numSamples)
{
    if (left == nullptr)
        return;

    // Samples past the dry buffers' size stay unprocessed, so longer blocks must be split by the
    // caller.
    const int m = std::min (numSamples, (int) dryLeft.size());
    if (m <= 0)
        return;

    if (enabled && mix >= 1.0f)
    {
        eq.process (left, right, m);
        return;
    }

    if (! enabled && mix <= 0.0f)
        return;

    // The EQ overwrites its input, so the dry signal has to be saved before it runs.
    std::copy (left, left + m, dryLeft.data());
    if (right != nullptr)
        std::copy (right, right + m, dryRight.data());

    eq.process (left, right, m);

    const float target = enabled ? 1.0f : 0.0f;
    for (int i = 0; i < m; ++i)
    {
        // The clamp lands `mix` exactly on 0 or 1, which the early exits above test for. Switching
        // back mid-fade turns round from the current value.
        mix = mix < target ? std::min (target, mix + rampStep) : std::max (target, mix - rampStep);
        left[i] = dryLeft[(size_t) i] + (left[i] - dryLeft[(size_t) i]) * mix;
        if (right != nullptr)
            right[i] = dryRight[(size_t) i] + (right[i] - dryRight[(size_t) i]) * mix;
    }

    if (! enabled && mix <= 0.0f)
        eq.reset();
}
} // namespace vocaldsp
