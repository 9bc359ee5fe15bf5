/*
 * Estimates the key by folding two decaying pitch histograms, sung notes and music peaks, into
 * twelve pitch classes and scoring these against scales and key profiles. addVoice and
 * analyseFrame add evidence measured in seconds, decayAndTune ages it and follows the music's
 * tuning, and decide folds it at that tuning, forms a candidate and makes it wait before it
 * replaces the held key. The steps share plain fields without a lock, so they must not overlap.
 * Decays and waiting times count calls, so decayAndTune and decide must each run once per 0.25 s
 * tick.
 */
#include "dsp/KeyDetector.h"
#include "dsp/Scales.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vocaldsp
{
namespace
{
constexpr float histogramDecay = 0.983471453f;    // 15 s at four ticks a second
constexpr float longTuningDecay = 0.993769467f;   // 40 s
constexpr float shortTuningDecay = 0.975309908f;  // 10 s
// 1 - exp (-0.25 / 2), a 2 s time constant at four ticks a second.
constexpr float confidenceSmoothing = 0.117503107f;
constexpr double twoPi = 6.283185307179586;

// Entry 0 belongs to the tonic, entry n to the note n semitones above it. correlate removes the
// mean, so only the shape counts.
constexpr float majorProfile[12] = { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr float minorProfile[12] = { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

// The remainder of a negative number is negative in C++, hence the second step: -1 gives 11.
int wrap12 (int k) noexcept { return ((k % 12) + 12) % 12; }

// Bin position within the octave histogram and the split to the next bin.
void addSplit (std::array<float, KeyDetector::histogramBins>& histogram, double pitch, float value) noexcept
{
    // Bin 0 is C and a semitone is 20 bins. Pitch 69.02 gives 1380.4, which wraps to 180.4: bin
    // 180 gets 60% of the value and bin 181 gets 40%.
    const double x = std::fmod (std::fmod (20.0 * pitch, 240.0) + 240.0, 240.0);
    const int i = std::clamp ((int) x, 0, 239);
    const float f = (float) (x - i);
    histogram[(size_t) i] += (1.0f - f) * value;
    histogram[(size_t) ((i + 1) % 240)] += f * value;
}

// Correlation of a key profile rotated to the tonic with the centred chroma d.
float correlate (const float* profile, int tonic, const float* d, float sumD2) noexcept
{
    float mean = 0.0f;
    for (int i = 0; i < 12; ++i)
        mean += profile[i];
    mean /= 12.0f;
    float numerator = 0.0f, sumP2 = 0.0f;
    for (int i = 0; i < 12; ++i)
    {
        const float p = profile[wrap12 (i - tonic)] - mean;
        numerator += p * d[i];
        sumP2 += p * p;
    }
    // A flat chroma has no shape to compare and would divide by zero.
    if (! (sumP2 > 0.0f) || ! (sumD2 > 0.0f))
        return 0.0f;
    return numerator / std::sqrt (sumP2 * sumD2);
}
} // namespace

KeyDetector::KeyDetector()
    : window ((size_t) frameSize), fftBuffer ((size_t) frameSize * 2, 0.0f)
{
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * (float) std::cos (twoPi * i / (frameSize - 1));
    // Two neighbouring bins cannot both be peaks, so at 48 kHz the searched bins 16 to 358 hold at
    // most 172 and the list never reallocates.
    peaks.reserve (256);
}

KeyDetector::~KeyDetector() = default;

std::uint16_t KeyDetector::maskOf (int key, int scale) noexcept
{
    // With 6 treated as 1, a change between the two minors on one tonic never counts as a key
    // change in decide.
    return scales::maskFor (key, (scale == 1 || scale == 6) ? 1 : 0, 0);
}

void KeyDetector::addVoice (float pitch, float seconds) noexcept
{
    // Written as negated comparisons so that a NaN pitch or duration is rejected too; one NaN
    // would stay in the histogram through every later decay.
    if (! (seconds > 0.0f) || ! (pitch >= 30.0f && pitch <= 100.0f))
        return;
    addSplit (voiceHistogram, (double) pitch, seconds);
    voiceSeconds += seconds;
}

void KeyDetector::analyseFrame (const float* frame, double rate, float hopSeconds)
{
    const double binWidth = rate / frameSize;
    // The limits 2 and 4094 keep the neighbours k - 1 and k + 1 inside the spectrum at any rate.
    const int lo = std::max ((int) (95.0 / binWidth), 2);
    const int hi = std::min ((int) (2100.0 / binWidth), 4094);

    double energy = 0.0;
    for (int i = 0; i < frameSize; ++i)
    {
        energy += (double) frame[i] * frame[i];
        fftBuffer[(size_t) i] = frame[i] * window[(size_t) i];
    }
    // A mean square under 1e-8 is below -80 dB of full scale. Returning here adds no music time,
    // so silence never counts as evidence.
    if (energy / frameSize < 1e-8)
        return;

    std::fill (fftBuffer.begin() + frameSize, fftBuffer.end(), 0.0f);
    fft.performRealOnlyForwardTransform (fftBuffer.data(), true);
    for (int k = 0; k <= frameSize / 2; ++k)
        fftBuffer[(size_t) k] = std::hypot (fftBuffer[(size_t) (2 * k)], fftBuffer[(size_t) (2 * k + 1)]);
    // The magnitudes were written in place over lower indices first, which only
    // reads pairs at or above the index written, so nothing was overwritten early.
    std::fill (fftBuffer.begin() + frameSize / 2 + 1, fftBuffer.end(), 0.0f);

    if (hi <= lo + 4)
        return;

    const float* m = fftBuffer.data();
    double meanMagnitude = 0.0;
    for (int k = lo; k <= hi; ++k)
        meanMagnitude += m[k];
    // Four times the mean magnitude of the range, so a flat, noise-like spectrum yields few peaks
    // or none, whatever its level.
    const float threshold = (float) (4.0 * meanMagnitude / (hi - lo + 1));

    peaks.clear();
    float totalWeight = 0.0f;
    double phasorS = 0.0, phasorC = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        // Strict on the left only, so two equal top bins give one peak, at the lower bin.
        if (! (m[k - 1] < m[k] && m[k + 1] <= m[k] && m[k] >= threshold))
            continue;
        const double a = std::log (m[k - 1] + 1e-12), b = std::log (m[k] + 1e-12), c = std::log (m[k + 1] + 1e-12);
        const double den = a - 2.0 * b + c;
        // Vertex of a parabola through the three log magnitudes. With a = -1, b = 0, c = -0.5, den
        // is -1.5 and the offset +0.17 bin, toward the louder neighbour. A nearly flat top keeps
        // the bin centre.
        const double offset = den < -1e-9 ? std::clamp (0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
        const double frequency = (k + offset) * binWidth;
        const float weight = std::sqrt (m[k]);
        const double pitch = 12.0 * std::log2 (std::max (frequency, 1e-6) / 440.0) + 69.0;
        peaks.push_back ({ (float) pitch, weight });
        totalWeight += weight;
        // Only where a bin spans less than 25 cents is the frequency fine enough to judge tuning:
        // above about 403 Hz at 48 kHz. Lower peaks still count in totalWeight and so weaken the
        // frame's tuning vector.
        if (1200.0 * std::log2 (binWidth / std::max (frequency, 1.0) + 1.0) < 25.0)
        {
            // The deviation from the nearest semitone becomes an angle, so +0.5 and -0.5, the same
            // tuning, add up instead of cancelling.
            const double u = pitch - std::round (pitch);
            phasorS += weight * std::sin (twoPi * u);
            phasorC += weight * std::cos (twoPi * u);
        }
    }
    if (! (totalWeight > 0.0f))
        return;

    // Dividing by totalWeight makes a frame add hopSeconds in total, so loud passages weigh no
    // more than quiet ones.
    for (const auto& peak : peaks)
        addSplit (musicHistogram, (double) peak.pitch, peak.weight * hopSeconds / totalWeight);

    musicSeconds += hopSeconds;
    const float us = (float) (phasorS / totalWeight), uc = (float) (phasorC / totalWeight);
    longS += hopSeconds * us;
    longC += hopSeconds * uc;
    longW += hopSeconds;
    longQ += hopSeconds * hopSeconds * (us * us + uc * uc);
    shortS += hopSeconds * us;
    shortC += hopSeconds * uc;
    shortW += hopSeconds;
}

void KeyDetector::decayAndTune() noexcept
{
    for (auto& v : voiceHistogram)
        v *= histogramDecay;
    for (auto& v : musicHistogram)
        v *= histogramDecay;
    voiceSeconds *= histogramDecay;
    musicSeconds *= histogramDecay;
    longS *= longTuningDecay;
    longC *= longTuningDecay;
    longW *= longTuningDecay;
    longQ *= longTuningDecay;
    shortS *= shortTuningDecay;
    shortC *= shortTuningDecay;
    shortW *= shortTuningDecay;

    const float length = std::sqrt (longS * longS + longC * longC);
    const float concentration = longW > 0.0f ? length / longW : 0.0f;
    // Agreeing frames of equal strength give about the square root of their number, so 5 takes at
    // least 25 of them; frames pointing in random directions stay near 1.
    const float consistency = longQ > 0.0f ? length / std::sqrt (longQ) : 0.0f;
    const float longAngle = (float) (std::atan2 (longS, longC) * 100.0 / twoPi);
    const float shortAngle = (float) (std::atan2 (shortS, shortC) * 100.0 / twoPi);
    // Taken the short way round the circle: 48 against -49 cents is a drift of -3, not 97.
    const float drift = std::remainder (longAngle - shortAngle, 100.0f);

    if (longW >= 6.0f && shortW >= 3.0f && concentration >= 0.15f && consistency >= 5.0f && std::abs (drift) <= 8.0f)
    {
        if (tuningLocked)
        {
            // Follows the angle past the half-semitone edge: from 48, a new -49 gives 51, clamped
            // to 50, so the fold does not jump by a semitone. Only beyond 75 does it switch sides:
            // from 40, a new -20 gives 80 and the offset becomes -20.
            const float v = tuningOffset + std::remainder (longAngle - tuningOffset, 100.0f);
            tuningOffset = std::abs (v) > 75.0f ? longAngle : std::clamp (v, -50.0f, 50.0f);
        }
        else
        {
            tuningOffset = longAngle;
        }
        tuningLocked = true;
        tuningHoldTime = 0.0f;
    }
    else if (tuningLocked)
    {
        // Counts the ticks since the conditions last held; one good tick clears it. Until 60 s
        // have passed the old offset stays in use.
        tuningHoldTime += tickSeconds;
        if (tuningHoldTime > 60.0f)
        {
            tuningLocked = false;
            tuningOffset = 0.0f;
        }
    }
}

void KeyDetector::foldHistogram (const std::array<float, histogramBins>& histogram, float t, std::array<float, 12>& chroma) noexcept
{
    chroma.fill (0.0f);
    for (int j = 0; j < histogramBins; ++j)
    {
        const float v = histogram[(size_t) j];
        if (! (v > 0.0f))
            continue;
        const float q = (float) j / 20.0f - t;
        const float n = std::round (q);
        const float f = q - n;
        // Up to 0.3 semitone from a note everything goes to that note, and halfway it is shared
        // equally. Bin 8 with t = 0 lies 0.4 above C: s is 0.25, so C gets 75% and the next note
        // 25%.
        const float s = std::clamp ((std::abs (f) - 0.3f) / 0.4f, 0.0f, 0.5f);
        const int c = wrap12 ((int) n);
        chroma[(size_t) c] += (1.0f - s) * v;
        chroma[(size_t) wrap12 (f > 0.0f ? c + 1 : c - 1)] += s * v;
    }
}

void KeyDetector::adopt() noexcept
{
    heldTime = 0.0f;
    // Starts from the new key's own margin instead of gliding from the confidence of the old key.
    smoothedConfidence = candidate.margin;
    current = candidate;
    current.valid = true;
    pendingKey = -1;
    pendingScale = -1;
    pendingTime = 0.0f;
}

void KeyDetector::decide() noexcept
{
    // Voice counts for at most 0.75, reached at 6 s, and music for at most 1, reached at 2 s.
    const float V = 0.75f * std::min (voiceSeconds / 6.0f, 1.0f);
    const float M = std::min (musicSeconds * 0.5f, 1.0f);
    const float E = V + M;

    bool acceptable = false;
    if (! (E > 0.0f))
    {
        keyScores.fill (0.0f);
        // Evidence 0 keeps this placeholder from being accepted or from challenging a held key in
        // the steps below.
        candidate = { false, 0, 0, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f };
    }
    else
    {
        // Voice alone must have 80% of its weight in the scale, music alone 72%, a mixture
        // something between. Evidence is full at E = 0.6: 1.2 s of music or 4.8 s of voice alone.
        const float required = 0.8f + (0.72f - 0.8f) * M / E;
        const float evidence = std::min (E / 0.6f, 1.0f);
        const float t = foldOffset();
        foldHistogram (musicHistogram, t, musicChroma);
        foldHistogram (voiceHistogram, t, voiceChroma);

        float musicSum = 0.0f, voiceSum = 0.0f;
        for (int k = 0; k < 12; ++k)
        {
            musicSum += musicChroma[(size_t) k];
            voiceSum += voiceChroma[(size_t) k];
        }
        float Y[12];
        for (int k = 0; k < 12; ++k)
            Y[k] = (musicSum > 0.0f ? M * musicChroma[(size_t) k] / musicSum : 0.0f)
                 + (voiceSum > 0.0f ? V * voiceChroma[(size_t) k] / voiceSum : 0.0f);
        // Removes the floor common to all classes; otherwise an even spread would still put 7/12
        // into every scale.
        const float smallest = *std::min_element (Y, Y + 12);
        float T = 0.0f;
        for (auto& y : Y)
        {
            y -= smallest;
            T += y;
        }
        float d[12], D = 0.0f;
        for (int k = 0; k < 12; ++k)
        {
            d[k] = Y[k] - T / 12.0f;
            D += d[k] * d[k];
        }

        float majorCorr[12], minorCorr[12], share[12];
        for (int j = 0; j < 12; ++j)
        {
            majorCorr[j] = correlate (majorProfile, j, d, D);
            minorCorr[j] = correlate (minorProfile, j, d, D);
            float inside = 0.0f;
            for (int step : { 0, 2, 4, 5, 7, 9, 11 })
                inside += Y[wrap12 (j + step)];
            share[j] = T > 0.0f ? inside / T : 0.0f;
        }
        // Scores are indexed by major tonic. The minor with the same notes lies nine semitones up,
        // as A minor does for C major, and the better profile of the two counts.
        for (int k = 0; k < 12; ++k)
            keyScores[(size_t) k] = share[k] + 0.25f * std::max (majorCorr[k], minorCorr[wrap12 (k + 9)]);

        int best = 0;
        for (int k = 1; k < 12; ++k)
            if (keyScores[(size_t) k] > keyScores[(size_t) best])
                best = k;
        float runnerUp = -1.0f;
        for (int k = 0; k < 12; ++k)
            if (k != best)
                runnerUp = std::max (runnerUp, keyScores[(size_t) k]);
        // A lead of 0.08 counts as full, so the 0.3 asked for below is a lead of 0.024.
        const float margin = std::clamp ((keyScores[(size_t) best] - runnerUp) / 0.08f, 0.0f, 1.0f);

        const int m = wrap12 (best + 9);
        int tonic = best, scale = 0;
        float correlation = majorCorr[best];
        if (minorCorr[m] > majorCorr[best])
        {
            tonic = m;
            correlation = minorCorr[m];
            const float raised = Y[wrap12 (m + 11)], flat = Y[wrap12 (m + 10)];
            const float ratio = raised + flat > 0.0f ? raised / (raised + flat) : 0.0f;
            if (m != minorTonic)
            {
                minorTonic = m;
                minorHarmonic = false;
            }
            // Two thresholds stop the scale from flickering: the raised seventh must reach 62% of
            // both sevenths to switch to harmonic minor, and fall below 45% to switch back. A new
            // tonic starts from natural minor.
            if (T > 0.0f && raised >= 0.03f * T)
                minorHarmonic = minorHarmonic ? ratio >= 0.45f : ratio >= 0.62f;
            else
                minorHarmonic = false;
            scale = minorHarmonic ? 6 : 1;
        }
        // share counts the natural notes, so the raised seventh of a harmonic minor lies outside
        // inScale.
        candidate = { false, tonic, scale, share[best], required, correlation, margin, evidence };
        acceptable = candidate.inScale >= required && evidence >= 1.0f && correlation >= 0.5f && margin >= 0.3f;
    }

    // Holding the key.
    const auto candidateMask = maskOf (candidate.key, candidate.scale);
    if (current.valid)
    {
        const auto currentMask = maskOf (current.key, current.scale);
        if (candidateMask == currentMask)
        {
            const int oldKey = current.key, oldScale = current.scale;
            current = candidate;
            current.valid = true;
            // The notes are the same here, so moving between relative keys such as C major and A
            // minor needs an acceptable candidate but no waiting time.
            current.key = acceptable ? candidate.key : oldKey;
            current.scale = (acceptable || candidate.key == oldKey) ? candidate.scale : oldScale;
            pendingTime = std::max (pendingTime - tickSeconds, 0.0f);
            if (candidate.margin >= 0.3f)
                heldTime += tickSeconds;
        }
        else
        {
            const float lead = keyScores[(size_t) signatureOf (candidate.key, candidate.scale)]
                             - keyScores[(size_t) signatureOf (current.key, current.scale)];
            // Closely related keys are easily confused: C and G major differ in two notes, F and F
            // sharp. Once a key has held for 20 s, such a neighbour needs twice the lead and 12 s
            // instead of 3.
            const int differing = std::popcount ((unsigned) (candidateMask ^ currentMask));
            const bool near = differing <= 3 && heldTime >= 20.0f;
            const bool challenges = candidate.evidence >= 1.0f && candidate.inScale >= candidate.required
                                 && candidate.correlation >= 0.5f && lead >= (near ? 0.08f : 0.04f);
            if (challenges)
            {
                if (pendingKey < 0 || maskOf (pendingKey, pendingScale) != candidateMask)
                {
                    pendingKey = candidate.key;
                    pendingScale = candidate.scale;
                    pendingTime = tickSeconds;
                }
                else
                {
                    pendingTime += tickSeconds;
                }
            }
            else
            {
                // A failed tick takes back one tick of waiting instead of all of it, so short gaps
                // do not stop a real key change.
                pendingTime = std::max (pendingTime - tickSeconds, 0.0f);
            }
            const float needed = near ? 12.0f : (heldTime < 5.0f ? 1.5f : 3.0f);
            if (challenges && pendingTime >= needed)
                adopt();
        }
    }
    else if (! acceptable)
    {
        // With no key held, one unacceptable tick clears the wait, so the first key needs two
        // acceptable ticks in a row with the same notes.
        pendingKey = pendingScale = -1;
        pendingTime = 0.0f;
    }
    else if (pendingKey < 0 || maskOf (pendingKey, pendingScale) != candidateMask)
    {
        pendingKey = candidate.key;
        pendingScale = candidate.scale;
        pendingTime = tickSeconds;
    }
    else
    {
        pendingTime += tickSeconds;
        if (pendingTime >= 0.5f)
            adopt();
    }

    // Confidence of the held key.
    if (current.valid)
    {
        const int s = signatureOf (current.key, current.scale);
        float others = -1.0f;
        for (int k = 0; k < 12; ++k)
            if (k != s)
                others = std::max (others, keyScores[(size_t) k]);
        // Zero whenever another signature scores higher, so confidence sinks while a challenger is
        // still waiting.
        const float raw = std::clamp ((keyScores[(size_t) s] - others) / 0.08f, 0.0f, 1.0f);
        smoothedConfidence += (raw - smoothedConfidence) * confidenceSmoothing;
        current.margin = smoothedConfidence;
    }
}

void KeyDetector::restart (int key, int scale) noexcept
{
    voiceChroma.fill (0.0f);
    musicChroma.fill (0.0f);
    voiceHistogram.fill (0.0f);
    musicHistogram.fill (0.0f);
    voiceSeconds = musicSeconds = 0.0f;
    current = {};
    candidate = {};
    pendingKey = pendingScale = -1;
    pendingTime = heldTime = 0.0f;
    // Matches no tonic, so the next minor candidate also resets minorHarmonic.
    minorTonic = -1;
    longS = longC = longW = longQ = 0.0f;
    shortS = shortC = shortW = 0.0f;
    tuningHoldTime = 0.0f;
    tuningLocked = false;
    tuningOffset = 0.0f;

    if (key >= 0 && key <= 11 && (scale == 0 || scale == 1 || scale == 6))
    {
        smoothedConfidence = 0.5f;
        // heldTime is 0 here, so until the key has held for 5 s a challenger needs only 1.5 s to
        // replace it.
        current = { true, key, scale, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f };
    }
}
} // namespace vocaldsp
