#pragma once
// A small HTTP server of the test's own on 127.0.0.1 (a free port), for code that
// talks to the maker's server. Each path answers as the test sets it up, or a handler
// answers every path the test did not set; every request is recorded. While it lives,
// the proxy variables are cleared, so requests reach it directly. Each answer closes its
// connection. A plain answer can be asked in byte ranges ("Range: bytes=…"), as a media
// player asks for a file it plays from the server.
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace zorvatest
{
class LocalHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        juce::MemoryBlock body;
        bool endless = false;              // sends body bytes over and over until the client leaves
        juce::String location;             // a Location header (for redirects)
        juce::StringPairArray headers;     // more header lines, e.g. "Content-Type"
        juce::int64 declaredLength = -1;   // Content-Length to announce; -1: the body's size
        bool hang = false;                 // after the body, keeps the connection open and silent
        bool silent = false;               // reads the request and never answers (a stalled server)
    };
    // An answer with a text body.
    static Answer text (int status, const juce::String& body);

    // Answers every path that has no answer of its own; called on a server thread with
    // the request target (path and query). Without one, such paths answer 404.
    using Handler = std::function<Answer (const juce::String& path)>;

    // One connection at a time, or each on a thread of its own (a browser keeps one
    // connection for a download while it asks for other parts on more).
    explicit LocalHttpServer (bool manyAtOnce = false);
    ~LocalHttpServer();

    // Listening, and not stopped.
    bool isRunning() const;
    int getPort() const { return port; }
    // "http://127.0.0.1:<port>"
    juce::String base() const;

    void answer (const juce::String& path, const Answer& answer);
    void answer (const juce::String& path, int status, const juce::String& body);
    void handle (Handler handler);

    // Closes the port and every open connection and waits for the server's threads; the
    // test can then see what its client does when the server is gone. The destructor
    // does the same.
    void stop();

    // The paths requested so far, in order.
    juce::StringArray requests() const;
    // The whole head of each request so far (request line and header lines), in order.
    juce::StringArray requestHeads() const;
    int requestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int port = 0;
};
}
