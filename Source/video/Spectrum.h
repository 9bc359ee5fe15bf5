#pragma once
// What the music video takes from the rendered sound of a take: 48 spectrum bands for
// every picture, a loudness curve in steps of 100 ms, and the loudest stretch of a
// given length with its ends moved onto quiet moments. Pure functions; any thread.
#include <juce_core/juce_core.h>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace video
{
struct Spectrum
{
    static constexpr int numBands = 48;
    // The heights of the 48 bands of one picture, each 0 to 1; band 0 is the lowest.
    using Row = std::array<float, numBands>;
    using Frames = std::vector<Row>;

    // One row per picture at `fps`: ceil(samples / rate x fps) rows, picture t centred on
    // sample round(t x rate / fps). No rows for fps < 1, no samples or a rate of 0 or less.
    static Frames analyse (const float* left, const float* right, juce::int64 numSamples, double sampleRate, int fps);

    // The same analysis fed a piece at a time, so that a long take's sound need not be
    // held whole: the rows of finish() equal those of analyse() over all the pieces.
    class Stream
    {
    public:
        Stream (double sampleRate, int fps);
        ~Stream();
        void add (const float* left, const float* right, juce::int64 count);
        Frames finish();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
};

// The loudness curve of loudnessPer100ms fed a piece at a time: the same values for the
// same samples however they are cut.
class LoudnessCurve
{
public:
    explicit LoudnessCurve (double sampleRate);
    void add (const float* left, const float* right, juce::int64 count);
    // The curve, the last block possibly shorter.
    std::vector<float> finish();

private:
    juce::int64 block = 1, filled = 0;
    double sum = 0.0;
    bool usable = false;
    std::vector<float> curve;
};

// One value in dB (full scale) per block of 100 ms, the last block possibly shorter.
std::vector<float> loudnessPer100ms (const float* left, const float* right, juce::int64 numSamples, double sampleRate);

// The loudest stretch of about `seconds` (start, end in seconds), its start half a second
// before the quietest moment within 2 s of the loudest window's start and its end one
// second after the quietest moment around the window's end; the whole curve when it is
// at most 1.5 s longer than asked.
std::pair<double, double> bestSegment (const std::vector<float>& loudness, double seconds);
}
