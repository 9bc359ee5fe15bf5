#pragma once
#include <juce_core/juce_core.h>

namespace zorvatest
{
// Points HOME and the XDG folders at a fresh temporary folder unless the
// test command already did, so no test ever reads or writes the user's files.
void ensurePrivateHome();

// A fresh, empty folder under the private home; removed when the object dies.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File folder;
};

// Pumps the message loop for the given time, so that async calls and timers run.
void pumpMessages (int milliseconds);
}
