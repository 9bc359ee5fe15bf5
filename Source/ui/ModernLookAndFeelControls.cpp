// The look and feel's standard controls: scroll bars, buttons, tick boxes, text editors,
// combo boxes, sliders, tooltips and window resizers.
#include "ui/ModernLookAndFeel.h"
#include "ui/ModernLookAndFeelDrawing.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
using juce::Colour;
using juce::Rectangle;

using lafdraw::alphaTimes;
using lafdraw::withAlphaByte;
using lafdraw::textWidth;
using lafdraw::roundStroke;

// A point at `angle` (radians clockwise from 12 o'clock) and distance `radius` from the centre.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // Sine drives x and minus cosine drives y because y grows downwards: angle 0 gives (cx, cy -
    // radius), and a quarter turn gives (cx + radius, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// The tooltip font, used both to measure and to draw.
juce::Font tooltipFont() { return juce::FontOptions (12.5f, juce::Font::bold); }

// getTooltipBounds turns a line count into a height with this value and drawTooltip turns the
// height back into a line count, so both must use the same number.
constexpr int tooltipLineHeight = 17;
// The width drawTooltip has for text in the widest tooltip: 396 px of text plus 24 makes 420, less
// 11 px on either side is 398. Change it together with the maximum below and those margins.
constexpr int tooltipWrapWidth = 398;
constexpr int tooltipMaxTextWidth = 396;
} // namespace

//==============================================================================
// Scroll bars

void ModernLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool isMouseDown)
{
    const float t = (isMouseOver || isMouseDown) ? 6.0f : 4.0f;
    // Leaves 2 px free at both ends of the thumb; a thumb of 4 px or less has no length left and
    // is not drawn.
    const float length = (float) thumbSize - 4.0f;
    if (length <= 0.0f)
        return;

    const auto thumb = isScrollbarVertical
        ? Rectangle<float> ((float) x + ((float) width - t) / 2.0f, (float) thumbStartPosition + 2.0f, t, length)
        : Rectangle<float> ((float) thumbStartPosition + 2.0f, (float) y + ((float) height - t) / 2.0f, length, t);

    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    // Both flags can be set at once, so the pressed state is tested first and wins.
    if (isMouseDown)
        colour = alphaTimes (colour, 1.6f);
    else if (isMouseOver)
        colour = alphaTimes (colour, 1.3f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, t / 2.0f);
}

// Has to stay wider than the 6 px thumb drawn under the mouse; 10 px leaves 2 px on either side of
// it, and 3 px beside the resting thumb.
int ModernLookAndFeel::getDefaultScrollbarWidth() { return 10; }

//==============================================================================
// Buttons

void ModernLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    // The half-pixel inset puts the 1 px outline, which is centred on its path, on whole pixels
    // inside the button. The lower limit of zero keeps an empty button from giving a negative
    // size.
    const Rectangle<float> box (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    // A 21 px high button gets a radius of 6; from 28 px upwards the limit of 8 applies.
    const float radius = juce::jmax (0.0f, juce::jmin (0.3f * ((float) button.getHeight() - 1.0f), 8.0f));
    const bool on = button.getToggleState();

    Colour fill;
    if (on)
    {
        fill = button.findColour (juce::TextButton::buttonOnColourId);
        if (down)
            fill = fill.darker (0.15f);
        else if (highlighted)
            fill = fill.brighter (0.08f);
    }
    else
    {
        // The off state starts from the colour the button passed in, so a colour set on a single
        // button is kept. Pressing moves it 12% towards the accent, hovering 85% towards the hover
        // colour.
        fill = backgroundColour;
        if (down)
            fill = fill.interpolatedWith (palette.accentBlue, 0.12f);
        else if (highlighted)
            fill = fill.interpolatedWith (palette.controlHover, 0.85f);
    }

    // Dimming comes last so that it acts on the finished fill, whichever branch chose it.
    if (! button.isEnabled())
        fill = alphaTimes (fill, 0.5f);

    g.setColour (fill);
    g.fillRoundedRectangle (box, radius);

    if (! on)
    {
        g.setColour ((highlighted || down) ? withAlphaByte (palette.accentBlue, 0x8c) : palette.comboBorder);
        g.drawRoundedRectangle (box, radius, 1.0f);
    }
}

juce::Font ModernLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height up to 13 px: a 22 px button gets 11 px text, and from 26 px on the
    // size stays at 13.
    return juce::FontOptions (juce::jmin (0.5f * (float) buttonHeight, 13.0f), juce::Font::bold);
}

void ModernLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float height = (float) button.getHeight();
    // A 24 px row gets the full 16 px box and an 18 px row one of 14 px. At 4 px or less the size
    // is not positive, and drawTickBox then draws nothing.
    const float b = juce::jmin (height - 4.0f, 16.0f);
    const bool enabled = button.isEnabled();

    drawTickBox (g, button, 4.0f, (height - b) / 2.0f, b, b, button.getToggleState(), enabled, highlighted, down);

    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    if (! enabled)
        textColour = alphaTimes (textColour, 0.5f);
    g.setColour (textColour);
    g.setFont (juce::jmin (0.75f * height, 13.5f));

    // With a 16 px box the text starts at 28: the 4 px margin, the box and a gap of 8 px.
    const int textX = juce::roundToInt (b) + 12;
    // The width is raised to at least 2 before the 2 px right margin is taken off, so a very
    // narrow button gives zero and not a negative width.
    g.drawFittedText (button.getButtonText(),
                      { textX, 0, juce::jmax (button.getWidth() - textX, 2) - 2, button.getHeight() },
                      juce::Justification::centredLeft, 10);
}

void ModernLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                     bool ticked, bool isEnabled, bool highlighted, bool)
{
    // A larger area does not enlarge the box: it stays at 16 px and is centred in the area given.
    const float s = juce::jmin (w, h, 16.0f);
    if (s <= 0.0f)
        return;

    const float bx = x + (w - s) / 2.0f, by = y + (h - s) / 2.0f;
    const Rectangle<float> box (bx, by, s, s);

    if (ticked)
    {
        g.setColour (isEnabled ? palette.accentBlue : palette.textMuted);
        g.fillRoundedRectangle (box, 4.0f);

        juce::Path tick;
        // The corners are fractions of the side, so the tick scales with the box: at 16 px it runs
        // from about (3.8, 8.3) through (6.9, 11.2) to (12.5, 4.8), with a stroke of 1.9 px.
        tick.startNewSubPath (bx + 0.24f * s, by + 0.52f * s);
        tick.lineTo (bx + 0.43f * s, by + 0.7f * s);
        tick.lineTo (bx + 0.78f * s, by + 0.3f * s);
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        g.strokePath (tick, roundStroke (0.12f * s));
        return;
    }

    g.setColour (palette.comboBg);
    g.fillRoundedRectangle (box, 4.0f);

    Colour border;
    if (isEnabled && highlighted)
    {
        border = palette.accentBlue;
    }
    else
    {
        // Lifted on dark palettes (times 1 / 0.7), deepened on light ones (times 1 / 1.1),
        // so the empty box stands out from its background; exact integer arithmetic.
        const int divisor = palette.dark ? 7 : 11;
        // The product is computed as int, so it cannot wrap before the limit applies. On a dark
        // palette 70 becomes 100 and 200 would be 285, held at 255; on a light one 220 becomes
        // 200. The alpha is kept.
        auto scale = [&] (juce::uint8 channel) { return (juce::uint8) juce::jmin (255, channel * 10 / divisor); };
        const auto c = palette.comboBorder;
        border = Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }

    const float side = juce::jmax (s - 1.0f, 0.0f);
    g.setColour (border);
    g.drawRoundedRectangle ({ bx + 0.5f, by + 0.5f, side, side }, 4.0f, 1.2f);
}

//==============================================================================
// Text editors

void ModernLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // This looks at the direct parent, which is where an AlertWindow puts the editors it creates.
    // The outline method makes the same test, so background and border come from the same style.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }

    auto colour = editor.findColour (juce::TextEditor::backgroundColourId);
    // A fully transparent background means no fill at all, which leaves whatever the parent
    // painted visible.
    if (colour.getAlpha() == 0)
        return;
    if (! editor.isEnabled())
        colour = alphaTimes (colour, 0.5f);

    g.setColour (colour);
    // drawTextEditorOutline repeats this radius formula; change both together or the border will
    // leave the corners of the fill.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f,
                            juce::jmin (0.3f * (float) height, 8.0f));
}

void ModernLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    if (! editor.isEnabled())
        return;

    // Passing true counts focus held by a child of the editor. A read-only editor keeps the plain
    // outline even while it has the focus.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    const auto colour = editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                                   : juce::TextEditor::outlineColourId);
    const float t = focused ? 1.5f : 1.0f;
    if (colour.getAlpha() == 0)
        return;

    g.setColour (colour);
    // The path is inset by half the stroke, 0.75 px when focused and 0.5 px otherwise, so the
    // thicker line grows inwards and is not cut off at the editor's edge.
    g.drawRoundedRectangle (t / 2.0f, t / 2.0f, (float) width - t, (float) height - t,
                            juce::jmin (0.3f * (float) height, 8.0f), t);
}

//==============================================================================
// Combo boxes

void ModernLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    // A ModalComboBox with a replacement list clears this state before it calls its handler, so it
    // gets the closed look at that point.
    const bool open = box.isPopupActive();
    // Passing true includes child components, so the pointer over the text label still counts as
    // being over the box.
    const bool hovered = enabled && box.isMouseOver (true);

    const Rectangle<float> area (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    const float radius = juce::jmin (0.32f * (float) height, 8.0f);

    auto fill = box.findColour (juce::ComboBox::backgroundColourId);
    if (hovered && ! open)
        fill = fill.interpolatedWith (palette.controlHover, 0.85f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, radius);

    Colour border;
    if (open)
    {
        g.setColour (withAlphaByte (palette.accentBlue, 0x2e));
        g.drawRoundedRectangle (-1.0f, -1.0f, (float) width + 2.0f, (float) height + 2.0f, radius + 1.5f, 3.0f);
        border = palette.accentBlue;
    }
    else if (hovered)
    {
        border = withAlphaByte (palette.accentBlue, 0x8c);
    }
    else
    {
        border = box.findColour (juce::ComboBox::outlineColourId);
    }
    g.setColour (border);
    g.drawRoundedRectangle (area, radius, 1.0f);

    // Chevron: points up while the list is open.
    const float cx = (float) width - 14.0f, cy = (float) height / 2.0f, d = open ? -1.0f : 1.0f;
    juce::Path arrow;
    // The sign d flips the arrow: in a 30 px high box the ends lie at y 13 and the tip at 17 when
    // closed, the reverse when open.
    arrow.startNewSubPath (cx - 4.0f, cy - 2.0f * d);
    arrow.lineTo (cx, cy + 2.0f * d);
    arrow.lineTo (cx + 4.0f, cy - 2.0f * d);
    g.setColour ((open || hovered) ? palette.accentBlue : box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (arrow, roundStroke (1.6f));

    // One half-transparent layer of the section background mutes fill, border and arrow together,
    // so it has to be painted after them. The text is a child label, painted later, and is not
    // covered by it.
    if (! enabled)
    {
        g.setColour (withAlphaByte (palette.sectionBg, 0x80));
        g.fillRoundedRectangle (area, radius);
    }
}

juce::Font ModernLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::FontOptions (juce::jmin (0.54f * (float) box.getHeight(), 13.0f), juce::Font::plain);
}

void ModernLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBorderSize ({ 1, 0, 1, 0 });
    // The label ends 20 px before the right edge, just short of the arrow, whose left end lies 18
    // px from that edge. Moving one means moving the other.
    label.setBounds (10, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    // A scale of 1 forbids squeezing the letters; text that is too long is shortened instead.
    label.setMinimumHorizontalScale (1.0f);
}

//==============================================================================
// Sliders

void ModernLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float, float,
                                          juce::Slider::SliderStyle style, juce::Slider&)
{
    if (style == juce::Slider::LinearVertical)
    {
        const float top = (float) y + 8.0f;
        // jlimit needs a lower limit that is not above the upper one, so an area less than 16 px
        // high collapses the track to a point. The horizontal form guards its right end in the
        // same way.
        const float bottom = juce::jmax (top, (float) (y + height) - 8.0f);
        const float cx = (float) x + (float) width / 2.0f;
        const float p = juce::jlimit (top, bottom, sliderPos);

        g.setColour (palette.knobTrack);
        g.fillRoundedRectangle (cx - 2.5f, top, 5.0f, bottom - top, 2.5f);

        // Values grow upwards, so the filled part reaches from the thumb down to the bottom. At
        // the lowest value it has no height, and the gradient's two points would coincide.
        if (bottom > p)
        {
            g.setGradientFill (juce::ColourGradient (palette.accentCyan, cx, p, palette.accentBlue, cx, bottom, false));
            g.fillRoundedRectangle (cx - 2.5f, p, 5.0f, bottom - p, 2.5f);
        }

        const Rectangle<float> thumb (cx - 9.0f, p - 5.0f, 18.0f, 10.0f);
        g.setColour (palette.dark ? juce::Colours::white : palette.accentBlue);
        g.fillRoundedRectangle (thumb, 3.0f);
        g.setColour (palette.cardBorder);
        g.drawRoundedRectangle (thumb, 3.0f, 1.0f);
        return;
    }

    const float left = (float) x + 6.0f;
    const float right = juce::jmax (left, (float) (x + width) - 6.0f);
    const float cy = (float) y + (float) height / 2.0f;
    const float p = juce::jlimit (left, right, sliderPos);

    g.setColour (palette.knobTrack);
    g.fillRoundedRectangle (left, cy - 2.5f, right - left, 5.0f, 2.5f);

    if (p > left)
    {
        g.setGradientFill (juce::ColourGradient (palette.accentBlue, left, cy, palette.accentCyan, p, cy, false));
        g.fillRoundedRectangle (left, cy - 2.5f, p - left, 5.0f, 2.5f);
    }

    // Painted from back to front: halo, disc, ring. The 1.8 px ring covers radius 6.1 to 7.9,
    // which leaves about 1 px of the 9 px halo showing around it.
    g.setColour (withAlphaByte (palette.accentCyan, 0x4c));
    g.fillEllipse (p - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (p - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setColour (palette.accentBlue);
    g.drawEllipse (p - 7.0f, cy - 7.0f, 14.0f, 14.0f, 1.8f);
}

void ModernLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float v, float a0, float a1, juce::Slider& slider)
{
    // The factor goes into the colours of ticks, arcs, cap and pointer alike, so a disabled knob
    // fades as a whole.
    const float k = slider.isEnabled() ? 1.0f : 0.35f;
    const auto fill = alphaTimes (slider.findColour (juce::Slider::rotarySliderFillColourId), k);
    const auto track = alphaTimes (palette.knobTrack, k);

    // Keeps 2 px free around the scale: a 60 x 60 area gives a radius of 28. The radii below are
    // derived from this one, from the outside inwards.
    const float R = ((float) juce::jmin (width, height) - 4.0f) / 2.0f;
    if (R <= 0.0f)
        return;
    const float cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    const float valueAngle = a0 + v * (a1 - a0);
    // Below half a percent the knob counts as empty. Without this test the first tick would light
    // at zero, because its t of 0 passes the comparison in the loop.
    const bool hasValue = v > 0.005f;

    for (int i = 0; i <= 12; ++i)
    {
        const float t = (float) i / 12.0f;
        const float angle = a0 + t * (a1 - a0);
        // The 0.01 of slack absorbs rounding, so a tick lights when the value reaches it: at 0.5
        // ticks 0 to 6 are lit, and the seventh of them has a t of exactly 0.5.
        g.setColour ((hasValue && t <= v + 0.01f) ? fill : track);
        g.drawLine ({ onCircle (cx, cy, R - 3.5f, angle), onCircle (cx, cy, R, angle) }, 1.6f);
    }

    // The ticks reach inwards to R - 3.5. The glow, 7.8 px wide around this radius, ends at R -
    // 3.6, so it stops just short of them.
    const float A = R - 7.5f;
    if (A > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, A, A, 0.0f, a0, a1, true);
        g.setColour (track);
        g.strokePath (arc, roundStroke (3.8f));

        if (hasValue)
        {
            juce::Path value;
            value.addCentredArc (cx, cy, A, A, 0.0f, a0, valueAngle, true);
            g.setColour (alphaTimes (fill, palette.dark ? 0.24f : 0.14f));
            // The wide, faint stroke goes down first and the solid arc over its middle, leaving 2
            // px of glow on either side.
            g.strokePath (value, roundStroke (7.8f));
            g.setColour (fill);
            g.strokePath (value, roundStroke (3.8f));
        }
    }

    // Leaves 1.3 px between the glow's inner edge and the cap. A 60 px knob gets a cap radius of
    // 15.3; at 41 px or less the radius falls below 6, and the knob consists of ticks and arcs
    // without cap or pointer.
    const float C = A - 5.2f;
    if (C <= 6.0f)
        return;

    const Rectangle<float> cap (cx - C, cy - C, 2.0f * C, 2.0f * C);
    g.setGradientFill (juce::ColourGradient (alphaTimes (palette.knobBodyTop, k), cx - 0.3f * C, cy - 0.5f * C,
                                             alphaTimes (palette.knobBodyBottom, k), cx + 0.3f * C, cy + C, false));
    g.fillEllipse (cap);
    g.setColour (alphaTimes (palette.knobBorder, k));
    g.drawEllipse (cap, 1.2f);

    // Uses the angle at which the value arc ends, so dot and arc agree; the dot is also drawn at
    // zero, where there is no arc.
    const auto pointer = onCircle (cx, cy, 0.62f * C, valueAngle);
    g.setColour (alphaTimes (fill, 0.35f));
    g.fillEllipse (Rectangle<float> (7.2f, 7.2f).withCentre (pointer));
    g.setColour (palette.dark ? fill.brighter (0.25f) : fill);
    g.fillEllipse (Rectangle<float> (4.2f, 4.2f).withCentre (pointer));
}

//==============================================================================
// Tooltips

juce::Rectangle<int> ModernLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto font = tooltipFont();
    int lines = 0, widest = 0;
    for (const auto& line : juce::StringArray::fromLines (tipText))
    {
        const int w = textWidth (font, line);
        // Integer division rounded up: 398 px is one line, 399 px two. An empty line comes to 0
        // and is raised to 1, so blank lines keep their height.
        lines += juce::jmax (1, (w + tooltipWrapWidth - 1) / tooltipWrapWidth);
        widest = juce::jmax (widest, w);
    }
    // An empty text yields no lines at all and still gets the height of one.
    lines = juce::jmax (1, lines);

    const int textW = juce::jmin (widest, tooltipMaxTextWidth);
    const int w = textW + 24, h = tooltipLineHeight * lines + 9;
    // In the left half of the area the tooltip starts 16 px right of the pointer; in the right
    // half its right edge ends 12 px left of it. Vertically it starts 20 px below the pointer, or
    // ends 8 px above it in the lower half.
    const int x = screenPos.x < parentArea.getCentreX() ? screenPos.x + 16 : screenPos.x - 36 - textW;
    const int y = screenPos.y < parentArea.getCentreY() ? screenPos.y + 20 : screenPos.y - tooltipLineHeight * lines - 17;

    // Moves the rectangle back inside the area and shrinks it when it is larger than the area.
    return Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void ModernLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);

    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (tooltipFont());
    // Reverses the height formula of getTooltipBounds: three lines give 60 px, and (60 - 9) / 17
    // is 3 again. A tooltip that was shrunk to fit still gets at least one line.
    g.drawFittedText (text, { 11, 4, width - 22, height - 8 }, juce::Justification::centredLeft,
                      juce::jmax (1, (height - 9) / tooltipLineHeight), 1.0f);
}

//==============================================================================
// Window resizers

void ModernLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour ((isMouseOver || isMouseDragging) ? palette.accentBlue : withAlphaByte (palette.textMuted, 0x8c));

    const float s = (float) juce::jmin (w, h) / 4.0f;
    // Pairs of column and row, counted from the bottom right corner: three dots in the lowest row,
    // then two, then one. In a 16 px square the step is 4, so { 1, 3 } lands at (8.8, 0.8).
    const int dots[6][2] = { { 1, 3 }, { 2, 2 }, { 1, 2 }, { 3, 1 }, { 2, 1 }, { 1, 1 } };
    for (auto& [i, j] : dots)
        g.fillEllipse ((float) w - (float) i * s - 3.2f, (float) h - (float) j * s - 3.2f, 2.4f, 2.4f);
}

// The base class would otherwise paint its own frame around resizable windows.
void ModernLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}
