// The evaluation of the live scorer's material: the total, the grade, the six
// criteria and the note facts that every score view shows, and the comparison with a
// song's reference melody.
#include "dsp/SingScore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vocaldsp
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// The allowed note nearest to x: a negative mask allows the rounded note only; a mask
// without any of its low 12 bits allows every note. Ties go to the lower note.
int nearestAllowed (float x, int mask) noexcept
{
    const int r = (int) std::round (x);
    if (mask < 0)
        return r;
    // Bit n allows the notes whose remainder modulo 12 is n; higher bits are ignored.
    const int bits = (mask & 0x0FFF) == 0 ? 0x0FFF : (mask & 0x0FFF);
    int best = r;
    float bestDistance = std::numeric_limits<float>::infinity();
    // An octave each way covers all twelve remainders, so at least one allowed note is always met.
    for (int j = r - 12; j <= r + 12; ++j)
    {
        // The remainder of a negative j is negative in C++, so 12 is added first: -1 maps to bit
        // 11.
        if ((bits & (1 << (((j % 12) + 12) % 12))) == 0)
            continue;
        const float distance = std::abs (x - (float) j);
        // Strictly less, with j rising, is what gives ties to the lower note: 60.5 keeps 60 when
        // 60 and 61 are both allowed.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = j;
        }
    }
    return best;
}

// A grid index from a position in cells, kept inside [low, high] before it becomes an int.
int cellIndex (double cells, double low, double high) noexcept
{
    // std::clamp would hand NaN on, and casting that to int is undefined.
    if (std::isnan (cells))
        return (int) low;
    return (int) std::clamp (cells, low, high);
}
}

int SingScore::gradeForTotal (float total) noexcept
{
    // Each bound belongs to the higher grade: 88.0 gives 3, 87.9 gives 2.
    return total >= 97.0f ? 5 : total >= 93.0f ? 4 : total >= 88.0f ? 3 : total >= 78.0f ? 2 : total >= 65.0f ? 1 : 0;
}

// Rebuilds the whole result from the stored notes on each call. With final set, notes without a
// key of their own are judged by the key known now, and the melody comparison skips its cache.
// Counts and times are filled in even when there are no notes.
SingScore::Result SingScore::evaluate (bool final) const
{
    Result r;
    r.hasKey = noteMask >= 0;
    for (int i = 0; i < 4; ++i)
    {
        r.phraseCounts[i] = gradeCounts[i];
        r.phrases += gradeCounts[i];
    }
    r.bestCombo = bestStreak;
    r.voicedSeconds = voicedTime;
    r.musicSeconds = musicTime;
    r.notes = (int) notes.size();
    if (notes.empty())
        return r;

    const int s = std::clamp (strictness, 0, 2);
    double noteTime = 0.0, pitchSum = 0.0, tunedPitchSum = 0.0;
    double inTuneTime = 0.0, offKeyTime = 0.0, offsetSum = 0.0, offsetWeight = 0.0;
    double steadySum = 0.0, tunedSteadySum = 0.0, steadyWeight = 0.0;
    int longNotes = 0;

    for (const auto& note : notes)
    {
        const double d = note.duration;
        int mask = note.noteMask;
        float tuning = note.tuningCents;
        if (final && mask < 0)
        {
            mask = noteMask;
            tuning = tuningCents;
        }
        // Tuning is in cents and pitch in semitones: 60.30 with a tuning of 20 becomes 60.10,
        // which is 10 cents from note 60.
        const float x = note.pitch - tuning / 100.0f;
        const float y = note.correctedPitch - tuning / 100.0f;
        const int nearest = nearestAllowed (x, mask);
        const float dev = std::abs (x - (float) nearest) * 100.0f;
        // The corrected pitch is measured against its own nearest note, which may differ from the
        // sung one.
        const float tdev = std::abs (y - (float) nearestAllowed (y, mask)) * 100.0f;
        const float pts = points (dev, pitchPoints[s]);
        const float tpts = points (tdev, pitchPoints[s]);

        // A note between 35 and 50 cents off counts as neither in tune nor off key.
        if (dev >= 50.0f)
            offKeyTime += d;
        if (dev <= 35.0f)
            inTuneTime += d;
        // The mean offset keeps its sign, so sharp and flat notes cancel out. Notes further than
        // 60 cents off are left out, since they would bend the average.
        if (dev <= 60.0f)
        {
            offsetSum += (double) (x - (float) nearest) * 100.0 * d;
            offsetWeight += d;
        }
        // Steadiness is scaled by the pitch points but weighted by duration alone, so a steady
        // wrong note still costs: 90 for steadiness with 50 for pitch counts as 45.
        if (d >= 0.3)
        {
            const float steady = points (note.pitchSpread, steadyPoints[s]);
            const float tunedSteady = points (note.correctedSpread, steadyPoints[s]);
            steadySum += steady * d * pts / 100.0;
            tunedSteadySum += tunedSteady * d * tpts / 100.0;
            steadyWeight += d;
            if (dev <= 35.0f && x > r.highestNote)
                r.highestNote = x;
        }
        if (d >= 0.6)
        {
            ++longNotes;
            r.vibratoNotes += note.vibrato ? 1 : 0;
        }
        noteTime += d;
        pitchSum += pts * d;
        tunedPitchSum += tpts * d;
        r.longestNote = std::max (r.longestNote, note.duration);
    }

    if (noteTime > 0.0)
    {
        r.inTuneShare = (float) (inTuneTime / noteTime);
        r.offKeyShare = (float) (offKeyTime / noteTime);
        r.meanOffsetCents = offsetWeight > 0.0 ? (float) (offsetSum / offsetWeight) : 0.0f;

        r.pitch = (float) (pitchSum / noteTime);
        // Without a note of 0.3 s or more there is nothing to judge steadiness by, so the pitch
        // score stands in.
        r.stability = steadyWeight > 0.0 ? (float) (steadySum / steadyWeight) : r.pitch;
        const float tunedPitch = (float) (tunedPitchSum / noteTime);
        const float tunedStability = steadyWeight > 0.0 ? (float) (tunedSteadySum / steadyWeight) : tunedPitch;

        float base = 70.0f;
        // Full marks need vibrato on 40% of the long notes: 1 in 5 gives 55 + 30 * 0.5 = 70, the
        // same as the neutral value for fewer than two long notes.
        if (longNotes >= 2)
            base = 55.0f + 30.0f * std::min (1.0f, ((float) r.vibratoNotes / (float) longNotes) / 0.4f);
        float dynamics = 7.5f;
        if (phraseLevels.size() >= 3)
        {
            double mean = 0.0;
            for (float level : phraseLevels)
                mean += level;
            mean /= (double) phraseLevels.size();
            double variance = 0.0;
            for (float level : phraseLevels)
                variance += ((double) level - mean) * ((double) level - mean);
            const double spread = std::sqrt (variance / (double) phraseLevels.size());
            // A spread of 0.5 or less earns 0 and 3.0 or more earns 15; 1.75 gives 7.5, the value
            // also used with fewer than three phrases.
            dynamics = 15.0f * (float) std::clamp ((spread - 0.5) / 2.5, 0.0, 1.0);
        }
        r.expression = std::min (100.0f, base + dynamics);

        double sinSum = 0.0, cosSum = 0.0;
        for (const auto& note : notes)
            if (note.beatPhase >= 0.0f)
            {
                ++r.timedNotes;
                // Phases wrap at 1, so they are averaged as angles: 0.95 and 0.05 average to 0,
                // not 0.5. Negative phases mark notes without a beat and are skipped.
                sinSum += std::sin (twoPi * note.beatPhase);
                cosSum += std::cos (twoPi * note.beatPhase);
            }
        if (r.timedNotes >= 12)
        {
            // Each note is measured from the singer's own mean phase, so a constant lag costs
            // nothing and only the scatter counts.
            const double mean = std::atan2 (sinSum, cosSum) / twoPi;
            double sum = 0.0;
            for (const auto& note : notes)
                if (note.beatPhase >= 0.0f)
                {
                    const double off = note.beatPhase - mean;
                    // Subtracting the rounded value takes the short way round the beat: phase 0.95
                    // against a mean of 0.05 gives 0.1, not 0.9.
                    sum += points ((float) std::abs (off - std::round (off)), timingPoints[s]);
                }
            r.timing = (float) (sum / r.timedNotes);
            r.tempo = beatPeriod > 0.0 ? (float) (60.0 / beatPeriod) : 0.0f;
        }

        const auto melody = melodyScore (final);
        r.melody = melody.first;
        r.melodyCoverage = melody.first < 0.0f ? 0.0f : melody.second;

        // Singing during 35% of the music is full coverage: 30 s in 120 s gives about 71. Under 10
        // s of music it counts as 100.
        r.coverage = musicTime >= 10.0f ? std::min (100.0f, (voicedTime / musicTime) * 100.0f / 0.35f) : 100.0f;

        // Reads expression, coverage, timing and melody through the reference, so they must be set
        // before the first call. A negative timing or melody drops out together with its weight;
        // dividing by the remaining weight, from 0.9 to 1.2, keeps the total on the same scale.
        auto totalOf = [&r] (float pitch, float stability)
        {
            double sum = 0.4 * pitch + 0.2 * stability + 0.15 * r.expression + 0.15 * r.coverage;
            double weight = 0.9;
            if (r.timing >= 0.0f)
            {
                sum += 0.1 * r.timing;
                weight += 0.1;
            }
            if (r.melody >= 0.0f)
            {
                sum += 0.2 * r.melody;
                weight += 0.2;
            }
            return (float) (sum / weight);
        };
        r.total = totalOf (r.pitch, r.stability);
        // Only pitch and stability differ from the line above, so the gap between the totals comes
        // from pitch correction alone.
        r.tunedTotal = totalOf (tunedPitch, tunedStability);
        r.grade = gradeForTotal (r.total);
    }

    r.valid = r.notes >= 10 && voicedTime >= 8.0f;
    return r;
}

// Lays the reference and the singing on one time grid, finds the best shift and octave, then
// scores the overlap. Returns the score and the share of the reference that was sung; a score of
// -1 means no comparison was possible.
std::pair<float, float> SingScore::melodyScore (bool fresh) const
{
    if (referenceNotes.empty() || songFirst < 0.0)
        return { -1.0f, 0.0f };
    // The cache holds as long as no note is added; refusals are remembered too.
    if (! fresh && melodyCache.valid && melodyCache.noteCount == (int) notes.size())
        return { melodyCache.score, melodyCache.coverage };

    auto remember = [this] (float score, float coverage)
    {
        melodyCache.noteCount = (int) notes.size();
        melodyCache.valid = true;
        melodyCache.score = score;
        melodyCache.coverage = coverage;
        return std::pair<float, float> { score, coverage };
    };

    const double cell = melodyCellSeconds;
    const double span = std::floor ((songLast - songFirst) / cell);
    // Written as a negation so that NaN is refused as well, before the cast to int.
    if (! (span >= 1.0) || span > (double) maxMelodyCells)
        return remember (-1.0f, 0.0f);
    const int n = (int) span;

    std::vector<float> reference ((size_t) n, 0.0f);
    for (const auto& ref : referenceNotes)
    {
        // A note fills the grid points it covers: from 1.2 to 3.7 cells it fills 2 and 3. Zero
        // stays for silence.
        const int from = cellIndex (std::ceil ((ref.start - songFirst) / cell), 0.0, (double) n);
        const int to = cellIndex (std::floor ((ref.start + ref.duration - songFirst) / cell), -1.0, (double) (n - 1));
        for (int c = from; c <= to; ++c)
            reference[(size_t) c] = ref.pitch;
    }

    // Twelve spare cells on each side let c + lag + 12 stay in range for every lag from -12 to 12.
    const int sungSize = n + 24;
    std::vector<float> sung ((size_t) sungSize, 0.0f);
    for (const auto& note : notes)
    {
        if (note.songTime < 0.0f)
            continue;
        const int from = cellIndex (std::ceil ((note.songTime - songFirst) / cell), -12.0, (double) n + 12.0) + 12;
        const int to = cellIndex (std::floor ((note.songTime + note.duration - songFirst) / cell) + 12.0, -1.0, (double) (sungSize - 1));
        for (int c = from; c <= to; ++c)
            sung[(size_t) c] = note.songPitch;
    }

    int voiced = 0;
    for (float p : reference)
        voiced += p > 0.0f ? 1 : 0;
    if ((double) voiced * cell < 5.0)
        return remember (-1.0f, 0.0f);

    int bestCount = -1, bestLag = 0, bestOctave = 0;
    for (int octave : { -12, 0, 12 })
        for (int lag = -12; lag <= 12; ++lag)
        {
            int count = 0;
            for (int c = 0; c < n; ++c)
            {
                const float ref = reference[(size_t) c];
                const float got = sung[(size_t) (c + lag + 12)];
                if (ref > 0.0f && got > 0.0f && std::abs (got - ref - (float) octave) <= 1.0f)
                    ++count;
            }
            // On equal counts the smaller shift wins, so with no match at all lag and octave end
            // at 0.
            const bool better = count > bestCount
                             || (count == bestCount && std::abs (lag) + std::abs (octave) < std::abs (bestLag) + std::abs (bestOctave));
            if (better)
            {
                bestCount = count;
                bestLag = lag;
                bestOctave = octave;
            }
        }

    const int s = std::clamp (strictness, 0, 2);
    int matched = 0;
    double pointSum = 0.0;
    for (int c = 0; c < n; ++c)
    {
        const float ref = reference[(size_t) c];
        const float got = sung[(size_t) (c + bestLag + 12)];
        if (ref > 0.0f && got > 0.0f)
        {
            ++matched;
            pointSum += points (std::abs (got - ref - (float) bestOctave), melodyPoints[s]);
        }
    }
    const float coverage = (float) matched / (float) voiced;
    // Too little overlap scores 0, not -1, so a reference that was hardly sung still weighs on the
    // total.
    const float meanPoints = matched < 20 ? 0.0f : (float) (pointSum / matched);
    // Coverage of 0.7 or more takes nothing off: 0.35 with 90 mean points gives 0.8 * 90 = 72.
    return remember ((0.6f + 0.4f * std::min (1.0f, coverage / 0.7f)) * meanPoints, coverage);
}
}
