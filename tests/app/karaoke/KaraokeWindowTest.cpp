/*
 * Tests where the karaoke window opens, how its header lays out and how it closes. Placement is
 * checked as plain geometry on made-up displays, while the other tests call a real window's
 * handlers directly and look into its content, pills and close question. The page's video id
 * decides whether a close request asks first. Flags on the shared processor feed the status pill,
 * and closing clears one of them.
 */
#include "../../karaoke/KaraokePanelFixture.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/ScorePill.h"
#include "karaoke/KaraokeHost.h"
#include "ui/Theme.h"

using namespace karaoketest;

namespace
{
juce::Displays::Display display (juce::Rectangle<int> total, juce::Rectangle<int> user, bool main = false)
{
    juce::Displays::Display d;
    d.totalArea = total;
    d.userArea = user;
    d.isMain = main;
    return d;
}
}

TEST (KaraokeWindowPlacement, OpensCentredOnTheAnchorsDisplay)
{
    struct Case { juce::Rectangle<int> user; juce::Point<int> anchor; juce::Rectangle<int> expected; };
    // The window is 1440 by 960, or smaller where the user area leaves less than 20 pixels on each
    // side: 1280 by 800 gives 1240 by 760. It is centred on the anchor, then pushed inside the
    // user area. In the last case the left edge 1900 - 720 = 1180 becomes 1920 - 1440 = 480, and
    // the top 1070 - 480 = 590 becomes 1080 - 960 = 120.
    const Case cases[] = {
        { { 0, 0, 1280, 800 }, { 640, 400 }, { 20, 20, 1240, 760 } },
        { { 0, 0, 2560, 1440 }, { 1280, 720 }, { 560, 240, 1440, 960 } },
        { { 0, 0, 1024, 700 }, { 512, 350 }, { 20, 20, 984, 660 } },
        { { 0, 30, 1920, 1050 }, { 100, 100 }, { 0, 30, 1440, 960 } },           // kept inside the user area
        { { 0, 30, 1920, 1050 }, { 1900, 1070 }, { 480, 120, 1440, 960 } },
    };
    for (const auto& c : cases)
    {
        // The full display runs from y 0 to the bottom of the user area, so { 0, 30, 1920, 1050 }
        // gives 1920 by 1080 with 30 pixels reserved at the top.
        juce::Array<juce::Displays::Display> displays { display (c.user.withY (0).withHeight (c.user.getBottom()), c.user, true) };
        EXPECT_EQ (KaraokeWindow::placement (c.anchor, displays), c.expected) << c.user.toString();
    }

    // An anchor outside every display goes to the display whose centre is nearest.
    juce::Array<juce::Displays::Display> two { display ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, true),
                                               display ({ 1920, 0, 1280, 800 }, { 1920, 0, 1280, 800 }) };
    EXPECT_EQ (KaraokeWindow::displayFor ({ 3500, 400 }, two), &two.getReference (1));
    EXPECT_EQ (KaraokeWindow::displayFor ({ 100, 2000 }, two), &two.getReference (0));
    // Centred on the anchor, the left edge would be 3500 - 620 = 2880; it moves to 3200 - 1240 =
    // 1960 to end at the display's edge.
    EXPECT_EQ (KaraokeWindow::placement ({ 3500, 400 }, two), juce::Rectangle<int> (1960, 20, 1240, 760));
    // With no displays the result is null, so a caller has to check it.
    EXPECT_EQ (KaraokeWindow::displayFor ({ 0, 0 }, {}), nullptr);
}

// Gives each test a window 1440 by 960 over the inherited processor; the pixel positions in the
// header test rest on that width.
struct WindowFixture : PanelFixture
{
    WindowFixture()
    {
        window = std::make_unique<KaraokeWindow> (makeKaraokeHost (processor), lookAndFeel);
        window->setSize (1440, 960);
    }
    ~WindowFixture() override { window.reset(); }

    std::unique_ptr<KaraokeWindow> window;
};

TEST_F (WindowFixture, HeaderButtonsAndPills)
{
    auto& w = *window;
    EXPECT_EQ (w.getName(), "Zorva Studio - " + TRANS ("Sing Karaoke"));
    // Buttons are placed from the right edge in a row 218 pixels wide, which the pill positions
    // below also count from; -1 means no button there.
    EXPECT_EQ (w.buttonAt ({ 1440 - 36 + 5, 10 }), (int) KaraokeWindow::close);
    EXPECT_EQ (w.buttonAt ({ 1440 - 218 + 5, 10 }), (int) KaraokeWindow::mainWindow);
    EXPECT_EQ (w.buttonAt ({ 600, 10 }), -1);
    EXPECT_EQ (w.content->getBounds(), juce::Rectangle<int> (0, 38, 1440, 922));

    // The status pill from the page's and the processor's flags.
    const auto& p = lookAndFeel.getPalette();
    // An ad outranks the other states, and the feed flag then only adds the muted note. Without an
    // ad, the feed flag wins even when transposing is unavailable; with neither, the transpose
    // flag picks between the system audio texts.
    struct Case { bool ad, feed, transpose; const char* text; juce::Colour dot; };
    const Case cases[] = {
        { true, false, true, "Ad", p.accentAmber },
        { true, true, true, "Ad - Muted", p.accentAmber },
        { false, false, false, "System audio - Direct", p.textMuted },
        { false, false, true, "System audio", p.accentGreen },
        { false, true, false, "Zorva player", p.accentGreen },
    };
    for (const auto& c : cases)
    {
        w.content->pageAd = c.ad;
        processor.karaokeWindow.store (c.feed);
        processor.transposeAvailable.store (c.transpose);
        w.content->updateStatus();
        EXPECT_EQ (w.statusPill->text, TRANS (c.text));
        EXPECT_EQ (w.statusPill->dotColour, c.dot);
        EXPECT_FALSE (w.statusPill->getTooltip().isEmpty());
        EXPECT_TRUE (w.statusPill->isVisible());
        EXPECT_EQ (w.statusPill->getWidth(), KaraokeWindow::statusPillWidth (w.statusPill->text));
        EXPECT_EQ (w.statusPill->getRight(), 1440 - 218 - 14);
        EXPECT_EQ (w.scorePill->getRight(), w.statusPill->getX() - 10);
    }
    processor.karaokeWindow.store (false);

    // Narrow windows hide the pills where they would reach the title.
    w.setSize (700, 960);
    // The button row now starts at 482. The status pill shows while its left edge is at 301 or
    // more, so it may be up to 482 - 14 - 301 = 167 wide; the score pill's limit is 261.
    const int m = 700 - 218;
    EXPECT_EQ (w.statusPill->isVisible(), m - KaraokeWindow::statusPillWidth (w.statusPill->text) - 14 >= 301);
    EXPECT_EQ (w.scorePill->isVisible(), w.scorePill->getX() >= 261);
    // An empty text hides the status pill, and the score pill takes its place, ending at 482 - 14
    // = 468.
    w.statusPill->text = {};
    w.layoutStatus();
    EXPECT_FALSE (w.statusPill->isVisible());
    EXPECT_EQ (w.scorePill->getRight(), m - 4 - 10);
}

TEST_F (WindowFixture, ClosingWithoutAVideoClosesAtOnce)
{
    auto& w = *window;
    int closed = 0;
    w.onClose = [&] { ++closed; };
    processor.karaokeWindow.store (true);
    w.setVisible (true);
    // The page has no video id, so nothing is asked: the callback, the hiding and the cleared flag
    // are all done when this returns.
    w.requestClose();
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (processor.karaokeWindow.load());
    EXPECT_EQ (w.closeConfirm, nullptr);

    // The side panel button flips the option and marks the library for saving.
    const bool hidden = w.content->library.page.sideHidden;
    // A made-up left press goes straight to the handler. The press alone flips the option, without
    // a release, even on the hidden window.
    w.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), w.buttonBounds (KaraokeWindow::panel).getCentre().toFloat(),
                                   juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &w, &w, juce::Time::getCurrentTime(),
                                   w.buttonBounds (KaraokeWindow::panel).getCentre().toFloat(), juce::Time::getCurrentTime(), 1, false));
    EXPECT_NE (w.content->library.page.sideHidden, hidden);
    EXPECT_TRUE (w.content->libraryChanged);
}

TEST_F (WindowFixture, TheWindowManagersCloseRequestActsAsTheCloseButton)
{
    auto& w = *window;
    int closed = 0;
    w.onClose = [&] { ++closed; };
    w.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    w.setVisible (true);
    auto* peer = w.getPeer();
    ASSERT_NE (peer, nullptr);

    // With a video showing, the request asks first; keeping the window changes nothing.
    w.content->pageVideoId = "abc";
    // JUCE hands this to the component's userTriedToCloseWindow, the same path a request from the
    // window manager takes.
    peer->handleUserClosingWindow();
    ASSERT_NE (w.closeConfirm, nullptr);
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (closed, 0);
    w.closeConfirm->finish (false);
    // The message loop runs before the check, so that a removal posted as a message has happened
    // by then.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (w.closeConfirm, nullptr);
    EXPECT_TRUE (w.isVisible());

    // Without one the window closes at once.
    w.content->pageVideoId = {};
    peer->handleUserClosingWindow();
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (w.closeConfirm, nullptr);

    // Escape outside full screen is left to whoever handles it next.
    EXPECT_FALSE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (PanelFixture, CloseQuestionAnswersOnceByKeyOrClick)
{
    struct Case { int key; juce::Point<int> click; bool expected; };
    for (const auto& c : { Case { juce::KeyPress::returnKey, {}, true }, Case { juce::KeyPress::escapeKey, {}, false },
                           Case { 0, { 5, 5 }, false } })
    {
        std::vector<bool> answers;
        KaraokeWindow::CloseConfirm confirm (lookAndFeel, [&] (bool close) { answers.push_back (close); });
        confirm.setSize (1000, 700);
        juce::Image image (juce::Image::ARGB, 1000, 700, true);
        {
            juce::Graphics g (image);
            confirm.paint (g);
        }
        EXPECT_FALSE (confirm.cardRect.isEmpty());
        EXPECT_EQ (confirm.cardRect.getWidth(), 440);
        if (c.key != 0)
        {
            // The answer keys count only without modifiers; with Shift held the key is left for
            // others to handle.
            EXPECT_FALSE (confirm.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys::shiftModifier, 0)));
            EXPECT_TRUE (confirm.keyPressed (juce::KeyPress (c.key)));
        }
        else
        {
            // A press on the card's empty part does nothing; outside it answers keep.
            confirm.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), confirm.cardRect.getPosition().toFloat() + juce::Point<float> (5, 5),
                                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &confirm, &confirm, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
            EXPECT_FALSE (confirm.finished);
            confirm.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), c.click.toFloat(), juce::ModifierKeys::leftButtonModifier,
                                                 1.0f, 0, 0, 0, 0, &confirm, &confirm, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
        }
        confirm.finish (true);   // a second answer is ignored
        // Running the message loop before counting means a second answer that arrives late would
        // be caught as well.
        zorvatest::pumpMessages (50);
        ASSERT_EQ (answers.size(), 1u);
        EXPECT_EQ (answers[0], c.expected);
    }
}
