// The three time-domain repairs of the vocal clean-up: clicks interpolated away, the low
// band under plosive bursts softened, breaths between phrases lowered. Each works in place
// on one mono buffer and returns how many it treated.
#include "takes/render/CleanupStages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vocalcleanup
{
namespace
{
using Index = std::int64_t;

// The order also sets the reach: solving a gap reads 32 samples on either side of it, besides the
// window for the autocorrelation. declick keeps its gaps that far from both ends of the buffer.
constexpr int arOrder = 32;

// The least-squares autoregressive interpolation of the gap [s, t): an order-32 predictor
// from 10 ms of signal on both sides (autocorrelation, Levinson–Durbin), then the gap
// samples that minimise the summed squared prediction error of every prediction that
// touches them, solved by Cholesky. False, with nothing written, when the system is not
// positive definite.
bool interpolateGap (float* x, Index s, Index t, Index window)
{
    const Index m = t - s;
    double r[arOrder + 1] = {};
    // Lags that do not fit in the window stay 0, which happens when 10 ms is no more than 32
    // samples.
    for (Index l = 0; l <= arOrder && l < window; ++l)
    {
        double sum = 0.0;
        // The sides are summed apart, both factors of a product coming from the same side, so no
        // damaged gap sample enters the predictor.
        for (Index k = s - window + l; k <= s - 1; ++k)
            sum += (double) x[k] * (double) x[k - l];
        for (Index k = t + l; k <= t + window - 1; ++k)
            sum += (double) x[k] * (double) x[k - l];
        r[l] = sum;
    }

    double a[arOrder + 1] = { 1.0 };
    // The small additions keep the division below defined in digital silence. There every r is 0,
    // the predictor stays 1, 0, 0 … and the gap is filled with zeros.
    double error = r[0] * 1.000001 + 1.0e-20;
    for (int p = 1; p <= arOrder; ++p)
    {
        double acc = r[p];
        for (int j = 1; j < p; ++j)
            acc += a[j] * r[p - j];
        // With a[0] = 1 the error of a prediction is the sum of a[k] * x[tau - k]. If r[1] / r[0]
        // is 0.9, the first step gives a[1] = -0.9 and leaves 0.19 of the error.
        const double kappa = -acc / error;
        double previous[arOrder + 1];
        // The update pairs a[j] with a[p - j], so it needs the coefficients of the previous order;
        // in place, half of them would already be overwritten.
        std::copy (a, a + arOrder + 1, previous);
        for (int j = 1; j < p; ++j)
            a[j] = previous[j] + kappa * previous[p - j];
        a[p] = kappa;
        error *= 1.0 - kappa * kappa;
        if (error <= 1.0e-20)
            break;
    }

    // Row u of the matrix sums a[tau - u] * a[tau - v] over the predictions. Those run 32 samples
    // past the gap, so every gap sample takes part in all 33 of its predictions and the sum
    // depends on |u - v| alone.
    double c[arOrder + 1] = {};
    for (int k = 0; k <= arOrder; ++k)
        for (int j = 0; j + k <= arOrder; ++j)
            c[k] += a[j] * a[j + k];

    // Right side: each prediction from s to t + 31 splits into its known part (the samples
    // outside the gap) and the part that the unknown gap samples add.
    std::vector<double> b ((size_t) m, 0.0);
    for (Index tau = s; tau <= t + arOrder - 1; ++tau)
    {
        double known = 0.0;
        for (int k = 0; k <= arOrder; ++k)
        {
            const Index at = tau - k;
            if (at < s || at >= t)
                known += a[k] * (double) x[at];
        }
        // The gap samples this prediction touches, those with tau - s - u from 0 to 32. For a gap
        // of 10 and tau = s + 35 they are u = 3 to 9.
        const Index uFirst = std::max<Index> (0, tau - s - arOrder), uLast = std::min<Index> (m - 1, tau - s);
        for (Index u = uFirst; u <= uLast; ++u)
            b[(size_t) u] -= known * a[tau - s - u];
    }

    // The matrix M[u][v] = c[|u − v|] is banded (zero beyond 32 off the diagonal), and so is
    // its Cholesky factor: row u of the factor is kept for the columns u − 32 … u only.
    constexpr int band = arOrder + 1;
    std::vector<double> lower ((size_t) (m * band), 0.0);
    // Column row - 32 lies in slot 0 and the diagonal in slot 32, so at (40, 38) is slot 30 of row
    // 40. A column outside the band would land in another row.
    const auto at = [&] (Index row, Index col) -> double& { return lower[(size_t) (row * band + (col - row + arOrder))]; };
    for (Index j = 0; j < m; ++j)
    {
        const Index first = std::max<Index> (0, j - arOrder);
        double pivot = c[0];
        for (Index k = first; k < j; ++k)
            pivot -= at (j, k) * at (j, k);
        // Written as a negation so that a NaN pivot is refused as well. x has not been touched
        // yet.
        if (! (pivot > 1.0e-12))
            return false;
        const double diagonal = std::sqrt (pivot);
        at (j, j) = diagonal;
        for (Index i = j + 1; i < m && i - j <= arOrder; ++i)
        {
            double sum = c[i - j];
            for (Index k = std::max<Index> (0, i - arOrder); k < j; ++k)
                sum -= at (i, k) * at (j, k);
            at (i, j) = sum / diagonal;
        }
    }
    // Forward substitution with the factor, then backward with its transpose, both in place: each
    // step needs only entries that are already solved.
    std::vector<double> y (b);
    for (Index u = 0; u < m; ++u)
    {
        double sum = y[(size_t) u];
        for (Index k = std::max<Index> (0, u - arOrder); k < u; ++k)
            sum -= at (u, k) * y[(size_t) k];
        y[(size_t) u] = sum / at (u, u);
    }
    for (Index u = m - 1; u >= 0; --u)
    {
        double sum = y[(size_t) u];
        for (Index k = u + 1; k < m && k - u <= arOrder; ++k)
            sum -= at (k, u) * y[(size_t) k];
        y[(size_t) u] = sum / at (u, u);
    }
    for (Index u = 0; u < m; ++u)
        x[s + u] = (float) y[(size_t) u];
    return true;
}
} // namespace

// Scans the second difference from left to right. A sample far above its surroundings opens a
// burst, which must be short and stand alone; its core is then replaced by interpolateGap and the
// second difference renewed there. Buffers without room for the window and 32 samples at both ends
// are left alone: at 48 kHz that is 1024 samples or fewer.
int declick (float* x, int numSamples, double sampleRate)
{
    const Index n = numSamples;
    const Index W = (Index) (sampleRate * 0.01), Q = (Index) (sampleRate * 0.001), Lmax = (Index) (sampleRate * 0.002);
    const Index first = W + arOrder, last = n - W - arOrder;
    if (x == nullptr || ! (sampleRate > 0.0) || first >= last)
        return 0;

    // Second difference: a click stands out of it far more than from the samples, since
    // the voice's low partials are flattened.
    std::vector<float> d ((size_t) n, 0.0f);
    for (Index i = 2; i < n; ++i)
        d[(size_t) i] = x[i] - 2.0f * x[i - 1] + x[i - 2];
    // Running totals: energy[i] is the sum of squares below i, so the level of a ring costs two
    // subtractions. They are taken once, so ring levels describe the signal before the repairs,
    // while mag reads the renewed d.
    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (Index i = 0; i < n; ++i)
        energy[(size_t) i + 1] = energy[(size_t) i] + (double) d[(size_t) i] * (double) d[(size_t) i];
    const auto sumSquares = [&] (Index from, Index to) { return energy[(size_t) to] - energy[(size_t) from]; };
    const auto mag = [&] (Index i) { return std::abs (d[(size_t) i]); };
    const auto greatest = [&] (Index from, Index to)
    {
        float g = 0.0f;
        for (Index k = from; k < to; ++k)
            g = std::max (g, mag (k));
        return g;
    };

    int clicks = 0;
    Index i = first;
    while (i < last)
    {
        const float here = mag (i);
        // An absolute floor: in digital silence rms is 0 and the relative test below would let
        // everything through.
        if (here < 0.001f)
        {
            ++i;
            continue;
        }
        // The local level: the ring of 10 ms on both sides without its 1 ms core.
        const Index ringFrom = std::max<Index> (i - W, 0), ringTo = std::min<Index> (i + W + 1, n);
        const Index coreFrom = std::max<Index> (i - Q, 0), coreTo = std::min<Index> (i + Q + 1, n);
        // At 48 kHz, away from the ends, 961 samples less a core of 97 leave 864. Leaving out the
        // core keeps the click from raising the level it is measured against.
        const Index count = (ringTo - ringFrom) - (coreTo - coreFrom);
        // The difference of large totals can round to just below 0, which would make the root NaN.
        const double ringSum = std::max (0.0, sumSquares (ringFrom, ringTo) - sumSquares (coreFrom, coreTo));
        const double rms = count > 0 ? std::sqrt (ringSum / (double) count) : 0.0;
        if ((double) here < 10.0 * rms)
        {
            ++i;
            continue;
        }
        // The burst goes on while loud samples follow each other within 1 ms.
        Index e = i;
        // Going on takes 5 times the level, starting took 10. The limit moves with e: with Q = 48,
        // a loud sample 40 after i extends the search to i + 88.
        if (Q >= 1)
            for (Index l = i + 1;; ++l)
            {
                if ((double) mag (l) >= 5.0 * rms)
                    e = l;
                if (l + 1 >= n || l >= e + Q)
                    break;
            }
        if (e - i > Lmax)
        {
            i = e + 1;
            continue;
        }
        const float peak = greatest (i, e + 1);
        // The greatest value within 10 ms on either side, less a margin of 1 ms. Spikes that recur
        // at similar height within that distance, as the pulses of a voice can, fail the test
        // below.
        const float surround = std::max (greatest (std::max<Index> (i - W, 0), i - Q),
                                         greatest (e + Q + 1, std::min<Index> (e + W + 1, n)));
        if (peak < 3.0f * surround)
        {
            i = e + 1;
            continue;
        }
        // Weak edges are trimmed to where a quarter of the peak is reached. The peak itself lies
        // in i … e, so both searches find a sample.
        Index from = e;
        for (Index k = i; k <= e; ++k)
            if (mag (k) >= 0.25f * peak)
            {
                from = k;
                break;
            }
        Index to = from;
        for (Index k = e; k >= from; --k)
            if (mag (k) >= 0.25f * peak)
            {
                to = k;
                break;
            }

        // A few samples of margin, t being exclusive: for from = to = 1000 the samples 995 to 1003
        // are replaced. The limits keep every read of interpolateGap inside the buffer.
        const Index s = std::max<Index> (from - 5, first), t = std::min<Index> (to + 4, last);
        // A gap pushed wholly past the scanned range (a click a few samples before its end)
        // holds nothing to repair: it is left as it is and not counted.
        if (t <= s || ! interpolateGap (x, s, t, W))
        {
            i = e + 1;
            continue;
        }
        // Each second difference uses the two samples before it, so the two entries after the gap
        // change too.
        for (Index k = std::max<Index> (s, 2); k < std::min<Index> (t + 2, n); ++k)
            d[(size_t) k] = x[k] - 2.0f * x[k - 1] + x[k - 2];
        ++clicks;
        i = std::max (e, t) + Q + 1;
    }
    return clicks;
}

// Compares the low band with the whole signal in blocks of 2 ms, looks for a sudden rise that
// falls again soon, and subtracts part of the low band there. Fewer than 64 blocks (about 128 ms)
// return 0 untouched.
int deplosive (float* x, int numSamples, double sampleRate)
{
    if (x == nullptr || ! (sampleRate > 0.0) || numSamples <= 0)
        return 0;
    const Index n = numSamples;
    const Index B = std::max<Index> (1, (Index) (sampleRate * 0.002));
    const Index nb = n / B;
    if (nb < 64)
        return 0;

    // The band below 150 Hz without phase shift: forwards, then backwards with a fresh filter.
    std::vector<float> low (x, x + n);
    const auto coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, 150.0, 0.7071);
    {
        juce::IIRFilter forwards;
        forwards.setCoefficients (coefficients);
        forwards.processSamples (low.data(), numSamples);
        // The backward pass undoes the delay of the forward one. The band must be in step with x,
        // or subtracting it would not lower it evenly.
        std::reverse (low.begin(), low.end());
        juce::IIRFilter backwards;
        backwards.setCoefficients (coefficients);
        backwards.processSamples (low.data(), numSamples);
        std::reverse (low.begin(), low.end());
    }

    std::vector<float> lowDb ((size_t) nb), fullDb ((size_t) nb);
    for (Index b = 0; b < nb; ++b)
    {
        double lowSum = 0.0, fullSum = 0.0;
        for (Index k = b * B; k < (b + 1) * B; ++k)
        {
            lowSum += (double) low[(size_t) k] * (double) low[(size_t) k];
            fullSum += (double) x[k] * (double) x[k];
        }
        lowDb[(size_t) b] = (float) meanSquareDb (lowSum / (double) B);
        fullDb[(size_t) b] = (float) meanSquareDb (fullSum / (double) B);
    }

    const Index fadeIn = (Index) (sampleRate * 0.005), fadeOut = (Index) (sampleRate * 0.02);
    int plosives = 0;
    Index b = 15;
    // The bounds cover the farthest reads, 15 blocks back and 39 ahead.
    while (b < nb - 40)
    {
        float before = -200.0f;
        // The loudest block from 30 to 10 ms earlier; the nearest four are left out so that the
        // burst's own rise does not count as its background.
        for (Index k = b - 15; k <= b - 5; ++k)
            before = std::max (before, lowDb[(size_t) k]);
        const float level = lowDb[(size_t) b];
        // Within 3 dB of the full level means that the low band holds at least about half the
        // power. A low level of -20 after -40 passes with a full level of -18, but not with -16.
        if (! (level >= -45.0f && level - before >= 15.0f && level >= fullDb[(size_t) b] - 3.0f))
        {
            ++b;
            continue;
        }
        Index p = b;
        for (Index k = b + 1; k <= b + 9; ++k)
            if (lowDb[(size_t) k] > lowDb[(size_t) p])
                p = k;
        Index q = -1;
        for (Index k = p; k < b + 40; ++k)
            if (lowDb[(size_t) k] < lowDb[(size_t) p] - 15.0f)
            {
                q = k;
                break;
            }
        // No fall of 15 dB within 80 ms of the start: the sound is sustained, not a burst, and is
        // left as it is.
        if (q < 0)
        {
            b = p + 41;
            continue;
        }
        const Index onset = b * B, end = q * B;
        const Index from = std::max<Index> (onset - fadeIn, 0), to = std::min<Index> (end + fadeOut, n);
        for (Index k = from; k < to; ++k)
        {
            double g = 1.0;
            if (k < onset)
                g = (double) (k - from) / (double) fadeIn;
            else if (k >= end)
                g = 1.0 - (double) (k - end) / (double) fadeOut;
            // Where g is 1 the low band keeps 0.2512 of itself: 0.74881136 = 1 − 10^(−12/20).
            x[k] = (float) ((double) x[k] - 0.74881136 * g * (double) low[(size_t) k]);
        }
        ++plosives;
        b = q + 11;
    }
    return plosives;
}

// Pitch frames, 2.5 ms apart, give the unvoiced runs and the loud stretches in them; length, level
// and spectral centroid, the last two measured on x, decide which stretches are breaths. Without
// any voiced frame there is no voice level to compare with and nothing is changed.
int lowerBreaths (float* x, int numSamples, double sampleRate, const pitchanalysis::Result& analysis,
                  float breathDb, float noiseDb)
{
    const auto& frames = analysis.frames;
    if (x == nullptr || numSamples <= 0 || ! (sampleRate > 0.0) || ! (analysis.sampleRate > 0.0) || frames.empty())
        return 0;
    std::vector<float> voiced;
    for (const auto& f : frames)
        if (f.hz > 0.0f)
            voiced.push_back (f.levelDb);
    if (voiced.empty())
        return 0;
    std::sort (voiced.begin(), voiced.end());
    const float voiceDb = voiced[voiced.size() / 2];

    const Index n = numSamples;
    const double gain = std::pow (10.0, (double) breathDb / 20.0);
    // With noise at -60 and voice at -20, frames count as loud from -48 and a breath may reach
    // -26. A noise level of -200 makes nearly every frame loud.
    const float threshold = noiseDb + 12.0f, ceiling = voiceDb - 6.0f;
    // Two pads make 30 ms, the same as the quiet gap that ends a loud stretch, so neighbouring
    // spans do not overlap and no sample is lowered twice.
    const Index pad = (Index) (sampleRate * 0.015), guard = (Index) (sampleRate * 0.01);
    // Computed from the frame number each time, so rounding does not add up: at 44.1 kHz a frame
    // is 110.25 samples and frame 3 starts at 330.
    const auto sampleOf = [&] (Index frame) { return (Index) ((double) frame * 0.0025 * sampleRate); };
    const auto isLoud = [&] (Index frame) { return frames[(size_t) frame].levelDb >= threshold; };

    constexpr int fftOrder = 11, fftSize = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> spectrum (2 * fftSize);
    constexpr double twoPi = 6.283185307179586476925286766559;
    std::vector<double> hann (fftSize);
    for (int j = 0; j < fftSize; ++j)
        hann[(size_t) j] = 0.5 - 0.5 * std::cos (twoPi * (double) j / fftSize);

    // The spectral centroid of [from, to) between 100 Hz and 12 kHz, over Hann frames of
    // 2048 samples every 1024 (zeros past the end); 0 without power.
    const auto centroid = [&] (Index from, Index to)
    {
        double power = 0.0, weighted = 0.0;
        for (Index start = from;; start += fftSize / 2)
        {
            // The transform leaves its result in this buffer, so it is cleared before each frame;
            // this also supplies the zeros past the end.
            std::fill (spectrum.begin(), spectrum.end(), 0.0f);
            for (Index j = 0; j < fftSize && start + j < to; ++j)
                spectrum[(size_t) j] = (float) ((double) x[start + j] * hann[(size_t) j]);
            fft.performRealOnlyForwardTransform (spectrum.data(), true);
            for (int k = 1; k < fftSize / 2; ++k)
            {
                const double hz = k * sampleRate / fftSize;
                if (hz < 100.0 || hz > 12000.0)
                    continue;
                const double re = spectrum[(size_t) (2 * k)], im = spectrum[(size_t) (2 * k + 1)];
                power += re * re + im * im;
                weighted += hz * (re * re + im * im);
            }
            // At least one frame is taken, however short the span. For 5000 samples the frames
            // start at 0, 1024, 2048 and 3072.
            if (! (start < to - fftSize))
                break;
        }
        return power > 0.0 ? weighted / power : 0.0;
    };

    const Index frameCount = (Index) frames.size();
    int breaths = 0;
    Index a = 0;
    while (a < frameCount)
    {
        if (frames[(size_t) a].hz > 0.0f)
        {
            ++a;
            continue;
        }
        Index l = a;
        while (l < frameCount && frames[(size_t) l].hz <= 0.0f)
            ++l;
        // Spans stay 10 ms clear of the voiced frames on both sides, so note ends and onsets keep
        // their level.
        const Index runStart = guard + sampleOf (a), runEnd = sampleOf (l) - guard;

        Index from = a;
        while (true)
        {
            Index m = from;
            while (m < l && ! isLoud (m))
                ++m;
            if (m >= l)
                break;
            // Loud frames, bridging quiet gaps until 12 frames (30 ms) pass without one.
            Index my = m;
            for (Index k = m + 1; k < l; ++k)
            {
                if (isLoud (k))
                    my = k;
                else if (k - my >= 12)
                    break;
            }
            // Moved on before the tests below, so that each continue goes to the next stretch
            // instead of finding this one again.
            from = my + 1;

            const double seconds = (double) (my - m + 1) * 0.0025;
            if (seconds < 0.12 || seconds > 1.0)
                continue;
            const Index spanStart = std::clamp<Index> (std::max (sampleOf (m) - pad, runStart), 0, n);
            const Index spanEnd = std::clamp<Index> (std::min (sampleOf (my + 1) + pad, runEnd), 0, n);
            // Leaves at least one pad at full reduction between the two ramps.
            if (spanEnd - spanStart < 3 * pad)
                continue;
            const Index innerFrom = spanStart + pad, innerTo = spanEnd - pad;
            double sum = 0.0;
            for (Index k = innerFrom; k < innerTo; ++k)
                sum += (double) x[k] * (double) x[k];
            const double meanSquare = sum / (double) std::max<Index> (1, spanEnd - spanStart - 2 * pad);
            const double innerDb = meanSquareDb (meanSquare);
            if (innerDb > (double) ceiling)
                continue;
            const double hz = centroid (innerFrom, innerTo);
            // Sharp consonants such as "s" tend to lie above this range and rumble below it. A
            // span without power has centroid 0 and is refused too.
            if (hz < 500.0 || hz > 4500.0)
                continue;

            for (Index k = spanStart; k < spanEnd; ++k)
            {
                double w = 1.0;
                if (k < spanStart + pad)
                    w = (double) (k - spanStart) / (double) pad;
                else if (k >= spanEnd - pad)
                    w = (double) (spanEnd - k) / (double) pad;
                // For breathDb = -12 the gain is 0.251; halfway up a ramp w is 0.5 and the sample
                // is multiplied by 0.626.
                x[k] = (float) ((double) x[k] * (1.0 + w * (gain - 1.0)));
            }
            ++breaths;
        }
        a = l;
    }
    return breaths;
}
} // namespace vocalcleanup
