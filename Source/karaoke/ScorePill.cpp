/*
 * Draws a rounded title bar pill and turns a mouse release on it into one of two callbacks, chosen
 * by where the release lands. No on/off state is stored: each paint asks isOn again, so the owner
 * has to trigger a repaint when that answer changes for another reason than the mouse.
 * preferredWidth and paint share the same fixed margins and have to be changed together.
 */
#include "karaoke/ScorePill.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"

#include <algorithm>

namespace karaokescore
{
ScorePill::ScorePill (ModernLookAndFeel& laf) : lookAndFeel (laf)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (TRANS ("Score your singing: remarks over the video while you sing, a score card when the song ends.") + "\n"
                + TRANS ("The arrow opens the score settings."));
}

ScorePill::~ScorePill() = default;

// The 65 covers what paint places around the text: 38 of margins and arrow, 14 of icon, 7 of gap,
// and 6 to spare so that the label is not shortened.
int ScorePill::preferredWidth() const
{
    return ModernLookAndFeel::textWidth (TRANS ("Score"), 12.0f, true) + 65;
}

void ScorePill::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ScorePill::mouseExit (const juce::MouseEvent&) { repaint(); }

void ScorePill::mouseUp (const juce::MouseEvent& e)
{
    // A release outside the pill does nothing, so a press can be cancelled by dragging away.
    if (getLocalBounds().contains (e.getPosition()))
    {
        // Copies, so that an action that deletes the pill does not delete what runs.
        auto action = e.x >= getWidth() - arrowWidth ? onSettings : onToggle;
        if (action != nullptr)
            action();
    }
    repaint();
}

void ScorePill::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const bool on = isOn != nullptr && isOn();
    const bool hover = isMouseOver();
    const float w = (float) getWidth();
    const float y0 = (float) (getHeight() - 26) / 2.0f;

    if (on)
        g.setColour (p.accentAmber.withAlpha ((juce::uint8) (hover ? 0x38 : 0x24)));
    else
        g.setColour (hover ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (0.0f, y0, w, 26.0f, 13.0f);
    g.setColour (on ? p.accentAmber.withAlpha ((juce::uint8) 0xBF) : p.comboBorder);
    g.drawRoundedRectangle (0.5f, y0 + 0.5f, std::max (w - 1.0f, 0.0f), 25.0f, 13.0f, 1.2f);

    const auto ink = on ? p.accentAmber : p.textSecondary;
    const float arrowX = w - (float) arrowWidth;
    g.setColour (ink.withAlpha ((juce::uint8) 0x59));
    g.fillRect (arrowX, y0 + 6.0f, 1.0f, 14.0f);
    StudioIcons::draw (g, StudioIcons::chevronDown, { arrowX + (float) (arrowWidth - 12) / 2.0f - 2.0f, y0 + 7.0f, 12.0f, 12.0f }, ink, 2.0f);

    // The label shrinks with a narrow pill: first the text, then the gap, then the icon.
    const int available = std::max (std::max (getWidth() - 24, 0) - 14, 0);
    // A width of 100 leaves 62: icon 14, gap 7, text 41. A width of 50 leaves 12, which all goes
    // to the icon.
    const int icon = std::min (available, 14);
    const int gap = std::min (available - icon, 7);
    const int text = available - icon - gap;
    if (icon > 0)
        StudioIcons::draw (g, StudioIcons::trophy, { 12.0f, y0 + 6.0f, (float) icon, 14.0f }, ink, 2.0f);
    if (text > 0)
    {
        g.setColour (ink);
        g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
        g.drawText (TRANS ("Score"), juce::Rectangle<float> ((float) (12 + icon + gap), y0, (float) text, 26.0f),
                    juce::Justification::centredLeft, true);
    }
}
}
