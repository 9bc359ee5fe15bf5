#include "karaoke/ScoreViews.h"
#include "karaoke/ScoreSession.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"

namespace karaokescore
{
ScorePill::ScorePill (ModernLookAndFeel& laf) : lookAndFeel (laf)
{
    setTooltip (TRANS ("Score"));
}

juce::String ScorePill::label() const
{
    return TRANS ("Score");
}

int ScorePill::preferredWidth() const
{
    return ModernLookAndFeel::textWidth (label(), 12.0f, true) + 64;
}

juce::Rectangle<int> ScorePill::settingsArea() const
{
    return getLocalBounds().withTrimmedLeft (juce::jmax (0, getWidth() - 26));
}

void ScorePill::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const bool on = isOn != nullptr && isOn();
    auto pill = getLocalBounds().toFloat().withSizeKeepingCentre ((float) getWidth(), 24.0f);
    g.setColour (isMouseOver() ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (pill, 12.0f);
    g.setColour (on ? p.accentAmber : p.comboBorder);
    g.drawRoundedRectangle (pill.reduced (0.5f), 12.0f, 1.0f);
    StudioIcons::draw (g, StudioIcons::trophy, { pill.getX() + 10.0f, pill.getCentreY() - 6.5f, 13.0f, 13.0f },
                       on ? p.accentAmber : p.textSecondary, 1.8f);
    g.setColour (on ? p.textPrimary : p.textSecondary);
    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    g.drawText (label(), pill.withTrimmedLeft (29.0f).withTrimmedRight (26.0f), juce::Justification::centredLeft, true);
    auto settings = settingsArea().toFloat();
    StudioIcons::draw (g, StudioIcons::chevronDown, settings.withSizeKeepingCentre (11.0f, 11.0f), p.textSecondary, 1.9f);
}

void ScorePill::mouseDown (const juce::MouseEvent& e)
{
    if (settingsArea().contains (e.getPosition()))
    {
        if (onSettings != nullptr)
            onSettings();
    }
    else if (onToggle != nullptr)
    {
        onToggle();
    }
    repaint();
}

void paintScoreStrip (juce::Graphics& g, juce::Rectangle<int> area, ModernLookAndFeel& lookAndFeel, ScoreSession& session,
                      CalvaneAudioProcessor&)
{
    const auto& p = lookAndFeel.getPalette();
    auto box = area.toFloat();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (box.reduced (0.5f), 12.0f, 1.0f);
    session.stripWidth = area.getWidth();
    const auto& live = session.live();
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (18.0f, juce::Font::bold));
    g.drawText (juce::String (juce::roundToInt (live.total)), area.reduced (16, 0), juce::Justification::centredLeft, true);
}
}
