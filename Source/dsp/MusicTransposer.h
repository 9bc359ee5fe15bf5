#pragma once
#include <memory>

namespace vocaldsp
{
// Transposes the backing music by whole semitones without changing its tempo.
//
// The music passes untouched ("dry") while `semitones` is 0. Switching between dry and
// transposed music fades out over 20 ms, switches, stays silent while a freshly reset
// pitch shifter fills, and fades back in over 20 ms; a change from one non-zero setting
// to another goes straight to the shifter. While transposed, the music is late by the
// shifter's delay; the transposer does not report it.
class MusicTransposer
{
public:
    MusicTransposer();
    ~MusicTransposer();
    MusicTransposer (const MusicTransposer&) = delete;
    MusicTransposer& operator= (const MusicTransposer&) = delete;

    // Sets the rate (8000 Hz or below counts as 48000), builds the shifter and its work
    // buffers, then resets. The only call that allocates.
    void prepare (double sampleRate);

    // Clears the shifter and takes `semitones` as the state in force, with no fade.
    void reset();

    // Transposes in place. A null right channel processes the left channel alone.
    void process (float* left, float* right, int numSamples);

    int engaged = 0;            // 1 while the music goes through the shifter
    int semitones = 0;          // requested, -12..12; written by the owner before each call
    int appliedSemitones = 0;   // last transposition handed to the shifter
    float gain = 1.0f;          // fade gain, 0..1
    float gainStep = 0.0f;      // per sample; a full fade lasts 20 ms
    bool switching = false;     // fading out toward a switch between dry and transposed
    int holdSamples = 0;        // output samples still muted while the shifter fills
    int maxBlock = 0;           // longest piece handed to the shifter

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    void setShifterTranspose (int value);
};
} // namespace vocaldsp
