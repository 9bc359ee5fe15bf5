#pragma once
// The helper's end of the studio's socket. It listens in the scratch folder and accepts
// only clients of the helper's own user. A client that says HELLO becomes the sink (a new
// one replaces the old): it gets the build, the active format and a sealed memfd of two
// slots, and each checked FRAME goes to the core and is answered with DONE. STATUS is
// answered without memory, QUIT ends the helper. A client that sends anything else, or a
// FRAME that does not fit its slot, is dropped before the memory is read.
#include "camera/linux/VcamWire.h"
#include <functional>
#include <poll.h>
#include <vector>

namespace zorvacam
{
class SinkServer
{
public:
    struct Events
    {
        std::function<void (const uint8_t* bgra, int width, int height, size_t bytesPerRow, int64_t timeNs)> frame;
        std::function<void()> stopped;     // STOP, or the sink client went away or was replaced
        std::function<void()> quit;        // QUIT from a client of our user
        std::function<int()> activeFormat;
    };

    SinkServer (juce::File socketFile, juce::String build, Events events,
                std::function<void (const juce::String&)> log, uint32_t allowedUser);
    ~SinkServer();

    // Binds the socket (an old socket file nobody listens on is replaced); the problem or empty.
    juce::String listen();
    // The descriptors to wait on (listening socket, clients).
    void addPollFds (std::vector<pollfd>& fds) const;
    // Accepts waiting clients and handles every message that came; never blocks.
    void service();

    bool hasSink() const noexcept { return sink >= 0; }
    int refusedClients() const noexcept { return refused; }
    int droppedClients() const noexcept { return dropped; }

private:
    struct Connection { int fd = -1; };
    void acceptClients();
    void drop (size_t index, const juce::String& why);
    bool handle (size_t index, const zvcam::vcamwire::Received& r);
    void endSink();

    juce::File socketFile;
    juce::String build;
    Events events;
    std::function<void (const juce::String&)> log;
    uint32_t allowedUser;
    int listener = -1;
    std::vector<Connection> connections;
    int sink = -1;            // the descriptor of the sink client
    uint8_t* shared = nullptr;
    int refused = 0, dropped = 0;
};
}
