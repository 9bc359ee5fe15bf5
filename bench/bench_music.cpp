// Speed of the music chain's transposer, vocal reducer and music EQ on 60 s of a
// synthetic stereo backing track.
#include "Bench.h"
#include "BenchSignals.h"
#include "dsp/MusicEq.h"
#include "dsp/MusicTransposer.h"
#include "dsp/VocalReducer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double seconds = 60.0;
constexpr int blockSize = 512;

struct StereoTrack
{
    std::vector<float> left, right;
};

// A backing track: a four-chord progression of three voices (eight harmonics each,
// panned across the stereo field, re-struck every bar), a bass on every half bar, a
// sung lead in the centre, and noise bursts on every beat standing in for drums.
StereoTrack backingTrack (double sampleRate, double length)
{
    constexpr double twoPi = 6.283185307179586;
    static const int chords[4][3] = { { 57, 61, 64 }, { 62, 66, 69 }, { 64, 68, 71 }, { 61, 64, 69 } };
    static const int bassNotes[4] = { 45, 50, 52, 49 };
    const double barSeconds = 2.0, beatSeconds = 0.5;

    const auto count = (std::size_t) std::llround (sampleRate * length);
    StereoTrack track { std::vector<float> (count), std::vector<float> (count) };
    const auto lead = bench::sungVoice (sampleRate, length, 3);

    double phases[3][8] = {};
    double bassPhase = 0.0;
    std::uint32_t noise = 987654321u;

    for (std::size_t k = 0; k < count; ++k)
    {
        const double t = (double) k / sampleRate;
        const int bar = (int) (t / barSeconds) % 4;
        const double intoBar = std::fmod (t, barSeconds);
        const double intoBeat = std::fmod (t, beatSeconds);

        double chordLeft = 0.0, chordRight = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            const double hz = 440.0 * std::pow (2.0, (chords[bar][v] - 69) / 12.0);
            double tone = 0.0;
            for (int h = 1; h <= 8; ++h)
            {
                phases[v][h - 1] = std::fmod (phases[v][h - 1] + twoPi * hz * h / sampleRate, twoPi);
                if (hz * h < 0.45 * sampleRate)
                    tone += std::sin (phases[v][h - 1]) / h;
            }
            const double pan = 0.25 + 0.25 * v;
            chordLeft += tone * (1.0 - pan);
            chordRight += tone * pan;
        }
        const double chordEnvelope = std::min (1.0, intoBar / 0.01) * std::exp (-0.6 * intoBar);

        const double bassHz = 440.0 * std::pow (2.0, (bassNotes[bar] - 69) / 12.0);
        bassPhase = std::fmod (bassPhase + twoPi * bassHz / sampleRate, twoPi);
        const double bass = (std::sin (bassPhase) + 0.3 * std::sin (2.0 * bassPhase))
                          * std::min (1.0, intoBeat / 0.005) * std::exp (-4.0 * intoBeat);

        noise = noise * 1664525u + 1013904223u;
        const double white = (double) (noise >> 8) / 16777216.0 - 0.5;
        const double drums = white * 0.8 * std::exp (-60.0 * intoBeat);

        const double common = 0.15 * bass + drums + lead[k];
        track.left[k] = (float) (0.08 * chordEnvelope * chordLeft + common);
        track.right[k] = (float) (0.08 * chordEnvelope * chordRight + common);
    }
    return track;
}

// Runs process (left, right, n) over the track in blocks; times the whole and the slowest block.
template <typename Process>
bench::Result runBlocks (StereoTrack& track, double sampleRate, Process&& process)
{
    return bench::runBlocks (track.left.size(), sampleRate, blockSize, [&] (std::size_t start, int n, std::size_t)
    {
        process (track.left.data() + start, track.right.data() + start, n);
    });
}

bench::Result runTransposer (double sampleRate)
{
    auto track = backingTrack (sampleRate, seconds);
    vocaldsp::MusicTransposer transposer;
    transposer.semitones = 3;
    transposer.prepare (sampleRate);   // starts transposed, as after a preparation with +3 set
    return runBlocks (track, sampleRate, [&] (float* l, float* r, int n) {
        transposer.semitones = 3;
        transposer.process (l, r, n);
    });
}

bench::Result runReducer (double sampleRate)
{
    auto track = backingTrack (sampleRate, seconds);
    vocaldsp::VocalReducer reducer;
    reducer.prepare (sampleRate);
    reducer.enabled = true;
    reducer.amount = 0.7f;
    return runBlocks (track, sampleRate, [&] (float* l, float* r, int n) { reducer.process (l, r, n); });
}

bench::Result runMusicEq (double sampleRate)
{
    // The default music profile (its two cuts off) with every other band away from
    // 0 dB; switched off for 50 ms every 2 s, so that the 20 ms ramps are timed too.
    auto track = backingTrack (sampleRate, seconds);
    vocaldsp::MusicEq eq;
    for (int b = 0; b < 8; ++b)
    {
        eq.eq.bands[b] = vocaldsp::MusicEq::defaultBand (b);
        eq.eq.bands[b].gainDb = (b % 2 == 0) ? 3.0f : -2.0f;
    }
    eq.enabled = true;
    eq.prepare (sampleRate);
    const auto toggleEvery = (std::size_t) (2.0 * sampleRate);
    const auto offFor = (std::size_t) (0.05 * sampleRate);
    std::size_t done = 0;
    return runBlocks (track, sampleRate, [&] (float* l, float* r, int n) {
        eq.enabled = done % toggleEvery >= offFor;
        eq.process (l, r, n);
        done += (std::size_t) n;
    });
}

const std::vector<double> rates { 44100.0, 48000.0 };
} // namespace

ZORVA_BENCH ("MusicTransposer+3", rates, runTransposer);
ZORVA_BENCH ("MusicVocalReducer", rates, runReducer);
ZORVA_BENCH ("MusicEq", rates, runMusicEq);
