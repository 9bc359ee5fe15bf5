/*
 * Each picture's band levels come from a window of mixed-down samples, and a window is turned into
 * raw decibels as soon as all of it has arrived. The top of the height scale comes from the levels
 * of the whole take, so heights exist only once finish() has run; it makes the last pictures with
 * silence past the end, then scales and smooths. The loudness curve likewise carries a part-filled
 * block from one add() to the next. bestSegment() works on such a curve, comparing windows by
 * differences of running energy sums.
 */
#include "video/Spectrum.h"
#include "dsp/SpectrumBands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace video
{
struct Spectrum::Stream::Impl
{
    // The analyser needs some rate even when the given one is unusable, so it gets 48000; add()
    // and finish() return early in that case and never reach it.
    Impl (double r, int f) : rate (r), fps (f), usable (f >= 1 && r > 0.0 && std::isfinite (r)), analyser (usable ? r : 48000.0) {}

    // The raw levels of picture t from the mid samples held (those from `base` on);
    // samples outside [0, total) count as silence.
    void rowOf (juce::int64 t, juce::int64 total)
    {
        constexpr int size = spectrumbands::Analyser::size;
        // At 48000 samples a second and 30 pictures, picture 2 is centred on sample 3200. The
        // position is worked out afresh from t, so rounding does not add up over a long take.
        const auto centre = (juce::int64) std::llround ((double) t * rate / fps);
        const auto first = centre - size / 2;
        for (int j = 0; j < size; ++j)
        {
            const auto s = first + j;
            samples[(size_t) j] = (s >= 0 && s < total && s >= base) ? mid[(size_t) (s - base)] : 0.0f;
        }
        analyser.transform (samples.data());
        for (int band = 0; band < numBands; ++band)
            raw.push_back (analyser.bandLevel (band));
    }

    // The first sample picture t reads.
    juce::int64 firstOf (juce::int64 t) const
    {
        // Must give the same position as rowOf() computes: add() uses it to decide when a window
        // is complete and which samples may be dropped.
        return (juce::int64) std::llround ((double) t * rate / fps) - spectrumbands::Analyser::size / 2;
    }

    const double rate;
    const int fps;
    const bool usable;
    spectrumbands::Analyser analyser;
    std::vector<float> samples = std::vector<float> ((size_t) spectrumbands::Analyser::size);
    std::vector<float> mid;        // the mid samples from `base` on
    // `base` is the position in the take of mid[0], `received` the samples taken in so far and
    // `next` the first picture not yet made; mid holds received - base samples.
    juce::int64 base = 0, received = 0, next = 0;
    std::vector<float> raw;        // numBands levels per picture made so far
};

Spectrum::Stream::Stream (double sampleRate, int fps) : impl (std::make_unique<Impl> (sampleRate, fps)) {}
Spectrum::Stream::~Stream() = default;

void Spectrum::Stream::add (const float* left, const float* right, juce::int64 count)
{
    auto& m = *impl;
    if (! m.usable || left == nullptr || right == nullptr || count < 1)
        return;
    constexpr int size = spectrumbands::Analyser::size;
    // Large input is taken in steps of 65536 samples, so `mid` stays short even when a whole take
    // arrives in one call.
    constexpr juce::int64 piece = 1 << 16;
    for (juce::int64 done = 0; done < count;)
    {
        const auto n = std::min (piece, count - done);
        for (juce::int64 i = done; i < done + n; ++i)
            m.mid.push_back ((left[i] + right[i]) * 0.5f);
        done += n;
        m.received += n;
        // Every picture whose samples are all here; a later sample cannot change it.
        while (m.firstOf (m.next) + size <= m.received)
            m.rowOf (m.next++, std::numeric_limits<juce::int64>::max());
        // The samples no later picture reads go.
        const auto keepFrom = std::max<juce::int64> (m.base, m.firstOf (m.next));
        // Erasing moves all the samples that remain, so it waits until at least one piece can go
        // at once.
        if (keepFrom - m.base >= piece)
        {
            m.mid.erase (m.mid.begin(), m.mid.begin() + (std::ptrdiff_t) (keepFrom - m.base));
            m.base = keepFrom;
        }
    }
}

Spectrum::Frames Spectrum::Stream::finish()
{
    auto& m = *impl;
    const auto n = m.received;
    if (! m.usable || n < 1)
        return {};
    // A started picture counts: 48001 samples at 48000 and 30 pictures a second give 31 rows.
    const auto frameCount = (juce::int64) std::ceil ((double) n / m.rate * m.fps);
    if (frameCount < 1)
        return {};
    while (m.next < frameCount)
        m.rowOf (m.next++, n);
    auto& raw = m.raw;
    // Keeps exactly frameCount rows, so the percentile is taken over the same pictures that are
    // returned.
    raw.resize ((size_t) (frameCount * numBands));

    // The 98th percentile is the top of a 42 dB range.
    std::vector<float> sorted (raw);
    const auto count = (juce::int64) sorted.size();
    const auto index = std::min ((juce::int64) std::floor (0.98 * (double) count), count - 1);
    std::nth_element (sorted.begin(), sorted.begin() + index, sorted.end());
    // The top is never below 0 dB, so a very quiet take stays low instead of being stretched to
    // full height.
    const float top = std::max (0.0f, sorted[(size_t) index]);
    const float floorDb = top - 42.0f;

    Frames frames ((size_t) frameCount);
    Row state {};
    for (juce::int64 t = 0; t < frameCount; ++t)
    {
        for (int band = 0; band < numBands; ++band)
        {
            const float v = juce::jlimit (0.0f, 1.0f, (raw[(size_t) (t * numBands + band)] - floorDb) / 42.0f);
            auto& s = state[(size_t) band];
            // Bands rise fast and fall slowly: from 0 towards 1 they go 0.65, 0.88; from 1 towards
            // 0 they go 0.82, 0.67. The steps are per picture, so the speed in seconds depends on
            // fps.
            s += (v - s) * (v > s ? 0.65f : 0.18f);
            frames[(size_t) t][(size_t) band] = s;
        }
    }
    return frames;
}

Spectrum::Frames Spectrum::analyse (const float* left, const float* right, juce::int64 n, double rate, int fps)
{
    if (fps < 1 || n < 1 || ! (rate > 0.0) || ! std::isfinite (rate) || left == nullptr || right == nullptr)
        return {};
    Stream stream (rate, fps);
    stream.add (left, right, n);
    return stream.finish();
}

LoudnessCurve::LoudnessCurve (double rate)
    : block (std::max<juce::int64> (1, rate > 0.0 && std::isfinite (rate) ? std::llround (rate * 0.1) : 1)),
      usable (rate > 0.0 && std::isfinite (rate))
{
}

void LoudnessCurve::add (const float* left, const float* right, juce::int64 count)
{
    if (! usable || left == nullptr || right == nullptr)
        return;
    for (juce::int64 i = 0; i < count; ++i)
    {
        sum += ((double) left[i] * left[i] + (double) right[i] * right[i]) * 0.5;
        if (++filled == block)
        {
            // The small addend keeps the logarithm finite: silence gives -120 dB, while both
            // channels at full scale give 0 dB.
            curve.push_back ((float) (10.0 * std::log10 (sum / (double) block + 1.0e-12)));
            sum = 0.0;
            filled = 0;
        }
    }
}

std::vector<float> LoudnessCurve::finish()
{
    if (filled > 0)
    {
        // Divides by the samples really held, so a short last block is not made to look quieter
        // than it is.
        curve.push_back ((float) (10.0 * std::log10 (sum / (double) filled + 1.0e-12)));
        sum = 0.0;
        filled = 0;
    }
    // Moves the curve out, which leaves the object with an empty one.
    return std::move (curve);
}

std::vector<float> loudnessPer100ms (const float* left, const float* right, juce::int64 n, double rate)
{
    if (n < 1 || ! (rate > 0.0) || ! std::isfinite (rate) || left == nullptr || right == nullptr)
        return {};
    LoudnessCurve curve (rate);
    curve.add (left, right, n);
    return curve.finish();
}

std::pair<double, double> bestSegment (const std::vector<float>& loud, double seconds)
{
    const auto n = (long long) loud.size();
    const double total = (double) n * 0.1;
    if (n == 0 || ! std::isfinite (seconds))
        return { 0.0, total };
    // A stretch shorter than one block still takes one: the window must hold something.
    const long long w = std::max (1LL, (long long) std::llround (std::clamp (seconds * 10.0, -1.0e15, 1.0e15)));
    // 300 blocks and 28.5 seconds give w = 285, which is 300 - 15, so the whole curve is returned.
    if (w >= n - 15)
        return { 0.0, total };

    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (long long i = 0; i < n; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + std::pow (10.0, (double) loud[(size_t) i] / 10.0);

    // The first window of the greatest energy; a later one replaces it only when it is
    // louder by more than the rounding of the sums (a flat curve starts at 0).
    long long best = 0;
    double bestEnergy = prefix[(size_t) w] - prefix[0];
    const double rounding = 1.0e-9 * prefix[(size_t) n];
    for (long long i = 1; i <= n - w; ++i)
    {
        const double energy = prefix[(size_t) (i + w)] - prefix[(size_t) i];
        if (energy > bestEnergy + rounding)
        {
            bestEnergy = energy;
            best = i;
        }
    }

    // Each end moves to the quietest block nearby that is at least 0.5 dB quieter.
    const auto quietestNear = [&] (long long around, long long chosen) {
        // `chosen` changes during the scan, so each new block must beat the latest choice by more
        // than 0.5 dB: after -30 dB, -30.4 does not replace it but -30.6 does.
        for (long long k = std::max (0LL, around - 20); k <= std::min (around + 20, n - 1); ++k)
            if (loud[(size_t) chosen] - 0.5f > loud[(size_t) k])
                chosen = k;
        return chosen;
    };
    const long long h = quietestNear (best, std::min (best, n - 1));
    const long long endBlock = best + w;
    // endBlock is one past the window and may equal n, hence the clamp before it is used as an
    // index.
    const long long m = quietestNear (endBlock, std::clamp (endBlock, 0LL, n - 1));

    const double start = std::max (0.0, (double) h * 0.1 - 0.5);
    double end = std::min ((double) (m + 1) * 0.1 + 1.0, total);
    // With a short window the two searches overlap and m can lie before h; this keeps the end at
    // least one second after the start.
    end = std::max (end, start + 1.0);
    return { start, end };
}
}
