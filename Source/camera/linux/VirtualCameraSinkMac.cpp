/*
 * Sends pictures to the helper: the pixels go through shared memory with two slots, and a local
 * socket carries the messages about them. Everything moves forward inside send, which connects,
 * reads the answer to HELLO, collects DONE messages, copies the picture into a free slot and
 * announces it. A slot belongs to the helper from that announcement until its DONE. The counters
 * and the build name have a lock each and the connected flag is atomic, so they can be read from
 * another thread. The socket, the mapping and the slot flags have no guard, so send and disconnect
 * must not overlap.
 */
#include "camera/linux/VirtualCameraSinkMac.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/VcamWire.h"
#include "core/Paths.h"
#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace zvcam
{
namespace wire = vcamwire;

struct VirtualCameraSinkMac::Impl
{
    // The clock gives seconds, and every time limit here is measured with it. A test can supply
    // its own and pass the limits without waiting.
    explicit Impl (Seams s) : seams (std::move (s))
    {
        if (! seams.clock)
            seams.clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    }

    // The owner's destructor has already closed with STOP by then, and a second close finds
    // nothing left to do.
    ~Impl() { close (false); }

    juce::File socketFile() const
    {
        return seams.socketFile != juce::File() ? seams.socketFile : paths::scratchFolder().getChildFile (wire::socketName);
    }

    // Ends the connection; `tell` says STOP first, so the helper shows its card at once.
    void close (bool tell)
    {
        if (socket >= 0)
        {
            // STOP goes out only after a finished handshake; during one the socket is just closed.
            if (tell && connected)
                wire::sendMessage (socket, wire::makeSimple (wire::Kind::stop));
            ::close (socket);
        }
        if (shared != nullptr)
            ::munmap (shared, wire::sharedBytes);
        // Back to the starting values, so that close may be called again and the next connection
        // begins with both slots free. lastAttempt stays, which keeps the one second between
        // attempts.
        socket = -1;
        shared = nullptr;
        connected = handshaking = false;
        slotBusy[0] = slotBusy[1] = false;
        fullSince = -1.0;
        const std::lock_guard<std::mutex> lock (buildLock);
        build = {};
    }

    void countDropped()
    {
        const std::lock_guard<std::mutex> lock (statsLock);
        ++dropped;
    }

    // Looks for the node and the helper, and says HELLO; the answer is read by later calls.
    void tryConnect (double now)
    {
        // One attempt a second at most, however many pictures come. lastAttempt starts at -10, so
        // the first call passes even when the clock reads 0.
        if (now - lastAttempt < 1.0)
            return;
        lastAttempt = now;
        const auto nodes = wire::videoNodes (seams.sysfsRoot);
        const int node = wire::cameraNode (nodes);
        if (node < 0)
        {
            // Logged once per absence rather than every second; a finished connection clears the
            // flag.
            if (! missingLogged)
                logLine ("[Zorva Camera] sink: no \"Zorva Camera\" among " + juce::String ((int) nodes.size())
                         + " video nodes; retrying every second");
            missingLogged = true;
            return;
        }
        socket = wire::connectTo (socketFile());
        if (socket < 0)
        {
            logLine ("[Zorva Camera] sink: zorva-camera does not answer on " + socketFile().getFullPathName());
            return;
        }
        // Checked before HELLO, so another user's process that holds the socket gets neither a
        // message nor a picture.
        const auto peer = wire::peerUser (socket);
        if (! peer || *peer != (uint32_t) ::getuid())
        {
            logLine ("[Zorva Camera] sink: the socket's owner is another user; not sending pictures there");
            close (false);
            return;
        }
        if (! wire::sendMessage (socket, wire::makeHello()))
        {
            logLine ("[Zorva Camera] sink: HELLO to zorva-camera failed");
            close (false);
            return;
        }
        // Not connected yet: the memory arrives with the answer, which this call of send or a
        // later one reads.
        handshaking = true;
        handshakeStart = now;
        cameraNodeNumber = node;
    }

    // The helper's answer to HELLO, when it has come.
    void readReply (double now)
    {
        auto r = wire::receiveMessage (socket);
        if (! r)
        {
            // No answer so far is normal within the first second after HELLO; after that the
            // attempt is given up and a later call starts again.
            if (now - handshakeStart > 1.0)
            {
                logLine ("[Zorva Camera] sink: zorva-camera did not answer HELLO");
                close (false);
            }
            return;
        }
        const auto problem = r->closed ? juce::String ("it closed the connection")
                                       : wire::checkMessage (&r->message, r->size, wire::Kind::helloReply);
        // Writing to a mapped page beyond the end of a file that has shrunk raises SIGBUS. Seals
        // can rule out such a change, so memory without them is refused.
        if (problem.isNotEmpty() || ! wire::isSealedSharedMemory (r->fd))
        {
            logLine ("[Zorva Camera] sink: refused zorva-camera's answer: " + (problem.isNotEmpty() ? problem : juce::String ("no sealed memory")));
            // The descriptor belongs to this process even when the answer is refused.
            if (r->fd >= 0)
                ::close (r->fd);
            close (false);
            return;
        }
        // The mapping stays valid without its descriptor, so that is closed straight away, whether
        // mmap worked or not.
        void* map = ::mmap (nullptr, wire::sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, r->fd, 0);
        ::close (r->fd);
        if (map == MAP_FAILED)
        {
            logLine ("[Zorva Camera] sink: cannot map zorva-camera's memory");
            close (false);
            return;
        }
        // Set only after the check: close unmaps any pointer that is not null, and MAP_FAILED is
        // not null.
        shared = (uint8_t*) map;
        handshaking = false;
        connected = true;
        fullSince = -1.0;
        missingLogged = false;
        {
            const std::lock_guard<std::mutex> lock (buildLock);
            build = juce::String::fromUTF8 (r->message.build);
        }
        logLine ("[Zorva Camera] sink: connected to device " + juce::String (cameraNodeNumber) + " (zorva-camera "
                 + juce::String::fromUTF8 (r->message.build) + ", format " + juce::String (r->message.activeFormat) + ")");
        // The first connection is not a reconnect: three connections in a row count as two.
        if (everConnected)
        {
            const std::lock_guard<std::mutex> lock (statsLock);
            ++reconnects;
        }
        everConnected = true;
    }

    // DONE answers free their slots; false when the helper went away or misbehaved.
    bool drainAnswers()
    {
        for (;;)
        {
            auto r = wire::receiveMessage (socket);
            // Nothing more is waiting. The loop reads until then because both slots may have been
            // freed since the last picture.
            if (! r)
                return true;
            if (r->fd >= 0)
                ::close (r->fd);
            if (r->closed)
            {
                logLine ("[Zorva Camera] sink: zorva-camera went away");
                return false;
            }
            if (const auto problem = wire::checkMessage (&r->message, r->size, wire::Kind::done); problem.isNotEmpty())
            {
                logLine ("[Zorva Camera] sink: refused a message of zorva-camera: " + problem);
                return false;
            }
            slotBusy[r->message.slot] = false;
        }
    }

    bool send (const FrameRef& frame)
    {
        const auto* pixels = bgraOf (frame);
        if (pixels == nullptr)
            return false;
        const double now = seams.clock();
        // Without a connection the picture is refused but not counted as dropped, so the count
        // tells only of trouble with a connected helper.
        if (! connected)
        {
            if (! handshaking)
                tryConnect (now);
            if (handshaking)
                readReply (now);
            if (! connected)
                return false;
        }
        // Done before a slot is chosen, so that one freed since the last picture can be used at
        // once.
        if (! drainAnswers())
        {
            close (false);
            countDropped();
            return false;
        }
        const int slot = ! slotBusy[0] ? 0 : (! slotBusy[1] ? 1 : -1);
        const auto rowBytes = (size_t) pixels->width * 4;
        if (slot < 0)
        {
            // Notes when both slots were first found busy. With that at 10.0 s, a picture at 10.5
            // s is just dropped, and one at 11.1 s ends the connection.
            if (fullSince < 0)
                fullSince = now;
            else if (now - fullSince > 1.0)
            {
                logLine ("[Zorva Camera] sink: zorva-camera took no picture for a second; reconnecting");
                close (true);
                // Moves the last attempt back to 10.1 s in that example, so the very next picture
                // may connect again instead of waiting a second.
                lastAttempt = now - 1.0;
            }
            countDropped();
            return false;
        }
        fullSince = -1.0;
        if (rowBytes * (size_t) pixels->height > wire::slotBytes)
            return false;   // larger than the camera: not sent, not counted
        // The one copy of the picture: into the slot, rows packed.
        auto* target = shared + (size_t) slot * wire::slotBytes;
        // The source rows may have padding at their ends, the slot's have none: at 1920 pixels a
        // row takes 7680 bytes and the third row starts at byte 15360.
        for (int y = 0; y < pixels->height; ++y)
            std::memcpy (target + (size_t) y * rowBytes, pixels->row (y), rowBytes);
        // Milliseconds to nanoseconds: 1234.5 ms becomes 1234500000. This is the real counter even
        // when a test supplies the clock.
        const auto timeNs = (int64_t) (juce::Time::getMillisecondCounterHiRes() * 1.0e6);
        // Sent after the copy, since the message tells the helper that the slot is ready to read.
        if (! wire::sendMessage (socket, wire::makeFrame ((uint32_t) slot, pixels->width, pixels->height, (uint32_t) rowBytes, timeNs)))
        {
            close (false);
            countDropped();
            return false;
        }
        // Marked only once the message is out; a failed send has closed the connection, which
        // frees both slots.
        slotBusy[slot] = true;
        const std::lock_guard<std::mutex> lock (statsLock);
        ++sent;
        return true;
    }

    Seams seams;
    int socket = -1;
    uint8_t* shared = nullptr;
    std::atomic<bool> connected { false };
    bool handshaking = false, everConnected = false, missingLogged = false;
    // True from the frame message until the helper's DONE for that slot.
    bool slotBusy[2] {};
    // In seconds of the clock; a negative fullSince means that a slot was free at the last look.
    double lastAttempt = -10.0, fullSince = -1.0, handshakeStart = 0.0;
    int cameraNodeNumber = -1;
    mutable std::mutex statsLock, buildLock;
    // Guarded by statsLock; the build name below is guarded by buildLock.
    int32_t sent = 0, dropped = 0, reconnects = 0;
    juce::String build;
};

VirtualCameraSinkMac::VirtualCameraSinkMac() : VirtualCameraSinkMac (Seams {}) {}
VirtualCameraSinkMac::VirtualCameraSinkMac (Seams seams) : impl (std::make_unique<Impl> (std::move (seams))) {}
// STOP is sent here, while the connection is still open, so that the helper learns of the end at
// once.
VirtualCameraSinkMac::~VirtualCameraSinkMac() { impl->close (true); }

bool VirtualCameraSinkMac::send (const FrameRef& frame) { return impl->send (frame); }
bool VirtualCameraSinkMac::isConnected() const { return impl->connected; }
void VirtualCameraSinkMac::disconnect() { impl->close (true); }

SinkStats VirtualCameraSinkMac::takeStats()
{
    const std::lock_guard<std::mutex> lock (impl->statsLock);
    SinkStats s;
    // Each counter is read and set to zero under one lock, so the figures cover the time since the
    // last call and no picture is counted twice or lost in between.
    s.sent = std::exchange (impl->sent, 0);
    s.failed = std::exchange (impl->dropped, 0);
    s.reconnects = std::exchange (impl->reconnects, 0);
    // No latency is measured here.
    s.latencyMs = -1.0;
    return s;
}

juce::String VirtualCameraSinkMac::helperBuild() const
{
    const std::lock_guard<std::mutex> lock (impl->buildLock);
    return impl->build;
}

int VirtualCameraSinkMac::findCamera (const juce::File& sysfsRoot) { return wire::cameraNode (wire::videoNodes (sysfsRoot)); }
int VirtualCameraSinkMac::countVideoNodes (const juce::File& sysfsRoot) { return (int) wire::videoNodes (sysfsRoot).size(); }
}
