#include "takes/TakeComp.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeJson.h"

#include <cmath>
#include <complex>
#include <new>

namespace takecomp
{
namespace
{
constexpr double pi = 3.141592653589793;
using Complex = std::complex<float>;

// In-place radix-2 FFT of a power-of-two size; the inverse is unscaled.
void fft (std::vector<Complex>& x, bool inverse)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    std::vector<Complex> twiddles (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
    {
        const double angle = (inverse ? 2.0 : -2.0) * pi * (double) k / (double) n;
        twiddles[k] = Complex ((float) std::cos (angle), (float) std::sin (angle));
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t halfLength = length / 2, step = n / length;
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < halfLength; ++k)
            {
                const Complex u = x[start + k], v = x[start + k + halfLength] * twiddles[k * step];
                x[start + k] = u + v;
                x[start + k + halfLength] = u - v;
            }
    }
}

Alignment failed (const char* text)
{
    Alignment result;
    result.error = text;
    return result;
}

const char* const tooLittleMusic = NEEDS_TRANS ("The takes hold too little of the same music");
} // namespace

std::vector<float> decimate (const float* x, int n, int factor)
{
    const int M = std::max (1, factor);
    std::vector<float> taps ((size_t) (8 * M + 1));
    const double fc = 0.4 / M;
    double sum = 0.0;
    for (int i = 0; i <= 8 * M; ++i)
    {
        const int o = i - 4 * M;
        const double sinc = o == 0 ? 2.0 * fc : std::sin (2.0 * pi * fc * o) / (pi * o);
        const double window = 0.5 + 0.5 * std::cos (pi * o / (4.0 * M + 1.0));
        taps[(size_t) i] = (float) (sinc * window);
        sum += sinc * window;
    }
    for (auto& t : taps)
        t = (float) (t / sum);

    std::vector<float> out (n >= M ? (size_t) (n / M) : 0);
    for (size_t j = 0; j < out.size(); ++j)
    {
        const long long centre = (long long) j * M;
        const int first = (int) std::max<long long> (0, 4 * M - centre);
        const int last = (int) std::min<long long> (8 * M, (long long) n - 1 - centre + 4 * M);
        float acc = 0.0f;
        for (int i = first; i <= last; ++i)
            acc += taps[(size_t) i] * x[centre - 4 * M + i];
        out[j] = acc;
    }
    return out;
}

Alignment alignMusic (const float* a, int na, const float* b, int nb, double sr, juce::Range<long long> range)
{
    if (na < 1 || nb < 1 || ! (sr > 0.0))
        return failed (NEEDS_TRANS ("No music to align"));

    const int M = std::max (1, (int) std::lround (sr / 3000.0));
    const auto A = decimate (a, na, M), B = decimate (b, nb, M);
    const long long LA = (long long) A.size(), LB = (long long) B.size();

    // One complex transform carries both real signals (A real, B imaginary).
    size_t N = 2;
    while ((long long) N < LA + LB)
        N <<= 1;
    std::vector<Complex> z (N);
    for (size_t i = 0; i < (size_t) LA; ++i)
        z[i].real (A[i]);
    for (size_t i = 0; i < (size_t) LB; ++i)
        z[i].imag (B[i]);
    fft (z, false);
    // The cross spectrum of bins k and N - k, from the pair of shared bins, in place.
    auto whitened = [] (Complex zk, Complex zn)
    {
        const Complex fa = 0.5f * (zk + std::conj (zn)), fb = Complex (0.0f, -0.5f) * (zk - std::conj (zn));
        const Complex x = fa * std::conj (fb);
        const float magnitude = std::abs (x);
        // Partial whitening: the phase stays, the magnitude becomes |X|^0.2.
        return magnitude > 1.0e-20f ? x / std::pow (magnitude, 0.8f) : Complex();
    };
    for (size_t k = 0; k <= N / 2; ++k)
    {
        const size_t mirror = (N - k) % N;
        const Complex zk = z[k], zn = z[mirror];
        z[k] = whitened (zk, zn);
        z[mirror] = whitened (zn, zk);
    }
    auto& X = z;
    fft (X, true);   // the circular cross-correlation, in the real part

    const long long minOverlap = std::min ({ LB, LA, (long long) (2.0 * sr / M) });
    const bool limited = ! range.isEmpty();
    auto qualifies = [&] (long long d)
    {
        const long long overlap = std::min (d + LB, LA) - std::max (d, 0LL);
        if (overlap < minOverlap)
            return false;
        return ! limited || (d * M >= range.getStart() - M && d * M <= range.getEnd() + M);
    };
    auto value = [&] (long long d) { return X[(size_t) (((d % (long long) N) + (long long) N) % (long long) N)].real(); };

    long long best = 0;
    double bestValue = -1.0e30;
    bool found = false;
    for (long long d = 1 - LB; d <= LA - 1; ++d)
        if (qualifies (d) && value (d) > bestValue)
        {
            bestValue = value (d);
            best = d;
            found = true;
        }

    Alignment result;
    if (! found)
        return failed (tooLittleMusic);

    const long long away = std::max (1LL, (long long) (0.05 * sr / M));
    double second = 0.0;
    for (long long d = 1 - LB; d <= LA - 1; ++d)
        if (std::abs (d - best) > away && qualifies (d))
            second = std::max (second, (double) value (d));
    result.ambiguity = bestValue > 0.0 ? (float) (second / bestValue) : 1.0f;

    const long long F = best * M;
    const long long overlapStart = std::max (F, 0LL), overlapEnd = std::min (F + nb, (long long) na);
    if (overlapEnd - overlapStart < (long long) (0.5 * sr))
    {
        result.error = tooLittleMusic;
        return result;
    }

    const long long W = std::min ((long long) (20.0 * sr), overlapEnd - overlapStart - 4 * M - 4);
    const long long windowStart = (overlapStart + overlapEnd) / 2 - W / 2;
    const long long reach = 2 * M + 2;
    long long lag = F - reach;
    double bestScore = -2.0;
    for (long long L = F - reach; L <= F + reach; ++L)
    {
        double s = 0.0, ea = 0.0, eb = 0.0;
        for (long long m = windowStart; W > 0 && m < windowStart + W; ++m)
        {
            const long long k = m - L;
            if (k < 0 || k >= nb || m < 0 || m >= na)
                continue;
            s += (double) a[m] * b[k];
            ea += (double) a[m] * a[m];
            eb += (double) b[k] * b[k];
        }
        const double score = ea > 0.0 && eb > 0.0 ? s / std::sqrt (ea * eb) : 0.0;
        if (score > bestScore)
        {
            bestScore = score;
            lag = L;
        }
    }

    result.musicOffset = result.voiceOffset = lag;
    result.score = (float) bestScore;
    result.overlapSeconds = (double) (std::min (lag + nb, (long long) na) - std::max (lag, 0LL)) / sr;
    result.ok = result.overlapSeconds >= 2.0 && result.score >= 0.6f;
    if (! result.ok)
        result.error = result.overlapSeconds < 2.0 ? tooLittleMusic : NEEDS_TRANS ("The music of the two takes does not match");
    return result;
}

Alignment alignTakes (const juce::File& takeA, const juce::File& takeB, juce::Range<double> stretch)
{
    try
    {
        std::vector<float> a, b;
        double rateA = 0.0, rateB = 0.0;
        if (! readMono (takeA.getChildFile ("Backing.wav"), a, rateA) || ! readMono (takeB.getChildFile ("Backing.wav"), b, rateB))
            return failed (NEEDS_TRANS ("A take has no Backing.wav (the music) to align by"));
        if (rateA != rateB)
            return failed (NEEDS_TRANS ("The takes were recorded at different sample rates"));

        const int leadA = dryLeadOf (takeA), leadB = dryLeadOf (takeB);
        const long long lead = std::max (leadA, 0);
        juce::Range<long long> range;
        if (! stretch.isEmpty())
        {
            const double sr = rateA;
            const long long nB = (long long) b.size(), margin = (long long) (0.05 * sr);
            const long long low = (long long) (stretch.getEnd() * sr) + lead - (nB + margin);
            const long long high = (long long) (stretch.getStart() * sr) + lead + margin;
            if (low >= high)
                return failed (NEEDS_TRANS ("The other take is shorter than the stretch"));
            range = { low, high };
        }

        auto result = alignMusic (a.data(), (int) a.size(), b.data(), (int) b.size(), rateA, range);
        if (! range.isEmpty() && result.ok)
        {
            const auto free = alignMusic (a.data(), (int) a.size(), b.data(), (int) b.size(), rateA, {});
            if (free.ok && free.score - 0.05f > result.score)
            {
                result.ok = false;
                result.error = NEEDS_TRANS ("The other take does not cover this stretch");
            }
        }
        result.voiceOffset = leadA >= 0 && leadB >= 0 ? result.musicOffset - (leadA - leadB) : result.musicOffset;
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return failed (NEEDS_TRANS ("There is not enough memory to align these takes"));
    }
}

bool readMono (const juce::File& file, std::vector<float>& out, double& sampleRate)
{
    auto reader = openReader (file);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > 2147483647)
        return false;
    sampleRate = reader->sampleRate;
    const int channels = std::max (1, (int) reader->numChannels);
    const int length = (int) reader->lengthInSamples;
    out.assign ((size_t) length, 0.0f);
    constexpr int blockFrames = 65536;
    juce::AudioBuffer<float> block (channels, blockFrames);
    for (int p = 0; p < length; p += blockFrames)
    {
        const int n = std::min (blockFrames, length - p);
        block.clear();
        reader->read (block.getArrayOfWritePointers(), channels, p, n);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                out[(size_t) (p + i)] += in[i] / (float) channels;
        }
    }
    return true;
}

int dryLeadOf (const juce::File& takeFolder)
{
    const auto file = takeFolder.getChildFile ("recording.json");
    const auto info = takejson::read (file);
    for (auto* part : { "end", "start" })
    {
        const auto latency = info[part]["latency"];
        if (latency.getDynamicObject() != nullptr && latency.hasProperty ("dryLeadSamples") && ! latency["dryLeadSamples"].isVoid())
            return (int) latency["dryLeadSamples"];
    }
    return -1;
}
}
