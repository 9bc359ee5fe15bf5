#pragma once
// Acoustic feedback (howl) suppression for the mono microphone signal.
//
// Every sample runs through a bank of up to twelve narrow notch filters: slots 0-3 hold
// the fixed notches measured by the ring-out test and handed over by the processor,
// slots 4-11 are placed, deepened and released by the suppressor itself. Every 1024
// samples the last 4096 samples of the output are analysed: narrow spectral peaks are
// followed from analysis to analysis, and a peak that behaves like feedback (a pure tone
// that keeps growing, or one that stands still and prominent for several analyses) gets
// a notch, unless it belongs to the sung voice (harmonics of the pitch hint, harmonic
// partners that move with it) or to the music sent to the speakers (the reference).
//
// Threads: `process` and the reference feed run on the audio thread; the fixed-notch
// hand-over (`pendingFixed` under `pendingLock`), `resetAdaptive`, `snapshot` and the
// detection outputs may be used from any other thread. Only `prepare` allocates.
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace vocaldsp
{
class FeedbackSuppressor
{
public:
    // One notch as exchanged with the processor and the display.
    struct Notch
    {
        float hz = 0.0f;         // centre frequency; 0 for an empty slot
        float depthDb = 0.0f;    // gain at the centre, 0 or negative
        float widthOct = 0.1f;   // bandwidth in octaves
        bool fixed = false;      // one of the four fixed notches
        bool active = false;     // the notch is in force
    };

    static constexpr int numSlots = 12;
    static constexpr int numFixed = 4;
    static constexpr int numTracks = 16;
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;   // 4096, also the analysis ring
    static constexpr int hopSize = 1024;            // samples between analyses
    static constexpr int numBins = fftSize / 2;     // 2048 bins of the spectrum
    static constexpr int historyLength = 8;

    // Frequency ratios of the partners measured with every peak: octave up, third
    // harmonic, octave down.
    static constexpr float kPartnerRatio[3] = { 2.0f, 3.0f, 0.5f };

    FeedbackSuppressor();   // builds the FFT; the notch table reads as empty

    // Takes the rate (8000 Hz or less, or not a number, means 48000), sizes every
    // buffer and resets notches, tracks and counters. Keeps `pendingFixed`,
    // `pendingFixedReady`, the detection outputs and the per-block inputs.
    void prepare (double sampleRate);

    // Filters the mono block in place. Takes a reset request and pending fixed notches
    // first; with `enabled` false and the fade finished the block passes untouched.
    void process (float* samples, int numSamples) noexcept;

    // Appends mono music sent to the speakers to `referenceRing` and stamps it with
    // the current sample count. Audio thread. Does nothing before `prepare`.
    void feedReference (const float* mono, int numSamples) noexcept;

    // Copies the published notch table; returns the number of active notches. Any thread.
    int snapshot (std::array<Notch, numSlots>& out) const noexcept;

    // Samples processed since `prepare` (the clock of `referenceStamp`). Audio thread.
    std::int64_t getSampleCount() const noexcept { return sampleCount; }

    // Music reference, written on the audio thread by the music side while speaker
    // mode is on: `referenceRing` (4096 samples once prepared) at `referenceWrite`,
    // then `referenceStamp` = getSampleCount(). -1: no reference yet.
    std::vector<float> referenceRing;
    int referenceWrite = 0;
    std::int64_t referenceStamp = -1;

    // Per-block inputs, written by the owner just before each `process`.
    bool voiceDetected = false;   // the pitch detector has a sung pitch
    float voiceHz = 0.0f;         // that pitch, 0 when none
    bool enabled = false;         // suppression on (fades in and out over 20 ms)
    bool howlTest = false;        // ring-out test: detect and report, change no notch
    float sensitivity = 0.5f;     // 0..1; higher finds weaker and shorter peaks

    // Request to clear the adaptive notches and the tracks; taken by the next `process`.
    std::atomic<bool> resetAdaptive { false };

    // Detection outputs: raised, counted and set at every detection.
    std::atomic<bool> detectionFlag { false };
    std::atomic<std::int32_t> detectionCount { 0 };
    std::atomic<float> lastDetectionHz { 0.0f };

    // Fixed-notch hand-over: another thread enters `pendingLock`, copies four records
    // into `pendingFixed`, sets `pendingFixedReady` and exits. The audio thread only
    // tries the lock, and takes the records when it gets it.
    juce::SpinLock pendingLock;
    std::array<Notch, numFixed> pendingFixed {};
    bool pendingFixedReady = false;

private:
    struct NotchSlot
    {
        // Target of the slot.
        float hz = 0.0f;
        float depthDb = 0.0f;
        float widthOct = 0.1f;
        bool fixed = false;
        bool active = false;
        // Settings the filter uses, gliding toward the target.
        float logHz = 0.0f;      // log2 of the centre frequency
        float depth = 0.0f;      // dB
        float logWidth = 0.0f;   // log2 of the width in octaves
        // Bell-shaped state-variable filter.
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, m1 = 0.0f;
        float ic1eq = 0.0f, ic2eq = 0.0f;
        std::int64_t stamp = 0;  // sample count when last placed or deepened
        bool running = false;    // filter computed (from placement until faded out)
        // Settings the coefficients were last computed from (not a number: none yet).
        float designedLogHz = std::numeric_limits<float>::quiet_NaN();
        float designedDepth = 0.0f;
        float designedLogWidth = 0.0f;
    };

    // Histories kept per track, newest first.
    enum History
    {
        peakHistory = 0,   // at the track's frequency
        octaveUpHistory,   // at 2x
        thirdHistory,      // at 3x
        octaveDownHistory, // at 0.5x
        referenceHistory,  // the speaker music at the track's frequency
        numHistories
    };

    struct PeakTrack
    {
        bool inUse = false;
        float bin = 0.0f;                // position in analysis bins
        float birthBin = 0.0f;           // where the current run of matches started
        std::uint8_t hits = 0;           // bit 0: this analysis; bits 1-6: the six before
        std::int32_t framesSinceAction = 1000;
        bool inReference = false;
        bool harmonic = false;
        std::array<std::array<float, historyLength>, numHistories> levels {};
        // Analysis bookkeeping: created in this analysis, at this bin.
        bool isNew = false;
        float createdAt = 0.0f;
    };

    struct Peak
    {
        float bin = 0.0f;
        float level = 0.0f;
        bool inReference = false;
        bool harmonic = false;
    };

    // Single-frequency measurements waiting to run over one 1024-sample block.
    struct MeasureList
    {
        static constexpr int capacity = numTracks * 4;
        std::array<double, capacity> coeff {};
        std::array<float*, capacity> target {};
        int count = 0;
    };

    void resetSlot (int index) noexcept;
    void updateCoefficients (NotchSlot& slot) noexcept;
    void filterPiece (float* x, int length) noexcept;
    void takeFixedNotches() noexcept;
    void analyse() noexcept;
    void computeSpectrum (const float* ring, int oldest, float* spectrumOut) noexcept;
    void windowBlocks (const float* ring, int newestEnd, double* blocksOut) noexcept;
    int findPeaks (std::array<Peak, numTracks>& peaks, float prominence, bool referencePresent) noexcept;
    void matchPeaks (const std::array<Peak, numTracks>& peaks, int numPeaks) noexcept;
    void measureTracks (bool referencePresent) noexcept;
    void decide (int persistenceCount) noexcept;
    void detect (PeakTrack& track, int severity) noexcept;
    void releaseAdaptive() noexcept;
    void publish() noexcept;

    void request (int list, double bin, float* target) noexcept;
    void runMeasurements() noexcept;

    double sampleRate = 48000.0;
    float binWidth = 48000.0f / fftSize;
    float smoothing = 0.0f;   // one 32-sample step of a 20 ms one-pole smoother
    float fadeStep = 0.0f;    // a 20 ms linear fade
    float fade = 0.0f;        // how much of the notched signal is output
    std::int64_t sampleCount = 0;
    int coefficientCountdown = 0;
    int hopCount = 0;
    int writeIndex = 0;

    std::array<NotchSlot, numSlots> slots {};
    std::array<PeakTrack, numTracks> tracks {};

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> analysisRing;      // own output, newest at writeIndex - 1
    std::vector<float> longWindow;        // periodic Hann over 4096
    std::vector<std::complex<float>> fftInput, fftOutput;   // 4096 points each
    std::vector<float> spectrum;          // dB per bin
    std::vector<float> shortWindow;       // Hann on half-sample centres over 1024
    std::vector<float> referenceSpectrum; // dB per bin of the reference
    std::vector<double> micBlocks;        // 4 windowed blocks of the output, newest first
    std::vector<double> referenceBlocks;  // 4 windowed blocks of the reference
    std::array<MeasureList, 8> measureLists {};   // 0-3 output blocks, 4-7 reference blocks

    std::array<std::atomic<std::uint32_t>, numSlots * 4> published {};
};
} // namespace vocaldsp
