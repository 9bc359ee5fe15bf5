/*
 * Builds, checks and carries the fixed-size messages between the studio and its camera helper, and
 * handles the shared memory and loopback node they use. A sender makes a message with one of the
 * make functions and passes it to sendMessage; the other end takes it with receiveMessage, which
 * does not judge the content, so checkMessage has to accept it before its fields are used. The
 * picture slots live in a sealed memfd whose descriptor can travel beside a message. The node
 * functions list the video devices and pick the camera's number out of that list.
 */
#include "camera/linux/VcamWire.h"
#include "camera/linux/V4l2Seam.h"
#include <linux/videodev2.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zvcam::vcamwire
{
int formatIndexOf (int width, int height) noexcept
{
    for (int i = 0; i < formatCount; ++i)
        if (formats[i].width == width && formats[i].height == height)
            return i;
    return -1;
}

// The other make functions start from this one. Magic and version come from the defaults of
// Message, and fields a kind does not use stay zero.
Message makeSimple (Kind kind)
{
    Message m;
    m.kind = (uint32_t) kind;
    return m;
}

Message makeHello() { return makeSimple (Kind::hello); }

Message makeHelloReply (const juce::String& build, int activeFormat)
{
    auto m = makeSimple (Kind::helloReply);
    m.activeFormat = activeFormat;
    m.queueSize = queueSize;
    m.buffersRequired = buffersRequired;
    // The copy is limited to the array with its terminator, so a long build text is cut short and
    // still passes the terminator check in checkMessage.
    build.copyToUTF8 (m.build, sizeof (m.build));
    return m;
}

Message makeFrame (uint32_t slot, int width, int height, uint32_t bytesPerRow, int64_t timeNs)
{
    auto m = makeSimple (Kind::frame);
    m.slot = slot;
    m.width = width;
    m.height = height;
    m.bytesPerRow = bytesPerRow;
    m.timeNs = timeNs;
    return m;
}

Message makeDone (uint32_t slot)
{
    auto m = makeSimple (Kind::done);
    m.slot = slot;
    return m;
}

juce::String checkFrame (const Message& m)
{
    if (m.slot >= (uint32_t) queueSize)
        return "slot " + juce::String (m.slot) + " out of range";
    // Both sides are known to be positive and small after this test, which the unsigned products
    // below depend on: a negative width would turn into a huge number.
    if (m.width < 1 || m.height < 1 || m.width > 1920 || m.height > 1920)
        return "picture size " + juce::String (m.width) + " x " + juce::String (m.height) + " out of range";
    if (m.bytesPerRow % 4 != 0 || (uint64_t) m.bytesPerRow < (uint64_t) m.width * 4)
        return "row length " + juce::String (m.bytesPerRow) + " does not fit the width";
    // A portrait picture of 1080 x 1920 with rows of 4320 bytes takes 8294400 bytes, exactly one
    // slot. At 1920 x 1920 each side is in range, but 7680 x 1920 bytes are too many and the
    // picture is refused here.
    if ((uint64_t) m.bytesPerRow * (uint64_t) m.height > (uint64_t) slotBytes)
        return "picture larger than a slot";
    return {};
}

// The tests go from the outside in: size, then magic and version, then kind, then the fields that
// kind uses. A later test may rely on the earlier ones.
juce::String checkMessage (const void* bytes, size_t size, Kind expected)
{
    if (bytes == nullptr || size != sizeof (Message))
        return "message of " + juce::String ((juce::int64) size) + " bytes";
    Message m;
    // Copied into a real Message, because the received bytes need not be aligned for one.
    std::memcpy (&m, bytes, sizeof (m));
    if (m.magic != magic || m.version != version)
        return "not a Zorva Camera message";
    if (m.kind != (uint32_t) expected)
        return "unexpected message " + juce::String (m.kind);
    if (expected == Kind::frame)
        return checkFrame (m);
    if (expected == Kind::done && m.slot >= (uint32_t) queueSize)
        return "slot " + juce::String (m.slot) + " out of range";
    if (expected == Kind::helloReply)
    {
        // Without a zero inside the array, reading the build as text would run past its end.
        if (std::memchr (m.build, 0, sizeof (m.build)) == nullptr)
            return "build text not terminated";
        if (m.activeFormat < 0 || m.activeFormat >= formatCount || m.queueSize != queueSize || m.buffersRequired != buffersRequired)
            return "helper offers another camera";
    }
    return {};
}

juce::File defaultFolder()
{
    juce::File folder;
    // The variable counts only when it holds an absolute path to an existing folder; otherwise the
    // data folder is used, under the same absolute-path rule for its own variable.
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && juce::File (runtime).isDirectory())
        folder = juce::File (juce::CharPointer_UTF8 (runtime)).getChildFile ("zorva-studio");
    else
    {
        const char* data = std::getenv ("XDG_DATA_HOME");
        const auto home = data != nullptr && data[0] == '/' ? juce::File (juce::CharPointer_UTF8 (data))
                                                           : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
        folder = home.getChildFile ("Zorva Studio").getChildFile ("scratch");
    }
    // The mode is set on every call, also for a folder that was there before.
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}

bool sendMessage (int socket, const Message& m, int fdToPass)
{
    // iovec has no const form; sendmsg only reads through the pointer.
    iovec io { const_cast<Message*> (&m), sizeof (m) };
    msghdr header {};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    // The buffer must be aligned for cmsghdr. It is attached to the header only when there is a
    // descriptor to pass.
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] {};
    if (fdToPass >= 0)
    {
        header.msg_control = control;
        header.msg_controllen = sizeof (control);
        auto* c = CMSG_FIRSTHDR (&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN (sizeof (int));
        std::memcpy (CMSG_DATA (c), &fdToPass, sizeof (int));
    }
    for (;;)
    {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process. A full queue also ends in false, so the caller cannot tell the two
        // apart by the result.
        const auto n = ::sendmsg (socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == (ssize_t) sizeof (m))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Nothing means no message is waiting. A result with closed set means the peer is gone or the
// socket failed. Any other result is a message still to be checked, and its descriptor, if not -1,
// is the caller's to close.
std::optional<Received> receiveMessage (int socket)
{
    // One byte more than a message, so that a longer datagram shows as too long.
    alignas (Message) char buffer[sizeof (Message) + 1] {};
    iovec io { buffer, sizeof (buffer) };
    msghdr header {};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    // There is room for more than the one descriptor expected, so extra ones arrive where they can
    // be closed.
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int) * 4)] {};
    header.msg_control = control;
    header.msg_controllen = sizeof (control);
    ssize_t n;
    do n = ::recvmsg (socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n < 0)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::nullopt;
        Received gone;
        gone.closed = true;
        return gone;
    }
    Received r;
    if (n == 0)
    {
        r.closed = true;
        return r;
    }
    // A Message has 80 bytes, so a datagram of 81 reports 81 and a longer, truncated one reports
    // 82. Neither equals the size checkMessage demands.
    r.size = (header.msg_flags & MSG_TRUNC) != 0 ? sizeof (buffer) + 1 : (size_t) n;
    // A short datagram fills only the front of the message and leaves defaults behind it; size
    // tells the difference.
    std::memcpy (&r.message, buffer, std::min ((size_t) n, sizeof (Message)));
    // Keep the first passed descriptor, close any other the peer sent along.
    for (auto* c = CMSG_FIRSTHDR (&header); c != nullptr; c = CMSG_NXTHDR (&header, c))
    {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const auto count = (c->cmsg_len - CMSG_LEN (0)) / sizeof (int);
        for (size_t i = 0; i < count; ++i)
        {
            int fd;
            std::memcpy (&fd, CMSG_DATA (c) + i * sizeof (int), sizeof (int));
            if (r.fd < 0)
                r.fd = fd;
            else
                ::close (fd);
        }
    }
    return r;
}

std::optional<uint32_t> peerUser (int socket)
{
    ucred cred {};
    socklen_t length = sizeof (cred);
    if (::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof (cred))
        return std::nullopt;
    return (uint32_t) cred.uid;
}

int makeSharedMemory()
{
    const int fd = ::memfd_create ("zorva-camera-slots", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // The size is set first, because the grow seal would make ftruncate fail. The last seal stops
    // either side from adding further ones, such as a seal against writing.
    if (::ftruncate (fd, (off_t) sharedBytes) != 0
        || ::fcntl (fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

bool isSealedSharedMemory (int fd)
{
    if (fd < 0)
        return false;
    // Fails for a descriptor that does not support seals, which an ordinary file on disk does not.
    const int seals = ::fcntl (fd, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || (seals & F_SEAL_GROW) == 0)
        return false;
    struct stat info {};
    // Measured after the seals are confirmed, so the size can no longer change behind this answer.
    return ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (uint64_t) info.st_size >= (uint64_t) sharedBytes;
}

std::vector<VideoNode> videoNodes (const juce::File& sysfsRoot)
{
    std::vector<VideoNode> nodes;
    const auto folder = sysfsRoot.getChildFile ("sys/class/video4linux");
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "video*", juce::File::findDirectories | juce::File::findFiles))
    {
        const auto tail = entry.getFile().getFileName().substring (5);
        // At most six digits are taken, so the number fits an int; "video" alone and names with
        // other letters are passed over.
        if (tail.isEmpty() || ! tail.containsOnly ("0123456789") || tail.length() > 6)
            continue;
        VideoNode node;
        node.number = tail.getIntValue();
        node.name = entry.getFile().getChildFile ("name").loadFileAsString().trimEnd();
        nodes.push_back (node);
    }
    std::sort (nodes.begin(), nodes.end(), [] (const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
    return nodes;
}

std::vector<VideoNode> cardNodes (const v4l2::Seam& table)
{
    std::vector<VideoNode> found;
    for (const auto& path : v4l2::videoNodes (table))
    {
        // In "/dev/video12" the last character that is no digit is the "o" at index 9, so the
        // digits start at 10.
        const auto digits = path.substr (path.find_last_not_of ("0123456789") + 1);
        if (digits.empty() || digits.size() > 6)
            continue;
        VideoNode node;
        node.number = std::stoi (digits);
        const int probe = table.open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0)
        {
            v4l2_capability cap {};
            // The driver's field has a fixed length, so the read is bounded even if no terminator
            // is found.
            if (v4l2::xioctl (table, probe, VIDIOC_QUERYCAP, &cap) == 0)
                node.name = juce::String::fromUTF8 ((const char*) cap.card, (int) strnlen ((const char*) cap.card, sizeof cap.card));
            table.close (probe);
        }
        // Added even when the node did not open or answer, so freeNodeNumber still sees its number
        // as taken.
        found.push_back (node);
    }
    return found;
}

// Takes the first match in list order; videoNodes and cardNodes both return their lists in
// ascending order, which makes it the lowest.
int cameraNode (const std::vector<VideoNode>& nodes)
{
    for (const auto& node : nodes)
        if (node.name == cameraName)
            return node.number;
    return -1;
}

int freeNodeNumber (const std::vector<VideoNode>& nodes)
{
    // The list is finite, so the loop ends. With nodes 10, 11 and 13 present the result is 12.
    for (int n = 10;; ++n)
        if (std::none_of (nodes.begin(), nodes.end(), [n] (const VideoNode& node) { return node.number == n; }))
            return n;
}

juce::String loadCommand (int node, bool reload)
{
    const juce::String load = "pkexec modprobe v4l2loopback devices=1 video_nr=" + juce::String (node)
                            + " card_label=\"Zorva Camera\" exclusive_caps=1";
    // With "&&" the load runs only if the removal succeeded.
    return reload ? "pkexec modprobe -r v4l2loopback && " + load : load;
}

int connectTo (const juce::File& socketFile)
{
    const auto path = socketFile.getFullPathName().toStdString();
    sockaddr_un address {};
    // A path as long as the field is refused too, so the zeroed address always keeps a terminator
    // after the copied text.
    if (path.empty() || path.size() >= sizeof (address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.data(), path.size());
    // SOCK_SEQPACKET keeps message boundaries, which receiveMessage needs to read one whole
    // message per call.
    const int fd = ::socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect (fd, (const sockaddr*) &address, sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
}
