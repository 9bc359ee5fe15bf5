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
const char* const musicDiffers = NEEDS_TRANS ("The two takes hold different music");
const char* const otherSpeed = NEEDS_TRANS ("The music of the other take plays at another speed");

// The whitened circular cross-correlation of x against y: the real part at index
// d mod size is the value for lag d (y's sample k under x's sample k + d), for every d
// from 1 - ny to nx - 1.
std::vector<Complex> correlate (const float* x, long long nx, const float* y, long long ny)
{
    // One complex transform carries both real signals (x real, y imaginary).
    size_t N = 2;
    while ((long long) N < nx + ny)
        N <<= 1;
    std::vector<Complex> z (N);
    for (size_t i = 0; i < (size_t) nx; ++i)
        z[i].real (x[i]);
    for (size_t i = 0; i < (size_t) ny; ++i)
        z[i].imag (y[i]);
    fft (z, false);
    // The cross spectrum of bins k and N - k, from the pair of shared bins, in place.
    auto whitened = [] (Complex zk, Complex zn)
    {
        const Complex fa = 0.5f * (zk + std::conj (zn)), fb = Complex (0.0f, -0.5f) * (zk - std::conj (zn));
        const Complex c = fa * std::conj (fb);
        const float magnitude = std::abs (c);
        // Partial whitening: the phase stays, the magnitude becomes |X|^0.2.
        return magnitude > 1.0e-20f ? c / std::pow (magnitude, 0.8f) : Complex();
    };
    for (size_t k = 0; k <= N / 2; ++k)
    {
        const size_t mirror = (N - k) % N;
        const Complex zk = z[k], zn = z[mirror];
        z[k] = whitened (zk, zn);
        z[mirror] = whitened (zn, zk);
    }
    fft (z, true);
    return z;
}

struct Peak
{
    bool found = false;
    long long lag = 0;
    double value = -1.0e30;
    float ambiguity = 1.0f;   // the best value farther than `away` over the best; small is clear
};

// The highest lag of a correlation made with `correlate` of x starting at sample `shift`
// of its signal (lag d is index d - shift), among the lags in [low, high] that qualify.
template <typename Qualifies>
Peak findPeak (const std::vector<Complex>& X, long long shift, long long low, long long high, long long away,
               Qualifies&& qualifies)
{
    const auto N = (long long) X.size();
    auto value = [&] (long long d) { return (double) X[(size_t) ((((d - shift) % N) + N) % N)].real(); };
    Peak peak;
    for (long long d = low; d <= high; ++d)
        if (qualifies (d) && value (d) > peak.value)
        {
            peak.value = value (d);
            peak.lag = d;
            peak.found = true;
        }
    if (! peak.found)
        return peak;
    double second = 0.0;
    for (long long d = low; d <= high; ++d)
        if (std::abs (d - peak.lag) > away && qualifies (d))
            second = std::max (second, value (d));
    peak.ambiguity = peak.value > 0.0 ? (float) (second / peak.value) : 1.0f;
    return peak;
}

// The lag of B under the stretch of A around `centre` (`half` samples either side, all of
// it over B), within `reach` of `around`: music whose speed drifts a little is placed by
// its own stretch. All in the samples of the decimated signals.
Peak localPeak (const std::vector<float>& A, const std::vector<float>& B, long long centre, long long half,
                long long around, long long reach, long long away)
{
    const long long LA = (long long) A.size(), LB = (long long) B.size();
    const long long a0 = std::max (0LL, centre - half), a1 = std::min (LA, centre + half);
    const long long b0 = std::max (0LL, a0 - around - reach), b1 = std::min (LB, a1 - around + reach);
    if (a1 - a0 < 32 || b1 - b0 < a1 - a0)
        return {};
    const auto X = correlate (A.data() + a0, a1 - a0, B.data() + b0, b1 - b0);
    return findPeak (X, a0 - b0, around - reach, around + reach, away,
                     [&] (long long d) { return a0 - d >= b0 && a1 - d <= b1; });
}

// Whether B's music is A's played at another speed: a stretch from the middle of B,
// resampled for speeds of 0.5 % to 10 % either way, found clearly in A. Both signals at
// about 1 kHz; a long A is not searched (the answer would take too long).
bool playsAtAnotherSpeed (const std::vector<float>& A, const std::vector<float>& B, double rate)
{
    const auto A1 = decimate (A.data(), (int) A.size(), 3), B1 = decimate (B.data(), (int) B.size(), 3);
    const double rate1 = rate / 3.0;
    const auto window = (long long) (2.0 * rate1);
    if ((long long) B1.size() < 2 * window || (long long) A1.size() < 2 * window || A1.size() > (size_t) (1 << 19))
        return false;
    const auto middle = (double) B1.size() / 2.0;
    std::vector<float> y ((size_t) window);
    for (int step = -20; step <= 20; ++step)
    {
        if (std::abs (step) < 1)
            continue;
        const double speed = 1.0 + 0.005 * step;
        for (long long i = 0; i < window; ++i)
        {
            const double at = middle + ((double) i - (double) window / 2.0) * speed;
            const auto k = (long long) std::floor (at);
            const double f = at - (double) k;
            const auto sample = [&] (long long j) { return j >= 0 && j < (long long) B1.size() ? B1[(size_t) j] : 0.0f; };
            y[(size_t) i] = (float) ((1.0 - f) * sample (k) + f * sample (k + 1));
        }
        const auto X = correlate (A1.data(), (long long) A1.size(), y.data(), window);
        const auto peak = findPeak (X, 0, 0, (long long) A1.size() - window, (long long) (0.05 * rate1), [] (long long) { return true; });
        if (peak.found && peak.value > 0.0 && peak.ambiguity < 0.5f)
            return true;
    }
    return false;
}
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

namespace
{
// alignMusic; `explain` false leaves out the search for why the music does not line up
// (at another speed), for a caller that only compares scores.
Alignment align (const float* a, int na, const float* b, int nb, double sr, juce::Range<long long> range, long long focus,
                 bool explain)
{
    if (na < 1 || nb < 1 || ! (sr > 0.0))
        return failed (NEEDS_TRANS ("No music to align"));

    const int M = std::max (1, (int) std::lround (sr / 3000.0));
    const auto A = decimate (a, na, M), B = decimate (b, nb, M);
    const long long LA = (long long) A.size(), LB = (long long) B.size();
    const double rate = sr / M;   // of the decimated signals

    // Coarse: where B lies in A as a whole, from the whitened correlation of the decimated
    // signals (their music up to about 1.2 kHz).
    const long long minOverlap = std::min ({ LB, LA, (long long) (2.0 * rate) });
    const bool limited = ! range.isEmpty();
    auto inRange = [&] (long long d) { return ! limited || (d * M >= range.getStart() - M && d * M <= range.getEnd() + M); };
    const long long away = std::max (1LL, (long long) (0.05 * rate));
    Peak whole;
    {
        const auto X = correlate (A.data(), LA, B.data(), LB);
        whole = findPeak (X, 0, 1 - LB, LA - 1, away, [&] (long long d)
                          { return std::min (d + LB, LA) - std::max (d, 0LL) >= minOverlap && inRange (d); });
    }
    if (! whole.found)
        return failed (tooLittleMusic);

    Alignment result;
    result.ambiguity = whole.ambiguity;
    long long F = whole.lag * M;
    const long long overlapStart = std::max (F, 0LL), overlapEnd = std::min (F + nb, (long long) na);
    if (overlapEnd - overlapStart < (long long) (0.5 * sr))
    {
        result.error = tooLittleMusic;
        return result;
    }

    // The window matched around the focus: up to 3 s, kept 8 decimated samples inside the
    // overlap, clear of where the decimation filter of the other signal's ends runs short.
    const long long W = std::min ((long long) (3.0 * sr), overlapEnd - overlapStart - 16 * M - 4);
    long long centre = focus >= 0 ? focus : (overlapStart + overlapEnd) / 2;
    centre = std::clamp (centre, overlapStart + W / 2, std::max (overlapStart + W / 2, overlapEnd - W / 2));

    // Local: the lag around the focus, from the stretch of A there alone (a backing
    // captured through a sound server drifts against the file by a tenth of a per cent or
    // so). The search reaches far enough for a drift of half a per cent over the overlap.
    if (whole.value > 0.0)
    {
        const long long reach = (long long) (0.05 * rate + 0.005 * (double) (overlapEnd - overlapStart) / M);
        const auto here = localPeak (A, B, centre / M, (long long) (1.5 * rate), whole.lag, reach, away);
        if (here.found && here.ambiguity < 0.8f && inRange (here.lag))
            F = here.lag * M;
    }

    // The lag at the centre and its drift (samples of lag per sample of A) that match x
    // against y best over `length` samples around the centre, the lag moving along the
    // drift across them: lags within `lagReach` of `around`, drifts in `drifts` steps of
    // `driftStep` either side of `drift`.
    struct Fit
    {
        long long lag = 0;
        double drift = 0.0, score = -2.0;
    };
    auto fit = [] (const float* x, long long nx, const float* y, long long ny, long long mid, long long length,
                   long long around, long long lagReach, double drift, double driftStep, int drifts)
    {
        Fit best;
        best.lag = around;
        best.drift = drift;
        const long long first = std::max (mid - length / 2, 0LL), last = std::min (mid - length / 2 + length, nx);
        std::vector<long long> moved ((size_t) std::max (0LL, last - first));   // how far the drift moves each sample
        for (int j = -drifts; j <= drifts; ++j)
        {
            const double r = drift + j * driftStep;
            for (long long m = first; m < last; ++m)
                moved[(size_t) (m - first)] = m - (long long) std::floor (r * (double) (m - mid) + 0.5);
            for (long long L = around - lagReach; L <= around + lagReach; ++L)
            {
                double sxy = 0.0, sxx = 0.0, syy = 0.0;
                for (long long m = first; m < last; ++m)
                {
                    const long long k = moved[(size_t) (m - first)] - L;
                    if (k < 0 || k >= ny)
                        continue;
                    sxy += (double) x[m] * y[k];
                    sxx += (double) x[m] * x[m];
                    syy += (double) y[k] * y[k];
                }
                const double score = sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt (sxx * syy) : 0.0;
                if (score > best.score)
                    best = { L, r, score };
            }
        }
        return best;
    };

    // The drift, on the decimated signals (up to 0.6 % either way: first two samples at the
    // window's ends apart, then half a sample), then the lag at the full rate along it, the
    // drift refined there to half a sample at the ends.
    double drift = 0.0;
    long long lag = F;
    const long long Wd = W / M;
    if (Wd >= 64)
    {
        const double step = 1.0 / (double) Wd;
        const auto wide = fit (A.data(), LA, B.data(), LB, centre / M, Wd, F / M, (long long) (0.003 * (double) Wd) + 4,
                               0.0, 4.0 * step, (int) std::ceil (0.006 / (4.0 * step)));
        const auto near = fit (A.data(), LA, B.data(), LB, centre / M, Wd, wide.lag, 2, wide.drift, step, 4);
        if (near.score > 0.0)
        {
            drift = near.drift;
            lag = near.lag * M;
        }
    }
    auto exact = fit (a, na, b, nb, centre, W, lag, 2 * M + 2, drift, 0.0, 0);
    if (drift != 0.0)
        if (const auto steady = fit (a, na, b, nb, centre, W, lag, 2 * M + 2, 0.0, 0.0, 0); steady.score > exact.score)
            exact = steady;
    if (W >= 64)
    {
        // On a grid of whole steps, so that music that does not drift is matched with none.
        const double step = 1.0 / (double) W;
        exact = fit (a, na, b, nb, centre, W, exact.lag, 1, std::round (exact.drift / step) * step, step, std::max (1, M / 2 + 1));
    }
    lag = exact.lag;
    const double bestScore = exact.score;

    result.musicOffset = result.voiceOffset = lag;
    result.score = (float) bestScore;
    result.overlapSeconds = (double) (std::min (lag + nb, (long long) na) - std::max (lag, 0LL)) / sr;
    result.ok = result.overlapSeconds >= 2.0 && result.score >= 0.6f;
    if (! result.ok)
    {
        // Say what was found: too little in common, no clear place for B in A (other
        // music, or the same played faster or slower), or a clear place whose music
        // still differs from A's.
        if (result.overlapSeconds < 2.0 || (bestScore <= 0.0 && whole.value <= 0.0))
            result.error = tooLittleMusic;
        else if (whole.ambiguity < 0.6f)
            result.error = NEEDS_TRANS ("The music of the two takes does not match");
        else
            result.error = explain && playsAtAnotherSpeed (A, B, rate) ? otherSpeed : musicDiffers;
    }
    return result;
}
} // namespace

Alignment alignMusic (const float* a, int na, const float* b, int nb, double sr, juce::Range<long long> range, long long focus)
{
    return align (a, na, b, nb, sr, range, focus, true);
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

        // The lag is measured around the stretch's middle on A's backing, where the phrase goes.
        const long long focus = stretch.isEmpty() ? -1 : (long long) ((stretch.getStart() + stretch.getEnd()) / 2.0 * rateA) + lead;
        auto result = alignMusic (a.data(), (int) a.size(), b.data(), (int) b.size(), rateA, range, focus);
        if (! range.isEmpty() && result.ok)
        {
            const auto free = align (a.data(), (int) a.size(), b.data(), (int) b.size(), rateA, {}, focus, false);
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
