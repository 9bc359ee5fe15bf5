/*
 * Pulls samples out of the ring at a fractional read position, so that a device clock can differ
 * from the writer's without the delay drifting. Both public render calls cut the request into
 * chunks for renderChunk, which takes one snapshot of rates, target and write index, picks a read
 * step and then interpolates frame by frame. Read position, priming and fade gain carry over
 * between chunks, so calls must not overlap one another or a reset.
 */
#include "routing/DriftReader.h"
#include "routing/DriftRing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int mask = DriftRing::size - 1;

double wrap (double position) noexcept
{
    // fmod keeps the sign of its argument, hence the next line: writer at 100 and reader at 32700
    // give -32600, which wraps to 168 buffered frames.
    position = std::fmod (position, (double) DriftRing::size);
    return position < 0.0 ? position + DriftRing::size : position;
}

// 4-point Catmull-Rom cubic between x0 and x1 at fraction f.
float catmullRom (float xm1, float x0, float x1, float x2, float f) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return x0 + f * (c1 + f * (c2 + f * c3));
}
}

DriftReader::DriftReader (DriftRing& r) noexcept : ring (r)
{
    reset();
}

void DriftReader::reset() noexcept
{
    primed = false;
    resyncing = false;
    fadeGain = 0.0f;
    readPos = (double) ring.writeIndex.load (std::memory_order_acquire);
}

void DriftReader::render (float* left, float* right, int frames, double deviceRate) noexcept
{
    for (int done = 0; done < frames;)
    {
        const int n = std::min (chunkFrames, frames - done);
        renderChunk (left + done, right + done, n, deviceRate);
        done += n;
    }
}

void DriftReader::renderInterleaved (float* out, int frames, int channels, double deviceRate) noexcept
{
    if (out == nullptr || frames <= 0 || channels <= 0)
        return;

    for (int done = 0; done < frames;)
    {
        const int n = std::min (chunkFrames, frames - done);
        renderChunk (scratchLeft, scratchRight, n, deviceRate);
        float* frame = out + (size_t) done * (size_t) channels;
        for (int i = 0; i < n; ++i, frame += channels)
        {
            frame[0] = scratchLeft[i];
            if (channels > 1)
                frame[1] = scratchRight[i];
            for (int ch = 2; ch < channels; ++ch)
                frame[ch] = 0.0f;
        }
        done += n;
    }
}

void DriftReader::renderChunk (float* left, float* right, int frames, double deviceRate) noexcept
{
    const double d = deviceRate >= 8000.0 ? deviceRate : 48000.0;
    const double w = ring.writerRate.load (std::memory_order_relaxed);
    const double targetMs = ring.targetLatencyMs.load (std::memory_order_relaxed);
    // Reading the flag also clears it; a request that arrives while unprimed is dropped, and the
    // start condition below picks the position.
    const bool resyncAsked = ring.resync.exchange (false);
    const int writeIndex = ring.writeIndex.load (std::memory_order_acquire);

    // The target in writer frames: 20 ms at 48000 Hz is 960. The lower bound of 4 matches the fill
    // one interpolation asks for, and a non-finite value also becomes 4.
    double T = targetMs * 0.001 * w;
    T = std::isfinite (T) ? std::clamp (T, 4.0, maxTargetFrames) : 4.0;
    double C = wrap ((double) writeIndex - readPos);

    if (primed)
    {
        if (resyncAsked || C > 4.0 * T)
            resyncing = true;
    }
    else if (C >= T)
    {
        // Enough is buffered: start playing, from exactly T behind the writer when
        // the ring holds far more than that.
        if (C > 4.0 * T)
        {
            readPos = wrap ((double) writeIndex - T);
            C = T;
        }
        primed = true;
        resyncing = false;
        fadeGain = 0.0f;
    }

    // Read step: the rate ratio, corrected by at most 0.5 % toward the target fill.
    const double ratio = (w > 8000.0 && d > 8000.0) ? w / d : 1.0;
    // With a target of 960 and 1440 frames buffered this gives 0.003 * 0.5 = 0.0015, so the ring
    // is read 0.15 % faster and slowly drains toward the target.
    const double correction = std::clamp (0.003 * (C - T) / std::max (T, 1.0), -0.005, 0.005);
    const double step = (1.0 + correction) * ratio;
    const float fadeStep = (float) (1.0 / std::max (0.005 * d, 1.0));
    // Start fading out early enough to reach silence before the ring runs dry.
    const double fadeMargin = step / fadeStep + 4.0;

    for (int i = 0; i < frames; ++i)
    {
        if (! primed)
        {
            left[i] = 0.0f;
            right[i] = 0.0f;
            continue;
        }

        if (resyncing || C < fadeMargin)
            fadeGain = std::max (0.0f, fadeGain - fadeStep);
        else
            fadeGain = std::min (1.0f, fadeGain + fadeStep);

        // The cubic reads up to two frames ahead of the position; four buffered frames keep those
        // below the write index.
        if (C >= 4.0)
        {
            const double whole = std::floor (readPos);
            const int i0 = (int) whole;
            const float f = (float) (readPos - whole);
            const int im1 = (i0 - 1) & mask, i1 = (i0 + 1) & mask, i2 = (i0 + 2) & mask;
            left[i] = fadeGain * catmullRom (ring.left[im1], ring.left[i0 & mask], ring.left[i1], ring.left[i2], f);
            right[i] = fadeGain * catmullRom (ring.right[im1], ring.right[i0 & mask], ring.right[i1], ring.right[i2], f);
            readPos += step;
            if (readPos >= DriftRing::size)
                readPos -= DriftRing::size;
            C -= step;
        }
        else
        {
            left[i] = 0.0f;
            right[i] = 0.0f;
        }

        // The jump waits for silence, so it makes no click. The write index is loaded again
        // because the writer may have moved on since the chunk began.
        if (resyncing && fadeGain <= 0.0f)
        {
            const int now = ring.writeIndex.load (std::memory_order_acquire);
            readPos = wrap ((double) now - T);
            resyncing = false;
            C = T;
        }
        else if (C < 4.0)
        {
            // Ran dry: silence until the writer has buffered the target again.
            primed = false;
            // Priming is tested only at the start of a chunk, so the rest of this one stays silent
            // and the dry run counts once.
            fadeGain = 0.0f;
            ring.underruns.fetch_add (1, std::memory_order_relaxed);
        }
    }

    ring.fillFrames.store ((int32_t) C, std::memory_order_relaxed);
}
