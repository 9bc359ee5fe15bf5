#include "dsp/VoiceRange.h"

#include <algorithm>
#include <cmath>

namespace vocaldsp::voicerange
{
float costOf (const Voice& voice, Range song, int shift, Source source, float* out)
{
    const float songMid = (song.low + song.high) * 0.5f;
    const float comfortMid = (voice.comfort.low + voice.comfort.high) * 0.5f;
    const float s = (float) shift;

    // A range the singer really sings stays in its octave; a melody or key range may
    // be sung an octave or two away at almost no cost.
    const int placements[] = { 0, -12, 12, -24, 24 };
    const int count = source == sungOverSong ? 3 : 5;

    float best = 1e9f, bestOver = 0.0f;
    for (int p = 0; p < count; ++p)
    {
        const int o = placements[p];
        const float lo = song.low + s + (float) o, hi = song.high + s + (float) o;
        const float rangeExcess = std::max (hi - voice.range.high, 0.0f) + std::max (voice.range.low - lo, 0.0f);
        const float comfortExcess = std::max (hi - voice.comfort.high, 0.0f) + std::max (voice.comfort.low - lo, 0.0f);
        const float over = 2.0f * rangeExcess + comfortExcess;
        const float penalty = o == 0 ? 0.0f : (o == 12 || o == -12) ? (source == sungOverSong ? 4.0f : 0.1f) : 0.2f;
        const float cost = 0.04f * std::abs (songMid + s + (float) o - comfortMid) + over + penalty;
        if (cost < best)
        {
            best = cost;
            bestOver = over;
        }
    }
    if (out != nullptr)
        *out = bestOver;
    return 0.12f * std::abs (s) + best;
}
}
