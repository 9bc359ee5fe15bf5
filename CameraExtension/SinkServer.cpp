/*
 * Serves the studio's socket without blocking: service accepts clients, then reads each connection
 * until it is empty and passes every message to handle. A false from handle makes service drop
 * that client. At most one connection is the sink, and its descriptor and memory mapping are set
 * by HELLO and cleared together in endSink. Pictures and stops leave through the events, called
 * directly on the thread that runs service.
 */
#include "SinkServer.h"
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorvacam
{
namespace wire = zvcam::vcamwire;

SinkServer::SinkServer (juce::File f, juce::String b, Events e, std::function<void (const juce::String&)> l, uint32_t user)
    : socketFile (std::move (f)), build (std::move (b)), events (std::move (e)), log (std::move (l)), allowedUser (user)
{
}

SinkServer::~SinkServer()
{
    while (! connections.empty())
        drop (connections.size() - 1, {});
    if (listener >= 0)
    {
        ::close (listener);
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }
}

juce::String SinkServer::listen()
{
    const auto path = socketFile.getFullPathName().toStdString();
    sockaddr_un address {};
    // The >= keeps a byte for the closing zero, which the zeroed address supplies: with the 108
    // bytes Linux has here, a path may be 107 long.
    if (path.size() >= sizeof (address.sun_path))
        return "socket path too long: " + socketFile.getFullPathName();
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.data(), path.size());
    // SEQPACKET keeps message borders, so one read gives one whole message and its size can be
    // checked.
    listener = ::socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return "cannot make a socket";
    // One helper runs (the lock says so), so a socket file left here is a dead one.
    ::unlink (path.c_str());
    if (::bind (listener, (const sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 4) != 0)
    {
        // The reason is read before close, which may change errno.
        const auto why = juce::String (std::strerror (errno));
        ::close (listener);
        listener = -1;
        return "cannot listen on " + socketFile.getFullPathName() + ": " + why;
    }
    ::chmod (path.c_str(), 0600);
    return {};
}

void SinkServer::addPollFds (std::vector<pollfd>& fds) const
{
    if (listener >= 0)
        fds.push_back ({ listener, POLLIN, 0 });
    for (const auto& c : connections)
        fds.push_back ({ c.fd, POLLIN, 0 });
}

void SinkServer::endSink()
{
    if (shared != nullptr)
        ::munmap (shared, wire::sharedBytes);
    shared = nullptr;
    sink = -1;
    if (events.stopped)
        events.stopped();
}

// Later connections move down by one, so indexes held across this call are stale. An empty reason
// drops quietly, and the dropped count rises for the sink alone.
void SinkServer::drop (size_t index, const juce::String& why)
{
    const int fd = connections[index].fd;
    if (why.isNotEmpty())
        log ("[Zorva Camera] sink client dropped: " + why);
    if (fd == sink)
    {
        endSink();
        ++dropped;
    }
    ::close (fd);
    connections.erase (connections.begin() + (long) index);
}

void SinkServer::acceptClients()
{
    for (;;)
    {
        // The listener does not block, so this fails once nobody is waiting and ends the loop.
        const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        const auto user = wire::peerUser (fd);
        // A ninth client is refused as well, even one of the right user.
        if (! user || *user != allowedUser || connections.size() >= 8)
        {
            // Only the helper's own user may put pictures before the camera's viewers.
            ++refused;
            log ("[Zorva Camera] refused a sink client of user " + (user ? juce::String (*user) : juce::String ("?")));
            ::close (fd);
            continue;
        }
        connections.push_back ({ fd });
    }
}

// Returns false when the client must go; the caller does the dropping. The descriptor is taken at
// the start because a HELLO may shift the indexes.
bool SinkServer::handle (size_t index, const wire::Received& r)
{
    const int fd = connections[index].fd;
    if (r.fd >= 0)
        ::close (r.fd);   // clients pass nothing
    if (r.size != sizeof (wire::Message) || r.message.magic != wire::magic || r.message.version != wire::version)
        return false;
    const auto kind = (wire::Kind) r.message.kind;
    const int format = events.activeFormat ? events.activeFormat() : 0;
    if (kind == wire::Kind::status)
        return wire::sendMessage (fd, wire::makeHelloReply (build, format));
    if (kind == wire::Kind::quit)
    {
        log ("[Zorva Camera] asked to quit");
        if (events.quit)
            events.quit();
        return true;
    }
    if (kind == wire::Kind::hello)
    {
        // A second HELLO from the present sink is refused.
        if (fd == sink)
            return false;
        const int memory = wire::makeSharedMemory();
        if (memory < 0)
            return false;
        void* map = ::mmap (nullptr, wire::sharedBytes, PROT_READ, MAP_SHARED, memory, 0);
        if (map == MAP_FAILED)
        {
            ::close (memory);
            return false;
        }
        const bool sent = wire::sendMessage (fd, wire::makeHelloReply (build, format), memory);
        ::close (memory);
        if (! sent)
        {
            ::munmap (map, wire::sharedBytes);
            return false;
        }
        // A new sink replaces the old one, which is told by the end of its connection.
        for (size_t i = 0; i < connections.size(); ++i)
            if (connections[i].fd == sink)
            {
                drop (i, "a new client replaces it");
                break;
            }
        shared = (uint8_t*) map;
        sink = fd;
        log ("[Zorva Camera] sink started");
        return true;
    }
    if (fd != sink)
        return false;
    if (kind == wire::Kind::frame)
    {
        // The check comes before slot is used as an offset into the mapping.
        if (wire::checkMessage (&r.message, r.size, wire::Kind::frame).isNotEmpty())
            return false;
        const auto& m = r.message;
        // Slot 1 starts slotBytes into the mapping. The event returns before DONE is sent, so the
        // client is not told the slot is free while it is still being read.
        if (events.frame)
            events.frame (shared + (size_t) m.slot * wire::slotBytes, m.width, m.height, m.bytesPerRow, m.timeNs);
        // A client that died since sending shows as closed on the next read.
        wire::sendMessage (fd, wire::makeDone (m.slot));
        return true;
    }
    // The client stays the sink and keeps its memory, so it can send pictures again without a new
    // HELLO.
    if (kind == wire::Kind::stop)
    {
        log ("[Zorva Camera] sink stopped");
        if (events.stopped)
            events.stopped();
        return true;
    }
    return false;
}

void SinkServer::service()
{
    if (listener >= 0)
        acceptClients();
    // Descriptors are listed first because handling may remove connections during the walk;
    // indexOf then finds the present place, or -1 for one that is gone.
    std::vector<int> open;
    for (const auto& c : connections)
        open.push_back (c.fd);
    const auto indexOf = [this] (int fd) -> long {
        for (size_t i = 0; i < connections.size(); ++i)
            if (connections[i].fd == fd)
                return (long) i;
        return -1;
    };
    // Each connection drained in turn; a HELLO may drop another one (the sink it replaces).
    for (const int fd : open)
        for (long at = indexOf (fd); at >= 0; at = indexOf (fd))
        {
            auto r = wire::receiveMessage (fd);
            if (! r)
                break;
            if (r->closed)
            {
                drop ((size_t) at, fd == sink ? juce::String ("it went away") : juce::String());
                break;
            }
            if (! handle ((size_t) at, *r))
            {
                if (const long now = indexOf (fd); now >= 0)
                    drop ((size_t) now, "message " + juce::String (r->message.kind) + " of " + juce::String ((juce::int64) r->size) + " bytes refused");
                break;
            }
        }
}
}
