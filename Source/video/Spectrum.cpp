#include "video/Spectrum.h"
#include "camera/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace video
{
Spectrum::Frames Spectrum::analyse (const float* left, const float* right, juce::int64 n, double rate, int fps)
{
    if (fps < 1 || n < 1 || ! (rate > 0.0) || ! std::isfinite (rate) || left == nullptr || right == nullptr)
        return {};

    spectrumbands::Analyser analyser (rate);
    constexpr int size = spectrumbands::Analyser::size;
    const auto frameCount = (juce::int64) std::ceil ((double) n / rate * fps);
    if (frameCount < 1)
        return {};

    // The raw levels of every frame first: the scale comes from all of them.
    std::vector<float> raw ((size_t) frameCount * numBands);
    std::vector<float> samples ((size_t) size);
    for (juce::int64 t = 0; t < frameCount; ++t)
    {
        const auto centre = (juce::int64) std::llround ((double) t * rate / fps);
        const auto first = centre - size / 2;
        for (int j = 0; j < size; ++j)
        {
            const auto s = first + j;
            samples[(size_t) j] = (s >= 0 && s < n) ? (left[s] + right[s]) * 0.5f : 0.0f;
        }
        analyser.transform (samples.data());
        for (int band = 0; band < numBands; ++band)
            raw[(size_t) (t * numBands + band)] = analyser.bandLevel (band);
    }

    // The 98th percentile is the top of a 42 dB range.
    std::vector<float> sorted (raw);
    const auto count = (juce::int64) sorted.size();
    const auto index = std::min ((juce::int64) std::floor (0.98 * (double) count), count - 1);
    std::nth_element (sorted.begin(), sorted.begin() + index, sorted.end());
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
            s += (v - s) * (v > s ? 0.65f : 0.18f);
            frames[(size_t) t][(size_t) band] = s;
        }
    }
    return frames;
}

std::vector<float> loudnessPer100ms (const float* left, const float* right, juce::int64 n, double rate)
{
    std::vector<float> curve;
    if (n < 1 || ! (rate > 0.0) || ! std::isfinite (rate) || left == nullptr || right == nullptr)
        return curve;
    const auto block = std::max<juce::int64> (1, std::llround (rate * 0.1));
    curve.reserve ((size_t) ((n + block - 1) / block));
    for (juce::int64 start = 0; start < n; start += block)
    {
        const auto end = std::min (n, start + block);
        double sum = 0.0;
        for (auto i = start; i < end; ++i)
            sum += ((double) left[i] * left[i] + (double) right[i] * right[i]) * 0.5;
        const double mean = sum / (double) (end - start);
        curve.push_back ((float) (10.0 * std::log10 (mean + 1.0e-12)));
    }
    return curve;
}

std::pair<double, double> bestSegment (const std::vector<float>& loud, double seconds)
{
    const auto n = (long long) loud.size();
    const double total = (double) n * 0.1;
    if (n == 0 || ! std::isfinite (seconds))
        return { 0.0, total };
    // A stretch shorter than one block still takes one: the window must hold something.
    const long long w = std::max (1LL, (long long) std::llround (std::clamp (seconds * 10.0, -1.0e15, 1.0e15)));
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
        for (long long k = std::max (0LL, around - 20); k <= std::min (around + 20, n - 1); ++k)
            if (loud[(size_t) chosen] - 0.5f > loud[(size_t) k])
                chosen = k;
        return chosen;
    };
    const long long h = quietestNear (best, std::min (best, n - 1));
    const long long endBlock = best + w;
    const long long m = quietestNear (endBlock, std::clamp (endBlock, 0LL, n - 1));

    const double start = std::max (0.0, (double) h * 0.1 - 0.5);
    double end = std::min ((double) (m + 1) * 0.1 + 1.0, total);
    end = std::max (end, start + 1.0);
    return { start, end };
}
}
