// The score overlay server under load: ApacheBench ("ab", Debian's apache2-utils) on
// the score document, a theme page and the score script, while 8 event streams stay open
// and the state changes 15 times a second; then a run of slow clients (silent
// connections and streams that never read). Prints requests per second, the 99th
// percentile latency and the resident memory before, between and after.
#include "Bench.h"
#include "karaoke/ScoreOverlayServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// Reads the kernel's own figure for this process: a line such as "VmRSS:   51234 kB" yields 51234,
// because the number parser stops at the unit. Without that line the result is 0.
long residentKiB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
}

// Opens a blocking loopback connection. The caller owns the descriptor and closes it; -1 means the
// connection was refused or failed.
int connectTo (int port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons ((uint16_t) port);
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::connect (fd, (sockaddr*) &a, sizeof (a)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL turns a write to a connection the server has closed into an error return; a SIGPIPE
// would end the whole benchmark.
void sendText (int fd, const std::string& text) { ::send (fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Tries every tenth port by listening on it briefly. The probe socket closes as it goes out of
// scope, so the port is free again for the server; 0 means no candidate worked.
int freeBase()
{
    for (int base = 31000; base < 60000; base += 10)
    {
        juce::StreamingSocket probe;
        if (probe.createListener (base, "127.0.0.1"))
            return base;
    }
    return 0;
}

// failed stays at -1 when ab could not be started, which keeps that case apart from a run with 0
// errors.
struct AbFigures
{
    double rps = 0, p99 = 0;
    long failed = -1, non2xx = 0;
};

AbFigures runAb (int port, const char* path, int requests)
{
    juce::ChildProcess ab;
    const auto url = "http://127.0.0.1:" + juce::String (port) + path;
    if (! ab.start (juce::StringArray { "ab", "-q", "-n", juce::String (requests), "-c", "6", url }))
        return {};
    const auto out = ab.readAllProcessOutput();
    AbFigures f;
    f.rps = out.fromFirstOccurrenceOf ("Requests per second:", false, false).trim().getDoubleValue();
    f.p99 = out.fromFirstOccurrenceOf ("  99%", false, false).trim().getDoubleValue();
    // ab counts a body whose length differs from the first one as failed; the score
    // document changes all the time, so only connection, receive and other errors count.
    const auto detail = out.fromFirstOccurrenceOf ("Failed requests:", false, false).upToFirstOccurrenceOf ("\n", false, false)
                      + out.fromFirstOccurrenceOf ("Failed requests:", false, false).fromFirstOccurrenceOf ("\n", false, false)
                            .upToFirstOccurrenceOf ("\n", false, false);
    f.failed = 0;
    // For "(Connect: 0, Receive: 2, Length: 39, Exceptions: 0)" the sum is 2; the 39 length
    // differences are left out.
    for (const auto* kind : { "Connect:", "Receive:", "Exceptions:" })
        f.failed += detail.fromFirstOccurrenceOf (kind, false, false).trim().getLargeIntValue();
    // ab prints this line only when there were such responses; a missing marker gives an empty
    // string and so 0.
    f.non2xx = out.fromFirstOccurrenceOf ("Non-2xx responses:", false, false).trim().getLargeIntValue();
    return f;
}

bench::Result overlayServer (double)
{
    juce::ChildProcess probe;
    if (! probe.start (juce::StringArray { "ab", "-V" }) || ! probe.readAllProcessOutput().contains ("ApacheBench"))
    {
        std::printf ("  overlay server: skipped, \"ab\" (apache2-utils) is not installed\n");
        return {};
    }

    karaoke::ScoreOverlayServer server;
    server.listener = std::make_unique<karaoke::ScoreOverlayServer::Listener> (server.shared, server);
    // Leaving here is simple because no thread runs yet; past this point every thread must be
    // joined before returning.
    if (! server.listener->listen (freeBase()))
        return {};
    const int port = server.shared->port.load();
    const auto rssStart = residentKiB();

    // 8 streams that read everything, and a publisher at 15 states a second.
    std::atomic<bool> stop { false };
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back ([&, port]
        {
            const int fd = connectTo (port);
            sendText (fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port) + "\r\n\r\n");
            char buffer[65536];
            while (! stop)
            {
                pollfd p { fd, POLLIN, 0 };
                // The 100 ms poll timeout lets a reader notice stop even when no event arrives,
                // and recv runs only when it will not block. A result of 0 or less means the
                // stream has ended.
                if (::poll (&p, 1, 100) > 0 && ::recv (fd, buffer, sizeof (buffer), 0) <= 0)
                    break;
            }
            ::close (fd);
        });
    std::thread publisher ([&]
    {
        for (int n = 0; ! stop; ++n)
        {
            auto* state = new juce::DynamicObject();
            state->setProperty ("active", true);
            state->setProperty ("score", n % 100);
            juce::Array<juce::var> trail;
            // A sine between 57 and 63 that moves on by one step per state, so successive
            // documents differ.
            for (int i = 0; i < 80; ++i)
                trail.add (60.0 + std::sin ((n + i) * 0.2) * 3.0);
            state->setProperty ("trail", trail);
            server.publishState (juce::var (state));
            // At 66 ms per state, an event goes out about every 2 s, starting with the first
            // state.
            if (n % 30 == 0)
                server.publishEvent ("shout", juce::var (new juce::DynamicObject()));
            juce::Thread::sleep (66);
        }
    });
    juce::Thread::sleep (500);

    std::printf ("  %-26s %10s %10s %8s %8s\n", "overlay request", "req/s", "p99 ms", "failed", "non-2xx");
    long total = 0;
    const std::pair<const char*, int> runs[] = { { "/api/score", 40000 }, { "/score/zorva/", 30000 }, { "/zorva/score-sdk.js", 30000 } };
    for (const auto& [path, n] : runs)
    {
        const auto f = runAb (port, path, n);
        total += n;
        std::printf ("  %-26s %10.0f %10.1f %8ld %8ld\n", path, f.rps, f.p99, f.failed, f.non2xx);
    }
    const auto rssAfterRequests = residentKiB();

    // Slow clients: 40 that send half a request and go quiet, 4 streams that never read.
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i)
    {
        // The request lacks its closing blank line, so the server is left waiting for the rest.
        const int fd = connectTo (port);
        sendText (fd, "GET /api/score HTTP/1.1\r\nHost: 127.0.0.1:");
        slow.push_back (fd);
    }
    for (int i = 0; i < 4; ++i)
    {
        const int fd = connectTo (port);
        // A small receive buffer fills early, so unread events back up on the server's side
        // sooner.
        int small = 1024;
        ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof (small));
        sendText (fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port) + "\r\n\r\n");
        slow.push_back (fd);
    }
    // The publisher keeps running meanwhile, adding roughly 120 states for the streams that never
    // read.
    juce::Thread::sleep (8000);
    for (int fd : slow)
        ::close (fd);
    // The slow connections are closed by now, but the eight readers and the publisher are still
    // active, so this shows how the server serves afterwards.
    const auto during = runAb (port, "/api/score", 5000);
    total += 5000;

    stop = true;
    publisher.join();
    for (auto& r : readers)
        r.join();
    // Goes only after the publisher has been joined, since that thread calls into the server, and
    // before the last memory reading, which therefore excludes the listener.
    server.listener.reset();
    const auto rssEnd = residentKiB();

    std::printf ("  after the slow clients: %.0f req/s, p99 %.1f ms\n", during.rps, during.p99);
    std::printf ("  resident memory: %ld KiB at start, %ld KiB after %ld requests, %ld KiB at the end\n",
                 rssStart, rssAfterRequests, total, rssEnd);
    std::fflush (stdout);
    // The figures are already printed above, so the harness gets an empty result.
    return {};
}

bench::Registrar overlay ("ScoreOverlayServer", { 0 }, overlayServer);
}
