// How the app dialog sizes and places its window on a fixed screen: the natural size with
// its body cap, user sizes remembered per kind of content, the maximised state, and the
// display the dialog belongs on.
#include "DialogFixtures.h"

using namespace dialogtest;
using dialogsizing::Display;
using juce::Rectangle;

//==============================================================================
// The rules alone

TEST (DialogSizingRules, DisplayOfAPoint)
{
    // The user areas differ from the whole areas, and from each other, so a result tells both
    // which display was picked and which of its two rectangles came back.
    const Display left { { 0, 0, 1280, 800 }, { 0, 0, 1280, 770 }, true };
    const Display right { { 1280, 0, 1920, 1080 }, { 1280, 30, 1920, 1050 }, false };
    const Display below { { 0, 800, 1280, 800 }, { 0, 800, 1280, 760 }, false };

    struct Case
    {
        const char* what;
        std::vector<Display> screen;
        juce::Point<int> point;
        Rectangle<int> expected;
    };
    // Both steps use the whole area, not the user area. (1280, 10) lies above the right display's
    // user area, which starts at y = 30, yet finds that display; x = 1280 is already outside
    // `left`, as a rectangle excludes its right edge. For (1700, 800) the centres (640, 400) and
    // (640, 1200) are both 1060 px across and 400 px up or down, so the order in the list decides.
    const Case cases[] = {
        { "inside the main display", { left, right }, { 100, 100 }, left.userArea },
        { "inside the second display", { left, right }, { 2000, 500 }, right.userArea },
        { "on the shared edge: the first display containing it", { left, right }, { 1280, 10 }, right.userArea },
        { "outside every display: the nearest centre", { left, right }, { 5000, 300 }, right.userArea },
        { "outside, nearer the first", { left, right }, { -900, 400 }, left.userArea },
        // (640, -400) is 800 px from the centre of `left` and 1200 px from that of `below`.
        { "outside, above both", { below, left }, { 640, -400 }, left.userArea },
        // Equal distances: the later display wins.
        { "equal distances", { left, below }, { 1700, 800 }, below.userArea },
        { "equal distances, listed the other way", { below, left }, { 1700, 800 }, left.userArea },
        { "no displays at all", {}, { 10, 10 }, {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (dialogsizing::userAreaAt (c.screen, c.point), c.expected) << c.what;

    // The main display is the one marked main, whatever its place in the list.
    EXPECT_EQ (dialogsizing::mainUserArea ({ right, left }), left.userArea);
    EXPECT_EQ (dialogsizing::mainUserArea ({ below, right }), below.userArea) << "none marked: the first";
}

TEST (DialogSizingRules, BodyCapStaysBetween120And786)
{
    struct Case { int userHeight, cap; };
    // The cap is the height less 134, kept between 120 and 786. 254 - 134 = 120 and 920 - 134 =
    // 786 are the heights where the limits start to act; 600 gives 466.
    for (auto c : { Case { 100, 120 }, Case { 254, 120 }, Case { 600, 466 }, Case { 900, 766 }, Case { 920, 786 }, Case { 2160, 786 } })
        EXPECT_EQ (dialogsizing::bodyCap ({ 0, 0, 1000, c.userHeight }), c.cap) << "user area " << c.userHeight << " px high";
}

TEST (DialogSizingRules, SavedSizeText)
{
    struct Case { const char* text; std::optional<juce::Point<int>> size; };
    // Two whole numbers above zero with one comma between them are accepted, with spaces around
    // them allowed. Everything else counts as no size. 99999999999 does not fit an int and must be
    // refused, not wrapped to some other number.
    const Case cases[] = {
        { "800,590", juce::Point<int> { 800, 590 } },
        { " 800 , 590 ", juce::Point<int> { 800, 590 } },
        { "800", std::nullopt },
        { "0,590", std::nullopt },
        { "800,0", std::nullopt },
        { "800,590,10", std::nullopt },
        { "-800,590", std::nullopt },
        { "800.5,590", std::nullopt },
        { "8e2,590", std::nullopt },
        { "abc,def", std::nullopt },
        { ",", std::nullopt },
        { "", std::nullopt },
        { "99999999999,590", std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ (dialogsizing::parseSavedSize (c.text), c.size) << "\"" << c.text << "\"";

    // What the dialog writes has to be readable by its own parser, or a remembered size would be
    // lost at the next opening.
    EXPECT_EQ (dialogsizing::parseSavedSize (dialogsizing::formatSavedSize ({ 1234, 567 })), (juce::Point<int> { 1234, 567 }));
}

TEST (DialogSizingRules, FittingIntoTheUserArea)
{
    // The right edge is at 1440 and the bottom edge at 25 + 875 = 900; the results below follow
    // from these.
    const Rectangle<int> area (0, 25, 1440, 875);
    EXPECT_EQ (dialogsizing::fitInto ({ -50, 0, 3000, 2000 }, area), area);
    // A rectangle that fits keeps its size and is only moved: x = 1440 - 400 = 1040 and y = 900 -
    // 300 = 600. Only one larger than the area, as in the line above, is shrunk.
    EXPECT_EQ (dialogsizing::fitInto ({ 1300, 800, 400, 300 }, area), Rectangle<int> (1040, 600, 400, 300));
    EXPECT_EQ (dialogsizing::fitInto ({ -20, 10, 400, 300 }, area), Rectangle<int> (0, 25, 400, 300));
    EXPECT_EQ (dialogsizing::fitInto ({ 100, 100, 400, 300 }, area), Rectangle<int> (100, 100, 400, 300));

    // Whole-pixel halves: an odd anchor and an odd size.
    EXPECT_EQ (dialogsizing::centredOn ({ 101, 100, 801, 601 }, { 481, 375 }), Rectangle<int> (261, 213, 481, 375));
}

//==============================================================================
// The dialog on a fixed screen

class DialogSizing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModernLookAndFeel::install (laf);
        // From here on the settings code has an application's copy to keep in step with the file,
        // so the tests can check both places after a change.
        sharedsettings::appCopy() = &appCopy;
    }
    void TearDown() override
    {
        // The pointer is global and appCopy belongs to the fixture, so it is cleared before the
        // fixture's members are destroyed.
        sharedsettings::appCopy() = nullptr;
        ModernLookAndFeel::uninstall (laf);
    }

    ModernLookAndFeel laf;
    // Declared before appCopy, whose initialiser uses the folder. Members are destroyed in
    // reverse, so the folder also outlasts the settings object that points into it.
    zorvatest::ScratchFolder scratch;
    sharedsettings::SettingsFile appCopy { scratch.folder.getChildFile ("app.settings"), juce::PropertiesFile::Options() };
};

// The window is 74 px higher than its body and 40 px wider than its content; a scroll bar takes
// another 14 px, so 480 leaves 440 or 426. Centring on (600, 450) gives x = 600 - 240 = 360 and y
// = 450 - 187 = 263 for 480 x 374. Placement comes last: on the short screen 120 + 74 = 194 px
// would be centred at y = 353 and is pushed up to 200 - 194 = 6.
TEST_F (DialogSizing, NaturalSize)
{
    struct Case
    {
        const char* what;
        Rectangle<int> userArea;
        int width, contentHeight;
        Rectangle<int> expectedBounds;
        int expectedContentWidth;
        bool scrolls;
    };
    // The main window is (100, 100, 1000, 700), its centre (600, 450).
    const Case cases[] = {
        { "fits: centred on the main window", { 0, 25, 1440, 875 }, 480, 300, { 360, 263, 480, 374 }, 440, false },
        { "tall content: the body is capped at 766 px and scrolls", { 0, 0, 1440, 900 }, 480, 2000, { 360, 30, 480, 840 }, 426, true },
        { "exactly the cap does not scroll", { 0, 0, 1440, 900 }, 480, 766, { 360, 30, 480, 840 }, 440, false },
        { "wider than the screen: 40 px narrower than the user area", { 0, 25, 1440, 875 }, 2000, 300, { 0, 263, 1400, 374 }, 1360, false },
        { "a short screen: the body is at least 120 px", { 0, 0, 1440, 200 }, 480, 300, { 360, 6, 480, 194 }, 426, true },
        { "pushed inside the user area", { 700, 0, 740, 900 }, 480, 300, { 700, 263, 480, 374 }, 440, false },
    };

    for (auto& c : cases)
    {
        // The whole display is the user area extended up to y = 0: (0, 25, 1440, 875) becomes (0,
        // 0, 1440, 900). In the last case, and on the short screen, the main window's centre lies
        // outside it, and the dialog still gets this display as the nearest one.
        FixedScreen screen ({ Display { c.userArea.withY (0).withHeight (c.userArea.getBottom()), c.userArea, true } });
        MainWindow window ({ 100, 100, 1000, 700 });
        Dialog dialog (&window);
        auto& content = dialog.open (std::make_unique<PlainContent> (c.contentHeight), c.width);

        EXPECT_EQ (dialog.modal.getUserArea(), c.userArea) << c.what;
        EXPECT_EQ (dialog.modal.getBounds(), c.expectedBounds) << c.what;
        EXPECT_EQ (content.getWidth(), c.expectedContentWidth) << c.what;
        EXPECT_EQ (content.getHeight(), c.contentHeight) << c.what << ": the content keeps its height";
        ASSERT_NE (bodyOf (dialog.modal), nullptr);
        EXPECT_EQ (bodyOf (dialog.modal)->getVerticalScrollBar().isVisible(), c.scrolls) << c.what;
        EXPECT_FALSE (dialog.modal.userSize().has_value()) << c.what;
    }
}

TEST_F (DialogSizing, WithoutAShowingMainWindowTheDialogCentresOnTheUserArea)
{
    FixedScreen screen ({ laptop });
    juce::Component hidden;
    // If this component were used for centring, its centre (150, 150) would push the dialog into
    // the top-left corner at (0, 25), far from the expected place.
    hidden.setBounds (0, 0, 300, 300);
    Dialog dialog (&hidden);
    dialog.open (std::make_unique<PlainContent> (300));
    // User area (0, 25, 1440, 875): centre (720, 462).
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (480, 275, 480, 374));
}

TEST_F (DialogSizing, FollowingTheContent)
{
    FixedScreen screen ({ laptop });
    MainWindow window ({ 100, 100, 1000, 700 });
    Dialog dialog (&window);
    auto& first = dialog.open (std::make_unique<PlainContent> (300));
    ASSERT_EQ (dialog.modal.getBounds(), Rectangle<int> (360, 263, 480, 374));

    // The content grows: the window keeps its horizontal centre and its top edge.
    first.setSize (first.getWidth(), 500);
    settle();
    // 500 + 74 = 574, and the bottom edge at 263 + 574 = 837 is still above 900, so nothing has to
    // move the window up.
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (360, 263, 480, 574));

    // The user moved the window; a new content of another width keeps its horizontal
    // centre (400 + 240) and top edge.
    dialog.modal.setTopLeftPosition (400, 120);
    settle();
    dialog.open (std::make_unique<PlainContent> (200), 400);
    // x = 640 - 200 = 440, and the height is 200 + 74 = 274. The main window's centre no longer
    // counts once the dialog is open and has been moved.
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (440, 120, 400, 274));

    // After a maximised content the next one is centred again.
    auto& big = dialog.open (std::make_unique<MaximisableContent> ("", juce::Point<int> { 600, 400 }), 640);
    dialog.modal.setMaximised (true);
    ASSERT_TRUE (dialog.modal.isMaximised());
    // The maximised window is 1420 px wide, 10 px less than the user area on each side, and the
    // content gets 40 px less than that.
    EXPECT_EQ (big.getBounds().getWidth(), 1380);
    dialog.open (std::make_unique<PlainContent> (300));
    EXPECT_FALSE (dialog.modal.isMaximised());
    // Keeping the horizontal centre of the maximised window, 720, would give x = 480. The expected
    // 360 shows that the place is worked out anew from the main window.
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (360, 263, 480, 374));
}

TEST_F (DialogSizing, SavedSizes)
{
    FixedScreen screen ({ laptop });
    MainWindow window ({ 100, 100, 1000, 700 });

    struct Case
    {
        const char* what;
        // Each case has a key of its own, so a size saved for one cannot reach the next.
        const char* key;
        const char* saved;
        // Smallest size of the content, not of the window: { 400, 300 } makes the window at least
        // 440 x 374.
        juce::Point<int> minimum;
        // Saved numbers are window sizes: 900 x 700 around (600, 450) starts at (150, 100). 3000 x
        // 2000 shrinks to the whole user area. A text that cannot be read counts as no saved size,
        // which leaves 840 x 664 at (180, 118).
        Rectangle<int> expectedBounds;
        bool restoreButton;
    };
    // The natural size of these contents is 800 x 590 in a dialog 840 wide: 840 x 664.
    const Case cases[] = {
        { "a saved size, centred on the main window", "sized.plain", "900,700", { 300, 200 }, { 150, 100, 900, 700 }, true },
        { "too big: clamped into the user area", "sized.huge", "3000,2000", { 300, 200 }, { 0, 25, 1440, 875 }, true },
        { "too small: raised to the content's minimum", "sized.tiny", "100,100", { 400, 300 }, { 380, 263, 440, 374 }, true },
        { "one number", "sized.one", "800", { 300, 200 }, { 180, 118, 840, 664 }, false },
        { "a zero", "sized.zero", "0,590", { 300, 200 }, { 180, 118, 840, 664 }, false },
        { "three numbers", "sized.three", "800,590,1", { 300, 200 }, { 180, 118, 840, 664 }, false },
        { "an empty text", "sized.empty", "", { 300, 200 }, { 180, 118, 840, 664 }, false },
    };

    for (auto& c : cases)
    {
        // Written before the dialog is opened, because the size is looked up on opening. The
        // content knows only the part of the key after "windowSize.".
        sharedsettings::setValue (juce::String ("windowSize.") + c.key, c.saved);
        Dialog dialog (&window);
        auto& content = dialog.open (std::make_unique<ResizableContent> (c.key, c.minimum, juce::Point<int> { 800, 590 }), 840);

        EXPECT_EQ (dialog.modal.getBounds(), c.expectedBounds) << c.what;
        EXPECT_EQ (dialog.modal.userSize().has_value(), c.restoreButton) << c.what;
        if (c.restoreButton)
        {
            // A user-sized content fills the body: (W - 40) x (H - 74), taller when its
            // minimum needs it.
            EXPECT_EQ (content.getWidth(), c.expectedBounds.getWidth() - 40) << c.what;
            // For 900 x 700 the content is 860 x 626. In the case raised to the minimum both terms
            // are the same: 374 - 74 = 300.
            EXPECT_EQ (content.getHeight(), juce::jmax (c.minimum.y, c.expectedBounds.getHeight() - 74)) << c.what;
        }
    }

    // Without a key nothing is looked up or kept.
    Dialog dialog (&window);
    dialog.open (std::make_unique<ResizableContent> ("", juce::Point<int> { 300, 200 }, juce::Point<int> { 800, 590 }), 840);
    EXPECT_FALSE (dialog.modal.userSize().has_value());
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (180, 118, 840, 664));
}

TEST_F (DialogSizing, ResizingIsRememberedAndRestoreForgetsIt)
{
    FixedScreen screen ({ laptop });
    MainWindow window ({ 100, 100, 1000, 700 });
    const juce::String key ("recordings.drag");

    {
        Dialog dialog (&window);
        auto& content = dialog.open (std::make_unique<ResizableContent> (key, juce::Point<int> { 300, 200 },
                                                                         juce::Point<int> { 500, 400 }), 540);
        const auto natural = dialog.modal.getBounds();
        // 400 + 74 = 474 px high, centred at (600 - 270, 450 - 237). The drag below starts from
        // these numbers.
        ASSERT_EQ (natural, Rectangle<int> (330, 213, 540, 474));

        // Drag the bottom-right corner of the border 60 px right and 40 px down.
        auto* border = findChild<juce::ResizableBorderComponent> (dialog.modal);
        ASSERT_NE (border, nullptr);
        ASSERT_TRUE (border->isVisible());
        // The mouse methods are called through the base class, where they are public; being
        // virtual, they still reach the border's own handling.
        auto& borderComponent = static_cast<juce::Component&> (*border);
        // Two pixels inside both edges, so the press takes hold of the right and the bottom edge
        // together and the top-left corner stays put.
        const juce::Point<int> corner { natural.getWidth() - 2, natural.getHeight() - 2 };
        // The press records the starting bounds and the edges being held, and the drag is measured
        // from it. This is why every event carries `corner` as the place where the button went
        // down.
        borderComponent.mouseDown (mouseAt (borderComponent, corner, corner));
        borderComponent.mouseDrag (mouseAt (borderComponent, corner + juce::Point<int> { 60, 40 }, corner, 1, true));
        borderComponent.mouseUp (mouseAt (borderComponent, corner + juce::Point<int> { 60, 40 }, corner, 1, true));
        settle();

        // 540 + 60 = 600 and 474 + 40 = 514, with the position unchanged.
        EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (330, 213, 600, 514));
        // The text holds the window's size, not the content's 560 x 440, and no position.
        EXPECT_EQ (savedValue ("windowSize." + key), "600,514");
        EXPECT_EQ (appCopy.getValue ("windowSize." + key), "600,514");
        EXPECT_EQ (content.getBounds().getWidth(), 560) << "the content fills the body";
        EXPECT_EQ (content.getBounds().getHeight(), 440);
        EXPECT_EQ (dialog.modal.userSize(), (juce::Point<int> { 600, 514 }));
    }

    // The next content of the same kind opens at that size, centred.
    {
        Dialog dialog (&window);
        auto& content = dialog.open (std::make_unique<ResizableContent> (key, juce::Point<int> { 300, 200 },
                                                                         juce::Point<int> { 500, 400 }), 540);
        // Only the size is remembered: the window is centred anew, at 600 - 300 = 300 and 450 -
        // 257 = 193, instead of opening at the old (330, 213).
        EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (300, 193, 600, 514));

        // The restore-size button sits left of the close button (no maximise button here).
        const int w = dialog.modal.getWidth();
        // Positions count from the card's right edge, so the press moves with the width: at 600 px
        // it lands on x = 544.
        pressAt (cardOf (dialog.modal), { w - 36 - 6 - 14, 19 });
        settle();

        EXPECT_EQ (content.restores, 1);
        EXPECT_FALSE (dialog.modal.userSize().has_value());
        EXPECT_TRUE (savedValue ("windowSize." + key).isEmpty()) << "forgotten in the settings file";
        // The entry stays in the application's copy and only its text is emptied, so the check
        // asks for the key and for the empty text separately.
        EXPECT_TRUE (appCopy.containsKey ("windowSize." + key));
        EXPECT_TRUE (appCopy.getValue ("windowSize." + key).isEmpty()) << "and in the application's copy";
        // Back to the natural size, keeping the horizontal centre (600) and the top edge.
        EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (330, 193, 540, 474));
        EXPECT_EQ (content.getBounds().getWidth(), 500);

        // Now there is no restore-size button: the same press starts a window drag instead.
        pressAt (cardOf (dialog.modal), { dialog.modal.getWidth() - 36 - 6 - 14, 19 });
        settle();
        EXPECT_EQ (content.restores, 1);
    }

    Dialog dialog (&window);
    dialog.open (std::make_unique<ResizableContent> (key, juce::Point<int> { 300, 200 }, juce::Point<int> { 500, 400 }), 540);
    // y is 213 again and not the 193 the last window kept: with the size forgotten, a new dialog
    // starts from the natural size and centres it.
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (330, 213, 540, 474));
}

TEST_F (DialogSizing, MaximisedStateIsRememberedPerKey)
{
    FixedScreen screen ({ laptop });
    MainWindow window ({ 100, 100, 1000, 700 });
    const juce::String key ("takeEditor.maximiseTest");
    // The user area (0, 25, 1440, 875) less 10 px on every side.
    const Rectangle<int> maximised (10, 35, 1420, 855);

    Dialog dialog (&window);
    // The two keys belong to separate memories: `key` is the one found under "maximised." below.
    auto& first = dialog.open (std::make_unique<ResizableMaximisableContent> ("takeEditor.pitchTest", key,
                                                                              juce::Point<int> { 700, 500 }), 740);
    const auto natural = dialog.modal.getBounds();
    EXPECT_EQ (natural, Rectangle<int> (230, 163, 740, 574));
    ASSERT_TRUE (findChild<juce::ResizableBorderComponent> (dialog.modal)->isVisible());

    dialog.modal.setMaximised (true);
    EXPECT_TRUE (dialog.modal.isMaximised());
    EXPECT_EQ (dialog.modal.getBounds(), maximised);
    // 1420 - 40 = 1380 and, for the height, 855 - 74 = 781.
    EXPECT_EQ (first.getBounds().getWidth(), 1380);
    EXPECT_EQ (first.getBounds().getHeight(), 781);
    EXPECT_FALSE (findChild<juce::ResizableBorderComponent> (dialog.modal)->isVisible()) << "no resizing while maximised";
    EXPECT_EQ (savedValue ("maximised." + key), "1");
    EXPECT_EQ (appCopy.getValue ("maximised." + key), "1");

    // The next content of that kind opens maximised.
    dialog.modal.close();
    // The same dialog is opened again after closing, and the maximised state comes from the saved
    // "1". This is a new content, so its count of restores starts from zero.
    auto& second = dialog.open (std::make_unique<ResizableMaximisableContent> ("takeEditor.pitchTest", key,
                                                                               juce::Point<int> { 700, 500 }), 740);
    EXPECT_TRUE (dialog.modal.isMaximised());
    EXPECT_EQ (dialog.modal.getBounds(), maximised);

    // Leaving it: the content goes back to its own size and the window is centred again.
    dialog.modal.setMaximised (false);
    EXPECT_EQ (second.restores, 1);
    EXPECT_EQ (dialog.modal.getBounds(), natural);
    // Leaving the state writes "0" over the old value, so the next content with this key opens at
    // its own size.
    EXPECT_EQ (savedValue ("maximised." + key), "0");

    // A content that cannot be maximised never is, and writes nothing.
    dialog.open (std::make_unique<ResizableContent> ("plain.maximiseTest", juce::Point<int> { 300, 200 },
                                                     juce::Point<int> { 400, 300 }));
    dialog.modal.setMaximised (true);
    EXPECT_FALSE (dialog.modal.isMaximised());
    // No width was given to open(), so the dialog has its default width of 480.
    EXPECT_EQ (dialog.modal.getWidth(), 480);
}

TEST_F (DialogSizing, TheDialogOpensOnTheMainWindowsDisplay)
{
    // The left display is the main one and the main window will stand on the right one, so the two
    // ways of choosing a display give different answers. Their user areas also differ in height,
    // 770 and 1040.
    const Display left { { 0, 0, 1280, 800 }, { 0, 0, 1280, 770 }, true };
    const Display right { { 1280, 0, 1920, 1080 }, { 1280, 0, 1920, 1040 }, false };
    FixedScreen screen ({ left, right });

    {
        // Its centre is (1900, 400), which lies on the right display.
        MainWindow window ({ 1500, 100, 800, 600 });
        Dialog dialog (&window);
        dialog.open (std::make_unique<PlainContent> (2000));
        EXPECT_EQ (dialog.modal.getUserArea(), right.userArea);
        // Body cap of a 1040 px high area: 786.
        EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (1660, 0, 480, 860));
    }

    // No main window: the dialog belongs on the main display.
    Dialog dialog;
    // Asked before anything is opened, when the dialog has no window of its own to go by.
    EXPECT_EQ (dialog.modal.getUserArea(), left.userArea);
    dialog.open (std::make_unique<PlainContent> (300));
    // Centred on the left user area, whose centre is (640, 385): 640 - 240 = 400 and 385 - 187 =
    // 198.
    EXPECT_EQ (dialog.modal.getBounds(), Rectangle<int> (400, 198, 480, 374));
    // Once on the desktop it stays with the display it is on.
    EXPECT_EQ (dialog.modal.getUserArea(), left.userArea);
}
