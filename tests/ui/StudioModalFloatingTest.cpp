// The app dialog's window across focus changes: it floats above the main window while
// the program is in front, and keeps its native window throughout.
#include "DialogFixtures.h"
#include "WindowTestKit.h"
#include "support/OwnDisplayFirst.h"
#include "support/PrivateDisplay.h"
#include <X11/Xlib.h>

using namespace dialogtest;

namespace
{
// The focus belongs to the whole display: a test beside this one that closes its focused
// window sends the focus back to the root, and X then tells the window under the pointer
// (this test's main window) that it has it. On a display of its own, only this test moves
// the focus. It lives as long as the process: JUCE keeps its connection to the display it
// first used until it shuts down, and a display gone before would end the process.
bool onOwnDisplay()
{
    static const x11test::OwnDisplay display ("1920x1080x24");
    return display.server.name().isNotEmpty();
}

// Run whole, the program moves to that server before its first test when a dialog window
// test is to run (support/OwnDisplayFirst.h).
[[maybe_unused]] auto* const ownDisplayFirst = ::testing::AddGlobalTestEnvironment (
    new x11test::OwnDisplayFirst ({ "DialogWindow" }, [] { onOwnDisplay(); }));
}

// The display comes before the windows, which open on it.
class DialogWindow : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    const bool ownDisplay = onOwnDisplay();
    ModernLookAndFeel laf;
    FixedScreen screen { { laptop } };
    MainWindow window { { 100, 100, 1000, 700 } };
};

namespace
{
// The child of the root that holds the window: the window itself, or the frame a window
// manager put around it.
Window topLevelOf (Display* display, Window window)
{
    for (;;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

// True when `upper` is stacked above `lower` among the root's children.
bool stackedAbove (Display* display, Window upper, Window lower)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;
    int upperIndex = -1, lowerIndex = -1;
    for (unsigned int i = 0; i < count; ++i)   // bottom to top
    {
        if (children[i] == upper)
            upperIndex = (int) i;
        if (children[i] == lower)
            lowerIndex = (int) i;
    }
    if (children != nullptr)
        XFree (children);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}
}

// The dialog floats while the program is in front and not while another program is;
// only the state of its window changes, never the window itself.
TEST_F (DialogWindow, FocusChangesKeepTheWindowAndItStaysAboveTheMainWindow)
{
    auto* other = XOpenDisplay (nullptr);
    if (other == nullptr)
        GTEST_SKIP() << "no X display";
    const auto elsewhere = XCreateSimpleWindow (other, DefaultRootWindow (other), 1500, 900, 100, 100, 0, 0, 0);
    XMapWindow (other, elsewhere);
    XSync (other, False);

    Dialog dialog (&window);
    dialog.open (std::make_unique<PlainContent> (200));
    if (! windowtestkit::settleUntil ([] { return juce::Process::isForegroundProcess(); }))
        GTEST_SKIP() << "the program did not get the input focus on this display";
    settle (300);   // the dialog's timer follows the focus four times a second

    auto* peer = dialog.modal.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto dialogWindow = (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle());
    const auto mainWindow = (Window) reinterpret_cast<std::uintptr_t> (window.getPeer()->getNativeHandle());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // Another program's window takes the focus.
        XSetInputFocus (other, elsewhere, RevertToParent, CurrentTime);
        XSync (other, False);
        const bool left = windowtestkit::settleUntil ([] { return ! juce::Process::isForegroundProcess(); });
        settle (400);
        ASSERT_NE (dialog.modal.getPeer(), nullptr);
        EXPECT_EQ ((Window) reinterpret_cast<std::uintptr_t> (dialog.modal.getPeer()->getNativeHandle()), dialogWindow);
        EXPECT_TRUE (left && ! juce::Process::isForegroundProcess()) << "the other program keeps the focus";

        // The user comes back through the main window, which comes to the front.
        window.toFront (true);
        ASSERT_TRUE (windowtestkit::settleUntil ([] { return juce::Process::isForegroundProcess(); }));
        settle (400);
        ASSERT_NE (dialog.modal.getPeer(), nullptr);
        EXPECT_EQ ((Window) reinterpret_cast<std::uintptr_t> (dialog.modal.getPeer()->getNativeHandle()), dialogWindow);
        EXPECT_TRUE (windowtestkit::settleUntil ([&] {
            return stackedAbove (other, topLevelOf (other, dialogWindow), topLevelOf (other, mainWindow));
        })) << "the dialog floats above the main window again";
    }

    XDestroyWindow (other, elsewhere);
    XCloseDisplay (other);
}
