// Test entry point: every test program runs with JUCE's message manager,
// the UTF-8 locale the program itself uses, and a private home folder.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <clocale>
#include "support/TestHome.h"
#include "routing/linux/PulseAudioDeviceType.h"

int main (int argc, char** argv)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    testing::InitGoogleTest (&argc, argv);
    zorvatest::ensurePrivateHome();
    // Device managers made by tests offer JUCE's JACK type, which asks libjack for a
    // server; asked once here, libjack prints nothing when none runs.
    soundserver::PulseAudioDeviceType::jackServerRuns();
    // Run as a standalone program does, so JUCE sets up X11 the same way (threads,
    // error handlers) when a test opens a window. No application object is created.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
