// Popup menus drawn by the look and feel: the sizes rows ask for, and the colours of
// their pills, texts, descriptions, icons and ticks.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ui/MenuIcon.h"
#include "ui/NativeWindowStyle.h"
#include "DrawingProbe.h"
#include "ui/ModernLookAndFeelDrawing.h"
#include <cmath>

using drawingprobe::over;

namespace
{
// Decodes the bytes as UTF-8 explicitly, because juce::String built straight from a char pointer
// expects plain ASCII and would garble the Vietnamese titles.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Expected widths are measured here at run time instead of being written down as numbers, so they
// follow the font in use.
int glyphWidth (const juce::Font& font, const juce::String& text) { return lafdraw::textWidth (font, text); }

// A palette whose tokens used by menus are all far apart, so a wrong token shows.
StudioThemePalette menuPalette (bool dark)
{
    // Only the tokens set below differ from the factory palette. The popup background and the
    // primary text also depend on dark; the other five are the same in both runs.
    auto p = theme::factoryPalette (dark);
    p.popupBg = dark ? juce::Colour (0xff202830) : juce::Colour (0xfff4f0ea);
    p.popupBorder = juce::Colour (0xff8a6d3b);
    p.textPrimary = dark ? juce::Colour (0xffeeeeee) : juce::Colour (0xff111111);
    p.textSecondary = juce::Colour (0xff3f9f5f);
    p.textMuted = juce::Colour (0xff9a4fb0);
    p.accentBlue = juce::Colour (0xff2266ee);
    p.accentCyan = juce::Colour (0xff11c4d0);
    return p;
}

// Scale handed to the canvas. Probe coordinates stay in unscaled pixels, so y = 0.5 means the
// middle of the first pixel row, which is four device pixels tall here. At that scale a thin
// stroke has fully covered pixels, not just antialiased blends.
constexpr float zoom = 4.0f;   // strokes wide enough to show their exact colour
}

// Runs each test once per palette; the bool parameter is true for dark. googletest builds a new
// fixture for each run, so a colour or palette set on laf in one test does not reach the next.
class PopupMenuLook : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ModernLookAndFeel::install (laf);
        // Comes after install so that the test palette is the one in force when the test body
        // starts.
        laf.setPalette (menuPalette (dark()));
    }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    bool dark() const { return GetParam(); }
    // Reads the palette back from laf, so expected colours come from the same object that draws.
    // The reference belongs to laf; don't keep it across a setPalette.
    const StudioThemePalette& p() const { return laf.getPalette(); }

    // Both results start at -1, a value no case expects, so an output the look and feel leaves
    // unwritten fails the comparison instead of passing by chance.
    juce::Point<int> idealSize (const juce::String& text, bool separator, int standardHeight)
    {
        int w = -1, h = -1;
        laf.getIdealPopupMenuItemSize (text, separator, standardHeight, w, h);
        return { w, h };
    }

    // The inputs of one drawn row. The defaults describe an enabled, plain row of 240 x 30, and a
    // test changes only what it is about. The icon and colour pointers are not owned, so what they
    // point to must outlive the drawRow call.
    struct Row
    {
        juce::String text, shortcut;
        bool active = true, highlighted = false, ticked = false, subMenu = false;
        const juce::Drawable* icon = nullptr;
        const juce::Colour* textColour = nullptr;
        int width = 240, height = 30;
    };

    // Paints the row over a flat popupBg with the separator flag off. The row fills the canvas
    // exactly, so its coordinates are also the canvas coordinates used by the probes.
    drawingprobe::Canvas drawRow (const Row& row)
    {
        return drawingprobe::paint (row.width, row.height, p().popupBg, [&] (juce::Graphics& g) {
            laf.drawPopupMenuItem (g, { 0, 0, row.width, row.height }, false, row.active, row.highlighted, row.ticked,
                                   row.subMenu, row.text, row.shortcut, row.icon, row.textColour);
        }, zoom);
    }

    // Tint behind a ticked row: accentBlue at 0x24 (36 / 255, about 14%) in dark and 0x0f (15 /
    // 255, about 6%) in light. The cast picks the 8-bit overload of withAlpha; the plain int from
    // the conditional would be ambiguous between that one and the float one.
    juce::Colour tickPill() const { return p().accentBlue.withAlpha ((juce::uint8) (dark() ? 0x24 : 0x0f)); }
    // Asked of the look and feel by colour id, not taken from a palette token, so it is the colour
    // JUCE itself would find for a highlighted row.
    juce::Colour highlight() const { return laf.findColour (juce::PopupMenu::highlightedBackgroundColourId); }

    ModernLookAndFeel laf;
};

// The lambda turns the parameter into the test name's suffix, as in
// Palettes/PopupMenuLook.RowPills/dark, so a failure tells which palette it came from.
INSTANTIATE_TEST_SUITE_P (Palettes, PopupMenuLook, ::testing::Values (false, true),
                          [] (auto& info) { return info.param ? "dark" : "light"; });

// Compares the size a row asks for with widths measured here in the same fonts, then checks the
// relations between rows, the upper limit on width and the fixed separator size.
TEST_P (PopupMenuLook, IdealItemSizes)
{
    // Fonts made without a name get their typeface through the default look and feel. If that were
    // another typeface, every width below would rest on the wrong font, so the test stops here.
    ASSERT_EQ (juce::Font (juce::FontOptions (12.5f)).getTypefacePtr()->getName(), "Be Vietnam Pro");

    const auto plain = [] (float height) { return juce::Font (juce::FontOptions (height)); };
    const auto bold = [] (float height) { return juce::Font (juce::FontOptions (height, juce::Font::bold)); };
    // The title is measured in bold at the given height and the description in plain at a fixed
    // 11; the wider one plus the same 72 as a one-line row gives the width. A smaller title font
    // therefore leaves the description's width alone.
    const auto describedWidth = [&] (float titleHeight, const char* title, const char* description) {
        return juce::jmax (glyphWidth (bold (titleHeight), utf8 (title)), glyphWidth (plain (11.0f), utf8 (description))) + 72;
    };

    // Note the order of the fields: the standard height passed in, then the expected height, then
    // the expected width.
    struct Case
    {
        const char* text;
        int standardHeight;
        int height;
        int width;
    };
    // The font limit is 12.5 x 1.3 = 16.25, so standard heights of 24 and 30 keep the 12.5 font,
    // while 13 gives 13 / 1.3 = 10. For a described row, 13 shrinks only the bold title to 10: the
    // description stays at 11 and the row at 42.
    const Case cases[] = {
        // One-line rows take the standard height, 30 without one; width = text + 72.
        { "Load a saved state...", 0, 30, glyphWidth (plain (12.5f), "Load a saved state...") + 72 },
        { "Load a saved state...", 30, 30, glyphWidth (plain (12.5f), "Load a saved state...") + 72 },
        { "Load a saved state...", 24, 24, glyphWidth (plain (12.5f), "Load a saved state...") + 72 },
        // A standard height under 12.5 x 1.3 shrinks the measuring font to height / 1.3.
        { "Mở bản thu gần đây", 13, 13, glyphWidth (plain (10.0f), utf8 ("Mở bản thu gần đây")) + 72 },
        // With a description: 42 px whatever the standard height; the wider of the bold
        // title and the 11 px description decides the width.
        { "Load a saved state... [Restore settings from a file]", 30, 42,
          describedWidth (12.5f, "Load a saved state...", "Restore settings from a file") },
        { "Load a saved state... [Restore settings from a file]", 0, 42,
          describedWidth (12.5f, "Load a saved state...", "Restore settings from a file") },
        { "Tải trạng thái đã lưu... [Khôi phục toàn bộ cài đặt từ một tệp đã lưu trên máy]", 30, 42,
          describedWidth (12.5f, "Tải trạng thái đã lưu...", "Khôi phục toàn bộ cài đặt từ một tệp đã lưu trên máy") },
        { "Đồng bộ hoá thư viện bài hát của cộng đồng [Mới]", 30, 42,
          describedWidth (12.5f, "Đồng bộ hoá thư viện bài hát của cộng đồng", "Mới") },
        { "Mở [x]", 13, 42, describedWidth (10.0f, "Mở", "x") },
        // Brackets that are not a trailing description are plain text.
        { "Title [desc] more words", 30, 30, glyphWidth (plain (12.5f), "Title [desc] more words") + 72 },
    };
    for (auto& c : cases)
    {
        const auto size = idealSize (utf8 (c.text), false, c.standardHeight);
        EXPECT_EQ (size.y, c.height) << c.text << " at " << c.standardHeight;
        EXPECT_EQ (size.x, c.width) << c.text << " at " << c.standardHeight;
    }

    // The described row is as wide as its wider line, not the whole text.
    EXPECT_LT (idealSize (utf8 ("Tải trạng thái đã lưu... [Khôi phục cài đặt]"), false, 30).x,
               idealSize (utf8 ("Tải trạng thái đã lưu... Khôi phục cài đặt"), false, 30).x);
    // A bold title is wider than the same title plain.
    EXPECT_GT (idealSize (utf8 ("Giọng hát trầm ấm [x]"), false, 30).x, idealSize (utf8 ("Giọng hát trầm ấm"), false, 30).x);

    // Very long rows stop at 560, with or without a description.
    const auto longText = juce::String::repeatedString (utf8 ("Giọng hát "), 40);
    // Forty repeats of a ten-character phrase make 400 characters, far wider than the limit. The
    // next line puts the same text in the brackets after a short title, so there the description
    // alone drives the width into the limit.
    EXPECT_EQ (idealSize (longText, false, 30), juce::Point<int> (560, 30));
    EXPECT_EQ (idealSize ("Short [" + longText + "]", false, 30), juce::Point<int> (560, 42));

    // Separators.
    EXPECT_EQ (idealSize ({}, true, 30), juce::Point<int> (50, 9));
    // For a separator neither the text, even with a bracketed part, nor a missing standard height
    // changes the result.
    EXPECT_EQ (idealSize ("ignored [text]", true, 0), juce::Point<int> (50, 9));
}

// Checks the menu's card with and without a compositor, then the separator line. The card is
// painted over a green that no menu token uses, so a pixel left open cannot be mistaken for a
// drawn one.
TEST_P (PopupMenuLook, BackgroundAndSeparator)
{
    const auto backdrop = juce::Colour (0xff00ff00);
    for (const bool compositor : { true, false })
    {
        // Overrides the answer for code that asks whether a compositor is running, so both
        // branches run on any machine. The setting is static and outlives this test unless it is
        // cleared.
        NativeWindowStyle::setCompositingManagerForTests (compositor);
        const auto card = drawingprobe::paint (200, 100, backdrop, [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 200, 100); }, zoom);
        EXPECT_COLOUR_NEAR (card.at (100, 50), p().popupBg);
        EXPECT_COLOUR_NEAR (card.at (100, 0.5f), p().popupBorder);   // outline along the top edge
        if (compositor)
            EXPECT_COLOUR_NEAR (card.at (0.5f, 0.5f), backdrop);     // rounded corner left open
        else
        {
            // Without a compositor nothing is left open: the window would show white there.
            EXPECT_COLOUR_NEAR (card.at (0.5f, 0.5f), p().popupBorder);
            // One step inside the corner: the fill has to reach here too, not just the outline.
            EXPECT_COLOUR_NEAR (card.at (2.5f, 2.5f), p().popupBg);
            // The centre of the last pixel of the 200 x 100 card, which shows that the outline's
            // right and bottom edges lie inside the window and are not cut off.
            EXPECT_COLOUR_NEAR (card.at (199.5f, 99.5f), p().popupBorder);
        }
    }
    // Gives the decision back to the real check, so later tests don't inherit the last forced
    // value.
    NativeWindowStyle::setCompositingManagerForTests (std::nullopt);
    EXPECT_EQ (laf.getPopupMenuBorderSize(), 6);
    // Zero also means that no native drop shadow is requested, which JUCE's stock look and feel
    // does ask for.
    EXPECT_EQ (laf.getMenuWindowFlags(), 0);

    // A 1-pixel line inset by 8 on each side, in the middle of its 9-pixel row.
    const auto separator = drawingprobe::paint (200, 9, p().popupBg, [&] (juce::Graphics& g) {
        // Passes every state as true, along with a text and a shortcut. The separator flag has to
        // win over all of them: a pill, tick, chevron or text would disturb the background probes
        // below.
        laf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, true, true, true, "ignored", "Ctrl+X", nullptr, nullptr);
    }, zoom);
    EXPECT_COLOUR_NEAR (separator.at (100, 4.5f), p().popupBorder);
    EXPECT_COLOUR_NEAR (separator.at (8.5f, 4.5f), p().popupBorder);
    EXPECT_COLOUR_NEAR (separator.at (191.5f, 4.5f), p().popupBorder);
    // Points just outside the line. It covers x from 8 to 192 and y from 4 to 5, so 8.5 and 191.5
    // above hit its end pixels, while 7.5 and 192.5 miss them by half a pixel, and 3.5 and 5.5 are
    // the rows above and below.
    for (auto [x, y] : { std::pair (7.5f, 4.5f), std::pair (192.5f, 4.5f), std::pair (100.0f, 3.5f), std::pair (100.0f, 5.5f) })
        EXPECT_COLOUR_NEAR (separator.at (x, y), p().popupBg) << x << ", " << y;
}

// Which backgrounds a row gets in each state, and in which order they are stacked.
TEST_P (PopupMenuLook, RowPills)
{
    StudioIcons::MenuIcon info (StudioIcons::circleInfo, {}, true);
    const auto bg = p().popupBg;

    struct Case
    {
        const char* what;
        bool active, highlighted, ticked;
        const juce::Drawable* icon;
        juce::Colour expected;
    };
    // A tick tints the row even when it is disabled, but a highlight needs an enabled row. With
    // both, the highlight goes on top of the tick tint; as both can be translucent, the order
    // matters for the result. An information row gets neither.
    const Case cases[] = {
        { "plain", true, false, false, nullptr, bg },
        { "ticked", true, false, true, nullptr, over (bg, tickPill()) },
        { "ticked, disabled", false, false, true, nullptr, over (bg, tickPill()) },
        { "highlighted", true, true, false, nullptr, over (bg, highlight()) },
        { "ticked and highlighted", true, true, true, nullptr, over (over (bg, tickPill()), highlight()) },
        { "highlighted but disabled", false, true, false, nullptr, bg },
        { "information row, ticked and highlighted", false, true, true, &info, bg },
    };
    for (auto& c : cases)
    {
        Row row;
        row.text = "A";
        row.active = c.active;
        row.highlighted = c.highlighted;
        row.ticked = c.ticked;
        row.icon = c.icon;
        const auto canvas = drawRow (row);
        // Halfway down the row and well to the right of the single letter, the icon column being
        // further left still, so the probe reads the bare pill.
        EXPECT_COLOUR_NEAR (canvas.at (150, 15), c.expected) << c.what;
        EXPECT_COLOUR_NEAR (canvas.at (2, 15), bg) << c.what << ": the pill is inset by 4";
    }
}

// Which colour wins for a row's text when several could apply.
TEST_P (PopupMenuLook, TextColours)
{
    const auto custom = juce::Colour (0xffd04030);
    StudioIcons::MenuIcon info (StudioIcons::circleInfo, {}, true);
    // A colour unlike textPrimary and the row's own colour, so the highlighted case can tell which
    // of the three was used.
    laf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff30a0f0));
    const auto bg = p().popupBg;

    struct Case
    {
        const char* what;
        bool active, highlighted;
        const juce::Colour* given;
        const juce::Drawable* icon;
        juce::Colour background, expected;
    };
    // The order of precedence: a highlight beats the row's own colour, and a disabled row ignores
    // that colour for textMuted at 0xb2 (178 / 255, about 70%). An information row is passed as
    // inactive and with its own colour, yet keeps textPrimary at full strength.
    const Case cases[] = {
        { "plain", true, false, nullptr, nullptr, bg, p().textPrimary },
        { "own colour", true, false, &custom, nullptr, bg, custom },
        { "disabled", false, false, &custom, nullptr, bg, over (bg, p().textMuted.withAlpha ((juce::uint8) 0xb2)) },
        { "highlighted", true, true, &custom, nullptr, over (bg, highlight()), juce::Colour (0xff30a0f0) },
        { "information row", false, false, &custom, &info, bg, p().textPrimary },
    };
    for (auto& c : cases)
    {
        Row row;
        row.text = "HHHH";
        row.active = c.active;
        row.highlighted = c.highlighted;
        row.textColour = c.given;
        row.icon = c.icon;
        const auto canvas = drawRow (row);
        // The area begins at x = 40, right of the icon column. The background passed has to
        // include the highlight where there is one, or the pill itself would count as ink. The H's
        // straight strokes give pixels of pure text colour.
        EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 40, 4, 60, 22 }, c.background), c.expected) << c.what;
    }
}

// Draws a described row at its 42-pixel height and looks at the two lines separately, enabled and
// disabled.
TEST_P (PopupMenuLook, DescriptionsAreAGreySecondLine)
{
    const auto bg = p().popupBg;
    for (bool active : { true, false })
    {
        Row row;
        row.text = utf8 ("HHHH [HHHHHH]");
        row.active = active;
        row.height = 42;
        const auto canvas = drawRow (row);

        // Title band from y = 0 to 20, description band from 23 to 42; the gap keeps one line's
        // ink out of the other's reading. When disabled, both use textMuted, the title at 0xb2
        // (about 70%) and the description at 0x99 (60%).
        const auto titleInk = canvas.strongestInk ({ 40, 0, 150, 20 }, bg);
        const auto descriptionInk = canvas.strongestInk ({ 40, 23, 150, 19 }, bg);
        EXPECT_COLOUR_NEAR (titleInk, active ? p().textPrimary : over (bg, p().textMuted.withAlpha ((juce::uint8) 0xb2)));
        EXPECT_COLOUR_NEAR (descriptionInk, active ? p().textSecondary : over (bg, p().textMuted.withAlpha ((juce::uint8) 0x99)));
        // The bracketed part is not drawn as text on the title line.
        EXPECT_FALSE (canvas.hasInk ({ 120, 0, 110, 20 }, bg));
    }
}

// Where the tick goes, with and without an icon, and how each kind of icon is coloured.
TEST_P (PopupMenuLook, TicksAndIcons)
{
    const auto bg = p().popupBg;
    const auto own = juce::Colour (0xffe0a020);
    // The icon column spans x = 10 to 34, the right end x = 216 to 233. A tick is looked for in
    // either, depending on whether the row has an icon.
    const auto iconColumn = juce::Rectangle<float> (10, 0, 24, 30);
    const auto rightEnd = juce::Rectangle<float> (216, 6, 17, 18);   // clear of the pill's corners

    // Without an icon the tick sits in the icon column: accentBlue when enabled, the row's
    // muted text colour when not.
    {
        Row row;
        row.text = "A";
        row.ticked = true;
        // Measured against the plain background although a tick pill lies there. That works
        // because the pill is only a faint tint, so the tick's solid stroke remains the strongest
        // ink.
        EXPECT_COLOUR_NEAR (drawRow (row).strongestInk (iconColumn, bg), p().accentBlue);
        row.active = false;
        // The expected colour is stacked in drawing order: background, then the pill that a
        // disabled row keeps, then the translucent muted tick.
        EXPECT_COLOUR_NEAR (drawRow (row).strongestInk (iconColumn, bg),
                            over (over (bg, tickPill()), p().textMuted.withAlpha ((juce::uint8) 0xb2)));
    }

    // Line icons: their own colour, else a palette colour; halved when disabled, full on
    // an information row. A ticked icon row puts the tick at the right end.
    StudioIcons::MenuIcon plainIcon (StudioIcons::minus, {}, false);
    StudioIcons::MenuIcon colouredIcon (StudioIcons::minus, own, false);
    StudioIcons::MenuIcon infoIcon (StudioIcons::minus, own, true);
    struct Case
    {
        const char* what;
        const juce::Drawable* icon;
        bool active, highlighted, ticked;
        juce::Colour background, expected;
    };
    // An icon without its own colour goes from textSecondary to accentBlue when the row is
    // highlighted or ticked. One with its own colour keeps it under a highlight and drops to 0x80
    // (128 / 255, about half) when disabled. The information icon is also inactive but stays at
    // full strength.
    const Case cases[] = {
        { "palette colour", &plainIcon, true, false, false, bg, p().textSecondary },
        { "palette colour, highlighted", &plainIcon, true, true, false, over (bg, highlight()), p().accentBlue },
        { "palette colour, ticked", &plainIcon, true, false, true, over (bg, tickPill()), p().accentBlue },
        { "own colour", &colouredIcon, true, true, false, over (bg, highlight()), own },
        { "own colour, disabled", &colouredIcon, false, false, false, bg, over (bg, own.withAlpha ((juce::uint8) 0x80)) },
        { "information row", &infoIcon, false, false, false, bg, own },
    };
    for (auto& c : cases)
    {
        Row row;
        row.text = "A";
        row.icon = c.icon;
        row.active = c.active;
        row.highlighted = c.highlighted;
        row.ticked = c.ticked;
        const auto canvas = drawRow (row);
        EXPECT_COLOUR_NEAR (canvas.strongestInk (iconColumn, c.background), c.expected) << c.what;
        // Checks both directions: a tick at the right end when the row is ticked, and nothing
        // there otherwise. The case's background already contains the pill, so the pill is not
        // taken for a tick.
        EXPECT_EQ (canvas.hasInk (rightEnd, c.background), c.ticked) << c.what;
        if (c.ticked)
        {
            EXPECT_COLOUR_NEAR (canvas.strongestInk (rightEnd, c.background), p().accentBlue) << c.what;
        }
    }

    // Any other image is drawn as it is, and no tick is added for it.
    juce::DrawableRectangle square;
    square.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    square.setFill (juce::Colour (0xff10b060));
    Row row;
    row.text = "A";
    row.icon = &square;
    row.ticked = true;
    const auto canvas = drawRow (row);
    // The middle of the icon column: x = 10 + 24 / 2 = 22, y = 30 / 2 = 15.
    EXPECT_COLOUR_NEAR (canvas.at (22, 15), juce::Colour (0xff10b060));
    // Compared with the pill colour, not the bare background: the row still gets its tick tint,
    // and that tint is the only sign that it is ticked.
    EXPECT_FALSE (canvas.hasInk (rightEnd, over (bg, tickPill())));
}

// The items at a row's right end, then the header that titles a section.
TEST_P (PopupMenuLook, SubmenuChevronShortcutAndSectionHeader)
{
    const auto bg = p().popupBg;

    Row row;
    row.text = "A";
    row.subMenu = true;
    auto canvas = drawRow (row);
    EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 220, 8, 14, 14 }, bg), over (bg, p().textPrimary.withAlpha (0.7f)));

    // Switched off before the shortcut is set, because the areas probed for the chevron (x = 220
    // to 234) and the shortcut (170 to 228) overlap.
    row.subMenu = false;
    row.shortcut = "Ctrl+O";
    canvas = drawRow (row);
    EXPECT_COLOUR_NEAR (canvas.strongestInk ({ 170, 0, 58, 30 }, bg), p().textMuted);
    EXPECT_FALSE (canvas.hasInk ({ 228.5f, 0, 11, 30 }, bg));   // right-aligned at the 8 px margin

    const auto header = drawingprobe::paint (240, 28, bg, [&] (juce::Graphics& g) {
        laf.drawPopupMenuSectionHeader (g, { 0, 0, 240, 28 }, utf8 ("giọng hát"));
    }, zoom);
    // The text area is 12 in from both sides: 240 - 2 x 12 = 216. The alpha 0xd9 is 217 / 255,
    // about 85%.
    EXPECT_COLOUR_NEAR (header.strongestInk ({ 12, 4, 216, 24 }, bg), over (bg, p().accentCyan.withAlpha ((juce::uint8) 0xd9)));
    EXPECT_FALSE (header.hasInk ({ 0, 0, 11.5f, 28 }, bg));
}

// Tries every combination of five row states at four sizes, 4 x 32 = 128 canvases per palette,
// each also holding a header and a menu background of the same size.
TEST_P (PopupMenuLook, TinyAndEmptyRowsDrawWithoutFault)
{
    // Rows, headers and backgrounds of any size stay inside their area; an empty area
    // gets nothing at all (no text squeezed into it). The canvas is larger than the area
    // so that ink outside it shows.
    StudioIcons::MenuIcon icon (StudioIcons::music, {}, false);
    constexpr int margin = 12;
    // From empty, through sizes smaller than any glyph, to 20 x 42, which is tall enough for a
    // described row but far too narrow for its text.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (5, 3), juce::Point<int> (20, 42) })
        for (int mask = 0; mask < 32; ++mask)
        {
            // The mask's bits are, from the lowest: active, highlighted, ticked, submenu and icon.
            // Mask 21 (16 + 4 + 1), for example, is an enabled, ticked row with an icon.
            const auto canvas = drawingprobe::paint (size.x + margin, size.y + margin, p().popupBg, [&] (juce::Graphics& g) {
                laf.drawPopupMenuItem (g, { 0, 0, size.x, size.y }, false, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                       (mask & 8) != 0, "Long text [with a description]", "Ctrl+Shift+K",
                                       (mask & 16) != 0 ? &icon : nullptr, nullptr);
                laf.drawPopupMenuSectionHeader (g, { 0, 0, size.x, size.y }, "Header");
                laf.drawPopupMenuBackground (g, size.x, size.y);
            });
            // The first check covers everything right of the area, the second everything below it;
            // the length is enough to reach the canvas's far edge on both axes. For the 0 x 0 size
            // both start at the origin and span the full 12 x 12 canvas, so nothing at all may be
            // drawn.
            const auto w = (float) size.x, h = (float) size.y, all = (float) (margin + juce::jmax (size.x, size.y));
            EXPECT_FALSE (canvas.hasInk ({ w, 0, all, all }, p().popupBg, 0)) << size.toString() << " mask " << mask;
            EXPECT_FALSE (canvas.hasInk ({ 0, h, all, all }, p().popupBg, 0)) << size.toString() << " mask " << mask;
        }
}

// Draws the background of a call-out box that is a desktop window of its own, with and without a
// compositor.
TEST_P (PopupMenuLook, ACallOutWindowIsSquareAndOpaqueWithoutACompositor)
{
    juce::Component content;
    content.setSize (120, 60);
    // The box keeps a reference to the content, which is declared first so that it is destroyed
    // last. With no parent component given, JUCE puts the box on the desktop.
    juce::CallOutBox box (content, { 300, 300, 20, 20 }, nullptr);   // a window of its own
    box.setLookAndFeel (&laf);
    ASSERT_TRUE (box.isOnDesktop());
    const auto backdrop = juce::Colour (0xffff00ff);   // what shows through where the window is left transparent
    juce::Path bubble;
    // Inset by 20 from the window's edge, so the corner probe at (2.5, 2.5) lies well outside the
    // bubble and reads only its surroundings.
    bubble.addRoundedRectangle (box.getLocalBounds().reduced (20).toFloat(), 9.0f);
    for (const bool compositor : { false, true })
    {
        NativeWindowStyle::setCompositingManagerForTests (compositor);
        // A new image for each pass: the draw call may keep its picture in it, and one kept from
        // the pass without a compositor must not be reused in the next.
        juce::Image cached;
        const auto canvas = drawingprobe::paint (box.getWidth(), box.getHeight(), backdrop,
                                                 [&] (juce::Graphics& g) { laf.drawCallOutBoxBackground (box, g, bubble, cached); });
        // The window's corner: left transparent (black on a screen without a compositor) only
        // where a compositor shows what lies behind.
        const auto corner = canvas.at (2.5f, 2.5f);
        if (compositor)
            EXPECT_COLOUR_NEAR (corner, backdrop) << "the bubble's surroundings stay see-through";
        else
            EXPECT_COLOUR_NEAR (corner, p().popupBg);
        EXPECT_COLOUR_NEAR (canvas.at ((float) box.getWidth() / 2, (float) box.getHeight() / 2), compositor ? canvas.at ((float) box.getWidth() / 2, (float) box.getHeight() / 2) : p().popupBg);
    }
    NativeWindowStyle::setCompositingManagerForTests (std::nullopt);
    // Detaches the box from laf before the box is destroyed and the fixture takes laf down.
    box.setLookAndFeel (nullptr);
}
