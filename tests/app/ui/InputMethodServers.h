#pragma once
// A desktop input method of the test's own: a private Xvfb, a private D-Bus session bus
// and IBus (with its XIM server) or fcitx5, each with the Unikey engine in Telex or VNI,
// set up in a scratch folder. While it lives, DISPLAY, XMODIFIERS and the bus address
// point at it, so the program finds it as it would find the user's. Typing is sent with
// XTest through xdotool, as a keyboard would.
#include <juce_core/juce_core.h>
#include <memory>

namespace x11test { class PrivateServer; }

namespace imtest
{
enum class Server { ibus, fcitx5 };
enum class Method { telex, vni };

const char* nameOf (Server server);

// Why the programs this needs are missing, or empty when all are installed.
juce::String missingPrograms (Server server);

class Desktop
{
public:
    // Starts the display and the bus; with a server, starts it too and waits until it
    // offers its XIM server on the display.
    Desktop();
    ~Desktop();

    Desktop (const Desktop&) = delete;
    Desktop& operator= (const Desktop&) = delete;

    // Empty when the display and the bus run.
    const juce::String& error() const { return problem; }

    // Starts the input method with the Unikey engine in this method and waits until it
    // serves the display; false with error() set when it does not.
    bool startInputMethod (Server server, Method method);
    void stopInputMethod();
    // Sends the signal to the server and every process it started (SIGSTOP: a server
    // that stops answering; SIGCONT: it answers again; SIGKILL: it dies at once).
    void signalInputMethod (int signal);

    // True once the XIM server named by XMODIFIERS is listed on the display.
    bool inputMethodListed() const;

    // xdotool sending text or key names (e.g. "ctrl+z") to the focused window, after
    // what was sent before. Returns at once; finished() tells when it has sent everything.
    void type (const juce::String& text);
    void keys (const juce::StringArray& names);
    bool finished();

    juce::String log() const;   // what the servers wrote

private:
    int spawn (const juce::StringArray& arguments, const juce::String& logName);
    void waitFinished (int pid);
    void waitForTool();
    static void write (const juce::File& file, const juce::String& text);
    bool startDisplay();          // a new private display; DISPLAY points at it
    bool startBus();              // a new session bus; the servers' environment points at it
    bool displayAnswers() const;  // the display answers a client within seconds

    juce::File folder;
    juce::String displayName;
    juce::String notes;           // what went wrong before the server came up
    int buses = 0;
    std::unique_ptr<x11test::PrivateServer> display;
    int busPid = -1, imPid = -1, toolPid = -1;
    juce::String problem;
    juce::String serverAtom;
};
}
