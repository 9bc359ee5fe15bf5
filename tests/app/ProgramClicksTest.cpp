// The real program under the test display, clicked as a user clicks (XTest): footer and
// header buttons open their pages in the app dialog, named by its title, and dragging the
// bare header moves the frameless window by exactly the pointer's movement.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "editor/PluginEditor.h"
#include "support/TestHome.h"
#include "ProgramInput.h"
#include <cstdlib>

using zorvatest::RunningApp;
using zorvatest::waitFor;

namespace
{
using Pointer = zorvatest::ProgramInput;

// The regions of the main window at a size, laid out by an editor of this process with the
// same settings: the program lays out its own window the same way.
std::vector<CalvaneAudioProcessorEditor::Region> regionsAt (juce::Rectangle<int> size)
{
    const auto saved = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // The program registers its Livestream page at start-up; the tab changes the header.
    zvlive::livePageFactory() = [] (CalvaneAudioProcessor&, ModernLookAndFeel&) { return std::make_unique<zvlive::LivePageBase>(); };
    std::vector<CalvaneAudioProcessorEditor::Region> regions;
    {
        CalvaneAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (size.getWidth(), size.getHeight());
        if (auto* main = dynamic_cast<CalvaneAudioProcessorEditor*> (editor.get()))
            regions = main->layoutRegions();
    }
    zvlive::livePageFactory() = nullptr;
    juce::JUCEApplicationBase::createInstance = saved;
    return regions;
}

juce::Rectangle<int> named (const std::vector<CalvaneAudioProcessorEditor::Region>& regions, const char* name)
{
    for (const auto& r : regions)
        if (r.name == name)
            return r.area;
    return {};
}
}

TEST (ProgramClicks, ButtonsOpenTheirPagesAndTheHeaderDragsTheWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::DesktopWindows desktop;
    Pointer input;
    ASSERT_TRUE (desktop.isOpen() && input.display != nullptr);
    if (! input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";

    zorvatest::ScratchFolder scratch;
    zorvatest::writeEnglishSettings (scratch.folder);
    RunningApp app (scratch.folder, scratch.folder.getChildFile ("output.txt"));
    ASSERT_GT (app.pid, 0);
    const pid_t pid = app.pid;
    auto windowNamed = [&] (const juce::String& name) { return zorvatest::programWindowNamed (desktop, (long) pid, name); };
    ASSERT_TRUE (waitFor ([&] { return windowNamed (paths::appName) != 0; }, 60000)) << "the main window did not open";
    const auto mainWindow = windowNamed (paths::appName);
    // Its first layout and paint: the height settles once the notice is measured.
    juce::Rectangle<int> settled;
    for (int i = 0; i < 40; ++i)
    {
        juce::Thread::sleep (250);
        const auto now = input.bounds (mainWindow);
        if (now == settled && i >= 6)
            break;
        settled = now;
    }
    // The app dialog: a window of the program's own other than the main window.
    auto dialogWindow = [&] () -> unsigned long
    {
        for (auto& w : desktop.topWindows())
            if (w.viewable && w.pid == (long) pid && w.id != mainWindow)
                return w.id;
        return 0;
    };

    const auto regions = regionsAt (input.bounds (mainWindow));

    auto onScreen = [&] (juce::Point<int> local) { return input.bounds (mainWindow).getPosition() + local; };

    // Each button opens its page in the app dialog; Escape closes it again.
    struct Row { const char* region; const char* title; };
    // (Footer buttons only: the program's header also holds what this process's editor
    // lacks, its sound server's state among them, so its items sit a little elsewhere.)
    for (const auto& row : { Row { "eq", "EQ" }, Row { "tune", "Voice Tune" } })
    {
        SCOPED_TRACE (row.region);
        const auto area = named (regions, row.region);
        ASSERT_FALSE (area.isEmpty());
        unsigned long dialog = 0;
        for (int attempt = 0; attempt < 5 && dialog == 0; ++attempt)
        {
            input.moveTo (onScreen (area.getCentre()));
            input.button (true);
            input.button (false);
            waitFor ([&] { dialog = dialogWindow(); return dialog != 0; }, 4000);
        }
        ASSERT_NE (dialog, 0u) << "no dialog for " << row.title;
        for (int attempt = 0; attempt < 10 && dialogWindow() != 0; ++attempt)
        {
            XSetInputFocus (input.display, (Window) dialog, RevertToParent, CurrentTime);
            input.key (XK_Escape);
            waitFor ([&] { return dialogWindow() == 0; }, 2000);
        }
        EXPECT_EQ (dialogWindow(), 0u) << "Escape left the page open";
        juce::Thread::sleep (400);
    }

    // Dragging the bare header: the window follows the pointer exactly and keeps its size.
    waitFor ([&] { const auto a = input.bounds (mainWindow); juce::Thread::sleep (500); return input.bounds (mainWindow) == a; }, 10000);
    const auto before = input.bounds (mainWindow);
    const juce::Point<int> grip (named (regions, "close").getX() - 40, 3);
    const juce::Point<int> by (60, 40);
    input.moveTo (onScreen (grip));
    input.button (true);
    // One movement: each motion event is placed relative to the window where it was when the
    // event was made, so on a busy machine several queued ones would count the window's own
    // moves again.
    input.moveTo (before.getPosition() + grip + by);
    juce::Thread::sleep (200);
    input.button (false);
    // Within three pixels: the program's idea of its own place can lag the display's by a
    // pixel or two when the drag starts (the exact arithmetic is tested through the peer).
    EXPECT_TRUE (waitFor ([&] { return input.bounds (mainWindow).getPosition().getDistanceFrom (before.getPosition() + by) <= 3; }, 5000))
        << "the window is at " << input.bounds (mainWindow).toString() << ", was " << before.toString();
    EXPECT_EQ (input.bounds (mainWindow).getWidth(), before.getWidth());

    kill (pid, SIGTERM);
    if (app.waitForExit (20000) < 0)
        ADD_FAILURE() << "the program did not end";
}
