/*
 * Lays out, paints and hit-tests the reset question from one set of rectangles. A new width enters
 * at resized(), which takes the height from naturalHeight(), resizes the component to it and then
 * stores the wrapped warning and the Layout; paint() and the mouse handlers work from those stored
 * results. The two item lists must be filled before the component gets its size, because their
 * wrapped heights decide where the buttons go.
 */
#include "editor/FactoryResetConfirm.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <cmath>

namespace
{
using Rect = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;

juce::Font font (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Rounds up, since a lost fraction could cut the last line: 30.2 becomes 31.
int ceilHeight (const juce::TextLayout& layout)
{
    return (int) std::ceil (layout.getHeight());
}
}

FactoryResetConfirm::FactoryResetConfirm (ModernLookAndFeel& laf) : lookAndFeel (laf) {}

FactoryResetConfirm::~FactoryResetConfirm() = default;

// Heading and explanation share one text layout, so a single wrap gives the height of both. The 60
// px taken off are the 46 px before the text in paint() (14 margin, 20 icon, 12 gap) and 14 px
// after it: a width of 520 wraps at 460. Below 141 the wrap width stays at 80 and cannot reach
// zero.
juce::TextLayout FactoryResetConfirm::warningText (int width) const
{
    const auto& p = lookAndFeel.getPalette();
    juce::AttributedString text;
    text.setLineSpacing (3.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (TRANS ("This cannot be undone") + "\n", font (14.0f, true), p.textPrimary);
    text.append (TRANS ("Zorva Studio closes, clears its settings and opens again by itself, as on the day it was installed. "
                        "To keep your current sound, use Save current state first."),
                 font (12.5f, false), p.textSecondary);
    juce::TextLayout layout;
    // The huge height leaves the text unbounded, so getHeight() reports all its lines.
    layout.createLayout (text, (float) (width < 141 ? 80 : width - 60), 10000000.0f);
    return layout;
}

// The 16 px are the bullet's indent in drawList(), which wraps through this method too, so
// measured and painted rows break alike.
juce::TextLayout FactoryResetConfirm::itemLayout (const juce::String& item, int width) const
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (item, font (13.0f, false), lookAndFeel.getPalette().textPrimary);
    juce::TextLayout layout;
    layout.createLayout (text, (float) (width < 57 ? 40 : width - 16), 10000000.0f);
    return layout;
}

// An empty list measures 0. drawList() adds the same 6 px per item; if the two differ, the last
// rows are clipped or leave a hole.
int FactoryResetConfirm::listHeight (const juce::StringArray& items, int columnWidth) const
{
    int sum = 0;
    for (const auto& item : items)
        sum += ceilHeight (itemLayout (item, columnWidth)) + 6;
    return sum;
}

FactoryResetConfirm::Layout FactoryResetConfirm::layoutFor (int w, int h) const
{
    Layout out;
    out.textHeight = ceilHeight (warningText (w));
    // The 20 px icon sets the minimum: text up to 20 px high gives 48 with the 14 px margins, 21
    // px gives 49. From here down each part takes at most the height still left, so a short
    // component squeezes the buttons first.
    const int b = juce::jmin (out.textHeight < 21 ? 48 : out.textHeight + 28, h);
    out.warning = { 0, 0, w, b };
    const int gap = juce::jmin (h - b, 18);
    const int top = b + gap;
    const int cw = (w - 20) / 2;
    // Both columns share the height of the longer list plus 26 px for the title row. An odd spare
    // pixel of width goes to the right column: 521 gives 250 and 251.
    const int c = juce::jmin (juce::jmax (listHeight (backToDefault, cw), listHeight (kept, cw)) + 26, h - b - gap);
    out.left = { 0, top, juce::jmin (w, cw), c };
    out.right = Rect (cw + 20, top, w - cw - 20, c).getIntersection ({ 0, top, w, c });

    // At the natural height 60 px remain: a 22 px gap, 36 px buttons and 2 px spare. With 40 left
    // the buttons shrink to 18 px, with 22 or less to 0, and then no click can hit them.
    const int rest = h - b - gap - c;
    const int y = top + c + juce::jmin (rest, 22);
    const int height = juce::jmax (juce::jmin (rest - 22, 36), 0);
    // The 63 px are the 15 px icon, its 8 px gap and 20 px of padding on either side.
    const int restoreWidth = juce::jmin (w, ModernLookAndFeel::textWidth (font (13.0f, true), TRANS ("Restore and restart")) + 63);
    out.restore = { w - restoreWidth, y, restoreWidth, height };
    const int space = juce::jmax (w - restoreWidth - 8, 0);
    const int cancelWidth = juce::jmin (space, ModernLookAndFeel::textWidth (font (13.0f, true), TRANS ("Cancel")) + 40);
    out.cancel = { out.restore.getX() - 8 - cancelWidth, y, cancelWidth, height };
    return out;
}

// Repeats the sums of layoutFor() without its limits, so a changed gap or button height must
// change in both. The current height plays no part, which lets resized() settle after one extra
// pass.
int FactoryResetConfirm::naturalHeight (int w) const
{
    const int th = ceilHeight (warningText (w));
    const int cw = (w - 20) / 2;
    const int c = juce::jmax (listHeight (backToDefault, cw), listHeight (kept, cw)) + 26;
    return (th < 21 ? 48 : th + 28) + 18 + c + 22 + 36 + 2;
}

void FactoryResetConfirm::resized()
{
    // The content is made 1 px high and sets its own height: measured from the width
    // at once, so that it never shrinks itself to nothing on the way.
    const int wanted = naturalHeight (getWidth());
    if (getHeight() != wanted)
    {
        // setSize() calls resized() again before it returns; that inner call finds the wanted
        // height and stores the layout.
        setSize (getWidth(), wanted);
        return;
    }
    warning = warningText (getWidth());
    layout = layoutFor (getWidth(), getHeight());
}

void FactoryResetConfirm::drawList (juce::Graphics& g, Rect area, const juce::String& title, const juce::StringArray& items, int icon,
                                    juce::Colour colour) const
{
    const auto& p = lookAndFeel.getPalette();
    const int t = juce::jmin (area.getHeight(), 26);
    // The title box is 6 px shorter than its row, so the icon is lifted 3 px to share its centre
    // line.
    StudioIcons::draw (g, (StudioIcons::Id) icon,
                       RectF ((float) area.getX() + (float) (juce::jmin (area.getWidth(), 16) - 15) / 2.0f,
                              (float) area.getY() + (float) (t - 15) / 2.0f - 3.0f, 15.0f, 15.0f),
                       colour, 1.9f);
    g.setFont (font (13.0f, true));
    g.setColour (p.textSecondary);
    g.drawText (title, Rect (area.getX() + 24, area.getY(), juce::jmax (area.getWidth() - 24, 0), juce::jmax (t - 6, 0)),
                juce::Justification::centredLeft, true);

    int y = area.getY() + t;
    for (const auto& item : items)
    {
        const auto text = itemLayout (item, area.getWidth());
        const int h = juce::jmin (ceilHeight (text) + 6, juce::jmax (area.getBottom() - y, 0));
        g.setColour (colour);
        g.fillEllipse ((float) area.getX() + 3.0f, (float) y + 7.0f, 5.0f, 5.0f);
        text.draw (g, RectF ((float) area.getX() + 16.0f, (float) y, (float) juce::jmax (area.getWidth() - 16, 0), (float) h));
        y += h;
    }
}

void FactoryResetConfirm::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto block = layout.warning.toFloat();
    // The cast selects the overload that counts alpha from 0 to 255; 0x1A is about 10 percent.
    g.setColour (p.accentRed.withAlpha ((juce::uint8) 0x1A));
    g.fillRoundedRectangle (block, 10.0f);
    g.setColour (p.accentRed.withAlpha ((juce::uint8) 0x59));
    // Half a pixel inwards keeps the 1 px outline inside the block.
    g.drawRoundedRectangle (block.reduced (0.5f), 10.0f, 1.0f);
    const float iconSize = juce::jmin (20.0f, juce::jmax (block.getWidth() - 14.0f, 0.0f), juce::jmax (block.getHeight() - 14.0f, 0.0f));
    StudioIcons::draw (g, StudioIcons::triangleAlert, RectF (block.getX() + 14.0f, block.getY() + 14.0f, iconSize, iconSize), p.accentRed,
                       1.9f);
    const float textX = block.getX() + 14.0f + 20.0f + 12.0f;
    warning.draw (g, RectF (textX, block.getY() + 14.0f, juce::jmax (block.getRight() - textX, 0.0f),
                            juce::jmax (block.getHeight() - 28.0f, 0.0f)));

    drawList (g, layout.left, TRANS ("Back to default"), backToDefault, StudioIcons::refresh, p.accentAmber);
    drawList (g, layout.right, TRANS ("Kept"), kept, StudioIcons::shieldCheck, p.accentGreen);

    const auto cancel = layout.cancel.toFloat();
    g.setColour (hovered == cancelHovered ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (cancel, 8.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (cancel.reduced (0.5f), 8.0f, 1.0f);
    g.setFont (font (13.0f, true));
    g.setColour (p.textPrimary);
    g.drawText (TRANS ("Cancel"), layout.cancel, juce::Justification::centred, true);

    const auto restore = layout.restore.toFloat();
    g.setColour (p.accentRed.withMultipliedBrightness (hovered == restoreHovered ? 1.12f : 1.0f));
    g.fillRoundedRectangle (restore, 8.0f);
    const auto label = TRANS ("Restore and restart");
    const int labelWidth = juce::jmin (ModernLookAndFeel::textWidth (font (13.0f, true), label), juce::jmax (layout.restore.getWidth() - 23, 0));
    // Icon, gap and label are centred as one group, 23 px plus the label wide.
    const float left = restore.getX() + (restore.getWidth() - (float) (15 + 8 + labelWidth)) / 2.0f;
    StudioIcons::draw (g, StudioIcons::refresh, RectF (left, restore.getCentreY() - 7.5f, 15.0f, 15.0f), p.onAccent, 2.0f);
    g.setColour (p.onAccent);
    g.drawText (label, Rect ((int) std::round (left) + 23, layout.restore.getY(), labelWidth + 1, layout.restore.getHeight()),
                juce::Justification::centredLeft, true);
}

void FactoryResetConfirm::mouseMove (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const int now = layout.restore.contains (at) ? restoreHovered : (layout.cancel.contains (at) ? cancelHovered : none);
    // Repaints only when the hovered button changes, not on each pixel of movement.
    if (now != hovered)
    {
        hovered = now;
        setMouseCursor (now != none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void FactoryResetConfirm::mouseExit (const juce::MouseEvent&)
{
    if (hovered != none)
    {
        hovered = none;
        repaint();
    }
}

void FactoryResetConfirm::mouseUp (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (layout.restore.contains (at))
    {
        // Calling an empty std::function would throw, so without a handler the click does nothing.
        if (onConfirm)
            onConfirm();
    }
    else if (layout.cancel.contains (at))
    {
        if (onCancel)
            onCancel();
    }
}
