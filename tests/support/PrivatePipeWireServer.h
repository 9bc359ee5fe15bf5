#pragma once
// A PipeWire server of the test's own, as a desktop with PipeWire runs it: `pipewire`, the
// session manager `wireplumber` (on a session bus of its own) and `pipewire-pulse`, all in a
// scratch folder that is their runtime, configuration and state folder, so nothing of a
// user's PipeWire or setup is read, written or reached. Clients of the PulseAudio protocol
// find it at <folder>/pulse/native; while it lives PULSE_SERVER points there, so the program
// finds it as it would find the user's server. The session manager watches no sound card,
// camera or Bluetooth device: the only devices are the ones the test makes.
//
// Every process is started so that it dies with the test process, and the destructor ends
// them all.
#include "support/PrivatePulseServer.h"
#include <juce_core/juce_core.h>
#include <vector>

namespace pipewiretest
{
// The programs the server needs that are not installed, comma-separated; empty when all are.
juce::String missingPrograms();

class PrivatePipeWireServer
{
public:
    // Starts the server with one null sink (48 kHz stereo), the default output.
    PrivatePipeWireServer (const juce::String& sinkName, const juce::String& sinkDescription);
    ~PrivatePipeWireServer();

    PrivatePipeWireServer (const PrivatePipeWireServer&) = delete;
    PrivatePipeWireServer& operator= (const PrivatePipeWireServer&) = delete;

    // Accepting clients with its sink in place; false when it could not start (see log()).
    bool isRunning() const;
    juce::String address() const;   // "unix:/…/pulse/native"
    juce::String log() const;       // what the processes wrote, each under its name

    // Runs pactl against this server; its standard output, empty on failure.
    juce::String pactl (const juce::StringArray& arguments) const;

    // A microphone that delivers a tone (the server's test tone source), as a node of
    // the server itself. True once the server lists it as a source.
    bool addToneSource (const juce::String& name, const juce::String& description);

    // A microphone that delivers nothing: a source whose node belongs to a client that
    // stops answering (pw-loopback, stopped with SIGSTOP once its nodes are listed), as a
    // hung USB or Bluetooth device driver does. Its other side is a sink nobody plays into.
    // True once the source is listed, its client is stopped and the server answers.
    bool addStalledSource (const juce::String& name, const juce::String& description);

private:
    int start (const juce::String& logName, const juce::StringArray& arguments);
    bool runToEnd (const juce::String& logName, const juce::StringArray& arguments, int timeoutMs);
    bool listsSource (const juce::String& name) const;

    juce::File folder;
    std::vector<std::string> environment;   // the private environment every process gets
    std::vector<int> children;              // started in this order, ended in the reverse one
    std::vector<int> stoppedChildren;       // stopped with SIGSTOP
    bool running = false;
    zorvatest::ScopedVariable serverVariable { "PULSE_SERVER" };
};
}
