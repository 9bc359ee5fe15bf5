#pragma once
#include <juce_core/juce_core.h>
#include <functional>

namespace zorvatest
{
// Points HOME and the XDG folders at a fresh temporary folder unless the
// test command already did, so no test ever reads or writes the user's files.
void ensurePrivateHome();

// Called once before the tests run: keeps the sound libraries the tests load from printing
// (a no-op in the test programs below the routing area; support/TestMain.cpp).
void quietSoundServerLibraries();

// Makes a new, empty folder in `parent` whose name starts with `prefix`, atomically
// (mkdtemp): test programs of one run share the home and the temporary folder, and two of
// them choosing a free name at the same moment must never get the same folder (the first
// to finish would delete the other's files). Stops the test program if it cannot.
juce::File freshFolder (const juce::File& parent, const juce::String& prefix);

// A fresh, empty folder under the private home; removed when the object dies.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File folder;
};

// Pumps the message loop for the given time, so that async calls and timers run.
void pumpMessages (int milliseconds);

// Pumps the message loop until the condition holds, for at most the given time, and
// answers what the last look found. The condition is asked once per look: one that looks
// at the screen can be true at one look and false at the next.
bool pumpUntil (const std::function<bool()>& condition, int milliseconds, int stepMs = 20);

// Waits until the condition holds, up to timeoutMs, without pumping messages (for any
// thread); true when it did. The default is generous: it is waited out only when the
// condition never comes, and a private sound server on a loaded machine can take
// seconds to answer.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000);
}
