// Test entry point: every test program runs with JUCE's message manager,
// the UTF-8 locale the program itself uses, and a private home folder.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <clocale>
#include <cstdlib>
#include "support/TestHome.h"

namespace zorvatest
{
// Nothing to quiet in a program without sound servers; the sound-server helpers
// (support/PrivatePulseServer.cpp, in every test program of an area on routing) give
// the real one.
[[gnu::weak]] void quietSoundServerLibraries() {}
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
    zorvatest::ensurePrivateHome();
    zorvatest::quietSoundServerLibraries();
    // Run as a standalone program does, so JUCE sets up X11 the same way (threads,
    // error handlers) when a test opens a window. No application object is created.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
