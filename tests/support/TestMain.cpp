// Test entry point: every test program runs with JUCE's message manager,
// the UTF-8 locale the program itself uses, and a private home folder.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <clocale>
#include "support/TestHome.h"

int main (int argc, char** argv)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    testing::InitGoogleTest (&argc, argv);
    zorvatest::ensurePrivateHome();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
