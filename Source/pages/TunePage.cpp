#include "pages/TunePage.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
// Who started the measure last. A page stops the processor's measure only while it is
// still the last starter: the page that replaces it in the dialog starts its own measure
// before the old page is destroyed. Message thread only.
int measureOwner = 0;
}

TunePage::TunePage (CalvaneAudioProcessor& p, ModernLookAndFeel& laf) : processor (p), lookAndFeel (laf)
{
    setSize (860, 642);
}

TunePage::~TunePage()
{
    releaseMeasure();
}

void TunePage::startVoiceMeasure (const juce::String& singerId)
{
    measureSingerId = singerId;
    processor.measureHistogram.fill (0.0f);
    processor.measureTotal = 0.0f;
    processor.voiceMeasureOn.store (true);
    measureToken = ++measureOwner;
    voiceState = VoiceState::listening;
    repaint();
}

void TunePage::releaseMeasure()
{
    if (measureToken != 0 && measureToken == measureOwner)
        processor.voiceMeasureOn.store (false);
    measureToken = 0;
}

void TunePage::paint (juce::Graphics& g)
{
    if (voiceState != VoiceState::listening)
        return;
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (TRANS ("Listening - sing a few lines, any song you know"), getLocalBounds().reduced (24),
                juce::Justification::centred, true);
}
