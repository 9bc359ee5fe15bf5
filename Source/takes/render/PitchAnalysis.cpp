#include "takes/render/PitchAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pitchanalysis
{
namespace
{
// The smoothed pitch of a frame is the mean over this many frames on each side (±90 ms).
constexpr int smoothReach = 36;
// The slope of the smoothed pitch is measured over this many frames on each side.
constexpr int slopeReach = 4;
// A frame is stable while the smoothed pitch moves slower than this (semitones per second)
// and the frame lies within maxDeviation semitones of it.
constexpr double maxSlope = 5.0;
constexpr double maxDeviation = 1.0;
// The vibrato's sign follows δ only once it leaves this band (semitones).
constexpr double vibratoHysteresis = 0.05;
// The consonant before a note: audible above this level, at most this many frames (0.25 s).
constexpr double leadInFloorDb = -50.0;
constexpr int leadInMaxFrames = 100;

double midiOf (float hz)
{
    return hz > 0.0f ? 12.0 * std::log2 ((double) hz / 440.0) + 69.0 : 0.0;
}

// Pitch (MIDI; 0 when unvoiced), smoothed pitch and stability of the frames first … last,
// measured with windows bounded by that stretch.
struct Track
{
    std::vector<double> m, smooth;
    std::vector<char> stable;
};

Track trackOf (const std::vector<Frame>& frames, std::int64_t first, std::int64_t last)
{
    const auto n = (size_t) (last - first + 1);
    Track t;
    t.m.resize (n);
    t.smooth.resize (n);
    t.stable.assign (n, 0);

    // Running sums of the voiced pitches and of their count make every window mean O(1).
    std::vector<double> sum (n + 1, 0.0);
    std::vector<std::int64_t> voiced (n + 1, 0);
    for (size_t j = 0; j < n; ++j)
    {
        t.m[j] = midiOf (frames[(size_t) first + j].hz);
        const bool v = t.m[j] > 0.0;
        sum[j + 1] = sum[j] + (v ? t.m[j] : 0.0);
        voiced[j + 1] = voiced[j] + (v ? 1 : 0);
    }

    const auto top = (std::int64_t) n - 1;
    for (std::int64_t j = 0; j <= top; ++j)
    {
        const auto a = std::max<std::int64_t> (0, j - smoothReach);
        const auto b = std::min (top, j + smoothReach);
        const auto c = voiced[(size_t) b + 1] - voiced[(size_t) a];
        t.smooth[(size_t) j] = c > 0 ? (sum[(size_t) b + 1] - sum[(size_t) a]) / (double) c : t.m[(size_t) j];
    }

    for (std::int64_t j = 0; j <= top; ++j)
    {
        const double m = t.m[(size_t) j];
        if (m <= 0.0)
            continue;
        const auto lo = std::max<std::int64_t> (0, j - slopeReach);
        const auto hi = std::min (top, j + slopeReach);
        const bool slow = lo >= hi
                       || std::abs (t.smooth[(size_t) hi] - t.smooth[(size_t) lo]) / ((double) (hi - lo) * frameSeconds) < maxSlope;
        t.stable[(size_t) j] = slow && std::abs (m - t.smooth[(size_t) j]) < maxDeviation ? 1 : 0;
    }
    return t;
}

} // namespace

Note describeNote (const std::vector<Frame>& frames, int firstFrame, int lastFrame, double previousNoteEnd)
{
    const auto count = (std::int64_t) frames.size();
    const std::int64_t top = count < 2 ? 0 : count - 1;
    const std::int64_t first = std::clamp<std::int64_t> (firstFrame, 0, top);
    const std::int64_t last = std::clamp<std::int64_t> (lastFrame, first, top);

    Note note;
    note.start = (double) first * frameSeconds;
    note.end = (double) (last + 1) * frameSeconds;
    note.id = (std::int32_t) std::lround (note.start * 1000.0);
    if (count == 0)
        return note;

    const auto t = trackOf (frames, first, last);
    const auto n = (size_t) (last - first + 1);

    std::vector<size_t> stable;
    for (size_t j = 0; j < n; ++j)
        if (t.stable[j] != 0)
            stable.push_back (j);

    // Centre: the median of the pitches weighted by clarity and amplitude, over the stable
    // frames, or over every voiced frame when none is stable.
    {
        std::vector<std::pair<double, double>> pairs;
        auto add = [&] (size_t j)
        {
            const auto& f = frames[(size_t) first + j];
            const double amplitude = f.levelDb > -100.0f ? std::pow (10.0, (double) f.levelDb / 20.0) : 0.0;
            pairs.emplace_back (t.m[j], std::max ((double) f.clarity, 0.001) * amplitude);
        };
        if (! stable.empty())
            for (auto j : stable)
                add (j);
        else
            for (size_t j = 0; j < n; ++j)
                if (t.m[j] > 0.0)
                    add (j);

        if (! pairs.empty())
        {
            std::sort (pairs.begin(), pairs.end());
            double total = 0.0;
            for (auto& p : pairs)
                total += p.second;
            double running = 0.0;
            for (auto& p : pairs)
            {
                running += p.second;
                if (running >= 0.5 * total)
                {
                    note.centerMidi = (float) p.first;
                    break;
                }
            }
        }
    }

    // Drift and vibrato need at least 10 stable frames.
    const auto c = stable.size();
    if (c >= 10)
    {
        const auto q = c / 5;
        double head = 0.0, tail = 0.0;
        for (size_t i = 0; i < q; ++i)
        {
            head += t.smooth[stable[i]];
            tail += t.smooth[stable[c - q + i]];
        }
        note.driftCents = (float) ((tail - head) * 100.0 / (double) q);

        double squares = 0.0;
        int sign = 0, changes = 0;
        for (auto j : stable)
        {
            const double delta = t.m[j] - t.smooth[j];
            squares += delta * delta;
            const int s = delta > vibratoHysteresis ? 1 : delta < -vibratoHysteresis ? -1 : sign;
            if (sign != 0 && s != 0 && s != sign)
                ++changes;
            sign = s;
        }
        const double depth = std::sqrt (2.0 * squares / (double) c) * 100.0;
        const double rate = changes * 0.5 / ((double) c * frameSeconds);
        note.vibratoCents = (float) depth;
        note.vibratoHz = rate >= 3.0 && rate <= 9.0 && depth >= 8.0 ? (float) rate : 0.0f;
    }

    double power = 0.0;
    for (size_t j = 0; j < n; ++j)
        power += std::pow (10.0, (double) frames[(size_t) first + j].levelDb / 10.0);
    note.levelDb = (float) (10.0 * std::log10 (power / (double) n + 1e-12));

    // The consonant: the audible unvoiced frames just before the note, back to the previous
    // note's end and at most 0.25 s.
    int taken = 0;
    for (auto k = first - 1; k >= 0; --k)
    {
        const auto& f = frames[(size_t) k];
        if (midiOf (f.hz) > 0.0 || ! (f.levelDb > leadInFloorDb) || taken >= leadInMaxFrames
            || (double) k * frameSeconds < previousNoteEnd)
            break;
        ++taken;
    }
    note.leadIn = taken * frameSeconds;
    return note;
}
} // namespace pitchanalysis
