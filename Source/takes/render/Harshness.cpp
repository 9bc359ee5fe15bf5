#include "takes/render/Harshness.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace harshness
{
namespace
{
// Frames of N samples every N / 4, N about 43 ms (the smallest power of two at least
// that long, 256 … 16384), and the bins the reduction works on.
struct Layout
{
    int order = 8;
    int size = 256;      // N
    int hop = 64;        // N / 4
    float binHz = 0.0f;
    int lo = 1;          // lowest processed bin (1.5 kHz)
    int hi = 0;          // highest processed bin (12 kHz)
    int spread = 1;      // half-width of the peak map, in bins (350 Hz)
    int mapTop = 0;      // last bin of the peak map
    int spectrumTop = 0;     // last bin whose power is kept
};

// float → int for bin numbers, clamped first so that a huge quotient stays defined.
int binIndex (float value, int limit)
{
    return (int) std::min (value, (float) limit);
}

Layout layoutFor (double rate)
{
    Layout l;
    const double wanted = std::floor (0.0427 * rate);
    while (l.order < 14 && (double) (1 << l.order) < wanted)
        ++l.order;
    l.size = 1 << l.order;
    l.hop = l.size / 4;
    const int half = l.size / 2;
    l.binHz = (float) (rate / l.size);
    l.lo = std::max (1, binIndex (std::trunc (1500.0f / l.binHz), half));
    l.hi = std::min (half - 1, binIndex (std::ceil (12000.0f / l.binHz), half));
    l.spread = std::max (1, binIndex (std::round (350.0f / l.binHz), half));
    l.mapTop = std::min (half, (int) std::ceil ((double) l.hi * 1.6818) + 1);
    l.spectrumTop = std::min (half, l.mapTop + l.spread);
    return l;
}

// 1 from 2 to 10 kHz, falling to 0 at 1.5 and at 12 kHz.
float weightAt (float hz)
{
    if (hz < 2000.0f)
        return std::clamp ((hz - 1500.0f) / 500.0f, 0.0f, 1.0f);
    if (hz > 10000.0f)
        return std::clamp ((12000.0f - hz) / 2000.0f, 0.0f, 1.0f);
    return 1.0f;
}

// One transform of each frame size for the whole program, made on first use. Making one
// loads and plans the FFT library, which costs more than processing a short range; the
// transforms themselves are const and may run on several threads at once. Made together
// in one object so that it is destroyed before the library's own statics.
const juce::dsp::FFT& transformOfOrder (int order)
{
    struct Transforms
    {
        Transforms()
        {
            for (int o = 8; o <= 14; ++o)
                byOrder[(size_t) (o - 8)] = std::make_unique<juce::dsp::FFT> (o);
        }
        std::unique_ptr<juce::dsp::FFT> byOrder[7];
    };
    static const Transforms transforms;
    return *transforms.byOrder[(size_t) (order - 8)];
}

// The frames that overlap one another at a time live in small rings indexed by frame
// number: a frame's spectrum and power are computed once, when first needed, and so is
// its reduction. Frames are visited in ascending order, at most seven apart.
constexpr int ringSize = 8;
constexpr long long none = std::numeric_limits<long long>::min();

class Worker
{
public:
    Worker (const Layout& layout, const float* source, long long sourceStart, long long numSamples, long long lastFrame)
        : l (layout), fft (transformOfOrder (layout.order)), src (source), srcStart (sourceStart), n (numSamples), frames (lastFrame),
          width (std::max (0, layout.hi - layout.lo + 1)),
          window ((size_t) layout.size), spectra ((size_t) (ringSize * 2 * layout.size)),
          powers ((size_t) (ringSize * (layout.spectrumTop + 1))), reductions ((size_t) (ringSize * width)),
          level ((size_t) (layout.spectrumTop + 1)), peakMap ((size_t) (layout.mapTop + 1)),
          prefix ((size_t) (layout.mapTop + 2)), queue ((size_t) (layout.spectrumTop + 1)), gains ((size_t) width),
          work ((size_t) (2 * layout.size))
    {
        for (int i = 0; i < l.size; ++i)
            window[(size_t) i] = (float) std::sqrt (std::max (0.0, 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / l.size)));
        std::fill (std::begin (spectrumTag), std::end (spectrumTag), none);
        std::fill (std::begin (reductionTag), std::end (reductionTag), none);
    }

    // Resynthesises frame j with its smoothed reduction and adds it, windowed, into the
    // ring `acc` of N samples (sample p at p mod N), for the samples accStart … accEnd - 1
    // only. Returns the frame's largest reduction in dB.
    float resynthesise (long long j, float amount, double* acc, long long accStart, long long accEnd)
    {
        std::fill (gains.begin(), gains.end(), 0.0f);
        for (long long m = j - 2; m <= j + 2; ++m)
        {
            if (m < 0 || m > frames)
                continue;
            const float* r = reductionOf (m);
            for (int b = 0; b < width; ++b)
                gains[(size_t) b] += r[b];
        }
        float largest = 0.0f;
        for (auto& g : gains)
        {
            g *= amount / 5.0f;
            largest = std::max (largest, g);
        }

        const float* x = spectrumOf (j);
        std::memcpy (work.data(), x, sizeof (float) * (size_t) (l.size + 2));
        for (int b = 0; b < width; ++b)
        {
            const float g = gains[(size_t) b];
            if (g <= 0.0f)
                continue;
            const float factor = g >= 100.0f ? 0.0f : std::pow (10.0f, -g / 20.0f);
            const int k = l.lo + b;
            work[(size_t) (2 * k)] *= factor;
            work[(size_t) (2 * k + 1)] *= factor;
        }
        fft.performRealOnlyInverseTransform (work.data());

        const long long first = (j - 3) * l.hop;
        const int from = (int) std::max (0LL, accStart - first);
        const int to = (int) std::min ((long long) l.size, accEnd - first);
        const long long mask = l.size - 1;
        for (int t = from; t < to; ++t)
            acc[(first + t) & mask] += (double) work[(size_t) t] * (double) window[(size_t) t] * 0.5;
        return largest;
    }

private:
    float* slotOf (std::vector<float>& ring, long long frame, size_t stride) { return ring.data() + (size_t) (frame & (ringSize - 1)) * stride; }

    // The spectrum of frame i (interleaved real and imaginary parts of bins 0 … N/2).
    const float* spectrumOf (long long i)
    {
        float* x = slotOf (spectra, i, (size_t) (2 * l.size));
        auto& tag = spectrumTag[i & (ringSize - 1)];
        if (tag == i)
            return x;
        tag = i;
        const long long first = (i - 3) * l.hop;
        for (int t = 0; t < l.size; ++t)
        {
            const long long pos = first + t;
            x[t] = pos >= 0 && pos < n ? src[pos - srcStart] * window[(size_t) t] : 0.0f;
        }
        std::fill (x + l.size, x + 2 * l.size, 0.0f);
        fft.performRealOnlyForwardTransform (x, true);
        float* p = slotOf (powers, i, (size_t) (l.spectrumTop + 1));
        for (int k = 0; k <= l.spectrumTop; ++k)
            p[k] = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
        return x;
    }

    const float* powerOf (long long i)
    {
        spectrumOf (i);
        return slotOf (powers, i, (size_t) (l.spectrumTop + 1));
    }

    // The reduction of frame i in dB, one value per bin lo … hi, before the amount.
    const float* reductionOf (long long i)
    {
        float* r = slotOf (reductions, i, (size_t) width);
        auto& tag = reductionTag[i & (ringSize - 1)];
        if (tag == i)
            return r;
        tag = i;
        std::fill (r, r + width, 0.0f);
        if (width == 0)
            return r;

        // The power mean of the frame and its neighbours that exist, in dB.
        const float* rows[3] {};
        int count = 0;
        for (long long m = i - 1; m <= i + 1; ++m)
            if (m >= 0 && m <= frames)
                rows[count++] = powerOf (m);
        double sum = 0.0;
        for (int k = 0; k <= l.spectrumTop; ++k)
        {
            float p = 0.0f;
            for (int c = 0; c < count; ++c)
                p += rows[c][k];
            p /= (float) count;
            if (k >= l.lo && k <= l.hi)
                sum += p;
            level[(size_t) k] = 10.0f * std::log10 (p + 1.0e-20f);
        }
        if (sum < 1.0e-12)
            return r;

        // Peak map: the largest level within ±spread bins (a running maximum over a
        // queue of falling levels), then its prefix sums for the interval means.
        int head = 0, tail = 0, next = 0;
        for (int k = 0; k <= l.mapTop; ++k)
        {
            for (; next <= std::min (k + l.spread, l.spectrumTop); ++next)
            {
                while (tail > head && level[(size_t) queue[(size_t) (tail - 1)]] <= level[(size_t) next])
                    --tail;
                queue[(size_t) tail++] = next;
            }
            while (tail > head && queue[(size_t) head] < k - l.spread)
                ++head;
            peakMap[(size_t) k] = tail > head ? level[(size_t) queue[(size_t) head]] : -400.0f;
        }
        prefix[0] = 0.0;
        for (int k = 0; k <= l.mapTop; ++k)
            prefix[(size_t) k + 1] = prefix[(size_t) k] + peakMap[(size_t) k];
        const auto meanOver = [this] (double a, double b)
        {
            const int from = std::max (0, (int) a), to = std::min (l.mapTop, (int) b);
            if (from > to)
                return 0.0;
            return (prefix[(size_t) to + 1] - prefix[(size_t) from]) / (double) (to - from + 1);
        };

        for (int k = l.lo; k <= l.hi; ++k)
        {
            const double local = meanOver (std::floor (0.9439 * k), std::ceil (1.0595 * k));   // about a semitone either side
            const double below = meanOver (std::floor (0.5946 * k), std::ceil (0.7937 * k));   // 9 to 4 semitones below
            const double above = meanOver (std::floor (1.2599 * k), std::ceil (1.6818 * k));   // 4 to 9 semitones above
            const double reference = std::max (std::max (above, below) - 6.0, (above + below) / 2.0);
            const double excess = local - reference;
            if (excess > 3.0)
                r[k - l.lo] = (float) (std::min (12.0, 0.85 * excess * std::min (1.0, (excess - 3.0) / 3.0))
                                       * weightAt ((float) k * l.binHz));
        }
        return r;
    }

    const Layout l;
    const juce::dsp::FFT& fft;
    const float* src;           // the private copy of the input, from sample srcStart
    const long long srcStart, n, frames;
    const int width;            // hi - lo + 1 bins
    std::vector<float> window, spectra, powers, reductions, level, peakMap;
    std::vector<double> prefix;
    std::vector<int> queue;
    std::vector<float> gains, work;
    long long spectrumTag[ringSize];
    long long reductionTag[ringSize];
};
} // namespace

namespace
{
// The samples [start, end) of a whole-buffer call into `out` (end − start samples), read
// from `input`, which must hold the unprocessed voice over the frames around them. The
// frames above `counted` that are reduced by more than 1 dB add to `reducedFrames`, and
// `counted` moves on past them, so that stretches rendered one after another count each
// frame once.
void processRange (const float* input, long long n, const Layout& l, float amount, long long start, long long end,
                   float* out, float& largest, long long& reducedFrames, long long& counted)
{
    const long long hop = l.hop;
    const long long lastFrame = (n - 1) / hop + 3;                    // frames 0 … lastFrame
    const long long firstOut = std::max (1LL, start / hop) - 1;       // frames resynthesised
    const long long lastOut = std::min ((end - 1) / hop + 3, lastFrame);

    // The samples the analysis reads: every frame within three of a resynthesised one.
    const long long firstFrame = std::max (0LL, firstOut - 3), endFrame = std::min (lastFrame, lastOut + 3);
    const long long sourceStart = std::max (0LL, (firstFrame - 3) * hop);
    const long long sourceEnd = std::min (n, (endFrame + 1) * hop);
    const std::vector<float> source (input + sourceStart, input + sourceEnd);

    // The overlap-add accumulator holds N samples: once frame j is added, no later frame
    // reaches the samples before (j - 2) × hop, and they are written out.
    Worker worker (l, source.data(), sourceStart, n, lastFrame);
    std::vector<double> acc ((size_t) l.size, 0.0);
    const long long mask = l.size - 1;
    long long written = start;
    const auto writeUpTo = [&] (long long upTo)
    {
        for (; written < upTo; ++written)
        {
            out[written - start] = (float) acc[(size_t) (written & mask)];
            acc[(size_t) (written & mask)] = 0.0;
        }
    };
    for (long long j = firstOut; j <= lastOut; ++j)
    {
        const float frameLargest = worker.resynthesise (j, amount, acc.data(), start, end);
        largest = std::max (largest, frameLargest);
        if (j > counted)
        {
            if (frameLargest > 1.0f)
                ++reducedFrames;
            counted = j;
        }
        writeUpTo (std::min (end, (j - 2) * hop));
    }
    writeUpTo (end);
}
} // namespace

void process (const float* input, float* output, int numSamples, double sampleRate, float amount,
              juce::Range<long long> range, Stats* stats)
{
    if (stats != nullptr)
        *stats = {};
    if (numSamples < 1 || input == nullptr || output == nullptr)
        return;

    const long long n = numSamples;
    long long start = range.getStart(), end = range.getEnd();
    if (start == end)
    {
        start = 0;
        end = n;
    }
    else
    {
        end = std::min (end, n);
        start = std::min (std::max (start, 0LL), end);
    }
    amount = amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;   // NaN counts as 0
    const bool work = start < end && amount > 0.0f && std::isfinite (sampleRate) && sampleRate > 0.0;

    if (output != input)
        std::memmove (output, input, sizeof (float) * (size_t) n);
    if (! work)
        return;

    // A long range goes a stretch at a time, each read from the unprocessed voice and
    // written back once the next one has read what it needs (at most a few frames before
    // its start), so that neither the voice nor the result is held whole a second time.
    const auto l = layoutFor (sampleRate);
    const long long stretch = std::max<long long> (1 << 20, 16LL * l.size);
    float largest = 0.0f;
    long long reducedFrames = 0, counted = -1;
    std::vector<float> previous, current;
    long long previousStart = 0;
    for (long long from = start; from < end; from += stretch)
    {
        const long long to = std::min (end, from + stretch);
        current.resize ((size_t) (to - from));
        processRange (output, n, l, amount, from, to, current.data(), largest, reducedFrames, counted);
        if (! previous.empty())
            std::copy (previous.begin(), previous.end(), output + previousStart);
        std::swap (previous, current);
        previousStart = from;
    }
    std::copy (previous.begin(), previous.end(), output + previousStart);

    if (stats != nullptr)
    {
        stats->maxReductionDb = largest;
        stats->reducedSeconds = (double) reducedFrames * (double) l.hop / sampleRate;
    }
}
} // namespace harshness
