// The socket between the studio and the zorva-camera helper, from the helper's side: the
// handshake with its sealed memory, peers of another user, messages that must not reach
// the memory, a second client, and a client that dies mid-picture.
#include <gtest/gtest.h>
#include "SinkServer.h"
#include "VcamFixtures.h"
#include "core/Paths.h"
#include <sys/stat.h>
#include <cstring>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/mman.h>
#include <unistd.h>

namespace wire = zvcam::vcamwire;

namespace
{
struct Server
{
    explicit Server (const juce::File& socket, uint32_t user = (uint32_t) ::getuid())
        : server (socket, "7.7.7",
                  { [this] (const uint8_t* p, int w, int h, size_t stride, int64_t) {
                        frames.push_back ({ w, h, stride, p[0] });
                    },
                    [this] { ++stopped; }, [this] { ++quits; }, [] { return 1; } },
                  [this] (const juce::String& l) { log.add (l); }, user)
    {
        EXPECT_EQ (server.listen(), "");
    }
    struct Got { int w, h; size_t stride; uint8_t first; };
    zorvacam::SinkServer server;
    std::vector<Got> frames;
    int stopped = 0, quits = 0;
    juce::StringArray log;
};

// A client end: connected, and after hello() holding the mapped slots.
struct Client
{
    explicit Client (const juce::File& socket) : fd (wire::connectTo (socket)) {}
    ~Client()
    {
        if (shared != nullptr) ::munmap (shared, wire::sharedBytes);
        if (fd >= 0) ::close (fd);
    }
    std::optional<wire::Received> next (int waitMs = 2000)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, waitMs) <= 0)
            return std::nullopt;
        return wire::receiveMessage (fd);
    }
    bool hello (Server& s)
    {
        wire::sendMessage (fd, wire::makeHello());
        s.server.service();
        auto r = next();
        if (! r || r->closed || ! wire::isSealedSharedMemory (r->fd))
            return false;
        reply = r->message;
        shrinkRefused = ::ftruncate (r->fd, 4096) != 0;
        shared = (uint8_t*) ::mmap (nullptr, wire::sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, r->fd, 0);
        ::close (r->fd);
        return shared != MAP_FAILED;
    }
    bool closedByPeer()
    {
        auto r = next (500);
        return r && r->closed;
    }
    int fd;
    uint8_t* shared = nullptr;
    wire::Message reply;
    bool shrinkRefused = false;
};
}

TEST (CameraHelperTransport, HandshakePicturesAndAnswers)
{
    vcamtest::Folder f;
    Server s (f.socket);
    Client c (f.socket);
    ASSERT_TRUE (c.hello (s));
    EXPECT_STREQ (c.reply.build, "7.7.7");
    EXPECT_EQ (c.reply.activeFormat, 1);
    EXPECT_EQ (c.reply.queueSize, 2);
    EXPECT_EQ (c.reply.buffersRequired, 1);
    EXPECT_TRUE (s.server.hasSink());

    // A picture in slot 1 reaches the core with its size and bytes, and slot 1 comes back.
    std::memset (c.shared + wire::slotBytes, 77, 1920 * 1080 * 4);
    ASSERT_TRUE (wire::sendMessage (c.fd, wire::makeFrame (1, 1920, 1080, 1920 * 4, 5)));
    s.server.service();
    ASSERT_EQ (s.frames.size(), 1u);
    EXPECT_EQ (s.frames[0].w, 1920);
    EXPECT_EQ (s.frames[0].first, 77);
    auto done = c.next();
    ASSERT_TRUE (done && ! done->closed);
    EXPECT_EQ (wire::checkMessage (&done->message, done->size, wire::Kind::done), "");
    EXPECT_EQ (done->message.slot, 1u);

    // The memory cannot be made smaller under the helper's reading.
    EXPECT_TRUE (c.shrinkRefused);
    // STATUS from another connection answers without memory and leaves the sink alone.
    Client asker (f.socket);
    wire::sendMessage (asker.fd, wire::makeSimple (wire::Kind::status));
    s.server.service();
    auto status = asker.next();
    ASSERT_TRUE (status && ! status->closed);
    EXPECT_EQ (status->fd, -1);
    EXPECT_STREQ (status->message.build, "7.7.7");
    EXPECT_TRUE (s.server.hasSink());

    // STOP shows the card; the end of the connection too.
    wire::sendMessage (c.fd, wire::makeSimple (wire::Kind::stop));
    s.server.service();
    EXPECT_EQ (s.stopped, 1);
}

TEST (CameraHelperTransport, BothEndsMeetInTheScratchFolder)
{
    // The helper cannot use the studio's paths (it links no area of the program): its own
    // rule must give the same folder, private to the user.
    zorvatest::ensurePrivateHome();
    EXPECT_EQ (wire::defaultFolder(), paths::scratchFolder());
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    ::unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (wire::defaultFolder(), paths::scratchFolder());
    struct stat info {};
    ASSERT_EQ (::stat (wire::defaultFolder().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    if (runtime.isNotEmpty())
        ::setenv ("XDG_RUNTIME_DIR", runtime.toRawUTF8(), 1);
}

TEST (CameraHelperTransport, AnotherUserIsRefused)
{
    vcamtest::Folder f;
    Server s (f.socket, (uint32_t) ::getuid() + 1);
    Client c (f.socket);
    wire::sendMessage (c.fd, wire::makeHello());
    s.server.service();
    EXPECT_TRUE (c.closedByPeer());
    EXPECT_EQ (s.server.refusedClients(), 1);
    EXPECT_FALSE (s.server.hasSink());
    EXPECT_EQ (s.log.joinIntoString ("\n").contains ("refused a sink client of user"), true);
}

TEST (CameraHelperTransport, BadMessagesDropTheClientBeforeTheMemoryIsRead)
{
    const auto frame = [] (uint32_t slot, int w, int h, uint32_t stride) { return wire::makeFrame (slot, w, h, stride, 0); };
    struct Case { const char* what; wire::Message m; size_t size; };
    auto badMagic = frame (0, 1080, 1920, 4320);
    badMagic.magic = 1;
    auto badVersion = frame (0, 1080, 1920, 4320);
    badVersion.version = 9;
    auto unknown = wire::makeSimple (wire::Kind::frame);
    unknown.kind = 99;
    const Case cases[] {
        { "short", frame (0, 1080, 1920, 4320), 12 },
        { "long", frame (0, 1080, 1920, 4320), sizeof (wire::Message) + 8 },
        { "bad magic", badMagic, sizeof (wire::Message) },
        { "bad version", badVersion, sizeof (wire::Message) },
        { "slot 2", frame (2, 1080, 1920, 4320), sizeof (wire::Message) },
        { "slot -1", frame (0xffffffffu, 1080, 1920, 4320), sizeof (wire::Message) },
        { "width 0", frame (0, 0, 1920, 4320), sizeof (wire::Message) },
        { "width 1921", frame (0, 1921, 1080, 1921 * 4), sizeof (wire::Message) },
        { "negative height", frame (0, 1080, -5, 4320), sizeof (wire::Message) },
        { "rows shorter than the width", frame (0, 1080, 1920, 4316), sizeof (wire::Message) },
        { "row length not whole pixels", frame (0, 1080, 1000, 4322), sizeof (wire::Message) },
        { "rows past the slot", frame (0, 1080, 1920, 4384), sizeof (wire::Message) },
        { "a second HELLO", wire::makeHello(), sizeof (wire::Message) },
        { "DONE from the studio", wire::makeDone (0), sizeof (wire::Message) },
        { "unknown kind", unknown, sizeof (wire::Message) },
    };
    vcamtest::Folder f;
    Server s (f.socket);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Client client (f.socket);
        ASSERT_TRUE (client.hello (s));
        std::vector<char> bytes (c.size, 0);
        std::memcpy (bytes.data(), &c.m, std::min (c.size, sizeof (c.m)));
        ASSERT_EQ (::send (client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t) bytes.size());
        s.server.service();
        EXPECT_TRUE (client.closedByPeer());
        EXPECT_FALSE (s.server.hasSink());
    }
    EXPECT_TRUE (s.frames.empty());

    // A FRAME before HELLO has no memory behind it.
    Client early (f.socket);
    wire::sendMessage (early.fd, frame (0, 1080, 1920, 4320));
    s.server.service();
    EXPECT_TRUE (early.closedByPeer());
    EXPECT_TRUE (s.frames.empty());

    // Fields of a good FRAME changed at random: what reaches the core always fits its
    // slot, and a refused one ends its client.
    std::mt19937 random (66);
    int accepted = 0, refused = 0;
    auto fuzz = std::make_unique<Client> (f.socket);
    ASSERT_TRUE (fuzz->hello (s));
    for (int i = 0; i < 300; ++i)
    {
        auto m = frame (0, 1080, 1920, 4320);
        auto* words = reinterpret_cast<uint32_t*> (&m);
        const int field = 3 + (int) (random() % 4);   // slot, width, height, bytesPerRow
        words[field] = (random() % 3 == 0) ? (uint32_t) random() : words[field] + (uint32_t) ((int) (random() % 9) - 4);
        const bool good = wire::checkFrame (m).isEmpty();
        wire::sendMessage (fuzz->fd, m);
        s.server.service();
        if (good)
        {
            ASSERT_EQ ((int) s.frames.size(), accepted + 1);
            const auto& got = s.frames.back();
            EXPECT_LE ((uint64_t) got.stride * (uint64_t) got.h + (uint64_t) m.slot * wire::slotBytes, (uint64_t) wire::sharedBytes);
            ++accepted;
            auto done = fuzz->next();
            ASSERT_TRUE (done && ! done->closed);
        }
        else
        {
            ++refused;
            EXPECT_TRUE (fuzz->closedByPeer());
            fuzz = std::make_unique<Client> (f.socket);
            ASSERT_TRUE (fuzz->hello (s));
        }
    }
    EXPECT_GT (accepted, 20);
    EXPECT_GT (refused, 20);
    EXPECT_EQ ((int) s.frames.size(), accepted);
}

TEST (CameraHelperTransport, ASecondClientReplacesTheFirstAndADeadOneShowsTheCard)
{
    vcamtest::Folder f;
    Server s (f.socket);
    auto first = std::make_unique<Client> (f.socket);
    ASSERT_TRUE (first->hello (s));
    Client second (f.socket);
    ASSERT_TRUE (second.hello (s));
    EXPECT_TRUE (first->closedByPeer());
    EXPECT_EQ (s.stopped, 1);
    std::memset (second.shared, 9, 4);
    wire::sendMessage (second.fd, wire::makeFrame (0, 1080, 1920, 4320, 0));
    s.server.service();
    ASSERT_EQ (s.frames.size(), 1u);
    EXPECT_EQ (s.frames[0].first, 9);

    // The studio dies with a picture half written and its FRAME unread: the picture still
    // comes (its slot is whole memory), then the end of the connection shows the card.
    first.reset();
    ASSERT_TRUE (second.next().has_value());   // the DONE of slot 0, as the sink reads it
    std::memset (second.shared + wire::slotBytes, 3, 1000);
    wire::sendMessage (second.fd, wire::makeFrame (1, 1080, 1920, 4320, 0));
    ::close (second.fd);
    second.fd = -1;
    s.server.service();
    EXPECT_EQ (s.frames.size(), 2u);
    EXPECT_EQ (s.stopped, 2);
    EXPECT_FALSE (s.server.hasSink());

    // QUIT from any client of ours ends the helper.
    Client quitter (f.socket);
    wire::sendMessage (quitter.fd, wire::makeSimple (wire::Kind::quit));
    s.server.service();
    EXPECT_EQ (s.quits, 1);
}
