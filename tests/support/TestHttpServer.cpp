/*
 * Accepts connections on a thread of its own and hands each to serve(), which reads the request
 * head, records it, asks the handler for a reply and writes that out. The handler and the recorded
 * heads are shared with the test's threads under one lock. The waiting loops poll the thread's
 * exit flag, which is how stop() ends even a reply that is being held open.
 */
#include "support/TestHttpServer.h"

namespace zorvatest
{
TestHttpServer::TestHttpServer() : juce::Thread ("Test HTTP server") {}

TestHttpServer::~TestHttpServer() { stop(); }

bool TestHttpServer::start()
{
    if (! listener.createListener (0, "127.0.0.1"))
        return false;
    // Port 0 lets the system choose, so the real number is known only after binding.
    boundPort = listener.getBoundPort();
    startThread();
    return true;
}

void TestHttpServer::stop()
{
    // The flag goes up before the listener closes, so run() finds it set when its wait ends and
    // does not go round again.
    signalThreadShouldExit();
    listener.close();
    stopThread (5000);
}

void TestHttpServer::setHandler (std::function<Reply (const juce::String&)> h)
{
    const juce::ScopedLock sl (lock);
    handler = std::move (h);
}

int TestHttpServer::requestCount() const
{
    const juce::ScopedLock sl (lock);
    return heads.size();
}

juce::StringArray TestHttpServer::requests() const
{
    const juce::ScopedLock sl (lock);
    return heads;
}

void TestHttpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, 100) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client != nullptr)
            serve (*client);
    }
}

void TestHttpServer::serve (juce::StreamingSocket& client)
{
    juce::MemoryOutputStream head;
    const auto started = juce::Time::getMillisecondCounter();
    while (! head.toString().contains ("\r\n\r\n") && ! threadShouldExit()
           && juce::Time::getMillisecondCounter() - started < 5000)
    {
        if (client.waitUntilReady (true, 100) != 1)
            continue;
        char buffer[1024];
        const int n = client.read (buffer, (int) sizeof (buffer), false);
        if (n <= 0)
            return;
        head.write (buffer, (size_t) n);
    }
    const auto request = head.toString();
    // "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
    const auto path = request.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

    std::function<Reply (const juce::String&)> h;
    {
        const juce::ScopedLock sl (lock);
        heads.add (request.upToFirstOccurrenceOf ("\r\n\r\n", false, false));
        // The handler is copied and called outside the lock, so a slow one does not block
        // requestCount() or setHandler(). The head is recorded before any reply, so a client that
        // has its answer is already counted.
        h = handler;
    }
    const auto reply = h != nullptr ? h (path) : Reply { 404 };

    if (reply.silent)
    {
        // Reads and drops whatever else the client sends, until it hangs up or the server stops.
        while (! threadShouldExit())
        {
            const int ready = client.waitUntilReady (true, 100);
            char c = 0;
            if (ready < 0 || (ready == 1 && client.read (&c, 1, false) <= 0))
                return;
        }
        return;
    }

    const auto body = reply.body.toStdString();
    juce::String out;
    // When held open, the length promises 100000 bytes more than are sent: a body of 20 announces
    // 100020, and the client goes on waiting for the rest.
    out << "HTTP/1.1 " << reply.status << " Scripted\r\n"
        << "Content-Type: application/json\r\n"
        << "Content-Length: " << (int) (reply.holdOpen ? body.size() + 100000 : body.size()) << "\r\n"
        << "Connection: close\r\n";
    for (const auto& key : reply.headers.getAllKeys())
        out << key << ": " << reply.headers[key] << "\r\n";
    out << "\r\n";
    const auto headText = out.toStdString();
    client.write (headText.data(), (int) headText.size());
    client.write (body.data(), (int) body.size());

    // Returning would close the connection, so the thread stays here until stop(); no other client
    // is served meanwhile.
    if (reply.holdOpen)
        while (! threadShouldExit())
            juce::Thread::sleep (20);
}
}
