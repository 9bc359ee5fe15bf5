#pragma once
#include <atomic>

class CalvaneAudioProcessor;
class SfxEngine;

// The quick-controls model (quick toggles, talk mode, pads, hot keys).
class QuickActions
{
public:
    QuickActions (CalvaneAudioProcessor& processor, SfxEngine& sfx);
    ~QuickActions();

    // Counts pad presses; the camera side reads the count to react to pad hits.
    void triggerPad (int padIndex);
    int getPadHits() const noexcept { return padHits.load(); }

private:
    CalvaneAudioProcessor& processor;
    SfxEngine& sfx;
    std::atomic<int> padHits { 0 };
};
