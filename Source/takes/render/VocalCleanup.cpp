// The clean-up driver and its spectral stages: the short-time Fourier transform they
// share, the noise reduction, the noise-floor and reverberation-time measurements and the
// late-reverberation suppression. The time-domain repairs live in CleanupRepairs.cpp.
#include "takes/render/VocalCleanup.h"
#include "takes/render/CleanupStages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vocalcleanup
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

bool usableRate (double sampleRate)
{
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

// The number of frames Stft::run hands out for `numSamples` samples.
std::int64_t frameCount (const Stft& stft, int numSamples)
{
    const std::int64_t n = stft.fftSize, h = stft.hopSize;
    return (std::max<std::int64_t> (0, numSamples) + n - h - 1) / h + 1;
}

// 0.25 · g[k−1] + 0.5 · g[k] + 0.25 · g[k+1], the ends repeated, never below `floor`.
template <typename Gain>
void smoothGains (const std::vector<Gain>& g, std::vector<Gain>& out, Gain floor)
{
    const int last = (int) g.size() - 1;
    for (int k = 0; k <= last; ++k)
    {
        const Gain below = g[(size_t) std::max (0, k - 1)];
        const Gain above = g[(size_t) std::min (last, k + 1)];
        out[(size_t) k] = std::max ((Gain) (0.25 * below + 0.5 * g[(size_t) k] + 0.25 * above), floor);
    }
}

// |X_k|² of an interleaved spectrum, in double.
double binPower (const float* x, int k)
{
    return (double) x[2 * k] * x[2 * k] + (double) x[2 * k + 1] * x[2 * k + 1];
}

float limitAmount (float percent)
{
    // NaN stays NaN, which no "above 0" test lets through.
    return std::clamp (percent / 100.0f, 0.0f, 1.0f);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Short-time Fourier transform

Stft::Stft (double rate) : sampleRate (rate)
{
    // The smallest power of two not below 42.7 ms of samples, 256 … 16384.
    const double wanted = usableRate (rate) ? std::min (rate * 0.0427, 65536.0) : 0.0;
    const int least = (int) wanted;
    fftOrder = 8;
    while (fftOrder < 14 && (1 << fftOrder) < least)
        ++fftOrder;
    fftSize = 1 << fftOrder;
    hopSize = fftSize / 4;

    // The square root of a periodic Hann window, applied before the forward and after the
    // inverse transform; at a hop of a quarter frame the squares of four overlapping
    // windows sum to 2.
    window.resize ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = (float) std::sqrt (0.5 - 0.5 * std::cos (twoPi * i / fftSize));
    workBuffer.assign ((size_t) (2 * fftSize), 0.0f);
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
}

void Stft::run (const float* input, float* output, int numSamples, const std::function<void (int, float*)>& perFrame,
                const std::function<bool()>& shouldStop)
{
    if (input == nullptr || numSamples <= 0)
        return;

    // Positions in 64 bits: frame × hop passes the int range on long takes.
    const std::int64_t size = fftSize, hop = hopSize, total = numSamples;
    const std::int64_t frames = frameCount (*this, numSamples);
    std::vector<double> sum (output != nullptr ? (size_t) numSamples : 0, 0.0);
    float* const data = workBuffer.data();

    for (std::int64_t f = 0; f < frames; ++f)
    {
        if (shouldStop && f % 256 == 0 && shouldStop())
            return;

        // The frame starts three hops before the signal; samples outside it count as 0.
        const std::int64_t start = hop * (f + 1) - size;
        const std::int64_t from = std::max<std::int64_t> (0, -start);
        const std::int64_t to = std::min<std::int64_t> (size, total - start);
        std::fill (workBuffer.begin(), workBuffer.end(), 0.0f);
        for (std::int64_t j = from; j < to; ++j)
            data[j] = input[start + j] * window[(size_t) j];

        fft->performRealOnlyForwardTransform (data, true);
        if (perFrame)
            perFrame ((int) f, data);

        if (output != nullptr)
        {
            fft->performRealOnlyInverseTransform (data);
            for (std::int64_t j = from; j < to; ++j)
                sum[(size_t) (start + j)] += (double) data[j] * (double) window[(size_t) j] * 0.5;
        }
    }

    if (output != nullptr)
        for (int i = 0; i < numSamples; ++i)
            output[i] = (float) sum[(size_t) i];
}

// ---------------------------------------------------------------------------------------
// Noise reduction

void denoise (float* samples, int numSamples, double sampleRate, float strength, Stats* stats)
{
    const auto setNoise = [stats] (float db)
    {
        if (stats != nullptr)
            stats->noiseDb = db;
    };
    if (samples == nullptr || numSamples <= 0 || ! usableRate (sampleRate))
    {
        setNoise (-200.0f);
        return;
    }
    const float amount = std::isfinite (strength) ? std::clamp (strength, 0.0f, 1.0f) : 0.0f;

    Stft stft (sampleRate);
    const float binHz = (float) (sampleRate / stft.fftSize);
    const int half = stft.fftSize / 2;
    const int lo = std::max (1, (int) (100.0f / binHz));
    const int hi = std::min (half, (int) (8000.0f / binHz));

    // Pass 1: the energy of each frame between 100 Hz and 8 kHz.
    std::vector<float> energy;
    energy.reserve ((size_t) frameCount (stft, numSamples));
    stft.run (samples, nullptr, numSamples, [&] (int, float* x)
    {
        double e = 0.0;
        for (int k = lo; k <= hi; ++k)
            e += binPower (x, k);
        energy.push_back ((float) e);
    }, {});

    // The noise threshold: the tenth percentile of the frames that hold anything.
    std::vector<float> heard;
    for (float e : energy)
        if (e > 1e-9f)
            heard.push_back (e);
    if (heard.size() < 20)
    {
        setNoise (-200.0f);
        return;
    }
    std::sort (heard.begin(), heard.end());
    const float threshold = heard[heard.size() / 10];

    // Pass 2: the mean power spectrum of the frames at or below the threshold.
    std::vector<double> noise ((size_t) half + 1, 0.0);
    std::int64_t quiet = 0;
    stft.run (samples, nullptr, numSamples, [&] (int f, float* x)
    {
        const float e = energy[(size_t) f];
        if (! (e > 1e-9f && e <= threshold))
            return;
        ++quiet;
        for (int k = 0; k <= half; ++k)
            noise[(size_t) k] += binPower (x, k);
    }, {});
    for (auto& p : noise)
        p = p / (double) std::max<std::int64_t> (1, quiet) + 1e-20;

    // Its level against full scale: with the unscaled transform and this window, the
    // mean square of the signal is the sum over both half spectra over 0.5 · N².
    double power = 0.0;
    for (int k = 1; k < half; ++k)
        power += 2.0 * noise[(size_t) k];
    power /= 0.5 * (double) stft.fftSize * (double) stft.fftSize;
    setNoise ((float) meanSquareDb (power));

    // Pass 3: a decision-directed Wiener gain per bin, smoothed across bins, never below
    // the floor (−24 dB at full strength).
    const double oversubtract = 1.0 + 0.25 * amount;
    const double floor = std::pow (10.0, -24.0 * amount / 20.0);
    std::vector<double> previous (noise);
    std::vector<double> gain ((size_t) half + 1), smoothed ((size_t) half + 1);
    stft.run (samples, samples, numSamples, [&] (int, float* x)
    {
        for (int k = 0; k <= half; ++k)
        {
            const double p = binPower (x, k);
            const double n = oversubtract * noise[(size_t) k];
            const double xi = std::max (0.02 * std::max (p / n - 1.0, 0.0) + 0.98 * previous[(size_t) k] / n, 0.001);
            gain[(size_t) k] = xi / (1.0 + xi);
        }
        smoothGains (gain, smoothed, floor);
        for (int k = 0; k <= half; ++k)
        {
            const double g = smoothed[(size_t) k];
            x[2 * k] = (float) (x[2 * k] * g);
            x[2 * k + 1] = (float) (x[2 * k + 1] * g);
            previous[(size_t) k] = binPower (x, k);
        }
    }, {});
}

// ---------------------------------------------------------------------------------------
// Measurements

float measureNoise (const float* samples, int numSamples, double sampleRate)
{
    if (samples == nullptr || numSamples <= 0 || ! usableRate (sampleRate))
        return -200.0f;
    const double blockSize = std::floor (sampleRate * 0.02);
    if (blockSize < 1.0 || blockSize > (double) numSamples)
        return -200.0f;
    const int block = (int) blockSize;

    std::vector<float> levels;
    for (int start = 0; numSamples - start >= block; start += block)
    {
        double s = 0.0;
        for (int i = start; i < start + block; ++i)
            s += (double) samples[i] * samples[i];
        if (s > 1e-12)
            levels.push_back ((float) meanSquareDb (s / block));
    }
    if (levels.empty())
        return -200.0f;
    std::sort (levels.begin(), levels.end());
    return levels[levels.size() / 10];
}

float estimateRt60 (const float* samples, int numSamples, double sampleRate)
{
    if (samples == nullptr || numSamples <= 0 || ! usableRate (sampleRate))
        return -1.0f;
    const int block = std::max (1, (int) std::min (sampleRate * 0.01, (double) numSamples));
    const int nb = numSamples / block;
    if (nb < 50)
        return -1.0f;

    // The band 500 Hz … 4 kHz, where the voice's decays are clearest.
    std::vector<float> band (samples, samples + numSamples);
    juce::IIRFilter highPass, lowPass;
    highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 500.0, 0.7071));
    highPass.processSamples (band.data(), numSamples);
    // At 8 kHz and below the low-pass corner would sit at or past Nyquist, where its design
    // breaks down; the band then ends at Nyquist by itself.
    if (4000.0 < 0.5 * sampleRate)
    {
        lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 4000.0, 0.7071));
        lowPass.processSamples (band.data(), numSamples);
    }

    // Levels of 10 ms blocks.
    std::vector<double> level ((size_t) nb);
    for (int b = 0; b < nb; ++b)
    {
        double s = 0.0;
        for (int i = b * block; i < (b + 1) * block; ++i)
            s += (double) band[(size_t) i] * band[(size_t) i];
        level[(size_t) b] = meanSquareDb (s / block);
    }
    std::vector<double> sorted (level);
    std::sort (sorted.begin(), sorted.end());
    const double p10 = sorted[(size_t) nb / 10];
    const double top = sorted.back();
    const auto L = [&level] (int b) { return level[(size_t) b]; };

    std::vector<double> estimates;
    int b = 3;
    while (b < nb - 20)
    {
        // A decay starts at a loud block that is a local peak over ±3 blocks.
        bool starts = L (b) >= p10 + 30.0 && L (b) >= top - 35.0;
        for (int j = b - 3; starts && j <= b + 3; ++j)
            starts = L (j) <= L (b);
        if (! starts)
        {
            ++b;
            continue;
        }

        const double v = L (b);
        int last = -1, taken = 0;
        std::vector<std::pair<double, double>> points;
        for (int j = b + 1; j < nb && taken < 150; ++j)
        {
            if (L (j) > L (j - 1) + 1.0)
                break;
            ++taken;
            last = j;
            if (L (j) >= p10 + 6.0 && L (j) <= v - 5.0 && L (j) >= v - 25.0)
                points.emplace_back ((double) j, L (j));
            if (L (j) < v - 25.0 || L (j) < p10 + 6.0)
                break;
        }

        if (points.size() >= 6)
        {
            // Least-squares slope in dB per block.
            double mx = 0.0, my = 0.0;
            for (const auto& [x, y] : points)
            {
                mx += x;
                my += y;
            }
            mx /= (double) points.size();
            my /= (double) points.size();
            double sxy = 0.0, sxx = 0.0;
            for (const auto& [x, y] : points)
            {
                sxy += (x - mx) * (y - my);
                sxx += (x - mx) * (x - mx);
            }
            const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
            if (slope < -0.01)
                estimates.push_back (-60.0 / (slope / 0.01));
        }
        b = last >= 0 ? last + 1 : b + 1;
    }

    if (estimates.size() < 3)
        return -1.0f;
    std::sort (estimates.begin(), estimates.end());
    return (float) estimates[estimates.size() / 2];
}

// ---------------------------------------------------------------------------------------
// Late-reverberation suppression

void dereverb (float* samples, int numSamples, double sampleRate, float strength, float rt60)
{
    if (samples == nullptr || numSamples <= 0 || ! usableRate (sampleRate) || ! std::isfinite (rt60) || rt60 <= 0.0f)
        return;
    const float amount = std::isfinite (strength) ? std::clamp (strength, 0.0f, 1.0f) : 0.0f;

    Stft stft (sampleRate);
    const int half = stft.fftSize / 2;
    const double hopSeconds = stft.hopSize / sampleRate;
    const int delay = std::max (1, (int) std::lround (0.05 / hopSeconds));
    // The power left after `delay` hops when it falls by 60 dB in rt60 seconds.
    const double decay = std::exp (-2.0 * std::log (1000.0) * delay * hopSeconds / rt60);
    const float floor = (float) std::pow (10.0, -24.0 * amount / 20.0);
    const double u = std::min (1.4 * decay, 0.9);

    std::vector<std::vector<double>> ring ((size_t) delay + 1, std::vector<double> ((size_t) half + 1, 0.0));
    size_t position = 0;
    std::vector<double> smoothedPower ((size_t) half + 1, 0.0);
    std::vector<float> raw ((size_t) half + 1), smoothed ((size_t) half + 1), held ((size_t) half + 1, 1.0f);

    stft.run (samples, samples, numSamples, [&] (int, float* x)
    {
        // The late part of this frame: the smoothed spectrum of `delay` frames earlier,
        // decayed as the room would.
        const auto& earlier = ring[(position + 1) % ring.size()];
        for (int k = 0; k <= half; ++k)
        {
            const double p = binPower (x, k);
            auto& s = smoothedPower[(size_t) k];
            s = 0.8 * s + 0.2 * p;
            const double late = decay * earlier[(size_t) k];
            const double t = std::clamp ((late / (p + 1e-20) - u) / (1.0 - u), 0.0, 1.0);
            raw[(size_t) k] = (float) (1.0 - (1.0 - floor) * t);
        }
        ring[position] = smoothedPower;
        position = (position + 1) % ring.size();

        smoothGains (raw, smoothed, floor);
        for (int k = 0; k <= half; ++k)
        {
            auto& g = held[(size_t) k];
            g = 0.5f * smoothed[(size_t) k] + 0.5f * g;
            x[2 * k] *= g;
            x[2 * k + 1] *= g;
        }
    }, {});
}

// ---------------------------------------------------------------------------------------
// The driver

bool process (float* samples, int numSamples, double sampleRate, const Settings& settings,
              const pitchanalysis::Result& analysis, Stats& stats, std::function<bool()> shouldCancel)
{
    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };
    stats = Stats {};
    if (samples == nullptr)
        numSamples = 0;

    if (settings.clicks && numSamples >= 64)
        stats.clicks = declick (samples, numSamples, sampleRate);
    if (cancelled())
        return false;

    if (settings.plosives)
        stats.plosives = deplosive (samples, numSamples, sampleRate);
    if (cancelled())
        return false;

    // The noise floor is measured whether or not noise is reduced: the breath stage reads it.
    const float noiseAmount = limitAmount (settings.denoise);
    if (numSamples >= 4096 && noiseAmount > 0.0f)
        denoise (samples, numSamples, sampleRate, noiseAmount, &stats);
    else
        stats.noiseDb = -200.0f;
    if (! (settings.denoise > 0.0f) || stats.noiseDb <= -199.0f)
        stats.noiseDb = measureNoise (samples, numSamples, sampleRate);
    if (cancelled())
        return false;

    if (settings.dereverb > 0.0f)
    {
        stats.rt60 = estimateRt60 (samples, numSamples, sampleRate);
        const float roomAmount = limitAmount (settings.dereverb);
        if (numSamples >= 4096 && stats.rt60 > 0.0f && roomAmount > 0.0f)
            dereverb (samples, numSamples, sampleRate, roomAmount, stats.rt60);
    }
    if (cancelled())
        return false;

    if (settings.breathDb < 0.0f)
        stats.breaths = lowerBreaths (samples, numSamples, sampleRate, analysis, settings.breathDb, stats.noiseDb);
    return ! cancelled();
}
} // namespace vocalcleanup
