#pragma once
#include <juce_core/juce_core.h>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace karaoke
{
// The local score overlay server: a small read-only HTTP/1.1 server on 127.0.0.1 that
// serves the score themes, the score script, the current score state and a stream of
// server-sent events to browser sources and to the score window.
//
// Constructing it opens no socket. It listens while `listener` holds a Listener whose
// listen() succeeded, and stops when that listener is destroyed. The published state and
// the recent events live in `shared`, so they survive a listener being replaced.
class ScoreOverlayServer
{
public:
    struct Shared
    {
        struct Event
        {
            juce::int64 seq = 0;
            juce::String type;
            juce::String json;
        };

        juce::CriticalSection lock;
        juce::String lastState { "{}" };
        juce::int64 stateRevision = 0;
        std::deque<Event> events;
        juce::int64 nextSeq = 1;
        std::atomic<int> port { 0 };
        std::atomic<bool> closing { false };
        std::atomic<int> activeConnections { 0 };
        std::atomic<int> activeStreams { 0 };  // connections that hold an event stream

        // Timings of a connection; tests shorten them.
        std::atomic<int> keepAliveMs { 15000 };  // idle time before a ":" comment
        std::atomic<int> writeLimitMs { 5000 };  // a write that cannot finish in this time ends the connection
        std::atomic<int> readLimitMs { 3000 };   // time a client has to send its request
    };

    struct ThemeInfo
    {
        juce::String id, name, description;
        bool builtIn = false;
        int width = 1280, height = 720;
    };

    static constexpr int maxConnections = 16;
    // Event streams stay open for as long as their clients like, so they may hold only
    // some of the connection slots: the rest stay free for pages and their files.
    static constexpr int maxEventStreams = 8;
    static constexpr int maxEvents = 64;
    static constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

    class Listener : public juce::Thread
    {
    public:
        Listener (std::shared_ptr<Shared> shared, ScoreOverlayServer& server);
        ~Listener() override;

        // Binds 127.0.0.1 on the first free port of firstPort .. firstPort + 9 and starts
        // accepting; false when none of them binds.
        bool listen (int firstPort);
        void run() override;

        class Connection;

    private:
        void prune();

        std::shared_ptr<Shared> shared;
        ScoreOverlayServer& server;
        std::unique_ptr<juce::StreamingSocket> socket;
        juce::CriticalSection lock;
        std::vector<std::unique_ptr<Connection>> connections;
    };

    ScoreOverlayServer();
    ~ScoreOverlayServer();

    void publishState (const juce::var& state);
    void publishEvent (const juce::String& type, const juce::var& payload);

    // "http://127.0.0.1:<port>/score/<id>/", or empty while not listening.
    juce::String themeUrl (const juce::String& id) const;
    bool isListening() const noexcept { return listener != nullptr && shared->port.load() > 0; }

    static std::vector<ThemeInfo> themes();
    static juce::File userThemesFolder();

    // The complete answer to one request (or the head of an event stream, which sets
    // openedStream).
    juce::MemoryBlock respond (const juce::String& request, bool& openedStream) const;

    // True when the request's header lines (after the request line, up to the first
    // empty one) hold exactly one Host header, naming 127.0.0.1 or localhost with the
    // listening port and nothing else. While not listening (port 0), any port, or none.
    static bool hostAllowed (const juce::StringArray& lines, int port);

    // Helpers shared with the connections and the tests.
    static bool safeName (const juce::String& segment);
    static juce::String escapeHtml (const juce::String& text);
    static juce::String mimeFor (const juce::String& extension);
    static juce::String contentSecurityPolicy();
    static juce::MemoryBlock reply (int status, const juce::String& reason, const juce::String& contentType,
                                    const void* body, size_t size, bool withPolicy);
    static juce::MemoryBlock replyText (int status, const juce::String& reason, const juce::String& text);
    // Reads request bytes as UTF-8; NUL bytes and invalid sequences become U+FFFD.
    static juce::String decodeUtf8 (const void* data, size_t size);

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Listener> listener;
};
}
