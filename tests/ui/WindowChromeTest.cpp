// Painted title bars: where the icon, title, subtitle and close button go, and what the
// bar looks like.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ui/WindowChrome.h"
#include "DrawingProbe.h"
#include <cmath>

using drawingprobe::over;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

int titleWidth (const juce::String& title)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::FontOptions (13.5f, juce::Font::bold), title, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 2;
}

WindowChrome::Colours testColours()
{
    return { juce::Colour (0xff223344), juce::Colour (0xff778899), juce::Colour (0xfff0f0e0), juce::Colour (0xff60b080),
             juce::Colour (0xff404a55), juce::Colour (0xffa08060), juce::Colour (0xffc0c8d0), juce::Colour (0xff11c4d0),
             juce::Colour (0xffe03030) };
}

const juce::Colour backdrop { 0xff000000 };
}

class WindowChromeTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    drawingprobe::Canvas paint (juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle,
                                bool hovered, int iconX = 0, int textRight = 0, bool showClose = true, float scale = 1.0f)
    {
        return drawingprobe::paint (area.getRight() + 10, area.getBottom() + 10, backdrop, [&] (juce::Graphics& g) {
            WindowChrome::paintHeader (g, area, colours, StudioIcons::mic, juce::Colour (0xffffcc00), title, subtitle,
                                       hovered, iconX, textRight, showClose);
        }, scale);
    }

    ModernLookAndFeel laf;
    const WindowChrome::Colours colours = testColours();
};

TEST_F (WindowChromeTest, Layout)
{
    const juce::Rectangle<int> area (20, 30, 600, 400);
    const auto title = utf8 ("Phòng thu karaoke");

    // Defaults: icon 14 px in, the title 25 px right of the icon, the close button 36 px
    // from the right edge, the text stopping 46 px from it (14 px without the button).
    auto layout = WindowChrome::layoutHeader (area, title, {});
    EXPECT_EQ (layout.icon, juce::Rectangle<int> (34, 41, 16, 16));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (59, 30, titleWidth (title), 38));
    EXPECT_EQ (layout.closeButton, juce::Rectangle<int> (584, 36, 28, 26));
    EXPECT_EQ (layout.closeButton, WindowChrome::closeButtonArea (area));
    EXPECT_EQ (layout.textRight, 574);
    EXPECT_TRUE (layout.subtitle.isEmpty());

    layout = WindowChrome::layoutHeader (area, title, {}, 100, 0, false);
    EXPECT_EQ (layout.icon.getX(), 100);
    EXPECT_EQ (layout.title.getX(), 125);
    EXPECT_EQ (layout.textRight, 606);
    EXPECT_TRUE (layout.closeButton.isEmpty());

    layout = WindowChrome::layoutHeader (area, title, {}, 0, 300);
    EXPECT_EQ (layout.textRight, 300);

    // A title longer than the room ends at the text limit.
    const auto longTitle = juce::String::repeatedString (utf8 ("Bản thu giọng hát "), 20);
    for (bool showClose : { true, false })
    {
        layout = WindowChrome::layoutHeader (area, longTitle, utf8 ("phụ đề"), 0, 0, showClose);
        EXPECT_EQ (layout.title.getRight(), showClose ? 574 : 606);
        EXPECT_TRUE (layout.subtitle.isEmpty());
        EXPECT_TRUE (layout.subtitleDivider.isEmpty());
    }

    // The subtitle needs more than 60 px after the title's end and a 12 px gap.
    const int titleEnd = 59 + titleWidth (title);
    struct Case { int textRight; bool shown; };
    for (auto& c : { Case { titleEnd + 12 + 60, false }, Case { titleEnd + 12 + 61, true }, Case { 0, true } })
    {
        layout = WindowChrome::layoutHeader (area, title, utf8 ("Giọng: Ấm áp"), 0, c.textRight);
        EXPECT_EQ (! layout.subtitle.isEmpty(), c.shown) << c.textRight;
        EXPECT_EQ (! layout.subtitleDivider.isEmpty(), c.shown) << c.textRight;
        if (c.shown)
        {
            EXPECT_EQ (layout.subtitleDivider, juce::Rectangle<int> (titleEnd + 6, 42, 1, 14));
            EXPECT_EQ (layout.subtitle, juce::Rectangle<int> (titleEnd + 12, 30, layout.textRight - titleEnd - 12, 38));
        }
    }
}

TEST_F (WindowChromeTest, PaletteColours)
{
    auto p = theme::factoryPalette (true);
    const auto c = WindowChrome::fromPalette (p);
    const juce::Colour expected[] = { p.sidebarBg, p.sectionBorder, p.textPrimary, p.textSecondary, p.comboBg,
                                      p.comboBorder, p.textSecondary, p.accentCyan, p.accentRed };
    const juce::Colour actual[] = { c.header, c.divider, c.title, c.subtitle, c.buttonFace,
                                    c.buttonBorder, c.buttonIcon, c.accent, c.closeHover };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (actual[i], expected[i]) << i;
}

TEST_F (WindowChromeTest, BarAndCloseButton)
{
    const juce::Rectangle<int> area (10, 10, 400, 300);
    for (bool hovered : { false, true })
    {
        const auto canvas = paint (area, "HHH", {}, hovered, 0, 0, true, 4.0f);
        // The bar: rounded at the top corners only, a divider along its bottom row.
        EXPECT_COLOUR_NEAR (canvas.at (200, 20), colours.header);
        EXPECT_COLOUR_NEAR (canvas.at (10.25f, 10.25f), backdrop);
        EXPECT_COLOUR_NEAR (canvas.at (10.25f, 46.5f), colours.header);
        EXPECT_COLOUR_NEAR (canvas.at (200, 47.5f), colours.divider);
        EXPECT_COLOUR_NEAR (canvas.at (200, 48.5f), backdrop);

        // The close button: face, border and cross; red with a white cross under the mouse.
        const auto face = hovered ? over (colours.header, colours.closeHover.withAlpha ((juce::uint8) 0xe0)) : colours.buttonFace;
        EXPECT_COLOUR_NEAR (canvas.at (377, 29), face);
        EXPECT_COLOUR_NEAR (canvas.at (374.6f, 30), hovered ? colours.closeHover : colours.buttonBorder);
        EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 382, 23, 12, 12 }, face), hovered ? juce::Colours::white : colours.buttonIcon);
        EXPECT_COLOUR_NEAR (canvas.at (373.5f, 30), colours.header);

        // Icon in its colour, title text in the title colour.
        EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 24, 21, 16, 16 }, colours.header), juce::Colour (0xffffcc00));
        EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 49, 10, 40, 38 }, colours.header), colours.title);
    }
}

TEST_F (WindowChromeTest, TextStopsAtItsLimit)
{
    const juce::Rectangle<int> area (0, 0, 500, 200);
    const auto longTitle = juce::String::repeatedString ("HHHH ", 60);

    // With the close button the title ends (in an ellipsis) before x + w - 46.
    auto canvas = paint (area, longTitle, {}, false);
    EXPECT_TRUE (canvas.hasInk ({ 400, 0, 54, 38 }, colours.header));
    EXPECT_FALSE (canvas.hasInk ({ 454, 8, 10, 22 }, colours.header));

    // Without it the text may run up to x + w - 14.
    canvas = paint (area, longTitle, {}, false, 0, 0, false);
    EXPECT_TRUE (canvas.hasInk ({ 454, 8, 30, 22 }, colours.header));
    EXPECT_FALSE (canvas.hasInk ({ 486, 13, 14, 17 }, colours.header));   // below the rounded corner

    // A subtitle with 60 px or less of room is left out, its divider too.
    const int titleEnd = 39 + titleWidth ("HHH");
    canvas = paint (area, "HHH", "HHHHHHHH", false, 0, titleEnd + 12 + 60);
    EXPECT_FALSE (canvas.hasInk ({ (float) titleEnd, 8, 200, 22 }, colours.header));
    canvas = paint (area, "HHH", "HHHHHHHH", false, 0, titleEnd + 12 + 61, true, 4.0f);
    EXPECT_COLOUR_NEAR (canvas.at ((float) titleEnd + 6, 19), colours.divider);
    EXPECT_COLOUR_NEAR (canvas.strongestInk ({ (float) titleEnd + 12, 8, 61, 22 }, colours.header), colours.subtitle);
}

TEST_F (WindowChromeTest, OddAreasPaintWithoutFault)
{
    // Whatever the area, the icon position or the text limit, the bar paints inside its
    // area only; an empty area gets nothing, no text in particular. The canvas reaches
    // 10 px past the area on the right and below (and starts above and left of it when
    // the area does not start at 0).
    struct Case { juce::Rectangle<int> area; juce::String title, subtitle; int iconX, textRight; };
    const Case cases[] = {
        { { 0, 0, 0, 0 }, utf8 ("Cửa sổ"), utf8 ("phụ đề"), 0, 0 },
        { { 30, 20, 0, 0 }, utf8 ("Cửa sổ"), utf8 ("phụ đề"), 0, 0 },
        { { 0, 0, 10, 10 }, utf8 ("Cửa sổ"), utf8 ("phụ đề"), 0, 0 },
        { { 5, 5, 60, 38 }, utf8 ("Cửa sổ"), utf8 ("phụ đề"), 0, 0 },
        { { 5, 5, 60, 12 }, utf8 ("Cửa sổ"), utf8 ("phụ đề"), 0, 0 },
        { { 0, 0, 100, 38 }, "Title", "Subtitle", -40, -10 },
        { { 0, 0, 100, 38 }, {}, {}, 500, 20 },
    };
    for (const auto& c : cases)
        for (bool showClose : { true, false })
            for (bool hovered : { true, false })
            {
                const auto canvas = paint (c.area, c.title, c.subtitle, hovered, c.iconX, c.textRight, showClose);
                const auto bounds = canvas.image.getBounds().toFloat();
                const auto inside = c.area.toFloat();
                const auto what = c.area.toString() + (showClose ? " with close" : "");
                EXPECT_FALSE (canvas.hasInk (bounds.withLeft (inside.getRight()), backdrop, 0)) << what;
                EXPECT_FALSE (canvas.hasInk (bounds.withTop (inside.getBottom()), backdrop, 0)) << what;
                EXPECT_FALSE (canvas.hasInk (bounds.withRight (inside.getX()), backdrop, 0)) << what;
                EXPECT_FALSE (canvas.hasInk (bounds.withBottom (inside.getY()), backdrop, 0)) << what;
            }
}
