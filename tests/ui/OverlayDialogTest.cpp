// The in-window overlay dialog: where its card and content go, how it fades in, and every
// way it goes away (the user, the caller, the host being deleted).
#include <functional>
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/ModalBackdrop.h"
#include "ui/OverlayDialog.h"
#include "DrawingProbe.h"
#include "WindowTestKit.h"
#include <memory>

using windowtestkit::settle;
using windowtestkit::Watched;

namespace
{
// A host painted in one flat colour, so the blurred picture of it is that colour too.
struct FlatHost : public juce::Component
{
    explicit FlatHost (int w, int h) { setSize (w, h); }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour { 0xff3080c0 };
};
} // namespace

class OverlayDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    juce::Component::SafePointer<OverlayDialog> open (juce::Component& host, std::unique_ptr<juce::Component> content,
                                                      int width = 480)
    {
        return OverlayDialog::show (host, laf, "Rename", StudioIcons::pencil, std::move (content), width,
                                    [this] { ++closedByUser; });
    }

    ModernLookAndFeel laf;
    windowtestkit::SteppedClock clock;
    int closedByUser = 0;
};

TEST_F (OverlayDialogTest, CardAndContentPlacement)
{
    struct Case { const char* what; int hostW, hostH, width, contentH; juce::Rectangle<int> content; };
    const Case cases[] = {
        // card 480 wide, 174 high, centred; the content 20 px in and 54 px down
        { "wide host", 800, 600, 480, 100, { 180, 267, 440, 100 } },
        // card min(300 - 32, 480) = 268, content 228
        { "narrow host", 300, 400, 480, 100, { 36, 167, 228, 100 } },
        // card 98 and content 100: the content sticks out 22 px past the card's right edge
        { "very narrow host", 130, 400, 480, 100, { 36, 167, 100, 100 } },
        // a content taller than the host pushes the card past the top and bottom
        { "short host", 800, 200, 480, 300, { 180, -33, 440, 300 } },
    };
    for (auto& c : cases)
    {
        FlatHost host (c.hostW, c.hostH);
        bool deleted = false;
        auto* content = new Watched (deleted, 999, c.contentH);
        auto dialog = open (host, std::unique_ptr<juce::Component> (content), c.width);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getBounds(), host.getLocalBounds()) << c.what;
        EXPECT_EQ (content->getBounds(), c.content) << c.what;
        EXPECT_EQ (content->getParentComponent(), dialog.getComponent()) << c.what;
        dialog->close();
        settle();
        EXPECT_TRUE (deleted) << c.what;
    }
}

TEST_F (OverlayDialogTest, FollowsTheHostAndTheContent)
{
    FlatHost host (800, 600);
    bool deleted = false;
    auto* content = new Watched (deleted, 100, 100);
    auto dialog = open (host, std::unique_ptr<juce::Component> (content));
    ASSERT_EQ (content->getBounds(), juce::Rectangle<int> (180, 267, 440, 100));

    // A content that grows re-centres the card vertically.
    content->setSize (440, 150);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (180, 242, 440, 150));

    // The host's size is followed; its moves are not.
    host.setSize (1000, 600);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 1000, 600));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (280, 242, 440, 150));
    host.setSize (300, 600);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (36, 242, 228, 150));
    host.setTopLeftPosition (50, 70);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 300, 600));

    dialog->close();
    settle();
}

TEST_F (OverlayDialogTest, FadesInOver150Milliseconds)
{
    FlatHost host (400, 300);
    bool deleted = false;
    auto dialog = open (host, std::make_unique<Watched> (deleted));
    EXPECT_EQ (dialog->getAlpha(), 0.0f);

    settle();   // the clock stands still: the dialog stays transparent, its timer running
    EXPECT_EQ (dialog->getAlpha(), 0.0f);
    EXPECT_TRUE (dialog->isTimerRunning());

    // The fade follows the clock at the dialog's next timer tick, which a busy machine
    // may delay: wait for the tick, then judge the value the clock gives.
    auto settleUntil = [] (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 300 && ! condition(); ++i)
            settle (10);
    };
    clock.advance (75.0);
    settleUntil ([&] { return dialog->getAlpha() > 0.0f; });
    EXPECT_NEAR (dialog->getAlpha(), 128.0f / 255.0f, 0.5f / 255.0f);

    clock.advance (75.0);
    settleUntil ([&] { return ! dialog->isTimerRunning(); });
    EXPECT_EQ (dialog->getAlpha(), 1.0f);
    EXPECT_FALSE (dialog->isTimerRunning());

    dialog->close();
    settle();
}

TEST_F (OverlayDialogTest, PaintsTheBlurredHostUnderATintAndTheCard)
{
    for (bool dark : { true, false })
    {
        laf.setPalette (theme::factoryPalette (dark));
        FlatHost host (400, 300);
        bool deleted = false;
        auto dialog = open (host, std::make_unique<Watched> (deleted, 100, 60));
        clock.advance (150.0);
        for (int i = 0; i < 300 && dialog->getAlpha() < 1.0f; ++i)
            settle (10);
        ASSERT_EQ (dialog->getAlpha(), 1.0f);

        const auto picture = host.createComponentSnapshot (host.getLocalBounds());
        const auto& p = laf.getPalette();
        EXPECT_COLOUR_NEAR (picture.getPixelAt (3, 3), drawingprobe::over (host.colour, ModalBackdrop::tint (dark)))
            << (dark ? "dark" : "light");
        // Card 368 x 134 at (16, 83): its body below the 38 px title bar, left of the
        // content (which paints nothing), and the title bar right of the title.
        EXPECT_COLOUR_NEAR (picture.getPixelAt (26, 83 + 60), p.sectionBg) << (dark ? "dark" : "light");
        EXPECT_COLOUR_NEAR (picture.getPixelAt (300, 83 + 8), p.sidebarBg) << (dark ? "dark" : "light");

        dialog->close();
        settle();
    }
}

TEST_F (OverlayDialogTest, UserClosesWithEscapeTheCloseButtonOrAClickOutsideTheCard)
{
    // Card 480 x 134 at (160, 133) in a 800 x 400 window; close button at (604, 139, 28, 26).
    const juce::Point<int> titleBar { 300, 150 }, closeButton { 618, 152 }, outside { 40, 40 }, content { 400, 210 };

    using Dialog = juce::Component::SafePointer<OverlayDialog>;
    struct Case { const char* what; std::function<void (windowtestkit::TestWindow&, Dialog&)> act; bool closes; };
    const Case cases[] = {
        { "Escape", [] (auto& w, Dialog& d) { w.key (juce::KeyPress (juce::KeyPress::escapeKey), d); }, true },
        { "Escape with Ctrl",
          [] (auto& w, Dialog& d) { w.key (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), d); },
          false },
        { "close button", [&] (auto& w, Dialog&) { w.click (closeButton); }, true },
        { "click outside the card", [&] (auto& w, Dialog&) { w.click (outside); }, true },
        { "click on the card", [&] (auto& w, Dialog&) { w.click (titleBar); }, false },
        { "click on the content", [&] (auto& w, Dialog&) { w.click (content); }, false },
        { "press on the card, release outside", [&] (auto& w, Dialog&) { w.press (titleBar); w.release (outside); }, true },
        { "press outside, release on the card", [&] (auto& w, Dialog&) { w.press (outside); w.release (titleBar); }, false },
    };
    for (auto& c : cases)
    {
        closedByUser = 0;
        windowtestkit::TestWindow window ({ 100, 100, 800, 400 });
        bool deleted = false;
        auto dialog = open (window, std::make_unique<Watched> (deleted, 100, 60));
        settle();
        c.act (window, dialog);
        settle();
        EXPECT_EQ (closedByUser, c.closes ? 1 : 0) << c.what;
        EXPECT_EQ (dialog == nullptr, c.closes) << c.what;
        EXPECT_EQ (deleted, c.closes) << c.what;
        if (dialog != nullptr)
        {
            // Every key that reaches the dialog is used up there.
            EXPECT_TRUE (dialog->keyPressed (juce::KeyPress ('x'))) << c.what;
            dialog->close();
            settle();
        }
    }
}

TEST_F (OverlayDialogTest, OnCloseRunsOnceAndNeverForTheCaller)
{
    FlatHost host (400, 300);
    bool deleted = false;

    // Escape, then a programmatic close: the handler ran once, for Escape.
    auto dialog = open (host, std::make_unique<Watched> (deleted));
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog->isVisible());
    dialog->close();
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    settle();
    EXPECT_EQ (closedByUser, 1);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (deleted);

    // The caller's close hides at once, deletes at the next turn of the message loop and
    // runs no handler.
    closedByUser = 0;
    deleted = false;
    dialog = open (host, std::make_unique<Watched> (deleted));
    dialog->close();
    EXPECT_FALSE (dialog->isVisible());
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (deleted);
    settle();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (closedByUser, 0);
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

TEST_F (OverlayDialogTest, HandlerMayDeleteTheHost)
{
    auto host = std::make_unique<FlatHost> (400, 300);
    bool deleted = false;
    auto dialog = OverlayDialog::show (*host, laf, "Rename", StudioIcons::pencil, std::make_unique<Watched> (deleted), 480,
                                       [&] { host.reset(); });
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (host, nullptr);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (deleted);
    settle();
}

TEST_F (OverlayDialogTest, DeletingTheHostDeletesTheDialogWithoutTheHandler)
{
    for (bool afterClose : { false, true })
    {
        closedByUser = 0;
        auto host = std::make_unique<windowtestkit::TestWindow> (juce::Rectangle<int> (100, 100, 500, 400));
        bool deleted = false;
        auto dialog = open (*host, std::make_unique<Watched> (deleted));
        if (afterClose)
            dialog->close();   // its deletion is still queued when the host goes
        host.reset();
        EXPECT_EQ (dialog, nullptr);
        EXPECT_TRUE (deleted);
        settle();
        EXPECT_EQ (closedByUser, 0);
    }
}

TEST_F (OverlayDialogTest, HostWithoutSizeGetsTheTintAlone)
{
    FlatHost host (0, 0);
    bool deleted = false;
    auto dialog = open (host, std::make_unique<Watched> (deleted));
    ASSERT_NE (dialog, nullptr);
    host.setSize (300, 200);   // grows later: the tint covers it, no picture was taken
    clock.advance (150.0);
    for (int i = 0; i < 300 && dialog->getAlpha() < 1.0f; ++i)
        settle (10);
    const auto picture = host.createComponentSnapshot (host.getLocalBounds());
    EXPECT_COLOUR_NEAR (picture.getPixelAt (3, 3), drawingprobe::over (host.colour, ModalBackdrop::tint (true)));
    dialog->close();
    settle();
    EXPECT_TRUE (deleted);
}

TEST_F (OverlayDialogTest, ContentDeletedByItsOwnCodeIsNotDeletedAgain)
{
    FlatHost host (400, 300);
    bool deleted = false;
    auto* content = new Watched (deleted);
    auto dialog = open (host, std::unique_ptr<juce::Component> (content));
    delete content;
    ASSERT_TRUE (deleted);
    host.setSize (500, 300);   // lays out without a content
    dialog->close();
    settle();
    EXPECT_EQ (dialog, nullptr);
}
