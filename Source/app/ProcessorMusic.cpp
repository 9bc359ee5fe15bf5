// The music side of a chunk: reading the music ring at the device rate with a fill
// that stays near its target, then the music chain (transposer, vocal reducer, song
// leveller, speaker enhancer, music EQ, vocal space) and the speaker-mode reference.
#include "app/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int ringMask = CalvaneAudioProcessor::musicRingSize - 1;

// A read position brought into 0 .. ring size.
double wrapRingPosition (double position) noexcept
{
    while (position < 0.0)
        position += CalvaneAudioProcessor::musicRingSize;
    while (position >= CalvaneAudioProcessor::musicRingSize)
        position -= CalvaneAudioProcessor::musicRingSize;
    return position;
}

// 4-point Catmull-Rom interpolation of the ring at a fractional position. Inlined
// into the reading loop, which calls it twice a sample.
[[gnu::always_inline]] inline float interpolate (const float* ring, int base, float t) noexcept
{
    const float pm = ring[(base - 1) & ringMask];
    const float p0 = ring[base & ringMask];
    const float p1 = ring[(base + 1) & ringMask];
    const float p2 = ring[(base + 2) & ringMask];
    const float c1 = 0.5f * (p1 - pm);
    const float c2 = pm - 2.5f * p0 + 2.0f * p1 - 0.5f * p2;
    const float c3 = 0.5f * (p2 - pm) + 1.5f * (p0 - p1);
    return ((c3 * t + c2) * t + c1) * t + p0;
}

// The same interpolation for four lanes at once: left and right of two samples.
typedef float Floats4 __attribute__ ((vector_size (16)));

[[gnu::always_inline]] inline Floats4 load4 (const float* p) noexcept
{
    Floats4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// Lanes (left, right) of the sample at a and of the one at b, positions whose four
// points lie inside the ring without wrapping (1 <= base, base + 2 < ring size).
[[gnu::always_inline]] inline Floats4 interpolatePair (const float* ringL, const float* ringR,
                                                       int a, float ta, int b, float tb) noexcept
{
    typedef std::int32_t Ints4 __attribute__ ((vector_size (16)));
    const Floats4 la = load4 (ringL + a - 1), ra = load4 (ringR + a - 1);
    const Floats4 lb = load4 (ringL + b - 1), rb = load4 (ringR + b - 1);
    const Floats4 low1 = __builtin_shuffle (la, ra, Ints4 { 0, 4, 1, 5 }), high1 = __builtin_shuffle (la, ra, Ints4 { 2, 6, 3, 7 });
    const Floats4 low2 = __builtin_shuffle (lb, rb, Ints4 { 0, 4, 1, 5 }), high2 = __builtin_shuffle (lb, rb, Ints4 { 2, 6, 3, 7 });
    const Floats4 pm = __builtin_shuffle (low1, low2, Ints4 { 0, 1, 4, 5 });
    const Floats4 p0 = __builtin_shuffle (low1, low2, Ints4 { 2, 3, 6, 7 });
    const Floats4 p1 = __builtin_shuffle (high1, high2, Ints4 { 0, 1, 4, 5 });
    const Floats4 p2 = __builtin_shuffle (high1, high2, Ints4 { 2, 3, 6, 7 });
    const Floats4 t { ta, ta, tb, tb };
    const Floats4 c1 = 0.5f * (p1 - pm);
    const Floats4 c2 = pm - 2.5f * p0 + 2.0f * p1 - 0.5f * p2;
    const Floats4 c3 = 0.5f * (p2 - pm) + 1.5f * (p0 - p1);
    return ((c3 * t + c2) * t + c1) * t + p0;
}
}

void CalvaneAudioProcessor::processMusic (audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    auto& w = *work;
    const int n = c.n;
    const bool compare = musicCompareHeld.load (relaxed);

    readMusicRing (c);

    // Transposer: a tapped application heard directly cannot be transposed, unless
    // the output itself is the stream, so neither is the copy.
    const bool directTap = tapDirectMonitor.load (relaxed) && ! karaokeWindow.load (relaxed);
    const bool canTranspose = directTap ? outputIsStream.load (relaxed) : true;
    transposeAvailable.store (canTranspose, relaxed);
    const int wantedSemitones = juce::jlimit (-12, 12, (int) ParameterHandles::read (rt.musicTranspose, 0.0f));
    const int semitones = canTranspose ? wantedSemitones : 0;
    musicTransposer.semitones = semitones;
    musicTransposer.process (w.musicLeft.data(), w.musicRight.data(), n);

    vocalReducer.enabled = ParameterHandles::read (rt.musicVoxOn, 0.0f) > 0.5f && ! compare;
    vocalReducer.amount = juce::jlimit (0.0f, 1.0f, ParameterHandles::read (rt.musicVoxAmount, 70.0f) / 100.0f);
    vocalReducer.process (w.musicLeft.data(), w.musicRight.data(), n);

    runSongLeveller (c);
    runSpeakerEnhancer (c);
    runMusicEq (c);
    runVocalSpace (c);

    // The processed left channel for the EQ window's music analyser.
    {
        auto& history = musicHistory;
        int index = history.writePosition.load (relaxed);
        for (int i = 0; i < n; ++i)
        {
            history.ring[(size_t) index] = w.musicLeft[(size_t) i];
            index = (index + 1) % vocaldsp::SpectrumTap::size;
        }
        history.writePosition.store (index, std::memory_order_release);
    }

    // In speaker mode the feedback suppressor hears what the speakers play.
    if (c.speakerMode)
    {
        const bool musicAltered = semitones != 0
                               || musicEq.enabled || musicEq.mix > 0.0f
                               || vocalSpace.altersMusic()
                               || songLeveller.altersMusic()
                               || vocalReducer.enabled || vocalReducer.smoothedAmount > 0.0f
                               || speakerEnhancer.altersMusic();
        if (musicAltered)
            for (int i = 0; i < n; ++i)
                w.musicMono[(size_t) i] = 0.5f * (w.musicLeft[(size_t) i] + w.musicRight[(size_t) i]);
        feedbackSuppressor.feedReference (w.musicMono.data(), n);
    }
}

//==============================================================================
void CalvaneAudioProcessor::readMusicRing (audiopath::Chunk& c)
{
    auto& w = *work;
    auto& r = musicReader;
    const int n = c.n;
    const double rate = c.rate;

    const float volume = audiopath::ParameterHandles::read (rt.musicVolume, 80.0f) / 100.0f;
    const float musicTarget = mixMusicIntoOutput.load (relaxed) && ! musicMuted.load (relaxed) ? volume : 0.0f;

    const bool karaoke = karaokeWindow.load (relaxed);
    const double sourceRate = musicSourceRate.load (relaxed);
    const double S = sourceRate > 8000.0 ? sourceRate : 48000.0;
    const double R = sourceRate > 8000.0 && rate > 8000.0 ? S / rate : 1.0;

    // Bounds of the target fill, in source frames.
    const double low = std::max ({ n * R + 256.0, 2.5 * packetFrames.load (relaxed), 0.015 * S });
    const double high = std::max (karaoke ? 0.25 * S : 0.12 * S, low);

    // After a quiet spell the target sinks again, by 3 ms of source per second.
    if (r.playing && (double) (r.sampleCounter - r.lastRaise) > (karaoke ? 60.0 : 10.0) * rate)
        r.targetFill -= 0.003 * S * (n / rate);
    r.targetFill = std::min (std::max (r.targetFill, low), high);

    const double overflow = std::max (r.targetFill + 0.04 * S, 2.0 * r.targetFill);
    const int writeIndex = musicWriteIndex.load (std::memory_order_acquire);
    double available = writeIndex - r.readPos;
    if (available < 0.0)
        available += musicRingSize;

    auto jumpToTarget = [&]
    {
        r.readPos = wrapRingPosition (writeIndex - r.targetFill);
        available = r.targetFill;
    };

    // A new music source: what the ring holds belongs to the old one. A playing reader
    // fades out first; one that waits drops it at once. Either way it starts again after
    // a fresh cushion, which is no underrun.
    if (musicReprimeRequested.exchange (false, std::memory_order_acquire))
    {
        if (r.playing)
        {
            r.reprime = true;
        }
        else
        {
            r.readPos = (double) writeIndex;
            available = 0.0;
            r.lastStop = -1;
        }
    }

    bool publishFill = true;
    if (r.playing)
    {
        if (available > overflow)
            r.resync = true;
    }
    else if (available < r.targetFill)
    {
        publishFill = false;   // still filling: stay silent
    }
    else
    {
        if (available > overflow)
            jumpToTarget();

        // A restart soon after an underrun means the cushion was too small.
        const double soon = ((karaoke ? 0.3 : 0.1) + r.targetFill / S) * rate;
        if (r.lastStop >= 0 && (double) (r.sampleCounter - r.lastStop) < soon)
        {
            r.targetFill = std::min (1.5 * r.targetFill + 0.005 * S, high);
            dropouts.fetch_add (1, relaxed);
            r.lastRaise = r.sampleCounter;
        }
        r.lastStop = -1;
        r.playing = true;
        r.fade = 0.0f;
    }

    if (publishFill)
        bufferMs.store (0.95f * bufferMs.load (relaxed) + 0.05f * (float) (1000.0 * available / S), relaxed);
    cushionMs.store ((float) (1000.0 * r.targetFill / S), relaxed);

    // Drift correction: read up to 0.4 % faster or slower toward the target fill.
    const double e = juce::jlimit (-0.004, 0.004, 0.004 * (available - r.targetFill) / std::max (r.targetFill, 1.0));
    const double step = R * (1.0 + e);
    const double fadeStep = 1.0 / std::max (0.005 * rate, 1.0);
    const double lowWater = step / fadeStep + 4.0;

    const float* ringL = musicRingLeft.get();
    const float* ringR = musicRingRight.get();
    float* const outLeft = w.musicLeft.data();
    float* const outRight = w.musicRight.data();
    float* const outMono = w.musicMono.data();

    // The reader's state runs in locals: the sample stores are floats, and through the
    // members every sample would wait for its stores before the next one.
    double readPos = r.readPos;
    float gain = r.gain, fade = r.fade;
    bool playing = r.playing, resync = r.resync, reprime = r.reprime;
    std::int64_t lastStop = r.lastStop;

    // The steady case: playing at full fade with nothing to resync or reprime, the
    // volume glide at rest (its step rounds away) and so much in the ring that the
    // block cannot come near the low water mark (a margin of a whole frame over the
    // rounding of n subtractions). Then each sample only reads, with the arithmetic of
    // the loop below and none of its tests; the rest of the reader's state stays.
    const double lowest = std::max (lowWater, 4.0);
    if (playing && ! resync && ! reprime && fade == 1.0f && gain + (musicTarget - gain) * 0.004f == gain
        && available - (n + 1) * step - 1.0 >= lowest)
    {
        // Two samples at a time where their points do not wrap around the ring.
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            const int a = (int) readPos;   // readPos lies in 0 .. ring size: its floor
            const auto ta = (float) (readPos - (double) a);
            double next = readPos + step;
            if (next >= musicRingSize)
                next -= musicRingSize;
            const int b = (int) next;
            const auto tb = (float) (next - (double) b);
            if (a < 1 || a + 2 >= musicRingSize || b < 1 || b + 2 >= musicRingSize)
                break;
            const Floats4 v = fade * interpolatePair (ringL, ringR, a, ta, b, tb);
            outLeft[i] = gain * v[0];
            outRight[i] = gain * v[1];
            outMono[i] = 0.5f * (v[0] + v[1]);
            outLeft[i + 1] = gain * v[2];
            outRight[i + 1] = gain * v[3];
            outMono[i + 1] = 0.5f * (v[2] + v[3]);
            readPos = next + step;
            if (readPos >= musicRingSize)
                readPos -= musicRingSize;
        }
        for (; i < n; ++i)
        {
            const int base = (int) readPos;
            const auto t = (float) (readPos - (double) base);
            const float outL = fade * interpolate (ringL, base, t);
            const float outR = fade * interpolate (ringR, base, t);
            readPos += step;
            if (readPos >= musicRingSize)
                readPos -= musicRingSize;
            outLeft[i] = gain * outL;
            outRight[i] = gain * outR;
            outMono[i] = 0.5f * (outL + outR);
        }
        r.readPos = readPos;
        r.sampleCounter += n;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        gain += (musicTarget - gain) * 0.004f;
        float outL = 0.0f, outR = 0.0f;
        if (playing)
        {
            if (resync || reprime || available < lowWater)
                fade = (float) std::max (0.0, fade - fadeStep);
            else
                fade = (float) std::min (1.0, fade + fadeStep);

            if (available >= 4.0)
            {
                const int base = (int) readPos;   // readPos lies in 0 .. ring size: its floor
                const auto t = (float) (readPos - (double) base);
                outL = fade * interpolate (ringL, base, t);
                outR = fade * interpolate (ringR, base, t);
                readPos += step;
                if (readPos >= musicRingSize)
                    readPos -= musicRingSize;
                available -= step;
            }

            if (reprime && (fade <= 0.0f || available < 4.0))
            {
                readPos = (double) musicWriteIndex.load (std::memory_order_acquire);
                available = 0.0;
                playing = reprime = resync = false;
                fade = 0.0f;
                lastStop = -1;
            }
            else if (resync && fade <= 0.0f)
            {
                readPos = wrapRingPosition (writeIndex - r.targetFill);
                available = r.targetFill;
                resync = false;
            }
            else if (available < 4.0)
            {
                playing = false;
                fade = 0.0f;
                lastStop = r.sampleCounter;
            }
        }
        outLeft[i] = gain * outL;
        outRight[i] = gain * outR;
        outMono[i] = 0.5f * (outL + outR);
    }
    r.readPos = readPos;
    r.gain = gain;
    r.fade = fade;
    r.playing = playing;
    r.resync = resync;
    r.reprime = reprime;
    r.lastStop = lastStop;
    r.sampleCounter += n;
}

//==============================================================================
void CalvaneAudioProcessor::runSongLeveller (audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    vocaldsp::SongLeveller::Settings settings;
    settings.on = ParameterHandles::read (rt.musicLevelOn, 0.0f) > 0.5f && ! musicCompareHeld.load (relaxed);
    const int target = (int) ParameterHandles::read (rt.musicLevelTarget, 1.0f);
    settings.targetLufs = target <= 0 ? -20.0f : target == 1 ? -18.0f : -16.0f;
    songLeveller.process (work->musicLeft.data(), work->musicRight.data(), c.n, settings);
}

void CalvaneAudioProcessor::runSpeakerEnhancer (audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    vocaldsp::SpeakerEnhancer::Settings settings;
    settings.on = ParameterHandles::read (rt.musicSpeakerOn, 0.0f) > 0.5f && ! musicCompareHeld.load (relaxed);
    settings.bass = juce::jlimit (0.0f, 1.0f, ParameterHandles::read (rt.musicSpeakerBass, 50.0f) / 100.0f);
    settings.width = juce::jlimit (0.0f, 1.5f, ParameterHandles::read (rt.musicSpeakerWidth, 100.0f) / 100.0f);
    speakerEnhancer.process (work->musicLeft.data(), work->musicRight.data(), c.n, settings);
}

void CalvaneAudioProcessor::runMusicEq (audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    auto& w = *work;

    const bool on = ParameterHandles::read (rt.musicEqOn, 0.0f) > 0.5f;
    musicEqEngaged.store (on, relaxed);
    musicEq.enabled = on && ! musicCompareHeld.load (relaxed);
    if (! musicEq.enabled && musicEq.mix <= 0.0f)
        return;

    for (int b = 0; b < 8; ++b)
    {
        auto& band = musicEq.eq.bands[b];
        const auto* const* v = eqBandValues[6 + b];
        band.on = ParameterHandles::read (v[0], band.on ? 1.0f : 0.0f) > 0.5f;
        band.type = (std::int32_t) ParameterHandles::read (v[1], (float) band.type);
        band.freqHz = ParameterHandles::read (v[2], band.freqHz);
        band.gainDb = ParameterHandles::read (v[3], band.gainDb);
        band.q = ParameterHandles::read (v[4], band.q);
    }
    musicEq.process (w.musicLeft.data(), w.musicRight.data(), c.n);
}

void CalvaneAudioProcessor::runVocalSpace (audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    vocaldsp::VocalSpace::Settings settings;
    settings.on = ParameterHandles::read (rt.musicSpaceOn, 0.0f) > 0.5f && ! musicCompareHeld.load (relaxed);
    settings.maxCutDb = juce::jlimit (0.0f, 6.0f, ParameterHandles::read (rt.musicSpaceDb, 3.0f));
    // The output channels hold the processed voice at this point.
    vocalSpace.process (work->musicLeft.data(), work->musicRight.data(), c.out0, c.out1, c.n, settings);
}
