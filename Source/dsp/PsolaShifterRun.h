#pragma once
// The sample loop of the PSOLA shifter. PsolaShifter.cpp runs one sample through it
// (processSample); an owner that feeds the shifter from a stage of its own (the voice
// chain's gate) includes this file and runs whole blocks, so that its stage and the
// shifter share one loop and nothing that stays fixed over the block is worked out
// again for every sample.
#include "dsp/PsolaShifter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vocaldsp
{
namespace psola
{
inline double moveToward (double value, double target, double maxStep) noexcept
{
    if (value < target)
        return std::min (value + maxStep, target);
    if (value > target)
        return std::max (value - maxStep, target);
    return value;
}

// std::llround (halves away from zero), exactly, without the library call.
inline int64_t roundToInt (double x) noexcept
{
    if (x < 0.0)
        return -roundToInt (-x);
    const double f = std::floor (x);
    return (int64_t) f + (x - f >= 0.5 ? 1 : 0);
}
} // namespace psola

inline float PsolaShifter::readInput (double position) const noexcept
{
    // Positions lie far above 0, where truncation is the floor (and no library call).
    const double fl = position >= 0.0 ? (double) (int64_t) position : std::floor (position);
    const auto i = (int64_t) fl;
    const float* in = input.data();
    const int64_t mask = ringMask;
    const float y0 = in[i & mask];
    const auto t = (float) (position - fl);

    if (t == 0.0f)
        return y0;

    const float ym1 = in[(i - 1) & mask];
    const float y1 = in[(i + 1) & mask];
    const float y2 = in[(i + 2) & mask];
    return y0 + 0.5f * t * ((y1 - ym1) + t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2)
                                               + t * (3.0f * (y0 - y1) + y2 - ym1)));
}

template <typename Source>
void PsolaShifter::run (Source&& source, float* out, int n) noexcept
{
    // What the owner set for the block, and what follows from it alone.
    const int64_t mask = ringMask;
    const double formantReach = (double) std::max (formant, 1.0f);
    const double r = (double) std::clamp (ratio, 0.5f, 2.0f);
    const float amount = dryCrossfade ? std::max (formantCents(), shiftCents) : 0.0f;
    // A voiced sample's period is the held one, which within the block is periodIn
    // when that is positive and otherwise the one held before it: the block's period.
    const float blockPeriod = periodIn > 0.0f ? periodIn : heldPeriod;
    const int blockPi = blockPeriod > 0.0f ? trackingPeriod (blockPeriod) : 16;
    const int64_t threePi = 3 * (int64_t) blockPi;
    const int lead = blockPi / 4 + blockPi / 2;
    // The bounds of the dry path's delay, and the newest mark (only trackMarks adds
    // marks), held in locals over the block.
    const double dryLow = (double) -halfGrain, dryHigh = (double) (grainLength - halfGrain - 3);
    const auto newestMark = [this]() noexcept
    {
        return markCount == 0 ? -std::numeric_limits<double>::infinity()
                              : marks[(size_t) ((markWrite - 1) & (maxMarks - 1))];
    };
    double newest = newestMark();
    // The first position at which the tracking has work: a fresh search once the newest
    // mark lies more than three periods back (newest < w - 3 Pi, i.e. w >= floor (newest)
    // + 1 + 3 Pi for a whole w; any w with no mark yet), or a refinement once the predicted
    // mark has `lead` samples after it. Only the tracking moves either, so it is worked out
    // again only after the tracking ran.
    const auto trackingFrom = [&]() noexcept
    {
        const int64_t refine = nextMarkRounded + lead;
        if (newest == -std::numeric_limits<double>::infinity())
            return std::numeric_limits<int64_t>::min();
        if (newest > -1.0e15 && newest < 1.0e15)
            return std::min (refine, (int64_t) std::floor (newest) + 1 + threePi);
        return refine;   // not a number or out of reach: never a fresh search
    };
    int64_t trackFrom = trackingFrom();
    // The first read position at which the synthesis loop places a grain: the loop runs
    // once readPos >= synthPos - S, and S = min (prevHop, halfGrain) once a grain has set
    // prevHop (before that S follows the sample's period state, so every sample tries).
    // Only the loop moves synthPos and prevHop, so it is worked out again only after it.
    const auto grainFrom = [this]() noexcept
    {
        return prevHop >= 1 ? synthPos - (int64_t) std::min (prevHop, halfGrain) : std::numeric_limits<int64_t>::min();
    };
    int64_t grainDue = grainFrom();
    // The state of the sample loop that neither the mark tracking nor the grains read, in
    // locals written back after it: through the members, each sample would load the
    // floats again after its stores into the float rings, and all of them again after
    // any call of the tracking or the grains.
    const float periodNow = periodIn;
    float smoothed = lowpassState, peakNow = peak, held = heldPeriod, periodOut = period, mix = wetMix;
    bool holding = havePeriod, audible = shifting;
    int32_t holdCount = holdCounter, quiet = quietCounter;
    double dryNow = dryDelay;
    // The rings and the constants of the rate, which nothing changes during the block.
    float* const inputRing = input.data();
    float* const lowpassedRing = lowpassed.data();
    float* const outputRing = output.data();
    float* const weightRing = windowSum.data();
    const float smoothing = lowpassCoeff, decay = peakDecay, fadeStep = mixStep;
    const int32_t grain = grainLength, half = halfGrain, holdLength = holdSamples, quietLength = quietLimit;

    const auto one = [&] (float x) noexcept __attribute__ ((always_inline)) -> float
    {
        // 1. Store.
        const int64_t w = writePos;
        inputRing[(size_t) (w & mask)] = x;
        smoothed += (x - smoothed) * smoothing;
        lowpassedRing[(size_t) (w & mask)] = smoothed;
        writePos = w + 1;
        peakNow = std::max (peakNow * decay, std::abs (x));

        // 2. Period in force.
        bool voiced = false;
        if (periodNow > 0.0f)
        {
            held = periodNow;
            holding = true;
            holdCount = 0;
            voiced = true;
        }
        else
        {
            if (holding)
            {
                if (holdCount++ < holdLength)
                    voiced = true;
                else
                    holding = false;
            }

            if (! voiced && dryCrossfade && mix > 0.0f)
                voiced = true;
        }

        float P = 0.0f;
        if (voiced)
            P = periodOut = held;
        else
            periodOut = 0.0f;

        // 3. Mark tracking; without it the sample is unvoiced for the synthesis.
        const bool synthVoiced = voiced && active && P > 0.0f;
        if (synthVoiced)
        {
            // Most samples need neither a fresh search nor a refinement: test that here.
            // (P is the block's period here: see blockPeriod.)
            if (w >= trackFrom)
            {
                trackMarks (w, P);
                newest = newestMark();
                trackFrom = trackingFrom();
            }
        }

        // 4. Synthesis loop.
        const int64_t readPos = w - grain;
        const double Pd = (double) P;

        auto hopLimit = [&]() noexcept
        {
            int s = prevHop;
            if (s < 1)
                s = synthVoiced ? (int) P : half;
            return (int64_t) std::min (s, half);
        };

        auto unvoicedRight = [&] (double centre) noexcept
        {
            const auto reachable = (int64_t) std::floor (((double) w - centre - 2.0) / formantReach);
            return (int) std::max<int64_t> (8, std::min<int64_t> (half, reachable));
        };

        auto placeUnvoiced = [&] (int left) noexcept
        {
            const double c = (double) synthPos + dryNow;
            const int right = unvoicedRight (c);
            addGrain (synthPos, c, left, right);
            synthPos += right;
            prevHop = right;
            lastSource = -1.0;
            drift = 0.0;
        };

        if (readPos >= grainDue)
        {
            for (int64_t S = hopLimit(); synthPos - S <= readPos; S = hopLimit())
            {
                // 4.1
                const int left = (int) std::max<int64_t> (8, synthPos - readPos);
                const bool dryOnly = dryCrossfade && mix <= 0.0f;

                // 4.2
                if (! synthVoiced)
                {
                    placeUnvoiced (left);
                    continue;
                }

                // 4.3 Choosing the source mark.
                double predicted;
                if (lastSource < 0.0 || dryOnly)
                {
                    predicted = (double) synthPos + hopFraction + dryNow;
                    predictedSource = predicted;
                }
                else
                {
                    predicted = predictedSource;
                }

                const int sp8 = (int) std::clamp (std::ceil (Pd / r), 8.0, (double) half);
                const auto reach = (int64_t) std::ceil (formantReach * (double) sp8);
                const int64_t limit = (w - 3) - ((int64_t) std::ceil (std::max (-drift, 0.0)) + reach);

                MarkChoice chosen = searchMark (psola::roundToInt (predicted), limit);

                if (lastSource >= 0.0 && ! dryOnly)
                {
                    const MarkChoice m2 = searchMark (psola::roundToInt (lastSource + lastSpacing), limit);
                    if (m2.found && (! chosen.found || m2.mark != chosen.mark) && m2.mark > lastSource
                        && std::abs (m2.mark - predicted) <= 0.7 * Pd)
                        chosen = m2;
                }

                const auto inside = [Pd] (double s) { return s > 0.7 * Pd && s < 1.4 * Pd; };

                bool acceptable = chosen.found;
                if (acceptable && smoothMarks && ! inside (chosen.spacing))
                    acceptable = inside (measuredSpacing);

                if (! acceptable || std::abs (chosen.mark - predicted) > 2.0 * Pd)
                {
                    placeUnvoiced ((int) std::max<int64_t> (8, std::min<int64_t> (half, synthPos - readPos)));
                    continue;
                }

                // 4.4 Placing the voiced grain.
                const double m = chosen.mark;
                double sp = chosen.spacing;
                if (! inside (sp))
                    sp = inside (measuredSpacing) ? measuredSpacing : Pd;

                double Pm = Pd;
                if (smoothMarks)
                {
                    const double fl = (double) flatten;
                    Pm = sp + (Pd - sp) * fl;
                    if (lastSource >= 0.0)
                    {
                        const double e = (m - lastSource) - lastSpacing;
                        if (std::abs (e) < 0.25 * Pd)
                            drift += (1.0 - fl) * e;
                    }
                }

                if (lastSource < 0.0 || dryOnly)
                {
                    drift = m - predicted;
                    predicted = m;
                }

                const double d = std::abs (drift) > 0.75 * Pd ? 0.0 : drift;
                lastSource = m;
                lastSpacing = sp;

                const double c = m - hopFraction - d;
                dryTarget = c - (double) synthPos;

                const double csLimit = 0.003 * Pm;
                const double cs = dryOnly ? 0.0 : std::clamp (0.25 * d, -csLimit, csLimit);
                drift = d - cs;

                const double hop = Pm / r;
                predictedSource = predicted + std::max (hop, 8.0);
                const double pos = hopFraction + std::max (hop + cs, 8.0);
                const double next = std::floor (pos);
                hopFraction = pos - next;

                const auto reachable = (int64_t) std::floor (((double) w - c - 2.0) / formantReach);
                const int right = (int) std::max<int64_t> (8, std::min<int64_t> (std::min<int64_t> (half, (int64_t) next), reachable));

                addGrain (synthPos, c, left, right);
                synthPos += (int64_t) next;
                prevHop = right;
            }
            grainDue = grainFrom();
        }

        // 5. Output.
        const auto readSlot = (size_t) (readPos & mask);
        const float acc = outputRing[readSlot];
        const float wsum = weightRing[readSlot];
        outputRing[readSlot] = 0.0f;
        weightRing[readSlot] = 0.0f;
        const float wet = acc / std::max (1.0f, wsum);

        // 6. Dry path delay.
        if (voiced && ! (dryCrossfade && mix <= 0.0f))
        {
            const double t = std::clamp (dryTarget, dryLow, dryHigh);
            if (dryCrossfade && mix < 1.0f)
                dryNow = psola::moveToward (dryNow, t, 0.02);
            else
                dryNow = t;
        }
        else
        {
            dryNow = peakNow < 0.001f ? 0.0 : psola::moveToward (dryNow, 0.0, 0.003);
        }

        // 7. Pure wet voice.
        if (! dryCrossfade)
            return wet;

        // 8. Crossfade to the delayed dry input when nothing audible is shifted.
        if (amount > 6.0f)
        {
            audible = true;
            quiet = 0;
        }
        else if (amount >= 3.0f)
        {
            quiet = 0;
        }
        else if (audible)
        {
            if (quiet++ >= quietLength)
                audible = false;
        }

        const float target = (active && audible && holding) ? 1.0f : 0.0f;
        if (mix < target)
            mix = std::min (mix + fadeStep, target);
        else if (mix > target)
            mix = std::max (mix - fadeStep, target);

        // Fully wet: dry·0 adds nothing (only the sign of a zero result could differ), so the
        // dry read is skipped.
        if (mix == 1.0f)
            return wet;

        const float dry = readInput ((double) readPos + dryNow);
        return wet * mix + dry * (1.0f - mix);
    };

    for (int j = 0; j < n; ++j)
        out[j] = one (source (j));
    lowpassState = smoothed;
    peak = peakNow;
    heldPeriod = held;
    period = periodOut;
    wetMix = mix;
    havePeriod = holding;
    shifting = audible;
    holdCounter = holdCount;
    quietCounter = quiet;
    dryDelay = dryNow;
}
} // namespace vocaldsp
