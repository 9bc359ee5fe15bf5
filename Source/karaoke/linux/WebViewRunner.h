#pragma once
#include <juce_core/juce_core.h>
#include <atomic>

namespace karaoke
{
// Drives one zorva-webview helper (our WebKit2GTK program) in its page-runner mode: a
// window of a given size on the display that loads an address, evaluates scripts and
// saves PNG snapshots, all over a JSON-lines pipe. Used by the tests and the gallery;
// the karaoke and score windows grow from the same helper.
//
// The helper is started with an argument vector (never through a shell). Without a
// display or without the helper program, start() returns false with the reason in
// lastError() (in the user's language) and every command then fails.
class WebViewRunner
{
public:
    WebViewRunner (juce::File helper, int width, int height);
    ~WebViewRunner();

    // The helper beside the running program.
    static juce::File defaultHelper();

    // Replaces the page-runner arguments (before start), e.g. for the embedded mode.
    void setArguments (const juce::StringArray& arguments);
    bool start (int timeoutMs = 20000);
    // start() in two steps: launch() starts the helper's process and awaitReady() waits
    // for its ready line. The helper ends itself when the thread that launched it ends, so
    // launch() belongs on a thread that outlives it (the message thread); the wait may
    // run on any one thread.
    bool launch();
    bool awaitReady (int timeoutMs = 20000);
    // Makes a start() or awaitReady() that waits for the helper's ready line (on another thread) give up
    // within about 100 ms: the helper is ended and start() returns false. Any thread.
    void abandonStart() { abandoned = true; }
    // The helper's ready line.
    const juce::var& readyMessage() const { return ready; }
    bool isRunning() const;
    int processId() const { return pid; }
    const juce::String& lastError() const { return error; }

    bool load (const juce::String& url, int timeoutMs = 20000);
    // The script's value as JSON (undefined becomes void); void on failure.
    juce::var evaluate (const juce::String& script, int timeoutMs = 10000);
    bool snapshot (const juce::File& png, int timeoutMs = 20000);
    bool resize (int width, int height);
    void quit();

    // Sends one command object (an "id" is added) and waits for its reply object.
    juce::var command (juce::DynamicObject::Ptr command, int timeoutMs);
    // Sends one command object without waiting for anything.
    bool post (juce::DynamicObject::Ptr command);
    // The next line the helper writes, as a JSON object; void after the time-out or when
    // the helper has stopped (then stopped() is true). Lines longer than maxLineBytes are
    // dropped. Meant for one reading thread while the owner only posts.
    juce::var nextMessage (int timeoutMs);
    bool stopped() const { return ended.load(); }
    static constexpr size_t maxLineBytes = 2 * 1024 * 1024;

private:
    bool sendLine (const juce::String& line);
    juce::var readReply (juce::int64 id, int timeoutMs);
    // Ends the helper at once (no quit command) and closes the pipes.
    void endNow();

    juce::File helper;
    int width, height;
    juce::StringArray extraArguments;
    juce::var ready;
    std::atomic<bool> ended { false };
    std::atomic<bool> abandoned { false };
    int pid = -1, toHelper = -1, fromHelper = -1;
    juce::int64 nextId = 1;
    std::string pending;
    juce::String error;
};
}
