/*
 * Measures, lays out and paints the rows of a settings panel. Where a row wraps text, heightFor
 * and paint use the same fonts and width sums, so a changed font size or margin has to be changed
 * in both or the text no longer fits its row. Child components are placed in resized, while
 * segments are worked out afresh from the current bounds for painting and for hit tests. Input
 * ends in optional callbacks that are tested before they are called. Colours come from the look
 * and feel's palette at paint time, so that object has to outlive the rows.
 */
#include "live/kit/PropertyRows.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive::kit
{
namespace
{
// Rounds up so that a fractional height does not lose its last line of pixels: 28.2 gives 29.
int ceilHeight (const juce::TextLayout& layout) { return (int) std::ceil (layout.getHeight()); }

// The wrapped height of a text, 0 for an empty one.
int wrappedHeight (const juce::String& text, const juce::Font& f, int width)
{
    // The colour has no effect on the result; only the layout's height is read.
    return text.isEmpty() ? 0 : ceilHeight (textfit::layoutFor (text, f, (float) width, juce::Justification::left, juce::Colours::black));
}

// Rounded to the nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4).
long long roundHalfEven (double value)
{
    // NaN and the infinities become 0, because casting them to an integer is undefined.
    if (! std::isfinite (value))
        return 0;
    // floor goes towards minus infinity, so rest lies in 0 to 1 for negative values too: -2.5
    // gives below -3 and rest 0.5, and as -3 is odd the result is -2.
    const double below = std::floor (value), rest = value - below;
    double whole = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod (below, 2.0) != 0.0))
        whole = below + 1.0;
    return (long long) whole;
}
}

//==============================================================================
Section::Section (ModernLookAndFeel& lookAndFeel, bool divider) : laf (lookAndFeel), dividerAbove (divider)
{
    stack.gap = 8;
    addAndMakeVisible (stack);
}

Section::~Section() = default;

int Section::heightFor (int width) const
{
    // The 14 px are the same band that resized takes off the top: rows of 100 px need 114 with a
    // divider. If the two numbers differ, the stack gets a height other than the one it asked for.
    return stack.heightAt (width) + (dividerAbove ? 14 : 0);
}

void Section::resized()
{
    const int top = dividerAbove ? 14 : 0;
    // A section shorter than the band gives the stack height 0 rather than a negative one.
    stack.layOutIn ({ 0, top, getWidth(), juce::jmax (0, getHeight() - top) });
}

void Section::paint (juce::Graphics& g)
{
    if (! dividerAbove)
        return;
    g.setColour (laf.getPalette().sectionBorder);
    // The line fills y 4 of the 14 px band, which leaves 9 px between it and the first row.
    g.fillRect (0, 4, getWidth(), 1);
}

//==============================================================================
Heading::Heading (ModernLookAndFeel& lookAndFeel, const juce::String& titleText) : laf (lookAndFeel), title (titleText)
{
    setInterceptsMouseClicks (false, false);
}

Heading::Heading (ModernLookAndFeel& lookAndFeel, const juce::String& titleText, StudioIcons::Id iconId)
    : Heading (lookAndFeel, titleText)
{
    // A delegating constructor can have no other member initialisers, so the icon is set in the
    // body.
    icon = iconId;
    hasIcon = true;
}

Heading::~Heading() = default;

int Heading::textW (int width) const
{
    // Takes off the right text with an 8 px gap, and 17 px for the icon (12 wide, 5 gap): a row of
    // 200 with an icon and no right text leaves 183. The floor of 20 keeps the wrapping width
    // positive in a very narrow row.
    const int rightRoom = right.isNotEmpty() ? textWidth (font (11.0f, false), right) + 8 : 0;
    return juce::jmax (20, width - rightRoom - (hasIcon ? 17 : 0));
}

int Heading::heightFor (int width) const
{
    // A one-line title gets at least the 22 px band that the right text is drawn in; a wrapped one
    // gets 3 px above and below.
    return juce::jmax (22, wrappedHeight (title, font (11.5f, true), textW (width)) + 6);
}

void Heading::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    float x = 0.0f;
    if (hasIcon)
    {
        // The icon's centre is at y 11, the middle of the 22 px band of the right text, so both
        // stay at the top when the title wraps.
        StudioIcons::draw (g, icon, { 0.0f, 5.0f, 12.0f, 12.0f }, p.textMuted, 1.9f);
        x = 17.0f;
    }
    const int w = textW (getWidth());
    if (title.isNotEmpty() && w > 0)
    {
        const auto layout = textfit::layoutFor (title, font (11.5f, true), (float) w, juce::Justification::left, p.textMuted);
        // This comes to half the height less half the layout: a layout of 30 in a row of 36 starts
        // at 15 + 3 - 15 = 3.
        const float top = ((float) getHeight() - 6.0f) / 2.0f + 3.0f - layout.getHeight() / 2.0f;
        layout.draw (g, { x, top, (float) w, layout.getHeight() });
    }
    if (right.isNotEmpty())
    {
        g.setColour (p.textMuted);
        g.setFont (font (11.0f, false));
        g.drawText (right, juce::Rectangle<int> (0, 0, getWidth(), 22), juce::Justification::centredRight, false);
    }
}

//==============================================================================
SliderRow::SliderRow (ModernLookAndFeel& lookAndFeel, const juce::String& labelText, double min, double max, double step,
                      Fmt valueFormat, int labelWidth)
    : laf (lookAndFeel), label (labelText), fmt (valueFormat), labelW (labelWidth)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // No text box, because paint writes the value itself in the right column.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (min, max, step);   // keeps the range's skew factor
    // With the wheel off, the event goes on to the parent, so scrolling a panel with the pointer
    // over a slider leaves the value alone.
    slider.setScrollWheelEnabled (false);
    // The value text belongs to the row and lies outside the slider's bounds, so the row has to
    // repaint on a change. A value set without notification does not come through here, so whoever
    // sets it has to repaint the row as well.
    slider.onValueChange = [this]
    {
        repaint();
        if (onChange)
            onChange ((float) slider.getValue());
    };
    slider.onDragEnd = [this]
    {
        if (onRelease)
            onRelease();
    };
    addAndMakeVisible (slider);
}

SliderRow::~SliderRow() = default;

void SliderRow::enablementChanged()
{
    // The look and feel draws the slider in full colour whatever its state.
    slider.setAlpha (alphaFactor (*this));
}

int SliderRow::labelColumn (int width) const
{
    // From 168 px on, the label gets labelW but at most a third: width 240 and labelW 90 give 80.
    // As 168 / 3 is 56, the column does not jump at the threshold unless labelW is below 56.
    return width >= 168 ? juce::jmin (labelW, width / 3) : 56;
}

void SliderRow::resized()
{
    const int lw = labelColumn (getWidth());
    // The 46 px are the value column that paint fills. Width 240 with a label column of 80 gives a
    // slider of 160 - 46 = 114; the floor of 66 leaves it at least 20.
    slider.setBounds (lw, (getHeight() - 26) / 2, juce::jmax (66, getWidth() - lw) - 46, 26);
}

int SliderRow::heightFor (int width) const
{
    if (label.isEmpty())
        return 26;
    // The 6 px are the gap between label and slider, taken off in paint too; the 8 px are margin
    // above and below the wrapped label.
    return juce::jmax (26, wrappedHeight (label, font (12.0f, false), labelColumn (width) - 6) + 8);
}

juce::String SliderRow::format (double x) const
{
    // A minus sign comes from the rounded number itself, so -0.3 reads plain "0". Percent rounds
    // after scaling: 0.125 becomes 12.5 and then "12 %".
    const auto whole = [] (double v) { return juce::String (roundHalfEven (v)); };
    switch (fmt)
    {
        case Fmt::Px:               return whole (x) + " px";
        case Fmt::SignedPx:         return (x > 0.0 ? "+" : "") + whole (x) + " px";
        case Fmt::Percent:          return whole (x * 100.0) + " %";
        case Fmt::Times:            return juce::String (x, 2) + "x";
        // The threshold of 0.004 keeps the plus sign off values next to zero: 0.003 reads "0",
        // 0.25 reads "+25".
        case Fmt::SignedHundredths: return (x > 0.004 ? "+" : "") + whole (x * 100.0);
        case Fmt::Decimal2:         return juce::String (x, 2);
        case Fmt::SignedMs:         return (x > 0.0 ? "+" : "") + whole (x) + " ms";
    }
    // Reached only when fmt holds none of the named values, since the switch covers each of them.
    return whole (x);
}

void SliderRow::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const float a = alphaFactor (*this);
    const int lw = labelColumn (getWidth());
    if (label.isNotEmpty() && lw - 6 > 0)
    {
        const auto layout = textfit::layoutFor (label, font (12.0f, false), (float) (lw - 6), juce::Justification::left,
                                                faded (p.textSecondary, a));
        layout.draw (g, { 0.0f, ((float) getHeight() - layout.getHeight()) / 2.0f, (float) (lw - 6), layout.getHeight() });
    }
    g.setColour (faded (p.textPrimary, a));
    g.setFont (font (11.5f, true));
    g.drawText (format (slider.getValue()), juce::Rectangle<int> (getWidth() - 46, 0, 46, getHeight()),
                juce::Justification::centredRight, false);
}

//==============================================================================
Switch::Switch (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Switch::~Switch() = default;

void Switch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = laf.getPalette();
    const float a = alphaFactor (*this);
    const bool on = getToggleState();
    // Everything is placed from the centre, so the switch looks the same in the 24 px and 28 px
    // bounds that ToggleRow gives it. The knob sits 7 px off centre with radius 8, which leaves 2
    // px to the end of the 34 px track.
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    g.setColour (faded (on ? p.accentBlue : p.knobTrack, a));
    g.fillRoundedRectangle ({ cx - 17.0f, cy - 10.0f, 34.0f, 20.0f }, 10.0f);
    if (highlighted && isEnabled())
    {
        g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0x59));
        g.drawRoundedRectangle ({ cx - 18.0f, cy - 11.0f, 36.0f, 22.0f }, 11.0f, 1.0f);
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (255.0f * a)));
    const float knobX = on ? cx + 7.0f : cx - 7.0f;
    g.fillEllipse (knobX - 8.0f, cy - 8.0f, 16.0f, 16.0f);
}

//==============================================================================
ToggleRow::ToggleRow (ModernLookAndFeel& lookAndFeel, const juce::String& labelText, const juce::String& hintText)
    : toggle (lookAndFeel), laf (lookAndFeel), label (labelText), hint (hintText)
{
    // The button flips its state before onClick runs, so getToggleState already gives the new one.
    toggle.onClick = [this]
    {
        if (onChange)
            onChange (toggle.getToggleState());
    };
    addAndMakeVisible (toggle);
}

ToggleRow::~ToggleRow() = default;

int ToggleRow::nameH (int width) const
{
    // The 46 px are the switch's 40 and a gap of 6, as in paint. The floor of 56 leaves at least
    // 10 px to wrap in.
    return juce::jmax (17, wrappedHeight (label, font (12.5f, true), juce::jmax (56, width) - 46));
}

int ToggleRow::heightFor (int width) const
{
    // The hint starts 4 px under the name and has 4 px below it: a name of 17 and a hint of 28
    // give 53.
    if (hint.isNotEmpty())
        return nameH (width) + richHeight (hint, 11.0f, (float) (juce::jmax (58, width) - 48)) + 8;
    // A one-line label gives 18 + 10 = 28, exactly the height of the switch in resized.
    return juce::jmax (18, nameH (width)) + 10;
}

void ToggleRow::resized()
{
    // With a hint the switch stays at the top beside the name; without one it is centred in the
    // row.
    if (hint.isNotEmpty())
        toggle.setBounds (getWidth() - 40, 4, 40, 24);
    else
        toggle.setBounds (getWidth() - 40, (getHeight() - 28) / 2, 40, 28);
}

void ToggleRow::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const float a = alphaFactor (*this);
    const int w = getWidth(), h = getHeight(), name = nameH (w);
    // From 47 px on, the label's width w - 46 is at least 1.
    if (label.isNotEmpty() && w >= 47)
    {
        const auto layout = textfit::layoutFor (label, font (12.5f, true), (float) (w - 46), juce::Justification::left,
                                                faded (p.textPrimary, a));
        const float bandTop = hint.isNotEmpty() ? 3.0f : 0.0f;
        const float bandH = hint.isNotEmpty() ? (float) name : (float) h;
        layout.draw (g, { 0.0f, bandTop + (bandH - layout.getHeight()) / 2.0f, (float) (w - 46), layout.getHeight() });
    }
    if (hint.isNotEmpty())
    {
        juce::TextLayout layout;
        layout.createLayout (rich (hint, faded (p.textMuted, a), 11.0f), (float) (w - 48));
        layout.draw (g, juce::Rectangle<float> (0.0f, (float) (name + 4), (float) (w - 48), (float) (h - name - 4)));
    }
}

//==============================================================================
Seg::Seg (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel) {}
Seg::~Seg() = default;

juce::Font Seg::itemFont() const
{
    return font (compact ? 11.5f : 12.5f, true);
}

int Seg::itemWidth (int index) const
{
    const auto& item = items[(size_t) index];
    // An icon adds 19 px (13 and a gap of 6), and the padding is 9 px a side when compact,
    // otherwise 12: a 40 px text with an icon needs 83.
    return textWidth (itemFont(), item.text) + (item.hasIcon ? 19 : 0) + (compact ? 18 : 24);
}

bool Seg::fitsSideBySide (int width) const
{
    int sum = 0;
    for (int i = 0; i < (int) items.size(); ++i)
        sum += itemWidth (i);
    // The well loses 3 px at each end and 2 px between items: for three items 6 + 4 = 10, which is
    // 2 * 3 + 4.
    return sum <= width - 2 * (int) items.size() - 4;
}

int Seg::heightFor (int width, int rowHeight) const
{
    const int n = (int) items.size();
    if (! stackWhenNarrow || n < 2 || fitsSideBySide (width))
        return rowHeight;
    // Three items in rows of 32 give 3 * 26 + 4 + 6 = 88; itemRects divides that back into 26 px
    // each, so the two sums have to stay inverse.
    return n * (rowHeight - 6) + 2 * (n - 1) + 6;
}

std::vector<juce::Rectangle<int>> Seg::itemRects() const
{
    // One rectangle per item in the same order, so an index here is also an index into items.
    std::vector<juce::Rectangle<int>> out;
    const int n = (int) items.size();
    if (n == 0)
        return out;
    if (stackWhenNarrow && n > 1 && ! fitsSideBySide (getWidth()))
    {
        const int each = juce::jmax (0, (getHeight() - 6 - 2 * (n - 1)) / n);
        for (int i = 0; i < n; ++i)
            out.emplace_back (3, 3 + i * (each + 2), juce::jmax (0, getWidth() - 6), each);
        return out;
    }
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += itemWidth (i);
    // The items stretch or shrink by one factor: natural widths of 200 for three items in a well
    // of 310 give (310 - 10) / 200 = 1.5.
    const float scale = sum <= 0 ? 1.0f : (float) (getWidth() - 2 * n - 4) / (float) sum;
    float x = 3.0f;
    for (int i = 0; i < n; ++i)
    {
        const float w = (float) itemWidth (i) * scale;
        // Only the rectangle is rounded; x goes on as a float, so rounding errors do not add up
        // along the row.
        out.emplace_back (juce::roundToInt (x), 3, juce::roundToInt (w), juce::roundToInt ((float) getHeight() - 6.0f));
        x += w + 2.0f;
    }
    return out;
}

int Seg::itemAt (juce::Point<int> position) const
{
    return indexAt (itemRects(), position);
}

void Seg::mouseMove (const juce::MouseEvent& e)
{
    const int item = itemAt (e.getPosition());
    // The test for a negative index has to come first, as it guards the access to items.
    hoverTo (*this, hovered, item, item >= 0 && items[(size_t) item].enabled);
}

void Seg::mouseExit (const juce::MouseEvent&)
{
    hoverTo (*this, hovered, -1, false);
}

void Seg::mouseUp (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const int item = itemAt (at);
    // JUCE sends the release to the component that was pressed, even when the pointer has left it,
    // hence the bounds check. The item under the release counts, not the one under the press.
    if (item < 0 || ! items[(size_t) item].enabled || ! getLocalBounds().contains (at))
        return;
    const bool changed = item != selected;
    selected = item;
    repaint();
    // selected is already updated when the callback runs. Clicking the current item repaints but
    // does not call it.
    if (changed && onChange)
        onChange (item);
}

void Seg::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const auto well = getLocalBounds().toFloat();
    g.setColour (p.insetBg);
    g.fillRoundedRectangle (well, 8.0f);
    g.setColour (p.insetBorder);
    g.drawRoundedRectangle (well.reduced (0.5f), 8.0f, 1.0f);

    const auto f = itemFont();
    g.setFont (f);
    const float segAlpha = alphaFactor (*this);
    const auto rects = itemRects();
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const auto& item = items[i];
        const auto r = rects[i].toFloat();
        const bool isSelected = (int) i == selected, isHovered = (int) i == hovered;
        if (isSelected)
        {
            g.setColour (p.raisedTop);
            g.fillRoundedRectangle (r, 6.0f);
            g.setColour (p.cardBorder);
            g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
        }
        else if (isHovered && item.enabled)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (r, 6.0f);
        }

        const float a = segAlpha * (item.enabled ? 1.0f : 0.45f);
        const int tw = textWidth (f, item.text);
        // Icon and text are centred together as one block.
        float x = r.getCentreX() - (float) (tw + (item.hasIcon ? 19 : 0)) / 2.0f;
        if (item.hasIcon)
        {
            StudioIcons::draw (g, item.icon, { x, r.getCentreY() - 6.5f, 13.0f, 13.0f },
                               faded (isSelected ? p.accentCyan : p.textSecondary, a), 1.9f);
            x += 19.0f;
        }
        g.setColour (faded (isSelected || isHovered ? p.textPrimary : p.textSecondary, a));
        g.drawText (item.text, juce::Rectangle<float> (x, r.getY(), (float) tw + 2.0f, r.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
Fixed::Fixed (int rowHeight) : height (rowHeight) {}
Fixed::~Fixed() = default;

void Fixed::resized()
{
    // JUCE calls resized when the size changes, so a `layout` set after that does not run until
    // the next change.
    if (layout)
        layout (getLocalBounds());
}

int Fixed::heightFor (int width) const
{
    return heightOf ? heightOf (width) : height;
}
} // namespace zvlive::kit
