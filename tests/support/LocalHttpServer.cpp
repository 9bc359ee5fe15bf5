#include "support/LocalHttpServer.h"
#include <csignal>
#include <cstdlib>

namespace zorvatest
{
struct LocalHttpServer::Impl : public juce::Thread
{
    Impl() : juce::Thread ("test http") {}
    ~Impl() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;
            serve (*client);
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
        {
            const juce::ScopedLock sl (lock);
            seen.add (path);
            auto it = answers.find (path);
            if (it == answers.end())
                a.status = 404;
            else
                a = it->second;
        }
        juce::String reply = "HTTP/1.1 " + juce::String (a.status) + " X\r\nConnection: close\r\n";
        if (a.location.isNotEmpty())
            reply << "Location: " << a.location << "\r\n";
        if (! a.endless)
            reply << "Content-Length: " << (a.declaredLength >= 0 ? a.declaredLength : (juce::int64) a.body.getSize()) << "\r\n";
        reply << "\r\n";
        client.write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
        if (a.endless)
        {
            juce::MemoryBlock chunk (65536, true);
            if (a.body.getSize() > 0)
                chunk = a.body;
            while (! threadShouldExit() && client.write (chunk.getData(), (int) chunk.getSize()) > 0)
            {
            }
        }
        else if (a.body.getSize() > 0)
            client.write (a.body.getData(), (int) a.body.getSize());
        // Waits until the client leaves (or the server stops).
        while (a.hang && ! threadShouldExit())
        {
            const int ready = client.waitUntilReady (true, 100);
            char c = 0;
            if (ready < 0 || (ready == 1 && client.read (&c, 1, false) <= 0))
                break;
        }
    }

    juce::StreamingSocket socket;
    juce::CriticalSection lock;
    std::map<juce::String, Answer> answers;
    juce::StringArray seen;
};

LocalHttpServer::LocalHttpServer() : impl (std::make_unique<Impl>())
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

juce::String LocalHttpServer::base() const { return "http://127.0.0.1:" + juce::String (port); }

void LocalHttpServer::answer (const juce::String& path, const Answer& a)
{
    const juce::ScopedLock sl (impl->lock);
    impl->answers[path] = a;
}

void LocalHttpServer::answer (const juce::String& path, int status, const juce::String& text)
{
    Answer a;
    a.status = status;
    a.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    answer (path, a);
}

juce::StringArray LocalHttpServer::requests() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->seen;
}
}
