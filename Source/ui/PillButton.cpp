/*
 * Paints a pill-shaped button whose look follows its integer style. The constructor keeps a
 * pointer to the look and feel's palette, which must outlive the button's last paint. The branch
 * for the style draws the body and picks the text colour, and the label goes on top.
 */
#include "ui/PillButton.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    // Scales the existing alpha rather than replacing it: 255 at 0.92 gives 235. The cap keeps
    // factors above 1 from wrapping in the 8-bit cast.
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
}
}

PillButton::PillButton (ModernLookAndFeel& lookAndFeel, int pillStyle, const juce::String& text)
    : juce::Button (text), style (pillStyle), palette (&lookAndFeel.getPalette())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setClickingTogglesState (false);
}

void PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = *palette;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset keeps the 1 px outline within the bounds: at width 100 the body runs
    // from 0.5 to 99.5 and its stroke from 0 to 100.
    juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    const float r = juce::jmax (h - 1.0f, 0.0f) / 2.0f;
    const bool on = getToggleState();
    juce::Colour textColour;

    if (style == toggle)
    {
        g.setColour (on ? p.accentBlue : highlighted ? p.cardBgTop : p.comboBg);
        g.fillRoundedRectangle (body, r);
        g.setColour (on ? p.accentBlue : p.comboBorder);
        g.drawRoundedRectangle (body, r, 1.0f);
        textColour = on ? p.onAccent : p.textSecondary;
    }
    else if (style == secondary)
    {
        g.setColour (highlighted ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (body, r);
        g.setColour (highlighted ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
        g.drawRoundedRectangle (body, r, 1.0f);
        textColour = p.textPrimary;
    }
    else
    {
        // Any style value other than toggle and secondary ends up here.
        auto from = p.accentBlue, to = p.accentCyan;
        if (highlighted)
        {
            from = scaledAlpha (from, 0.92f);
            to = scaledAlpha (to, 0.92f);
        }
        g.setGradientFill (juce::ColourGradient (from, 0.5f, 0.5f, to, w - 0.5f, h - 0.5f, false));
        g.fillRoundedRectangle (body.translated (0.0f, down ? 1.0f : 0.0f), r);
        if (highlighted && ! down)
        {
            g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0x40));
            g.drawRoundedRectangle ({ -1.5f, -1.5f, w + 3.0f, h + 3.0f }, r + 2.0f, 2.0f);
        }
        textColour = p.onAccent;
    }

    g.setColour (textColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The label drops 1 px while pressed in every style, but only the primary body moves with it.
    g.drawText (getButtonText(), juce::Rectangle<int> (0, down ? 1 : 0, getWidth(), getHeight()),
                juce::Justification::centred, true);
}
