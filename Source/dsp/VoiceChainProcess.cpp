// The live voice chain's processing: pitch tracking and correction, the lead and
// harmony voices, voice effects, dynamics, EQ, echo and the two reverbs.
#include "dsp/VoiceChain.h"
#include "dsp/PsolaShifterRun.h"
#include "dsp/SimdClones.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace vocaldsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// v limited to lo..hi; a value that is not a number gives lo, so that nonsense
// settings can never reach a ratio or an index.
template <typename T>
T within (T v, T lo, T hi) noexcept
{
    if (! (v >= lo))
        return lo;
    return v <= hi ? v : hi;
}

// Coefficient of a one-pole smoother over a block of h seconds with time constant tau.
double blockPole (double h, double tau) noexcept
{
    return 1.0 - std::exp (-h / tau);
}

bool inMask (int note, std::uint32_t mask) noexcept
{
    const int pc = ((note % 12) + 12) % 12;
    return ((mask >> pc) & 1u) != 0;
}

// Nearest note to x whose pitch class is in the mask (which is never empty):
// searched an octave either way of x rounded half away from zero; of two equally
// near notes the lower wins.
int nearestAllowed (double x, std::uint32_t mask) noexcept
{
    const auto r0 = static_cast<int> (std::lround (x));
    int best = r0;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The pitch class of j steps along with j.
    for (int j = r0 - 12, pc = ((j % 12) + 12) % 12; j <= r0 + 12; ++j, pc = pc == 11 ? 0 : pc + 1)
    {
        const double distance = std::abs (x - j);
        if (((mask >> pc) & 1u) != 0 && distance < bestDistance)
        {
            best = j;
            bestDistance = distance;
        }
    }
    return best;
}

// Pitch and formant factors of the voice effects, by effect number 0..10.
constexpr float fxPitchFactor[11] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.2240535f, 1.4983071f, 0.8408964f, 1.0f, 0.74915355f };
constexpr float fxFormantFactor[11] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                        1.26f, 1.48f, 0.8f, 1.0f, 0.72f };

constexpr int fxLofi = 4, fxMegaphone = 9, fxMonster = 10;

bool hasFilters (int mode) noexcept
{
    return mode == fxLofi || mode == fxMegaphone || mode == fxMonster;
}

struct FilterDesign
{
    double highPassHz, highPassQ;
    double peakHz, peakQ, peakGain;
    double lowPassHz, lowPassQ;
};

FilterDesign designFor (int mode) noexcept
{
    switch (mode)
    {
        case fxLofi:      return { 320.0, 0.75, 1200.0, 1.2, 1.5, 3600.0, 0.85 };
        case fxMegaphone: return { 520.0, 0.9, 1650.0, 2.0, 2.5, 2800.0, 0.95 };
        default:          return { 80.0, 0.707, 220.0, 1.1, 2.0, 4200.0, 0.75 };
    }
}

// The filter designs below keep their frequency under 0.45 of the rate, so that a
// rate just above 8 kHz cannot fold a corner past Nyquist.
double belowNyquist (double hz, double fs) noexcept
{
    return std::min (hz, 0.45 * fs);
}

// Bilinear 2nd-order high-pass (as the framework's IIR high-pass maker computes it).
void loadHighPass (BiquadRecord& f, double hz, double q, double fs) noexcept
{
    const double c = std::tan (pi * belowNyquist (hz, fs) / fs);
    const double n = 1.0 / (1.0 + c / q + c * c);
    f.b0 = (float) n;
    f.b1 = (float) (-2.0 * n);
    f.b2 = (float) n;
    f.a1 = (float) (2.0 * n * (c * c - 1.0));
    f.a2 = (float) (n * (1.0 - c / q + c * c));
    f.active = true;
}

// Bilinear 2nd-order low-pass.
void loadLowPass (BiquadRecord& f, double hz, double q, double fs) noexcept
{
    const double c = 1.0 / std::tan (pi * belowNyquist (hz, fs) / fs);
    const double n = 1.0 / (1.0 + c / q + c * c);
    f.b0 = (float) n;
    f.b1 = (float) (2.0 * n);
    f.b2 = (float) n;
    f.a1 = (float) (2.0 * n * (1.0 - c * c));
    f.a2 = (float) (n * (1.0 - c / q + c * c));
    f.active = true;
}

// Peaking filter of the audio-EQ cookbook; gain given as a linear factor.
void loadPeak (BiquadRecord& f, double hz, double q, double gainFactor, double fs) noexcept
{
    const double a = std::sqrt (gainFactor);
    const double w = 2.0 * pi * belowNyquist (hz, fs) / fs;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cw = std::cos (w);
    const double a0 = 1.0 + alpha / a;
    f.b0 = (float) ((1.0 + alpha * a) / a0);
    f.b1 = (float) (-2.0 * cw / a0);
    f.b2 = (float) ((1.0 - alpha * a) / a0);
    f.a1 = (float) (-2.0 * cw / a0);
    f.a2 = (float) ((1.0 - alpha / a) / a0);
    f.active = true;
}

void clearState (BiquadRecord& f) noexcept
{
    f.s1 = 0.0f;
    f.s2 = 0.0f;
}

float cents (float ratio) noexcept
{
    return std::abs (1200.0f * std::log2 (ratio));
}

// The voice effect's shaper over n filtered samples (a multiple of eight): to[j] =
// level * tanh (drive * z[j] * g[j]) in float, with the growl g[j] = 0.78 + 0.22
// sin (phases[j]) when phases are given and no growl factor otherwise. The sine and
// tanh are the float ones of vecmath, within a few float steps of the true values.
ZORVA_SIMD_CLONES
void shapeEffect (const float* z, const float* phases, float drive, float level, float* to, int n) noexcept
{
    using namespace vecmath;
    for (int j = 0; j < n; j += 8)
    {
        Floats8 v = drive * load8 (z + j);
        if (phases != nullptr)
            v = v * (0.78f + 0.22f * sinFloats8 (load8 (phases + j)));
        store8 (to + j, level * tanhFloats8 (v));
    }
}

// The voice effect's three filters in series (high-pass, peak, low-pass), one lane of
// four each. The filters work skewed: pass i runs the first on sample i, the second on
// sample i - 1 and the third on sample i - 2, each lane taking what the lane below gave
// in the pass before; so the three recursions run side by side instead of one after the
// other. Each lane does the very arithmetic of biquadStep (its outputs of 1e-8 or less in
// magnitude become 0), so the output is the same to the bit as running the three one
// after the other. In the first and last two passes the lanes without a sample of their
// own keep their states; the fourth lane has zero coefficients and is never read.
struct FilterLanes
{
    alignas (16) float b0[4] {}, b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {}, s1[4] {}, s2[4] {};

    void load (int lane, const BiquadRecord& f) noexcept
    {
        b0[lane] = f.b0; b1[lane] = f.b1; b2[lane] = f.b2; a1[lane] = f.a1; a2[lane] = f.a2;
        s1[lane] = f.s1; s2[lane] = f.s2;
    }

    void storeStates (int lane, BiquadRecord& f) const noexcept
    {
        f.s1 = s1[lane];
        f.s2 = s2[lane];
    }
};

ZORVA_SIMD_CLONES
void runFilterLanes (FilterLanes& f, const float* in, float* out, int n) noexcept
{
    using vecmath::Floats4;
    typedef std::int32_t Ints4 __attribute__ ((vector_size (16)));
    const auto load = [] (const float* p) noexcept { Floats4 v; std::memcpy (&v, p, sizeof (v)); return v; };
    const Floats4 b0 = load (f.b0), b1 = load (f.b1), b2 = load (f.b2), a1 = load (f.a1), a2 = load (f.a2);
    Floats4 s1 = load (f.s1), s2 = load (f.s2);
    Floats4 carry {};   // what each filter gave in the pass before
    const Ints4 lane { 0, 1, 2, 3 };
    const Floats4 tiny = Floats4 {} + 1.0e-8f;
    const auto pass = [&] (int i, bool every) noexcept __attribute__ ((always_inline))
    {
        const float next = i < n ? in[i] : 0.0f;
        const Floats4 x = __builtin_shufflevector (carry, Floats4 {} + next, 4, 0, 1, 2);
        Floats4 y = b0 * x + s1;
        // Outputs of 1e-8 or less become 0 as in biquadStep; the test goes one way for as
        // long as the voice sounds, so it is a branch, off the recursion from one output
        // to the next (the fourth lane, always 0, is left out of it).
        const Ints4 small = (Floats4) ((Ints4) y & 0x7fffffff) <= tiny;
        if (__builtin_expect ((_mm_movemask_ps ((__m128) small) & 7) != 0, 0))
            y = small ? Floats4 {} : y;
        const Floats4 t1 = b1 * x - a1 * y + s2;
        const Floats4 t2 = b2 * x - a2 * y;
        if (every)
        {
            s1 = t1;
            s2 = t2;
        }
        else
        {
            const Ints4 own = (lane <= Ints4 {} + i) & (lane > Ints4 {} + (i - n));   // filter k has sample i - k
            s1 = own ? t1 : s1;
            s2 = own ? t2 : s2;
        }
        carry = y;
        if (i >= 2)
            out[i - 2] = y[2];
    };
    int i = 0;
    for (; i < std::min (2, n); ++i)
        pass (i, false);
    for (; i < n; ++i)
        pass (i, true);
    for (; i < n + 2; ++i)
        pass (i, false);
    std::memcpy (f.s1, &s1, sizeof (s1));
    std::memcpy (f.s2, &s2, sizeof (s2));
}

} // namespace

//==============================================================================
VoiceChain::VoiceChain() = default;   // members carry their defaults; reverbs start with no mode
VoiceChain::~VoiceChain() = default;

void VoiceChain::prepare (double newSampleRate, const EqBands& bands)
{
    // Every stage runs at the working rate: 48000 for 8000 Hz or less (or nonsense).
    const double fs = std::isfinite (newSampleRate) && newSampleRate > 8000.0 ? newSampleRate : 48000.0;

    sampleRate = fs;
    detector.prepare (fs);

    voiceShifter.holdMs = 15.0f;
    voiceShifter.dryCrossfade = true;
    voiceShifter.prepare (fs);
    harmonyShifter.prepare (fs);
    harmonyActive = false;
    harmonyGain = 0.0f;
    harmonyRatio = 1.0f;
    harmonyNote = -1;
    harmonyInputLevel = 0.0f;
    harmonyInputStep = (float) (1.0 / (0.01 * fs));

    smoothedHz = 0.0f;
    octaveJumpCount = 0;
    smoothedRatio = 1.0f;
    resetCorrection();
    steadiness = 0.0f;
    pitchLag1 = pitchLag2 = prevPitchLag2 = 0.0f;
    glide = 0.0f;
    settleTime = 0.0f;

    gate.prepare (fs);
    compressor.prepare (fs);
    micGainSmoothed = 1.0f;
    deEsser.prepare (fs);

    clearState (inputHighPass);
    loadHighPass (inputHighPass, 65.0, 0.707, fs);

    eq.prepare (fs);
    for (int b = 0; b < numEqBands; ++b)
        eq.bands[b] = bands[(size_t) b];
    eq.reset();

    const auto echoLength = (size_t) (1.5 * fs);
    echoLeft.assign (echoLength, 0.0f);
    echoRight.assign (echoLength, 0.0f);
    echoWrite = 0;
    echoIdle = false;
    echoGain = 0.0f;
    sectionLevel = 1.0f;
    sectionStep = (float) (1.0 / (0.01 * fs));
    sectionDry.assign ((size_t) sectionChunk, 0.0f);
    reverbFade = 1.0f;
    echoFade = 1.0f;

    shortReverb.prepare (fs);
    if (shortReverb.mode != 0)
    {
        shortReverb.mode = 0;
        shortReverb.preset = VocalReverb::presetFor (0);
        shortReverb.applyParams();
    }
    modeReverb.prepare (fs);

    clearState (fxHighPass);
    clearState (fxLowPass);
    clearState (fxPeak);
    fxMode = 0;
    fxPhase = 0.0;
    fxLevel = 0.0f;
    fxStep = (float) (1.0 / (0.01 * fs));

    prepared = true;
}

void VoiceChain::resetCorrection() noexcept
{
    holdTime = 0.015f;
    correctionCents = 0.0f;
    rawCorrectionCents = 0.0f;
    trust = 1.0f;
    heldCents = 0.0f;
    hasPitchHistory = false;
    currentNote = -1;
    noteTime = 0.0f;
}

//==============================================================================
void VoiceChain::process (const float* in, float* outL, float* outR, int n,
                          const Params& p, Info& info, SpectrumTap* tap) noexcept
{
    info = Info {};
    if (in == nullptr || outL == nullptr || n <= 0)
    {
        // Nothing to process: report the state as it stands.
        info.pitchHz = smoothedHz;
        info.gateLevel = gate.gateGain;
        return;
    }
    if (outR == outL)
        outR = nullptr;   // one buffer given twice: treat as mono

    if (! prepared)
    {
        // Not sized for any rate yet: pass the voice through untouched.
        std::memmove (outL, in, sizeof (float) * (size_t) n);
        if (outR != nullptr)
            std::memcpy (outR, outL, sizeof (float) * (size_t) n);
        info.gateLevel = gate.gateGain;
        return;
    }

    const double fs = sampleRate;
    const double h = n / fs;   // block length, seconds
    const bool live = ! p.bypass && ! p.muted;
    const bool correcting = live && p.tuneOn && p.tuneMode != 3 && p.tuneAmount > 1.0f;
    const double tuningOffset = std::isfinite (p.tuningOffset) ? within (p.tuningOffset, -0.5f, 0.5f) : 0.0f;
    const std::uint32_t mask12 = (p.noteMask & 0x0FFFu) != 0 ? (p.noteMask & 0x0FFFu) : 0x0FFFu;

    // EQ targets; the EQ glides to them.
    for (int b = 0; b < numEqBands; ++b)
        eq.bands[b] = p.eqBands[(size_t) b];

    // Pitch detection: the newest analysis of the block decides for the whole block.
    detector.feedForLatest (in, n);
    const PitchDetector::Result found = detector.latest;

    // Sung pitch with the octave guard: a jump of about an octave is believed only
    // once it has lasted four blocks; small moves are averaged geometrically.
    float s = smoothedHz;
    if (found.voiced && found.hz > 0.0f)
    {
        const float r = found.hz;
        if (s > 0.0f)
        {
            const float d = std::abs (12.0f * std::log2 (r / s));
            if (d > 9.0f && d < 15.0f)
            {
                const auto before = octaveJumpCount;
                octaveJumpCount = std::min (before + 1, 1 << 20);
                if (before >= 3)
                    s = r;
            }
            else
            {
                octaveJumpCount = 0;
                s = d > 1.0f ? r : s * std::sqrt (r / s);
            }
        }
        else
        {
            octaveJumpCount = 0;
            s = r;
        }
    }
    else
    {
        s = 0.0f;
        octaveJumpCount = 0;
    }
    smoothedHz = s;

    const bool hasPitch = s > 0.0f;
    const double sung = hasPitch ? 12.0 * std::log2 (s / 440.0) + 69.0 : 0.0;   // F, MIDI

    double ratioR = 1.0;   // correction ratio of the block
    double applied = 0.0;  // correction applied in the block, cents (G)

    if (hasPitch && correcting)
    {
        const double a = blockPole (h, 1.0 / (4.0 * pi));   // 2 Hz one-pole per block

        if (! hasPitchHistory || std::abs (sung - pitchLag2) > 1.0)
        {
            steadiness = 0.0f;
            hasPitchHistory = true;
            pitchLag1 = pitchLag2 = prevPitchLag2 = (float) sung;
        }

        pitchLag1 += (float) ((sung - pitchLag1) * a);
        pitchLag2 += (float) ((pitchLag1 - pitchLag2) * a);
        const double slope = std::abs ((double) pitchLag2 - prevPitchLag2) / h;   // semitones per second
        prevPitchLag2 = pitchLag2;

        double steadyTarget = 0.0, steadyTau = 0.02;
        if (slope < 3.0 && std::abs (sung - pitchLag2) < 0.6)
        {
            steadyTarget = 1.0;
            steadyTau = 0.15;
        }
        steadiness += (float) ((steadyTarget - steadiness) * blockPole (h, steadyTau));

        // Vibrato smoothed away in proportion to steadiness; x on the tuning grid.
        const double held = sung + (pitchLag2 - sung) * steadiness;   // P
        const double x = held - tuningOffset;

        int target = nearestAllowed (x, mask12);
        if (p.retuneMs >= 5.0f)
        {
            // A clearly sung note outside the scale is left where it is.
            const auto sungNote = static_cast<int> (std::lround (x));
            const double keep = sungNote == currentNote ? 0.35 : 0.25;
            if (! inMask (sungNote, p.noteMask) && std::abs (x - sungNote) < keep)
                target = sungNote;
        }

        if (target == currentNote)
        {
            noteTime += (float) h;
        }
        else
        {
            currentNote = target;
            noteTime = 0.0f;
            correctionCents = 0.0f;
            rawCorrectionCents = 0.0f;
            settleTime = 0.0f;
        }
        if (steadiness > 0.8f)
            settleTime += (float) h;

        const double targetPitch = target + tuningOffset;   // T

        if (settleTime <= 0.0f)
            glide = (float) held;
        else
            glide += (float) ((held - glide) * blockPole (h, within (settleTime, 0.05f, 0.4f)));

        // Flex tune: notes far from where the singer is heading keep part of their pitch.
        const double distance = targetPitch - glide;   // D
        const double w = within ((std::abs (distance) - 0.4) / 0.3, 0.0, 1.0);
        const double m = 1.0 - (p.flexTune / 100.0) * w * w * (3.0 - 2.0 * w);

        const double wanted = 100.0 * m * distance;
        const double k = p.retuneMs < 1.5f ? 1.0 : blockPole (h, 0.001 * p.retuneMs);
        correctionCents += (float) ((wanted - correctionCents) * k);

        // Humanize keeps part of the slow drift, vibrato part of the fast movement.
        const double kept = correctionCents - 100.0 * m * (1.0 - p.humanize / 100.0) * (held - glide);
        rawCorrectionCents = (float) (kept - 100.0 * (1.0 - p.vibrato / 100.0) * (sung - held));

        // Trust: an unsure or sliding pitch gets less correction (not with fast retune).
        double trustTarget = 1.0;
        if (p.retuneMs >= 5.0f)
        {
            const double byConfidence = within ((found.confidence - 0.8) / 0.12, 0.0, 1.0);
            const double bySlope = 1.0 - within ((slope - 3.0) / 4.0, 0.0, 1.0);
            trustTarget = std::min (byConfidence, bySlope);
        }
        trust += (float) ((trustTarget - trust) * blockPole (h, trust > trustTarget ? 0.02 : 0.08));

        applied = within ((double) rawCorrectionCents * trust * p.tuneAmount / 100.0, -600.0, 600.0);
        heldCents = (float) applied;
        holdTime = 0.0f;
        ratioR = std::exp2 (applied / 1200.0);
        info.appliedCents = (float) applied;
        info.targetNote = (float) targetPitch;
    }
    else if (! hasPitch && correcting && holdTime < 0.015f)
    {
        // Short gaps in the pitch keep the last correction for 15 ms.
        holdTime += (float) h;
        ratioR = std::exp2 (heldCents / 1200.0);
        info.appliedCents = heldCents;
    }
    else
    {
        resetCorrection();
    }

    // Voice effects that move pitch and formants.
    const int fxChoice = live && p.voiceFxMode >= 0 && p.voiceFxMode <= 10 ? p.voiceFxMode : 0;
    const float pitchFactor = fxPitchFactor[fxChoice];
    const float formantFactor = fxFormantFactor[fxChoice];

    // Lead voice.
    const double kr = blockPole (h, 0.005);
    smoothedRatio += (float) ((ratioR * pitchFactor - smoothedRatio) * kr);
    if (! std::isfinite (smoothedRatio))
        smoothedRatio = 1.0f;

    const float periodIn = hasPitch && s >= 60.0f ? (float) (fs / s) : 0.0f;
    voiceShifter.active = pitchFactor != 1.0f || correcting;
    voiceShifter.formant = formantFactor;
    voiceShifter.smoothMarks = p.voiceFxMode != 5 && p.retuneMs >= 5.0f;
    voiceShifter.flatten = correcting ? within ((1.0f - p.vibrato / 100.0f) * p.tuneAmount / 100.0f, 0.0f, 1.0f) : 0.0f;
    voiceShifter.periodIn = periodIn;
    voiceShifter.ratio = within (smoothedRatio, 0.5f, 2.0f);
    voiceShifter.shiftCents = cents (voiceShifter.ratio);

    // Harmony voice, built on the nearest scale note of the corrected pitch.
    const bool harmonyWanted = live && p.harmonyOn;
    float harmonyTarget = 0.0f;
    if (harmonyWanted && hasPitch)
    {
        const double v = sung + applied / 100.0 - tuningOffset;
        if (harmonyNote < 0 || std::abs (v - harmonyNote) > 0.7)
            harmonyNote = nearestAllowed (v, mask12);

        const int base = harmonyNote;
        const auto pick = [&] (int first, int second) { return inMask (first, p.noteMask) ? first
                                                             : inMask (second, p.noteMask) ? second
                                                                                           : first; };
        int note = base;
        switch (p.harmonyVoice)
        {
            case 0: note = pick (base + 4, base + 3); break;
            case 1: note = pick (base + 7, base + 6); break;
            case 2: note = pick (base - 3, base - 4); break;
            case 3: note = base - 12; break;
            case 4: note = base + 12; break;
            default: break;
        }
        const double wantedRatio = std::exp2 ((applied / 100.0 + note - base) / 12.0);
        harmonyRatio += (float) ((wantedRatio - harmonyRatio) * kr);
        harmonyTarget = within (p.harmonyMix, 0.0f, 100.0f) * 0.8f / 100.0f;
    }
    else
    {
        harmonyNote = -1;
    }
    if (! std::isfinite (harmonyRatio))
        harmonyRatio = 1.0f;

    if (harmonyWanted && ! harmonyActive)
    {
        // Every start is a clean one. The emptied rings would make the voice start
        // with a step where the live input begins, and the harmony level has nearly
        // risen by the time that step comes out one grain later; so the harmony
        // voice's input fades in instead.
        harmonyShifter.reset();
        harmonyActive = true;
        harmonyInputLevel = 0.0f;
    }
    harmonyShifter.active = harmonyWanted;
    harmonyShifter.periodIn = periodIn;
    harmonyShifter.ratio = within (harmonyRatio, 0.5f, 2.0f);
    harmonyShifter.shiftCents = cents (harmonyShifter.ratio);

    // Dynamics for the block.
    gate.setup (p);
    const bool compRuns = compressor.setup (p);

    // The sample loops: gate, lead (and harmony) voice; then compressor and microphone
    // gain. Each stage works on its own samples and states only, so running the second
    // pair after the first over the block gives what one loop would; apart, the
    // compressor's level and gain of one sample need not wait for the shifters' work
    // on the next. The stages and glides run on local copies written back after the
    // loops: through the members, every float store could change them, so each sample
    // would wait for the stores of the one before.
    //
    // The gate runs inside the lead shifter's loop. With the harmony voice on, the gated
    // samples of each piece are kept for its shifter, whose output joins the lead's.
    const float micGain = p.micGain;
    VoiceGate gateNow = gate;
    float inputLevel = harmonyInputLevel, harmonyLevel = harmonyGain;
    if (! harmonyActive)
    {
        voiceShifter.run ([&] (int j) noexcept { return gateNow.processSample (in[j]); }, outL, n);
    }
    else
    {
        constexpr int piece = 256;
        float gated[piece], harmony[piece];
        for (int start = 0; start < n; start += piece)
        {
            const int m = std::min (piece, n - start);
            voiceShifter.run ([&] (int j) noexcept
            {
                const float xg = gateNow.processSample (in[start + j]);
                gated[j] = xg;
                return xg;
            }, outL + start, m);
            if (inputLevel >= 1.0f)
            {
                // The input's fade-in is over: its level stays 1, and x * 1 is x.
                harmonyShifter.run ([&] (int j) noexcept { return gated[j]; }, harmony, m);
            }
            else
            {
                harmonyShifter.run ([&] (int j) noexcept
                {
                    inputLevel = std::min (1.0f, inputLevel + harmonyInputStep);
                    return gated[j] * inputLevel;
                }, harmony, m);
            }
            if (harmonyLevel + (harmonyTarget - harmonyLevel) * 0.003f == harmonyLevel)
            {
                // The glide is at rest (its step rounds away): one level for the piece.
                for (int j = 0; j < m; ++j)
                    outL[start + j] += harmonyLevel * harmony[j];
            }
            else
            {
                for (int j = 0; j < m; ++j)
                {
                    harmonyLevel += (harmonyTarget - harmonyLevel) * 0.003f;
                    outL[start + j] += harmonyLevel * harmony[j];
                }
            }
        }
    }
    gate = gateNow;
    harmonyInputLevel = inputLevel;
    harmonyGain = harmonyLevel;

    compressor.processBlock (outL, n);
    float micLevel = micGainSmoothed;
    if (micLevel == 1.0f && micGain == 1.0f)
    {
        // At rest on a gain of 1: every sample stays as it is.
    }
    else if (micLevel + (micGain - micLevel) * 0.005f == micLevel)
    {
        // The glide is at rest (its step rounds away): one gain for the block, with no
        // recursion for each sample to wait on.
        for (int j = 0; j < n; ++j)
            outL[j] = micLevel * outL[j];
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            micLevel += (micGain - micLevel) * 0.005f;
            outL[j] = micLevel * outL[j];
        }
    }
    micGainSmoothed = micLevel;

    runVoiceEffectFilters (outL, n, live && hasFilters (p.voiceFxMode) ? p.voiceFxMode : 0);

    // The harmony voice stops once it has faded out.
    if (harmonyActive && ! harmonyWanted && harmonyGain < 0.0001f)
        harmonyActive = false;

    info.gateLevel = gate.gateGain;
    info.compReductionDb = compRuns ? compressor.compGrDb : 0.0f;

    // Up to the echo both channels carry the same voice: the EQ and the de-esser
    // would do exactly the same to each (same input, same states), so they run on
    // the left channel and the right one becomes a copy afterwards.

    // EQ and de-esser are left out when bypassed; switching crossfades them.
    const float sectionStart = sectionLevel;
    const float sectionTarget = p.bypass ? 0.0f : 1.0f;
    const bool sectionSteady = sectionStart == sectionTarget;
    if (sectionStart <= 0.0f && sectionTarget > 0.0f)
    {
        // Back from bypass: start from clean states rather than stale ones.
        eq.reset();
        deEsser.prepare (deEsser.deEssSampleRate);
    }

    if (sectionSteady)
    {
        if (! p.bypass)
            eq.process (outL, nullptr, n);
    }
    else
    {
        crossfadeSection (outL, n, sectionStart, sectionTarget, [this] (float* l, int m) { eq.process (l, nullptr, m); });
    }

    if (tap != nullptr)
    {
        auto w = tap->writePosition.load (std::memory_order_relaxed) & (SpectrumTap::size - 1);
        const int first = std::max (0, n - SpectrumTap::size);   // only the newest fit
        w = (w + first) & (SpectrumTap::size - 1);
        const int count = n - first;
        const int beforeEnd = std::min (count, SpectrumTap::size - w);   // up to the ring's end, then from its start
        std::memcpy (tap->ring.data() + w, outL + first, sizeof (float) * (size_t) beforeEnd);
        std::memcpy (tap->ring.data(), outL + first + beforeEnd, sizeof (float) * (size_t) (count - beforeEnd));
        w = (w + count) & (SpectrumTap::size - 1);
        tap->writePosition.store (w, std::memory_order_release);
    }

    if (sectionSteady)
    {
        if (deEsser.setup (p))
        {
            deEsser.process (outL, nullptr, n);
            info.deEssReductionDb = deEsser.deEssPeakDb;
        }
        sectionLevel = sectionTarget;
    }
    else
    {
        // Fading in or out, the de-esser runs with its amount; its meter counts
        // only when the chain is not bypassed.
        const struct { float deEssAmount; bool bypass; } running { p.deEssAmount, false };
        deEsser.setup (running);
        sectionLevel = crossfadeSection (outL, n, sectionStart, sectionTarget,
                                         [this] (float* l, int m) { deEsser.process (l, nullptr, m); });
        if (! p.bypass)
            info.deEssReductionDb = deEsser.deEssPeakDb;
    }

    if (outR != nullptr)
        std::memcpy (outR, outL, sizeof (float) * (size_t) n);

    runEcho (outL, outR, n, p, h);
    runReverbs (outL, outR, n, p);

    info.reverbDuckDb = std::max (shortReverb.duckDbSmoothed, modeReverb.duckDbSmoothed);
    info.pitchHz = smoothedHz;
    info.noteMidi = hasPitch ? (float) sung : 0.0f;
}

//==============================================================================
// Runs a stage over the block and blends it with its input by the section level,
// which moves from `start` toward `target` by one step per sample; returns the
// level reached.
template <typename Stage>
float VoiceChain::crossfadeSection (float* out, int n, float start, float target, Stage&& stage) noexcept
{
    float level = start;
    for (int done = 0; done < n; done += sectionChunk)
    {
        const int m = std::min (sectionChunk, n - done);
        float* const x = out + done;
        std::memcpy (sectionDry.data(), x, sizeof (float) * (size_t) m);
        stage (x, m);
        for (int j = 0; j < m; ++j)
        {
            level = target > level ? std::min (target, level + sectionStep) : std::max (target, level - sectionStep);
            x[j] = sectionDry[(size_t) j] + (x[j] - sectionDry[(size_t) j]) * level;
        }
    }
    return level;
}

//==============================================================================
// Lofi, megaphone and monster filters with their shapers. A change of effect fades
// the old filters out (10 ms), then clears the states and loads the new
// coefficients once, then fades the new ones in; staying on an effect never
// recomputes anything.
ZORVA_SIMD_CLONES
void VoiceChain::runVoiceEffectFilters (float* out, int n, int wantedMode) noexcept
{
    if (wantedMode != fxMode && (fxMode == 0 || fxLevel <= 0.0f))
    {
        fxLevel = 0.0f;
        if (wantedMode != 0)
        {
            const auto fs = sampleRate;
            const auto d = designFor (wantedMode);
            clearState (fxHighPass);
            clearState (fxLowPass);
            clearState (fxPeak);
            loadHighPass (fxHighPass, d.highPassHz, d.highPassQ, fs);
            loadPeak (fxPeak, d.peakHz, d.peakQ, d.peakGain, fs);
            loadLowPass (fxLowPass, d.lowPassHz, d.lowPassQ, fs);
        }
        fxMode = wantedMode;
    }
    if (fxMode == 0)
        return;

    const float target = wantedMode == fxMode ? 1.0f : 0.0f;
    const double phaseStep = twoPi * 38.0 / sampleRate;
    const bool growl = fxMode != fxLofi && fxMode != fxMegaphone;
    const float drive = fxMode == fxLofi ? 1.6f : (fxMode == fxMegaphone ? 3.4f : 2.0f);
    const float level = fxMode == fxLofi ? 0.82f : (fxMode == fxMegaphone ? 0.68f : 0.8f);

    // In pieces: the three filters side by side and the growl's phase first, then the
    // shaper over the piece eight samples at a time, then the fade.
    constexpr int piece = 64;
    alignas (32) float filtered[piece], shaped[piece], phases[piece];
    FilterLanes filters;
    filters.load (0, fxHighPass);
    filters.load (1, fxPeak);
    filters.load (2, fxLowPass);
    double phase = fxPhase;
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        const int m8 = (m + 7) & ~7;
        float* const x = out + start;
        runFilterLanes (filters, x, filtered, m);
        std::fill (filtered + m, filtered + m8, 0.0f);
        if (growl)
        {
            // The phase wraps about once in 1260 samples. A piece that ends a step or
            // more short of the wrap (the sums' roundings are far below a step) runs
            // without the test; the sums are the same either way.
            if (phase + (m + 1) * phaseStep < twoPi)
            {
                for (int j = 0; j < m; ++j)
                {
                    phase += phaseStep;
                    phases[j] = (float) phase;
                }
            }
            else
            {
                for (int j = 0; j < m; ++j)
                {
                    phase += phaseStep;
                    if (phase > twoPi)
                        phase -= twoPi;
                    phases[j] = (float) phase;
                }
            }
            std::fill (phases + m, phases + m8, 0.0f);
        }
        shapeEffect (filtered, growl ? phases : nullptr, drive, level, shaped, m8);

        if (fxLevel == target && fxLevel >= 1.0f)
        {
            std::memcpy (x, shaped, sizeof (float) * (size_t) m);
            continue;
        }
        for (int j = 0; j < m; ++j)
        {
            if (fxLevel != target)
                fxLevel = target > fxLevel ? std::min (target, fxLevel + fxStep) : std::max (target, fxLevel - fxStep);
            const float y = x[j];
            x[j] = fxLevel >= 1.0f ? shaped[j] : y + (shaped[j] - y) * fxLevel;
        }
    }
    fxPhase = phase;
    filters.storeStates (0, fxHighPass);
    filters.storeStates (1, fxPeak);
    filters.storeStates (2, fxLowPass);
}

//==============================================================================
namespace
{
// One segment of the echo: m samples from sample j of an n-sample block, read from and
// written to the lines where no position wraps. The reads, writes and outputs never
// overlap (the reads lie 0.32 s or more behind the writes), so the loop runs on
// several samples at once. The gain ramps along the block and is g itself on its last
// sample; without a right channel both lines take the left one.
template <bool stereo>
__attribute__ ((always_inline)) inline void echoSegment (const float* __restrict fromLeft, const float* __restrict fromRight,
                  float* __restrict toLeft, float* __restrict toRight,
                  float* __restrict l, float* __restrict r, int m, int j, int n,
                  float g, float gStart, float gStep) noexcept
{
    const auto step = [&] (int k, float gj) noexcept __attribute__ ((always_inline))
    {
        const float eL = fromLeft[k], eR = fromRight[k];
        const float x = l[k], y = stereo ? r[k] : x;
        toLeft[k] = x + 0.36f * eR;
        toRight[k] = y + 0.36f * eL;
        l[k] = x + gj * eL;
        if (stereo)
            r[k] = y + gj * eR;
    };
    const int ramped = j + m == n ? m - 1 : m;
    for (int k = 0; k < ramped; ++k)
        step (k, gStart + gStep * (float) (j + k + 1));
    if (ramped < m)
        step (ramped, g);
}

// The segment with or without a right channel, built for the vector units at hand.
ZORVA_SIMD_CLONES
void runEchoSegment (const float* fromLeft, const float* fromRight, float* toLeft, float* toRight,
                     float* l, float* r, int m, int j, int n, float g, float gStart, float gStep) noexcept
{
    if (r != nullptr)
        echoSegment<true> (fromLeft, fromRight, toLeft, toRight, l, r, m, j, n, g, gStart, gStep);
    else
        echoSegment<false> (fromLeft, fromRight, toLeft, toRight, l, nullptr, m, j, n, g, gStart, gStep);
}
} // namespace

//==============================================================================
// Ping-pong echo, 320 ms on the left and 350 ms on the right, cross-feedback 0.36.
void VoiceChain::runEcho (float* outL, float* outR, int n, const Params& p, double blockSeconds) noexcept
{
    // Switching the reverb or the echo on or off fades. Bypass fades the echo out
    // too, so that its tail never stops in one sample.
    const auto kf = (float) blockPole (blockSeconds, 0.08);
    reverbFade += ((p.reverbOn ? 1.0f : 0.0f) - reverbFade) * kf;
    echoFade += ((p.echoOn && ! p.bypass ? 1.0f : 0.0f) - echoFade) * kf;

    float amount = 0.0f;
    const float e = within (p.echoMix, 0.0f, 100.0f) * echoFade;
    if (e > 0.05f)
        amount = e / 100.0f;
    else if (p.reverbMode == 2 || p.reverbMode == 3)
        // Plate and Lush Echo bring an echo of their own.
        amount = echoFade * (within (p.reverbMix, 0.0f, 100.0f) * reverbFade / 100.0f)
                 * (p.reverbMode == 2 ? 0.25f : 0.55f);

    const auto length = (std::int32_t) echoLeft.size();
    if (amount <= 0.0005f || length <= 0)
    {
        echoIdle = true;
        echoGain = 0.0f;
        return;
    }

    const auto backLeft = std::min (length, (std::int32_t) (0.32 * sampleRate));
    const auto backRight = std::min (length, (std::int32_t) (0.35 * sampleRate));

    std::int32_t w = echoWrite;
    if (echoIdle)
    {
        // The lines stopped being written when the echo went quiet; what they hold
        // is old sound. Clear the part that is read before it is written again.
        echoIdle = false;
        for (std::int32_t k = 1; k <= std::max (backLeft, backRight); ++k)
        {
            const auto i = (size_t) ((w - k + length) % length);
            echoLeft[i] = 0.0f;
            echoRight[i] = 0.0f;
        }
    }

    // The gain moves from the last block's value to this one's across the block,
    // so that the fades of the echo never step at block boundaries.
    const float g = 0.42f * amount;
    const float gStart = echoGain;
    const float gStep = (g - gStart) / (float) n;
    echoGain = g;
    std::int32_t readLeft = (w + length - backLeft) % length;
    std::int32_t readRight = (w + length - backRight) % length;
    float* const lineLeft = echoLeft.data();
    float* const lineRight = echoRight.data();

    // The block runs in segments over which no position wraps, none longer than the
    // shorter delay: the reads lie that far behind the writes (and the line is more
    // than twice as long), so no read of a segment meets one of its writes.
    const std::int32_t longest = std::min (backLeft, backRight);
    for (int j = 0; j < n;)
    {
        const int m = std::min ({ n - j, length - w, length - readLeft, length - readRight, longest });
        const float* const fromLeft = lineLeft + readLeft;
        const float* const fromRight = lineRight + readRight;
        float* const toLeft = lineLeft + w;
        float* const toRight = lineRight + w;
        runEchoSegment (fromLeft, fromRight, toLeft, toRight, outL + j, outR != nullptr ? outR + j : nullptr,
                        m, j, n, g, gStart, gStep);
        j += m;
        w = w + m == length ? 0 : w + m;
        readLeft = readLeft + m == length ? 0 : readLeft + m;
        readRight = readRight + m == length ? 0 : readRight + m;
    }
    echoWrite = w;
}

//==============================================================================
void VoiceChain::runReverbs (float* outL, float* outR, int n, const Params& p) noexcept
{
    if (shortReverb.mode != 0)
    {
        shortReverb.mode = 0;
        shortReverb.preset = VocalReverb::presetFor (0);
        shortReverb.applyParams();
    }
    if (pendingModulationSamples > 0)
        shortReverb.advanceModulation (pendingModulationSamples);
    shortReverb.wet = p.bypass ? 0.0f : within (p.reverbShortMix * reverbFade / 100.0f, 0.0f, 1.0f);
    shortReverb.process (outL, outR, n);

    const int mode = within (p.reverbMode, 0, 3);
    if (mode != modeReverb.mode)
    {
        modeReverb.mode = mode;
        modeReverb.preset = VocalReverb::presetFor (mode);
        modeReverb.applyParams();
    }
    if (pendingModulationSamples > 0)
        modeReverb.advanceModulation (pendingModulationSamples);
    pendingModulationSamples = 0;
    modeReverb.wet = p.bypass ? 0.0f : within (p.reverbMix * reverbFade / 100.0f, 0.0f, 1.0f);
    modeReverb.process (outL, outR, n);
}
} // namespace vocaldsp
