// The Go live screen's card: its height from the title and the visible rows (an empty
// row still takes its gap, a hidden one nothing), where the body and the header widget
// sit, and a title that wraps beside a wide header widget.
#include "KitFixtures.h"
#include "live/views/GoLiveCard.h"

namespace
{
using zvlive::kit::Card;

struct GoLiveCard : kittest::KitTest
{
};

TEST_F (GoLiveCard, HeightAndLayoutFollowTheVisibleRows)
{
    Card card (laf, StudioIcons::check, "Sound and picture in sync");
    auto& first = card.body.add (kittest::rowOf (40));
    auto& empty = card.body.add (kittest::rowOf (0));
    auto& hidden = card.body.add (kittest::rowOf (30));
    auto& last = card.body.add (kittest::rowOf (22));
    hidden.setVisible (false);

    const int title = card.titleH (400);
    EXPECT_EQ (title, 26) << "a one-line title";
    EXPECT_EQ (card.heightFor (400), title + 40 + 0 + 22 + 2 * 9 + 36);

    card.setSize (400, card.heightFor (400));
    EXPECT_EQ (card.body.getBounds(), juce::Rectangle<int> (14, title + 22, 372, 40 + 0 + 22 + 2 * 9));
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 372, 40));
    EXPECT_EQ (empty.getY(), 49);
    EXPECT_EQ (last.getY(), 58);

    card.body.rows.clear();
    EXPECT_EQ (card.heightFor (400), title + 36) << "no rows, no gaps";
}

TEST_F (GoLiveCard, HeaderWidgetAndAWrappingTitle)
{
    Card card (laf, StudioIcons::check, "Sound and picture in sync");
    juce::Component button;
    card.addAndMakeVisible (button);
    card.header = &button;
    card.headerWidth = 200;
    card.setSize (300, 200);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (300 - 200 - 14, 13, 200, 26));
    EXPECT_GT (card.titleH (300), 26) << "50 px left for the title: it wraps";
    EXPECT_EQ (card.titleH (1000), 26);

    card.headerWidth = 290;   // no room at all: the title still gets its 20 px
    EXPECT_GT (card.titleH (300), card.titleH (1000));
}
}
