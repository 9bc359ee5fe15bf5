#include "app/CameraAudioLink.h"
#include "pads/QuickActions.h"
#include "routing/DriftRing.h"

CalvaneAudioProcessor::CameraAudioLink::CameraAudioLink (CalvaneAudioProcessor& p) : processor (p) {}

void CalvaneAudioProcessor::CameraAudioLink::setStreamAudioDelayMs (double ms)
{
    processor.getMixOutRing().targetLatencyMs.store (juce::jlimit (0.0, 300.0, ms));
}

int CalvaneAudioProcessor::CameraAudioLink::padHits() const
{
    auto* quick = processor.getQuickActions();
    return quick != nullptr ? quick->getPadHits() : 0;
}
