/*
 * Builds notes from a stream of pitch chunks and scores them phrase by phrase. Voiced chunks
 * gather in working lists until a pitch jump, a great length or a short silence closes the note,
 * which reduces them to medians, spreads and a beat position. A longer silence closes the phrase:
 * its notes are scored against the mask and tuning stored with each, and the result becomes an
 * event. The smoothing and trimming windows are converted to chunks with the latest chunk length.
 */
#include "dsp/SingScore.h"

#include <algorithm>
#include <cmath>

namespace vocaldsp
{
// Takes a copy because nth_element reorders it. An even count yields the upper of the two middle
// values: 1, 2, 3, 4 gives 3.
float SingScore::median (std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

// Falls in a straight line between the two limits: 35 cents on the range 10 to 60 gives 50 points.
float SingScore::points (float cents, PointsRange range) noexcept
{
    return std::clamp ((1.0f - (cents - range.full) / (range.zero - range.full)) * 100.0f, 0.0f, 100.0f);
}

// Searches an octave either side of the rounded pitch, so even a mask of one note has a candidate.
// In C major 61.2 goes to 62 (0.8 away), not 60 (1.2 away); on a tie the lower note wins, as it is
// met first.
int SingScore::targetNote (float u, int mask) noexcept
{
    const int rounded = (int) std::round (u);
    if (mask < 0 || (mask & 0x0FFF) == 0)
        return rounded;
    int best = rounded;
    float bestDistance = 1e9f;
    for (int i = rounded - 12; i <= rounded + 12; ++i)
    {
        if ((mask & (1 << (((i % 12) + 12) % 12))) == 0)
            continue;
        const float distance = std::abs ((float) i - u);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void SingScore::pushEvent (const Event& event)
{
    events.push_back (event);
    if ((int) events.size() > maxEvents)
        events.erase (events.begin());
}

std::vector<float> SingScore::smoothed (const std::vector<float>& list) const
{
    const int n = (int) list.size();
    std::vector<float> result ((size_t) n);
    // At 5 ms chunks this is 15 on each side; near the ends of the list the window shrinks and the
    // sum is divided by what it holds.
    const int w = std::max (1, (int) std::round (0.075 / chunkSeconds));
    for (int j = 0; j < n; ++j)
    {
        const int from = std::max (0, j - w), to = std::min (n - 1, j + w);
        double sum = 0.0;
        for (int i = from; i <= to; ++i)
            sum += list[(size_t) i];
        result[(size_t) j] = (float) (sum / (to - from + 1));
    }
    return result;
}

void SingScore::addBlock (float sungNote, float correctedNote, float levelDb, float seconds, bool musicPresent)
{
    // Written as a negation so that NaN is turned away along with zero and negative durations.
    if (! (seconds > 0.0f))
        return;
    chunkSeconds = seconds;
    clock += seconds;
    if (musicPresent)
        musicTime += seconds;

    if (sungNote > 0.0f)
    {
        unvoicedTime = 0.0f;
        if (! notePitches.empty())
        {
            // Comparing with the mean of the last eight chunks lets a slow drift continue the
            // note. A chunk that jumps opens the next note itself, since closing empties the
            // lists.
            const size_t count = std::min<size_t> (8, notePitches.size());
            float mean = 0.0f;
            for (size_t i = notePitches.size() - count; i < notePitches.size(); ++i)
                mean += notePitches[i];
            mean /= (float) count;
            if (std::abs (sungNote - mean) > 0.7f || noteDuration > 30.0f)
                closeNote();
        }
        if (notePitches.empty())
        {
            // The clock already includes this chunk, so its length comes off to give the onset.
            noteStart = clock - seconds;
            noteSongTime = songClockValid ? (float) (noteStart + songOffset) : -1.0f;
        }
        notePitches.push_back (sungNote);
        noteCorrected.push_back (correctedNote > 0.0f ? correctedNote : sungNote);
        noteLevels.push_back (levelDb);
        noteDuration += seconds;
        voicedTime += seconds;

        // Retried on each further voiced chunk until it succeeds, then blocked until the note
        // closes. Besides being in tune, the note may lie at most half a semitone below a low
        // quantile of the closed notes: with five notes, index 1, the second lowest.
        if (! longNoteShouted && noteDuration >= 1.5f && notes.size() >= 5)
        {
            const float m = median (notePitches);
            const float u = m - tuningCents / 100.0f;
            const int target = targetNote (u, noteMask);
            if (std::abs (u - (float) target) * 100.0f <= 30.0f)
            {
                std::vector<float> pitches;
                pitches.reserve (notes.size());
                for (const auto& note : notes)
                    pitches.push_back (note.pitch);
                const auto q = pitches.begin() + (std::ptrdiff_t) ((2 * pitches.size()) / 10);
                std::nth_element (pitches.begin(), q, pitches.end());
                if (m >= *q - 0.5f)
                {
                    longNoteShouted = true;
                    Event event;
                    event.kind = 1;
                    event.time = clock;
                    event.pitch = u;
                    pushEvent (event);
                }
            }
        }
        return;
    }

    unvoicedTime += seconds;
    // A shorter dropout leaves the note open, and its silent time is not added to the note's
    // duration.
    if (unvoicedTime >= 0.04f)
    {
        if (! notePitches.empty())
            closeNote();
        // Set after closeNote, which clears it, so the next note is known to follow a pause.
        phraseGap = true;
    }
    if (unvoicedTime >= 0.35f)
        closePhrase();
}

// Standard deviation in cents of the smoothed pitch, so fast wobble counts little. The start and
// end of the note are left out when more than eight chunks remain, which keeps slides in and out
// from counting as unsteadiness.
float SingScore::spreadOf (const std::vector<float>& list) const
{
    const auto s = smoothed (list);
    const int count = (int) s.size();
    const int a = (int) (0.08f / chunkSeconds), b = (int) (0.05f / chunkSeconds);
    int from = 0, to = count;
    if (a + b + 8 < count)
    {
        from = a;
        to = count - b;
    }
    if (to <= from)
        return 0.0f;
    double mean = 0.0;
    for (int i = from; i < to; ++i)
        mean += s[(size_t) i];
    mean /= (to - from);
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (s[(size_t) i] - mean) * (s[(size_t) i] - mean);
    return (float) (std::sqrt (sum / (to - from)) * 100.0);
}

bool SingScore::vibratoOf() const
{
    if (noteDuration < 0.6f)
        return false;
    const int count = (int) notePitches.size();
    const int from = (int) (0.1f / chunkSeconds), to = count - (int) (0.05f / chunkSeconds);
    if (to - from < 16)
        return false;
    const auto s = smoothed (notePitches);
    int lastSign = 0, crossings = 0;
    double sumSquares = 0.0;
    for (int i = from; i < to; ++i)
    {
        const float d = (notePitches[(size_t) i] - s[(size_t) i]) * 100.0f;
        sumSquares += (double) d * d;
        // Deviations within 3 cents take no side, so jitter around the smoothed curve adds no
        // crossings.
        const int sign = d < -3.0f ? -1 : d > 3.0f ? 1 : 0;
        if (sign != 0)
        {
            if (lastSign != 0 && sign != lastSign)
                ++crossings;
            lastSign = sign;
        }
    }
    // Two crossings make one cycle: 10 in one second are 5 Hz. The RMS times 1.414 is the peak
    // deviation of a sine.
    const double rate = crossings * 0.5 / (chunkSeconds * (to - from));
    const double depth = std::sqrt (sumSquares / (to - from)) * 1.414;
    return rate >= 4.0 && rate <= 8.0 && depth >= 15.0 && depth <= 150.0;
}

void SingScore::closeNote()
{
    if (noteDuration >= 0.12f && ! notePitches.empty())
    {
        Note note;
        note.start = noteStart;
        note.duration = noteDuration;
        note.pitch = median (notePitches);
        note.correctedPitch = median (noteCorrected);
        note.pitchSpread = spreadOf (notePitches);
        note.correctedSpread = spreadOf (noteCorrected);
        note.vibrato = vibratoOf();
        double level = 0.0;
        for (float l : noteLevels)
            level += l;
        note.levelDb = (float) (level / (double) noteLevels.size());
        note.noteMask = noteMask;
        note.tuningCents = tuningCents;
        note.beatPhase = -1.0f;
        if ((noteDuration >= 0.25f || phraseGap) && beatPeriod > 0.0 && beatConfidence >= 0.35f)
        {
            // Beats longer than 0.7 s are split in four, others in two, so periods of 0.5 s and 1
            // s both give a 0.25 s step. An onset 0.3 s after the reference is 1.2 steps, phase
            // 0.2; floor keeps onsets before the reference positive too.
            const double step = beatPeriod <= 0.7 ? beatPeriod / 2.0 : beatPeriod / 4.0;
            const double x = (noteStart - beatReference) / step;
            note.beatPhase = (float) (x - std::floor (x));
        }
        note.songTime = noteSongTime;
        note.songPitch = note.pitch - (float) transpose;
        notes.push_back (note);
    }
    phraseGap = false;
    notePitches.clear();
    noteCorrected.clear();
    noteLevels.clear();
    noteDuration = 0.0f;
    longNoteShouted = false;
}

void SingScore::closePhrase()
{
    if (phraseStart >= notes.size())
        return;
    const int s = std::clamp (strictness, 0, 2);
    double scoreSum = 0.0, levelSum = 0.0, durationSum = 0.0;
    for (size_t i = phraseStart; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        const float u = note.pitch - note.tuningCents / 100.0f;
        const float dev = std::abs (u - (float) targetNote (u, note.noteMask)) * 100.0f;
        const float P = points (dev, pitchPoints[s]);
        // Steadiness is scaled by pitch points, so a steady wrong note earns little. At normal
        // strictness, 20 cents off gives P = 80; a spread of 34 cents gives 50, so Q = 40 and the
        // note scores 56 + 12 = 68.
        const float Q = note.duration >= 0.3f ? points (note.pitchSpread, steadyPoints[s]) * P / 100.0f : P;
        const float noteScore = 0.7f * P + 0.3f * Q;
        scoreSum += (double) noteScore * note.duration;
        levelSum += (double) note.levelDb * note.duration;
        durationSum += note.duration;
    }
    // Moved on before the length check, so notes of a phrase under half a second are used up
    // without an event or a change to the streak.
    phraseStart = notes.size();
    if (durationSum < 0.5)
        return;

    const float score = (float) (scoreSum / durationSum);
    const int grade = gradeFor (score);
    streak = grade >= 2 ? streak + 1 : 0;
    bestStreak = std::max (bestStreak, streak);
    ++gradeCounts[grade];
    Event event;
    event.kind = 0;
    event.time = clock;
    event.grade = grade;
    event.score = score;
    event.streak = streak;
    pushEvent (event);
    phraseLevels.push_back ((float) (levelSum / durationSum));
}
} // namespace vocaldsp
