// The score hub's windows: the floating score card (sizes, staying on screen, the
// count-up and count-down, clicks and drags) and the score window (its address, its
// place when reopened, its end).
#include <gtest/gtest.h>
#include "editor/EditorFixture.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokePanelFixture.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreHub.h"
#include "karaoke/ScoreWindows.h"
#include "ui/ModernLookAndFeel.h"

using karaokescore::FloatingScoreWindow;
using karaokescore::ScoreHub;

namespace
{
// Builds a mouse event by hand, so that the card's handlers can be called without a real pointer.
// Both points are relative to the component; downAt is where the press began, which a drag
// measures its distance from. No button or modifier key is reported as held.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::Point<int> downAt, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt.toFloat(), now, 1, dragged);
}

// A card on its own, without a hub. Tests set its callbacks, move its clock through "now" and call
// its timer by hand, so nothing depends on real time. The host, the session and the card are
// declared in that order because each one refers to those before it.
struct CardFixture : testing::Test
{
    CardFixture()
    {
        session.demo = false;
        card.clockMs = [this] { return now; };
    }

    // A valid result with the given total and grade. The best combo is fixed because no test here
    // depends on it.
    vocaldsp::SingScore::Result result (float total, int grade)
    {
        vocaldsp::SingScore::Result r;
        r.valid = true;
        r.total = total;
        r.grade = grade;
        r.bestCombo = 7;
        return r;
    }

    // Paints the card once, so that its click regions are current.
    void paintOnce()
    {
        juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
        juce::Graphics g (image);
        card.paint (g);
    }

    edtest::FreshSettings fresh;
    CalvaneAudioProcessor processor;
    std::unique_ptr<KaraokeHost> host = makeKaraokeHost (processor);
    ModernLookAndFeel lookAndFeel;
    karaokescore::ScoreSession session { *host };
    FloatingScoreWindow card { lookAndFeel, session, *host };
    double now = 500000.0;
};
}

// The live card is 340 by 124. In result mode it is 400 wide and its height grows with the remark
// from 172 to at most 234, which leaves 62 pixels for the text.
TEST_F (CardFixture, LiveAndResultSizesFollowTheRemark)
{
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 340, 124));
    EXPECT_TRUE (card.isAlwaysOnTop());

    struct Case
    {
        const char* what;
        juce::String remark;
        int low, high;
    };
    const Case cases[] = {
        { "no remark", {}, 172, 172 },
        { "one line", "Great!", 172 + 10, 172 + 30 },
        { "a remark far longer than the box", juce::String::repeatedString ("La la la, hat hay qua! ", 40), 234, 234 },
    };
    for (const auto& c : cases)
    {
        // The cases share one card. Each one leaves result mode at its end, so the next starts
        // again from the live size. The top left corner must stay put through both changes of
        // size.
        card.setTopLeftPosition (200, 150);
        card.showResult (result (84.2f, 2), c.remark, now);
        EXPECT_TRUE (card.showingResult) << c.what;
        EXPECT_EQ (card.getWidth(), 400) << c.what;
        EXPECT_EQ (card.getHeight(), card.resultHeight()) << c.what;
        EXPECT_GE (card.resultHeight(), c.low) << c.what;
        EXPECT_LE (card.resultHeight(), c.high) << c.what;
        EXPECT_EQ (card.getPosition(), juce::Point<int> (200, 150)) << c.what;
        paintOnce();   // the long remark is clipped to its box, not painted past it

        int closed = 0;
        card.onResultClosed = [&closed] { ++closed; };
        card.leaveResult();
        EXPECT_EQ (closed, 1);
        EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (200, 150, 340, 124)) << c.what;
    }
}

// The value shown is the total times 1 - (1 - t)^3, where t is the time divided by 900 ms and held
// between 0 and 1. At 450 ms, 84.2 times 0.875 is 73.675, shown as 74. A time before the start
// gives 0, and from 900 ms on the number stands still.
TEST_F (CardFixture, TheTotalCountsUpAndSettlesOnTheRoundedScore)
{
    struct Case
    {
        float total;
        double ms;
        int shown;
    };
    const Case cases[] = {
        { 84.2f, -50.0, 0 },  { 84.2f, 0.0, 0 },     { 84.2f, 450.0, 74 },  // 1 - 0.5^3 = 0.875 of the way
        { 84.2f, 900.0, 84 }, { 84.2f, 5000.0, 84 }, { 84.5f, 900.0, 84 },  // halves go to the even number
        { 85.5f, 900.0, 86 }, { 100.0f, 900.0, 100 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FloatingScoreWindow::countUpValue (c.total, c.ms), c.shown) << c.total << " after " << c.ms << " ms";
}

// Each axis is corrected by itself, and only when the card crosses the edge of the usable area. A
// card that hangs 170 pixels over the right edge moves left until 8 pixels are free and keeps its
// height on the screen. One that is too wide for the area is also narrowed, to the area's width
// less 16.
TEST_F (CardFixture, KeepOnScreenPullsTheCardEightPixelsInside)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    const auto user = display->userArea;
    struct Case
    {
        const char* what;
        juce::Rectangle<int> before, after;
    };
    const Case cases[] = {
        { "inside stays", { user.getX() + 100, user.getY() + 100, 340, 124 }, { user.getX() + 100, user.getY() + 100, 340, 124 } },
        { "half off the right edge", { user.getRight() - 170, user.getY() + 50, 340, 124 },
          { user.getRight() - 8 - 340, user.getY() + 50, 340, 124 } },
        { "off the top left corner", { user.getX() - 100, user.getY() - 60, 340, 124 }, { user.getX() + 8, user.getY() + 8, 340, 124 } },
        { "below the bottom", { user.getX() + 10, user.getBottom() - 20, 400, 200 },
          { user.getX() + 10, user.getBottom() - 8 - 200, 400, 200 } },
        { "wider than the area", { user.getX(), user.getY() + 10, user.getWidth() + 300, 124 },
          { user.getX() + 8, user.getY() + 10, user.getWidth() - 16, 124 } },
    };
    for (const auto& c : cases)
    {
        card.setBounds (c.before);
        card.keepOnScreen();
        EXPECT_EQ (card.getBounds(), c.after) << c.what;
    }
}

// The count-down starts at 20 s and loses 0.05 s with each timer call, so the first 100 calls
// leave 15 s.
TEST_F (CardFixture, TheCountDownPausesUnderThePointerAndEndsTheResultOnce)
{
    card.setBounds (100, 100, 340, 124);
    int closed = 0;
    card.onResultClosed = [&closed] { ++closed; };
    card.showResult (result (91.0f, 3), "Hay!", now);

    for (int i = 0; i < 100; ++i)
        card.timerCallback();
    EXPECT_NEAR (card.resultSecondsLeft, 15.0, 1e-6);

    card.mouseMove (mouseAt (card, { 30, 30 }, { 30, 30 }));
    // These 300 calls are worth exactly the 15 s that are left. Without the pause the result would
    // end here.
    for (int i = 0; i < 300; ++i)
        card.timerCallback();
    EXPECT_NEAR (card.resultSecondsLeft, 15.0, 1e-6) << "paused while the pointer is on the card";
    EXPECT_TRUE (card.showingResult);

    card.mouseExit (mouseAt (card, { 500, 500 }, { 500, 500 }));
    // 299 calls take off 14.95 s, so the one after them is the call that ends the result.
    for (int i = 0; i < 299; ++i)
        card.timerCallback();
    EXPECT_TRUE (card.showingResult) << "0.05 s left";
    EXPECT_EQ (closed, 0);
    card.timerCallback();
    EXPECT_FALSE (card.showingResult) << "20 s of pointer-away time in all";
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (100, 100, 340, 124));
    // The timer may go on after the result has ended, but the closed callback must not run a
    // second time.
    for (int i = 0; i < 50; ++i)
        card.timerCallback();
    EXPECT_EQ (closed, 1);
}

// Where the press lands decides what follows until the release: on a region from the last paint it
// runs that region's action, anywhere else it starts a drag of the card.
TEST_F (CardFixture, APressOnAButtonNeverDragsTheCard)
{
    card.setBounds (300, 200, 340, 124);
    card.showResult (result (91.0f, 3), "Hay!", now);
    paintOnce();
    int shared = 0, remarks = 0, closes = 0;
    std::vector<juce::Point<int>> moves;
    card.onShare = [&shared] { ++shared; };
    card.onAnotherRemark = [&remarks] { ++remarks; };
    card.onClose = [&closes] { ++closes; };
    card.onMoved = [&moves] (juce::Point<int> p) { moves.push_back (p); };

    // The share button: the first button of the bottom row.
    ASSERT_GE (card.hits.size(), 3u);
    // The regions are kept in a fixed order in result mode: the close box first, then share, then
    // another remark.
    const auto share = card.hits[1].area;
    const auto start = card.getBounds();
    const auto press = share.getCentre();
    card.mouseDown (mouseAt (card, press, press));
    // The pointer leaves the button and travels far enough to move the card, had the press not
    // belonged to the button. The action still runs only once.
    card.mouseDrag (mouseAt (card, press + juce::Point<int> (120, 60), press, true));
    card.mouseUp (mouseAt (card, press + juce::Point<int> (120, 60), press, true));
    EXPECT_EQ (shared, 1);
    EXPECT_EQ (card.getBounds(), start) << "a press on a button does not move the card";
    EXPECT_TRUE (moves.empty());

    // A press on the card itself drags it, and the new place is handed on.
    const juce::Point<int> plain (200, 40);
    card.mouseDown (mouseAt (card, plain, plain));
    card.mouseDrag (mouseAt (card, plain + juce::Point<int> (-50, 30), plain, true));
    card.mouseUp (mouseAt (card, plain + juce::Point<int> (-50, 30), plain, true));
    EXPECT_EQ (card.getPosition(), start.getPosition() + juce::Point<int> (-50, 30));
    // The new place is reported once for the whole drag, and it is the place where the card ended
    // up.
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0], card.getPosition());
    EXPECT_EQ (shared + remarks, 1);

    // The close box leaves result mode and closes.
    paintOnce();
    // The area is copied out because the press changes the card's mode, while the list of regions
    // belongs to the last paint. No release follows: the press alone closes the card.
    const auto closeBox = card.hits[0].area;
    card.mouseDown (mouseAt (card, closeBox.getCentre(), closeBox.getCentre()));
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (card.showingResult);
    EXPECT_EQ (card.getWidth(), 340);
}

TEST_F (CardFixture, ShoutsShowForFiveSecondsAndPaintInBothModes)
{
    card.setSize (340, 124);
    card.songTitle = "Song at 20:15";
    card.shoutKind = "perfect";
    card.shoutLabel = "Perfect";
    card.shoutText = "Hay qua!";
    card.shoutAtMs = now;
    // Painting is exercised at every age of the shout and in both modes: no region may
    // fall outside the card.
    for (const double age : { 0.0, 3.9, 4.5, 5.0, 9.0 })
    {
        now = card.shoutAtMs + age * 1000.0;
        paintOnce();
        for (const auto& hit : card.hits)
            EXPECT_TRUE (card.getLocalBounds().contains (hit.area)) << age;
    }
    card.showResult (result (100.0f, 5), {}, now);
    paintOnce();
    for (const auto& hit : card.hits)
        EXPECT_TRUE (card.getLocalBounds().contains (hit.area));
    EXPECT_EQ (card.hits.size(), 3u) << "close, share, another remark";
}

//==============================================================================
namespace
{
// A hub with a running overlay server, whose score windows get recording pages. Each page made is
// noted in "pages", so a test can count how often the window was opened and read the address it
// was given.
struct PopoutFixture : testing::Test
{
    PopoutFixture()
    {
        previous = karaokescore::ScorePopoutWindow::pageViewFactory();
        karaokescore::ScorePopoutWindow::pageViewFactory() = [this]
        {
            auto view = std::make_unique<karaoketest::RecordingPage>();
            pages.push_back (view.get());
            return std::unique_ptr<karaoke::PageView> (std::move (view));
        };
        hub.demo = false;
        hub.toast = [] (auto&&...) {};
        for (int attempt = 0; attempt < 50 && ! processor.getScoreOverlayServer().isListening(); ++attempt)
        {
            auto s = processor.getScoreSettings();
            // A base from 20000 to 27999 is drawn until the server listens. The tests assert that
            // it does, as the loop gives up after 50 attempts.
            s.overlayPort = 20000 + juce::Random::getSystemRandom().nextInt (8000);
            processor.setScoreSettings (s);
            hub.ensureOverlay (nullptr);
        }
    }

    ~PopoutFixture() override
    {
        // The factory captures this fixture and is shared by the whole process, so it must be put
        // back before the fixture goes.
        karaokescore::ScorePopoutWindow::pageViewFactory() = previous;
    }

    // The first address the newest page was sent to. The windows own the pages and this list only
    // points at them, so call it only while the newest window is open.
    juce::String url() const { return pages.empty() ? juce::String() : pages.back()->urls[0]; }

    edtest::FreshSettings fresh;
    edtest::ScopedDataHome dataHome;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel lookAndFeel;
    juce::Component mainWindow;
    std::function<std::unique_ptr<karaoke::PageView>()> previous;
    std::vector<karaoketest::RecordingPage*> pages;
    ScoreHub hub { makeKaraokeHost (processor), lookAndFeel, mainWindow };
};
}

// The window's address is fixed when it opens, so a new background or theme is shown by opening
// another window with another page. The number of pages counts these openings.
TEST_F (PopoutFixture, TheScoreWindowShowsTheThemePageOnItsBackground)
{
    ASSERT_TRUE (processor.getScoreOverlayServer().isListening());
    const auto themes = karaoke::ScoreOverlayServer::themes();
    ASSERT_GE (themes.size(), 2u);

    hub.overlayMenu (630, nullptr);
    ASSERT_NE (hub.popoutWindow, nullptr);
    EXPECT_TRUE (hub.popoutWindow->isVisible());
    EXPECT_EQ (hub.popoutWindow->getName(), "Zorva score window");
    EXPECT_EQ (url(), processor.getScoreOverlayServer().themeUrl ("zorva") + "?bg=0b1020");
    // The page's component is itself the window's content, without a wrapper around it.
    EXPECT_EQ (hub.popoutWindow->getContentComponent(), &pages.back()->component());

    hub.menuResult (640, nullptr);
    EXPECT_EQ (pages.size(), 2u) << "the background change reopens the window";
    EXPECT_EQ (url(), processor.getScoreOverlayServer().themeUrl ("zorva") + "?bg=green");

    hub.menuResult (701, nullptr);
    EXPECT_EQ (url(), processor.getScoreOverlayServer().themeUrl (themes[1].id) + "?bg=green");

    hub.overlayMenu (630, nullptr);
    EXPECT_TRUE (hub.popoutWindow == nullptr) << "the item closes an open window";
}

TEST_F (PopoutFixture, AReopenedWindowKeepsItsPlaceAndAClosedOneGoesAfterTheClick)
{
    ASSERT_TRUE (processor.getScoreOverlayServer().isListening());
    hub.openScoreWindow();
    ASSERT_NE (hub.popoutWindow, nullptr);
    EXPECT_EQ (hub.popoutWindow->getWidth(), 1024);
    EXPECT_EQ (hub.popoutWindow->getHeight(), 576);

    const juce::Rectangle<int> moved (140, 120, 800, 450);
    hub.popoutWindow->setBounds (moved);
    // Copied before the theme change, because the window that holds this callback is replaced by
    // it.
    const auto oldClose = hub.popoutWindow->onClose;
    hub.menuResult (700, nullptr);   // a theme change reopens the window
    ASSERT_NE (hub.popoutWindow, nullptr);
    EXPECT_EQ (hub.popoutWindow->getBounds(), moved);

    // The old window's late close leaves the new one alone.
    oldClose();
    zorvatest::pumpMessages (100);
    ASSERT_NE (hub.popoutWindow, nullptr);

    // The window must not be deleted while its own button handler is still running. The handler
    // only asks for the close, and the hub lets go of the window once the message loop gets to it.
    hub.popoutWindow->closeButtonPressed();
    EXPECT_NE (hub.popoutWindow, nullptr) << "not inside its own click";
    EXPECT_TRUE (karaoketest::waitFor ([this] { return hub.popoutWindow == nullptr; }, 20000));

    // Stopping the server closes the window; without a server nothing opens.
    hub.openScoreWindow();
    ASSERT_NE (hub.popoutWindow, nullptr);
    hub.overlayMenu (600, nullptr);
    EXPECT_TRUE (hub.popoutWindow == nullptr);
    // Opening the window directly does not start a server, unlike item 630, which tries to start
    // one first.
    hub.openScoreWindow();
    EXPECT_TRUE (hub.popoutWindow == nullptr);
}
