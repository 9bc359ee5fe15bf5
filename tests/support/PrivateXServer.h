#pragma once
// An Xvfb display of the test's own, for tests that change what the whole display
// sees (for example grabbing keys), so that tests running in parallel on the shared
// display are not disturbed. The display number is chosen by Xvfb itself.
#include <juce_core/juce_core.h>

namespace zorvatest
{
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    bool isRunning() const { return name.isNotEmpty(); }
    // ":<number>"
    juce::String displayName() const { return name; }

private:
    int pid = -1;
    juce::String name;
};
}
