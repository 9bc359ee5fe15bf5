// Tempo and beat phase from taps, or from the rises of the backing music's level: an
// onset history at 30 frames a second, its autocorrelation over the lags of 200 to 69
// beats a minute once a second, and the phase where the onsets line up best.
#include "camera/Stage.h"
#include <algorithm>
#include <cmath>

namespace zvcam::stage
{
float BeatClock::tempo() const
{
    return useMusic && locked && musicBpm > 0.0f ? musicBpm : bpm;
}

double BeatClock::beatPosition (double t) const
{
    return (double) tempo() * (t - anchor) / 60.0;
}

void BeatClock::tap (double t)
{
    if (! taps.empty() && t - taps.back() > 2.0)
        taps.clear();   // a new series
    taps.push_back (t);
    if (taps.size() == 6)
        taps.erase (taps.begin());
    if (taps.size() < 2)
        return;
    const double interval = (taps.back() - taps.front()) / (double) (taps.size() - 1);
    if (interval > 0.2)
        bpm = std::clamp ((float) (60.0 / interval), 40.0f, 220.0f);
    anchor = t;   // the beat falls on the last tap
}

void BeatClock::feedLevel (double t, float level)
{
    const auto f = (int64_t) std::floor (30.0 * t);
    const float rise = level - lastLevel;
    averageLevel += (level - averageLevel) * 0.05f;
    lastLevel = level;
    if (level > 0.02f && rise > 0.0f)
        lastRise = t;
    const float onset = std::max (rise, 0.0f);

    if (lastFrame < 0 || f - lastFrame >= 61)
    {
        onsets.assign (1, onset);   // a gap of over 2 s starts the history again
        historyStart = t;
    }
    else if (f == lastFrame)
    {
        onsets.back() = std::max (onsets.back(), onset);
    }
    else if (f > lastFrame)
    {
        onsets.insert (onsets.end(), (size_t) (f - lastFrame - 1), 0.0f);
        onsets.push_back (onset);
    }
    lastFrame = std::max (lastFrame, f);
    while (onsets.size() > 300)
        onsets.pop_front();

    if (t - lastRise > 4.0)
        locked = false;   // the music stopped or is silent

    if (t < nextAnalysis)
        return;
    nextAnalysis = t + 1.0;
    const int n = (int) onsets.size();
    if (n < 150)
        return;

    std::vector<float> x (onsets.begin(), onsets.end());
    float sum = 0.0f;
    for (float v : x)
        sum += v;
    const float mean = sum / (float) n;
    double power = 0.0;
    for (auto& v : x)
    {
        v -= mean;
        power += (double) v * v;
    }
    const double variance = power / n;
    if (variance <= 1e-9)
        return;

    std::array<double, 28> r {};
    for (int j = 10; j <= 27; ++j)
    {
        double acc = 0.0;
        for (int i = 0; i + j < n; ++i)
            acc += (double) x[(size_t) i] * x[(size_t) (i + j)];
        r[(size_t) j] = acc / (n - j);
    }
    int best = 11;
    double candidates = 0.0;
    for (int j = 11; j <= 26; ++j)
    {
        candidates += r[(size_t) j];
        if (r[(size_t) j] > r[(size_t) best])
            best = j;
    }
    // The peak must stand 60 % above the candidates' mean.
    if (r[(size_t) best] / variance < 0.2 || r[(size_t) best] < candidates * 0.0625 * 1.6 + 1e-12)
    {
        locked = false;
        return;
    }

    const double a = r[(size_t) best - 1] - 2.0 * r[(size_t) best] + r[(size_t) best + 1];
    const double offset = std::abs (a) > 1e-12 ? std::clamp ((r[(size_t) best - 1] - r[(size_t) best + 1]) * 0.5 / a, -0.5, 0.5) : 0.0;
    const double lag = best + offset;
    float detected = (float) (1800.0 / lag);
    if (locked && std::abs (detected - musicBpm) < 6.0f)
        detected = musicBpm + (detected - musicBpm) * 0.3f;   // smoothed while locked; a jump is taken at once
    musicBpm = detected;

    // The phase: the offset from the newest entry where the raw onsets, one beat apart,
    // add up the most.
    const int beatFrames = (int) std::lround (lag);
    int phase = 0;
    double bestSum = -1e30;
    for (int p = 0; p < beatFrames; ++p)
    {
        double s = 0.0;
        for (int i = n - 1 - p; i >= 0; i -= beatFrames)
            s += onsets[(size_t) i];
        if (s > bestSum)
        {
            bestSum = s;
            phase = p;
        }
    }
    anchor = (double) lastFrame / 30.0 - phase / 30.0;
    locked = true;
}
}
