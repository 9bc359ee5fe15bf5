// The sound pad window: where it opens, when it stores its bounds, Escape, and bare
// keys that trigger a pad once while held.
#include <gtest/gtest.h>
#include "core/Paths.h"
#include "app/hosts/PadsHost.h"
#include "core/SharedSettings.h"
#include "app/PluginProcessor.h"
#include "pads/PadsHost.h"
#include "pads/QuickActions.h"
#include "pads/SoundEffectsWindow.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "support/TestHome.h"

namespace
{
using juce::Rectangle;
using juce::Point;

// Fixture for the window as a whole. Creating and destroying the objects is kept apart from wiping
// the data folder, so that a test can call stop() and start() to act out a restart with the stored
// settings still in place.
struct PadWindow : ::testing::Test
{
    std::unique_ptr<CalvaneAudioProcessor> p;
    ModernLookAndFeel laf;
    std::unique_ptr<StudioModal> modal;
    std::unique_ptr<SoundEffectsWindow> window;

    void SetUp() override
    {
        paths::dataFolder().deleteRecursively();
        paths::dataFolder().createDirectory();
        sharedsettings::setValue ("apiBase", "");
        start();
    }
    void start()
    {
        p = std::make_unique<CalvaneAudioProcessor>();
        modal = std::make_unique<StudioModal> (laf);
        // The window takes over the host made here, so the fixture keeps no pointer to it, unlike
        // the board's fixture.
        window = std::make_unique<SoundEffectsWindow> (makePadsHost (*p), laf, *modal);
    }
    void stop()
    {
        // The window was given the modal and a host made from the processor, so it goes first and
        // the processor last.
        window.reset();
        modal.reset();
        p.reset();
    }
    void TearDown() override
    {
        stop();
        zorvatest::pumpMessages (50);
    }
    QuickActions& q() { return *p->getQuickActions(); }
};
}

// placement() works on plain rectangles, so no real display is needed. An empty rectangle means
// nothing is stored and gives the default of 640 x 430. On the 600 x 450 display that shrinks to
// 560 x 390, which leaves 20 at the sides and 30 above and below.
TEST (PadWindowPlacement, FirstOpensStoredBoundsAndVanishedDisplays)
{
    using W = SoundEffectsWindow;
    const juce::Array<Rectangle<int>> wide { Rectangle<int> (0, 0, 1440, 900) };
    // Centred on the opener, kept inside the display.
    EXPECT_EQ (W::placement ({}, wide, 0, Point<int> (700, 450)), Rectangle<int> (380, 235, 640, 430));
    // Centring would give x 1080 and y 665; the largest values that keep the window inside are
    // 1440 - 640 = 800 and 900 - 430 = 470.
    EXPECT_EQ (W::placement ({}, wide, 0, Point<int> (1400, 880)), Rectangle<int> (800, 470, 640, 430));
    EXPECT_EQ (W::placement ({}, wide, 0, std::nullopt), Rectangle<int> (400, 235, 640, 430));
    // A small display gives a smaller window.
    EXPECT_EQ (W::placement ({}, juce::Array<Rectangle<int>> { Rectangle<int> (0, 0, 600, 450) }, 0, std::nullopt), Rectangle<int> (20, 30, 560, 390));
    // Stored bounds are kept; too small ones grow around their centre.
    EXPECT_EQ (W::placement ({ 100, 120, 700, 500 }, wide, 0, std::nullopt), Rectangle<int> (100, 120, 700, 500));
    // The centre of the stored bounds is (400, 375). Grown to the minimum of 240 x 210 around it,
    // the window starts at 400 - 120 = 280 and 375 - 105 = 270.
    EXPECT_EQ (W::placement ({ 300, 300, 200, 150 }, wide, 0, std::nullopt), Rectangle<int> (280, 270, 240, 210));
    // Bounds on a display that is gone: the main display, centred.
    const juce::Array<Rectangle<int>> two { Rectangle<int> (0, 0, 1440, 900), Rectangle<int> (1440, 0, 1920, 1080) };
    EXPECT_EQ (W::placement ({ 2000, 100, 640, 430 }, two, 0, std::nullopt), Rectangle<int> (2000, 100, 640, 430));
    // Nothing of the stored bounds touches the remaining display, so they are given up for the
    // centre. Bounds that still overlap it, as in the last case, are only moved as far as needed.
    EXPECT_EQ (W::placement ({ 2000, 100, 640, 430 }, wide, 0, std::nullopt), Rectangle<int> (400, 235, 640, 430));
    // Hanging over the edge: pulled inside.
    EXPECT_EQ (W::placement ({ 1300, 800, 640, 430 }, wide, 0, std::nullopt), Rectangle<int> (800, 470, 640, 430));
}

TEST_F (PadWindow, LayoutOfBoardAndFooter)
{
    window->setSize (640, 430);
    EXPECT_EQ (window->closeButton, Rectangle<int> (604, 6, 28, 26));
    // The footer ends 4 above the bottom edge, at 426. The panel runs from 48 to 390, which leaves
    // 6 between the two.
    EXPECT_EQ (window->helpFooter.getBounds(), Rectangle<int> (12, 396, 616, 30));
    EXPECT_EQ (window->panel.getBounds(), Rectangle<int> (12, 48, 616, 342));
    // At this height 48 above and 40 below leave less than nothing for the panel, so its height
    // has to stop at 0 and not become negative.
    window->setSize (240, 50);
    EXPECT_EQ (window->panel.getHeight(), 0);
}

TEST_F (PadWindow, BoundsAreStoredTwoTicksAfterAMoveAndAtClose)
{
    window->isForeground = [] { return true; };
    window->open (nullptr);
    ASSERT_TRUE (window->isVisible());
    // The countdown is checked tick by tick, so no tick may come from the real timer.
    window->stopTimer();   // the test ticks it
    const auto stored = q().effectsWindowBounds;

    // A move starts the countdown at 2. The first tick leaves the stored bounds alone and the
    // second writes them, so a drag does not store every position on its way.
    window->setTopLeftPosition (window->getX() + 30, window->getY() + 20);
    EXPECT_EQ (window->boundsSaveCountdown, 2);
    window->timerCallback();
    EXPECT_EQ (q().effectsWindowBounds, stored);
    window->timerCallback();
    EXPECT_EQ (q().effectsWindowBounds, window->getScreenBounds());
    EXPECT_TRUE (window->isAlwaysOnTop());

    // No tick follows this resize, so the width of 500 found in the store below can only come from
    // close().
    window->setSize (500, 360);
    int closes = 0;
    window->onClose = [&] { ++closes; };
    window->close();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (q().effectsWindowBounds.getWidth(), 500);
    window->close();   // a close while hidden does nothing
    EXPECT_EQ (closes, 1);

    // A restart opens the window where it was.
    const auto last = q().effectsWindowBounds;
    stop();
    start();
    window->open (nullptr);
    EXPECT_EQ (window->getScreenBounds(), last);
    // True tells the caller that the key was used up.
    EXPECT_TRUE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, 0, 0)));
    EXPECT_FALSE (window->isVisible());
}

TEST_F (PadWindow, AHeldPadKeyTriggersOnceAndManageTurnsQuickKeysOff)
{
    window->isForeground = [] { return true; };
    std::set<int> down;
    // Stands in for the real keyboard: the test decides which keys count as held by changing the
    // set.
    window->isKeyDown = [&] (int code) { return down.count (code) > 0; };
    window->open (nullptr);
    // Focus arrives some time after it is asked for, so the request is repeated for about 3
    // seconds before the test gives up and is skipped.
    for (int i = 0; i < 60 && ! window->panel.quickKeysActive(); ++i)
    {
        window->toFront (true);
        window->grabKeyboardFocus();
        zorvatest::pumpMessages (50);
    }
    if (! window->panel.quickKeysActive())
        GTEST_SKIP() << "the shared display gave the window no focus";

    // Hits are compared with this starting count and not with fixed numbers.
    const int before = q().getPadHits();
    const juce::KeyPress one ('1');
    down.insert ('1');
    EXPECT_TRUE (window->keyPressed (one));
    // A repeat is still reported as used, so it does not travel on to another component, but it
    // adds no hit because the key is already in heldKeys.
    EXPECT_TRUE (window->keyPressed (one));   // the key repeats while held
    EXPECT_TRUE (window->keyPressed (one));
    EXPECT_EQ (q().getPadHits(), before + 1);
    down.clear();
    // A release comes without a key code. The window asks isKeyDown about the keys it holds and
    // drops those no longer down, after which '1' can play again.
    window->keyStateChanged (false);
    EXPECT_TRUE (window->heldKeys.isEmpty());
    EXPECT_TRUE (window->keyPressed (one));
    EXPECT_EQ (q().getPadHits(), before + 2);

    // Shift+Escape is not a close; on Manage bare keys do not play pads.
    EXPECT_FALSE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (window->isVisible());
    window->panel.setTab (SoundEffectsPanel::Tab::manage);
    down.clear();
    window->keyStateChanged (false);
    // False lets the key pass on to others, and the hit count below stays where it was.
    EXPECT_FALSE (window->keyPressed (juce::KeyPress ('2')));
    EXPECT_EQ (q().getPadHits(), before + 2);
}
