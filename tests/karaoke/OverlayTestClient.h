#pragma once
// A plain TCP client for the overlay server tests: sends raw bytes (anything, also
// broken requests) to 127.0.0.1 and reads what comes back, always within a time limit.
#include <juce_core/juce_core.h>
#include <string>

namespace overlaytest
{
class RawClient
{
public:
    RawClient() = default;
    explicit RawClient (int port) { connect (port); }
    ~RawClient() { close(); }
    RawClient (const RawClient&) = delete;
    RawClient& operator= (const RawClient&) = delete;

    bool connect (int port);
    bool send (const std::string& bytes);
    // Reads until the server closes, the needle has arrived or the time is up.
    std::string read (int timeoutMs, const std::string& needle = {});
    // Everything received so far (read() appends to it).
    const std::string& received() const { return buffer; }
    // Makes the receive buffer tiny, so a client that stops reading stalls the server fast.
    void shrinkReceiveBuffer();
    void close();
    bool isOpen() const { return fd >= 0; }
    bool closedByServer() const { return peerClosed; }

private:
    int fd = -1;
    bool peerClosed = false;
    std::string buffer;
};

// One request, the whole answer (up to the server's close).
std::string fetch (int port, const std::string& request, int timeoutMs = 5000);
std::string get (int port, const std::string& path, const std::string& host = {});

// A base port where ten ports in a row are free right now.
int freePortRange();

// Splits an HTTP answer into the head lines and the body.
struct Answer
{
    juce::StringArray head;
    std::string body;
    int status = 0;
};
Answer parse (const std::string& raw);
}
