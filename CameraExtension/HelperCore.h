#pragma once
// The heart of the zorva-camera helper: it forwards the studio's pictures of the active
// format's size to the loopback node, and writes a dark card 30 times a second whenever no
// such picture has come for a second. Pictures of the other size make it reopen the node
// in that size (at most once a second); while a reader holds the node the size stays, and
// the card asks the user to turn the orientation. Time comes in as arguments, so tests
// step it; the node is behind a small seam, so tests keep it in memory.
#include "camera/linux/VcamWire.h"
#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvacam
{
using zvcam::vcamwire::Size;

// The loopback node the helper writes, opened for output.
class Output
{
public:
    virtual ~Output() = default;
    virtual bool nodePresent() = 0;                  // a node named "Zorva Camera" is listed
    virtual juce::String nodeName() = 0;             // "/dev/video10"; empty when none
    virtual std::optional<Size> currentSize() = 0;   // the node's output size now, before opening
    // Opens the node for writing asking for that size at 1/30 s; the size the node took,
    // nothing when it cannot be opened.
    virtual std::optional<Size> open (Size wanted) = 0;
    virtual bool write (const uint8_t* i420, size_t bytes) = 0;   // one picture, YU12
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::vector<zvcam::vcamwire::VideoNode> nodes() = 0;   // for the load command
    virtual bool moduleLoaded() = 0;                 // v4l2loopback is loaded (without our node)
};

// BGRA pictures to YU12 (I420) at the same size, BT.601 limited range, by libswscale.
class YuvConverter
{
public:
    YuvConverter();
    ~YuvConverter();
    // The I420 bytes of the picture (width x height luma, then the two quarter planes);
    // empty for sizes that are not even.
    const std::vector<uint8_t>& convert (const uint8_t* bgra, int width, int height, size_t bytesPerRow);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

namespace card
{
struct Line
{
    juce::String text;
    bool title = false;
    float pointHeight = 0;    // after fitting
    float x = 0, width = 0;   // of the line's typographic width
    float baseline = 0;       // from the top
};
// The two lines of the card of a format (0 portrait, 1 landscape) and variant.
std::vector<Line> lines (int format, bool mismatch);
// The card as a picture of the format's size.
juce::Image draw (int format, bool mismatch);
// The second lines, in Vietnamese as every reader sees them.
juce::String normalText();
juce::String mismatchText();
}

class Core
{
public:
    using Log = std::function<void (const juce::String&)>;
    Core (Output& output, Log log);
    ~Core();

    // One picture from the studio, at the helper's clock time.
    void onFrame (const uint8_t* bgra, int width, int height, size_t bytesPerRow, int64_t nowNs);
    // The studio stopped sending (a STOP, or it went away).
    void onSinkStopped();
    // The work of the timers: called at least 30 times a second. Writes the card when no
    // fresh matching picture flows, looks for a missing node once a second.
    void tick (int64_t nowNs);
    // When tick wants to run next.
    int64_t nextTickNs() const noexcept;

    int activeFormat() const noexcept;
    struct Counters { int forwarded = 0, cards = 0, dropped = 0, reopenings = 0; };
    Counters counters() const noexcept;

private:
    void openNode (int64_t nowNs);
    void writeCard (bool mismatch);

    Output& output;
    Log log;
    YuvConverter converter;
    std::map<int, std::vector<uint8_t>> cards;   // format x 2 + mismatch -> I420
    int active = 0;
    bool formatKnown = false;
    int64_t lastSinkNs = 0;
    bool lastSinkMatched = false;
    int64_t nextCardNs = 0;
    int64_t lastLookNs = INT64_MIN / 2;
    int64_t lastReopenNs = INT64_MIN / 2;
    bool commandLogged = false;
    Counters count;
};
}
