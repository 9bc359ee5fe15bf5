#pragma once
// The PSOLA pitch shifter of the live voice.
//
// vocaldsp::PsolaShifter shifts the pitch (and optionally the formants) of a monophonic
// voice sample by sample with time-domain pitch-synchronous overlap-add: it tracks pitch
// marks (one per period) in the input, cuts two-sided raised-cosine grains around them
// and lays the grains out at the spacing of the wanted output period. The output lags
// the input by one grain length (15 ms).
//
// The owner writes the control fields (`periodIn`, `ratio`, `formant`, `active`,
// `smoothMarks`, `flatten`, `shiftCents`) before each block and calls `processSample`
// for every sample, or `run` for the whole block (the controls stay fixed over it);
// `holdMs` and `dryCrossfade` are set before `prepare`. One thread only; `prepare` is
// the only operation that allocates.
//
// How the stages of `processSample` (numbered in the code) decide:
// - The dry path delay (stage 6) follows the period state of stage 2: a period in force,
//   a held one, or one kept while the crossfade to dry runs, so the dry voice stays
//   aligned with the grains until the fade is over. The grain stages (4.x) use the
//   synthesis state instead (voiced, `active` and P > 0), so that grains follow pitch
//   marks only while a shift is wanted and a period is known.
// - Periods below 16 samples are tracked as 16, including the step to the next predicted
//   mark (nextMark = mark + max(P, 16)), so that every refinement moves forward.
// - `ratio` is used clamped to 0.5..2 (an octave either way), the span the voice chain
//   asks for; a value outside it is taken as the nearest end.
//
// Speed (the same results, bit for bit, as plain per-tap and per-lag loops would give):
// the mark refinement computes all lags side by side on unrolled copies of the ring;
// grains with formant 1 run their taps as one vector loop (all taps share the
// interpolation fraction); windows come from tables built by `prepare`; the hot functions
// are compiled for AVX2 and for the baseline and picked at load time.
#include <array>
#include <cstdint>
#include <vector>

namespace vocaldsp
{
class PsolaShifter
{
public:
    static constexpr int64_t startPosition = int64_t (1) << 24;
    static constexpr int maxMarks = 64;


    // Computes sizes and coefficients (using `holdMs`), sizes the four rings and the
    // window tables, then clears every running value (`reset`). A rate of 8000 Hz or
    // less is treated as 48000 Hz.
    void prepare (double rate);

    // The clearing part of `prepare` alone, without resizing: zeroes the rings and the
    // running state; `ratio` and `formant` = 1 (and `shiftCents` = 0), `wetMix` = 0 with
    // `dryCrossfade`, 1 without. The voice chain calls it to restart the harmony voice.
    void reset() noexcept;

    // One input sample in, one output sample out (N samples later).
    float processSample (float x) noexcept;

    // n samples: out[j] is what processSample (source (j)) gives, source being called
    // once for each sample, in order. Defined in dsp/PsolaShifterRun.h.
    template <typename Source>
    void run (Source&& source, float* out, int n) noexcept;

    // Overlap-adds one grain: output centre, input centre, left and right half-widths.
    void addGrain (int64_t outCentre, double inCentre, int left, int right) noexcept;

    // The running state, public so that tests and the benchmark can inspect it. ---------
    double sampleRate = 48000.0;
    int32_t grainLength = 720;      // N = 15 ms: also the latency
    int32_t halfGrain = 359;        // (N - 1) / 2: largest grain half-width and hop
    int32_t ringMask = 16383;
    std::vector<float> input, lowpassed, output, windowSum;
    int64_t writePos = startPosition;
    int64_t synthPos = startPosition - 720;
    double lastSource = -1.0;
    double lastSpacing = 0.0;
    double drift = 0.0;
    double dryTarget = 0.0;
    double predictedSource = 0.0;
    double dryDelay = 0.0;
    float peak = 0.0f;
    float peakDecay = 0.0f;         // e^(-1 / (0.05 rate)) per sample
    int32_t prevHop = 0;
    double hopFraction = 0.0;
    float period = 0.0f;            // period in force, samples (0 = unvoiced)
    float periodIn = 0.0f;          // owner: input period in samples, 0 when no pitch
    float heldPeriod = 0.0f;
    bool havePeriod = false;
    int32_t holdCounter = 0;
    int32_t holdSamples = 0;
    float holdMs = 0.0f;            // owner, before prepare: 15 lead, 0 harmony
    float ratio = 1.0f;             // owner: output/input pitch ratio, 0.5..2
    float formant = 1.0f;           // owner: formant factor (grain resampling)
    bool active = false;            // owner: shifting wanted
    bool dryCrossfade = false;      // owner, before prepare: blend to the delayed dry input
    bool smoothMarks = false;       // owner: mark-smoothing grain timing
    float flatten = 0.0f;           // owner: 0..1, grain period follows periodIn
    bool shifting = false;          // hysteresis: an audible shift is in force
    float shiftCents = 0.0f;        // owner: |1200 log2(ratio)|
    int32_t quietCounter = 0;
    int32_t quietLimit = 7200;
    float wetMix = 1.0f;            // share of the shifted signal (dry crossfade only)
    float mixStep = 1.0f / 720.0f;
    float lowpassState = 0.0f;
    float lowpassCoeff = 0.0f;
    std::array<double, maxMarks> marks {};
    int32_t markWrite = 0;
    int32_t markCount = 0;
    double nextMark = -1.0;
    double measuredSpacing = 0.0;

private:
    struct MarkChoice
    {
        bool found = false;
        double mark = 0.0;
        double spacing = 0.0;
    };

    void storeMark (double mark) noexcept;
    void trackMarks (int64_t w, float p) noexcept;
    int trackingPeriod (float p) noexcept;   // Pi = max(16, P to the nearest integer)
    MarkChoice searchMark (int64_t target, int64_t limit) const noexcept;
    float readInput (double position) const noexcept;  // Catmull-Rom
    float formantCents() noexcept;

    // Caches derived from the members above: raised-cosine halves for every
    // half-width 1..halfGrain, so that a grain tap reads its window instead of a cosine,
    // and the formant amount in cents of the last `formant` value seen.
    std::vector<float> windowTable;
    std::vector<int32_t> windowOffset;
    float cachedFormant = 1.0f;
    float cachedFormantCents = 0.0f;
    float cachedTrackPeriod = 0.0f;
    int32_t cachedTrackPi = 16;
    int64_t nextMarkRounded = -1;   // nextMark to the nearest integer

    // Scratch of the mark refinement (stage 2 of `trackMarks`): the last period and the
    // candidates unrolled from the ring as doubles, and the correlations and candidate
    // energies of every lag, computed lag-parallel (each sum still accumulated in tap order).
    static constexpr int refineLanes = 144;  // 2·64 + 1 lags, padded to a multiple of 16
    int32_t maxRefineTaps = 0;
    std::vector<double> refineA, refineB, refineSum, refineEnergy;
};
} // namespace vocaldsp
