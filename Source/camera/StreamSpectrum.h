#pragma once
// The stream's sound as 48 smoothed band values (0..1) for the spectrum visual, once per
// rendered frame on the render thread. It reads the last 2048 samples of the audio
// processor's tap as far back as the picture is held, so the bars move with the sound
// the viewers hear beside the delayed picture; the top 42 dB under a running reference
// fill the scale.
#include "camera/AudioLatencySource.h"
#include <array>
#include <cstdint>
#include <memory>

namespace spectrumbands
{
class Analyser;
}

namespace zvcam
{
class StreamSpectrum
{
public:
    static constexpr int windowSize = 2048;
    static constexpr int numBands = 48;
    // The furthest look-back in samples: the window and the writer's chunk in flight
    // must both fit in the ring beside it, so that what the writer is writing during a
    // copy can never be inside the window.
    static constexpr int maxDelay = StreamSpectrumTap::size - windowSize - StreamSpectrumTap::maxChunk;

    enum class Outcome { noTap, tooFew, analysed, overtaken };

    StreamSpectrum();
    ~StreamSpectrum();

    // One update with the look-back in ms and the seconds since the previous call (0 on
    // the first). The 48 values stay valid until the next call. No allocation once the
    // analyser exists.
    const float* update (StreamSpectrumTap* tap, double lagMs, double dt);

    // The look-back in samples: lagMs (negative counts as 0) at the rate, rounded,
    // limited to maxDelay.
    static int delaySamples (double lagMs, double rate);

    std::unique_ptr<spectrumbands::Analyser> analyser;   // made by the first analysis
    std::array<float, windowSize> samples {};            // the window last copied
    std::array<float, numBands> bandsDb {};
    std::array<float, numBands> bands {};                // what update returns
    float refDb = 24.0f;
    std::array<float, numBands> targets {};              // where the values move to
    Outcome lastOutcome = Outcome::noTap;
    int64_t overtakenWindows = 0;                        // windows the writer reached while they were copied
};
}
