#pragma once
#include "support/TestHome.h"   // waitUntil
// A PulseAudio server of the test's own: started on a private socket in a scratch
// folder with null sinks only, so tests of the sound-server layer touch no one's sound
// and see nothing but what they made. While it lives, PULSE_SERVER points at it, so
// soundserver::connectPulse() finds it as the program would find the user's server.
#include <juce_core/juce_core.h>
#include "support/ScopedVariable.h"
#include "routing/linux/SoundServer.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace pulsetest
{
using zorvatest::waitUntil;

// True when a process accepts connections on the unix socket.
bool socketAccepts (const juce::File& socketFile);

// A unix socket that takes connections and never says a word: a sound server that is
// there but does not answer. Closed (and its file removed) when it goes.
class SilentSocket
{
public:
    explicit SilentSocket (const juce::File& socketFile);
    ~SilentSocket();
    SilentSocket (const SilentSocket&) = delete;
    SilentSocket& operator= (const SilentSocket&) = delete;

    bool isListening() const { return fd >= 0; }

private:
    juce::File file;
    int fd = -1;
};

// Runs pactl against the server at the address ("unix:/…/native"); its standard output,
// empty on failure.
juce::String runPactl (const juce::String& address, const juce::StringArray& arguments);


// True when the `pulseaudio` program is installed.
bool serverProgramAvailable();

class PrivatePulseServer
{
public:
    struct Sink
    {
        juce::String name;          // the server name, e.g. "studio_out"
        juce::String description;   // the name users see, e.g. "Studio Out"
    };

    // Starts the server with these null sinks (48 kHz stereo); the first is the default.
    explicit PrivatePulseServer (const std::vector<Sink>& sinks);
    ~PrivatePulseServer();

    PrivatePulseServer (const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator= (const PrivatePulseServer&) = delete;

    // Accepting clients; false when it could not start (see log()).
    bool isRunning() const;
    juce::String address() const;   // "unix:/…/native"
    juce::String log() const;       // what the server wrote

    // Ends the server at once, as a crash would.
    void kill();
    // Stops the server's process without ending it (its clients stay connected and get no
    // answers), and lets it go on again.
    void freeze();
    void thaw();

    // Runs pactl against this server; its standard output, empty on failure.
    juce::String pactl (const juce::StringArray& arguments) const;

    // Another application: `pacat` playing a sine tone (stereo float, 48 kHz) into the
    // sink for about `seconds`, under the given application name. It asks for 100 ms of
    // buffer, as a media player does, so that a busy machine seldom breaks its tone.
    class Player
    {
    public:
        ~Player();
        int pid() const { return child; }
        bool isRunning() const;

    private:
        friend class PrivatePulseServer;
        int child = -1;
    };
    std::unique_ptr<Player> playTone (const juce::String& sink, double frequency, float amplitude,
                                      const juce::String& appName, double seconds = 20.0);
    // Another application playing a file of raw float samples (48 kHz, `channels` a frame)
    // into the sink once, as playTone does. With a binary name it passes for that program
    // (the name applications are grouped by), not for pacat.
    std::unique_ptr<Player> playFile (const juce::String& sink, const juce::File& samples, int channels,
                                      const juce::String& appName, const juce::String& binary = {});

    // The server's index of the first playback stream of that process, or -1 when it
    // has none within timeoutMs.
    int streamOfProcess (int pid, int timeoutMs = 5000) const;

private:
    std::unique_ptr<Player> play (const juce::String& sink, const juce::File& samples, int channels,
                                  const juce::String& appName, const juce::String& streamName, const juce::String& binary);

    juce::File folder;
    int serverPid = -1;
    bool running = false;
    zorvatest::ScopedVariable serverVariable { "PULSE_SERVER" };
};

// A test with a private server holding two null sinks, "zorva_test_a" ("Test Output A")
// and "zorva_test_b" ("Test Output B"). Fails when pulseaudio is not installed or does not
// start: these tests are the only check of the real sound-server layer.
class PrivatePulseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<PrivatePulseServer> server;
};

// A private server and the program's own connection to it. With shareConnection the
// connection is also what soundserver::shared() gives while the test runs.
class ConnectedPulseTest : public PrivatePulseTest
{
protected:
    explicit ConnectedPulseTest (bool shareConnection = false) : share (shareConnection) {}
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<soundserver::Server> pulse;

private:
    bool share;
};
}
