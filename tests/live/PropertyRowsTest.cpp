// The kit's property rows: the value texts of the slider row, the rows' heights and the
// places of their children at a width, which clicks reach the owner, and the 45 % look of
// a disabled widget.
#include "KitFixtures.h"
#include "support/TestHome.h"

using namespace zvlive::kit;
using drawingprobe::over;
using Fmt = SliderRow::Fmt;

namespace
{
// Fully opaque, so an expected colour can be worked out by laying a widget's own colours over it.
const juce::Colour background (0xff203040);
}

// Adds nothing to KitTest; it gives these tests a suite name of their own.
class PropertyRows : public kittest::KitTest
{
};

TEST_F (PropertyRows, SliderValueTexts)
{
    // Signs follow two rules. SignedPx looks at the value before rounding, so 0.3 is "+0 px",
    // while -0.3 loses its minus. SignedHundredths shows no sign once the rounded number is zero:
    // 0.004 is 0.4 hundredths and reads "0".
    const struct
    {
        Fmt fmt;
        double value;
        const char* text;
    } cases[] = {
        { Fmt::Px, 12.0, "12 px" },
        { Fmt::Px, 2.5, "2 px" },            // halves to even
        { Fmt::Px, 3.5, "4 px" },
        { Fmt::SignedPx, 0.0, "0 px" },
        { Fmt::SignedPx, 0.3, "+0 px" },     // the sign follows the unrounded value
        { Fmt::SignedPx, -0.3, "0 px" },
        { Fmt::SignedPx, -2.0, "-2 px" },
        { Fmt::SignedPx, 20.0, "+20 px" },
        { Fmt::Percent, 0.5, "50 %" },
        { Fmt::Percent, 0.125, "12 %" },     // 12.5 to even
        { Fmt::Percent, 1.0, "100 %" },
        { Fmt::Times, 1.5, "1.50x" },
        { Fmt::Times, 0.25, "0.25x" },
        { Fmt::SignedHundredths, 0.004, "0" },
        { Fmt::SignedHundredths, 0.25, "+25" },
        { Fmt::SignedHundredths, -0.25, "-25" },
        { Fmt::SignedHundredths, 0.0, "0" },
        { Fmt::Decimal2, 0.35, "0.35" },
        { Fmt::Decimal2, 0.0, "0.00" },
        { Fmt::SignedMs, 120.0, "+120 ms" },
        { Fmt::SignedMs, -300.0, "-300 ms" },
        { Fmt::SignedMs, 0.0, "0 ms" },
    };
    for (const auto& c : cases)
    {
        const SliderRow row (laf, "Value", -1000.0, 1000.0, 0.0, c.fmt, 84);
        EXPECT_EQ (row.format (c.value), juce::String (c.text)) << "format " << (int) c.fmt << " of " << c.value;
    }
}

TEST_F (PropertyRows, SliderRowGeometry)
{
    // The label column is the asked width or a third of the row, whichever is less, but at least
    // 56 px; 168 px is where a third comes to exactly 56. The value text takes 46 px at the right
    // and the slider gets the rest: 210 wide gives 70 for the label and 94 for the slider. At 60
    // wide the rest would be negative, so the 20 px minimum holds and the slider runs past the
    // row's edge.
    const struct
    {
        int width, labelW;
        juce::Rectangle<int> slider;   // in a 30 px row
    } cases[] = {
        { 300, 84, { 84, 2, 300 - 84 - 46, 26 } },
        { 210, 84, { 70, 2, 210 - 70 - 46, 26 } },     // a third of the width
        { 400, 96, { 96, 2, 400 - 96 - 46, 26 } },
        { 150, 84, { 56, 2, 150 - 56 - 46, 26 } },     // below 168 px: a 56 px label column
        { 60, 84, { 56, 2, 20, 26 } },                 // the slider keeps 20 px
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        SliderRow row (laf, "Feather", 0.0, 40.0, 1.0, Fmt::Px, c.labelW);
        row.setSize (c.width, 30);
        EXPECT_EQ (row.slider.getBounds(), c.slider);
    }

    SliderRow unlabelled (laf, "", 0.0, 1.0, 0.01, Fmt::Percent, 84);
    EXPECT_EQ (unlabelled.heightFor (300), 26);
    // The text wraps 6 px short of the label column: 84 leaves 78, and the narrow 56 leaves 50.
    SliderRow wrapping (laf, juce::String::fromUTF8 ("Độ mềm viền"), 0.0, 40.0, 1.0, Fmt::Px, 84);
    EXPECT_EQ (wrapping.heightFor (300), 26) << "one line in a 78 px label column";
    EXPECT_GT (wrapping.heightFor (150), 26) << "wrapped at 50 px below 168 px";

    // The slider reports user changes, never the owner's own writes.
    std::vector<float> changes;
    wrapping.onChange = [&] (float v) { changes.push_back (v); };
    // The two writes differ only in their notification. The synchronous one calls back before
    // setValue() returns, so the list can be checked without running the message loop.
    wrapping.slider.setValue (12.0, juce::dontSendNotification);
    wrapping.slider.setValue (13.0, juce::sendNotificationSync);
    EXPECT_EQ (changes, std::vector<float> { 13.0f });
    // With the wheel off, JUCE hands a wheel turn over the slider on to the parent component
    // instead of changing the value.
    EXPECT_FALSE (wrapping.slider.isScrollWheelEnabled());
    EXPECT_EQ (wrapping.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F (PropertyRows, SectionAndHeadingHeights)
{
    Section withDivider (laf, true), plainSection (laf, false);
    // The divider's 14 px count even while the section has no rows.
    EXPECT_EQ (withDivider.heightFor (200), 14);
    EXPECT_EQ (plainSection.heightFor (200), 0);

    auto& heading = withDivider.stack.add (std::make_unique<Heading> (laf, "Camera"));
    withDivider.stack.add (kittest::rowOf (30));
    // A hidden row takes neither its height nor a gap, so the sum below has two gaps of 8 for
    // three visible rows and no trace of the 40.
    withDivider.stack.add (kittest::rowOf (40)).setVisible (false);
    withDivider.stack.add (kittest::rowOf (20));
    EXPECT_EQ (heading.heightFor (200), 22);
    EXPECT_EQ (withDivider.heightFor (200), 14 + 22 + 8 + 30 + 8 + 20);
    withDivider.setSize (200, withDivider.heightFor (200));
    EXPECT_EQ (withDivider.stack.getBounds(), juce::Rectangle<int> (0, 14, 200, 22 + 8 + 30 + 8 + 20));
    // Index 3 because the hidden row keeps its place in the list. The 68 is 22 + 8 + 30 + 8,
    // counted from the top of the stack, which itself starts 14 px down in the section.
    EXPECT_EQ (withDivider.stack.rows[3]->getBounds(), juce::Rectangle<int> (0, 68, 200, 20));

    Heading empty (laf, "");
    EXPECT_EQ (empty.heightFor (200), 22);
    Heading withIcon (laf, "Camera", StudioIcons::webcam);
    // The icon and its gap take 17 of the 200 px.
    EXPECT_EQ (withIcon.textW (200), 183);
    Heading crowded (laf, juce::String::fromUTF8 ("Hiệu ứng"));
    crowded.right = juce::String::fromUTF8 ("Đã bật 2 trong 9 hiệu ứng xung quanh");
    EXPECT_EQ (crowded.textW (120), 20) << "the title keeps 20 px beside a wide right-hand text";
    EXPECT_GT (crowded.heightFor (120), 22) << "and wraps there";
}

TEST_F (PropertyRows, ToggleRowPlacesItsSwitchAndReportsClicks)
{
    ToggleRow plain (laf, "Mirror", "");
    EXPECT_GE (plain.heightFor (300), 28);
    ToggleRow unlabelled (laf, "", "");
    EXPECT_EQ (unlabelled.heightFor (300), 28);
    plain.setSize (300, 40);
    // The switch is 40 px wide at the right edge, and without a hint it is centred: (40 - 28) / 2
    // gives the 6.
    EXPECT_EQ (plain.toggle.getBounds(), juce::Rectangle<int> (260, 6, 40, 28));

    ToggleRow hinted (laf, "Mirror", "Shows the camera **as in a mirror**");
    // The hint wraps at 252 px, which is the 300 less the 40 px switch and 8 px more.
    EXPECT_EQ (hinted.heightFor (300), hinted.nameH (300) + richHeight (hinted.hint, 11.0f, 252.0f) + 8);
    hinted.setSize (300, 80);
    EXPECT_EQ (hinted.toggle.getBounds(), juce::Rectangle<int> (260, 4, 40, 24)) << "pinned to the top beside a hint";

    std::vector<bool> changes;
    hinted.onChange = [&] (bool on) { changes.push_back (on); };
    // The silent write puts the switch on, so the click turns it off and the one report is false.
    // Had the write reported as well, the list would start with true.
    hinted.toggle.setToggleState (true, juce::dontSendNotification);   // the model's value
    hinted.toggle.triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before the report can
    // arrive.
    zorvatest::pumpUntil ([&] { return ! changes.empty(); }, 5000);
    EXPECT_EQ (changes, std::vector<bool> { false });
    EXPECT_TRUE (hinted.toggle.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}

TEST_F (PropertyRows, SegItemsShareTheWidthAndOnlyEnabledOnesArePicked)
{
    Seg seg (laf);
    seg.compact = true;
    // The last flag of an item is whether it can be picked, so "AI" is drawn and takes its share
    // of the width but does not answer clicks.
    seg.items = { { "Off" }, { "Drawn", StudioIcons::pencil, true }, { "AI", StudioIcons::sparkles, true, false } };
    const auto f = font (11.5f, true);
    // The wanted width is the text plus 18 px of padding, or 24 when not compact, and an icon adds
    // 19. Text is measured in the font of its mode, 11.5 or 12.5.
    EXPECT_EQ (seg.itemWidth (0), textWidth (f, "Off") + 18);
    EXPECT_EQ (seg.itemWidth (1), textWidth (f, "Drawn") + 19 + 18);
    seg.compact = false;
    EXPECT_EQ (seg.itemWidth (0), textWidth (font (12.5f, true), "Off") + 24);
    seg.compact = true;

    seg.setSize (300, 32);
    const auto rects = seg.itemRects();
    ASSERT_EQ (rects.size(), 3u);
    // What the items share is the 300 px less a 3 px margin at each side and two gaps of 2 px. All
    // are stretched or shrunk by the same factor, so a longer label keeps its larger part.
    const float scale = (300.0f - 6.0f - 4.0f) / (float) (seg.itemWidth (0) + seg.itemWidth (1) + seg.itemWidth (2));
    EXPECT_EQ (rects[0].getX(), 3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rects[i].getY(), 3);
        EXPECT_EQ (rects[i].getHeight(), 26);
        // Bounds are whole pixels, so rounding may move an edge by one.
        EXPECT_NEAR (rects[i].getWidth(), (float) seg.itemWidth ((int) i) * scale, 1.0f);
        if (i > 0)
        {
            EXPECT_NEAR (rects[i].getX() - rects[i - 1].getRight(), 2, 1);
        }
    }
    EXPECT_NEAR (rects[2].getRight(), 297, 1);

    std::vector<int> changes;
    seg.onChange = [&] (int i) { changes.push_back (i); };
    // The release alone makes the pick, at the place where the button comes up, so no press has to
    // be played first.
    const auto releaseAt = [&] (juce::Point<int> at) { seg.mouseUp (kittest::mouseAt (seg, at)); };
    releaseAt (rects[2].getCentre());        // disabled
    releaseAt ({ 310, 16 });                 // released outside the control
    releaseAt ({ 1, 16 });                   // on the well's margin, no item
    EXPECT_EQ (seg.selected, 0);
    releaseAt (rects[1].getCentre());
    releaseAt (rects[1].getCentre());        // again: no second report
    EXPECT_EQ (seg.selected, 1);
    EXPECT_EQ (changes, std::vector<int> { 1 });

    seg.mouseMove (kittest::mouseAt (seg, rects[2].getCentre()));
    EXPECT_TRUE (seg.getMouseCursor() == juce::MouseCursor::NormalCursor);
    // Item 0 is not the selected one by now, so hovering shows as controlHover over the well. The
    // sample lies 2 px inside the item's left edge.
    seg.mouseMove (kittest::mouseAt (seg, rects[0].getCentre()));
    EXPECT_TRUE (seg.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_COLOUR_NEAR (kittest::painted (seg, background).at ((float) rects[0].getX() + 2.0f, 16.0f),
                        over (over (background, palette().insetBg), palette().controlHover));

    // A control without items must neither divide by their total width nor paint more than its
    // well.
    Seg none (laf);
    none.setSize (100, 30);
    EXPECT_TRUE (none.itemRects().empty());
    EXPECT_COLOUR_NEAR (kittest::painted (none, background).at (50.0f, 15.0f), over (background, palette().insetBg));
}

TEST_F (PropertyRows, FixedRowPlacesWhatItOwns)
{
    Fixed row (36);
    // The row takes over the button, makes it a visible child and returns a plain pointer, which
    // is good for as long as the row lives.
    auto* button = row.own (std::make_unique<Btn> (laf, "Replace", StudioIcons::refresh, 0));
    juce::Rectangle<int> given;
    // Set before setSize(), as it is the resize that calls it. The area is noted before
    // removeFromRight() cuts it down.
    row.layout = [&] (juce::Rectangle<int> area)
    {
        given = area;
        button->setBounds (area.removeFromRight (100));
    };
    EXPECT_EQ (row.heightFor (50), 36);
    EXPECT_EQ (row.heightFor (5000), 36);
    row.setSize (250, 36);
    EXPECT_EQ (given, juce::Rectangle<int> (0, 0, 250, 36));
    EXPECT_EQ (button->getParentComponent(), &row);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (150, 0, 100, 36));
}

TEST_F (PropertyRows, DisabledWidgetsDrawAtFortyFivePercent)
{
    const auto& p = palette();
    // Declared before the widgets, so it is destroyed after them and each child can still leave
    // its parent.
    juce::Component parent;
    EXPECT_FLOAT_EQ (alphaFactor (parent), 1.0f);

    Switch off (laf), on (laf);
    on.setToggleState (true, juce::dontSendNotification);
    Btn raised (laf, "Save", StudioIcons::save, 0);
    ToggleRow row (laf, "Mirror", "");
    SliderRow slider (laf, "Feather", 0.0, 40.0, 1.0, Fmt::Px, 84);
    for (auto* c : std::initializer_list<juce::Component*> { &off, &on, &raised, &row, &slider })
    {
        parent.addAndMakeVisible (c);
        c->setBounds (0, 0, 120, 30);
    }

    // Only the parent is switched. The widgets' own flags stay on, which shows that the look
    // follows the whole chain of parents.
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled through the parent");
        parent.setEnabled (enabled);
        const float a = enabled ? 1.0f : 0.45f;
        EXPECT_FLOAT_EQ (alphaFactor (off), a);
        // This switch sits two levels below the disabled parent and still fades once, to 0.45, not
        // once for each level.
        EXPECT_FLOAT_EQ (alphaFactor (row.toggle), a);
        EXPECT_NEAR (slider.slider.getAlpha(), a, 0.01f) << "the slider fades with its row";

        // Switches are centred at (60, 15): the track spans 43..77, the knob 16 px at 53 or 67.
        const auto offCanvas = kittest::painted (off, background), onCanvas = kittest::painted (on, background);
        // Each track is sampled at the end its knob has left: the off knob covers 45..61, so 74 is
        // bare track, and the on knob covers 59..75, so 46 is.
        EXPECT_COLOUR_NEAR (offCanvas.at (74.0f, 15.0f), over (background, faded (p.knobTrack, a)));
        EXPECT_COLOUR_NEAR (onCanvas.at (46.0f, 15.0f), over (background, faded (p.accentBlue, a)));
        // Track and knob fade separately, so the faded track shows through the faded knob and the
        // expected colour is built in two layers.
        EXPECT_COLOUR_NEAR (onCanvas.at (67.0f, 15.0f),
                            over (over (background, faded (p.accentBlue, a)), faded (juce::Colours::white, a)));
        EXPECT_COLOUR_NEAR (kittest::painted (raised, background).at (5.0f, 15.0f), over (background, faded (p.raisedTop, a)));
        // The label's darkest pixel, on white: a pixel the text covers fully.
        const auto white = juce::Colours::white;
        // The search stops at x 70 because the row's switch begins at 80 (120 less its 40 px) and
        // its colours must not be taken for the label's.
        EXPECT_COLOUR_NEAR (kittest::painted (row, white).strongestInk ({ 0, 0, 70, 30 }, white),
                            over (white, faded (p.textPrimary, a)));
    }
    // Now the other way round: the child is off under an enabled parent. It fades by itself, and
    // the row around it keeps its full strength.
    row.toggle.setEnabled (false);
    parent.setEnabled (true);
    EXPECT_FLOAT_EQ (alphaFactor (row.toggle), 0.45f);
    EXPECT_FLOAT_EQ (alphaFactor (row), 1.0f);
}
