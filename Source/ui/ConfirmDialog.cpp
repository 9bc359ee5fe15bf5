/*
 * Measures, paints and runs the input of a question panel whose buttons are plain rectangles, not
 * child components. resized() derives the rectangles from the text's height, and paint() and
 * hoverAt() both read them, so what is drawn and what reacts to the mouse stay in step. The text
 * is laid out anew by text() for measuring and again for each paint. Mouse releases and keys end
 * in run(), after which the dialog may no longer exist.
 */
#include "ui/ConfirmDialog.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
constexpr int circleSize = 44;
constexpr int textLeft = 60;
constexpr int buttonGap = 22, buttonHeight = 38, buttonSpacing = 10;
constexpr float buttonRadius = 9.0f;

juce::Font regular (float height) { return juce::FontOptions (height); }
juce::Font bold (float height) { return juce::FontOptions (height, juce::Font::bold); }

// The width of the text's glyph bounds, rounded up to a whole pixel.
int textWidth (const juce::Font& font, const juce::String& text)
{
    // The end index -1 takes in the glyphs up to the last one, and true counts white space too. A
    // width of 41.2 becomes 42, so a button sized from it never cuts its label.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// Shift, Ctrl or Alt held down makes this false, so Shift+Return does not confirm.
bool unmodified (const juce::KeyPress& key) { return ! key.getModifiers().isAnyModifierKeyDown(); }
} // namespace

ConfirmDialog::ConfirmDialog (ModernLookAndFeel& lookAndFeel, Spec specToShow, std::function<void()> confirmed,
                              std::function<void()> cancelled)
    : laf (lookAndFeel), spec (std::move (specToShow)), onConfirm (std::move (confirmed)), onCancel (std::move (cancelled))
{
    // This has to come before setSize(), which calls resized(), where the cancel label is
    // measured. The translation is looked up once, here.
    if (spec.cancelText.isEmpty())
        spec.cancelText = TRANS ("Cancel");
    setWantsKeyboardFocus (true);
    // The height of 1 is a placeholder: the size change triggers resized(), which replaces it with
    // the height the text needs.
    setSize (460, 1);
}

ConfirmDialog::~ConfirmDialog()
{
    onConfirm = nullptr;
    onCancel = nullptr;
}

juce::Font ConfirmDialog::buttonFont() { return bold (13.5f); }

juce::TextLayout ConfirmDialog::text (int width) const
{
    const auto& p = laf.getPalette();

    juce::AttributedString s;
    s.setLineSpacing (3.0f);
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);

    s.append (spec.title, bold (15.0f), p.textPrimary);

    if (spec.message.isNotEmpty())
    {
        s.append ("\n", regular (8.0f), p.textSecondary);

        // Runs alternate regular, bold, regular, ... at every "**"; an unmatched last
        // marker leaves the rest bold.
        bool boldRun = false;
        // "Delete **a.mp3** now" has markers at 7 and 14: [0, 7) is regular, [9, 14) bold, and the
        // rest from 16 regular. A message that starts with "**" yields an empty first run, which
        // is skipped but still flips the style.
        int start = 0;
        for (;;)
        {
            const int marker = spec.message.indexOf (start, "**");
            const auto run = marker < 0 ? spec.message.substring (start) : spec.message.substring (start, marker);
            if (run.isNotEmpty())
                s.append (run, boldRun ? bold (13.0f) : regular (13.0f), boldRun ? p.textPrimary : p.textSecondary);
            if (marker < 0)
                break;
            boldRun = ! boldRun;
            start = marker + 2;
        }
    }

    // The line break comes first in each point, so the points start below the title even when
    // there is no message.
    for (const auto& point : spec.points)
        s.append ("\n" + juce::String::fromUTF8 ("\xe2\x80\xa2") + "  " + point, regular (13.0f), p.textSecondary);

    juce::TextLayout layout;
    // The floor of 80 keeps the layout usable when the dialog is narrower than the icon column and
    // the width passed in is zero or negative.
    layout.createLayout (s, (float) juce::jmax (width, 80));
    return layout;
}

void ConfirmDialog::resized()
{
    const int w = getWidth();
    // At least the circle's height, so a one-line title can't pull the buttons up into the icon.
    const int textHeight = juce::jmax ((int) std::ceil (text (w - textLeft).getHeight()), circleSize);

    iconCircle = { 0, 0, juce::jmin (w, circleSize), circleSize };
    textArea = { textLeft, 0, w - textLeft, textHeight };

    const int y = textHeight + buttonGap;
    // The 60 px are 24 for the icon and its gap, as in paintButton(), plus 18 of padding at either
    // side. In a 460 px dialog a 70 px label gives a button 130 wide at x = 330, and a 45 px
    // cancel label then gives one 81 wide at x = 239.
    const int confirmWidth = juce::jmin (w, textWidth (buttonFont(), spec.confirmText) + 60);
    confirmButton = { w - confirmWidth, y, confirmWidth, buttonHeight };

    // The cancel button gets what is left of the row, down to nothing.
    const int cancelWidth = juce::jmax (0, juce::jmin (confirmButton.getX() - buttonSpacing,
                                                       textWidth (buttonFont(), spec.cancelText) + 36));
    // With a width of 0 the button is neither painted nor hit by the mouse; Escape still cancels.
    cancelButton = { confirmButton.getX() - buttonSpacing - cancelWidth, y, cancelWidth, buttonHeight };

    // Setting the height lays out once more, with the same result.
    setSize (w, textHeight + buttonGap + buttonHeight + 2);
}

juce::Colour ConfirmDialog::accent() const
{
    const auto& p = laf.getPalette();
    return isDanger() ? p.accentRed : p.accentBlue;
}

void ConfirmDialog::paint (juce::Graphics& g)
{
    const auto colour = accent();

    g.setColour (colour.withAlpha ((juce::uint8) 0x24));
    g.fillEllipse (iconCircle.toFloat());
    StudioIcons::draw (g, spec.icon, iconCircle.toFloat().reduced (10.0f), colour, 2.0f);

    // This is the column width resized() measured with, so the lines wrap where the reserved
    // height expects them to.
    text (textArea.getWidth()).draw (g, textArea.toFloat());

    paintButton (g, cancelButton, spec.cancelText, false, hover == cancel);
    paintButton (g, confirmButton, spec.confirmText, true, hover == confirm);

    // The ring marks the button that Return would press, hence the same danger test as in
    // keyPressed().
    if (hasKeyboardFocus (false) && ! isDanger())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x73));
        g.drawRoundedRectangle (confirmButton.toFloat().expanded (2.5f), 10.0f, 1.5f);
    }
}

void ConfirmDialog::paintButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                                 bool primary, bool hovered)
{
    if (area.isEmpty())
        return;

    const auto& p = laf.getPalette();
    const auto r = area.toFloat();

    if (! primary)
    {
        g.setColour (hovered ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (r, buttonRadius);
        g.setColour (p.comboBorder);
        // Half a pixel inwards keeps the 1 px outline within the filled shape.
        g.drawRoundedRectangle (r.reduced (0.5f), buttonRadius, 1.0f);
        g.setColour (p.textPrimary);
        g.setFont (buttonFont());
        g.drawText (label, area, juce::Justification::centred, false);
        return;
    }

    auto face = accent();
    // Brightens by 12 percent up to full brightness: 0.8 becomes 0.896, while 0.95 stops at 1.
    if (hovered)
        face = face.withBrightness (juce::jmin (1.0f, face.getBrightness() * 1.12f));
    g.setColour (face);
    g.fillRoundedRectangle (r, buttonRadius);

    // Icon, 8 px of space and the label, centred as one group.
    const int labelWidth = textWidth (buttonFont(), label);
    // For a 130 px button and a 70 px label the group is 94 wide and starts 18 px from the left
    // edge.
    const float groupX = r.getX() + (r.getWidth() - (float) (24 + labelWidth)) * 0.5f;
    StudioIcons::draw (g, spec.confirmIcon, { groupX, r.getCentreY() - 8.0f, 16.0f, 16.0f }, p.onAccent, 2.1f);

    g.setColour (p.onAccent);
    g.setFont (buttonFont());
    const float labelX = groupX + 24.0f;
    // The label's box is never narrower than the label plus 2 px, so in a button squeezed by a
    // narrow dialog the text runs on instead of being cut.
    g.drawText (label, juce::Rectangle<float> (labelX, r.getY(), juce::jmax ((float) labelWidth + 2.0f, r.getRight() - labelX),
                                               r.getHeight()),
                juce::Justification::centredLeft, false);
}

ConfirmDialog::Hover ConfirmDialog::hoverAt (juce::Point<int> position) const
{
    if (cancelButton.contains (position))
        return cancel;
    if (confirmButton.contains (position))
        return confirm;
    return none;
}

void ConfirmDialog::mouseMove (const juce::MouseEvent& e)
{
    const auto now = hoverAt (e.getPosition());
    setMouseCursor (now != none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer moves on to or off a button, not for every movement.
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void ConfirmDialog::mouseExit (const juce::MouseEvent&)
{
    hover = none;
    repaint();
}

// The callback usually closes the host, which may delete this dialog: it runs from a
// copy, and nothing of the dialog is touched afterwards.
void ConfirmDialog::run (const std::function<void()>& callback)
{
    // An empty callback makes the condition false and nothing happens. The parameter refers to a
    // member that may be destroyed during the call, while the copy keeps the captured values alive
    // until it returns.
    if (auto copy = callback)
        copy();
}

// The position at release decides, so dragging off a button before letting go does nothing.
void ConfirmDialog::mouseUp (const juce::MouseEvent& e)
{
    switch (hoverAt (e.getPosition()))
    {
        case confirm: run (onConfirm); break;
        case cancel:  run (onCancel); break;
        case none:    break;
    }
}

// Returning true consumes the key. A Return on a danger question is not consumed and travels on to
// the parent components. After run() only a constant is returned, as the dialog may be gone.
bool ConfirmDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && unmodified (key))
    {
        run (onCancel);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey && unmodified (key) && ! isDanger())
    {
        run (onConfirm);
        return true;
    }
    return false;
}
