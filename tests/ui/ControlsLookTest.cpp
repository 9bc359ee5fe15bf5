// The look and feel's standard controls: what they draw, in which palette colours, and
// that every control paints in every theme and at odd sizes without fault.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ui/ModalComboBox.h"
#include "DrawingProbe.h"
#include "ui/ModernLookAndFeelDrawing.h"
#include <cmath>

using drawingprobe::over;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Measures at run time, so expected tooltip sizes follow whatever font the machine supplies
// instead of fixed numbers.
int glyphWidth (const juce::Font& font, const juce::String& text) { return lafdraw::textWidth (font, text); }

// A palette whose control tokens are all far apart, so a wrong token shows.
StudioThemePalette controlPalette (bool dark)
{
    // Starts from the factory palette, so a token not replaced below keeps its normal light or
    // dark value.
    auto p = theme::factoryPalette (dark);
    p.sectionBg = juce::Colour (0xff405060);
    p.comboBg = juce::Colour (0xff2a3a4a);
    // TickBoxes holds border colours worked out from these three numbers; if they change, the
    // expected values there must be worked out again.
    p.comboBorder = juce::Colour (200, 100, 50);
    p.controlHover = juce::Colour (0xff6a2a6a);
    p.accentBlue = juce::Colour (0xff2266ee);
    p.accentCyan = juce::Colour (0xff11c4d0);
    p.textPrimary = juce::Colour (0xffe8e0d0);
    p.textSecondary = juce::Colour (0xff3f9f5f);
    p.textMuted = juce::Colour (0xff9a4fb0);
    p.knobTrack = juce::Colour (0xff554433);
    p.knobBodyTop = juce::Colour (0xff808890);
    p.knobBodyBottom = juce::Colour (0xff203040);
    p.knobBorder = juce::Colour (0xffaa8800);
    p.cardBorder = juce::Colour (0xff00aa55);
    p.tooltipBg = juce::Colour (0xff151515);
    return p;
}

// Opaque, so what a see-through colour looks like on the canvas can be computed with over
// (backdrop, colour).
const juce::Colour backdrop { 0xff0a0a0a };
// Four device pixels per logical one. Samples at 0.25 and 0.75 then fall on different device
// pixels, which lets a test tell the two halves of a 1 px outline apart. Coordinates passed to the
// canvas stay logical.
constexpr float zoom = 4.0f;
}

// Runs each test twice, once per palette; the bool parameter is true for dark. Tests read expected
// colours through p(), the palette the look and feel actually holds.
class ControlsLook : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ModernLookAndFeel::install (laf);
        // Must come after the parameter is known and before a test creates its components, since
        // colours that a component looks up on creation come from this palette.
        laf.setPalette (controlPalette (dark()));
    }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    bool dark() const { return GetParam(); }
    const StudioThemePalette& p() const { return laf.getPalette(); }

    ModernLookAndFeel laf;
};

// The lambda gives the two runs readable names, ending in /light and /dark instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P (Palettes, ControlsLook, ::testing::Values (false, true),
                          [] (auto& info) { return info.param ? "dark" : "light"; });

TEST_P (ControlsLook, ScrollBarThumb)
{
    EXPECT_EQ (laf.getDefaultScrollbarWidth(), 10);
    juce::ScrollBar bar (true);
    const auto thumb = p().textMuted.withAlpha ((juce::uint8) 0x73);

    struct Case { bool over, down; float thickness; int alpha; };
    // Hover raises the alpha by 1.3 and pressing by 1.6: 0x73 is 115, so pressed gives 184. The
    // last row shows that pressing wins when both are true; the factors are not multiplied
    // together.
    const Case cases[] = {
        { false, false, 4.0f, 0x73 },
        { true, false, 6.0f, juce::roundToInt (0x73 * 1.3f) },
        { false, true, 6.0f, juce::roundToInt (0x73 * 1.6f) },
        { true, true, 6.0f, juce::roundToInt (0x73 * 1.6f) },
    };
    for (auto& c : cases)
    {
        // A vertical bar 10 wide, thumb from 20 to 80: a pill centred across the bar, 2 px
        // short of each end of the thumb.
        const auto canvas = drawingprobe::paint (10, 100, backdrop, [&] (juce::Graphics& g) {
            laf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 60, c.over, c.down);
        });
        const auto ink = over (backdrop, thumb.withAlpha ((juce::uint8) c.alpha));
        // A 4 px pill in a 10 px bar starts at (10 - 4) / 2 = 3 and covers pixels 3 to 6; a 6 px
        // pill covers 2 to 7. Each edge is sampled on its last inked pixel and on the first clear
        // one beyond it.
        const int left = c.thickness == 4.0f ? 3 : 2, right = 10 - left;
        EXPECT_COLOUR_NEAR (canvas.at ((float) left, 50), ink) << c.over << c.down;
        EXPECT_COLOUR_NEAR (canvas.at ((float) right - 1, 50), ink) << c.over << c.down;
        EXPECT_COLOUR_NEAR (canvas.at ((float) left - 1, 50), backdrop) << c.over << c.down;
        EXPECT_COLOUR_NEAR (canvas.at ((float) right, 50), backdrop) << c.over << c.down;
        // The pill runs from 22 to 78. Samples at 25 and 75 lie inside, clear of the rounded tips;
        // 21 and 78 are the first pixels outside.
        EXPECT_COLOUR_NEAR (canvas.at (5, 25), ink);
        EXPECT_COLOUR_NEAR (canvas.at (5, 75), ink);
        EXPECT_COLOUR_NEAR (canvas.at (5, 21), backdrop);
        EXPECT_COLOUR_NEAR (canvas.at (5, 78), backdrop);
    }

    // Horizontal: the same pill turned on its side.
    const auto horizontal = drawingprobe::paint (100, 10, backdrop, [&] (juce::Graphics& g) {
        // The direction comes from the bool argument, not from the bar object, which was built as
        // vertical.
        laf.drawScrollbar (g, bar, 0, 0, 100, 10, false, 20, 60, false, false);
    });
    EXPECT_COLOUR_NEAR (horizontal.at (50, 3), over (backdrop, thumb));
    EXPECT_COLOUR_NEAR (horizontal.at (50, 2), backdrop);
    EXPECT_COLOUR_NEAR (horizontal.at (21, 5), backdrop);

    // No room for a thumb: nothing is drawn.
    const auto none = drawingprobe::paint (10, 100, backdrop, [&] (juce::Graphics& g) {
        // A 3 px thumb less 2 px at each end would be -1 long. Hover and press are both on, to
        // show that they do not bring it back.
        laf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 3, true, true);
    });
    EXPECT_FALSE (none.hasInk ({ 0, 0, 10, 100 }, backdrop, 0));
}

TEST_P (ControlsLook, TextButtonBackground)
{
    juce::TextButton button ("OK");
    button.setSize (100, 30);
    const auto comboBg = p().comboBg, blue = p().accentBlue;
    const auto hoverOutline = blue.withAlpha ((juce::uint8) 0x8c);

    // An outline of nullopt means no outline is drawn, which is so for each of the "on" states.
    struct Case
    {
        const char* what;
        bool on, highlighted, down, enabled;
        juce::Colour fill;
        std::optional<juce::Colour> outline;
    };
    // Hover and press are passed in as arguments, so no mouse is involved. Pressing wins over
    // hover: "off, down" has both set and blends 12 % of accentBlue, not 85 % of controlHover.
    // Disabling halves the alpha of the fill only; the border of an "off" button keeps its full
    // strength.
    const Case cases[] = {
        { "off", false, false, false, true, comboBg, p().comboBorder },
        { "off, highlighted", false, true, false, true, comboBg.interpolatedWith (p().controlHover, 0.85f), hoverOutline },
        { "off, down", false, true, true, true, comboBg.interpolatedWith (blue, 0.12f), hoverOutline },
        { "off, disabled", false, false, false, false, comboBg.withAlpha ((juce::uint8) 0x80), p().comboBorder },
        { "on", true, false, false, true, blue, std::nullopt },
        { "on, highlighted", true, true, false, true, blue.brighter (0.08f), std::nullopt },
        { "on, down", true, true, true, true, blue.darker (0.15f), std::nullopt },
        { "on, disabled", true, false, false, false, blue.withAlpha ((juce::uint8) 0x80), std::nullopt },
    };
    for (auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto canvas = drawingprobe::paint (100, 30, backdrop, [&] (juce::Graphics& g) {
            // The same base colour is passed for each case, so the blue of the "on" rows has to
            // come from the toggle state.
            laf.drawButtonBackground (g, button, comboBg, c.highlighted, c.down);
        }, zoom);
        const auto fill = over (backdrop, c.fill);
        EXPECT_COLOUR_NEAR (canvas.at (50, 15), fill) << c.what;
        // The top edge: the outer half pixel shows only the outline, the inner half the
        // fill under the outline.
        EXPECT_COLOUR_NEAR (canvas.at (50, 0.25f), c.outline ? over (backdrop, *c.outline) : backdrop) << c.what;
        // The fill starts half a pixel in, so without an outline the sample at 0.25 is bare
        // backdrop and the one at 0.75 is pure fill.
        EXPECT_COLOUR_NEAR (canvas.at (50, 0.75f), c.outline ? over (fill, *c.outline) : fill) << c.what;
    }

    button.setEnabled (true);
    // Half the button's height, limited to 13: 20 gives 10, 26 gives exactly 13, and 40 would give
    // 20 but is held at 13.
    for (auto [height, expected] : { std::pair (20, 10.0f), std::pair (26, 13.0f), std::pair (40, 13.0f) })
    {
        const auto font = laf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), expected);
        EXPECT_TRUE (font.isBold());
    }
}

TEST_P (ControlsLook, TickBoxes)
{
    juce::ToggleButton owner;
    const auto draw = [&] (bool ticked, bool enabled, bool highlighted) {
        return drawingprobe::paint (20, 20, backdrop, [&] (juce::Graphics& g) {
            laf.drawTickBox (g, owner, 2, 2, 16, 16, ticked, enabled, highlighted, false);
        }, zoom);
    };

    // Ticked: a filled box with a white tick (the owner's tick colour).
    auto canvas = draw (true, true, false);
    // A point near the box's left edge, clear of the tick, so it shows the fill alone.
    EXPECT_COLOUR_NEAR (canvas.at (3, 4), p().accentBlue);
    // Measured against the fill, not the backdrop, so the check finds the tick without relying on
    // its exact shape.
    EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 2, 2, 16, 16 }, p().accentBlue), juce::Colours::white);
    // White was only the default: a colour set on the owner replaces it. The setting stays for the
    // rest of the test, but no later check looks at a tick.
    owner.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffff8800));
    EXPECT_COLOUR_NEAR (draw (true, true, false).strongestInk ({ 2, 2, 16, 16 }, p().accentBlue), juce::Colour (0xffff8800));
    EXPECT_COLOUR_NEAR (draw (true, false, false).at (3, 4), p().textMuted);

    // Not ticked: comboBg with a border. comboBorder is (200, 100, 50): lifted by 1 / 0.7
    // on a dark palette (200 goes past 255 and stops there), deepened by 1 / 1.1 on a light one.
    const auto border = dark() ? juce::Colour (255, 142, 71) : juce::Colour (181, 90, 45);
    struct Case { bool enabled, highlighted; juce::Colour edge; };
    // The third case is disabled yet highlighted and keeps the plain border, so hover counts only
    // while the box is enabled.
    for (auto& c : { Case { true, false, border }, Case { true, true, p().accentBlue }, Case { false, true, border } })
    {
        canvas = draw (false, c.enabled, c.highlighted);
        EXPECT_COLOUR_NEAR (canvas.at (10, 10), p().comboBg);
        // The box spans 2 to 18, and its border lies inside that: 2.5 and 17.25 are on it, 1.5 is
        // already outside.
        EXPECT_COLOUR_NEAR (canvas.at (2.5f, 10), c.edge) << c.enabled << c.highlighted;
        EXPECT_COLOUR_NEAR (canvas.at (17.25f, 10), c.edge) << c.enabled << c.highlighted;
        EXPECT_COLOUR_NEAR (canvas.at (1.5f, 10), backdrop);
    }

    // The box is at most 16 and centred in a larger area.
    canvas = drawingprobe::paint (40, 40, backdrop, [&] (juce::Graphics& g) {
        laf.drawTickBox (g, owner, 0, 0, 40, 40, true, true, false, false);
    }, zoom);
    // (40 - 16) / 2 = 12, so the box spans 12 to 28; the two samples after this one lie half a
    // pixel beyond each side.
    EXPECT_COLOUR_NEAR (canvas.at (13, 14), p().accentBlue);
    EXPECT_COLOUR_NEAR (canvas.at (11.5f, 20), backdrop);
    EXPECT_COLOUR_NEAR (canvas.at (28.5f, 20), backdrop);
}

TEST_P (ControlsLook, ToggleButton)
{
    juce::ToggleButton button (utf8 ("HHH Bật"));
    button.setSize (140, 24);
    button.setToggleState (true, juce::dontSendNotification);

    for (bool enabled : { true, false })
    {
        button.setEnabled (enabled);
        const auto canvas = drawingprobe::paint (140, 24, backdrop, [&] (juce::Graphics& g) {
            laf.drawToggleButton (g, button, false, false);
        }, zoom);
        // A 16 px box at (4, 4), the text from x = 28.
        EXPECT_COLOUR_NEAR (canvas.at (5, 7), enabled ? p().accentBlue : p().textMuted);
        EXPECT_COLOUR_NEAR (canvas.at (3.5f, 12), backdrop);
        // Disabled text is the same colour at alpha 128 of 255, so on this canvas it shows mixed
        // with the backdrop.
        const auto text = enabled ? p().textPrimary : over (backdrop, p().textPrimary.withAlpha ((juce::uint8) 0x80));
        // Glyph edges are blended with the background; only a fully covered pixel shows the text
        // colour itself, so the strongest ink is compared rather than a fixed point.
        EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 28, 0, 112, 24 }, backdrop), text) << enabled;
        // The strip from 20.5 to 27.5 lies between the box, which ends at 20, and the text at 28.
        // Ink here would mean that one of them has moved.
        EXPECT_FALSE (canvas.hasInk ({ 20.5f, 0, 7, 24 }, backdrop));
    }
}

TEST_P (ControlsLook, TextEditors)
{
    juce::TextEditor editor;
    editor.setSize (200, 30);
    const auto fill = editor.findColour (juce::TextEditor::backgroundColourId);
    const auto outline = editor.findColour (juce::TextEditor::outlineColourId);
    // The later checks compare with the colours the editor reports, so this one ties the fill to
    // the palette; without it a wrong colour could match itself.
    ASSERT_EQ (fill, p().comboBg);

    const auto draw = [&] (juce::TextEditor& e) {
        // Background first, then outline; the other way round the fill would cover the inner part
        // of the border.
        return drawingprobe::paint (200, 30, backdrop, [&] (juce::Graphics& g) {
            laf.fillTextEditorBackground (g, 200, 30, e);
            laf.drawTextEditorOutline (g, 200, 30, e);
        }, zoom);
    };

    auto canvas = draw (editor);
    EXPECT_COLOUR_NEAR (canvas.at (100, 15), fill);
    EXPECT_COLOUR_NEAR (canvas.at (100, 0.25f), outline);
    EXPECT_COLOUR_NEAR (canvas.at (0.25f, 0.25f), backdrop);   // rounded corner

    editor.setEnabled (false);
    canvas = draw (editor);
    EXPECT_COLOUR_NEAR (canvas.at (100, 15), over (backdrop, fill.withAlpha ((juce::uint8) 0x80)));
    EXPECT_COLOUR_NEAR (canvas.at (100, 0.25f), backdrop);      // no outline when disabled

    // Needed before the transparent case: a disabled editor draws no outline anyway, so that check
    // would prove less.
    editor.setEnabled (true);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    EXPECT_FALSE (draw (editor).hasInk ({ 0, 0, 200, 30 }, backdrop, 0));

    // Inside an alert window the base class draws: a square field.
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert.addTextEditor ("name", "text");
    auto* alertEditor = alert.getTextEditor ("name");
    ASSERT_NE (alertEditor, nullptr);
    alertEditor->setSize (200, 30);
    // The same corner that was bare backdrop on the ordinary editor is filled here, which is how
    // the square field is told from the rounded one.
    EXPECT_COLOUR_NEAR (draw (*alertEditor).at (0.25f, 0.25f), over (backdrop, alertEditor->findColour (juce::TextEditor::backgroundColourId)));
}

TEST_P (ControlsLook, ComboBoxes)
{
    ModalComboBox box;
    box.addItem ("One", 1);
    box.setSize (160, 24);
    // Colours that occur nowhere in the palette, so the checks fail if the drawing uses palette
    // tokens instead of the box's own settings.
    const auto bg = juce::Colour (0xff334455);
    box.setColour (juce::ComboBox::backgroundColourId, bg);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff998877));

    const auto draw = [&] {
        return drawingprobe::paint (160, 24, backdrop, [&] (juce::Graphics& g) {
            // The button rectangle is passed as zeros, so the arrow's place has to come from the
            // box's size: its centre is 14 px from the right edge, 160 - 14 = 146.
            laf.drawComboBox (g, 160, 24, false, 0, 0, 0, 0, box);
        }, zoom);
    };

    // Closed: the box's own colours, the arrow pointing down in the arrow colour.
    auto canvas = draw();
    EXPECT_COLOUR_NEAR (canvas.at (80, 12), bg);
    EXPECT_COLOUR_NEAR (canvas.at (80, 0.25f), juce::Colour (0xff998877));
    // On the arrow's centre column the two samples tell the direction: pointing down leaves ink at
    // y = 14 and none at 10.1, pointing up the reverse.
    EXPECT_COLOUR_NEAR (canvas.at (146, 14), p().textSecondary);
    EXPECT_COLOUR_NEAR (canvas.at (146, 10.1f), bg);

    // Open (JUCE marks the list active when Return asks for it): accentBlue border and arrow,
    // pointing up.
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (box.isPopupActive());
    canvas = draw();
    EXPECT_COLOUR_NEAR (canvas.at (80, 12), bg);
    EXPECT_COLOUR_NEAR (canvas.at (80, 0.25f), p().accentBlue);
    EXPECT_COLOUR_NEAR (canvas.at (146, 10.1f), p().accentBlue);
    EXPECT_COLOUR_NEAR (canvas.at (146, 14), bg);
    // Closed before the next case, so the disabled box is not drawn with the open state's colours.
    box.hidePopup();

    // Disabled: the same drawing under a half-transparent sectionBg veil.
    box.setEnabled (false);
    canvas = draw();
    // The veil lies on the finished box, so the expected colour is mixed over the box's own
    // background and not over the backdrop.
    EXPECT_COLOUR_NEAR (canvas.at (80, 12), over (bg, p().sectionBg.withAlpha ((juce::uint8) 0x80)));

    // The text label: 10 px in, 20 px clear of the arrow, never squeezed.
    for (auto [width, height, fontHeight] : { std::tuple (160, 24, 24 * 0.54f), std::tuple (200, 40, 13.0f) })
    {
        // Resizing makes the box lay out its label again, and that layout is what the checks below
        // read.
        box.setSize (width, height);
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // At a width of 160 the label runs from 10 to 140, since width - 30 is 130 and 20 px
        // remain on the right.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 1, width - 30, height - 2));
        EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (1, 0, 1, 0));
        EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), fontHeight);
        EXPECT_FALSE (label->getFont().isBold());
    }
}

TEST_P (ControlsLook, LinearSliders)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // The upright thumb is the one part whose token depends on the palette: white on dark,
    // accentBlue on light.
    const auto thumb = dark() ? juce::Colours::white : p().accentBlue;

    // Upright: track above the thumb, a cyan-to-blue fill below it.
    auto canvas = drawingprobe::paint (40, 200, backdrop, [&] (juce::Graphics& g) {
        // The position is a pixel coordinate, not a slider value, so 100 puts the thumb's centre
        // at y = 100.
        laf.drawLinearSlider (g, 0, 0, 40, 200, 100.0f, 0, 0, juce::Slider::LinearVertical, slider);
    }, zoom);
    EXPECT_COLOUR_NEAR (canvas.at (20, 50), p().knobTrack);
    EXPECT_COLOUR_NEAR (canvas.at (20, 100), thumb);
    EXPECT_COLOUR_NEAR (canvas.at (20, 95.1f), p().cardBorder);
    // The track is inset 8 px, so the fill runs from the thumb at 100 to 192, and 146 is its
    // middle, where the gradient is an even mix. The predicate form is used because a point on a
    // gradient needs the wider tolerance of 8.
    EXPECT_PRED3 ([] (juce::Colour a, juce::Colour b, int tolerance) { return drawingprobe::near (a, b, tolerance); },
                  canvas.at (20, 146), p().accentCyan.interpolatedWith (p().accentBlue, 0.5f), 8);
    EXPECT_COLOUR_NEAR (canvas.at (16, 50), backdrop);

    // The thumb stays on the track when the position is outside it.
    canvas = drawingprobe::paint (40, 200, backdrop, [&] (juce::Graphics& g) {
        laf.drawLinearSlider (g, 0, 0, 40, 200, -50.0f, 0, 0, juce::Slider::LinearVertical, slider);
    }, zoom);
    // A position of -50 is held at the top of the track, 8 px down, so the thumb is still drawn in
    // full.
    EXPECT_COLOUR_NEAR (canvas.at (20, 8), thumb);

    // Horizontal (every other style): white knob ringed in accentBlue on a cyan halo.
    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearBar, juce::Slider::TwoValueHorizontal })
    {
        canvas = drawingprobe::paint (200, 30, backdrop, [&] (juce::Graphics& g) {
            laf.drawLinearSlider (g, 0, 0, 200, 30, 100.0f, 0, 0, style, slider);
        }, zoom);
        EXPECT_COLOUR_NEAR (canvas.at (100, 15), juce::Colours::white);
        // Measured from the knob's centre at (100, 15): the ring is 7 px out, and the next sample,
        // 8.4 px up, is past the ring and meets only the halo at alpha 0x4c, about 30 %.
        EXPECT_COLOUR_NEAR (canvas.at (93.0f, 15), p().accentBlue);
        EXPECT_COLOUR_NEAR (canvas.at (100, 6.6f), over (backdrop, p().accentCyan.withAlpha ((juce::uint8) 0x4c)));
        EXPECT_COLOUR_NEAR (canvas.at (150, 15), p().knobTrack);
        EXPECT_COLOUR_NEAR (canvas.at (7, 15), p().accentBlue);
    }
}

TEST_P (ControlsLook, Knobs)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto family = juce::Colour (0xffe04080);
    knob.setColour (juce::Slider::rotarySliderFillColourId, family);
    // Radians clockwise from 12 o'clock: a sweep of 4.8, about 275 degrees, with its gap at the
    // bottom.
    const float a0 = -2.4f, a1 = 2.4f;

    const auto draw = [&] (int size, float v) {
        return drawingprobe::paint (size, size, backdrop, [&] (juce::Graphics& g) {
            laf.drawRotarySlider (g, 0, 0, size, size, v, a0, a1, knob);
        }, zoom);
    };
    // A point of the 200 px knob at an angle (clockwise from 12 o'clock) and radius.
    const auto point = [] (float angle, float radius) {
        // The sine gives x and the cosine y because angles start at the top; y is subtracted since
        // it grows downwards on screen.
        return juce::Point<float> (100.0f + radius * std::sin (angle), 100.0f - radius * std::cos (angle));
    };
    const auto tickColour = [&] (const drawingprobe::Canvas& c, int i) {
        // Thirteen ticks, 4.8 / 12 = 0.4 apart. Tick 6 has angle 0, so it is sampled straight
        // above the centre at (100, 3.75).
        const auto q = point (a0 + (float) i / 12.0f * (a1 - a0), 96.25f);
        return c.at (q.x, q.y);
    };

    // k is the opacity of the whole knob: 1 when enabled, 0.35 when disabled. Expected colours are
    // built from it, so both states share the same checks.
    for (float k : { 1.0f, 0.35f })
    {
        knob.setEnabled (k == 1.0f);
        const auto lit = over (backdrop, family.withAlpha (k));
        const auto unlit = over (backdrop, p().knobTrack.withAlpha (k));

        // At 0 every tick is unlit and there is no value arc.
        auto canvas = draw (200, 0.0f);
        for (int i = 0; i <= 12; ++i)
            EXPECT_COLOUR_NEAR (tickColour (canvas, i), unlit) << "tick " << i;
        // A quarter of the way round, at angle -1.2, on the centre line of the arc. The same point
        // is read again at 0.5, where the value arc has passed it.
        auto q = point (a0 + 0.25f * (a1 - a0), 90.5f);
        EXPECT_COLOUR_NEAR (canvas.at (q.x, q.y), unlit);

        // At 0.5 ticks 0 to 6 are lit; the value arc covers the first half with its glow.
        canvas = draw (200, 0.5f);
        // The tick at the value itself is lit: 0.5 * 12 = 6, so seven ticks are on and six are
        // off.
        for (int i = 0; i <= 12; ++i)
            EXPECT_COLOUR_NEAR (tickColour (canvas, i), i <= 6 ? lit : unlit) << "tick " << i << " k " << k;
        // On the arc: the value stroke over its glow over the track (all see-through when disabled).
        const auto glow = family.withAlpha (k * (dark() ? 0.24f : 0.14f));
        // The order of mixing matters when k is 0.35, because each layer then lets the ones below
        // show through.
        EXPECT_COLOUR_NEAR (canvas.at (q.x, q.y), over (over (unlit, glow), family.withAlpha (k)));
        // 3 px outside the arc's centre line only the wider glow reaches, so it lies straight on
        // the backdrop with no track beneath.
        q = point (a0 + 0.25f * (a1 - a0), 93.5f);
        EXPECT_COLOUR_NEAR (canvas.at (q.x, q.y), over (backdrop, glow));
        q = point (a0 + 0.75f * (a1 - a0), 90.5f);
        EXPECT_COLOUR_NEAR (canvas.at (q.x, q.y), unlit);

        // The cap: shaded from knobBodyTop, outlined in knobBorder.
        const float C = 90.5f - 5.2f;
        // Up and to the left of the centre, where the shading starts and the colour is still pure
        // knobBodyTop.
        EXPECT_COLOUR_NEAR (canvas.at (100 - 0.3f * C, 100 - 0.5f * C), over (backdrop, p().knobBodyTop.withAlpha (k)));
        EXPECT_COLOUR_NEAR (canvas.at (100, 100 - (C + 0.25f)), over (backdrop, p().knobBorder.withAlpha (k)));
    }

    // The pointer dot on the cap, at the value's angle; brightened on a dark palette.
    knob.setEnabled (true);
    const auto canvas = draw (200, 0.25f);
    // The pointer sits at 0.62 of the cap's radius, about 52.9 px from the centre, at the same
    // angle the value arc ends at.
    const auto q = point (a0 + 0.25f * (a1 - a0), 0.62f * (90.5f - 5.2f));
    EXPECT_COLOUR_NEAR (canvas.at (q.x, q.y), dark() ? family.brighter (0.25f) : family);

    // A knob 41 px or smaller has no cap and no pointer; at 42 px it has both.
    EXPECT_COLOUR_NEAR (draw (41, 0.5f).at (20.5f, 20.5f), backdrop);
    EXPECT_FALSE (drawingprobe::near (draw (42, 0.5f).at (21, 21), backdrop, 20));
}

TEST_P (ControlsLook, Tooltips)
{
    // Has to be the font the tooltip is laid out in, because the expected sizes below are computed
    // from its widths.
    const auto font = juce::Font (juce::FontOptions (12.5f, juce::Font::bold));
    const auto width = [&] (const juce::String& text) { return glyphWidth (font, text); };
    const juce::Rectangle<int> screen (0, 0, 1000, 800);

    auto longLine = utf8 ("Giọng");
    // Stops just past 1134 px, 60 short of three full lines of 398. The slack allows for line ends
    // where the next word does not fit, so wrapping gives three lines and not four.
    while (width (longLine) <= 3 * 398 - 60)
        longLine << utf8 (" giọng");
    const int longWidth = width (longLine);
    ASSERT_GT (longWidth, 2 * 398);

    const auto shortText = utf8 ("Bật micro");
    const int shortWidth = width (shortText);

    struct Case
    {
        const char* what;
        juce::String text;
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    };
    // Each size follows one rule: text width + 24, and 17 per line + 9, so one line is 26 high and
    // three are 60. Right and below means 16 and 20 px from the mouse; left and above means 12 and
    // 8 px clear of it, hence 900 - 12 - 24 - width and 700 - 8 - 26.
    const Case cases[] = {
        { "upper left: below and right of the mouse", shortText, { 100, 100 }, { 116, 120, shortWidth + 24, 26 } },
        { "lower right: above and left", shortText, { 900, 700 }, { 900 - 36 - shortWidth, 700 - 34, shortWidth + 24, 26 } },
        { "upper right", shortText, { 900, 100 }, { 900 - 36 - shortWidth, 120, shortWidth + 24, 26 } },
        { "a long line wraps into three", longLine, { 100, 100 }, { 116, 120, 420, 17 * 3 + 9 } },
        { "three lines", "a\nbb\nc", { 100, 100 }, { 116, 120, width ("bb") + 24, 60 } },
        { "empty", {}, { 100, 100 }, { 116, 120, 24, 26 } },
        { "pushed back inside the screen", shortText, { 100, 790 }, { 116, 790 - 34, shortWidth + 24, 26 } },
    };
    for (auto& c : cases)
        EXPECT_EQ (laf.getTooltipBounds (c.text, c.mouse, screen), c.expected) << c.what;

    // Larger than the parent area: shrunk and moved inside it.
    const juce::Rectangle<int> small (0, 0, 300, 40);
    const auto fitted = laf.getTooltipBounds (longLine, { 250, 35 }, small);
    EXPECT_TRUE (small.contains (fitted)) << fitted.toString();

    // Drawing: a rounded tooltipBg card with white text.
    const auto canvas = drawingprobe::paint (120, 26, backdrop, [&] (juce::Graphics& g) { laf.drawTooltip (g, "HHH", 120, 26); }, zoom);
    EXPECT_COLOUR_NEAR (canvas.at (100, 13), p().tooltipBg);
    EXPECT_COLOUR_NEAR (canvas.at (0.25f, 0.25f), backdrop);
    EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 11, 4, 98, 18 }, p().tooltipBg), juce::Colours::white);
    // The left padding, x from 2 to 10.5, must stay empty; the previous check searched only from
    // 11 on.
    EXPECT_FALSE (canvas.hasInk ({ 2, 4, 8.5f, 18 }, p().tooltipBg));
}

TEST_P (ControlsLook, CornerResizer)
{
    for (bool active : { false, true })
    {
        const auto canvas = drawingprobe::paint (20, 20, backdrop, [&] (juce::Graphics& g) {
            laf.drawCornerResizer (g, 20, 20, active, false);
        }, zoom);
        // Active dots are opaque accentBlue; idle ones are textMuted at alpha 140 of 255, seen
        // over the backdrop.
        const auto dot = over (backdrop, active ? p().accentBlue : p().textMuted.withAlpha ((juce::uint8) 0x8c));
        // Six dots 5 px apart, a triangle in the bottom-right corner.
        for (auto [x, y] : { std::pair (13, 13), std::pair (8, 13), std::pair (3, 13), std::pair (13, 8), std::pair (8, 8), std::pair (13, 3) })
            EXPECT_COLOUR_NEAR (canvas.at ((float) x, (float) y), dot) << x << ", " << y;
        // Of the nine grid points at 3, 8 and 13, a dot is drawn where x + y is at least 16. These
        // are the other three, and (18, 18), one step further out, which must stay clear as well.
        for (auto [x, y] : { std::pair (3, 3), std::pair (3, 8), std::pair (8, 3), std::pair (18, 18) })
            EXPECT_COLOUR_NEAR (canvas.at ((float) x, (float) y), backdrop) << x << ", " << y;
    }

    const auto frame = drawingprobe::paint (50, 50, backdrop, [&] (juce::Graphics& g) {
        laf.drawResizableFrame (g, 50, 50, juce::BorderSize<int> (4));
    });
    // The frame is deliberately invisible: the function has to leave the canvas untouched.
    EXPECT_FALSE (frame.hasInk ({ 0, 0, 50, 50 }, backdrop, 0));
}

//==============================================================================
// Every control of every theme: painted as real components at usual and odd sizes, and
// the main surfaces in that theme's own tokens.
TEST (ControlsLookThemes, EveryThemeDrawsEveryControl)
{
    // Declared before the controls, so it is destroyed after them; components that still refer to
    // it while being torn down find it alive.
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);

    juce::TextButton button ("OK");
    juce::ToggleButton toggle (utf8 ("Lọc tiếng ồn"));
    toggle.setToggleState (true, juce::dontSendNotification);
    ModalComboBox combo;
    combo.addItem (utf8 ("Giọng ấm"), 1);
    combo.setSelectedId (1);
    juce::TextEditor editor;
    editor.setText (utf8 ("Bản thu số 1"));
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider twoValues (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    juce::ScrollBar scrollBar (true);
    scrollBar.setRangeLimits (0, 100);
    scrollBar.setCurrentRange (20, 30);
    horizontal.setValue (3.0);
    knob.setValue (7.0);

    juce::Component* controls[] = { &button, &toggle, &combo, &editor, &horizontal, &vertical, &knob, &twoValues, &scrollBar };
    // After two usual sizes come an empty one, a single pixel and two thin strips, where insets
    // and corner radii exceed the space there is.
    const juce::Rectangle<int> sizes[] = { { 0, 0, 160, 32 }, { 0, 0, 80, 80 }, { 0, 0, 0, 0 }, { 0, 0, 1, 1 }, { 0, 0, 3, 200 }, { 0, 0, 200, 3 } };

    for (auto& preset : theme::presets())
    {
        const auto& p = preset.palette;
        laf.setPalette (p);
        for (auto* control : controls)
        {
            // Changing the palette does not by itself tell existing components; this makes them
            // fetch their colours and fonts again, so each theme is really the one painted.
            control->sendLookAndFeelChange();
            for (auto& size : sizes)
            {
                control->setBounds (size);
                // The image is at least 1 by 1 even for an empty control. The result is not
                // examined: this part only requires that painting gets through.
                drawingprobe::paint (juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), p.sectionBg,
                                     [&] (juce::Graphics& g) { control->paintEntireComponent (g, false); });
            }
            control->setEnabled (false);
            drawingprobe::paint (160, 32, p.sectionBg, [&] (juce::Graphics& g) { control->paintEntireComponent (g, false); });
            // The surface checks below reuse the button, combo and toggle, and expect their
            // enabled colours.
            control->setEnabled (true);
        }

        // The surfaces, away from any text, in this theme's tokens.
        const auto bg = p.sectionBg;
        button.setBounds (0, 0, 100, 30);
        const auto buttonCanvas = drawingprobe::paint (100, 30, bg, [&] (juce::Graphics& g) {
            // The colour is looked up through the button, as JUCE does when painting, so the check
            // also covers the look's mapping of buttonColourId to comboBg.
            laf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, false);
        });
        // Theme tokens may be see-through, so the expected value is mixed over the background
        // instead of compared as it stands.
        EXPECT_COLOUR_NEAR (buttonCanvas.at (50, 15), over (bg, p.comboBg)) << preset.key;
        combo.setBounds (0, 0, 160, 24);
        const auto comboCanvas = drawingprobe::paint (160, 24, bg, [&] (juce::Graphics& g) {
            laf.drawComboBox (g, 160, 24, false, 0, 0, 0, 0, combo);
        });
        EXPECT_COLOUR_NEAR (comboCanvas.at (120, 12), over (bg, p.comboBg)) << preset.key;
        const auto menuCanvas = drawingprobe::paint (100, 60, bg, [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 100, 60); });
        EXPECT_COLOUR_NEAR (menuCanvas.at (50, 30), over (bg, p.popupBg)) << preset.key;
        // Empty text leaves the middle of the card bare, so the sample there is pure tooltipBg.
        const auto tipCanvas = drawingprobe::paint (100, 26, bg, [&] (juce::Graphics& g) { laf.drawTooltip (g, {}, 100, 26); });
        EXPECT_COLOUR_NEAR (tipCanvas.at (50, 13), over (bg, p.tooltipBg)) << preset.key;
        const auto tickCanvas = drawingprobe::paint (16, 16, bg, [&] (juce::Graphics& g) {
            laf.drawTickBox (g, toggle, 0, 0, 16, 16, true, true, false, false);
        });
        EXPECT_COLOUR_NEAR (tickCanvas.at (3, 3), over (bg, p.accentBlue)) << preset.key;
    }

    // Degenerate geometry handed straight to the drawing functions.
    drawingprobe::paint (10, 10, backdrop, [&] (juce::Graphics& g) {
        laf.drawRotarySlider (g, 0, 0, 0, 0, 0.5f, -2.4f, 2.4f, knob);
        // Three odd inputs at once: a 3 px knob, a value of 2.0 beyond the end of the range, and
        // angles that run backwards.
        laf.drawRotarySlider (g, 0, 0, 3, 3, 2.0f, 2.4f, -2.4f, knob);
        // Positions a billion pixels away must be held on the track before any geometry is built
        // from them; the next call does the same in the other direction with no area at all.
        laf.drawLinearSlider (g, 0, 0, 4, 4, 1e9f, 0, 0, juce::Slider::LinearVertical, vertical);
        laf.drawLinearSlider (g, 0, 0, 0, 0, -1e9f, 0, 0, juce::Slider::LinearHorizontal, horizontal);
        laf.drawScrollbar (g, scrollBar, 0, 0, 0, 0, true, 0, 0, false, false);
        laf.drawTickBox (g, toggle, 0, 0, 0, 0, true, true, false, false);
        // A negative width, which a layout can produce when its parent is too small.
        laf.drawTickBox (g, toggle, 0, 0, -5, 3, false, true, true, false);
        laf.drawTooltip (g, {}, 0, 0);
        laf.drawCornerResizer (g, 0, 0, true, true);
        laf.drawComboBox (g, 0, 0, false, 0, 0, 0, 0, combo);
        laf.drawButtonBackground (g, button, juce::Colours::red, true, true);
    });
    // An empty screen area with the mouse outside it: where the tooltip lands is left open, but
    // its width must not be negative.
    EXPECT_FALSE (laf.getTooltipBounds ("x", { -50, -50 }, {}).getWidth() < 0);

    // There is no fixture here, so the look is uninstalled by hand while it still exists;
    // otherwise it would stay installed after the test ends.
    ModernLookAndFeel::uninstall (laf);
}
