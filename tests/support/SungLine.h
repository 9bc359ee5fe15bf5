#pragma once
// A sung line for the tests that need a voice: notes (MIDI, fractional) held for their
// time, glides between them, vibrato, and a harmonic-rich tone (harmonics 1/k). A note of
// MIDI 0 is a rest; the voice fades out and in over 20 ms around it.
#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvatest
{
struct SungNote
{
    double midi;
    double seconds;
};

inline std::vector<float> sungLine (const std::vector<SungNote>& notes, double rate, double vibratoSemitones = 0.15,
                                    int harmonics = 10, double amp = 0.2)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    double total = 0.0;
    for (auto& n : notes)
        total += n.seconds;
    std::vector<float> x ((size_t) (total * rate));
    const double glideSeconds = 0.06;
    const double fadeStep = 1.0 / (0.02 * rate);
    double phase = 0.0, start = 0.0, level = 0.0;
    size_t note = 0;
    double from = notes[0].midi, to = notes[0].midi;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        while (note + 1 < notes.size() && t >= start + notes[note].seconds)
        {
            start += notes[note++].seconds;
            if (notes[note].midi > 0.0)
            {
                from = to;
                to = notes[note].midi;
            }
        }
        const bool rest = notes[note].midi <= 0.0;
        const double g = rest ? 1.0 : std::min (1.0, (t - start) / glideSeconds);
        const double midi = from + (to - from) * g * g * (3.0 - 2.0 * g)
                          + vibratoSemitones * std::sin (twoPi * 5.5 * t);
        phase += twoPi * 440.0 * std::pow (2.0, (midi - 69.0) / 12.0) / rate;
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            v += std::sin (k * phase + 0.3 * k) / k;
        level = std::clamp ((rest ? 0.0 : 1.0), level - fadeStep, level + fadeStep);
        x[i] = (float) (amp * level * v);
    }
    return x;
}
}
