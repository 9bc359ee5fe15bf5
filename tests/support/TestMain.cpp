// Test entry point: every test program runs with JUCE's message manager,
// the UTF-8 locale the program itself uses, and a private home folder.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <clocale>
#include <cstdlib>
#include "support/TestHome.h"
#include "core/linux/PictureChild.h"

namespace zorvatest
{
// Nothing to quiet in a program without sound servers; the sound-server helpers
// (support/PrivatePulseServer.cpp, in every test program of an area on routing) give
// the real one.
[[gnu::weak]] void quietSoundServerLibraries() {}

// What a test may leave behind in the program's shared state, noted before each test and
// ended after it (the fixture is gone by then). Nothing in a program without windows; the
// programs of the areas on ui get the real ones (support/ui/TestLeftovers.cpp).
[[gnu::weak]] void beginTestLeftovers() {}
[[gnu::weak]] void endTestLeftovers() {}

namespace
{
// Runs the two around every test, so a program run whole gives each test what a
// one-test run gives it. Its failures count for the test that just ended.
struct LeftoverListener final : testing::EmptyTestEventListener
{
    void OnTestStart (const testing::TestInfo&) override { beginTestLeftovers(); }
    void OnTestEnd (const testing::TestInfo&) override { endTestLeftovers(); }
};
}
}

int main (int argc, char** argv)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    // Tests that wait for the keyboard focus run on a display that only such tests use, one
    // at a time: a window another test opens meanwhile would take the focus from them.
    // Programs a test starts inherit the display chosen here (or the one the test gives them).
    if (std::getenv ("ZORVA_FOCUS_TEST") != nullptr)
    {
        if (const char* focusDisplay = std::getenv ("ZORVA_FOCUS_DISPLAY"); focusDisplay != nullptr && *focusDisplay != 0)
            setenv ("DISPLAY", focusDisplay, 1);
        unsetenv ("ZORVA_FOCUS_TEST");
    }
    testing::InitGoogleTest (&argc, argv);
    // Appended last, so it runs first at a test's end, before the result is printed.
    testing::UnitTest::GetInstance()->listeners().Append (new zorvatest::LeftoverListener());
    zorvatest::ensurePrivateHome();
#ifdef ZORVA_PICTURE_DECODER_EXE
    // The picture helper is not beside a test program: the one built with it decodes.
    picturechild::setDecoderProgram (juce::File (ZORVA_PICTURE_DECODER_EXE));
#endif
    zorvatest::quietSoundServerLibraries();
    // Run as a standalone program does, so JUCE sets up X11 the same way (threads,
    // error handlers) when a test opens a window. No application object is created.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
