// The edge bar's stored choices and its docking geometry, on plain state trees.
#include <gtest/gtest.h>
#include "editor/EdgeBarSettings.h"

namespace
{
using edgebar::Align;
using edgebar::Button;
using edgebar::Edge;
using Buttons = std::vector<Button>;

// The tree starts with no properties, so a getter called on it shows its answer for an absent
// value. The tests take a new one wherever earlier writes could colour the result.
juce::ValueTree tree() { return juce::ValueTree ("Parameters"); }
}

TEST (EdgeBarSettings, ButtonListsKeepKnownTokensOnceInCanonicalOrder)
{
    struct Case { const char* text; Buttons expected; const char* written; };
    // Parsing drops unknown and repeated tokens and sorts the rest, so "rec,talk,talk,mic" becomes
    // Talk, Mic, Rec. The third column is what formatting that list gives back, which is why it
    // can differ from the input.
    const Case cases[] = {
        { "rec,talk,talk,mic", { Button::Talk, Button::Mic, Button::Rec }, "talk,mic,rec" },
        { "talk, mic", { Button::Talk }, "talk" },                // a blank before a token hides it
        { "Mic,MUSIC", {}, "" },                                   // tokens are case sensitive
        { "", {}, "" },
        { ",,,", {}, "" },
        { "speaker,monitor,score,karaoke,pad,preset", { Button::Preset, Button::PadButton, Button::Karaoke, Button::Score,
                                                        Button::Headphones, Button::Speakers },
          "preset,pad,karaoke,score,monitor,speaker" },
    };
    for (const auto& c : cases)
    {
        const auto list = edgebar::parseButtons (c.text);
        EXPECT_EQ (list, c.expected) << c.text;
        EXPECT_EQ (edgebar::formatButtons (list), c.written) << c.text;
    }

    auto t = tree();
    EXPECT_EQ (edgebar::buttonsOf (t).size(), 10u);   // absent: the ten defaults
    EXPECT_EQ (edgebar::buttonsOf (t).back(), Button::Rec);
    // An empty text is a choice of its own, distinct from a missing property. If the two were read
    // alike, a bar emptied of its buttons would come back with all ten defaults.
    t.setProperty ("edgeBarButtons", "", nullptr);
    EXPECT_TRUE (edgebar::buttonsOf (t).empty());     // present but empty: none
    edgebar::setButtons (t, { Button::Rec, Button::Talk, Button::Talk });
    // The setter writes the canonical form too: Rec, Talk, Talk is stored as "talk,rec".
    EXPECT_EQ (t["edgeBarButtons"].toString(), "talk,rec");
}

TEST (EdgeBarSettings, NumbersAreClampedAndTextThatIsNoNumberReadsAsTheDefault)
{
    struct Case { juce::var stored; int size; float opacity; };
    // Each value is stored under both properties, whose ranges are 0 to 3 for the size and 0.2 to
    // 1 for the opacity. The size is cut to a whole number, not rounded: 1.7 gives 1 and "0.5"
    // gives 0. Numeric text counts as a number, but "1e400", too large for a double, reads as the
    // default instead of being clamped to the top.
    const Case cases[] = {
        { 7, 3, 1.0f }, { -2, 0, 0.2f }, { 0.05, 0, 0.2f }, { 1.7, 1, 1.0f }, { "2", 2, 1.0f },
        { "0.5", 0, 0.5f }, { "abc", 1, 0.8f }, { "", 1, 0.8f }, { "nan", 1, 0.8f }, { "1e400", 1, 0.8f },
    };
    for (const auto& c : cases)
    {
        auto t = tree();
        t.setProperty ("edgeBarSize", c.stored, nullptr);
        t.setProperty ("edgeBarOpacity", c.stored, nullptr);
        EXPECT_EQ (edgebar::sizeOf (t), c.size) << c.stored.toString();
        EXPECT_FLOAT_EQ (edgebar::opacityOf (t), c.opacity) << c.stored.toString();
    }
    auto t = tree();
    EXPECT_EQ (edgebar::sizeOf (t), 1);
    EXPECT_FLOAT_EQ (edgebar::opacityOf (t), 0.8f);
    edgebar::setSizeChoice (t, 9);
    edgebar::setOpacity (t, 0.01f);
    // The property is read directly, because sizeOf clamps as well and would hide an unclamped 9
    // in the tree.
    EXPECT_EQ ((int) t["edgeBarSize"], 3);
    // A tolerance is needed since 0.2 as a float, widened to double, is off by about 3e-9.
    EXPECT_NEAR ((double) t["edgeBarOpacity"], 0.2, 1e-6);
    EXPECT_DOUBLE_EQ (edgebar::monitorLastOf (t), 80.0);
}

TEST (EdgeBarSettings, FreeTextsChangeTheFreeFieldsOnlyWhenWellFormed)
{
    struct Case { const char* text; int x, y; bool vertical; };
    // Single blanks separate exactly three fields, so a doubled or trailing blank makes a fourth
    // and the text is refused. Numbers may hold digits and minus signs only; an empty field or a
    // lone "-" reads as 0, "5-3" stops at 5, and a value too large ends at the int maximum. Only
    // an exact "h" means horizontal; other last fields give vertical.
    const Case cases[] = {
        { "12 34 v", 12, 34, true }, { "12 34 h", 12, 34, false }, { "12 34 x", 12, 34, true },
        { "12 34 hh", 12, 34, true }, { "-120 -40 h", -120, -40, false }, { " 34 h", 0, 34, false },
        { "- 5 h", 0, 5, false }, { "5-3 2 v", 5, 2, true }, { "99999999999 1 v", 2147483647, 1, true },
        // Left as they were:
        { "12 34", 1, 2, false }, { "1a 34 v", 1, 2, false }, { "12  34 v", 1, 2, false },
        { "12 34 v ", 1, 2, false }, { "", 1, 2, false }, { "12 3.5 v", 1, 2, false },
    };
    for (const auto& c : cases)
    {
        edgebar::Placement p;
        p.edge = Edge::Top;
        p.align = Align::End;
        p.freeX = 1;
        p.freeY = 2;
        // The starting values differ from what the refused texts contain, so a parse that wrote
        // some fields before giving up would show: "1a 34 v" must leave both y at 2 and this flag
        // at false.
        p.freeVertical = false;
        edgebar::parseFree (c.text, p);
        EXPECT_EQ (p.freeX, c.x) << c.text;
        EXPECT_EQ (p.freeY, c.y) << c.text;
        EXPECT_EQ (p.freeVertical, c.vertical) << c.text;
        EXPECT_EQ (p.edge, Edge::Top);
        EXPECT_EQ (p.align, Align::End);
    }
    edgebar::Placement lying;
    lying.freeX = 120;
    lying.freeY = -40;
    lying.freeVertical = false;
    EXPECT_EQ (edgebar::formatFree (lying), "120 -40 h");
}

TEST (EdgeBarSettings, PlacementAndModesRoundTripAndUnknownTextsReadAsDefaults)
{
    for (auto edge : { Edge::Left, Edge::Right, Edge::Top, Edge::Bottom, Edge::Free })
        for (auto align : { Align::Start, Align::Centre, Align::End })
        {
            auto t = tree();
            edgebar::setPlacement (t, { edge, align, 300, -20, false });
            const auto back = edgebar::placementOf (t);
            EXPECT_EQ (back.edge, edge);
            EXPECT_EQ (back.align, align);
            EXPECT_EQ (back.freeX, 300);
            EXPECT_EQ (back.freeY, -20);
            EXPECT_FALSE (back.freeVertical);
        }
    auto t = tree();
    edgebar::setPlacement (t, { Edge::Free, Align::Start, 1, 2, true });
    // The stored words are checked as well, since a round trip alone would pass with any spelling
    // that reader and writer share.
    EXPECT_EQ (t["edgeBarEdge"].toString(), "free");
    EXPECT_EQ (t["edgeBarAlign"].toString(), "start");
    EXPECT_EQ (t["edgeBarFree"].toString(), "1 2 v");

    for (auto mode : { edgebar::WheelMode::On, edgebar::WheelMode::Modifier, edgebar::WheelMode::Off })
    {
        edgebar::setWheelMode (t, mode);
        EXPECT_EQ (edgebar::wheelModeOf (t), mode);
    }

    t.setProperty ("edgeBarEdge", "Left", nullptr);
    t.setProperty ("edgeBarAlign", "centre", nullptr);
    t.setProperty ("edgeBarWheel", "OFF", nullptr);
    // This replaces the valid "1 2 v" written above, so the -1 expected below is the default and
    // not a leftover.
    t.setProperty ("edgeBarFree", "garbage", nullptr);
    const auto p = edgebar::placementOf (t);
    EXPECT_EQ (p.edge, Edge::Right);
    EXPECT_EQ (p.align, Align::Centre);
    EXPECT_EQ (p.freeX, -1);
    EXPECT_EQ (edgebar::wheelModeOf (t), edgebar::WheelMode::On);
}

TEST (EdgeBarSettings, AnInvalidTreeAnswersDefaultsAndTakesNoWrites)
{
    // A default-constructed ValueTree refers to no data and cannot hold properties. The setters
    // must accept it quietly, and the getters must answer as they do for an empty tree.
    juce::ValueTree invalid;
    edgebar::setPlacement (invalid, { Edge::Left, Align::End, 5, 5, false });
    edgebar::setSizeChoice (invalid, 3);
    edgebar::setLabels (invalid, true);
    edgebar::setOpacity (invalid, 0.3f);
    edgebar::setButtons (invalid, {});
    edgebar::setWheelMode (invalid, edgebar::WheelMode::Off);
    edgebar::setMonitorLast (invalid, 20.0);
    edgebar::setScreenPoint (invalid, { 1, 2 });
    EXPECT_FALSE (invalid.isValid());
    EXPECT_EQ (edgebar::placementOf (invalid).edge, Edge::Right);
    EXPECT_EQ (edgebar::placementOf (invalid).align, Align::Centre);
    EXPECT_EQ (edgebar::sizeOf (invalid), 1);
    EXPECT_FALSE (edgebar::labelsOf (invalid));
    EXPECT_FLOAT_EQ (edgebar::opacityOf (invalid), 0.8f);
    EXPECT_EQ (edgebar::buttonsOf (invalid), edgebar::defaultButtons());
    EXPECT_EQ (edgebar::wheelModeOf (invalid), edgebar::WheelMode::On);
    EXPECT_DOUBLE_EQ (edgebar::monitorLastOf (invalid), 80.0);
    juce::Point<int> point;
    EXPECT_FALSE (edgebar::screenPointOf (invalid, point));
}

TEST (EdgeBarSettings, PlaceDocksFourteenPixelsInAndKeepsFreeBarsEightInside)
{
    const juce::Rectangle<int> area (0, 25, 1440, 875);
    struct Case { edgebar::Placement p; int w, h; juce::Point<int> expected; };
    // Docked bars sit 14 off their edge, and Start and End lie 70 from the ends of that edge. For
    // Right and Centre, x is 1440 - 14 - 50 = 1376 and y is 25 + (875 - 400) / 2 = 262. A free y
    // of 5000 is held at 900 - 8 - 400 = 492. Free with both coordinates -1 means not yet placed
    // and gives the right centre spot.
    const Case cases[] = {
        { { Edge::Right, Align::Centre }, 50, 400, { 1376, 262 } },
        { { Edge::Right, Align::Start }, 50, 400, { 1376, 95 } },
        { { Edge::Right, Align::End }, 50, 400, { 1376, 430 } },
        { { Edge::Left, Align::Centre }, 50, 400, { 14, 262 } },
        { { Edge::Bottom, Align::End }, 600, 50, { 770, 836 } },
        { { Edge::Top, Align::Start }, 600, 50, { 70, 39 } },
        { { Edge::Free, Align::Centre, -1, -1, true }, 50, 400, { 1376, 262 } },
        { { Edge::Free, Align::Centre, -500, 5000, true }, 50, 400, { 8, 492 } },
        { { Edge::Free, Align::Centre, 700, -1, true }, 50, 400, { 700, 33 } },   // one -1 is a position
        { { Edge::Free, Align::Centre, 100, 100, true }, 2000, 400, { 8, 100 } },  // wider than the area
    };
    for (const auto& c : cases)
    {
        const auto r = edgebar::place (c.p, c.w, c.h, area);
        EXPECT_EQ (r.getPosition(), c.expected) << (int) c.p.edge << " " << (int) c.p.align;
        EXPECT_EQ (r.getWidth(), c.w);
        EXPECT_EQ (r.getHeight(), c.h);
    }
    // An edge shorter than the bar plus 28 puts it 14 from the start whatever the alignment.
    for (auto align : { Align::Start, Align::Centre, Align::End })
        EXPECT_EQ (edgebar::place ({ Edge::Right, align }, 50, 400, { 0, 0, 800, 420 }).getY(), 14);
}

TEST (EdgeBarSettings, DropTargetIsTheNearestSideAndTheAlignmentWhoseSpotIsNearest)
{
    const juce::Rectangle<int> area (0, 0, 1440, 900);
    struct Case { juce::Point<int> point; juce::Rectangle<int> bar; Edge edge; Align align; };
    // The pointer picks the side, while the bar's own position picks the alignment. In the third
    // row the pointer is 40 from the right side; the bar's y of 40 is nearer to the Start spot at
    // 70 than to Centre at 250 or End at 430.
    const Case cases[] = {
        { { 100, 450 }, { 90, 300, 50, 400 }, Edge::Left, Align::Centre },
        { { 100, 100 }, { 90, 300, 50, 400 }, Edge::Left, Align::Centre },      // tie of left and top: left
        { { 1400, 80 }, { 1370, 40, 50, 400 }, Edge::Right, Align::Start },
        { { 1400, 820 }, { 1370, 460, 50, 400 }, Edge::Right, Align::End },
        { { 700, 20 }, { 400, 10, 600, 50 }, Edge::Top, Align::Centre },
        { { 200, 880 }, { 10, 840, 600, 50 }, Edge::Bottom, Align::Start },
        { { 450, 450 }, { 425, 250, 50, 400 }, Edge::Left, Align::Centre },      // left, top and bottom tie: left
    };
    for (const auto& c : cases)
    {
        const auto target = edgebar::dropTarget (c.point, c.bar, area);
        EXPECT_EQ (target.first, c.edge) << c.point.toString();
        EXPECT_EQ (target.second, c.align) << c.point.toString();
    }
}

TEST (EdgeBarSettings, DisplayLookupOnSeveralLayouts)
{
    using edgebar::Screen;
    // Each screen holds its full area, its user area and whether it is the main display. The
    // lookups return an index into this list.
    const std::vector<Screen> sideBySide = { { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, true },
                                             { { 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1040 }, false } };
    const std::vector<Screen> stacked = { { { 0, 1080, 1920, 1080 }, { 0, 1080, 1920, 1080 }, false },
                                          { { 0, 0, 1920, 1080 }, { 0, 30, 1920, 1050 }, true } };
    EXPECT_EQ (edgebar::screenAt (sideBySide, { 2000, 500 }), 1);
    EXPECT_EQ (edgebar::screenAt (sideBySide, { 100, 100 }), 0);
    // The centres are (720, 450) and (2400, 540), about 907 and 1122 away, so the first screen
    // wins.
    EXPECT_EQ (edgebar::screenAt (sideBySide, { 1400, 1050 }), 0);   // in the gap below the small one: nearest centre
    EXPECT_EQ (edgebar::screenAt (sideBySide, { 2000, 1100 }), 1);
    EXPECT_EQ (edgebar::screenAt (stacked, { 50, 1500 }), 0);
    EXPECT_EQ (edgebar::screenAt ({}, { 5, 5 }), -1);

    // The bar spans x 1400 to 1500, with 40 pixels on the first screen and 60 on the second.
    EXPECT_EQ (edgebar::screenHoldingMost (sideBySide, { 1400, 100, 100, 300 }), 1);
    // Unlike screenAt, this has no nearest-screen fallback: a bar that overlaps nothing gives -1.
    EXPECT_EQ (edgebar::screenHoldingMost (sideBySide, { 5000, 100, 100, 300 }), -1);

    const juce::Point<int> second (2400, 540), nowhere (-9000, 0);
    EXPECT_EQ (edgebar::userAreaFor (sideBySide, &second), sideBySide[1].user);
    EXPECT_EQ (edgebar::userAreaFor (sideBySide, &nowhere), sideBySide[0].user);   // main display
    // The main display is second in this list, so it is found by its flag and not by its place.
    EXPECT_EQ (edgebar::userAreaFor (stacked, nullptr), stacked[1].user);
    EXPECT_EQ (edgebar::userAreaFor ({}, &second), juce::Rectangle<int> (0, 0, 1440, 900));

    auto t = tree();
    juce::Point<int> p;
    // The point needs exactly two fields parted by one blank; the doubled blank in the last text
    // counts as an extra field.
    for (const char* bad : { "", "12", "1 2 3", "1  2" })
    {
        t.setProperty ("edgeBarScreen", bad, nullptr);
        EXPECT_FALSE (edgebar::screenPointOf (t, p)) << bad;
    }
    edgebar::setScreenPoint (t, { 2400, 540 });
    EXPECT_EQ (t["edgeBarScreen"].toString(), "2400 540");
    // The test stops here on failure, as p holds the stored point only when the call returns true.
    ASSERT_TRUE (edgebar::screenPointOf (t, p));
    EXPECT_EQ (p, second);
}
