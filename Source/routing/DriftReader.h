#pragma once
#include <cstdint>

struct DriftRing;

// Plays a DriftRing on a device whose clock is not the writer's. It holds the ring's
// target latency by reading up to 0.5 % faster or slower than the writer-to-device
// rate ratio, interpolates with a 4-point Catmull-Rom cubic, fades in and out over
// 5 ms instead of clicking, and jumps back to the target when the ring ran dry, was
// overfilled or the target moved far.
//
// A device callback drives it; render never locks, allocates or blocks. reset() and
// the getters belong to whoever owns the callback, while it is not running.
class DriftReader
{
public:
    static constexpr int chunkFrames = 8192;

    explicit DriftReader (DriftRing& ring) noexcept;

    // Back to waiting: silent and unprimed, reading from the current write index, so
    // that playback starts once the writer has buffered the target.
    void reset() noexcept;

    // Fills planar output at the device rate (a rate below 8000 Hz counts as 48000).
    void render (float* left, float* right, int frames, double deviceRate) noexcept;

    // Fills interleaved output: channel 0 gets left, channel 1 right, further channels
    // silence; a one-channel device gets left.
    void renderInterleaved (float* out, int frames, int channels, double deviceRate) noexcept;

    bool isPrimed() const noexcept { return primed; }
    bool isResyncing() const noexcept { return resyncing; }
    float getFadeGain() const noexcept { return fadeGain; }
    double getReadPosition() const noexcept { return readPos; }

    // The largest target in frames: half the ring, so a writer block and a device
    // cycle on top of it never wrap the ring.
    static constexpr double maxTargetFrames = 16384.0;

private:
    void renderChunk (float* left, float* right, int frames, double deviceRate) noexcept;

    DriftRing& ring;
    double readPos = 0.0;
    bool primed = false;
    bool resyncing = false;
    float fadeGain = 0.0f;
    float scratchLeft[chunkFrames] {};
    float scratchRight[chunkFrames] {};
};
