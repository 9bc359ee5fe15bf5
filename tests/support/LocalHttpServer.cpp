#include "support/LocalHttpServer.h"
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace zorvatest
{
struct LocalHttpServer::Impl : public juce::Thread
{
    explicit Impl (bool many) : juce::Thread ("test http"), manyAtOnce (many) {}
    ~Impl() override { shutdown(); }

    // Safe to call more than once: the second time finds nothing left to stop.
    void shutdown()
    {
        stopping = true;
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
        {
            // Wakes connections blocked on a client that neither reads nor leaves.
            const juce::ScopedLock sl (lock);
            for (auto& client : clients)
                client->close();
        }
        // The run thread has ended, so nothing else touches the list now.
        for (auto& t : connections)
            if (t.joinable())
                t.join();
        connections.clear();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::shared_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;
            if (! manyAtOnce)
            {
                serve (*client);
                continue;
            }
            {
                const juce::ScopedLock sl (lock);
                clients.push_back (client);
            }
            connections.emplace_back ([this, client] { serve (*client); client->close(); });
        }
    }

    // Writes everything unless the client leaves or the server stops.
    bool send (juce::StreamingSocket& client, const void* data, size_t size)
    {
        auto* p = static_cast<const char*> (data);
        while (size > 0 && ! stopping)
        {
            const int ready = client.waitUntilReady (false, 100);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            const int n = client.write (p, (int) std::min<size_t> (size, 65536));
            if (n <= 0)
                return false;
            p += n;
            size -= (size_t) n;
        }
        return size == 0;
    }

    // The byte range a "Range: bytes=…" line of the request asks for, as [from, to]. No
    // line: the whole body. A range that does not fit the body: from > to.
    static void rangeOf (const juce::String& head, juce::int64 size, juce::int64& from, juce::int64& to)
    {
        from = 0;
        to = size - 1;
        for (const auto& line : juce::StringArray::fromLines (head))
        {
            if (! line.startsWithIgnoreCase ("range:"))
                continue;
            const auto spec = line.fromFirstOccurrenceOf ("bytes=", false, true).trim();
            const auto first = spec.upToFirstOccurrenceOf ("-", false, false).trim();
            const auto last = spec.fromFirstOccurrenceOf ("-", false, false).trim();
            if (! spec.contains ("-") || spec.contains (",") || (first.isEmpty() && last.isEmpty()))
                from = size, to = size - 1;
            else if (first.isEmpty())   // the last n bytes
                from = juce::jmax ((juce::int64) 0, size - last.getLargeIntValue());
            else
            {
                from = first.getLargeIntValue();
                if (last.isNotEmpty())
                    to = juce::jmin (size - 1, last.getLargeIntValue());
            }
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String head;
        char c = 0;
        while (! head.endsWith ("\r\n\r\n") && head.length() < 16384)
        {
            if (client.waitUntilReady (true, 5000) != 1 || client.read (&c, 1, true) != 1)
                return;
            head += c;
        }
        const auto path = head.upToFirstOccurrenceOf ("\r\n", false, false).fromFirstOccurrenceOf (" ", false, false)
                              .upToLastOccurrenceOf (" ", false, false);
        Answer a;
        Handler answerAnyPath;
        bool own = false;
        {
            const juce::ScopedLock sl (lock);
            seen.add (path);
            heads.add (head.upToFirstOccurrenceOf ("\r\n\r\n", false, false));
            auto it = answers.find (path);
            own = it != answers.end();
            if (own)
                a = it->second;
            else
                answerAnyPath = handler;
        }
        // The handler runs outside the lock: it may ask the server what it has seen.
        if (! own)
        {
            if (answerAnyPath != nullptr)
                a = answerAnyPath (path);
            else
                a.status = 404;
        }
        // A stalled server: the request was taken, no byte of an answer ever comes.
        if (a.silent)
        {
            waitUntilTheClientLeaves (client);
            return;
        }
        // A plain whole answer can be asked in parts, as media players do.
        const bool ranged = a.status == 200 && ! a.endless && ! a.hang && a.declaredLength < 0;
        const auto size = (juce::int64) a.body.getSize();
        juce::int64 from = 0, to = size - 1;
        if (ranged)
            rangeOf (head, size, from, to);
        const bool partial = ranged && (from != 0 || to != size - 1);
        const bool unsatisfiable = partial && from > to;

        const int status = unsatisfiable ? 416 : partial ? 206 : a.status;
        juce::String reply = "HTTP/1.1 " + juce::String (status) + " X\r\nConnection: close\r\n";
        if (a.location.isNotEmpty())
            reply << "Location: " << a.location << "\r\n";
        for (const auto& key : a.headers.getAllKeys())
            reply << key << ": " << a.headers[key] << "\r\n";
        if (ranged)
            reply << "Accept-Ranges: bytes\r\n";
        if (unsatisfiable)
            reply << "Content-Range: bytes */" << size << "\r\nContent-Length: 0\r\n";
        else if (partial)
            reply << "Content-Range: bytes " << from << "-" << to << "/" << size << "\r\nContent-Length: " << (to - from + 1) << "\r\n";
        else if (! a.endless)
            reply << "Content-Length: " << (a.declaredLength >= 0 ? a.declaredLength : size) << "\r\n";
        reply << "\r\n";
        if (! send (client, reply.toRawUTF8(), reply.getNumBytesAsUTF8()))
            return;
        if (a.endless)
        {
            juce::MemoryBlock chunk (65536, true);
            if (a.body.getSize() > 0)
                chunk = a.body;
            while (! threadShouldExit() && send (client, chunk.getData(), chunk.getSize()))
            {
            }
        }
        else if (! unsatisfiable && size > 0)
            send (client, static_cast<const char*> (a.body.getData()) + from, (size_t) (to - from + 1));
        if (a.hang)
            waitUntilTheClientLeaves (client);
    }

    // Waits until the client leaves (or the server stops).
    void waitUntilTheClientLeaves (juce::StreamingSocket& client)
    {
        while (! threadShouldExit())
        {
            const int ready = client.waitUntilReady (true, 100);
            char c = 0;
            if (ready < 0 || (ready == 1 && client.read (&c, 1, false) <= 0))
                break;
        }
    }

    const bool manyAtOnce;
    std::atomic<bool> stopping { false };
    juce::StreamingSocket socket;
    juce::CriticalSection lock;
    std::map<juce::String, Answer> answers;
    Handler handler;
    juce::StringArray seen;    // request targets
    juce::StringArray heads;   // whole request heads, beside them
    std::vector<std::shared_ptr<juce::StreamingSocket>> clients;   // every connection, closed at the end
    std::vector<std::thread> connections;                          // run thread only
};

LocalHttpServer::LocalHttpServer (bool manyAtOnce) : impl (std::make_unique<Impl> (manyAtOnce))
{
    // A client that leaves in the middle of an answer must not end the test program.
    std::signal (SIGPIPE, SIG_IGN);
    for (auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
        ::unsetenv (name);
    if (impl->socket.createListener (0, "127.0.0.1"))
    {
        port = impl->socket.getBoundPort();
        impl->startThread();
    }
}

LocalHttpServer::~LocalHttpServer() = default;

LocalHttpServer::Answer LocalHttpServer::text (int status, const juce::String& body)
{
    Answer a;
    a.status = status;
    a.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return a;
}

bool LocalHttpServer::isRunning() const { return port > 0 && ! impl->stopping; }

void LocalHttpServer::stop() { impl->shutdown(); }

juce::String LocalHttpServer::base() const { return "http://127.0.0.1:" + juce::String (port); }

void LocalHttpServer::answer (const juce::String& path, const Answer& a)
{
    const juce::ScopedLock sl (impl->lock);
    impl->answers[path] = a;
}

void LocalHttpServer::answer (const juce::String& path, int status, const juce::String& body)
{
    answer (path, text (status, body));
}

void LocalHttpServer::handle (Handler h)
{
    const juce::ScopedLock sl (impl->lock);
    impl->handler = std::move (h);
}

juce::StringArray LocalHttpServer::requests() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->seen;
}

juce::StringArray LocalHttpServer::requestHeads() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->heads;
}

int LocalHttpServer::requestCount() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->seen.size();
}
}
