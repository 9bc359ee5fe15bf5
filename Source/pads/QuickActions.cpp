#include "pads/QuickActions.h"
#include <juce_core/juce_core.h>

QuickActions::QuickActions (CalvaneAudioProcessor& p, SfxEngine& s) : processor (p), sfx (s) {}
QuickActions::~QuickActions() = default;

void QuickActions::triggerPad (int padIndex)
{
    juce::ignoreUnused (padIndex, processor, sfx);
    padHits.fetch_add (1);
}
