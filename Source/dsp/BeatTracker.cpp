/*
 * Turns pieces of audio into a beat period and phase. addSamples fills a ring and runs
 * analyseFrame every 128 samples, which appends one onset value to the envelope. After each half
 * second of audio, estimate reads up to the last 8 seconds of that envelope and updates the public
 * outputs. A failed estimate clears `valid` but leaves the period and last beat as they were.
 */
#include "dsp/BeatTracker.h"

#include <algorithm>
#include <cmath>

namespace vocaldsp
{
namespace
{
// Nearest integer with halves away from zero.
int roundHalfAway (double x) noexcept { return (int) std::round (x); }
}

BeatTracker::BeatTracker() = default;

void BeatTracker::reset()
{
    ring.fill (0.0f);
    previous.fill (0.0f);
    writeIndex = 0;
    sampleCount = 0;
    envelope.clear();
    hopCount = 0;
    positionSeconds = 0.0;
    secondsSinceEstimate = 0.0;
    rate = 0.0;
    valid = false;
    periodSeconds = 0.5;
    lastBeatSeconds = 0.0;
    confidence = 0.0f;
}

void BeatTracker::addSamples (const float* samples, int count, double sampleRate)
{
    if (samples == nullptr || count <= 0 || ! (sampleRate > 1000.0))
        return;

    if (sampleRate != rate)
    {
        // Keeps the clock continuous: 48000 samples at 48 kHz become 44100 at 44.1 kHz, still one
        // second. The envelope is dropped because its frame spacing depends on the rate.
        if (rate > 0.0)
            sampleCount = (std::int64_t) std::llround ((double) sampleCount * sampleRate / rate);
        rate = sampleRate;
        envelope.clear();
        hopCount = 0;
    }

    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) writeIndex] = samples[i];
        writeIndex = (writeIndex + 1) % fftSize;
        ++sampleCount;
        if (++hopCount >= hop)
        {
            hopCount = 0;
            analyseFrame();
        }
    }

    positionSeconds = (double) sampleCount / rate;
    secondsSinceEstimate += count / rate;
    if (secondsSinceEstimate >= 0.5)
    {
        secondsSinceEstimate = 0.0;
        estimate();
    }
}

void BeatTracker::analyseFrame()
{
    frame.fill (0.0f);
    // writeIndex points at the oldest sample, so the frame comes out in time order.
    for (int i = 0; i < fftSize; ++i)
        frame[(size_t) i] = ring[(size_t) ((writeIndex + i) % fftSize)];
    window.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (frame.data());
    std::fill (frame.begin() + fftSize, frame.end(), 0.0f);

    // At 48 kHz this gives 32 bins of 93.75 Hz, so the flux covers up to 3 kHz.
    const int nb = roundHalfAway (1536000.0 / rate);
    float flux = 0.0f;
    for (int k = 1; k <= std::min (nb, fftSize / 2 - 1); ++k)
    {
        const float c = std::log (1.0f + 100.0f * std::abs (frame[(size_t) k]));
        flux += std::max (0.0f, c - previous[(size_t) k]);
        previous[(size_t) k] = c;
    }
    envelope.push_back ({ (double) sampleCount / rate, flux });

    const auto eightSeconds = (size_t) std::ceil (rate * 8.0 / hop);
    // Trimmed in bulk so the move is rare: at 48 kHz the envelope grows past 6008 frames, then
    // drops to 3004.
    if (envelope.size() > 2 * eightSeconds + 8)
        envelope.erase (envelope.begin(), envelope.end() - (std::ptrdiff_t) (eightSeconds + 4));
}

void BeatTracker::estimate()
{
    const double fr = rate / hop;
    const int n = std::min (roundHalfAway (8.0 * fr), (int) envelope.size());
    // Less than about 4 seconds of envelope gives no estimate.
    if (n < (int) (4.0 * fr))
    {
        valid = false;
        return;
    }
    const EnvPoint* W = envelope.data() + (envelope.size() - (size_t) n);

    // Onsets above their local mean.
    const int w = std::max (roundHalfAway (0.15 * fr), 1);
    std::vector<float> odf ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        const int from = std::max (j - w, 0), to = std::min (j + w, n - 1);
        double sum = 0.0;
        for (int i = from; i <= to; ++i)
            sum += W[i].value;
        odf[(size_t) j] = std::max (W[j].value - (float) (sum / (to - from + 1)), 0.0f);
    }

    double mean = 0.0;
    for (float v : odf)
        mean += v;
    mean /= n;
    std::vector<double> c ((size_t) n);
    double E = 0.0;
    for (int j = 0; j < n; ++j)
    {
        c[(size_t) j] = odf[(size_t) j] - mean;
        E += c[(size_t) j] * c[(size_t) j];
    }
    // A flat envelope has no rhythm, and E is a divisor below.
    if (E <= 1e-9)
    {
        valid = false;
        confidence = 0.0f;
        return;
    }

    const int C = (int) std::ceil (fr);
    // Reaches past 2 * C because the score reads the doubled lag.
    std::vector<double> acf ((size_t) (2 * C + 2), 0.0);
    for (int l = 1; l <= 2 * C + 1; ++l)
    {
        if (l >= n)
            continue;
        double sum = 0.0;
        for (int i = 0; i + l < n; ++i)
            sum += c[(size_t) i] * c[(size_t) (i + l)];
        // n / (n - l) makes up for the fewer products at longer lags.
        acf[(size_t) l] = sum / E * n / (n - l);
    }

    const int D = (int) std::floor (fr / 3.0);
    if (D > C || D < 1)
    {
        valid = false;
        return;
    }
    int lag = -1;
    double bestScore = -1.0;
    for (int l = D; l <= C; ++l)
    {
        // Distance from 115 BPM in octaves, over a width of 0.7: 60 BPM weighs about 0.41.
        const double prior = std::log2 (60.0 * fr / l / 115.0) / 0.7;
        const double score = (acf[(size_t) l] + 0.5 * acf[(size_t) (2 * l)]) * std::exp (-0.5 * prior * prior);
        if (score > bestScore)
        {
            bestScore = score;
            lag = l;
        }
    }
    if (lag < 0)
    {
        valid = false;
        return;
    }

    const double F = acf[(size_t) (lag - 1)], G = acf[(size_t) lag], H = acf[(size_t) (lag + 1)];
    const double I = F - 2.0 * G + H;
    // Refines the peak with a parabola through its neighbours: 0.4, 0.6, 0.5 moves the lag by
    // +0.17 frames.
    const double J = I < 0.0 ? lag + std::clamp (0.5 * (F - H) / I, -0.5, 0.5) : (double) lag;

    // Beat phase: the comb offset that collects the most onset strength.
    const int Pn = std::max (roundHalfAway (J), 1);
    int K = 0;
    double bestSum = -1.0;
    for (int m = 0; m < Pn; ++m)
    {
        double sum = 0.0, weight = 1.0;
        // Steps by the fractional period, so rounding errors do not add up; older beats weigh
        // less.
        for (double M = n - 1 - m; M >= 0.0; M -= J)
        {
            const int i = std::min (roundHalfAway (M), n - 1);
            float v = odf[(size_t) i];
            if (i > 0)
                v = std::max (v, 0.5f * odf[(size_t) (i - 1)]);
            if (i + 1 < n)
                v = std::max (v, 0.5f * odf[(size_t) (i + 1)]);
            sum += weight * v;
            weight *= 0.93;
        }
        if (sum > bestSum)
        {
            bestSum = sum;
            K = m;
        }
    }

    const double beatTime = W[std::max (n - 1 - K, 0)].time;
    const float newConfidence = (float) std::clamp ((G - 0.1) / 0.3, 0.0, 1.0);
    const double newPeriod = J / fr;
    if (valid)
    {
        confidence = 0.4f * newConfidence + 0.6f * confidence;
        // Changes under 4% are smoothed, larger ones taken at once: 0.500 s followed by 0.510 s
        // gives 0.503 s.
        periodSeconds = std::abs (newPeriod / periodSeconds - 1.0) < 0.04 ? 0.7 * periodSeconds + 0.3 * newPeriod : newPeriod;
    }
    else
    {
        confidence = newConfidence;
        periodSeconds = newPeriod;
    }
    lastBeatSeconds = beatTime;
    valid = true;
}
} // namespace vocaldsp
