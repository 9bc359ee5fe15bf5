#include "FeedbackSuppressor.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vocaldsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float silentDb = -200.0f;   // level of nothing, and of frequencies not measured
constexpr int blockLength = 1024;     // one block of the single-frequency measurement
constexpr int ringMask = FeedbackSuppressor::fftSize - 1;
constexpr int coefficientInterval = 32;
constexpr int firstAdaptive = FeedbackSuppressor::numFixed;
constexpr float maxDepthDb = -18.0f;
constexpr float minWidthOct = 0.05f;
constexpr float placedWidthOct = 0.1f;

// The integer nearest to v, halves to even (the default rounding mode).
inline int nearestEven (double v) noexcept
{
    return (int) std::nearbyint (v);
}

// The largest level at bins j - 1, j and j + 1.
inline float max3 (const float* spectrum, int j) noexcept
{
    return std::max ({ std::max (spectrum[j - 1], silentDb), spectrum[j], spectrum[j + 1] });
}

// Whether top stands at least margin above the local floor around bin k: the 11th
// smallest of the ten bins on each side from 3 to 12 bins away (the peak's own skirt
// does not count). top - v only falls as v rises, so the 11th smallest value passes
// exactly when at least 11 of the 20 values pass; counting spares the partial sort.
inline bool aboveFloor (const float* spectrum, int k, float top, float margin) noexcept
{
    int passing = 0;
    for (int i = 3; i <= 12; ++i)
    {
        passing += top - spectrum[k - i] >= margin ? 1 : 0;
        passing += top - spectrum[k + i] >= margin ? 1 : 0;
    }
    return passing >= 11;
}

// Goertzel recurrences of W frequencies over one windowed block at once: the chains are
// independent, so running them side by side keeps the pipeline full.
template <int W>
void goertzelGroup (const double* x, const double* c, double* power) noexcept
{
    double s1[W] = {};
    double s2[W] = {};
    for (int n = 0; n < blockLength; ++n)
    {
        const double xn = x[n];
        for (int j = 0; j < W; ++j)
        {
            const double s = xn + c[j] * s1[j] - s2[j];
            s2[j] = s1[j];
            s1[j] = s;
        }
    }
    for (int j = 0; j < W; ++j)
        power[j] = s1[j] * s1[j] + s2[j] * s2[j] - c[j] * s1[j] * s2[j];
}

constexpr int wideGroup = 24;
constexpr int narrowGroup = 8;
} // namespace

FeedbackSuppressor::FeedbackSuppressor()
{
    for (int i = 0; i < numSlots; ++i)
        resetSlot (i);
    smoothing = (float) (1.0 - std::exp (-coefficientInterval / (0.02 * sampleRate)));
    fadeStep = (float) (1.0 / (0.02 * sampleRate));
    publish();
}

void FeedbackSuppressor::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 8000.0) ? newSampleRate : 48000.0;
    binWidth = (float) (sampleRate / fftSize);
    smoothing = (float) (1.0 - std::exp (-coefficientInterval / (0.02 * sampleRate)));
    fadeStep = (float) (1.0 / (0.02 * sampleRate));

    analysisRing.assign ((size_t) fftSize, 0.0f);
    longWindow.resize ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
        longWindow[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / fftSize));
    fftInput.assign ((size_t) fftSize, {});
    fftOutput.assign ((size_t) fftSize, {});
    spectrum.assign ((size_t) numBins, silentDb);
    shortWindow.resize ((size_t) blockLength);
    for (int i = 0; i < blockLength; ++i)
        shortWindow[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / blockLength));
    referenceRing.assign ((size_t) fftSize, 0.0f);
    referenceSpectrum.assign ((size_t) numBins, silentDb);
    micBlocks.assign ((size_t) fftSize, 0.0);
    referenceBlocks.assign ((size_t) fftSize, 0.0);
    referenceWrite = 0;
    referenceStamp = -1;

    for (int i = 0; i < numSlots; ++i)
        resetSlot (i);
    tracks.fill (PeakTrack {});
    for (auto& list : measureLists)
        list.count = 0;

    fade = enabled ? 1.0f : 0.0f;
    sampleCount = 0;
    coefficientCountdown = 0;
    hopCount = 0;
    writeIndex = 0;
    resetAdaptive.store (false);
    publish();
}

void FeedbackSuppressor::resetSlot (int index) noexcept
{
    slots[(size_t) index] = NotchSlot {};
    slots[(size_t) index].fixed = index < numFixed;
}

void FeedbackSuppressor::feedReference (const float* mono, int numSamples) noexcept
{
    if (referenceRing.size() != (size_t) fftSize || mono == nullptr || numSamples <= 0)
        return;
    int w = referenceWrite & ringMask;
    for (int i = 0; i < numSamples; ++i)
    {
        referenceRing[(size_t) w] = mono[i];
        w = (w + 1) & ringMask;
    }
    referenceWrite = w;
    referenceStamp = sampleCount;
}

//==============================================================================
void FeedbackSuppressor::process (float* samples, int numSamples) noexcept
{
    if (analysisRing.size() != (size_t) fftSize)
        return;   // not prepared: nothing to filter with
    if (samples == nullptr)
        numSamples = 0;

    const bool resetTaken = resetAdaptive.exchange (false);
    if (resetTaken)
    {
        for (int i = firstAdaptive; i < numSlots; ++i)
        {
            slots[(size_t) i].active = false;
            slots[(size_t) i].depthDb = 0.0f;
        }
        tracks.fill (PeakTrack {});
    }

    takeFixedNotches();

    if (resetTaken)
        publish();

    if (numSamples <= 0)
        return;

    if (! enabled && fade <= 0.0f)
    {
        fade = 0.0f;
        return;
    }

    // The block runs in pieces that end at every coefficient update and every analysis.
    int start = 0;
    while (start < numSamples)
    {
        if (coefficientCountdown <= 0)
        {
            coefficientCountdown = coefficientInterval;
            for (auto& slot : slots)
                if (slot.running)
                    updateCoefficients (slot);
        }

        const int length = std::min ({ coefficientCountdown, numSamples - start, hopSize - hopCount });
        float* x = samples + start;
        float wet[coefficientInterval];
        std::copy (x, x + length, wet);
        filterPiece (wet, length);

        for (int i = 0; i < length; ++i)
        {
            fade = enabled ? std::min (fade + fadeStep, 1.0f) : std::max (fade - fadeStep, 0.0f);
            const float dry = x[i];
            const float out = fade == 1.0f ? wet[i] : dry + (wet[i] - dry) * fade;
            x[i] = out;
            analysisRing[(size_t) writeIndex] = out;
            writeIndex = (writeIndex + 1) & ringMask;
        }

        sampleCount += length;
        coefficientCountdown -= length;
        hopCount += length;
        start += length;

        if (hopCount >= hopSize)
        {
            hopCount = 0;
            if (enabled)
                analyse();
        }
    }
}

void FeedbackSuppressor::filterPiece (float* x, int length) noexcept
{
    // The running slots in slot order, as a cascade of bell filters.
    float a1[numSlots], a2[numSlots], a3[numSlots], m1[numSlots], ic1[numSlots], ic2[numSlots];
    int count = 0;
    for (const auto& slot : slots)
    {
        if (! slot.running)
            continue;
        a1[count] = slot.a1;
        a2[count] = slot.a2;
        a3[count] = slot.a3;
        m1[count] = slot.m1;
        ic1[count] = slot.ic1eq;
        ic2[count] = slot.ic2eq;
        ++count;
    }
    if (count == 0)
        return;

    // Stage j works on sample t - j at step t: the stages of one step are independent of
    // each other, so they run side by side, and every sample still passes the stages in
    // order with the same arithmetic as one sample at a time.
    for (int t = 0; t < length + count - 1; ++t)
    {
        const int first = std::max (0, t - length + 1);
        const int last = std::min (count - 1, t);
        for (int j = first; j <= last; ++j)
        {
            float& v = x[t - j];
            const float in = v;
            const float d = in - ic2[j];
            const float band = a1[j] * ic1[j] + a2[j] * d;
            const float low = ic2[j] + a2[j] * ic1[j] + a3[j] * d;
            ic1[j] = 2.0f * band - ic1[j];
            ic2[j] = 2.0f * low - ic2[j];
            v = in + m1[j] * band;
        }
    }

    count = 0;
    for (auto& slot : slots)
    {
        if (! slot.running)
            continue;
        slot.ic1eq = ic1[count];
        slot.ic2eq = ic2[count];
        ++count;
    }
}

void FeedbackSuppressor::takeFixedNotches() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (pendingLock);
    if (! lock.isLocked() || ! pendingFixedReady)
        return;   // busy or nothing new: try again with the next block

    for (int k = 0; k < numFixed; ++k)
    {
        const Notch p = pendingFixed[(size_t) k];
        auto& slot = slots[(size_t) k];
        const bool valid = std::isfinite (p.hz) && p.hz > 0.0f && p.active && p.depthDb < 0.0f;
        const float depth = valid ? std::clamp (p.depthDb, maxDepthDb, 0.0f) : 0.0f;
        const float width = std::isnan (p.widthOct) ? placedWidthOct : std::clamp (p.widthOct, minWidthOct, placedWidthOct);

        if (valid)
        {
            // A silent or idle filter jumps to the new place; an audible one glides.
            if (! slot.running || std::abs (slot.depth) <= 0.5f)
            {
                slot.logHz = std::log2 (p.hz);
                slot.logWidth = std::log2 (width);
            }
            slot.hz = p.hz;
            slot.running = true;
        }
        // An invalid entry keeps its old frequency and lets its filter fade out.
        slot.depthDb = depth;
        slot.widthOct = width;
        slot.fixed = true;
        slot.active = valid;
    }

    pendingFixedReady = false;
    publish();
}

void FeedbackSuppressor::updateCoefficients (NotchSlot& slot) noexcept
{
    const float targetDepth = slot.active ? slot.depthDb : 0.0f;
    slot.depth += (targetDepth - slot.depth) * smoothing;
    if (slot.hz > 0.0f)
        slot.logHz += (std::log2 (slot.hz) - slot.logHz) * smoothing;
    slot.logWidth += (std::log2 (std::max (slot.widthOct, minWidthOct)) - slot.logWidth) * smoothing;

    if (! slot.active && std::abs (slot.depth) < 0.01f)
    {
        slot.running = false;
        slot.depth = 0.0f;
        slot.ic1eq = slot.ic2eq = 0.0f;
        return;
    }

    // A bad input sample (infinite or not a number) would otherwise stay in the
    // filter state for good and silence the voice.
    if (! std::isfinite (slot.ic1eq) || ! std::isfinite (slot.ic2eq))
        slot.ic1eq = slot.ic2eq = 0.0f;

    // Once the glide has settled the coefficients stay the same; skip the design.
    if (slot.logHz == slot.designedLogHz && slot.depth == slot.designedDepth && slot.logWidth == slot.designedLogWidth)
        return;
    slot.designedLogHz = slot.logHz;
    slot.designedDepth = slot.depth;
    slot.designedLogWidth = slot.logWidth;

    const double f = std::exp2 ((double) slot.logHz);
    const double octaves = std::exp2 ((double) slot.logWidth);
    const double r = std::exp2 (octaves);
    const double q = std::sqrt (r) / (r - 1.0);
    const double a = std::pow (10.0, (double) slot.depth / 40.0);
    const double fc = f < 20.0 ? 20.0 : std::min (f, 0.45 * sampleRate);
    const double g = std::tan (pi * fc / sampleRate);
    const double k = 1.0 / (q * a);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    slot.a1 = (float) a1;
    slot.a2 = (float) a2;
    slot.a3 = (float) a3;
    slot.m1 = (float) (k * (a * a - 1.0));
}

//==============================================================================
void FeedbackSuppressor::computeSpectrum (const float* ring, int oldest, float* spectrumOut) noexcept
{
    // The complex transform of the real signal gives the same bins as the real-only
    // transform (which runs this very transform on a copy) at a fraction of its cost.
    auto* in = fftInput.data();
    for (int i = 0; i < fftSize; ++i)
        in[i] = { ring[(oldest + i) & ringMask] * longWindow[(size_t) i], 0.0f };
    fft.perform (in, fftOutput.data(), false);

    // A full-scale sine in one bin reads |X| = 1024 after the window: 0 dB.
    const auto* out = fftOutput.data();
    for (int k = 0; k < numBins; ++k)
    {
        const float re = out[k].real();
        const float im = out[k].imag();
        const float magnitude = std::sqrt (re * re + im * im);
        spectrumOut[k] = 20.0f * std::log10 (magnitude / 1024.0f + 1e-10f);
    }
}

void FeedbackSuppressor::windowBlocks (const float* ring, int newestEnd, double* blocksOut) noexcept
{
    // Block b holds the 1024 samples that end 1024 x b samples before newestEnd.
    for (int b = 0; b < 4; ++b)
    {
        const int first = newestEnd - blockLength * (b + 1);
        double* out = blocksOut + b * blockLength;
        for (int n = 0; n < blockLength; ++n)
            out[n] = (double) ring[(first + n) & ringMask] * (double) shortWindow[(size_t) n];
    }
}

void FeedbackSuppressor::request (int list, double bin, float* target) noexcept
{
    if (! (bin >= 2.0 && bin <= 2046.0))
    {
        *target = silentDb;
        return;
    }
    auto& l = measureLists[(size_t) list];
    if (l.count >= MeasureList::capacity)
    {
        *target = silentDb;
        return;
    }
    l.coeff[(size_t) l.count] = 2.0 * std::cos (2.0 * pi * bin / fftSize);
    l.target[(size_t) l.count] = target;
    ++l.count;
}

void FeedbackSuppressor::runMeasurements() noexcept
{
    for (int list = 0; list < (int) measureLists.size(); ++list)
    {
        auto& l = measureLists[(size_t) list];
        const double* block = (list < 4 ? micBlocks.data() : referenceBlocks.data()) + (list % 4) * blockLength;
        for (int first = 0; first < l.count;)
        {
            // Wide groups run fastest per frequency; a short rest goes in narrow ones.
            const int width = l.count - first > 2 * narrowGroup ? wideGroup : narrowGroup;
            const int n = std::min (width, l.count - first);
            double c[wideGroup] = {};
            double power[wideGroup];
            for (int j = 0; j < n; ++j)
                c[j] = l.coeff[(size_t) (first + j)];
            if (width == wideGroup)
                goertzelGroup<wideGroup> (block, c, power);
            else
                goertzelGroup<narrowGroup> (block, c, power);
            for (int j = 0; j < n; ++j)
                *l.target[(size_t) (first + j)] = (float) (10.0 * std::log10 (power[j] / 65536.0 + 1e-20));
            first += n;
        }
        l.count = 0;
    }
}

//==============================================================================
void FeedbackSuppressor::analyse() noexcept
{
    computeSpectrum (analysisRing.data(), writeIndex, spectrum.data());

    const bool referencePresent = referenceRing.size() == (size_t) fftSize && referenceStamp >= 0
                                  && sampleCount - referenceStamp <= fftSize - 1;
    if (referencePresent)
        computeSpectrum (referenceRing.data(), referenceWrite & ringMask, referenceSpectrum.data());

    const float s = std::isfinite (sensitivity) ? std::clamp (sensitivity, 0.0f, 1.0f) : 0.5f;
    const float prominence = 20.0f - 10.0f * s;
    const int persistenceCount = nearestEven (6.0 - 2.0 * s);

    std::array<Peak, numTracks> peaks;
    const int numPeaks = findPeaks (peaks, prominence, referencePresent);

    // Ageing: only the last seven analyses count.
    for (auto& t : tracks)
    {
        if (! t.inUse)
            continue;
        t.hits = (std::uint8_t) ((t.hits * 2) & 0x7E);
        for (auto& h : t.levels)
            for (int i = historyLength - 1; i > 0; --i)
                h[(size_t) i] = h[(size_t) (i - 1)];
        t.inReference = false;
        t.harmonic = false;
        if (t.framesSinceAction < std::numeric_limits<std::int32_t>::max())
            ++t.framesSinceAction;
        t.isNew = false;
    }

    matchPeaks (peaks, numPeaks);
    measureTracks (referencePresent);
    decide (persistenceCount);
    releaseAdaptive();
    publish();
}

int FeedbackSuppressor::findPeaks (std::array<Peak, numTracks>& peaks, float prominence, bool referencePresent) noexcept
{
    const float* sp = spectrum.data();
    const float* ref = referenceSpectrum.data();
    const int lo = std::max ((int) std::ceil (120.0 / binWidth), 13);
    const int hi = std::min ((int) (12000.0 / binWidth), 2034);
    int count = 0;

    for (int k = lo; k <= hi; ++k)
    {
        const float m = sp[k];
        if (! (m >= -60.0f && sp[k - 1] < m && sp[k + 1] <= m))
            continue;
        if (! aboveFloor (sp, k, m, prominence))
            continue;

        const float a = sp[k - 1], c = sp[k + 1];
        const float d = a - 2.0f * m + c;
        const float delta = std::abs (d) > 1e-6f ? std::clamp (0.5f * (a - c) / d, -0.5f, 0.5f) : 0.0f;
        const float p = (float) k + delta;

        // Harmonic: strong partners an octave or a twelfth above, or a prominent
        // partner an octave or a twelfth below.
        bool harmonic = false;
        const int up2 = nearestEven (2.0 * p);
        const int up3 = nearestEven (3.0 * p);
        if (up2 <= 2045 && m - max3 (sp, up2) < 20.0f)
            harmonic = true;
        else if (up3 <= 2045 && m - max3 (sp, up3) < 20.0f)
            harmonic = true;
        else
        {
            for (int divisor = 2; divisor <= 3; ++divisor)
            {
                const int j = nearestEven ((double) p / divisor);
                if (j < 13)
                    break;
                const float below = max3 (sp, j);
                if (below >= m - 10.0f && aboveFloor (sp, j, below, 10.0f))
                {
                    harmonic = true;
                    break;
                }
            }
        }

        bool inReference = false;
        if (referencePresent)
        {
            const float r = max3 (ref, k);
            inReference = r >= -80.0f && aboveFloor (ref, k, r, 10.0f);
        }

        const Peak peak { p, m, inReference, harmonic };
        if (count < numTracks)
        {
            peaks[(size_t) count++] = peak;
            continue;
        }
        // A full list keeps the strongest; harmonic peaks count 20 dB less.
        auto score = [] (const Peak& x) { return x.level - (x.harmonic ? 20.0f : 0.0f); };
        int weakest = 0;
        for (int i = 1; i < count; ++i)
            if (score (peaks[(size_t) i]) < score (peaks[(size_t) weakest]))
                weakest = i;
        if (score (peak) > score (peaks[(size_t) weakest]))
            peaks[(size_t) weakest] = peak;
    }
    return count;
}

void FeedbackSuppressor::matchPeaks (const std::array<Peak, numTracks>& peaks, int numPeaks) noexcept
{
    for (int i = 0; i < numPeaks; ++i)
    {
        const Peak& peak = peaks[(size_t) i];
        int best = -1;
        float bestDistance = 0.0f;
        for (int t = 0; t < numTracks; ++t)
        {
            const auto& track = tracks[(size_t) t];
            if (! track.inUse)
                continue;
            const float distance = std::abs (track.bin - peak.bin);
            if (distance <= 1.5f && (best < 0 || distance <= bestDistance))
            {
                best = t;
                bestDistance = distance;
            }
        }

        if (best >= 0)
        {
            auto& track = tracks[(size_t) best];
            track.bin = peak.bin;
            track.hits |= 1;
            track.inReference = peak.inReference;
            track.harmonic = peak.harmonic;
            continue;
        }

        for (auto& track : tracks)
        {
            if (track.inUse)
                continue;
            track = PeakTrack {};
            track.inUse = true;
            track.bin = track.birthBin = peak.bin;
            track.hits = 1;
            track.inReference = peak.inReference;
            track.harmonic = peak.harmonic;
            track.isNew = true;         // its histories are measured from the past below
            track.createdAt = peak.bin;
            break;
        }
        // With all tracks in use the peak is dropped.
    }
}

void FeedbackSuppressor::measureTracks (bool referencePresent) noexcept
{
    bool anyTrack = false;
    bool anyNew = false;

    for (auto& t : tracks)
    {
        if (! t.inUse)
            continue;
        if (t.hits == 0)
        {
            t.inUse = false;   // seven analyses without a match
            continue;
        }
        anyTrack = true;

        // Newest entries at the current position.
        request (0, t.bin, &t.levels[peakHistory][0]);
        for (int r = 0; r < 3; ++r)
            request (0, (double) t.bin * kPartnerRatio[r], &t.levels[(size_t) (octaveUpHistory + r)][0]);
        if (referencePresent)
            request (4, t.bin, &t.levels[referenceHistory][0]);
        else
            t.levels[referenceHistory][0] = silentDb;

        // A new track's older entries come from the three older blocks in the rings,
        // measured where the peak was found.
        if (t.isNew)
        {
            anyNew = true;
            for (int b = 1; b < 4; ++b)
            {
                request (b, t.createdAt, &t.levels[peakHistory][(size_t) b]);
                for (int r = 0; r < 3; ++r)
                    request (b, (double) t.createdAt * kPartnerRatio[r], &t.levels[(size_t) (octaveUpHistory + r)][(size_t) b]);
                if (referencePresent)
                    request (4 + b, t.createdAt, &t.levels[referenceHistory][(size_t) b]);
                else
                    t.levels[referenceHistory][(size_t) b] = silentDb;
            }
        }

        // A peak that glides more than a bin starts its persistence count again.
        if (std::abs (t.bin - t.birthBin) > 1.0f)
        {
            t.birthBin = t.bin;
            t.hits &= 1;
        }
    }

    if (! anyTrack)
        return;

    windowBlocks (analysisRing.data(), writeIndex, micBlocks.data());
    if (referencePresent)
        windowBlocks (referenceRing.data(), referenceWrite & ringMask, referenceBlocks.data());
    runMeasurements();

    if (anyNew)
        for (auto& t : tracks)
            if (t.inUse && t.isNew)
                for (auto& h : t.levels)
                    std::fill (h.begin() + 4, h.end(), h[3]);
}

void FeedbackSuppressor::decide (int persistenceCount) noexcept
{
    for (auto& t : tracks)
    {
        if (! t.inUse || (t.hits & 1) == 0 || t.framesSinceAction < 2)
            continue;

        const auto& h = t.levels[peakHistory];
        const float d1 = h[0] - h[1], d2 = h[1] - h[2], d3 = h[2] - h[3];
        const int hitCount = std::popcount ((unsigned) t.hits);

        // Growth: fast over the last three blocks, or steady over all eight entries.
        const bool fast = d1 >= 2.0f && d2 >= 2.0f && d3 >= 2.0f;
        bool steady = false;
        if (! fast && hitCount >= 6 && h[0] - h[7] >= 6.0f)
        {
            steady = true;
            for (int i = 0; i < historyLength - 1; ++i)
                if (! (h[(size_t) i] - h[(size_t) (i + 1)] >= -0.5f))
                    steady = false;
        }

        bool passed = false;
        if (fast || steady)
        {
            // Growth counts only when the voice's partners or the music did not grow with it.
            const size_t span = fast ? 3 : 7;
            const float rise = (h[0] - h[span]) / 2.0f;
            bool partnerGrew = false;
            for (int k = octaveUpHistory; k < numHistories; ++k)
            {
                const auto& e = t.levels[(size_t) k];
                if (e[0] > -100.0f && e[0] - e[span] >= rise)
                    partnerGrew = true;
            }
            passed = ! partnerGrew;
        }

        if (! passed)
        {
            // Persistence: a steady, prominent, lone tone outside the voice and the music.
            bool persists = t.framesSinceAction >= 3 && hitCount >= persistenceCount && h[0] >= h[4] - 1.0f
                            && ! t.harmonic && ! t.inReference;
            if (persists && voiceDetected && voiceHz > 50.0f)
            {
                const double f = (double) t.bin * binWidth;
                const double n = std::round (f / voiceHz);
                if (n >= 1.0 && std::abs (1200.0 * std::log2 (f / (n * voiceHz))) < 25.0)
                    persists = false;
            }
            passed = persists;
        }

        if (! passed)
            continue;

        int severity = 0;
        if (fast)
        {
            const float m = std::min ({ d1, d2, d3 });
            severity = m >= 4.0f ? 2 : (m >= 3.0f ? 1 : 0);
        }
        detect (t, severity);
    }
}

void FeedbackSuppressor::detect (PeakTrack& track, int severity) noexcept
{
    const float f = track.bin * binWidth;
    detectionCount.fetch_add (1);
    lastDetectionHz.store (f);
    detectionFlag.store (true);
    track.framesSinceAction = 0;

    if (howlTest)
        return;   // the ring-out test only listens

    // Deepen a notch that already sits on this frequency.
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (! slot.active)
            continue;
        const float distance = std::abs (std::log2 (f / slot.hz));
        if (distance < 1.0f / 12.0f && (slot.depthDb > -17.9f || distance <= slot.widthOct / 4.0f))
        {
            slot.depthDb = std::max (slot.depthDb - 3.0f * (float) (severity + 1), maxDepthDb);
            slot.widthOct = std::max (slot.widthOct * 0.85f, minWidthOct);
            if (i >= firstAdaptive)
                slot.hz = f;
            slot.stamp = sampleCount;
            return;
        }
    }

    // Place a new adaptive notch: a free slot, else one still fading out, else the shallowest.
    int chosen = -1;
    for (int i = firstAdaptive; i < numSlots && chosen < 0; ++i)
        if (! slots[(size_t) i].active && ! slots[(size_t) i].running)
            chosen = i;
    for (int i = firstAdaptive; i < numSlots && chosen < 0; ++i)
        if (! slots[(size_t) i].active)
            chosen = i;
    if (chosen < 0)
    {
        chosen = firstAdaptive;
        for (int i = firstAdaptive + 1; i < numSlots; ++i)
            if (slots[(size_t) i].depthDb > slots[(size_t) chosen].depthDb)
                chosen = i;
    }

    auto& slot = slots[(size_t) chosen];
    if (! slot.running || std::abs (slot.depth) <= 0.5f)
    {
        slot.logHz = std::log2 (f);
        slot.depth = 0.0f;
        slot.logWidth = std::log2 (placedWidthOct);
        slot.ic1eq = slot.ic2eq = 0.0f;
    }
    slot.hz = f;
    slot.depthDb = -6.0f - 3.0f * (float) severity;
    slot.widthOct = placedWidthOct;
    slot.fixed = false;
    slot.active = true;
    slot.stamp = sampleCount;
    slot.running = true;
}

void FeedbackSuppressor::releaseAdaptive() noexcept
{
    // 0.2 dB per second of audio, once a notch has gone a minute without a detection.
    const float step = (float) (0.2 * hopSize / sampleRate);
    for (int i = firstAdaptive; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (! slot.active || (double) (sampleCount - slot.stamp) / sampleRate <= 60.0)
            continue;
        slot.depthDb = std::min (slot.depthDb + step, 0.0f);
        if (slot.depthDb >= -0.05f)
        {
            slot.active = false;
            slot.depthDb = 0.0f;
        }
    }
}

//==============================================================================
void FeedbackSuppressor::publish() noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[(size_t) i];
        const auto base = (size_t) i * 4;
        const std::uint32_t state = (slot.active ? 1u : 0u) | (i < numFixed ? 2u : 0u);
        published[base].store (std::bit_cast<std::uint32_t> (slot.hz), std::memory_order_relaxed);
        published[base + 1].store (std::bit_cast<std::uint32_t> (slot.depthDb), std::memory_order_relaxed);
        published[base + 2].store (std::bit_cast<std::uint32_t> (slot.widthOct), std::memory_order_relaxed);
        published[base + 3].store (state, std::memory_order_relaxed);
    }
}

int FeedbackSuppressor::snapshot (std::array<Notch, numSlots>& out) const noexcept
{
    int active = 0;
    for (int i = 0; i < numSlots; ++i)
    {
        const auto base = (size_t) i * 4;
        const auto state = published[base + 3].load (std::memory_order_relaxed);
        auto& n = out[(size_t) i];
        n.hz = std::bit_cast<float> (published[base].load (std::memory_order_relaxed));
        n.depthDb = std::bit_cast<float> (published[base + 1].load (std::memory_order_relaxed));
        n.widthOct = std::bit_cast<float> (published[base + 2].load (std::memory_order_relaxed));
        n.active = (state & 1u) != 0;
        n.fixed = (state & 2u) != 0;
        active += n.active ? 1 : 0;
    }
    return active;
}
} // namespace vocaldsp
