// The kit's button, chips, note, rich text and badges: what each draws in its states,
// where the chips go at a width, and which clicks reach the owner.
#include "KitFixtures.h"
#include "camera/CameraEngine.h"

using namespace zvlive::kit;
using drawingprobe::over;

namespace
{
// Opaque on purpose: half-transparent fills are worked out with over() against this one colour,
// and the same colour is what hasInk treats as no ink.
const juce::Colour background (0xff203040);

// The cast picks the byte overload of withAlpha; the float overload takes a share from 0 to 1.
// Here 46 means 46 / 255, about 18 % opaque.
juce::Colour alphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }
}

// Adds nothing to KitTest but a suite name; each test gets a freshly installed look and feel as
// laf, and the expected colours come from its light palette.
class KitWidgets : public kittest::KitTest
{
};

// Hover and press go to paintButton as plain arguments, so no mouse is involved, and one pixel of
// the fill is compared with the expected colour laid over the background.
TEST_F (KitWidgets, ButtonFillFollowsKindStateAndEnabling)
{
    const auto& p = palette();
    const struct
    {
        const char* what;
        int kind;
        bool toggled, enabled, highlighted, down;
        juce::Colour fill;   // before it is drawn over the background
    } cases[] = {
        { "raised", 0, false, true, false, false, p.raisedTop },
        { "raised, hovered", 0, false, true, true, false, p.raisedTop.interpolatedWith (p.controlHover, 0.6f) },
        { "raised, pressed", 0, false, true, true, true, p.raisedTop.interpolatedWith (p.controlHover, 0.6f).darker (0.1f) },
        { "raised, disabled: hover and press change nothing", 0, false, false, true, true, faded (p.raisedTop, 0.45f) },
        { "accent, hovered", 1, false, true, true, false, p.accentBlue.brighter (0.1f) },
        { "accent, pressed without hover", 1, false, true, false, true, p.accentBlue.darker (0.1f) },
        { "accent, disabled", 1, false, false, false, false, faded (p.accentBlue, 0.45f) },
        { "flat", 2, false, true, false, false, juce::Colours::transparentBlack },
        { "flat, hovered", 2, false, true, true, false, p.controlHover },
        { "toggled", 0, true, true, false, false, alphaByte (p.accentBlue, 46) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component parent;   // disabled through its parent, as a disabled panel does it
        Btn button (laf, "Save", StudioIcons::save, c.kind);
        parent.addAndMakeVisible (button);
        // A JUCE component counts as enabled only when its parents are too, so the button turns
        // disabled here although its own flag is untouched. It must already be a child at this
        // point.
        parent.setEnabled (c.enabled);
        button.setBounds (0, 0, 120, 30);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto canvas = drawingprobe::paint (120, 30, background, [&] (juce::Graphics& g) { button.paintButton (g, c.highlighted, c.down); });
        // The pixel lies 5 px from the left edge at half the 30 px height, clear of the rounded
        // corners and the outline. A fully transparent fill leaves the background, which is what
        // the flat button expects.
        EXPECT_COLOUR_NEAR (canvas.at (5.0f, 15.0f), over (background, c.fill));
    }
}

TEST_F (KitWidgets, ButtonWidthIsMeasuredFromItsText)
{
    Btn iconOnly (laf, "", StudioIcons::close, 2);
    // With no text the width is a fixed 28 px. A text brings its own measured width plus 39 px,
    // checked below with the same bold 11.5 font.
    EXPECT_EQ (iconOnly.preferredWidth(), 28);
    Btn shortText (laf, "OK", StudioIcons::check, 1);
    Btn longText (laf, juce::String::fromUTF8 ("Lưu cảnh mới"), StudioIcons::save, 1);
    EXPECT_EQ (shortText.preferredWidth(), textWidth (font (11.5f, true), "OK") + 39);
    EXPECT_GT (longText.preferredWidth(), shortText.preferredWidth() + 40);

    // The icon alone is centred: 14 x 14 in the middle of the button.
    iconOnly.setSize (40, 30);
    const auto canvas = drawingprobe::paint (40, 30, background, [&] (juce::Graphics& g) { iconOnly.paintButton (g, false, false); });
    // (40 - 14) / 2 = 13 and (30 - 14) / 2 = 8 give the box. The two strips checked next end at x
    // 12 and begin at x 28, one pixel clear of the icon for its soft edges. Kind 2 has no fill at
    // rest that could count as ink.
    EXPECT_TRUE (canvas.hasInk ({ 13.0f, 8.0f, 14.0f, 14.0f }, background));
    EXPECT_FALSE (canvas.hasInk ({ 0.0f, 0.0f, 12.0f, 30.0f }, background));
    EXPECT_FALSE (canvas.hasInk ({ 28.0f, 0.0f, 12.0f, 30.0f }, background));
}

TEST_F (KitWidgets, ANarrowButtonWrapsItsTextAtItsSpacesWhereTheHeightAllows)
{
    Btn button (laf, "Close on the LED", StudioIcons::video, 2);   // flat: only the icon and the text draw
    // The width that holds the text on one line; the cases shrink from it. 30 px less still fits
    // at height 32, where two lines have room, but not at height 16. At 60 and 20 px even 32 px of
    // height does not help.
    const int natural = button.preferredWidth();
    const struct
    {
        int width, height;
        bool fits;
    } cases[] = { { natural, 32, true }, { natural - 30, 32, true }, { natural - 30, 16, false }, { 60, 32, false }, { 20, 32, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (button.textFits (c.width, c.height), c.fits);
    }
    Btn iconOnly (laf, "", StudioIcons::close, 2);
    // With no text there is nothing to cut off, so the fixed 28 px width passes.
    EXPECT_TRUE (iconOnly.textFits (28, 28));

    // Wrapped, the two lines stay inside the button: no ink beyond its right edge, ink
    // above and below the icon (which spans the middle 13 px).
    button.setSize (natural - 30, 32);
    // The canvas is 50 px wider than the button (natural + 20 against natural - 30) and
    // paintButton draws on it directly, so text running past the right edge would show up there
    // instead of being clipped away.
    const auto canvas = drawingprobe::paint (natural + 20, 32, background, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    EXPECT_FALSE (canvas.hasInk ({ (float) natural - 30.0f, 0.0f, 50.0f, 32.0f }, background));
    // The icon's 13 px in a 32 px height run from y 9.5 to 22.5. This band covers y 2 to 8 and the
    // next one y 24 to 29, so ink in them must come from the two text lines.
    EXPECT_TRUE (canvas.hasInk ({ 3.0f, 2.0f, (float) natural - 36.0f, 6.0f }, background));
    EXPECT_TRUE (canvas.hasInk ({ 3.0f, 24.0f, (float) natural - 36.0f, 5.0f }, background));
}

TEST_F (KitWidgets, ASegThatMayStackPutsItsChoicesOneUnderAnotherWhenNarrow)
{
    Seg seg (laf);
    seg.items = { { "Camera as it is" }, { "Background removed" } };
    // Both choices, 2 px twice and 4 px more: the smallest width that still counts as side by
    // side. One pixel less must fail, which pins the limit exactly.
    const int natural = seg.itemWidth (0) + seg.itemWidth (1) + 2 * 2 + 4;
    EXPECT_TRUE (seg.fitsSideBySide (natural));
    EXPECT_FALSE (seg.fitsSideBySide (natural - 1));
    EXPECT_EQ (seg.heightFor (natural - 40, 28), 28) << "only where it may stack";

    seg.stackWhenNarrow = true;
    EXPECT_EQ (seg.heightFor (natural, 28), 28);
    // 52 px: two rows of 22, 2 between them and 3 above and below. The height passed in, 28,
    // applies to the single row and is not used for the stack.
    EXPECT_EQ (seg.heightFor (natural - 40, 28), 2 * 22 + 2 + 6);
    seg.setSize (natural - 40, seg.heightFor (natural - 40, 28));
    const auto rects = seg.itemRects();
    ASSERT_EQ (rects.size(), 2u);
    // The width is natural - 40 less 3 px on each side. The second choice starts at 3 + 22 + 2 =
    // 27 and ends at 49, which leaves the last 3 px of the 52.
    EXPECT_EQ (rects[0], juce::Rectangle<int> (3, 3, natural - 46, 22));
    EXPECT_EQ (rects[1], juce::Rectangle<int> (3, 27, natural - 46, 22));
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_GE (rects[i].getWidth(), seg.itemWidth ((int) i) - 12);
    // A click on the lower choice picks it.
    int picked = -1;
    seg.onChange = [&] (int i) { picked = i; };
    // Choice 0 is selected first so that the click on choice 1 is a real change for onChange to
    // report.
    seg.selected = 0;
    seg.mouseUp (kittest::mouseAt (seg, rects[1].getCentre()));
    EXPECT_EQ (picked, 1);
}

TEST_F (KitWidgets, ChipsWrapAtTheRowWidthAndCutAnOversizedChip)
{
    Chips chips (laf);
    // The third chip is disabled and carries a tooltip; it takes its place in the layout like the
    // others.
    chips.items = { { "Off" }, { juce::String::fromUTF8 ("Vùng vẽ") }, { "AI", false, "Needs person detection" } };
    // Widths are measured, not written down, so the expected places hold for whatever the font
    // gives: the label in bold 11.5 plus 22 px.
    int w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = textWidth (font (11.5f, true), chips.items[(size_t) i].label) + 22;

    using R = juce::Rectangle<int>;
    // Chips are 26 high, 6 apart, and lines start every 30 px. With widths of 40, 60 and 30, a row
    // of 106 holds the first two and 105 pushes the second down. The third then follows it on the
    // second line, which relies on "AI" being narrower than "Off".
    const struct
    {
        int width;
        R expected[3];
    } cases[] = {
        { 1000, { R (0, 0, w[0], 26), R (w[0] + 6, 0, w[1], 26), R (w[0] + w[1] + 12, 0, w[2], 26) } },
        // Exactly room for two chips on the first line.
        { w[0] + 6 + w[1], { R (0, 0, w[0], 26), R (w[0] + 6, 0, w[1], 26), R (0, 30, w[2], 26) } },
        { w[0] + 6 + w[1] - 1, { R (0, 0, w[0], 26), R (0, 30, w[1], 26), R (w[1] + 6, 30, w[2], 26) } },
        // Narrower than any chip: one chip per line, each cut to the width.
        { 20, { R (0, 0, 20, 26), R (0, 30, 20, 26), R (0, 60, 20, 26) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto rects = chips.rects (c.width);
        ASSERT_EQ (rects.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (rects[(size_t) i], c.expected[i]) << "chip " << i;
        // The height is the bottom of the last chip, with no gap after it: 26, 56, 56 and 86 px
        // for the four cases.
        EXPECT_EQ (chips.heightFor (c.width), c.expected[2].getBottom());
    }
    chips.items.clear();
    EXPECT_EQ (chips.heightFor (300), 0);
}

TEST_F (KitWidgets, ADisabledChipIsShownButNeverPicked)
{
    Chips chips (laf);
    chips.items = { { "Off" }, { "Drawn" }, { "AI", false, "Needs person detection" } };
    chips.setSize (400, chips.heightFor (400));
    std::vector<int> picked;
    // Every pick is collected, so a wrong extra call is noticed as well as a missing one.
    chips.onPick = [&] (int i) { picked.push_back (i); };
    const auto rects = chips.rects (400);
    const auto centre = [&] (int i) { return rects[(size_t) i].getCentre(); };

    chips.mouseUp (kittest::mouseAt (chips, centre (1)));
    chips.mouseUp (kittest::mouseAt (chips, centre (2)));
    chips.mouseUp (kittest::mouseAt (chips, { rects[0].getRight() + 3, 13 }));   // between two chips
    // Three releases gave one pick: the disabled chip and the 6 px gap, hit in its middle, report
    // nothing.
    EXPECT_EQ (picked, std::vector<int> { 1 });
    EXPECT_EQ (chips.selected, -1) << "the owner decides what is selected";

    // Hovering: the pointing hand and the hover fill only over a chip that can be picked;
    // the disabled chip still tells why through its tooltip.
    const auto& p = palette();
    // Paints the chips anew on each call, so it shows the hovered and selected values of that
    // moment. The pixel is 5 px inside the chip's left edge, beside the label, at half the 26 px
    // height.
    const auto fillOf = [&] (int i) {
        return kittest::painted (chips, background).at ((float) rects[(size_t) i].getX() + 5.0f, 13.0f);
    };
    chips.mouseMove (kittest::mouseAt (chips, centre (0)));
    EXPECT_EQ (chips.hovered, 0);
    EXPECT_TRUE (chips.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_COLOUR_NEAR (fillOf (0), over (background, p.controlHover));
    EXPECT_EQ (chips.getTooltip(), "");

    chips.mouseMove (kittest::mouseAt (chips, centre (2)));
    // A disabled chip does become the hovered one, since its tooltip depends on that; the hand
    // cursor and the hover fill are what it goes without.
    EXPECT_EQ (chips.hovered, 2);
    EXPECT_TRUE (chips.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_EQ (chips.getTooltip(), "Needs person detection");
    EXPECT_COLOUR_NEAR (fillOf (2), over (background, faded (p.insetBg, 0.45f)));
    EXPECT_COLOUR_NEAR (fillOf (1), over (background, p.insetBg));

    // The owner's part, done by hand: the selection is a plain field, and the next paint picks it
    // up.
    chips.selected = 1;
    EXPECT_COLOUR_NEAR (fillOf (1), over (background, alphaByte (p.accentBlue, 46)));
    chips.mouseExit (kittest::mouseAt (chips, { 399, 13 }));
    EXPECT_EQ (chips.hovered, -1);
    EXPECT_EQ (chips.getTooltip(), "");
}

// Each "**" switches between plain and bold, and the styled text must consist of exactly these
// pieces. An unclosed marker leaves the rest bold. In "a ****b" the bold piece is empty, so "a "
// and "b" share one style and end up as a single attribute.
TEST_F (KitWidgets, RichTextAlternatesPlainAndBoldAtEachMarker)
{
    const struct
    {
        const char* text;
        std::vector<std::pair<juce::String, bool>> pieces;
    } cases[] = {
        { "plain only", { { "plain only", false } } },
        { "a **word** here", { { "a ", false }, { "word", true }, { " here", false } } },
        { "starts **bold", { { "starts ", false }, { "bold", true } } },
        { "**all bold**", { { "all bold", true } } },
        { "a ****b", { { "a b", false } } },   // an empty bold piece: the plain ones join
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto styled = rich (c.text, juce::Colours::red, 12.0f);
        // Fatal on purpose: the loop below uses the attribute number as an index into the expected
        // pieces.
        ASSERT_EQ (styled.getNumAttributes(), (int) c.pieces.size());
        juce::String shown;
        for (int i = 0; i < styled.getNumAttributes(); ++i)
        {
            const auto& attribute = styled.getAttribute (i);
            const auto piece = styled.getText().substring (attribute.range.getStart(), attribute.range.getEnd());
            EXPECT_EQ (piece, c.pieces[(size_t) i].first);
            EXPECT_EQ (attribute.font.isBold(), c.pieces[(size_t) i].second) << piece;
            EXPECT_FLOAT_EQ (attribute.font.getHeight(), 12.0f);
            EXPECT_EQ (attribute.colour, juce::Colours::red);
            shown += piece;
        }
        // The pieces joined together must give the whole text, so the attributes leave no
        // character without a style.
        EXPECT_EQ (styled.getText(), shown) << "the markers are not shown";
        EXPECT_EQ (styled.getWordWrap(), juce::AttributedString::byWord);
    }
}

TEST_F (KitWidgets, NoteHeightFollowsItsTextAndBox)
{
    const auto text = juce::String::fromUTF8 ("Kéo **vùng vẽ** để giữ lại phần có người; phần còn lại được thay bằng phông nền.");
    Note plain (laf, text), boxed (laf, text), empty (laf, "");
    boxed.boxed = true;
    // An empty note takes no height at all, not even the 2 px that a note with text adds to its
    // measured text.
    EXPECT_EQ (empty.heightFor (300), 0);
    EXPECT_EQ (plain.heightFor (280), richHeight (text, 11.5f, 280.0f) + 2);
    // A box takes 10 px each side and 8 px above and below.
    EXPECT_EQ (boxed.heightFor (300), plain.heightFor (280) + 14);
    // 25 less 10 px on each side would leave 5, so the text is measured at 10. The 14 is the box's
    // 8 + 8 px in place of the 2 px a plain note adds.
    EXPECT_EQ (boxed.heightFor (25), plain.heightFor (10) + 14) << "the text keeps at least 10 px";
    EXPECT_GT (plain.heightFor (120), plain.heightFor (400)) << "a narrower note wraps to more lines";
    // Both start as true so that the false values checked below must have been written by the
    // call. With both off, JUCE lets clicks through to whatever lies under the note.
    bool self = true, children = true;
    plain.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    // Text colours: muted when plain, primary in a box, the note's own when it has one.
    const auto white = juce::Colours::white;
    // Sizes the note to its height at 300 px and paints it on white, where the strongest ink is
    // the body of a letter rather than its soft edge. The tint of a box is far weaker than its
    // text.
    const auto inkOf = [&white] (Note& note) {
        note.setSize (300, note.heightFor (300));
        return kittest::painted (note, white).strongestInk (note.getLocalBounds().toFloat(), white);
    };
    const auto tint = over (white, alphaByte (palette().accentBlue, 26));
    EXPECT_COLOUR_NEAR (inkOf (plain), over (white, palette().textMuted));
    EXPECT_COLOUR_NEAR (inkOf (boxed), over (tint, palette().textPrimary));
    plain.textColour = juce::Colour (0xffc02020);
    EXPECT_COLOUR_NEAR (inkOf (plain), plain.textColour);

    // The boxed note's tint: the accent at alpha 26 inside the outline.
    boxed.accent = palette().caution;
    boxed.setSize (300, boxed.heightFor (300));
    // x 4 lies inside the outline and left of the text, which begins at 10 px, so the pixel holds
    // nothing but the tint.
    EXPECT_COLOUR_NEAR (kittest::painted (boxed, background).at (4.0f, (float) boxed.getHeight() / 2.0f),
                        over (background, alphaByte (palette().caution, 26)));
}

TEST_F (KitWidgets, HudBadgesRunAlongTheTop)
{
    const auto& p = palette();
    const juce::Rectangle<float> area (0, 0, 400, 60);
    // No lines draw nothing, even with the live flag set; the tolerance of 0 lets no faint pixel
    // pass.
    const auto empty = drawingprobe::paint (400, 60, background, [&] (juce::Graphics& g) { drawHud (g, p, area, {}, true); });
    EXPECT_FALSE (empty.hasInk (area, background, 0));

    const juce::StringArray lines { "LIVE", "1080p" };
    const auto canvas = drawingprobe::paint (400, 60, background, [&] (juce::Graphics& g) { drawHud (g, p, area, lines, true); });
    // The first badge is its text plus 22 px when live, against plus 14 for a later one; the extra
    // 8 px hold the dot.
    const int first = textWidth (font (10.5f, true), "LIVE") + 22;
    const auto badge = over (background, juce::Colours::black.withAlpha ((juce::uint8) 140));
    EXPECT_COLOUR_NEAR (canvas.at (18.5f, 18.0f), p.accentRed) << "the live dot";
    EXPECT_COLOUR_NEAR (canvas.at (10.0f, 18.0f), badge);
    EXPECT_COLOUR_NEAR (canvas.at (8.0f + (float) first + 3.0f, 18.0f), background) << "6 px between badges";
    // The second badge starts 6 px after the first, so this pixel is 2 px inside it, ahead of its
    // text.
    EXPECT_COLOUR_NEAR (canvas.at (8.0f + (float) first + 8.0f, 18.0f), badge) << "the second badge";
    EXPECT_FALSE (canvas.hasInk ({ 0, 29, 400, 31 }, background, 0)) << "badges are 20 px high from y 8";
}

TEST_F (KitWidgets, HudBadgesThatWouldPassThePreviewsEdgeAreLeftOut)
{
    const juce::StringArray lines { "30 fps", "GPU 4.3 ms" };
    // The distance from the left edge of the first badge to the right edge of the second: 22 and
    // 14 px around the texts and the 6 px gap.
    const float second = (float) (textWidth (font (10.5f, true), "30 fps") + 22 + 6 + textWidth (font (10.5f, true), "GPU 4.3 ms") + 14);
    const float first = (float) (textWidth (font (10.5f, true), "30 fps") + 22);
    struct Case
    {
        const char* what;
        juce::Rectangle<float> area;
        size_t shown;
    };
    // A badge must keep 8 px to each edge, so a preview needs the badges' width plus 16; plus 15
    // drops the last one. The height limit is 8 + 20 + 8 = 36, hence none at 35. The 100 px case
    // depends on the font's width, so its count is worked out.
    const Case cases[] = {
        { "a wide preview: both", { 10, 20, 400, 225 }, 2 },
        { "room for both, to the pixel", { 0, 0, second + 16.0f, 60 }, 2 },
        { "a pixel short of the second: the first alone", { 0, 0, second + 15.0f, 60 }, 1 },
        { "the 100 px preview of the smallest window", { 40, 300, 100, 178 }, first + 16.0f <= 100.0f ? 1u : 0u },
        { "narrower than the first badge: none", { 0, 0, first + 15.0f, 60 }, 0 },
        { "too low for a badge: none", { 0, 0, 400, 35 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // hudBadges gives the places without drawing. They are checked on their own first, then
        // drawHud is painted to see that it keeps to them.
        const auto badges = hudBadges (c.area, lines, true);
        EXPECT_EQ (badges.size(), c.shown);
        for (const auto& b : badges)
            EXPECT_TRUE (c.area.reduced (8.0f).contains (b)) << b.toString() << " in " << c.area.toString();

        // What is drawn stays inside the preview too.
        const auto& p = palette();
        // 600 x 600 holds every area of the table, the furthest reaching x 410 and y 478, and
        // leaves room on the right for stray ink to show.
        const auto canvas = drawingprobe::paint (600, 600, background, [&] (juce::Graphics& g) { drawHud (g, p, c.area, lines, true); });
        EXPECT_FALSE (canvas.hasInk ({ c.area.getRight(), 0.0f, 600.0f - c.area.getRight(), 600.0f }, background, 0));
    }
}

// A plain TEST without the fixture: figureBadges turns numbers into texts and needs no look and
// feel.
TEST (KitFigureBadges, NoFigureUntilTheEngineHasMeasuredOne)
{
    const auto stats = [] (bool measured, float fps, float gpu)
    {
        zvcam::EngineStats s;
        // Running is true in every case, so the missing badges of the first one come from measured
        // being false and not from a stopped engine.
        s.running = true;
        s.measured = measured;
        s.outputFps = fps;
        s.gpuMs = gpu;
        return s;
    };
    // 29.6 is rounded to whole frames and 4.24 to one decimal. A measured 0 fps is still shown,
    // while a GPU time of 0 is left out.
    const struct
    {
        const char* what;
        zvcam::EngineStats stats;
        juce::StringArray badges;
    } cases[] = {
        { "before the first measured second", stats (false, 0.0f, 0.0f), {} },
        { "measured: the frame rate and the GPU time", stats (true, 29.6f, 4.24f), { "30 fps", "GPU 4.2 ms" } },
        { "measured with no frame composed: no GPU time to show", stats (true, 0.0f, 0.0f), { "0 fps" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (figureBadges (c.stats), c.badges) << c.what;
}
