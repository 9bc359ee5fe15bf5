#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Typing through the desktop's input method (IBus, fcitx5, any XIM server) in every text
// field of the program. JUCE 7's X11 windows read keys without an input method, so
// composed text (Vietnamese Telex or VNI through Unikey or Bamboo, for instance) never
// arrives. This layer opens the input method named by XMODIFIERS on JUCE's own X
// connection, gives every focused text field an input context of its own, lets the input
// method see each key before JUCE does, inserts committed text as typed text and shows
// the text being composed at the caret, underlined.
//
// With no X display, XMODIFIERS unset or no server running, nothing changes: keys reach
// JUCE exactly as before, and describe() says why. A server that starts later is picked
// up; one that goes away is dropped. Message thread only.
namespace inputmethod
{
// Opens the input method once the application (or a test) starts, before windows open.
// Later calls do nothing.
void install();

enum class State
{
    notInstalled,   // install() was not called
    noDisplay,      // no X display
    notRequested,   // XMODIFIERS names no input method
    waiting,        // the named server is not running (yet)
    active          // open: text fields get composed text
};

State state();

// For tests: the input method is opened on JUCE's connection at once, without the
// handshake tried first on a connection of its own, so that the guard on that open can be
// driven by a server that never answers. Call before install().
void openWithoutProbeForTests();

// The server XMODIFIERS names ("ibus", "fcitx"), empty when none.
juce::String serverName();

// One line on the state, in the interface language, for the log and support reports.
juce::String describe();

// The text a field is composing now (empty when none), as it is shown at its caret.
juce::String preeditOf (const juce::Component& field);
}
