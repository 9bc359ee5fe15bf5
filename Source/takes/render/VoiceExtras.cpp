#include "takes/render/VoiceExtras.h"
#include "core/compat/JsonText.h"

#include "dsp/VocalReverb.h"
#include "takes/render/OfflineTuner.h"

#include <algorithm>
#include <cmath>

namespace voiceextras
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The chain's number under `id`: an int, 64-bit int, double or bool that is finite;
// anything else (missing, text, NaN, infinity) gives the fallback.
double numberOr (const juce::var& chain, const char* id, double fallback)
{
    return jsontext::finiteNumber (chain[id], true).value_or (fallback);
}

// ---------------------------------------------------------------------------------
// Grid arithmetic in whole semitones counted from the grid's tuning offset.

unsigned maskOf (const notemodel::Grid& grid) noexcept { return (unsigned) grid.noteMask & 0xfffu; }

bool inGrid (unsigned mask, long t) noexcept
{
    const long pitchClass = ((t % 12) + 12) % 12;
    return (mask >> pitchClass) & 1u;
}

// Rounds half away from zero; values far outside any sung range are held inside it
// before the conversion so that a damaged analysis cannot overflow the integer.
long roundedSemitone (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    return (long) std::round (std::clamp (x, -10000.0, 10000.0));
}

// The nearest grid pitch of a pitch (MIDI units) as whole semitones from the offset:
// of the allowed integers within 12 of the rounded value, the nearest, the lower on a
// tie; the rounded value itself when the grid is chromatic or allows none of them.
long gridIndex (double pitch, const notemodel::Grid& grid) noexcept
{
    const double c = pitch - (double) grid.tuningOffset;
    const long r0 = roundedSemitone (c);
    const unsigned mask = maskOf (grid);
    if (mask == 0)
        return r0;
    long best = r0;
    double bestDistance = -1.0;
    for (long t = r0 - 12; t <= r0 + 12; ++t)
    {
        if (! inGrid (mask, t))
            continue;
        const double distance = std::abs (c - (double) t);
        if (bestDistance < 0.0 || distance < bestDistance)
        {
            best = t;
            bestDistance = distance;
        }
    }
    return best;
}

const TakeEdit::NoteEdit* editOf (const TakeEdit& edit, std::int32_t id) noexcept
{
    const auto it = std::lower_bound (edit.noteEdits.begin(), edit.noteEdits.end(), id,
                                      [] (const TakeEdit::NoteEdit& e, std::int32_t wanted) { return e.id < wanted; });
    return it != edit.noteEdits.end() && it->id == id ? &*it : nullptr;
}

// The note's edited centre relative to the tuning offset, rounded to a whole semitone.
long baseOf (const pitchanalysis::Note& note, const TakeEdit& edit, const notemodel::Grid& grid) noexcept
{
    const double c = note.centerMidi;
    double p = c;
    if (const auto* e = editOf (edit, note.id))
    {
        const double g = (double) gridIndex (c, grid) + (double) grid.tuningOffset;
        p = c + e->pitchShiftCents / 100.0 + e->centerCorrection / 100.0 * (g - c);
    }
    return roundedSemitone (p - (double) grid.tuningOffset);
}

long harmonyOf (long base, unsigned mask, int kind) noexcept
{
    // The first step when it lies in the key, else the second, else the first again.
    const auto choose = [mask, base] (int first, int second)
    {
        if (inGrid (mask, base + first))
            return base + first;
        if (inGrid (mask, base + second))
            return base + second;
        return base + first;
    };
    switch (kind)
    {
        case 0: return choose (4, 3);
        case 1: return choose (7, 6);
        case 2: return choose (-3, -4);
        case 3: return base - 12;
        case 4: return base + 12;
        default: return base;
    }
}

float clampedShift (long semitones) noexcept
{
    return (float) std::clamp (semitones * 100L, -2400L, 2400L);
}

// ---------------------------------------------------------------------------------
// Filters of the post stage.

// A second-order section in transposed direct form II, double precision.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // RBJ high-pass with Q = 1/√2 (Butterworth).
    void highPass (double hz, double rate) noexcept
    {
        const double w0 = 2.0 * pi * hz / rate;
        const double cosine = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * (1.0 / std::sqrt (2.0)));
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + cosine) / 2.0 / a0;
        b1 = -(1.0 + cosine) / a0;
        b2 = (1.0 + cosine) / 2.0 / a0;
        a1 = -2.0 * cosine / a0;
        a2 = (1.0 - alpha) / a0;
        s1 = s2 = 0.0;
    }

    double step (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

constexpr int scratchLength = 2048;
} // namespace

//==============================================================================
Settings Settings::fromChain (const juce::var& chain)
{
    Settings s;
    if (! chain.isObject())
        return s;
    s.doubler = (float) std::clamp (numberOr (chain, "X_DOUBLER", 0.0), 0.0, 100.0);
    s.exciter = (float) std::clamp (numberOr (chain, "X_EXCITER", 0.0), 0.0, 100.0);
    s.harmonyMix = (float) std::clamp (numberOr (chain, "X_HARMONY_MIX", 50.0), 0.0, 100.0);
    // Clamped as a double first: a hand-edited huge value never reaches the conversion.
    s.harmony = (std::int32_t) std::trunc (std::clamp (numberOr (chain, "X_HARMONY", 0.0), 0.0, 5.0));
    return s;
}

std::vector<Send> sendsOf (const TakeEdit& edit, double sampleRate)
{
    std::vector<Send> sends;
    for (const auto& region : edit.regions)
    {
        if (! (region.reverbSend > 0.0f || region.echoSend > 0.0f))
            continue;
        if (! std::isfinite (region.start * sampleRate) || ! std::isfinite (region.end * sampleRate))
            continue;
        // Held within 64-bit range before rounding (a hand-edited time may be huge).
        const auto samples = [sampleRate] (double seconds)
        { return std::llround (std::clamp (seconds * sampleRate, -1.0e18, 1.0e18)); };
        Send send;
        send.start = samples (region.start);
        send.end = samples (region.end);
        send.reverb = std::max (0.0f, region.reverbSend) / 100.0f;
        send.echo = std::max (0.0f, region.echoSend) / 100.0f;
        sends.push_back (send);
    }
    return sends;
}

//==============================================================================
struct Post::Impl
{
    double rate = 48000.0;
    Settings settings;
    std::vector<Send> sends;
    long long fade = 0;
    bool anyReverb = false, anyEcho = false, anySend = false, active = false;
    size_t sendIndex = 0;

    // Exciter, per channel.
    Biquad hp3k[2][2], hp5k[2][2];   // two 3 kHz and two 5 kHz high-pass sections
    double envelope[2] {};
    double envelopeCoeff = 0.0;

    // Doubler.
    std::vector<float> ring;
    int ringMask = 0, writePos = 0;

    // Echo: a ping-pong pair of lines with band-limited feedback.
    std::vector<float> echoLeft, echoRight;
    int echoLength = 1, echoPos = 0;
    double lowLeft = 0.0, lowRight = 0.0, highLeft = 0.0, highRight = 0.0;
    double lowCoeff = 0.0, highCoeff = 0.0;

    // Reverb send: the reverb works in place on the scratch; the input is kept to take
    // back out what the reverb passes as dry.
    vocaldsp::VocalReverb reverb;
    std::vector<float> sendLeft, sendRight, keptLeft, keptRight;

    void runExciter (float* x, int count, int channel) noexcept;
    void runDoubler (float* left, float* right, int count, long long blockStart) noexcept;
    void runSends (float* left, float* right, int count, long long blockStart) noexcept;
    void weightsAt (long long p, float& reverbWeight, float& echoWeight) const noexcept;
};

void Post::Impl::runExciter (float* x, int count, int channel) noexcept
{
    static const double tanhBias = std::tanh (0.75);
    static const double slope = 2.5 * (1.0 - tanhBias * tanhBias);
    const double amount = 0.9 * settings.exciter / 100.0;
    auto& hp3a = hp3k[channel][0];
    auto& hp3b = hp3k[channel][1];
    auto& hp5a = hp5k[channel][0];
    auto& hp5b = hp5k[channel][1];
    double e = envelope[channel];
    for (int i = 0; i < count; ++i)
    {
        const double h = hp3b.step (hp3a.step (x[i]));
        e += (h * h - e) * envelopeCoeff;
        const double c = 2.0 * std::sqrt (e) + 1.0e-6;
        const double y = c * ((std::tanh (2.5 * (h / c + 0.3)) - tanhBias) / slope - h / c);
        const double z = hp5b.step (hp5a.step (y));
        x[i] = (float) (x[i] + z * amount);
    }
    envelope[channel] = e;
}

void Post::Impl::runDoubler (float* left, float* right, int count, long long blockStart) noexcept
{
    const double gain = settings.doubler * 0.5 / 100.0;
    const double msToSamples = 0.001 * rate;
    const auto tap = [this] (double delay)
    {
        const double position = (double) writePos - delay;
        const double below = std::floor (position);
        const double fraction = position - below;
        const long long index = (long long) below;
        const float a = ring[(size_t) (index & ringMask)];
        const float b = ring[(size_t) ((index + 1) & ringMask)];
        return (double) a * (1.0 - fraction) + (double) b * fraction;
    };
    for (int i = 0; i < count; ++i)
    {
        const double t = (double) (blockStart + i) / rate;
        ring[(size_t) writePos] = (left[i] + right[i]) / 2.0f;
        const double delayLeft = ((0.6 * std::sin (2.0 * pi * 0.23 * t) + 0.4 * std::sin (2.0 * pi * 0.37 * t)) * 2.5 + 18.0)
                                 * msToSamples;
        const double delayRight =
            ((0.6 * std::sin (2.0 * pi * 0.29 * t) + 0.4 * std::sin (2.0 * pi * 0.41 * t + 1.3)) * 2.5 + 26.0) * msToSamples;
        left[i] = (float) (left[i] + tap (delayLeft) * gain);
        right[i] = (float) (right[i] + tap (delayRight) * gain);
        writePos = (writePos + 1) & ringMask;
    }
}

void Post::Impl::weightsAt (long long p, float& reverbWeight, float& echoWeight) const noexcept
{
    const long long half = std::max (1LL, fade / 2), across = 2 * half;
    const auto ramp = [] (double x) { return x <= 0.0 ? 0.0 : x >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos (pi * x); };
    reverbWeight = 0.0f;
    echoWeight = 0.0f;
    for (size_t k = sendIndex; k < sends.size() && p >= sends[k].start - fade; ++k)
    {
        const auto& s = sends[k];
        double envelopeValue;
        if (s.end - s.start < across)
        {
            const double u = (double) p - (double) (s.start + s.end) / 2.0;
            const double length = (double) std::max<long long> (s.end - s.start, 1);
            envelopeValue = std::abs (u) >= length ? 0.0 : 0.5 + 0.5 * std::cos (pi * u / length);
        }
        else
        {
            const double rise = ramp ((double) (p + half - s.start) / (double) across);
            const double fall = ramp ((double) (p + half - s.end) / (double) across);
            envelopeValue = rise * (1.0 - fall);
        }
        reverbWeight = std::max (reverbWeight, (float) (envelopeValue * s.reverb));
        echoWeight = std::max (echoWeight, (float) (envelopeValue * s.echo));
    }
}

void Post::Impl::runSends (float* left, float* right, int count, long long blockStart) noexcept
{
    while (sendIndex < sends.size() && sends[sendIndex].end + fade < blockStart)
        ++sendIndex;

    // What the reverb returns for its input at full wet, besides the wet signal
    // (VocalReverb::process: input × (1 − 0.15 × wet) + wet signal × wet).
    constexpr float dryAtFullWet = 1.0f - 0.15f * 1.0f;
    const int chunkMax = anyReverb ? scratchLength : count;

    for (int done = 0; done < count;)
    {
        const int n = std::min (chunkMax, count - done);
        float* const l = left + done;
        float* const r = right + done;
        for (int i = 0; i < n; ++i)
        {
            float reverbWeight, echoWeight;
            weightsAt (blockStart + done + i, reverbWeight, echoWeight);
            if (anyReverb)
            {
                sendLeft[(size_t) i] = l[i] * reverbWeight;
                sendRight[(size_t) i] = r[i] * reverbWeight;
            }
            if (anyEcho)
            {
                const float outLeft = echoLeft[(size_t) echoPos];
                const float outRight = echoRight[(size_t) echoPos];
                // Each line's feedback comes from the other line's output.
                lowLeft += (outRight - lowLeft) * lowCoeff;
                lowRight += (outLeft - lowRight) * lowCoeff;
                highLeft += (lowLeft - highLeft) * highCoeff;
                highRight += (lowRight - highRight) * highCoeff;
                echoLeft[(size_t) echoPos] = (float) (0.45 * (lowLeft - highLeft) + echoWeight * (l[i] + r[i]) / 2.0f);
                echoRight[(size_t) echoPos] = (float) (0.45 * (lowRight - highRight));
                if (++echoPos >= echoLength)
                    echoPos = 0;
                l[i] += 0.7f * outLeft;
                r[i] += 0.7f * outRight;
            }
        }
        if (anyReverb)
        {
            std::copy (sendLeft.begin(), sendLeft.begin() + n, keptLeft.begin());
            std::copy (sendRight.begin(), sendRight.begin() + n, keptRight.begin());
            reverb.process (sendLeft.data(), sendRight.data(), n);
            for (int i = 0; i < n; ++i)
            {
                l[i] += sendLeft[(size_t) i] - dryAtFullWet * keptLeft[(size_t) i];
                r[i] += sendRight[(size_t) i] - dryAtFullWet * keptRight[(size_t) i];
            }
        }
        done += n;
    }
}

//==============================================================================
Post::Post() : impl (std::make_unique<Impl>()) {}
Post::~Post() = default;

void Post::prepare (double sampleRate, const Settings& settings, std::vector<Send> sends, long long startSample)
{
    // Everything starts again from a fresh state.
    impl = std::make_unique<Impl>();
    auto& s = *impl;
    s.rate = (std::isfinite (sampleRate) && sampleRate > 8000.0) ? sampleRate : 48000.0;
    s.settings = settings;
    s.sends = std::move (sends);
    s.fade = std::llround (0.02 * s.rate);
    for (const auto& send : s.sends)
    {
        s.anyReverb = s.anyReverb || send.reverb > 0.0f;
        s.anyEcho = s.anyEcho || send.echo > 0.0f;
    }
    s.anySend = ! s.sends.empty();
    s.active = s.anySend || settings.doubler > 0.0f || settings.exciter > 0.0f;
    s.sendIndex = 0;

    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < 2; ++k)
        {
            s.hp3k[channel][k].highPass (3000.0, s.rate);
            s.hp5k[channel][k].highPass (5000.0, s.rate);
        }
    s.envelopeCoeff = 1.0 - std::exp (-1.0 / (0.05 * s.rate));

    int ringSize = 1;
    if (settings.doubler > 0.0f)
    {
        const int needed = (int) (0.05 * s.rate) + 7;
        while (ringSize <= needed)
            ringSize *= 2;
    }
    s.ring.assign ((size_t) ringSize, 0.0f);
    s.ringMask = ringSize - 1;
    s.writePos = 0;

    s.echoLength = s.anyEcho ? (int) std::max<long long> (1, std::llround (0.375 * s.rate)) : 1;
    s.echoLeft.assign ((size_t) s.echoLength, 0.0f);
    s.echoRight.assign ((size_t) s.echoLength, 0.0f);
    s.echoPos = 0;
    s.lowCoeff = 1.0 - std::exp (-2.0 * pi * 5000.0 / s.rate);
    s.highCoeff = 1.0 - std::exp (-2.0 * pi * 250.0 / s.rate);

    const int scratch = s.anyReverb ? scratchLength : 1;
    for (auto* buffer : { &s.sendLeft, &s.sendRight, &s.keptLeft, &s.keptRight })
        buffer->assign ((size_t) scratch, 0.0f);
    if (s.anyReverb)
    {
        // The Hall: mode 1 with its own preset, fully wet.
        s.reverb.mode = 1;
        s.reverb.wet = 1.0f;
        s.reverb.prepare (s.rate);
        s.reverb.mode = 1;
        s.reverb.preset = vocaldsp::VocalReverb::presetFor (1);
        s.reverb.applyParams();
        s.reverb.reset();
        // The modulation as a render from the take's start would have it here.
        if (startSample > 0)
            s.reverb.advanceModulation (startSample);
    }
}

void Post::process (float* left, float* right, int count, long long blockStart) noexcept
{
    auto& s = *impl;
    if (! s.active || left == nullptr || right == nullptr || count <= 0)
        return;
    if (s.settings.exciter > 0.0f)
    {
        s.runExciter (left, count, 0);
        s.runExciter (right, count, 1);
    }
    if (s.settings.doubler > 0.0f)
        s.runDoubler (left, right, count, blockStart);
    if (s.anyReverb || s.anyEcho)
        s.runSends (left, right, count, blockStart);
}

bool Post::isActive() const noexcept { return impl->active; }

//==============================================================================
int harmonyTarget (const pitchanalysis::Note& note, const TakeEdit& edit, const notemodel::Grid& grid, int kind)
{
    return (int) harmonyOf (baseOf (note, edit, grid), maskOf (grid), kind);
}

bool renderHarmonyVoice (const float* dry, float* output, int numSamples, double sampleRate,
                         const pitchanalysis::Result& analysis, const TakeEdit& edit, const notemodel::Grid& grid,
                         int kind, const std::function<bool()>& cancel)
{
    if (dry == nullptr || output == nullptr || numSamples <= 0)
        return true;
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return false;
    const auto notes = notemodel::notesFor (analysis, edit);
    const juce::Range<juce::int64> wholeTake (0, numSamples);

    // A harmony far below the voice is reached in two shifts: the first goes at most
    // seven semitones down, the second, on the shifted voice's own analysis, the rest.
    long floor = -99;
    for (const auto& note : notes)
    {
        const long base = baseOf (note, edit, grid);
        if (harmonyTarget (note, edit, grid, kind) < base - 7)
        {
            floor = -7;
            break;
        }
    }

    // Each note is centred on its grid pitch, then shifted to its harmony pitch.
    TakeEdit shifted = edit;
    shifted.noteEdits.clear();
    for (const auto& note : notes)
    {
        const auto* own = editOf (edit, note.id);
        TakeEdit::NoteEdit e;
        e.id = note.id;
        const long target = std::max ((long) harmonyTarget (note, edit, grid, kind), baseOf (note, edit, grid) + floor);
        e.pitchShiftCents = clampedShift (target - gridIndex (note.centerMidi, grid));
        e.centerCorrection = 100.0f;
        e.driftCorrection = std::max (50.0f, own != nullptr ? own->driftCorrection : 0.0f);
        e.vibratoScale = 0.5f * (own != nullptr ? own->vibratoScale : 1.0f);
        if (own != nullptr)
        {
            e.transitionInMs = own->transitionInMs;
            e.transitionOutMs = own->transitionOutMs;
            e.formantCents = own->formantCents;
            e.gainDb = own->gainDb;
        }
        shifted.noteEdits.push_back (e);
    }
    if (! offlinetuner::render (dry, output, numSamples, sampleRate, analysis, shifted, cancel, grid, wholeTake))
        return false;

    if (floor > -99)
    {
        // The second pass is rendered in place over the first (the tuner reads each
        // phrase's surroundings as they were), so that no copy of a long take is held.
        const auto again = pitchanalysis::analyse (output, numSamples, sampleRate, cancel);
        if (cancel && cancel())
            return false;
        TakeEdit rest;
        for (const auto& h : again.notes)
        {
            const double middle = (h.start + h.end) / 2.0;
            const auto sung = std::find_if (notes.begin(), notes.end(), [middle] (const pitchanalysis::Note& o)
                                            { return middle >= o.start - o.leadIn && middle <= o.end; });
            if (sung == notes.end())
                continue;
            TakeEdit::NoteEdit e;
            e.id = h.id;
            e.pitchShiftCents = clampedShift ((long) harmonyTarget (*sung, edit, grid, kind) - gridIndex (h.centerMidi, grid));
            e.centerCorrection = 100.0f;
            e.driftCorrection = 50.0f;
            e.vibratoScale = 1.0f;
            rest.noteEdits.push_back (e);
        }
        if (! offlinetuner::render (output, output, numSamples, sampleRate, again, rest, cancel, grid, wholeTake))
            return false;
    }

    // Gate: silent more than 12 ms from every note, linear ramps of that length; made a
    // piece at a time, so that no whole-take gain curve is held.
    const long long n = numSamples;
    const long long ramp = std::max (1, (int) (0.012 * sampleRate));
    constexpr long long piece = 1 << 16;
    std::vector<float> gate ((size_t) std::min (piece, n));
    for (long long from = 0; from < n; from += piece)
    {
        const long long to = std::min (n, from + piece);
        std::fill (gate.begin(), gate.end(), 0.0f);
        const auto g = [&gate, from] (long long i) -> float& { return gate[(size_t) (i - from)]; };
        for (const auto& note : notes)
        {
            const long long s = std::clamp (std::llround (note.start * sampleRate), 0LL, n);
            const long long e = std::clamp (std::llround (note.end * sampleRate), 0LL, n);
            if (e + ramp <= from || s - ramp >= to)
                continue;
            for (long long i = std::max ({ 0LL, s - ramp, from }); i < std::min (s, to); ++i)
                g (i) = std::max (g (i), (float) (i - (s - ramp)) / (float) ramp);
            for (long long i = std::max (s, from); i < std::min (e, to); ++i)
                g (i) = 1.0f;
            for (long long i = std::max (e, from); i < std::min ({ n, e + ramp, to }); ++i)
                g (i) = std::max (g (i), 1.0f - (float) (i - e) / (float) ramp);
        }
        for (long long i = from; i < to; ++i)
            output[i] *= g (i);
    }
    return true;
}
} // namespace voiceextras
