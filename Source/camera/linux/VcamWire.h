#pragma once
// What the studio and its camera helper program `zorva-camera` share: the camera's names
// and formats, and the messages of the local socket between them. The helper listens on a
// SOCK_SEQPACKET socket in the scratch folder; the studio connects, says HELLO and gets the
// helper's build, the active format and a sealed memfd of two picture slots; then it
// writes a picture into a free slot and sends FRAME, and the helper answers DONE when it
// has read the slot. Both ends accept only a peer of the same user, and every message is
// checked before the shared memory behind it is read.
// Plain POSIX and juce_core only: the helper program compiles this file too.
#include <juce_core/juce_core.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zvcam::v4l2 { struct Seam; }

namespace zvcam::vcamwire
{
inline constexpr const char* cameraName = "Zorva Camera";   // the loopback node's card label
inline constexpr const char* helperName = "zorva-camera";
inline constexpr const char* socketName = "zorva-camera.sock";
inline constexpr const char* lockName = "zorva-camera.lock";
inline constexpr const char* providerManufacturer = "Zorva Studio";
inline constexpr const char* deviceIdentifier = "5A4F5256-4143-414D-4552-410000000101";
inline constexpr const char* sourceStreamName = "Zorva Camera.Video";
inline constexpr const char* sourceStreamIdentifier = "5A4F5256-4143-414D-4552-410000000102";
inline constexpr const char* sinkStreamName = "Zorva Camera.Sink";
inline constexpr const char* sinkStreamIdentifier = "5A4F5256-4143-414D-4552-410000000103";

struct Size { int32_t width = 0, height = 0; };
// Format index 0 is portrait, 1 landscape.
inline constexpr Size formats[2] { { 1080, 1920 }, { 1920, 1080 } };
inline constexpr int formatCount = 2;
inline constexpr int framesPerSecond = 30;
inline constexpr int queueSize = 2;             // slots in the shared memory
inline constexpr int buffersRequired = 1;       // frames the helper needs before it forwards
inline constexpr size_t slotBytes = (size_t) 1920 * 1080 * 4;
inline constexpr size_t sharedBytes = slotBytes * (size_t) queueSize;

// The format index of a size, or -1 for a size the camera does not have.
int formatIndexOf (int width, int height) noexcept;

enum class Kind : uint32_t
{
    hello = 1,       // studio -> helper: a client introduces itself
    helloReply = 2,  // helper -> studio: build, format, queue size, required, with the memfd
    frame = 3,       // studio -> helper: a picture waits in `slot`
    done = 4,        // helper -> studio: `slot` is free again
    stop = 5,        // studio -> helper: no more pictures for now
    quit = 6,        // studio -> helper: end the helper program
    status = 7       // studio -> helper: answer with a helloReply (no memory), stay out of the sink
};

inline constexpr uint32_t magic = 0x4d41435a;   // "ZCAM"
inline constexpr uint32_t version = 1;

// Every message has this one fixed size; anything else is refused.
struct Message
{
    uint32_t magic = vcamwire::magic;
    uint32_t version = vcamwire::version;
    uint32_t kind = 0;
    uint32_t slot = 0;
    int32_t width = 0, height = 0;
    uint32_t bytesPerRow = 0;
    int32_t activeFormat = 0;
    int32_t queueSize = 0, buffersRequired = 0;
    int64_t timeNs = 0;       // the studio's monotonic clock when the picture was written
    char build[32] {};        // helloReply: the helper's build, NUL-terminated
};

Message makeHello();
Message makeHelloReply (const juce::String& build, int activeFormat);
Message makeFrame (uint32_t slot, int width, int height, uint32_t bytesPerRow, int64_t timeNs);
Message makeDone (uint32_t slot);
Message makeSimple (Kind kind);

// Why a received message is refused; empty when it may be used. A FRAME must name a slot
// below queueSize and a picture of 1..1920 pixels each way whose rows (bytesPerRow a
// multiple of 4, at least 4 x width) fit in one slot.
juce::String checkMessage (const void* bytes, size_t size, Kind expected);
juce::String checkFrame (const Message& m);

// The socket's folder: $XDG_RUNTIME_DIR/zorva-studio, else the data folder's "scratch",
// created with mode 0700; the same folder as the studio's paths::scratchFolder().
juce::File defaultFolder();

// Sending and receiving one message, optionally with one file descriptor (SCM_RIGHTS).
// Non-blocking sockets give false / nothing when nothing can move now.
bool sendMessage (int socket, const Message& m, int fdToPass = -1);
struct Received
{
    Message message;
    size_t size = 0;        // the bytes that came (a wrong size is refused by checkMessage)
    int fd = -1;            // a passed descriptor, owned by the receiver
    bool closed = false;    // the peer went away
};
std::optional<Received> receiveMessage (int socket);

// The user id of the socket's peer (SO_PEERCRED), nothing when it cannot be read.
std::optional<uint32_t> peerUser (int socket);

// A memfd of sharedBytes with its size sealed, or -1.
int makeSharedMemory();
// True when the descriptor is a memfd of at least sharedBytes that can neither shrink nor
// grow (so a mapping of it never faults).
bool isSealedSharedMemory (int fd);

// The video4linux nodes under sysfsRoot's sys/class/video4linux, by number, with the
// name each reports.
struct VideoNode { int number = -1; juce::String name; };
std::vector<VideoNode> videoNodes (const juce::File& sysfsRoot);
// The video nodes the V4L2 seam lists, each with the card name its driver reports
// (v4l2loopback's card_label); a node that does not open has an empty name.
std::vector<VideoNode> cardNodes (const v4l2::Seam& table);
// The number of the first node named "Zorva Camera" (lowest number first), or -1.
int cameraNode (const std::vector<VideoNode>& nodes);
// The lowest node number from 10 that no node uses.
int freeNodeNumber (const std::vector<VideoNode>& nodes);
// The one command that loads the module with our node at `node`; with `reload` the
// module, loaded without our node, is taken out first. Constants and that number only.
juce::String loadCommand (int node, bool reload);

// A connected client socket to the helper at `socketFile`, non-blocking; -1 when none listens.
int connectTo (const juce::File& socketFile);
}
