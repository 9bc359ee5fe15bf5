#pragma once
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <atomic>

// The take preview player. Its reader thread runs for the player's whole life;
// loading and playing takes arrive with the takes work, so for now it never renders.
class TakePlayer
{
public:
    TakePlayer();
    ~TakePlayer();

    void prepare (double sampleRate, int blockSize);
    // Writes the preview into the buffers; false (and nothing written) when no take
    // plays or rendering is not allowed.
    bool render (float* left, float* right, int count, bool allowed);
    void pause();
    bool isPlaying() const noexcept { return playing.load(); }

private:
    juce::TimeSliceThread reader { "Take Preview Reader" };
    std::atomic<bool> playing { false };
    double rate = 48000.0;
};
