// The outputs of a chunk: the voice-to-music balance, sound pads, the stream bus
// (what the audience gets) and the device mix (what the singer hears), the music
// alignment of the stream, both limiters, the mix-out ring, the camera's spectrum
// tap, the monitor level, the output meters and the recorder feed.
#include "app/PluginProcessor.h"
#include "camera/AudioLatencySource.h"
#include "dsp/SimdClones.h"
#include "routing/DriftRing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

void moveMeter (std::atomic<float>& meter, float x) noexcept
{
    meter.store (0.72f * meter.load (relaxed) + 0.28f * juce::jlimit (0.0f, 1.0f, x), relaxed);
}

// Four doubles (GCC vector extension): one AVX register, or two SSE ones. They live
// only inside this file's inlined helpers, so the ABI note about passing them does
// not apply.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif
typedef double Doubles4 __attribute__ ((vector_size (32)));

// Four biquads of the same place in four filters, one lane each, with the very
// arithmetic of audiopath::Biquad::run on every lane.
struct FourBiquads
{
    Doubles4 b0, b1, b2, a1, a2, s1, s2;

    explicit FourBiquads (const std::array<audiopath::Biquad*, 4>& f) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            b0[k] = f[(size_t) k]->b0;
            b1[k] = f[(size_t) k]->b1;
            b2[k] = f[(size_t) k]->b2;
            a1[k] = f[(size_t) k]->a1;
            a2[k] = f[(size_t) k]->a2;
            s1[k] = f[(size_t) k]->s1;
            s2[k] = f[(size_t) k]->s2;
        }
    }

    void storeStates (const std::array<audiopath::Biquad*, 4>& f) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            f[(size_t) k]->s1 = s1[k];
            f[(size_t) k]->s2 = s2[k];
        }
    }

    [[gnu::always_inline]] Doubles4 run (const Doubles4& x) noexcept
    {
        const Doubles4 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// The four K-weighting filters over `count` samples, the squares of each pair summed
// in sample order into the two running sums. Compiled for AVX2 too, where one
// register holds the four lanes.
ZORVA_SIMD_CLONES
void kWeightRun (FourBiquads& shelf, FourBiquads& highPass, const float* voiceL, const float* voiceR,
                 const float* musicL, const float* musicR, int count, double& voiceSum, double& musicSum) noexcept
{
    FourBiquads s = shelf, h = highPass;
    double sv = voiceSum, sm = musicSum;
    for (int i = 0; i < count; ++i)
    {
        const Doubles4 x { voiceL[i], voiceR[i], musicL[i], musicR[i] };
        const Doubles4 y = h.run (s.run (x));
        const double vL = y[0], vR = y[1], mL = y[2], mR = y[3];
        sv += vL * vL + vR * vR;
        sm += mL * mL + mR * mR;
    }
    shelf = s;
    highPass = h;
    voiceSum = sv;
    musicSum = sm;
}
}

void CalvaneAudioProcessor::measureBalance (audiopath::Chunk& c)
{
    auto& w = *work;
    auto& bm = balanceMeter;

    if (bm.resetRequest.exchange (false))
        bm.clear();

    const float* voiceL = c.out0;
    const float* voiceR = c.out1 != nullptr ? c.out1 : c.out0;

    // The four K-weighting filters (voice left and right, music left and right) run
    // side by side, one lane each.
    const std::array<audiopath::Biquad*, 4> shelves { &bm.voiceFilters[0].shelf, &bm.voiceFilters[1].shelf,
                                                      &bm.musicFilters[0].shelf, &bm.musicFilters[1].shelf };
    const std::array<audiopath::Biquad*, 4> highPasses { &bm.voiceFilters[0].highPass, &bm.voiceFilters[1].highPass,
                                                         &bm.musicFilters[0].highPass, &bm.musicFilters[1].highPass };
    FourBiquads shelf (shelves), highPass (highPasses);
    for (int i = 0; i < c.n;)
    {
        // The samples up to the end of the measuring block (or of the chunk) in one run.
        const int count = std::min (c.n - i, std::max (1, bm.blockLength - bm.blockCount));
        kWeightRun (shelf, highPass, voiceL + i, voiceR + i, w.musicLeft.data() + i, w.musicRight.data() + i,
                    count, bm.voiceSum, bm.musicSum);
        i += count;
        bm.blockCount += count;
        if (bm.blockCount < bm.blockLength)
            continue;

        bm.voiceBlocks[bm.slot] = bm.voiceSum / bm.blockCount;
        bm.musicBlocks[bm.slot] = bm.musicSum / bm.blockCount;
        bm.slot = (bm.slot + 1) % 4;
        bm.filled = std::min (bm.filled, 3) + 1;
        bm.voiceSum = bm.musicSum = 0.0;
        bm.blockCount = 0;

        double pv = 0.0, pm = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            pv += bm.voiceBlocks[k];
            pm += bm.musicBlocks[k];
        }
        pv /= 4.0;
        pm /= 4.0;
        const double LV = pv > 0.0 ? audiopath::lufsOf (pv) : -200.0;
        const double LM = pm > 0.0 ? audiopath::lufsOf (pm) : -200.0;

        if (LV > -50.0 && bm.filled == 4 && LM > -50.0 && LV > LM - 15.0)
        {
            bm.voiceAccumulated = bm.voiceAccumulated * bm.decay + pv;
            bm.musicAccumulated = bm.musicAccumulated * bm.decay + pm;
            bm.measuredSeconds = std::min (bm.measuredSeconds + 0.1f, 8.0f);
            bm.idleSeconds = 0.0f;
            bm.voiceOverMusicLu.store ((float) (10.0 * std::log10 (bm.voiceAccumulated / bm.musicAccumulated)), relaxed);
            bm.balanceValid.store (bm.measuredSeconds >= 3.0f, relaxed);
        }
        else
        {
            bm.idleSeconds += 0.1f;
            if (bm.idleSeconds >= 20.0f)
            {
                bm.voiceAccumulated = bm.musicAccumulated = 0.0;
                bm.measuredSeconds = 0.0f;
                bm.balanceValid.store (false, relaxed);
            }
            else
            {
                bm.balanceValid.store (bm.measuredSeconds >= 3.0f, relaxed);
            }
        }
    }
    shelf.storeStates (shelves);
    highPass.storeStates (highPasses);
}

void CalvaneAudioProcessor::processOutputs (audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    auto& w = *work;
    const int n = c.n;
    float* out0 = c.out0;
    float* out1 = c.out1;

    measureBalance (c);

    // Sound pads join the voice in the output channels.
    sfxEngine.process (out0, out1, n, ParameterHandles::read (rt.sfxVolume, 80.0f) / 100.0f);

    // Routing of the chunk.
    const bool streamIsOutput = outputIsStream.load (relaxed);
    const bool musicDirect = tapDirectMonitor.load (relaxed) && ! karaokeWindow.load (relaxed);
    routeMode.store (streamIsOutput ? 2 : musicDirect ? 1 : 0, relaxed);

    auto& al = streamAlignment;
    int delay = 0;
    if (al.capacity > 0 && ! streamIsOutput && ! musicDirect)
        delay = juce::jlimit (0, al.capacity - audiopath::maxChunk,
                              deviceRoundTripSamples.load (relaxed) + voiceChain.voiceShifter.grainLength);
    streamMusicDelaySamples.store (delay, relaxed);

    const float musicToDevice = musicDirect ? 0.0f : 1.0f;
    const bool sameBus = (! musicDirect || streamIsOutput) && delay <= 0;
    const bool playerSounds = takePlayer.render (w.playerLeft.data(), w.playerRight.data(), n, ! c.recording);

    // The music goes into the alignment line; the stream takes it `delay` samples
    // later. No read of the chunk reaches a place the chunk writes after it (the delay
    // leaves a chunk's room in the line), so the chunk is written first and read after.
    const float* const musicL = w.musicLeft.data();
    const float* const musicR = w.musicRight.data();
    const float* streamMusicL = musicL;
    const float* streamMusicR = musicR;
    if (al.capacity > 0)
    {
        float* const lineL = al.line.getWritePointer (0);
        float* const lineR = al.line.getWritePointer (1);
        const int mask = al.capacity - 1;
        const int start = al.writeIndex;
        for (int i = 0; i < n; ++i)
        {
            lineL[(start + i) & mask] = musicL[i];
            lineR[(start + i) & mask] = musicR[i];
        }
        if (delay > 0)
        {
            float* const delayedL = w.delayedMusicLeft.data();
            float* const delayedR = w.delayedMusicRight.data();
            for (int i = 0; i < n; ++i)
            {
                delayedL[i] = lineL[(start + i - delay) & mask];
                delayedR[i] = lineR[(start + i - delay) & mask];
            }
            streamMusicL = delayedL;
            streamMusicR = delayedR;
        }
        al.writeIndex = (start + n) & mask;
    }

    const float gain = c.gain;
    const float* const voiceL = out0;
    const float* const voiceR = out1 != nullptr ? out1 : out0;
    const float* const playerL = w.playerLeft.data();
    const float* const playerR = w.playerRight.data();
    if (c.recording)
        for (int i = 0; i < n; ++i)
        {
            w.backingLeft[(size_t) i] = (voiceL[i] - w.processedVoiceLeft[(size_t) i]) + streamMusicL[i];
            w.backingRight[(size_t) i] = (voiceR[i] - w.processedVoiceRight[(size_t) i]) + streamMusicR[i];
        }

    // The stream bus, then (reading the voice before it is overwritten) the device mix.
    float* const streamL = w.streamLeft.data();
    float* const streamR = w.streamRight.data();
    for (int i = 0; i < n; ++i)
    {
        const float pL = playerSounds ? playerL[i] : 0.0f;
        const float pR = playerSounds ? playerR[i] : 0.0f;
        streamL[i] = (streamMusicL[i] + voiceL[i]) * gain + pL;
        streamR[i] = (streamMusicR[i] + voiceR[i]) * gain + pR;
    }
    if (! sameBus)
    {
        // The singer hears the music without the alignment delay.
        if (out1 != nullptr)
            for (int i = 0; i < n; ++i)
            {
                const float pL = playerSounds ? playerL[i] : 0.0f;
                const float pR = playerSounds ? playerR[i] : 0.0f;
                const float vL = out0[i], vR = out1[i];
                out0[i] = (musicL[i] * musicToDevice + vL) * gain + pL;
                out1[i] = (musicR[i] * musicToDevice + vR) * gain + pR;
            }
        else
            for (int i = 0; i < n; ++i)
            {
                const float pL = playerSounds ? playerL[i] : 0.0f;
                out0[i] = (musicL[i] * musicToDevice + out0[i]) * gain + pL;
            }
    }

    // Limiters.
    streamLimiter.process (w.streamLeft.data(), w.streamRight.data(), n);
    streamReductionDb.store (streamLimiter.reductionDb, relaxed);
    if (! sameBus)
        outputLimiter.process (out0, out1, n);

    float streamPeak = 0.0f;
    for (int i = 0; i < n; ++i)
        streamPeak = std::max ({ streamPeak, std::abs (w.streamLeft[(size_t) i]), std::abs (w.streamRight[(size_t) i]) });
    moveMeter (streamMeter, 2.2f * streamPeak);

    // Mix-out ring: samples first, then the index.
    if (mixOutActive.load (std::memory_order_acquire))
    {
        auto& ring = *mixOutRing;
        if (c.rate > 8000.0)
            ring.writerRate.store (c.rate, relaxed);
        int index = ring.writeIndex.load (relaxed);
        for (int i = 0; i < n; ++i)
        {
            ring.left[index] = w.streamLeft[(size_t) i];
            ring.right[index] = w.streamRight[(size_t) i];
            index = (index + 1) & (DriftRing::size - 1);
        }
        ring.writeIndex.store (index, std::memory_order_release);
    }

    // The camera's spectrum tap: mono stream audio.
    if (streamTap != nullptr && streamTap->enabled.load (std::memory_order_acquire))
    {
        auto& tap = *streamTap;
        tap.sampleRate.store (c.rate, relaxed);
        int index = tap.writeIndex.load (relaxed);
        for (int i = 0; i < n; ++i)
        {
            std::atomic_ref<float> (tap.samples[index]).store (0.5f * (w.streamLeft[(size_t) i] + w.streamRight[(size_t) i]), relaxed);
            index = (index + 1) & (zvcam::StreamSpectrumTap::size - 1);
        }
        tap.writeIndex.store (index, std::memory_order_release);
        tap.totalWritten.fetch_add (n, std::memory_order_release);
    }

    // Monitor level: an output that carries the stream always gets it at full level.
    float monitor = 1.0f;
    if (! streamIsOutput)
        monitor = guardMutesMonitor.load (relaxed) ? 0.0f : c.monitorLevel;

    const float* sourceL = sameBus ? w.streamLeft.data() : out0;
    const float* sourceR = sameBus ? w.streamRight.data() : (out1 != nullptr ? out1 : out0);
    float peakL = 0.0f, peakR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        out0[i] = sourceL[i] * monitor;
        peakL = std::max (peakL, std::abs (out0[i]));
        if (out1 != nullptr)
        {
            out1[i] = sourceR[i] * monitor;
            peakR = std::max (peakR, std::abs (out1[i]));
        }
    }
    if (out1 == nullptr)
        peakR = peakL;
    moveMeter (outputMeterLeft, 2.2f * peakL);
    moveMeter (outputMeterRight, 2.2f * peakR);

    // Peak history of the stream.
    {
        auto& h = streamPeakHistory;
        h.runningMax = std::max (h.runningMax, streamPeak);
        h.count += n;
        while (h.count >= h.period)
        {
            const int slot = h.index.load (relaxed);
            h.peaks[(size_t) slot] = h.runningMax;
            h.index.store ((slot + 1) % audiopath::StreamPeakHistory::size, std::memory_order_release);
            h.count -= h.period;
            h.runningMax = h.count > 0 ? streamPeak : 0.0f;
        }
    }

    if (c.recording)
    {
        const float* mixRight = out1 != nullptr ? w.streamRight.data() : nullptr;
        const float* streams[7] = { w.streamLeft.data(), mixRight, w.processedVoiceLeft.data(), w.processedVoiceRight.data(),
                                    w.dryStem.data(), w.backingLeft.data(), w.backingRight.data() };
        if (recorderFeed != nullptr)
            recorderFeed->write (streams[0], streams[1], streams[2], streams[3], streams[4], streams[5], streams[6], n);
        else
            sessionRecorder.write (streams[0], streams[1], streams[2], streams[3], streams[4], streams[5], streams[6], n);
    }
}
