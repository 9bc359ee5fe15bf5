#pragma once
// An X server of a test's own (Xvfb), for tests that must not share the display with the
// tests running beside them: keyboard focus, selections and root properties belong to the
// whole display. Used by the interface tests, the program-run tests and the gallery.
#include <juce_core/juce_core.h>
#include "support/ScopedVariable.h"

namespace x11test
{
// An Xvfb of its own, stopped when the object dies. name() is empty when it could not start.
class PrivateServer
{
public:
    // screen: the screen's "WIDTHxHEIGHTxDEPTH".
    explicit PrivateServer (const char* screen = "640x480x24");
    ~PrivateServer();
    const juce::String& name() const { return displayName; }
    int processId() const { return pid; }

private:
    int pid = -1;
    juce::String displayName;
};

// Ends a child process: SIGTERM, then SIGKILL when it has not gone within 5 s.
void stopProcess (int pid);

// While it lives, DISPLAY names the given display (for a started program and the test's own
// connections), and afterwards what it named before. An empty name changes nothing.
class DisplayVariable : public zorvatest::ScopedVariable
{
public:
    explicit DisplayVariable (const juce::String& name) : ScopedVariable ("DISPLAY")
    {
        if (name.isNotEmpty())
            set (name);
    }
};

// A private server of the given screen, named by DISPLAY while it lives. Where Xvfb cannot be
// started, DISPLAY keeps naming the display the test command gave.
struct OwnDisplay
{
    explicit OwnDisplay (const char* screen) : server (screen), variable (server.name()) {}
    PrivateServer server;
    DisplayVariable variable;
};
}
