/*
 * Sends raw requests to a server on the loopback address and takes its HTTP answers apart for the
 * tests. A RawClient owns one socket descriptor, and its reads add to one buffer that lasts until
 * the next successful connect. fetch() runs a whole exchange on a fresh client, get() builds a
 * minimal GET for it, and parse() splits the text that comes back. Separately, freePortRange()
 * looks for ten neighbouring ports that can be bound.
 */
#include "OverlayTestClient.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace overlaytest
{
bool RawClient::connect (int port)
{
    close();
    fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::connect (fd, (sockaddr*) &address, sizeof (address)) != 0)
    {
        close();
        return false;
    }
    peerClosed = false;
    buffer.clear();
    return true;
}

bool RawClient::send (const std::string& bytes)
{
    size_t done = 0;
    // The kernel may take only part of the bytes, so the loop goes on from done. An empty string
    // succeeds on an open socket and fails on a closed one.
    while (fd >= 0 && done < bytes.size())
    {
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return; the
        // default SIGPIPE would end the whole test process.
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return fd >= 0;
}

std::string RawClient::read (int timeoutMs, const std::string& needle)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Only bytes from this call are searched and returned. A needle split over two chunks is
    // found, one split over two calls is not.
    const auto start = buffer.size();
    while (fd >= 0 && ! peerClosed)
    {
        if (! needle.empty() && buffer.find (needle, start) != std::string::npos)
            break;
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll (&pfd, 1, (int) juce::jmin<juce::uint32> (100, deadline - now)) <= 0)
            continue;
        char chunk[65536];
        const auto n = ::recv (fd, chunk, sizeof (chunk), 0);
        if (n <= 0)
            peerClosed = true;
        else
            buffer.append (chunk, (size_t) n);
    }
    return buffer.substr (start);
}

void RawClient::shrinkReceiveBuffer()
{
    int size = 1024;
    ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));
}

void RawClient::close()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

std::string fetch (int port, const std::string& request, int timeoutMs)
{
    RawClient client (port);
    client.send (request);
    // With no needle this lasts until the server closes or the time is up. After a failed connect
    // both calls return at once and the answer is empty.
    client.read (timeoutMs);
    return client.received();
}

std::string get (int port, const std::string& path, const std::string& host)
{
    const auto hostLine = host.empty() ? "127.0.0.1:" + std::to_string (port) : host;
    return fetch (port, "GET " + path + " HTTP/1.1\r\nHost: " + hostLine + "\r\n\r\n");
}

int freePortRange()
{
    // Ports the kernel hands out to outgoing connections are taken and freed all the time
    // by the other tests running beside this one, so the range is drawn below them.
    int firstEphemeral = 32768;
    {
        const auto range = juce::StringArray::fromTokens (juce::File ("/proc/sys/net/ipv4/ip_local_port_range").loadFileAsString(), true);
        if (range.size() >= 1 && range[0].getIntValue() > 0)
            firstEphemeral = range[0].getIntValue();
    }
    const int low = 20000, high = juce::jmax (low + 1000, firstEphemeral - 10);
    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // The highest base is high - 1: with the default 32768 that is 32757, so its tenth port,
        // 32766, still lies below the ephemeral range.
        const int base = low + random.nextInt (high - low);
        bool allFree = true;
        for (int p = base; p < base + 10 && allFree; ++p)
        {
            juce::StreamingSocket probe;
            allFree = probe.createListener (p, "127.0.0.1");
        }
        if (allFree)
            return base;
    }
    return 0;
}

Answer parse (const std::string& raw)
{
    Answer a;
    // Without a blank line split is npos, so the whole text counts as head and the body stays
    // empty.
    const auto split = raw.find ("\r\n\r\n");
    const auto head = raw.substr (0, split);
    a.head = juce::StringArray::fromTokens (juce::String::fromUTF8 (head.data(), (int) head.size()), "\r\n", {});
    a.head.removeEmptyStrings();
    a.body = split == std::string::npos ? std::string() : raw.substr (split + 4);
    if (a.head.size() > 0)
        a.status = a.head[0].fromFirstOccurrenceOf (" ", false, false).getIntValue();
    return a;
}
}
