// The classic window's fixed height, its limits, and the Livestream tab's free size.
#include "EditorFixture.h"

using edtest::FreshSettings;
using edtest::makeEditor;

// Relative to the full 476, the Livestream tab row adds 36 (512), a closed drawer takes away 136
// (340), and a missing strip gives 456. The parts add up independently: with the tab and a closed
// drawer, 476 + 36 - 136 = 376.
TEST (EditorSizing, TheClassicHeightIsTheSumOfTheVisibleParts)
{
    struct Row
    {
        // drawerOpen counts only while quickControls is true, since the drawer belongs to the
        // strip.
        bool liveTab, drawerOpen, quickControls;
        int height;
    };
    for (auto row : { Row { false, true, true, 476 }, Row { true, true, true, 512 }, Row { false, false, true, 340 },
                      Row { true, false, true, 376 }, Row { false, true, false, 456 } })
    {
        SCOPED_TRACE (juce::String (row.liveTab ? "tab " : "") + (row.drawerOpen ? "open " : "closed ") + (row.quickControls ? "strip" : "no strip"));
        FreshSettings settings;
        // Declared before the processor and the editor, so the factory is in place when they are
        // built and is destroyed after them.
        std::unique_ptr<edtest::ScopedLiveFactory> live;
        if (row.liveTab)
            live = std::make_unique<edtest::ScopedLiveFactory>();
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        if (! row.quickControls)
            editor->dropQuickControlsForTests();
        else if (! row.drawerOpen)
            editor->getQuickControls()->setKnobDrawerOpen (false);   // the strip's callback recomputes the height
        EXPECT_EQ (editor->getClassicWindowHeight(), row.height);
        EXPECT_EQ (editor->getHeight(), row.height);
        EXPECT_EQ (editor->getWidth(), 920);
        auto* limits = editor->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), 760);
        EXPECT_EQ (limits->getMaximumWidth(), 1440);
        // Equal minimum and maximum pin the height, so a resize through the constrainer can change
        // the width alone.
        EXPECT_EQ (limits->getMinimumHeight(), row.height);
        EXPECT_EQ (limits->getMaximumHeight(), row.height);
    }
}

TEST (EditorSizing, ANoticeAddsItsHeightPlusEight)
{
    FreshSettings settings (true);
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    ASSERT_EQ (editor->getTopNoticeKind(), 1);
    // Measured rather than fixed, because the notice may need more than one line at the default
    // width. At the minimum of 34 the window would be 476 + 34 + 8 = 518 high.
    const int h = editor->getTopNoticeHeight();
    EXPECT_GE (h, 34);
    EXPECT_EQ (editor->getClassicWindowHeight(), 476 + h + 8);
    EXPECT_EQ (editor->noticeHeightFor (1440), 34);   // one line fits a wide window: 34 adds 42
}

TEST (EditorSizing, ATallWideWindowKeepsItsHeightUntilResizedAndANarrowOneSnaps)
{
    // One width on each side of 960: at 1200 the window stays 700 high when the notice goes, at
    // 900 it drops to 476.
    for (int width : { 1200, 900 })
    {
        SCOPED_TRACE (width);
        FreshSettings settings (true);
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        ASSERT_EQ (editor->getTopNoticeKind(), 1);
        // setSize does not consult the constrainer, so a height of 700 is accepted although the
        // limits allow less.
        editor->setSize (width, 700);

        // "Later" removes the first-run notice.
        editor->handleTopNoticeClick (edtest::regionNamed (*editor, "noticeSecondary").getCentre());
        ASSERT_EQ (editor->getTopNoticeKind(), 0);
        EXPECT_EQ (editor->getClassicWindowHeight(), 476);
        EXPECT_EQ (editor->getHeight(), width > 960 ? 700 : 476);
        // The limits fall to 476 for both widths, so the 700 that the wide window keeps lies
        // outside them until the next constrained resize.
        EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 476);
    }
}

TEST (EditorSizing, TheLivestreamTabGrowsTheWindowAndGivesItBackOnLeaving)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    // Stands in for the display's usable area, so the result does not depend on the screen the
    // test runs on.
    editor->userAreaProvider = [] { return juce::Rectangle<int> (0, 25, 1440, 875); };
    ASSERT_EQ (editor->getBounds().getWidth(), 920);
    ASSERT_EQ (editor->getHeight(), 476);

    editor->showLiveTabForTests (true);
    // The size for a first visit, 1240 x 820, fits inside the 1440 x 875 area and is used uncut.
    EXPECT_EQ (editor->getWidth(), 1240);
    EXPECT_EQ (editor->getHeight(), 820);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 3840);

    editor->setSize (1300, 850);   // the user's own live size
    editor->showLiveTabForTests (false);
    // Leaving brings back the classic width from before the visit, not the 1300 of the live size,
    // and the height is computed again.
    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (editor->getHeight(), editor->getClassicWindowHeight());

    editor->showLiveTabForTests (true);
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 850);
    editor->showLiveTabForTests (false);

    // Never beyond the display, never below 760 x 600.
    editor->userAreaProvider = [] { return juce::Rectangle<int> (0, 0, 1280, 700); };
    // The remembered 1300 x 850 is cut to the smaller area: 1280 wide and 700 high.
    editor->showLiveTabForTests (true);
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 700);
    editor->showLiveTabForTests (false);
    // An area smaller than the minimum: the floor of 760 x 600 wins over the display, so the
    // window may reach past its edges.
    editor->userAreaProvider = [] { return juce::Rectangle<int> (0, 0, 640, 480); };
    editor->showLiveTabForTests (true);
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 600);
}

TEST (EditorSizing, ALiveSizeTooSmallForThePagesUsualLayoutIsNotTakenAgain)
{
    struct Case
    {
        int width, height;   // the live size the tab was left at
        bool reused;
    };
    // The rows 1151 and 1152 sit on either side of the width limit. Height does not rescue a
    // narrow size (1151 x 900 is refused), and a height of 600 is enough when the width is (1152 x
    // 600 is taken).
    const Case cases[] = { { 1039, 672, false }, { 1151, 900, false }, { 760, 600, false },
                           { 1152, 600, true }, { 1300, 850, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        FreshSettings settings;
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        // Large enough for both 1300 x 850 and 1240 x 820, so the display's limit plays no part in
        // these expectations.
        editor->userAreaProvider = [] { return juce::Rectangle<int> (0, 25, 1440, 875); };
        editor->showLiveTabForTests (true);
        editor->setSize (c.width, c.height);
        editor->showLiveTabForTests (false);
        // Leaving stores even a size that is too small; the choice between it and the default
        // falls on the next entry.
        ASSERT_EQ (editor->liveSizesForTests (false), juce::Point<int> (c.width, c.height)) << "the size left is remembered";

        editor->showLiveTabForTests (true);
        EXPECT_EQ (editor->getWidth(), c.reused ? c.width : 1240);
        EXPECT_EQ (editor->getHeight(), c.reused ? c.height : 820);
    }
}

TEST (EditorSizing, DraggingTheCornerChangesOnlyTheWidthBetween760And1440)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setTopLeftPosition (10, 10);
    // Creates the native peer that the drag below sends its events through.
    editor->addToDesktop (0);
    editor->setVisible (true);
    zorvatest::pumpMessages (50);
    const int height = editor->getHeight();
    const int initialWidth = editor->getWidth();

    // The real pointer waits below the window, so the X server sends it no motion of its own.
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    juce::Desktop::setMousePosition ({ screen.getX() + 2, screen.getBottom() - 2 });
    zorvatest::pumpMessages (30);

    // A drag from the corner resizer, as the window's peer delivers it.
    auto drag = [&] (int dx, int dy)
    {
        auto* peer = editor->getPeer();
        // ASSERT returns from this lambda only. The test goes on, and the size checks after the
        // drag report the failure.
        ASSERT_NE (peer, nullptr);
        // Four pixels inside the bottom right corner, taken from the current size for each drag:
        // at 920 x 476 this is (916, 472).
        const juce::Point<float> start ((float) editor->getWidth() - 4.0f, (float) editor->getHeight() - 4.0f);
        auto send = [&] (juce::Point<float> at, int buttons)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            zorvatest::pumpMessages (20);
        };
        // Press, move halfway, move the full way, then release with no button down. Positions are
        // relative to the window's top left corner, which stays put, so they remain right while
        // the window grows.
        send (start, juce::ModifierKeys::leftButtonModifier);
        send (start + juce::Point<float> ((float) dx / 2, (float) dy / 2), juce::ModifierKeys::leftButtonModifier);
        send (start + juce::Point<float> ((float) dx, (float) dy), juce::ModifierKeys::leftButtonModifier);
        send (start + juce::Point<float> ((float) dx, (float) dy), 0);
    };

    // Other test programs share the display and may move the real pointer across the window
    // mid-drag, which ends the drag early. A drag that did not land is tried again from the
    // same width; one that keeps missing is a real fault.
    auto dragFrom = [&] (int startWidth, int dx, int dy, int expectedWidth)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            editor->setSize (startWidth, height);
            juce::Desktop::setMousePosition ({ screen.getX() + 2, screen.getBottom() - 2 });
            zorvatest::pumpMessages (20);
            drag (dx, dy);
            if (editor->getWidth() == expectedWidth && editor->getHeight() == height)
                break;
        }
    };

    // 920 + 300 = 1220 lies within the limits, and the 150 downwards has no effect.
    dragFrom (initialWidth, 300, 150, 1220);
    EXPECT_EQ (editor->getWidth(), 1220);
    EXPECT_EQ (editor->getHeight(), height);
    // 1220 + 600 = 1820 is held at the maximum of 1440.
    dragFrom (1220, 600, -100, 1440);
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), height);
    // 1440 - 1000 = 440 is raised to the minimum of 760.
    dragFrom (1440, -1000, 40, 760);
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), height);
}
