#pragma once
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <vector>

namespace vocaldsp
{
// Finds the key and scale of the performance from two pitch-class histograms: the
// singer's detected pitches and the spectral peaks of the backing music. The owner
// feeds it on one thread (the processor's 4 Hz timer) and reads its fields.
class KeyDetector
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int frameSize = 1 << fftOrder;      // 8192 samples per analysis
    static constexpr int hopSize = frameSize / 2;        // a frame every 4096 new samples
    static constexpr int histogramBins = 240;            // twentieths of a semitone
    static constexpr float tickSeconds = 0.25f;

    struct Peak
    {
        float pitch = 0.0f;    // MIDI note number with fraction
        float weight = 0.0f;   // square root of the magnitude
    };

    struct Estimate
    {
        bool valid = false;
        int key = 0;              // tonic pitch class, 0 = C
        int scale = 0;            // 0 major, 1 minor, 6 harmonic minor
        float inScale = 0.0f;
        float required = 1.0f;
        float correlation = 0.0f;
        float margin = 0.0f;
        float evidence = 0.0f;
    };

    KeyDetector();
    ~KeyDetector();
    void prepare (double) {}

    // Adds one voiced stretch of the given pitch (already brought back into the
    // key of the source music) and duration to the voice histogram.
    void addVoice (float pitch, float seconds) noexcept;

    // Analyses the newest frameSize samples at the rate; hopSeconds is the time the
    // frame advanced. Silent or peakless frames leave everything as it was.
    void analyseFrame (const float* frame, double rate, float hopSeconds);

    // Decays the histograms and tuning sums for one tick and updates the tuning lock.
    void decayAndTune() noexcept;

    // Builds this tick's candidate from the histograms and updates the held key.
    void decide() noexcept;

    // Forgets everything except the smoothed confidence; with a key 0..11 and a
    // scale 0, 1 or 6 that key becomes the held one.
    void restart (int key, int scale) noexcept;

    // The fold offset of the chromas in semitones.
    float foldOffset() const noexcept { return tuningLocked ? tuningOffset / 100.0f : 0.0f; }

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window;
    std::vector<float> fftBuffer;
    std::array<float, 12> voiceChroma {};
    std::array<float, 12> musicChroma {};
    std::array<float, histogramBins> voiceHistogram {};
    std::array<float, histogramBins> musicHistogram {};
    std::vector<Peak> peaks;
    float voiceSeconds = 0.0f;
    float musicSeconds = 0.0f;
    Estimate current;
    Estimate candidate;
    std::array<float, 12> keyScores {};
    int pendingKey = -1, pendingScale = -1;
    float pendingTime = 0.0f;
    float heldTime = 0.0f;
    float smoothedConfidence = 0.0f;
    int minorTonic = -1;
    bool minorHarmonic = false;
    float longS = 0.0f, longC = 0.0f, longW = 0.0f, longQ = 0.0f;
    float shortS = 0.0f, shortC = 0.0f, shortW = 0.0f;
    float tuningHoldTime = 0.0f;
    bool tuningLocked = false;
    float tuningOffset = 0.0f;   // cents, -50..50

    // Notes of an estimate, with both minors compared as natural minor.
    static std::uint16_t maskOf (int key, int scale) noexcept;
    static int signatureOf (int key, int scale) noexcept { return (scale == 1 || scale == 6) ? (key + 3) % 12 : key; }

private:
    static void foldHistogram (const std::array<float, histogramBins>& histogram, float t, std::array<float, 12>& chroma) noexcept;
    void adopt() noexcept;

    JUCE_DECLARE_NON_COPYABLE (KeyDetector)
};
}
