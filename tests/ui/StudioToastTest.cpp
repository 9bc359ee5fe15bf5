// Toasts: which window shows them (also when shown from another thread), their size and
// place, their fade in and out on a stepped clock, their default titles and colours, and
// dismissal by a click.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/I18n.h"
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include "WindowTestKit.h"
#include <memory>
#include <thread>

using windowtestkit::settle;
using windowtestkit::settleUntil;
using Type = StudioToast::Type;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const juce::Colour paper { 0xff405060 };
const juce::Rectangle<int> wide { 0, 0, 800, 300 };

// The toast as a host paints it over a flat background.
juce::Image painted (juce::Component* host, juce::Rectangle<int> area = wide)
{
    // Larger than `wide`, so paint that spills over its right or lower edge is caught too. The
    // software image type keeps the pixels independent of the platform's native images.
    juce::Image image (juce::Image::ARGB, 900, 320, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (paper);
    // Painting also tells StudioToast where the card lies: handleMouseDown gets no area, so tests
    // paint before they press.
    StudioToast::paint (g, area, host);
    return image;
}

int difference (juce::Colour a, juce::Colour b)
{
    // Adds the distances of the three channels, 0 to 765, and leaves alpha out: from `paper` to
    // black it is 64 + 80 + 96 = 240.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

bool anythingDrawn (const juce::Image& image)
{
    // Looking at every second row and column reads a quarter of the pixels, and a card of at least
    // 280 x 46 cannot slip through.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (image.getPixelAt (x, y) != paper)
                return true;
    return false;
}

int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// How strongly the card shows at a point of its plain right part.
int cardStrength (const juce::Image& image) { return difference (image.getPixelAt (500, 50), paper); }
} // namespace

class StudioToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModernLookAndFeel::install (laf);
        mainWindow.addAndMakeVisible (insideMain);
        otherWindow.addAndMakeVisible (insideOther);
        insideMain.setBounds (10, 10, 50, 50);
        insideOther.setBounds (10, 10, 50, 50);
        StudioToast::setMainWindow (&mainWindow);
    }

    void TearDown() override
    {
        // The toast lives in StudioToast's static state, not in the fixture, so it has to be over
        // before the next test. The language and theme are global too and go back to a fixed
        // start.
        clock.advance (100000.0);   // whatever is still shown expires
        EXPECT_FALSE (StudioToast::hasActiveToast());
        StudioToast::setMainWindow (nullptr);
        ModernLookAndFeel::uninstall (laf);
        i18n::setLanguage (i18n::en, false);
        theme::setTheme (theme::obsidian, false);
    }

    // Shows a toast and lets it reach its steady look.
    void showSteady (Type type, const juce::String& title, const juce::String& body = {}, juce::Component* anchor = nullptr)
    {
        StudioToast::show (type, title, body, 3600, anchor);
        // 1000 ms is past the fade-in and, with 3600 ms asked for, well before the fade-out that
        // begins 200 ms from the end.
        clock.advance (1000.0);
    }

    // True when a fresh toast, painted into `area`, takes a press at `point`.
    bool takesPress (juce::Rectangle<int> area, const juce::String& title, const juce::String& body, juce::Point<int> point)
    {
        // A new toast for each press, because a press that hits starts the fade-out and a fading
        // card takes no further ones.
        showSteady (Type::info, title, body);
        painted (nullptr, area);
        return StudioToast::handleMouseDown (point, nullptr);
    }

    void expectCard (juce::Rectangle<int> area, const juce::String& title, const juce::String& body,
                     juce::Rectangle<int> card, const char* what)
    {
        // Right and bottom are exclusive. For { 260, 14, 280, 46 } the last point is (539, 59); it
        // and (260, 14) must hit, while (259, 14), (260, 13), (540, 59) and (539, 60), each one
        // pixel past an edge, must miss.
        const auto last = card.getBottomRight() - juce::Point<int> (1, 1);
        EXPECT_TRUE (takesPress (area, title, body, card.getTopLeft())) << what;
        EXPECT_TRUE (takesPress (area, title, body, last)) << what;
        EXPECT_FALSE (takesPress (area, title, body, card.getTopLeft() - juce::Point<int> (1, 0))) << what;
        EXPECT_FALSE (takesPress (area, title, body, card.getTopLeft() - juce::Point<int> (0, 1))) << what;
        EXPECT_FALSE (takesPress (area, title, body, last + juce::Point<int> (1, 0))) << what;
        EXPECT_FALSE (takesPress (area, title, body, last + juce::Point<int> (0, 1))) << what;
    }

    ModernLookAndFeel laf;
    windowtestkit::SteppedClock clock;
    windowtestkit::TestWindow mainWindow { { 50, 50, 800, 300 } };
    windowtestkit::TestWindow otherWindow { { 100, 400, 600, 300 } };
    juce::Component insideMain, insideOther;
};

TEST_F (StudioToastTest, BelongsToItsAnchorsWindowOrTheMainWindow)
{
    auto deleted = std::make_unique<juce::Component>();
    otherWindow.addAndMakeVisible (*deleted);
    juce::Component hidden;
    otherWindow.addChildComponent (hidden);

    struct Case { const char* what; juce::Component* anchor; bool deleteAnchor; bool inMain; };
    const Case cases[] = {
        { "no anchor", nullptr, false, true },
        { "anchored in the main window", &insideMain, false, true },
        { "anchored in another window", &insideOther, false, false },
        { "the other window itself", &otherWindow, false, false },
        { "anchor hidden", &hidden, false, true },
        { "anchor deleted", deleted.get(), true, true },
    };
    for (auto& c : cases)
    {
        showSteady (Type::success, "Saved", {}, c.anchor);
        // The anchor goes after the toast is shown but before it is painted, so painting must cope
        // with an anchor that no longer exists. `c.anchor` is not read again after this.
        if (c.deleteAnchor)
            deleted.reset();

        // A null host and any component of the main window stand for the main window.
        for (auto* host : { (juce::Component*) nullptr, (juce::Component*) &mainWindow, &insideMain })
            EXPECT_EQ (anythingDrawn (painted (host)), c.inMain) << c.what;
        for (auto* host : { (juce::Component*) &otherWindow, &insideOther })
            EXPECT_EQ (anythingDrawn (painted (host)), ! c.inMain) << c.what;

        // Presses count only from a host of the toast's window.
        auto* wrongHost = c.inMain ? (juce::Component*) &otherWindow : nullptr;
        auto* rightHost = c.inMain ? nullptr : (juce::Component*) &otherWindow;
        // Painted for the right host again, since the last picture above was for the other window.
        // The press that must fail comes first, because the one that hits starts the fade-out.
        painted (rightHost);
        EXPECT_FALSE (StudioToast::handleMouseDown ({ 400, 30 }, wrongHost)) << c.what;
        EXPECT_TRUE (StudioToast::handleMouseDown ({ 400, 30 }, rightHost)) << c.what;
    }

    // Without a main window, toasts of the main window are painted by nobody.
    StudioToast::setMainWindow (nullptr);
    showSteady (Type::info, "Nobody sees this");
    EXPECT_FALSE (anythingDrawn (painted (nullptr)));
    EXPECT_FALSE (anythingDrawn (painted (&mainWindow)));
    EXPECT_FALSE (anythingDrawn (painted (&otherWindow)));
    EXPECT_TRUE (StudioToast::hasActiveToast()) << "it still runs its course";
}

TEST_F (StudioToastTest, ShownFromAnotherThreadRepaintsItsOwnWindow)
{
    int otherPaints = 0, mainPaints = 0;
    otherWindow.onPaint = [&] (juce::Graphics& g) {
        ++otherPaints;
        StudioToast::paint (g, otherWindow.getLocalBounds(), &otherWindow);
    };
    mainWindow.onPaint = [&] (juce::Graphics& g) {
        ++mainPaints;
        StudioToast::paint (g, mainWindow.getLocalBounds(), nullptr);
    };
    settle (100);

    const int before = otherPaints;
    std::thread worker ([this] { StudioToast::show (Type::warning, {}, "Disk almost full", 3600, &insideOther); });
    worker.join();
    EXPECT_TRUE (StudioToast::hasActiveToast());

    // The repainter, started on the message thread, keeps the other window painting.
    clock.advance (1000.0);
    // Asks for at least three more paints: one alone could come from a single repaint, three need
    // the repainter running.
    ASSERT_TRUE (settleUntil ([&] { return otherPaints > before + 2; })) << "the other window was not repainted";
    EXPECT_TRUE (anythingDrawn (painted (&otherWindow)));
    EXPECT_FALSE (anythingDrawn (painted (nullptr)));

    // Once the toast is over, the window is painted clean once more and the repainter stops.
    clock.advance (5000.0);
    settle (150);
    EXPECT_FALSE (StudioToast::hasActiveToast());
    const int settled = otherPaints;
    settle (200);
    EXPECT_EQ (otherPaints, settled) << "the repainter kept running";
    (void) mainPaints;
}

TEST_F (StudioToastTest, ToastWithoutAnAnchorFromAnotherThreadGoesToTheMainWindow)
{
    std::thread worker ([] { StudioToast::show (Type::error, "Device lost", {}); });
    worker.join();
    // No messages are handled in between: painted() calls paint directly, so the toast must
    // already be known when show() returns on the worker.
    clock.advance (1000.0);
    EXPECT_TRUE (anythingDrawn (painted (nullptr)));
    EXPECT_FALSE (anythingDrawn (painted (&otherWindow)));
}

TEST_F (StudioToastTest, SizeAndPlace)
{
    const auto longTitle = juce::String::repeatedString ("Recording saved ", 12);
    // Centred: (800 - 280) / 2 = 260. The next area has an offset, which is added: 50 + 260 = 310
    // and 30 + 14 = 44.
    expectCard (wide, "A", {}, { 260, 14, 280, 46 }, "one letter: 280 x 46, centred, 14 px down");
    expectCard ({ 50, 30, 800, 250 }, "A", {}, { 310, 44, 280, 46 }, "an area that does not start at the origin");
    // The card keeps its least width of 280 here, so (200 - 280) / 2 = -40 and it sticks out 40 px
    // on both sides.
    expectCard ({ 0, 0, 200, 300 }, "A", {}, { -40, 14, 280, 46 }, "an area narrower than the card");
    // The width stops at the smaller of 612 and the area, less 32: 612 - 32 = 580 here, centred at
    // (2000 - 580) / 2 = 710, and 400 - 32 = 368 in the next, which leaves 16 on each side.
    expectCard ({ 0, 0, 2000, 300 }, longTitle, {}, { 710, 14, 580, 46 }, "a long title: at most 612 - 32 wide");
    expectCard ({ 0, 0, 400, 300 }, longTitle, {}, { 16, 14, 368, 46 }, "a long title in a 400 px area");
    expectCard (wide, "A", "Short body", { 260, 14, 280, 60 }, "a one-line body: 42 + 18 high");

    // A long body widens the card to its limit, wraps, and makes the card taller.
    const auto longBody = juce::String::repeatedString ("The take was kept in your recordings folder. ", 6);
    // At the limit of 580 the card starts at (800 - 580) / 2 = 110 and ends with 689, so the four
    // presses sit on both sides of its edges.
    EXPECT_TRUE (takesPress (wide, "A", longBody, { 110, 30 }));
    EXPECT_FALSE (takesPress (wide, "A", longBody, { 109, 30 }));
    EXPECT_TRUE (takesPress (wide, "A", longBody, { 689, 30 }));
    EXPECT_FALSE (takesPress (wide, "A", longBody, { 690, 30 }));
    // y = 74 is the first row below a card with a one-line body (14 + 60), so a hit shows that the
    // wrapped text made it taller.
    EXPECT_TRUE (takesPress (wide, "A", longBody, { 400, 14 + 60 }));
}

TEST_F (StudioToastTest, FadesInHoldsAndFadesOut)
{
    StudioToast::show (Type::info, "Fading", {});
    EXPECT_FALSE (anythingDrawn (painted (nullptr))) << "not yet faded in";

    clock.advance (60.0);
    const int early = cardStrength (painted (nullptr));
    clock.advance (940.0);
    const int steady = cardStrength (painted (nullptr));
    EXPECT_GT (early, 0);
    EXPECT_LT (early, steady);

    // 60 + 940 + 2500 = 3500; the fade-out takes the last 200 ms, from 3400 to 3600.
    clock.advance (2500.0);   // 3500 ms: half way through the fade-out
    const int fading = cardStrength (painted (nullptr));
    EXPECT_GT (fading, 0);
    EXPECT_LT (fading, steady);
    EXPECT_TRUE (StudioToast::hasActiveToast());

    clock.advance (100.0);   // 3600 ms: over
    EXPECT_FALSE (anythingDrawn (painted (nullptr)));
    EXPECT_FALSE (StudioToast::hasActiveToast());
}

TEST_F (StudioToastTest, Duration)
{
    // Durations below 1200 ms, zero and negative ones included, are raised to 1200; longer ones
    // are kept.
    struct Case { int asked, lasts; };
    for (auto c : { Case { 500, 1200 }, Case { 0, 1200 }, Case { -40, 1200 }, Case { 1200, 1200 }, Case { 5000, 5000 } })
    {
        StudioToast::show (Type::info, "Timed", {}, c.asked);
        // One step to 1 ms before the end, one onto it: asked for 500, the toast is still there at
        // 1199 and gone at 1200. This also leaves none for the next round.
        clock.advance (c.lasts - 1);
        EXPECT_TRUE (StudioToast::hasActiveToast()) << c.asked;
        clock.advance (1.0);
        EXPECT_FALSE (StudioToast::hasActiveToast()) << c.asked;
    }

    StudioToast::show (Type::info, "Default", {});
    clock.advance (3599.0);
    EXPECT_TRUE (StudioToast::hasActiveToast());
    clock.advance (1.0);
    EXPECT_FALSE (StudioToast::hasActiveToast());
}

TEST_F (StudioToastTest, SecondToastReplacesTheFirstAndFadesInAgain)
{
    showSteady (Type::error, "First");
    StudioToast::show (Type::success, "Second", {});
    EXPECT_FALSE (anythingDrawn (painted (nullptr))) << "the first one vanished, the second starts transparent";
    clock.advance (1000.0);
    const auto replaced = painted (nullptr);

    // Ends the second toast so the same one can be shown with nothing before it; equal pictures at
    // the same age prove that the first left no trace.
    clock.advance (100000.0);
    showSteady (Type::success, "Second");
    EXPECT_EQ (pixelsThatDiffer (replaced, painted (nullptr)), 0);
}

TEST_F (StudioToastTest, DefaultTitlesAndColours)
{
    // `type` is an int so that values outside the four known ones, such as 9 and -1, can be tried.
    // Each picture comes from a new toast at 1000 ms, so age makes no difference between two of
    // them.
    auto image = [this] (int type, const juce::String& title) {
        showSteady ((Type) type, title);
        return painted (nullptr);
    };

    for (auto language : { i18n::en, i18n::vi })
    {
        i18n::setLanguage (language, false);
        const bool vi = language == i18n::vi;
        struct Case { int type; const char* english; const char* vietnamese; };
        const Case cases[] = {
            { 0, "Notice", "Thông báo hệ thống" },
            { 1, "Done", "Thành công" },
            { 2, "Heads up", "Chú ý" },
            { 3, "Couldn't do that", "Chưa thể thực hiện" },
            { 9, "Notice", "Thông báo hệ thống" },
            { -1, "Notice", "Thông báo hệ thống" },
        };
        // A default title is not read but compared: the toast without a title must look exactly
        // like one given the expected words.
        for (auto& c : cases)
            EXPECT_EQ (pixelsThatDiffer (image (c.type, {}), image (c.type, vi ? utf8 (c.vietnamese) : juce::String (c.english))), 0)
                << "type " << c.type << (vi ? " (vi)" : " (en)");
    }

    // Unknown types look like info; each known type has its own colour and icon.
    EXPECT_EQ (pixelsThatDiffer (image (7, "Same"), image (0, "Same")), 0);
    // Runs through the six pairs of the four types. The title is the same in both, so the
    // difference comes from colour and icon, and the threshold of 100 asks for more than a few
    // stray pixels.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT (pixelsThatDiffer (image (a, "Same"), image (b, "Same")), 100) << a << " / " << b;
}

TEST_F (StudioToastTest, LightThemesLendTheToastTheirDarkPair)
{
    for (auto id : theme::all())
    {
        const auto& preset = theme::presetFor (id);
        if (preset.palette.dark)
            continue;
        theme::setTheme (id, false);
        showSteady (Type::warning, "Theme");
        const auto light = painted (nullptr);
        theme::setTheme (preset.pair, false);
        showSteady (Type::warning, "Theme");
        EXPECT_EQ (pixelsThatDiffer (light, painted (nullptr)), 0) << preset.key;
    }
}

TEST_F (StudioToastTest, ClickDismissesWithAShortFadeOut)
{
    EXPECT_FALSE (StudioToast::handleMouseDown ({ 400, 30 }, nullptr)) << "no toast";

    showSteady (Type::info, "Click me");
    painted (nullptr);
    EXPECT_FALSE (StudioToast::handleMouseDown ({ 400, 100 }, nullptr)) << "below the card";
    EXPECT_TRUE (StudioToast::hasActiveToast());

    // A hit does not remove the toast at once: it starts a 200 ms fade-out, so the toast is still
    // active here and after the first 100 ms, and gone after the second.
    EXPECT_TRUE (StudioToast::handleMouseDown ({ 400, 30 }, nullptr));
    EXPECT_TRUE (StudioToast::hasActiveToast());

    clock.advance (100.0);
    const auto fading = painted (nullptr);
    EXPECT_TRUE (anythingDrawn (fading));
    EXPECT_FALSE (StudioToast::handleMouseDown ({ 400, 30 }, nullptr)) << "a fading card takes no presses";

    clock.advance (100.0);
    EXPECT_FALSE (StudioToast::hasActiveToast());
    EXPECT_FALSE (anythingDrawn (painted (nullptr)));

    // A click on a card painted a while ago, in the toast's last moments, never makes it last longer.
    StudioToast::show (Type::info, "Short", {}, 1200);
    clock.advance (900.0);
    painted (nullptr);
    // Age 1150, with the card painted at 900. A full fade-out would end at 1350, but the toast's
    // own end at 1200 still holds, so 50 ms more finish it.
    clock.advance (250.0);
    EXPECT_TRUE (StudioToast::handleMouseDown ({ 400, 30 }, nullptr));
    clock.advance (50.0);
    EXPECT_FALSE (StudioToast::hasActiveToast());
}

TEST_F (StudioToastTest, DismissEndsItAtOnceInEveryWindowAndANewOneShowsAgain)
{
    int otherPaints = 0;
    otherWindow.onPaint = [&] (juce::Graphics& g) {
        ++otherPaints;
        StudioToast::paint (g, otherWindow.getLocalBounds(), &otherWindow);
    };
    StudioToast::dismiss();   // with none shown: nothing happens
    EXPECT_FALSE (StudioToast::hasActiveToast());

    struct Case { const char* what; juce::Component* anchor; juce::Component* host; };
    for (const auto& c : { Case { "in the main window", nullptr, nullptr }, Case { "in another window", &insideOther, &otherWindow } })
    {
        showSteady (Type::success, "Scoring on", {}, c.anchor);
        ASSERT_TRUE (anythingDrawn (painted (c.host))) << c.what;

        // painted() does not add to this count, since it calls paint without the window, so a
        // later rise is a real repaint.
        const int before = otherPaints;
        // Unlike a click, which fades for 200 ms, this ends the toast with no clock step.
        StudioToast::dismiss();
        EXPECT_FALSE (StudioToast::hasActiveToast()) << c.what;
        EXPECT_TRUE (StudioToast::activeTitle().isEmpty()) << c.what;
        EXPECT_FALSE (anythingDrawn (painted (c.host))) << c.what << ": no fade-out";
        EXPECT_FALSE (StudioToast::handleMouseDown ({ 400, 30 }, c.host)) << c.what << ": the press goes to the window";
        if (c.anchor != nullptr)
        {
            // Its own window is painted once more without the card, and the repainter stops.
            ASSERT_TRUE (settleUntil ([&] { return otherPaints > before; })) << c.what;
            const int settled = otherPaints;
            settle (200);
            EXPECT_EQ (otherPaints, settled) << c.what << ": the repainter kept running";
        }
    }

    showSteady (Type::info, "Next");
    EXPECT_EQ (StudioToast::activeTitle(), "Next");
    EXPECT_TRUE (anythingDrawn (painted (nullptr)));
}
