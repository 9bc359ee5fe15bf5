#pragma once
// A small HTTP/1.1 server for tests: JUCE sockets on 127.0.0.1 at an ephemeral port,
// one connection at a time, replies scripted by the test, requests counted. Each test
// starts and stops its own.
#include <juce_core/juce_core.h>
#include <functional>

namespace zorvatest
{
class TestHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;   // extra headers, e.g. "Location"
        bool holdOpen = false;           // send the headers and part of the body, then wait
        bool silent = false;             // take the request and never answer (a stalled server)
    };

    TestHttpServer();
    ~TestHttpServer() override;

    // Starts listening; false when no socket could be opened.
    bool start();
    void stop();

    int port() const noexcept { return boundPort; }
    juce::String base() const { return "http://127.0.0.1:" + juce::String (boundPort); }

    // Called on the server thread with the request path (and query).
    void setHandler (std::function<Reply (const juce::String& path)> handler);

    int requestCount() const;
    juce::StringArray requests() const;   // whole request heads, in order

private:
    void run() override;
    void serve (juce::StreamingSocket& client);

    juce::StreamingSocket listener;
    int boundPort = 0;
    mutable juce::CriticalSection lock;
    std::function<Reply (const juce::String&)> handler;
    juce::StringArray heads;
};
}
