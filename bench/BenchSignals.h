#pragma once
// Shared synthetic input for the benchmarks: a sung voice, i.e. a harmonic-rich
// tone with vibrato, glides between notes, phrases with breaths between them,
// and a little breath noise. Deterministic for a given seed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench
{
inline std::vector<float> sungVoice (double sampleRate, double seconds, std::uint32_t seed = 1)
{
    constexpr double twoPi = 6.283185307179586;
    constexpr int harmonics = 24;
    static const double melody[] = { 57, 60, 62, 64, 62, 60, 59, 57, 55, 57, 60, 64, 67, 65, 64, 62 };
    constexpr int melodyLength = (int) (sizeof (melody) / sizeof (melody[0]));
    const double noteSeconds = 0.6;     // one note of the melody
    const double glideSeconds = 0.08;   // glide into each note
    const double phraseSeconds = 4.0;   // a phrase, ending in a short breath

    const auto count = (std::size_t) std::llround (sampleRate * seconds);
    std::vector<float> out (count);
    std::uint32_t noise = seed * 2654435761u + 12345u;
    double phase = 0.0, vibratoPhase = 0.0;

    for (std::size_t k = 0; k < count; ++k)
    {
        const double t = (double) k / sampleRate;
        const int note = (int) (t / noteSeconds);
        const double intoNote = t - note * noteSeconds;
        const double from = melody[(note + melodyLength - 1) % melodyLength];
        const double to = melody[note % melodyLength];
        const double glide = std::min (1.0, intoNote / glideSeconds);
        const double midi = from + (to - from) * (glide * glide * (3.0 - 2.0 * glide));

        vibratoPhase += twoPi * 5.5 / sampleRate;
        const double vibratoDepth = 0.35 * std::min (1.0, intoNote / 0.3);   // semitones, growing into the note
        const double hz = 440.0 * std::pow (2.0, (midi + vibratoDepth * std::sin (vibratoPhase) - 69.0) / 12.0);
        phase += twoPi * hz / sampleRate;
        if (phase > twoPi)
            phase -= twoPi;

        // Harmonics fall off at 6 dB per octave, with a formant bump near 1 kHz and 2.8 kHz.
        double tone = 0.0;
        for (int h = 1; h <= harmonics; ++h)
        {
            const double f = hz * h;
            if (f > 0.45 * sampleRate)
                break;
            const double formant = 1.0 + 2.0 * std::exp (-std::pow ((f - 1000.0) / 400.0, 2.0))
                                 + 1.5 * std::exp (-std::pow ((f - 2800.0) / 500.0, 2.0));
            tone += formant / h * std::sin (h * phase);
        }

        // Phrase envelope: swell in, sustain, fade into a 0.4 s breath.
        const double intoPhrase = std::fmod (t, phraseSeconds);
        double envelope = std::min (1.0, intoPhrase / 0.15);
        if (intoPhrase > phraseSeconds - 0.6)
            envelope *= std::max (0.0, (phraseSeconds - 0.4 - intoPhrase) / 0.2);

        noise = noise * 1664525u + 1013904223u;
        const double breath = ((double) (noise >> 8) / 16777216.0 - 0.5) * 0.01;

        out[k] = (float) (0.12 * envelope * tone + breath);
    }
    return out;
}
} // namespace bench
