#pragma once
// A small HTTP server of the test's own on 127.0.0.1 (a free port), for code that
// talks to the maker's server. Each path answers as the test sets it up, or a handler
// answers every path the test did not set; every request is recorded. While it lives,
// the proxy variables are cleared, so requests reach it directly. Each answer closes its
// connection. A plain answer can be asked in byte ranges ("Range: bytes=…"), as a media
// player asks for a file it plays from the server.
//
// Every request is kept byte for byte (head and body), and an answer can misbehave the
// way a hostile or broken server does: late, stalled, dripping, cut short, with a bad
// chunk, or closed before its status line. A path can be given a script of answers, one
// per request. The same server runs as a program (tests/programs/TestHttpServer.cpp),
// scripted by a JSON file (see play()).
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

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
        bool chunked = false;              // the body in chunks ("Transfer-Encoding: chunked")
        int delayMs = 0;                   // waits this long before the status line
        int dripMs = 0;                    // the body one byte at a time, this long apart
        juce::int64 cutAfter = -1;         // closes after this many body bytes (the length announced is the whole)
        bool badChunk = false;             // a chunk size that is not hexadecimal after the first chunk
        bool closeBeforeStatus = false;    // reads the request and closes without a byte of answer
    };
    // An answer with a text body.
    static Answer text (int status, const juce::String& body);
    // An answer from its JSON form: "status", "body" (text), "headers" (object), "location",
    // "declaredLength", "endless", "hang", "silent", "chunked", "delayMs", "dripMs",
    // "cutAfter", "badChunk", "closeBeforeStatus".
    static Answer fromJson (const juce::var& answer);

    // One request as it arrived.
    struct Request
    {
        juce::String method, target;
        juce::String head;          // request line and header lines, without the blank line
        juce::MemoryBlock body;     // as sent (a chunked body decoded)
        double atMs = 0;            // juce::Time::getMillisecondCounterHiRes() when it was read whole
        juce::String bodyText() const;
        // The header's value, or empty (names compared without regard to case).
        juce::String header (const juce::String& name) const;
    };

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
    // The path's answers in turn, one per request; the last one answers every request after.
    void script (const juce::String& path, std::vector<Answer> answers);
    // Scripts from a JSON object: {"routes": {"<path>": [answer, ...] or answer, ...},
    // "otherwise": answer}; an answer in the form of fromJson.
    void play (const juce::var& script);
    // Called on a server thread with each request once it was read whole.
    void onRequest (std::function<void (const Request&)> callback);

    // Closes the port and every open connection and waits for the server's threads; the
    // test can then see what its client does when the server is gone. The destructor
    // does the same.
    void stop();

    // The paths requested so far, in order.
    juce::StringArray requests() const;
    // The whole head of each request so far (request line and header lines), in order.
    juce::StringArray requestHeads() const;
    int requestCount() const;
    // Connections the client closed before the server was through with them: in the
    // middle of an answer (a drip, an endless body) or while a stalled or hanging answer
    // held them open.
    int clientsLeftEarly() const;
    // Every request so far, in order, byte for byte.
    std::vector<Request> recorded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int port = 0;
};
}
