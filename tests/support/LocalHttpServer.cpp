/*
 * Takes HTTP requests on a loopback port, records them and sends back answers set up beforehand,
 * including ones that stall, drip or break off. One thread accepts connections and passes each to
 * serve(), which reads the request, stores it, runs the callback, picks an answer through
 * answerFor() and writes it. The public methods run on the caller's threads and reach the same
 * tables and records under one lock. Shutdown sets a flag that the waiting loops check, then
 * closes the sockets and joins the threads.
 */
#include "support/LocalHttpServer.h"
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace zorvatest
{
// The thread itself accepts connections. With manyAtOnce each connection gets a further
// std::thread, so members used by serve() are reached from several threads and need the lock, an
// atomic or a fixed value.
struct LocalHttpServer::Impl : public juce::Thread
{
    explicit Impl (bool many) : juce::Thread ("test http"), manyAtOnce (many) {}
    ~Impl() override { shutdown(); }

    // Safe to call more than once: the second time finds nothing left to stop.
    void shutdown()
    {
        // Set before any socket is closed, so that send() and pause() give up and clientLeft()
        // does not count connections the server closes itself.
        stopping = true;
        signalThreadShouldExit();
        // Closing the listener ends the wait for the next connection. The exit signal comes first,
        // so run() then finds it and leaves its loop.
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
        // Emptied so that a second call has no threads left to join.
        connections.clear();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            // Shared because the connection's thread uses the socket while the clients list keeps
            // it for shutdown() to close.
            std::shared_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;
            if (! manyAtOnce)
            {
                // Served on the accepting thread, so the next client waits until this answer is
                // over. The socket closes when the pointer goes out of scope at the end of this
                // turn.
                serve (*client);
                continue;
            }
            {
                const juce::ScopedLock sl (lock);
                clients.push_back (client);
            }
            // The explicit close is needed: the clients list still holds the socket, so the end of
            // the thread alone would leave the client waiting for the connection to close.
            connections.emplace_back ([this, client] { serve (*client); client->close(); });
        }
    }

    // Writes everything unless the client leaves or the server stops.
    bool send (juce::StreamingSocket& client, const void* data, size_t size)
    {
        auto* p = static_cast<const char*> (data);
        while (size > 0 && ! stopping)
        {
            // Waits in steps of 100 ms, so a client that does not read cannot keep the loop from
            // noticing that the server stops.
            const int ready = client.waitUntilReady (false, 100);
            if (ready < 0)
                return clientLeft();
            if (ready == 0)
                continue;
            const int n = client.write (p, (int) std::min<size_t> (size, 65536));
            if (n <= 0)
                return clientLeft();
            p += n;
            size -= (size_t) n;
        }
        // False here means the server stopped with bytes left, which does not count as the client
        // leaving.
        return size == 0;
    }

    // The byte range a "Range: bytes=…" line of the request asks for, as [from, to]. No
    // line: the whole body. A range that does not fit the body: from > to.
    static void rangeOf (const juce::String& head, juce::int64 size, juce::int64& from, juce::int64& to)
    {
        // Both ends are inclusive. For a body of 1000 bytes, "bytes=200-299" gives 200 to 299,
        // "bytes=900-" and "bytes=-100" both give 900 to 999, and "bytes=1000-" gives 1000 to 999,
        // which serve() answers with 416.
        from = 0;
        to = size - 1;
        for (const auto& line : juce::StringArray::fromLines (head))
        {
            if (! line.startsWithIgnoreCase ("range:"))
                continue;
            const auto spec = line.fromFirstOccurrenceOf ("bytes=", false, true).trim();
            const auto first = spec.upToFirstOccurrenceOf ("-", false, false).trim();
            const auto last = spec.fromFirstOccurrenceOf ("-", false, false).trim();
            // Several ranges in one line, or a line without a usable range, get from = size, the
            // same mark as a range beyond the body.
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

    // Waits for the given time unless the server stops first; false when it stopped.
    bool pause (int ms)
    {
        // Sleeps at most 10 ms at a time so that a stop is noticed soon. With 0 ms it does not
        // sleep and only tells whether the server still runs.
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        while (! stopping && juce::Time::getMillisecondCounterHiRes() < until)
            juce::Thread::sleep (juce::jlimit (1, 10, (int) (until - juce::Time::getMillisecondCounterHiRes())));
        return ! stopping;
    }

    // Reads up to `size` bytes as they come; false when the client left or went silent.
    bool readSome (juce::StreamingSocket& client, std::string& into, size_t size)
    {
        char buffer[4096];
        while (size > 0)
        {
            // The 5 s limit holds for each read, not for the whole body, so a slow client passes
            // as long as bytes keep coming. Bytes read before a failure stay in `into`.
            if (client.waitUntilReady (true, 5000) != 1)
                return false;
            const int n = client.read (buffer, (int) std::min (size, sizeof (buffer)), false);
            if (n <= 0)
                return false;
            into.append (buffer, (size_t) n);
            size -= (size_t) n;
        }
        return true;
    }

    // Reads one line up to its CRLF and returns it without that ending. It takes single bytes so
    // that nothing after the line is consumed, since chunk data may follow. False when the client
    // leaves, is silent for 5 s, or sends 1024 bytes without a line end.
    bool readLine (juce::StreamingSocket& client, std::string& line)
    {
        line.clear();
        char c = 0;
        while (line.size() < 1024)
        {
            if (client.waitUntilReady (true, 5000) != 1 || client.read (&c, 1, true) != 1)
                return false;
            line += c;
            if (line.size() >= 2 && line.compare (line.size() - 2, 2, "\r\n") == 0)
            {
                line.resize (line.size() - 2);
                return true;
            }
        }
        return false;
    }

    // The request's body, by its Content-Length or its chunks.
    bool readBody (juce::StreamingSocket& client, const Request& r, std::string& body)
    {
        // Chunked encoding is looked at first, so a Content-Length beside it is ignored.
        if (r.header ("Transfer-Encoding").containsIgnoreCase ("chunked"))
        {
            for (;;)
            {
                std::string line;
                if (! readLine (client, line))
                    return false;
                // The size is hexadecimal and may be followed by an extension: "1a;x" means 26
                // bytes.
                const auto size = (size_t) juce::String (line).upToFirstOccurrenceOf (";", false, false).trim().getHexValue64();
                if (size == 0)
                    return readLine (client, line);
                // The last readLine() takes the CRLF that closes the chunk's data; without it the
                // next size line would be read as empty.
                if (size > maxRequestBody || ! readSome (client, body, size) || ! readLine (client, line))
                    return false;
            }
        }
        // A missing header reads as 0, so a request without a length counts as whole with an empty
        // body.
        const auto length = r.header ("Content-Length").getLargeIntValue();
        if (length <= 0)
            return true;
        return length <= (juce::int64) maxRequestBody && readSome (client, body, (size_t) length);
    }

    // The answer for a request: a script of the path, the path's own answer, the handler.
    Answer answerFor (const juce::String& path)
    {
        Handler answerAnyPath;
        {
            const juce::ScopedLock sl (lock);
            auto scripted = scripts.find (path);
            // A script with an empty list is passed over, and the path's own answer or the handler
            // takes its place.
            if (scripted != scripts.end() && ! scripted->second.answers.empty())
            {
                auto& turn = scripted->second;
                // The index stops at the last answer: with two answers, requests one to four get
                // answers 0, 1, 1 and 1.
                const auto a = turn.answers[std::min (turn.next, turn.answers.size() - 1)];
                ++turn.next;
                return a;
            }
            auto it = answers.find (path);
            if (it != answers.end())
                return it->second;
            answerAnyPath = handler;
        }
        // The handler runs outside the lock: it may ask the server what it has seen.
        if (answerAnyPath != nullptr)
            return answerAnyPath (path);
        Answer missing;
        missing.status = 404;
        return missing;
    }

    // Sends the body bytes, one at a time when dripping; false when the client left.
    bool sendBody (juce::StreamingSocket& client, const char* data, size_t size, int dripMs)
    {
        if (dripMs <= 0)
            return send (client, data, size);
        // The pause follows each byte, the last one included, so 10 bytes at 50 ms take at least
        // half a second.
        for (size_t i = 0; i < size; ++i)
            if (! send (client, data + i, 1) || ! pause (dripMs))
                return false;
        return true;
    }

    // Handles one request on one connection. Returning early is how an answer is cut off, because
    // the caller closes the socket afterwards.
    void serve (juce::StreamingSocket& client)
    {
        std::string raw;
        char c = 0;
        // Read byte by byte up to the blank line, so that the body stays in the socket for
        // readBody(). A client that leaves or falls silent before then is not recorded.
        while (raw.size() < 16384 && (raw.size() < 4 || raw.compare (raw.size() - 4, 4, "\r\n\r\n") != 0))
        {
            if (client.waitUntilReady (true, 5000) != 1 || client.read (&c, 1, true) != 1)
                return;
            raw += c;
        }
        const auto head = juce::String::fromUTF8 (raw.data(), (int) raw.size());
        Request request;
        const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
        request.method = requestLine.upToFirstOccurrenceOf (" ", false, false);
        // The target lies between the first and the last space: "GET /a?b=1 HTTP/1.1" gives
        // "/a?b=1".
        request.target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
        request.head = head.upToFirstOccurrenceOf ("\r\n\r\n", false, false);
        std::string body;
        // The result is only acted on further down, so a request whose body broke off is still
        // recorded, with the bytes that came, and reaches the callback.
        const bool wholeBody = readBody (client, request, body);
        request.body.append (body.data(), body.size());
        request.atMs = juce::Time::getMillisecondCounterHiRes();
        const auto& path = request.target;
        std::function<void (const Request&)> callback;
        {
            // The three lists grow under one lock, so the same index means the same request in
            // each.
            const juce::ScopedLock sl (lock);
            seen.add (path);
            heads.add (request.head);
            requests.push_back (request);
            callback = requestCallback;
        }
        // Called without the lock, so a slow callback does not hold up other connections. It runs
        // before the answer is chosen, so an answer it sets for this path already applies to this
        // request.
        if (callback != nullptr)
            callback (request);
        if (! wholeBody)
            return;

        // A scripted path moves on one turn here, so a request with an incomplete body uses up
        // none.
        const auto a = answerFor (path);
        // A stalled server: the request was taken, no byte of an answer ever comes.
        if (a.silent)
        {
            waitUntilTheClientLeaves (client);
            return;
        }
        if (a.closeBeforeStatus || ! pause (a.delayMs))
            return;
        // A plain whole answer can be asked in parts, as media players do.
        const bool misbehaves = a.chunked || a.dripMs > 0 || a.cutAfter >= 0 || a.badChunk;
        // Ranges are honoured only for a plain 200 answer; cutting a range out of a misbehaving
        // one would change the fault the test set up.
        const bool ranged = a.status == 200 && ! a.endless && ! a.hang && a.declaredLength < 0 && ! misbehaves;
        const auto size = (juce::int64) a.body.getSize();
        juce::int64 from = 0, to = size - 1;
        if (ranged)
            rangeOf (head, size, from, to);
        // A range that covers the whole body, such as "bytes=0-", is answered as a normal 200.
        const bool partial = ranged && (from != 0 || to != size - 1);
        const bool unsatisfiable = partial && from > to;

        const int status = unsatisfiable ? 416 : partial ? 206 : a.status;
        // serve() reads a single request per connection, so the client is told not to reuse it.
        juce::String reply = "HTTP/1.1 " + juce::String (status) + " X\r\nConnection: close\r\n";
        if (a.location.isNotEmpty())
            reply << "Location: " << a.location << "\r\n";
        for (const auto& key : a.headers.getAllKeys())
            reply << key << ": " << a.headers[key] << "\r\n";
        if (ranged)
            reply << "Accept-Ranges: bytes\r\n";
        // Only one form of length is announced. For bytes 200 to 299 of 1000 that is "bytes
        // 200-299/1000" with a length of 100. An endless body that is not chunked announces none,
        // so it lasts as long as the connection.
        if (unsatisfiable)
            reply << "Content-Range: bytes */" << size << "\r\nContent-Length: 0\r\n";
        else if (partial)
            reply << "Content-Range: bytes " << from << "-" << to << "/" << size << "\r\nContent-Length: " << (to - from + 1) << "\r\n";
        else if (a.chunked || a.badChunk)
            reply << "Transfer-Encoding: chunked\r\n";
        else if (! a.endless)
            reply << "Content-Length: " << (a.declaredLength >= 0 ? a.declaredLength : size) << "\r\n";
        reply << "\r\n";
        if (! send (client, reply.toRawUTF8(), reply.getNumBytesAsUTF8()))
            return;
        const auto* bytes = static_cast<const char*> (a.body.getData());
        const auto sent = a.cutAfter >= 0 ? std::min (a.cutAfter, size) : size;
        if (a.endless)
        {
            // An empty body is replaced by 64 KiB of zeros: send() returns true at once for zero
            // bytes, so the loop would spin without ever noticing that the client left.
            juce::MemoryBlock chunk (65536, true);
            if (a.body.getSize() > 0)
                chunk = a.body;
            while (! threadShouldExit() && send (client, chunk.getData(), chunk.getSize()))
            {
            }
        }
        else if (a.chunked || a.badChunk)
        {
            // Chunks of up to 1000 bytes; a bad chunk follows the first one.
            for (juce::int64 at = 0; at < sent;)
            {
                // The chunk is announced from the full size, not from the cut. With 2500 bytes cut
                // after 1200, the second chunk announces 1000 bytes, sends 200 and ends the
                // connection.
                const auto n = std::min<juce::int64> (1000, size - at);
                const auto line = juce::String::toHexString ((juce::int64) n) + "\r\n";
                if (! send (client, line.toRawUTF8(), (size_t) line.length()))
                    return;
                const auto part = std::min (n, sent - at);
                if (! sendBody (client, bytes + at, (size_t) part, a.dripMs))
                    return;
                at += part;
                if (part < n || ! send (client, "\r\n", 2))
                    return;
                if (a.badChunk)
                {
                    send (client, "zz\r\nbroken\r\n", 12);
                    return;
                }
            }
            // Left out for a cut body, so that a cut exactly between two chunks also shows as an
            // incomplete answer.
            if (a.cutAfter < 0)
                send (client, "0\r\n\r\n", 5);
        }
        else if (! unsatisfiable && size > 0)
            sendBody (client, bytes + from, (size_t) (partial ? to - from + 1 : sent), a.dripMs);
        if (a.hang)
            waitUntilTheClientLeaves (client);
    }

    // Waits until the client leaves (or the server stops).
    void waitUntilTheClientLeaves (juce::StreamingSocket& client)
    {
        // A socket that turns readable but yields no bytes means the client closed it. Bytes it
        // still sends are read and dropped, or they would hide that close.
        while (! threadShouldExit())
        {
            const int ready = client.waitUntilReady (true, 100);
            char c = 0;
            if (ready < 0 || (ready == 1 && client.read (&c, 1, false) <= 0))
            {
                clientLeft();
                break;
            }
        }
    }

    // Counts a connection the client closed while the server still had bytes for it or
    // kept it open; false, for the sender to give up.
    bool clientLeft()
    {
        // Failures during shutdown come from the server closing its own sockets, so they are not
        // counted.
        if (! stopping)
            ++leftEarly;
        return false;
    }
    std::atomic<int> leftEarly { 0 };

    const bool manyAtOnce;
    std::atomic<bool> stopping { false };
    juce::StreamingSocket socket;
    // Guards the answers, scripts, handler, callback, request records and the clients list.
    juce::CriticalSection lock;
    std::map<juce::String, Answer> answers;
    struct Turns
    {
        std::vector<Answer> answers;
        // Index of the answer for the next request. It keeps counting past the end of the list,
        // and answerFor() limits it.
        size_t next = 0;
    };
    std::map<juce::String, Turns> scripts;
    Handler handler;
    std::function<void (const Request&)> requestCallback;
    std::vector<Request> requests;
    // 64 MiB. A Content-Length or a single chunk above it is not read, and the request gets no
    // answer.
    static constexpr size_t maxRequestBody = 64 * 1024 * 1024;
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
    // Port 0 lets the system choose a free one. If listening fails, `port` stays 0, no thread
    // starts and isRunning() is false.
    if (impl->socket.createListener (0, "127.0.0.1"))
    {
        port = impl->socket.getBoundPort();
        impl->startThread();
    }
}

// Defined here because Impl is complete only in this file; its destructor does the shutdown.
LocalHttpServer::~LocalHttpServer() = default;

LocalHttpServer::Answer LocalHttpServer::text (int status, const juce::String& body)
{
    Answer a;
    a.status = status;
    // Counts UTF-8 bytes rather than characters, as Content-Length needs: "é" adds 2.
    a.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return a;
}

bool LocalHttpServer::isRunning() const { return port > 0 && ! impl->stopping; }

// `port` keeps its value, so base() still gives the old address for a client to try.
void LocalHttpServer::stop() { impl->shutdown(); }

juce::String LocalHttpServer::base() const { return "http://127.0.0.1:" + juce::String (port); }

void LocalHttpServer::answer (const juce::String& path, const Answer& a)
{
    const juce::ScopedLock sl (impl->lock);
    // Replaces an earlier answer for the path, but a non-empty script for it still goes first.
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

int LocalHttpServer::clientsLeftEarly() const { return impl->leftEarly.load(); }

// Includes requests whose body never came whole.
int LocalHttpServer::requestCount() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->seen.size();
}

std::vector<LocalHttpServer::Request> LocalHttpServer::recorded() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->requests;
}

void LocalHttpServer::script (const juce::String& path, std::vector<Answer> list)
{
    const juce::ScopedLock sl (impl->lock);
    // Replaces the path's earlier script and begins again at its first answer.
    impl->scripts[path] = { std::move (list), 0 };
}

void LocalHttpServer::onRequest (std::function<void (const Request&)> callback)
{
    const juce::ScopedLock sl (impl->lock);
    impl->requestCallback = std::move (callback);
}

LocalHttpServer::Answer LocalHttpServer::fromJson (const juce::var& json)
{
    // A property that is absent gets the same default as in Answer, so an empty object is a 200
    // with an empty body.
    Answer a;
    a.status = json.getProperty ("status", 200);
    const auto body = json.getProperty ("body", {}).toString();
    a.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    if (auto* headers = json.getProperty ("headers", {}).getDynamicObject())
        for (const auto& p : headers->getProperties())
            a.headers.set (p.name.toString(), p.value.toString());
    a.location = json.getProperty ("location", {}).toString();
    a.declaredLength = (juce::int64) json.getProperty ("declaredLength", -1);
    a.endless = json.getProperty ("endless", false);
    a.hang = json.getProperty ("hang", false);
    a.silent = json.getProperty ("silent", false);
    a.chunked = json.getProperty ("chunked", false);
    a.delayMs = json.getProperty ("delayMs", 0);
    a.dripMs = json.getProperty ("dripMs", 0);
    a.cutAfter = (juce::int64) json.getProperty ("cutAfter", -1);
    a.badChunk = json.getProperty ("badChunk", false);
    a.closeBeforeStatus = json.getProperty ("closeBeforeStatus", false);
    return a;
}

void LocalHttpServer::play (const juce::var& scriptJson)
{
    if (auto* routes = scriptJson.getProperty ("routes", {}).getDynamicObject())
        for (const auto& route : routes->getProperties())
        {
            std::vector<Answer> list;
            // A single answer becomes a list of one, which then repeats. The list [{"status":
            // 500}, {}] fails the first request and answers 200 from then on.
            if (auto* many = route.value.getArray())
                for (const auto& one : *many)
                    list.push_back (fromJson (one));
            else
                list.push_back (fromJson (route.value));
            script (route.name.toString(), std::move (list));
        }
    const auto otherwise = scriptJson.getProperty ("otherwise", {});
    // Without "otherwise" a handler set earlier stays in place.
    if (otherwise.isObject())
    {
        const auto fallback = fromJson (otherwise);
        handle ([fallback] (const juce::String&) { return fallback; });
    }
}

juce::String LocalHttpServer::Request::bodyText() const
{
    return juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
}

juce::String LocalHttpServer::Request::header (const juce::String& name) const
{
    for (const auto& line : juce::StringArray::fromLines (head))
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name) && line.containsChar (':'))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}
}
