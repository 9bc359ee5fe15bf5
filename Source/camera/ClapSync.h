#pragma once
// Clap audio-video sync: claps seen by the camera (short bursts of motion in a small luma
// grid), the record of claps heard by the microphone, and the pairing of the two into
// one sound-to-picture offset. Times are ms of juce::Time::getMillisecondCounterHiRes()
// on both sides.
#include "camera/AudioLatencySource.h"
#include <juce_core/juce_core.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvcam
{
// Finds claps in camera frames. The engine resets it (a fresh value) at the start of a
// check and feeds it every frame under its clap lock.
struct ClapMotionDetector
{
    static constexpr int gridWidth = 48, gridHeight = 27;

    std::vector<uint8_t> prev;       // luma grid of the previous frame; empty after a reset
    float motion = 0.0f;             // mean absolute luma difference of the newest frame, 0..255
    float prevMotion = 0.0f;         // the same of the frame before
    float baseline = -1.0f;          // slow average of the quiet motion; negative: not known yet
    double lastMs = 0.0;             // time of the newest frame
    double lastClapMs = -1.0e9;      // time of the last clap found
    std::vector<double> claps;       // times of the claps found, in the order found

    // Looks at one BGRA frame taken at timeMs. Frames without pixels or smaller than
    // the grid are ignored.
    void push (const uint8_t* bgra, int width, int height, size_t bytesPerRow, double timeMs);
};

struct ClapMatch
{
    bool ok = false;
    int32_t pairs = 0;        // heard onsets that found a seen clap
    double offsetMs = 0.0;    // heard minus seen: the median over the pairs
    double spreadMs = 0.0;    // median absolute deviation of the pairs from the offset
    juce::String note;        // empty when ok, else why not
};

// Pairs each heard onset with the nearest seen clap within windowMs (the later one on
// equal distance) and measures the offset; fewer than minPairs pairs, or a spread above
// maxSpreadMs, is not ok.
ClapMatch matchClaps (const std::vector<double>& heard, const std::vector<double>& seen,
                      double windowMs, int minPairs, double maxSpreadMs);

// The engine's half of the clap record's protocol with the audio thread. Arming clears
// the record and only then sets `armed`; collecting clears `armed` first, then takes the
// onsets below the count it reads (a block that started before may still append one
// past it).
void armClapOnsets (ClapOnsets& record) noexcept;
std::vector<double> collectClapOnsets (ClapOnsets& record);
}
