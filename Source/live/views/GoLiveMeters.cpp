// The rows that draw the Go live screen's figures: the virtual camera's status row, the
// label-and-value lines of the sync card and the performance meters.
#include "live/views/OutputView.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive
{
namespace
{
// Measures with the layout that the paint methods use, so wrapped lines count the same in both.
// The colour does not affect the height.
int heightOf (const juce::String& text, const juce::Font& font, float width)
{
    const auto layout = textfit::layoutFor (text, font, width, juce::Justification::topLeft, juce::Colours::white);
    return (int) std::ceil (layout.getHeight());
}
}

//==============================================================================
OutputView::VirtualCameraRow::VirtualCameraRow (LiveContext& context) : live (context), toggle (context.lookAndFeel)
{
    toggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    toggle.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (toggle);
    // A disabled switch takes no clicks: the row hears them, to say why.
    toggle.addMouseListener (this, false);
}

void OutputView::VirtualCameraRow::mouseUp (const juce::MouseEvent& e)
{
    // The row also receives its own clicks here, hence the test of the component. The position is
    // relative to the switch, so a press that is dragged off it and released does not count. An
    // enabled switch handles its click itself.
    if (e.eventComponent == &toggle && ! toggle.isEnabled() && toggle.getLocalBounds().contains (e.getPosition()) && onDisabledClick)
        onDisabledClick();
}

// Ends the registration made in the constructor while the switch, a member, still exists.
OutputView::VirtualCameraRow::~VirtualCameraRow() { toggle.removeMouseListener (this); }

int OutputView::VirtualCameraRow::subH (int width) const
{
    if (status.isEmpty())
        return 16;
    // At 110 px or less the text column would be 20 px or narrower, so a fixed height stands in
    // for a measured one.
    if (width <= 110)
        return 20;
    // 90 is the 32 px left of the text plus 58 px at the right, which hold the 46 px switch and a
    // gap of 12. paint() uses the same 90.
    return juce::jmax (16, heightOf (status, kit::font (11.5f, false), (float) (width - 90)));
}

// 36 is the 27 px above the status text and 9 below it. With a one-line status of 16 the row is 52
// high, exactly the height of the switch.
int OutputView::VirtualCameraRow::heightFor (int width) const { return subH (width) + 36; }

void OutputView::VirtualCameraRow::resized() { toggle.setBounds (getWidth() - 46, (getHeight() - 52) / 2, 46, 52); }

void OutputView::VirtualCameraRow::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (p.insetBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 9.0f);

    g.setColour (tone == 2 ? p.accentGreen : tone == 1 ? p.accentAmber : p.textMuted);
    g.fillEllipse (12.0f, h / 2.0f - 5.0f, 10.0f, 10.0f);
    if (tone == 2)
    {
        // The ring shares the dot's centre at x = 17: 12 + 5 for the dot, 9 + 8 for the ring.
        g.setColour (p.accentGreen.withAlpha ((juce::uint8) 0x4c));
        g.drawEllipse (9.0f, h / 2.0f - 8.0f, 16.0f, 16.0f, 2.0f);
    }

    g.setColour (p.textPrimary);
    g.setFont (kit::font (13.5f, true));
    g.drawText ("Zorva Camera", juce::Rectangle<float> (32.0f, 8.0f, w - 90.0f, 18.0f), juce::Justification::centredLeft, true);

    if (getWidth() > 90 && status.isNotEmpty())
    {
        const auto layout = textfit::layoutFor (status, kit::font (11.5f, false), w - 90.0f, juce::Justification::topLeft,
                                                tone == 1 ? p.warnText : p.textMuted);
        layout.draw (g, { 32.0f, 27.0f, w - 90.0f, layout.getHeight() });
    }
}

//==============================================================================
OutputView::KeyValues::KeyValues (LiveContext& context) : live (context) { setInterceptsMouseClicks (false, false); }

OutputView::KeyValues::~KeyValues() = default;

// The value stays on one line at the right and the label wraps in what is left, but never in less
// than 20 px. In a 300 px row a 60 px value leaves 232 for the label. An empty label still takes a
// row of 22.
int OutputView::KeyValues::itemH (const std::pair<juce::String, juce::String>& item, int width) const
{
    if (item.first.isEmpty())
        return 22;
    const int valueW = kit::textWidth (kit::font (12.0f, true), item.second);
    const int wrap = juce::jmax (20, width - valueW - 8);
    return juce::jmax (22, heightOf (item.first, kit::font (12.0f, false), (float) wrap) + 6);
}

// The rows follow each other without a gap; paint() moves down by the same itemH(), so the two
// cannot drift apart.
int OutputView::KeyValues::heightFor (int width) const
{
    int total = 0;
    for (const auto& item : items)
        total += itemH (item, width);
    return total;
}

void OutputView::KeyValues::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    const int width = getWidth();
    int y = 0;
    for (const auto& item : items)
    {
        const int h = itemH (item, width);
        const int valueW = kit::textWidth (kit::font (12.0f, true), item.second);
        // Must be the wrap width of itemH(): with another one the label could break into more
        // lines than its row has room for.
        const int wrap = juce::jmax (20, width - valueW - 8);
        if (item.first.isNotEmpty())
        {
            const auto layout = textfit::layoutFor (item.first, kit::font (12.0f, false), (float) wrap,
                                                    juce::Justification::topLeft, p.textSecondary);
            const float lh = layout.getHeight();
            layout.draw (g, { 0.0f, (float) y + ((float) h - lh) / 2.0f, (float) wrap, lh });
        }
        g.setColour (p.textPrimary);
        g.setFont (kit::font (12.0f, true));
        // The box begins 8 px before the value's measured width and so takes up the gap that wrap
        // leaves free.
        g.drawText (item.second, width - valueW - 8, y, valueW + 8, h, juce::Justification::centredRight, false);
        y += h;
    }
}

//==============================================================================
OutputView::Meter::Meter (LiveContext& context, const juce::String& labelText) : live (context), label (labelText)
{
    // The meter just shows a figure, so clicks pass through to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

OutputView::Meter::~Meter() = default;

// 42 % of the width up to a limit of 110: a 200 px meter gives the label 84, a 300 px one 110
// instead of 126.
int OutputView::Meter::labelWidth (int width) const { return juce::jmin ((int) std::floor ((double) width * 0.42), 110); }

// The floor of 58 keeps the track at one length while the value's text changes, as long as the
// text is narrower than that.
int OutputView::Meter::valueWidth() const { return juce::jmax (58, kit::textWidth (kit::font (11.5f, true), value)); }

int OutputView::Meter::heightFor (int width) const
{
    if (label.isEmpty())
        return 22;
    // A very narrow meter rounds the label's width down to 0; the layout gets at least 1 px to
    // wrap in.
    const int l = juce::jmax (1, labelWidth (width));
    return juce::jmax (22, heightOf (label, kit::font (12.0f, false), (float) l) + 6);
}

juce::Rectangle<float> OutputView::Meter::trackArea (int width, int height) const
{
    const int l = labelWidth (width);
    // 12 is 4 px before the track and 8 after it. With a width of 300, a label of 110 and a value
    // of 58 the track is 120 long, from 114 to 234. In a narrow meter the length can turn
    // negative, which fillArea() and paint() both allow for.
    return { (float) l + 4.0f, (float) height / 2.0f - 3.0f, (float) (width - l - valueWidth() - 12), 6.0f };
}

juce::Rectangle<float> OutputView::Meter::fillArea (int width, int height) const
{
    const auto track = trackArea (width, height);
    // A small or zero fraction still shows a sliver of 2 %. NaN fails the comparison, so it needs
    // the second test, which sends infinity to the sliver too. Anything above 1 fills the track:
    // 1.4 draws like 1.
    const float f = fraction < 0.02f || ! std::isfinite (fraction) ? 0.02f : juce::jmin (1.0f, fraction);
    return track.withWidth (juce::jmax (0.0f, f * track.getWidth()));
}

void OutputView::Meter::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    const int width = getWidth(), height = getHeight();
    const int l = labelWidth (width), v = valueWidth();
    if (label.isNotEmpty() && l >= 1)
    {
        const auto layout = textfit::layoutFor (label, kit::font (12.0f, false), (float) l, juce::Justification::topLeft, p.textSecondary);
        const float lh = layout.getHeight();
        layout.draw (g, { 0.0f, ((float) height - lh) / 2.0f, (float) l, lh });
    }
    const auto track = trackArea (width, height);
    // A track without length is left out, and the value is still drawn.
    if (track.getWidth() > 0.0f)
    {
        g.setColour (p.insetBg);
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (warn ? p.accentAmber : p.accentGreen);
        g.fillRoundedRectangle (fillArea (width, height), 3.0f);
    }
    g.setColour (warn ? p.warnText : p.textPrimary);
    g.setFont (kit::font (11.5f, true));
    g.drawText (value, width - v - 4, 0, v + 4, height, juce::Justification::centredRight, false);
}
}
