#pragma once
// A hook for the tests that drive the real program from outside, as a user does. When the
// environment variable ZORVA_TEST_REPORT names a file, the program writes there, a few times
// a second and only when something changed, what such a test needs to aim its clicks and to
// judge their effect:
//   scale S                 display pixels per unit of the coordinates below (the text size)
//   window X Y W H          the main window, on the screen
//   editor X Y W H          its content, on the screen
//   region NAME X Y W H     each painted control, in the content's own coordinates
//   inline N                the knob whose value is being typed, -1 for none
//   param ID VALUE          every parameter's plain value
// Without the variable nothing runs and nothing is written.
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace testreport
{
// The variable's name.
inline constexpr const char* variable = "ZORVA_TEST_REPORT";

// Starts the writer when the variable is set (null otherwise). editorOf gives the main
// window's editor at each write, or null while there is none.
std::unique_ptr<juce::Timer> startIfAsked (juce::AudioProcessor& processor,
                                           std::function<juce::AudioProcessorEditor*()> editorOf);

// The report's text for one moment (the writer's content; tests read it back).
juce::String describe (juce::AudioProcessor& processor, juce::AudioProcessorEditor* editor);
}
