/*
 * Draws a dark disc, the logo clipped to it, and the ring on top.
 */
#include "ui/LogoDisc.h"

void paintLogoDisc (juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> disc, juce::Colour ring)
{
    g.setColour (juce::Colour (0xFF111827));
    g.fillEllipse (disc);
    if (logo.isValid())
    {
        // Ends the circular clip with this block, so the ring is drawn unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path circle;
        circle.addEllipse (disc);
        g.reduceClipRegion (circle);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logo, disc, juce::RectanglePlacement::centred);
    }
    g.setColour (ring);
    // Inset by half the stroke, which keeps the ring's outer edge on the disc's edge.
    g.drawEllipse (disc.reduced (0.75f), 1.5f);
}
