// Header popovers: where the card and its arrow go under a button, which presses pass
// through, and the ways it closes (Escape, a press elsewhere, dismiss).
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/HeaderPopover.h"
#include "core/compat/FontOptions.h"
#include "ColourPrinting.h"
#include "WindowTestKit.h"
#include <memory>

using windowtestkit::settle;

namespace
{
struct Card : public HeaderPopover
{
    explicit Card (ModernLookAndFeel& laf, int w = 300, int h = 200) : HeaderPopover (laf), width (w), height (h) {}

    int cardWidth() const override { return width; }
    int cardHeight (int available) const override
    {
        lastAvailable = available;
        return height;
    }
    void paintCard (juce::Graphics&, juce::Rectangle<int> card) override { paintedCard = card; }
    void shown() override { ++showings; }

    int width, height;
    mutable int lastAvailable = 0;
    juce::Rectangle<int> paintedCard;
    int showings = 0;
};

// Counts the presses that reach it.
struct Pad : public juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The x of the arrow's tip in the popover's own coordinates: the middle of the opaque run
// in the row just below the tip.
float arrowTip (HeaderPopover& popover)
{
    const auto image = popover.createComponentSnapshot (popover.getLocalBounds());
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, 3).getAlpha() > 200)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? -1.0f : (float) (first + last + 1) / 2.0f;
}
} // namespace

class HeaderPopoverTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    ModernLookAndFeel laf;
};

TEST_F (HeaderPopoverTest, Placement)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> button;
        bool alignRight;
        juce::Rectangle<int> bounds;   // of the component: the card 14 px in, 7 px down
        int arrowX;                    // from the card's left edge
    };
    const Case cases[] = {
        // the card's left edge 14 px left of the button; the arrow at the button's centre
        { "left-aligned", { 200, 10, 28, 26 }, false, { 172, 40, 328, 221 }, 28 },
        // the card's right edge 10 px right of the button's
        { "right-aligned", { 400, 10, 28, 26 }, true, { 124, 40, 328, 221 }, 276 },
        // near the right edge: kept 8 px inside the parent
        { "right edge", { 760, 10, 28, 26 }, true, { 478, 40, 328, 221 }, 282 },
        // near the left edge: starts at 8; the arrow keeps 16 px from the corner
        { "left edge", { 2, 10, 28, 26 }, false, { -6, 40, 328, 221 }, 16 },
        // the arrow keeps 16 px from the right corner too
        { "far right edge", { 790, 10, 10, 26 }, true, { 478, 40, 328, 221 }, 284 },
    };
    for (auto& c : cases)
    {
        juce::Component parent;
        parent.setSize (800, 500);
        Card card (laf);
        card.showUnder (parent, c.button, c.alignRight);
        EXPECT_EQ (card.getBounds(), c.bounds) << c.what;
        EXPECT_EQ (card.lastAvailable, 500 - 40 - 15) << c.what;
        EXPECT_FLOAT_EQ (arrowTip (card), (float) (c.arrowX + 14)) << c.what;
        EXPECT_EQ (card.paintedCard, juce::Rectangle<int> (14, 7, 300, 200)) << c.what;
        EXPECT_EQ (card.showings, 1) << c.what;
    }
}

TEST_F (HeaderPopoverTest, ShortParentShrinksTheCardAndRelayoutFollowsTheContent)
{
    juce::Component parent;
    parent.setSize (800, 120);
    Card card (laf);
    card.showUnder (parent, { 200, 10, 28, 26 }, false);
    EXPECT_EQ (card.lastAvailable, 65);
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (172, 40, 328, 65 + 21));

    card.height = 30;
    card.relayout();
    EXPECT_EQ (card.getHeight(), 30 + 21);

    // Showing it again re-anchors it.
    card.showUnder (parent, { 300, 10, 28, 26 }, false);
    EXPECT_EQ (card.getX(), 272);
    EXPECT_EQ (card.showings, 2);
    EXPECT_EQ (parent.getNumChildComponents(), 1);

    // Without a parent there is nothing to lay out against.
    Card loose (laf);
    loose.relayout();
    EXPECT_TRUE (loose.getBounds().isEmpty());
}

TEST_F (HeaderPopoverTest, HitAreaLeavesTheSideMarginsAndTheBottomToWhatIsUnderneath)
{
    juce::Component parent;
    parent.setSize (800, 500);
    Card card (laf);
    card.showUnder (parent, { 200, 10, 28, 26 }, false);   // 328 x 221
    struct Case { int x, y; bool hit; };
    for (auto c : { Case { 14, 0, true }, Case { 313, 213, true }, Case { 13, 100, false }, Case { 314, 100, false },
                    Case { 100, 214, false }, Case { 100, 207, true } })
        EXPECT_EQ (card.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;
}

TEST_F (HeaderPopoverTest, Escape)
{
    juce::Component parent;
    parent.setSize (800, 500);
    Card card (laf);
    int dismissed = 0;
    card.onDismiss = [&] { ++dismissed; };
    card.showUnder (parent, { 200, 10, 28, 26 }, false);

    for (auto mods : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (mods), 0)));
    EXPECT_FALSE (card.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (card.isVisible());
    EXPECT_EQ (dismissed, 0);

    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (card.getParentComponent(), nullptr);
    EXPECT_EQ (dismissed, 1);

    // Closing a hidden popover calls nobody.
    card.dismiss();
    EXPECT_EQ (dismissed, 1);
}

TEST_F (HeaderPopoverTest, PressesElsewhereClose)
{
    // In a window on the desktop: a header button at (600, 10), the popover under it, and a
    // pad under the popover's right margin.
    const juce::Rectangle<int> button { 600, 10, 28, 26 };
    struct Case { const char* what; juce::Point<int> at; bool closes; bool padPressed; };
    const Case cases[] = {
        { "press elsewhere in the window", { 100, 300 }, true, false },
        { "press on the button that opened it", { 610, 20 }, false, false },
        { "press on the card", { 500, 150 }, false, false },
        { "press on the arrow strip", { 614, 42 }, false, false },
        { "press in the side margin", { 642, 150 }, true, true },
    };
    for (auto& c : cases)
    {
        windowtestkit::TestWindow window ({ 100, 100, 800, 500 });
        Pad pad;
        window.addAndMakeVisible (pad);
        pad.setBounds (630, 100, 40, 100);
        Card card (laf);
        int dismissed = 0;
        card.onDismiss = [&] { ++dismissed; };
        card.showUnder (window, button, true);   // card from 338 to 638, component to 652
        settle();
        ASSERT_TRUE (card.isVisible());

        window.click (c.at);
        settle();
        EXPECT_EQ (! card.isVisible(), c.closes) << c.what;
        EXPECT_EQ (dismissed, c.closes ? 1 : 0) << c.what;
        EXPECT_EQ (pad.presses, c.padPressed ? 1 : 0) << c.what;
    }
}

TEST_F (HeaderPopoverTest, PressInAnotherWindowCloses)
{
    windowtestkit::TestWindow window ({ 100, 100, 600, 400 });
    windowtestkit::TestWindow other ({ 750, 100, 300, 300 });
    Card card (laf, 200, 100);
    int dismissed = 0;
    card.onDismiss = [&] { ++dismissed; };
    card.showUnder (window, { 100, 10, 28, 26 }, false);
    settle();

    other.click ({ 100, 20 });   // over where the button would be, but in another window
    settle();
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (dismissed, 1);
}

TEST_F (HeaderPopoverTest, DeletedBeforeTheDeferredCloseRuns)
{
    windowtestkit::TestWindow window ({ 100, 100, 600, 400 });
    auto card = std::make_unique<Card> (laf, 200, 100);
    int dismissed = 0;
    card->onDismiss = [&] { ++dismissed; };
    card->showUnder (window, { 100, 10, 28, 26 }, false);
    settle();
    window.click ({ 500, 300 });
    card.reset();   // the close it asked for is still queued
    settle();
    EXPECT_EQ (dismissed, 0);
    window.click ({ 500, 300 });
    settle();
}

TEST_F (HeaderPopoverTest, LinesFor)
{
    const juce::Font font = juce::FontOptions (13.0f);
    const juce::String sentence ("Zorva Studio has a new version with better karaoke scoring and camera scenes.");
    EXPECT_EQ (HeaderPopover::linesFor ({}, font, 200, 3), 0);
    EXPECT_EQ (HeaderPopover::linesFor ("Short", font, 200, 3), 1);
    EXPECT_EQ (HeaderPopover::linesFor (sentence, font, 2000, 5), 1);
    const int wrapped = HeaderPopover::linesFor (sentence, font, 150, 10);
    EXPECT_GE (wrapped, 3);
    EXPECT_EQ (HeaderPopover::linesFor (sentence, font, 150, 2), 2);                  // at most maxLines
    EXPECT_EQ (HeaderPopover::linesFor (sentence, font, -20, 100), HeaderPopover::linesFor (sentence, font, 10, 100));
    EXPECT_EQ (HeaderPopover::linesFor ("one\ntwo\nthree", font, 400, 10), 3);
}
