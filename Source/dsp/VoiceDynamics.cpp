#include "dsp/VoiceDynamics.h"
#include "dsp/DecibelRuns.h"
#include "dsp/SimdClones.h"

namespace vocaldsp
{
using dynamics::onePole;

//==============================================================================
void VoiceGate::prepare (double sampleRate)
{
    const double fs = dynamics::workingRate (sampleRate);
    gateSampleRate = fs;
    gateEnvAttack = onePole (0.002, fs);
    gateEnvRelease = onePole (0.040, fs);
    gateOpenCoeff = onePole (0.0015, fs);
    gateCloseCoeff = onePole (0.140, fs);
    gateHoldSamples = static_cast<std::int32_t> (0.07 * fs);
    gateEnv = 0.0f;
    gateGain = 1.0f;
    gateOpen = true;
    gateHoldCounter = 0;
}

void VoiceGate::setupFrom (float thresholdDb, float rangeDb) noexcept
{
    if (! (thresholdDb == gateOpenDb))
    {
        gateOpenBounds = dynamics::LevelBounds::of (thresholdDb);
        gateCloseBounds = dynamics::LevelBounds::of (thresholdDb - 4.0f);
    }
    gateOpenDb = thresholdDb;
    gateCloseDb = thresholdDb - 4.0f;
    const float r = std::min (rangeDb, 0.0f);
    gateRangeGain = r > -100.0f ? dynamics::dbToGain (r) : 0.0f;
}

//==============================================================================
void VoiceCompressor::prepare (double sampleRate)
{
    const double fs = dynamics::workingRate (sampleRate);
    compSampleRate = fs;
    compLevelAttack = onePole (0.001, fs);
    compLevelRelease = onePole (0.030, fs);
    compGrAttack = onePole (0.005, fs);
    compGrRelease = onePole (0.120, fs);
    compEnv = 0.0f;
    compGrDb = 0.0f;

    compFadeStep = static_cast<float> (1.0 / (switchFadeSeconds * fs));
    compFade = 0.0f;
    compRunning = false;
    compStarted = false;
}

bool VoiceCompressor::setupFrom (float amount, int mode, float thresholdDb, float ratio,
                                 float makeupDb, float makeupLimitDb, bool bypass) noexcept
{
    compRunning = amount > 1.0f && ! bypass;
    if (! compStarted)
    {
        compStarted = true;
        compFade = compRunning ? 1.0f : 0.0f;
    }

    // Switched off, the settings of the last running block stay, so that the
    // fade-out carries on the sound that was there.
    if (! compRunning)
        return false;

    const int m = std::clamp (mode, 0, 3);
    const float amt = amount / 50.0f;
    const float effectiveRatio = std::clamp ((ratio * kModeRatioMul[m] - 1.0f) * amt + 1.0f, 1.0f, 20.0f);
    compThresholdEff = thresholdDb - 4.0f * std::max (amt - 1.0f, 0.0f);
    compKneeFloor = std::pow (10.0f, (compThresholdEff - 3.0f) / 10.0f);
    const float makeup = std::min (std::min (amt, 1.5f) * makeupDb, makeupLimitDb);

    compGrAttack = onePole (kModeAttackMs[m] * 0.001, compSampleRate);
    compGrRelease = onePole (kModeReleaseMs[m] * 0.001, compSampleRate);
    compSlope = 1.0f - 1.0f / std::max (effectiveRatio, 1.0f);
    compMakeupGain = makeup > -100.0f ? dynamics::dbToGain (makeup) : 0.0f;
    return true;
}

ZORVA_SIMD_CLONES
void VoiceCompressor::processBlock (float* y, int n) noexcept
{
    if (y == nullptr || n <= 0)
        return;
    if (! (compRunning && compFade >= 1.0f))
    {
        for (int j = 0; j < n; ++j)
            y[j] = processSample (y[j]);
        return;
    }

    // Each sample gets the arithmetic of processSample; the fade stays at 1. The states
    // run in locals, written back at the end (the sample stores are floats).
    //
    // The level and the reduction glides are recursions, each sample waiting on the one
    // before. They run a piece apart: the loop that follows the level of a piece also
    // glides the reduction of the piece before (whose wanted reduction is known by
    // then), so the two recursions overlap instead of running one after the other.
    constexpr int piece = 64;
    float levels[piece], levelsDb[piece], wantedDb[2][piece], reductionDb[piece], gains[piece];
    float env = compEnv, grDb = compGrDb;
    const float levelAttack = compLevelAttack, levelRelease = compLevelRelease;
    const float grAttack = compGrAttack, grRelease = compGrRelease;
    const float kneeFloor = compKneeFloor, threshold = compThresholdEff, slope = compSlope;
    const float makeup = compMakeupGain;

    // One step of each recursion; each sets its piece's flag.
    const auto levelStep = [&] (const float* x, int j, bool& aboveKnee) noexcept
    {
        const float e = x[j] * x[j];
        env += (e - env) * (e > env ? levelAttack : levelRelease);
        levels[j] = std::max (env, 1.0e-12f);
        aboveKnee |= levels[j] > kneeFloor;
    };
    const auto glideStep = [&] (const float* wanted, int j, bool& reducing) noexcept
    {
        const float w = wanted[j];
        grDb += (w - grDb) * (w > grDb ? grAttack : grRelease);
        reductionDb[j] = grDb;
        reducing |= grDb != 0.0f;
    };
    // The wanted reductions of a piece from its levels; the levels in dB are only used
    // above the knee, so a quiet piece needs none.
    const auto wantedOf = [&] (int m, bool aboveKnee, float* wanted) noexcept
    {
        if (! aboveKnee)
        {
            std::fill (wanted, wanted + m, 0.0f);
            return;
        }
        dynamics::powerDbs (levels, levelsDb, m);
        // Eight samples at a time, both sides of the knee worked out and the one that
        // applies picked, each with the arithmetic of the one-sample form below.
        using dynamics::Floats8;
        const auto wantedFrom = [&] (Floats8 level, Floats8 over) noexcept __attribute__ ((always_inline))
        {
            const Floats8 zero {};
            const Floats8 knee = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;
            const Floats8 inKnee = over > -3.0f ? knee : zero;
            const Floats8 curve = over >= 3.0f ? slope * over : inKnee;
            return level > kneeFloor ? curve : zero;
        };
        int j = 0;
        for (; j + 8 <= m; j += 8)
        {
            const auto w = wantedFrom (dynamics::load8 (levels + j), dynamics::load8 (levelsDb + j) - threshold);
            std::memcpy (wanted + j, &w, sizeof (w));
        }
        for (; j < m; ++j)
        {
            float w = 0.0f;
            if (levels[j] > kneeFloor)
            {
                const float over = levelsDb[j] - threshold;
                if (over >= 3.0f)
                    w = slope * over;
                else if (over > -3.0f)
                    w = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;
            }
            wanted[j] = w;
        }
    };
    // The outputs of a glided piece. No reduction anywhere in it: every gain is exactly 1.
    const auto outputsOf = [&] (float* x, int m, bool reducing) noexcept
    {
        if (reducing)
            dynamics::reductionGains (reductionDb, gains, m);
        else
            std::fill (gains, gains + m, 1.0f);
        for (int j = 0; j < m; ++j)
            x[j] = x[j] * gains[j] * makeup;
    };

    // The first piece's levels alone, then each piece's levels with the glide of the one
    // before, then the last piece's glide alone.
    int previousStart = 0, previousLength = std::min (piece, n), slot = 0;
    {
        bool aboveKnee = false;
        for (int j = 0; j < previousLength; ++j)
            levelStep (y, j, aboveKnee);
        wantedOf (previousLength, aboveKnee, wantedDb[slot]);
    }
    for (int start = previousLength; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);   // never longer than the piece before
        const float* const x = y + start;
        const float* const wanted = wantedDb[slot];
        bool aboveKnee = false, reducing = false;
        for (int j = 0; j < m; ++j)
        {
            levelStep (x, j, aboveKnee);
            glideStep (wanted, j, reducing);
        }
        for (int j = m; j < previousLength; ++j)
            glideStep (wanted, j, reducing);
        outputsOf (y + previousStart, previousLength, reducing);
        slot = 1 - slot;
        wantedOf (m, aboveKnee, wantedDb[slot]);
        previousStart = start;
        previousLength = m;
    }
    {
        bool reducing = false;
        for (int j = 0; j < previousLength; ++j)
            glideStep (wantedDb[slot], j, reducing);
        outputsOf (y + previousStart, previousLength, reducing);
    }
    compEnv = env;
    compGrDb = grDb;
}

//==============================================================================
void VoiceDeEsser::prepare (double sampleRate)
{
    const double fs = dynamics::workingRate (sampleRate);
    deEssSampleRate = fs;

    const double crossover = std::min (0.45 * fs, 4800.0);
    const auto g = static_cast<float> (std::tan (3.14159265358979323846 * crossover / fs));
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;

    deEssEnvAttack = onePole (0.0005, fs);
    deEssEnvRelease = onePole (0.040, fs);
    deEssGainAttack = onePole (0.0003, fs);
    deEssGainRelease = onePole (0.060, fs);

    leftState = {};
    rightState = {};
    deEssEnvHigh = 0.0f;
    deEssEnvFull = 0.0f;
    deEssCurrentDb = 0.0f;
    deEssPeakDb = 0.0f;
}

bool VoiceDeEsser::setupFrom (float amount, bool bypass) noexcept
{
    const float a = std::clamp (amount, 0.0f, 100.0f) / 100.0f;
    deEssMaxDb = 14.0f * a;
    deEssOffsetDb = -8.0f * a - 4.0f;
    deEssOffsetRatio = std::pow (10.0f, deEssOffsetDb / 10.0f);
    deEssPeakDb = 0.0f;
    return ! bypass;
}

ZORVA_SIMD_CLONES
void VoiceDeEsser::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    // One trapezoidal state-variable step: x = hp + k*bp + lp exactly. The
    // coefficients are copies, which no sample store can change.
    const float c1 = a1, c2 = a2, c3 = a3, damping = k;
    const auto split = [c1, c2, c3, damping] (float x, SplitState& s, float& hp, float& bp, float& lp) noexcept
    {
        const float d = x - s.ic2;
        bp = c1 * s.ic1 + c2 * d;
        lp = s.ic2 + c2 * s.ic1 + c3 * d;
        s.ic1 = 2.0f * bp - s.ic1;
        s.ic2 = 2.0f * lp - s.ic2;
        hp = x - damping * bp - lp;
    };

    // Below this a reduction counts as gone (a gain error of about 1e-4).
    constexpr float settledDb = 0.001f;

    float hp, bp, lp;

    if (deEssMaxDb <= 0.0f && deEssCurrentDb < settledDb)
    {
        // Amount 0 and nothing left to release: keep the split running so that a
        // later amount starts from a settled filter; the signal passes unchanged.
        for (int i = 0; i < numSamples; ++i)
            split (left[i], leftState, hp, bp, lp);
        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                split (right[i], rightState, hp, bp, lp);
        deEssCurrentDb = 0.0f;
        return;
    }

    // With the amount at 0 but a reduction still in force, the normal path runs:
    // its wanted reduction is then 0, so the reduction releases smoothly instead
    // of jumping back. The states run in locals, written back at the end: the
    // sample stores are floats, and through the members each sample would wait for
    // the stores of the one before. Each piece runs in two passes: the split, the
    // levels and the wanted reduction of every sample first, then the reduction's
    // glide, then the gains of all of them at once, then the outputs. The logarithms
    // and gains of one sample depend on nothing of another's, so apart they overlap
    // in the processor; each sample gets the arithmetic it had in one loop.
    //
    // The split with the level followers, and the reduction's glide, are recursions.
    // They run a piece apart: the loop that splits a piece and follows its levels also
    // glides the reduction of the piece before, so the recursions overlap.
    SplitState leftNow = leftState, rightNow = rightState;
    float envHigh = deEssEnvHigh, envFull = deEssEnvFull;
    float currentDb = deEssCurrentDb, peakDb = deEssPeakDb;
    constexpr int piece = 64;
    float highPart[2][piece], middlePart[2][piece], lowPart[2][piece], wantedDb[2][piece];
    float reductionDb[piece], gains[piece];
    float highLevels[piece], fullLevels[piece], highDbs[piece], fullDbs[piece];
    const float envAttack = deEssEnvAttack, envRelease = deEssEnvRelease;
    const float gainAttack = deEssGainAttack, gainRelease = deEssGainRelease;
    const float offsetRatio = deEssOffsetRatio, offsetDb = deEssOffsetDb, maxDb = deEssMaxDb;

    // One step of the split and the level followers on sample i of a piece; sets the
    // piece's flag when the high part is within the offset of the whole.
    const auto levelStep = [&] (const float* l, int i, int slot, bool& sibilant) noexcept
    {
        const float x = l[i];
        float hp, bp, lp;
        split (x, leftNow, hp, bp, lp);

        const float hp2 = hp * hp;
        const float x2 = x * x;
        envHigh += (hp2 - envHigh) * (hp2 > envHigh ? envAttack : envRelease);
        envFull += (x2 - envFull) * (x2 > envFull ? envAttack : envRelease);
        const float high = envHigh + 1.0e-12f, full = envFull + 1.0e-12f;
        highLevels[i] = high;
        fullLevels[i] = full;
        sibilant |= high > 1.0e-6f && high > full * offsetRatio;
        highPart[slot][i] = hp;
        middlePart[slot][i] = damping * bp;
        lowPart[slot][i] = lp;
    };
    // One step of the reduction's glide. A reduction below 2e-7 dB (a gain that rounds
    // to 1 in float) counts as none: it becomes 0, sample by sample, so that where a
    // release ends does not depend on how the block is cut.
    const auto glideStep = [&] (const float* wanted, int i, bool& reducing) noexcept
    {
        const float w = wanted[i];
        currentDb += (w - currentDb) * (w > currentDb ? gainAttack : gainRelease);
        currentDb = currentDb < 2.0e-7f ? 0.0f : currentDb;
        peakDb = std::max (peakDb, currentDb);
        reductionDb[i] = currentDb;
        reducing |= currentDb != 0.0f;
    };
    // The wanted reduction is 0 when the high part is below -60 dB or not within the
    // offset of the whole (both tested on the mean squares first); the levels in dB of
    // the others are worked out for the whole piece at once, and not at all for a
    // piece without such a sample (most of a sung voice).
    const auto wantedOf = [&] (int m, bool sibilant, float* wanted) noexcept
    {
        if (! sibilant)
        {
            std::fill (wanted, wanted + m, 0.0f);
            return;
        }
        dynamics::powerDbs (highLevels, highDbs, m);
        dynamics::powerDbs (fullLevels, fullDbs, m);
        for (int i = 0; i < m; ++i)
        {
            float w = 0.0f;
            const float high = highLevels[i], full = fullLevels[i];
            if (high > 1.0e-6f && high > full * offsetRatio)
            {
                const float highDb = highDbs[i];
                if (highDb > -60.0f)
                    w = std::clamp (2.0f * (highDb - fullDbs[i] - offsetDb), 0.0f, maxDb);
            }
            wanted[i] = w;
        }
    };
    // The outputs of a glided piece. No reduction anywhere in it: every gain is exactly 1.
    const auto outputsOf = [&] (int start, int m, int slot, bool reducing) noexcept __attribute__ ((always_inline))
    {
        float* const l = left + start;
        float* const r = right != nullptr ? right + start : nullptr;
        if (! reducing && r == nullptr)
        {
            for (int i = 0; i < m; ++i)
                l[i] = highPart[slot][i] + middlePart[slot][i] + lowPart[slot][i];   // the high part times 1
            return;
        }
        if (reducing)
            dynamics::reductionGains (reductionDb, gains, m);
        else
            std::fill (gains, gains + m, 1.0f);

        float hp, bp, lp;
        for (int i = 0; i < m; ++i)
        {
            const float g = gains[i];
            l[i] = highPart[slot][i] * g + middlePart[slot][i] + lowPart[slot][i];
            if (r != nullptr)
            {
                split (r[i], rightNow, hp, bp, lp);
                r[i] = hp * g + damping * bp + lp;
            }
        }
    };

    // A piece that wants no reduction while none is in force is at rest: its glide would
    // stay at 0, so it is skipped.
    bool wantsReduction[2] = { false, false };
    const auto atRest = [&] (int slot) noexcept { return ! wantsReduction[slot] && currentDb == 0.0f; };

    // The first piece's split alone, then each piece's split with the glide of the one
    // before, then the last piece's glide alone.
    int previousStart = 0, previousLength = std::min (piece, numSamples), slot = 0;
    {
        bool sibilant = false;
        for (int i = 0; i < previousLength; ++i)
            levelStep (left, i, slot, sibilant);
        wantedOf (previousLength, sibilant, wantedDb[slot]);
        wantsReduction[slot] = sibilant;
    }
    for (int start = previousLength; start < numSamples; start += piece)
    {
        const int m = std::min (piece, numSamples - start);   // never longer than the piece before
        const float* const l = left + start;
        const float* const wanted = wantedDb[slot];
        const int next = 1 - slot;
        bool sibilant = false, reducing = false;
        if (atRest (slot))
        {
            for (int i = 0; i < m; ++i)
                levelStep (l, i, next, sibilant);
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                levelStep (l, i, next, sibilant);
                glideStep (wanted, i, reducing);
            }
            for (int i = m; i < previousLength; ++i)
                glideStep (wanted, i, reducing);
        }
        outputsOf (previousStart, previousLength, slot, reducing);
        wantedOf (m, sibilant, wantedDb[next]);
        wantsReduction[next] = sibilant;
        slot = next;
        previousStart = start;
        previousLength = m;
    }
    {
        bool reducing = false;
        if (! atRest (slot))
            for (int i = 0; i < previousLength; ++i)
                glideStep (wantedDb[slot], i, reducing);
        outputsOf (previousStart, previousLength, slot, reducing);
    }
    leftState = leftNow;
    rightState = rightNow;
    deEssEnvHigh = envHigh;
    deEssEnvFull = envFull;
    deEssCurrentDb = currentDb;
    deEssPeakDb = peakDb;
}
} // namespace vocaldsp
