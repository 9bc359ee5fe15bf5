#pragma once
// The program's start-up as it happens: each step (the window shown, its first painted
// frame, the takes looked at, ...) is marked once with the milliseconds since the program
// began, in the order the steps happened. The test report lists the marks, so that a test
// can judge what was ready when the first frame was painted, and a developer can see where
// the start-up time goes. Any thread.
#include <juce_core/juce_core.h>
#include <vector>

namespace startupmarks
{
// The program began: the moment the marks count from. Called first thing in main; the
// first mark also sets it when nothing did.
void begin();

// Marks a step; a step marked before keeps its first time.
void mark (const juce::String& step);
bool marked (const juce::String& step);

struct Mark
{
    juce::String step;
    double ms = 0.0;   // since begin()
};
std::vector<Mark> marks();

// While the program's start-up work after its first frame runs (the sound devices opening,
// ...), the main window shows that it is starting. False unless the program sets it.
void setStarting (bool starting);
bool starting();

// "startup STEP MS" lines, in order.
juce::String describe();

// Forgets every mark (tests).
void resetForTests();
}
