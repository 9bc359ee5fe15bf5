#pragma once
// The pitch detector of the live voice.
//
// vocaldsp::PitchDetector finds the sung fundamental of the microphone in real time:
// a YIN-style detector whose autocorrelation is computed with a real FFT. It runs on a
// decimated copy of the input (only above 60 kHz), analyses a 2048-sample frame every
// 5.3 ms, gates out silence at -55 dB, searches 70 Hz to 1000 Hz and reports a frequency,
// a voiced flag and a confidence. Results are not smoothed from frame to frame.
//
// Audio thread only. The constructor (transform tables) and `prepare` are the only
// operations that allocate; `feed` is constant time except on the sample that completes
// a hop, which runs `analyseFrame`.
//
// Speed: the correlation stage of the analysis (stage 3 in the code; done plainly it takes
// two forward and one inverse 4096-point real transforms of juce's FFT, whose portable
// engine costs about 170 us per analysis) runs as one
// 2048-point complex transform of the packed frame and one 1024-point transform for the
// real inverse, on transforms of our own (radix-4 Stockham on separate real and
// imaginary arrays, AVX2 when the CPU has it):
// about 6 us per analysis. Up to lag 1023 the 2048-point circular correlation equals the
// 4096-point linear one exactly in arithmetic; only float rounding differs (on sung voice
// the frequencies agree to 5e-5 Hz, voicing decisions are the same). The plain 4096-point
// path is kept as analyseFrameReference, and the tests hold the two together.
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vocaldsp
{
class PitchDetector
{
public:
    struct Result
    {
        float hz = 0.0f;          // 0 unless voiced
        float confidence = 0.0f;  // 0..1
        bool voiced = false;
    };

    // Constants of the detector.
    static constexpr int fftOrder = 12;            // 4096-point transforms
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int frameSize = 2048;         // analysis frame (decimated samples)
    static constexpr int halfFrame = frameSize / 2;
    static constexpr int initialHop = 256;
    static constexpr double hopSeconds = 0.0053;
    static constexpr int minimumHop = 64;
    static constexpr double silenceDb = -55.0;
    static constexpr double minHz = 70.0;
    static constexpr double maxHz = 1000.0;
    static constexpr int largestLag = 1022;
    static constexpr float threshold = 0.15f;      // first dip below this is taken
    static constexpr float unvoicedAbove = 0.3f;   // normalised difference above: unvoiced

    PitchDetector();  // builds the FFT and the transform tables

    // Sizes every vector (zeros) and clears the running state. A rate of 8000 Hz or less
    // (a host that has not reported its rate yet) is treated as 48000 Hz.
    void prepare (double sampleRate);

    // One input sample. Replaces `latest` whenever an analysis frame completes.
    void feed (float sample) noexcept;

    // The n samples at `samples`, one after the other, as n calls of `feed` would.
    void feed (const float* samples, int n) noexcept;

    // The same samples for an owner that reads `latest` only after the block: of the
    // analyses that complete within it only the last one runs (an analysis depends on its
    // frame alone, and each replaces the one before). Leaves the same running state,
    // `latest` and `frame` as `feed`.
    void feedForLatest (const float* samples, int n) noexcept;

    // The analysis of 2048 consecutive decimated samples.
    // The correlation runs as a 2048-point circular correlation on transforms of our own:
    // for lags up to 1023 the first half of the frame never wraps, so it equals the
    // 4096-point linear correlation of analyseFrameReference; only the rounding differs.
    Result analyseFrame (const float* x) noexcept;

    // The same analysis with the correlation done the plain way: two forward and one
    // inverse 4096-point real transforms of `fft`. Simple enough to check by reading, so
    // the tests and the benchmark hold `analyseFrame` against it; not used by `feed`.
    Result analyseFrameReference (const float* x) noexcept;

    // The running state, public so that tests and the benchmark can inspect and drive it.
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> ring;    // 2048: history of decimated input
    std::vector<float> frame;   // 2048: the ring unrolled oldest first
    std::vector<float> fftA;    // 8192: work buffer of the transforms (both paths)
    std::vector<float> fftB;    // 8192
    std::vector<float> diff;    // 1024: difference function d(tau)
    std::vector<float> cmnd;    // 1024: cumulative-mean-normalised difference d'(tau); an analysis
                                //       fills it from 1 as far as its lag choice reads
    std::vector<double> energy; // 2049: running sums of squares, energy[0] = 0; an analysis
                                //       fills 0..1024 (the sums past them, as far as the lag
                                //       range reads, run in a register)
    int32_t ringWrite = 0;
    int32_t hop = initialHop;
    int32_t hopCounter = 0;
    int32_t decimation = 1;
    int32_t decimationCounter = 0;
    float decimationSum = 0.0f;
    double analysisRate = 48000.0;
    Result latest;

private:
    static constexpr int corrSize = frameSize;   // size of the circular correlation

    void analyseRing() noexcept;   // unrolls the ring oldest first into `frame`, analyses it
    template <bool lastOnly>
    void feedBlock (const float* samples, int n) noexcept;

    double computeEnergies (const float* x) noexcept;                    // step 1 (first half), E0
    Result finishAnalysis (const float* x, double e0, const float* r) noexcept;  // steps 4 to 9
    void correlate (float* zr, float* zi, float* wr, float* wi, float* r) noexcept;  // step 3, fast path

    // Twiddles of the radix-4 stages, for every stage length n = 4..2048 (6·n/4 floats
    // each: w1, w2, w3 real and imaginary parts, w = e^(-2 pi i p / n)), and the
    // e^(+2 pi i k / 2048) factors of the real inverse transform, also mirrored (index k
    // holds those of 1024 - k). Built by the constructor.
    std::vector<float> twiddles;
    std::array<int, 12> twiddleOffset {};
    std::vector<float> wideTwiddles;
    std::array<int, 2> wideOffset {};
    std::vector<float> unpackCos, unpackSin, unpackCosMirror, unpackSinMirror;

    // Step 5's d(tau) in double precision, for the division.
    std::vector<double> diffWork;
};
} // namespace vocaldsp
