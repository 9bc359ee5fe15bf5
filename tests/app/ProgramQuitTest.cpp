// The real program under the test display, driven as a user would with the keyboard and
// the mouse (XTest): Ctrl+Q asks over the blurred window, "Stay" keeps it running, and
// Ctrl+Q then "Quit" ends it with its state saved.
#include <gtest/gtest.h>
#include "core/Paths.h"
#include "support/TestHome.h"
#include "ProgramInput.h"
#include <csignal>
#include <cstdlib>
#include <optional>

using zorvatest::RunningApp;
using zorvatest::settingsIn;
using zorvatest::waitFor;

namespace
{
using Input = zorvatest::ProgramInput;

// Ctrl+Q into the window: the pointer over it and the keyboard focus on it, as after the
// user clicked it.
void controlQ (Input& input, unsigned long window)
{
    auto* display = input.display;
    const auto area = input.bounds (window);
    XTestFakeMotionEvent (display, -1, area.getCentreX(), area.getBottom() - 12, CurrentTime);
    XSetInputFocus (display, (Window) window, RevertToParent, CurrentTime);
    XSync (display, False);
    juce::Thread::sleep (150);
    const auto control = XKeysymToKeycode (display, XK_Control_L), q = XKeysymToKeycode (display, XK_q);
    XTestFakeKeyEvent (display, control, True, CurrentTime);
    XTestFakeKeyEvent (display, q, True, CurrentTime);
    XSync (display, False);
    juce::Thread::sleep (40);
    XTestFakeKeyEvent (display, q, False, CurrentTime);
    XTestFakeKeyEvent (display, control, False, CurrentTime);
    XSync (display, False);
}

// The red confirm button of a danger question: the rows of the picture with a long run of
// the red accent, and their extent.
std::optional<juce::Rectangle<int>> redButtonIn (const juce::Image& picture)
{
    juce::Rectangle<int> found;
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        int count = 0, left = picture.getWidth(), right = -1;
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            if (c.getRed() > 170 && c.getGreen() < 110 && c.getBlue() < 120)
            {
                ++count;
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        }
        if (count >= 40)
            found = found.isEmpty() ? juce::Rectangle<int> (left, y, right - left + 1, 1)
                                    : found.getUnion ({ left, y, right - left + 1, 1 });
    }
    if (found.getHeight() < 12)
        return std::nullopt;
    return found;
}

// With ZORVA_SCREENSHOT_DIR set, a picture of the whole screen goes there.
void screenshot (const char* name)
{
    const char* folder = std::getenv ("ZORVA_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    Input shot;
    juce::FileOutputStream out (juce::File (folder).getChildFile (name));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (shot.picture ((unsigned long) DefaultRootWindow (shot.display)), out);
}

// The mean brightness of the picture.
float brightness (const juce::Image& picture)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4, ++n)
            sum += picture.getPixelAt (x, y).getPerceivedBrightness();
    return n > 0 ? (float) (sum / n) : 0.0f;
}
}

TEST (ProgramQuit, ControlQAsksStayKeepsItRunningQuitSavesAndEnds)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::DesktopWindows desktop;
    Input input;
    ASSERT_TRUE (desktop.isOpen() && input.display != nullptr);
    if (! input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";

    zorvatest::ScratchFolder scratch;
    zorvatest::writeEnglishSettings (scratch.folder);
    RunningApp app (scratch.folder, scratch.folder.getChildFile ("output.txt"));
    ASSERT_GT (app.pid, 0);
    const pid_t pid = app.pid;
    auto windowNamed = [&] (const juce::String& name) { return zorvatest::programWindowNamed (desktop, (long) pid, name); };
    auto question = [&] { return windowNamed ("Quit Zorva Studio?"); };
    ASSERT_TRUE (waitFor ([&] { return windowNamed (paths::appName) != 0; }, 60000)) << "the main window did not open";
    const auto mainWindow = windowNamed (paths::appName);
    juce::Thread::sleep (1500);   // its first layout and paint

    // Ctrl+Q, again while another program's window took the keyboard meanwhile.
    auto ask = [&]
    {
        for (int attempt = 0; attempt < 20 && question() == 0; ++attempt)
        {
            controlQ (input, mainWindow);
            waitFor ([&] { return question() != 0; }, 3000);
        }
        return question();
    };

    const float before = brightness (input.picture (mainWindow));
    auto dialog = ask();
    ASSERT_NE (dialog, 0u) << "Ctrl+Q showed no quit question";

    // The backdrop fades in over the main window within a fraction of a second.
    EXPECT_TRUE (waitFor ([&] { return std::abs (brightness (input.picture (mainWindow)) - before) > 0.02f; }, 20000))
        << "the main window behind the question is not dimmed";

    std::optional<juce::Rectangle<int>> quitButton;
    ASSERT_TRUE (waitFor ([&] { quitButton = redButtonIn (input.picture (dialog)); return quitButton.has_value(); }, 10000))
        << "no red Quit button in the question";

    screenshot ("quit-question.png");

    // "Stay": the button 10 px to the left of "Quit". A click that came before the
    // dialog took the pointer is given again.
    const auto stayAt = input.bounds (dialog).getPosition() + juce::Point<int> (quitButton->getX() - 10 - 14, quitButton->getCentreY());
    for (int attempt = 0; attempt < 5 && question() != 0; ++attempt)
    {
        input.click (stayAt);
        waitFor ([&] { return question() == 0; }, 4000);
    }
    EXPECT_EQ (question(), 0u) << "Stay did not close the question";
    juce::Thread::sleep (500);
    ASSERT_LT (app.exitStatusNow(), 0) << "the program ended after Stay";

    // Ctrl+Q again, then "Quit".
    dialog = ask();
    ASSERT_NE (dialog, 0u) << "the second Ctrl+Q showed no quit question";
    ASSERT_TRUE (waitFor ([&] { quitButton = redButtonIn (input.picture (dialog)); return quitButton.has_value(); }, 10000));
    screenshot ("quit-question-again.png");
    const auto quitAt = input.bounds (dialog).getPosition() + quitButton->getCentre();
    int status = -1;
    for (int attempt = 0; attempt < 5 && status < 0; ++attempt)
    {
        if (question() != 0)
            input.click (quitAt);
        for (int waited = 0; waited < 8000 && status < 0; waited += 100)
        {
            juce::Thread::sleep (100);
            status = app.exitStatusNow();
        }
    }
    if (status < 0)
        status = app.waitForExit (20000);
    EXPECT_EQ (status, 0) << "Quit did not end the program";

    juce::PropertiesFile saved (settingsIn (scratch.folder, "Zorva Studio"), paths::settingsOptions());
    EXPECT_TRUE (saved.containsKey ("filterState"));   // the plug-in state was saved on the way out
}
