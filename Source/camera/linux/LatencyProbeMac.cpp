/*
 * Times pictures from the moment they are tagged until they are read back from the camera.
 * tagAndNote draws a number into the picture's top left corner and keeps the time in a ring; the
 * reader's thread decodes the number, looks up that time and stores the difference, which
 * takeStats drains and sums up. One lock guards the ring, the samples and the counts between the
 * threads. The reader comes from a seam, and the one built at the end goes through the ordinary
 * camera capture.
 */
#include "camera/linux/LatencyProbeMac.h"
#include "camera/linux/PixelBuffer.h"
#include <algorithm>
#include <cstring>
#include <mutex>

namespace zvcam
{
namespace
{
constexpr int slots = 512;
}

struct LatencyProbeMac::Impl
{
    explicit Impl (Seams s) : seams (std::move (s))
    {
        // The clock is called outside the lock from both the tagging and the reading thread, so
        // one passed in must allow that.
        if (! seams.nowMs)
            seams.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    }

    // A picture read back from the camera, on the reader's thread.
    void received (const uint8_t* bgra, int width, int height, size_t bytesPerRow)
    {
        // Taken before the decoding and the wait for the lock, so neither counts as latency.
        const double now = seams.nowMs();
        const auto value = LatencyProbeMac::readTag (bgra, width, height, bytesPerRow);
        const std::lock_guard<std::mutex> hold (lock);
        if (value < 0)
        {
            ++unmatched;
            return;
        }
        if (value == lastTag)
        {
            ++repeats;   // the same picture again, or the card
            return;
        }
        // Kept even when no send time is found, so a stray picture shown again counts once as
        // unmatched and then as a repeat.
        lastTag = value;
        const auto slot = (size_t) (value % slots);
        // Tags share slots by remainder: tag 515 takes slot 3 from tag 3, whose late picture is
        // then unmatched. The time test turns down an unused slot, whose zero tag would otherwise
        // match the 0 read from a black corner.
        if (sentTags[slot] == value && sentTimes[slot] > 0.0)
            latencies.push_back (now - sentTimes[slot]);
        else
            ++unmatched;
    }

    Seams seams;
    std::unique_ptr<FrameReader> reader;
    std::mutex lock;
    int64_t sentTags[slots] {};
    double sentTimes[slots] {};
    std::vector<double> latencies;
    int32_t unmatched = 0, repeats = 0;
    int64_t lastTag = -1;
};

LatencyProbeMac::LatencyProbeMac (Seams seams) : impl (std::make_unique<Impl> (std::move (seams))) {}
// Members declared after the reader are destroyed before it, so its thread must have ended by
// then.
LatencyProbeMac::~LatencyProbeMac() { stop(); }

juce::String LatencyProbeMac::start()
{
    if (impl->reader != nullptr)
        return {};
    auto reader = impl->seams.makeReader ? impl->seams.makeReader() : nullptr;
    if (reader == nullptr)
        return "Zorva Camera is not listed";
    auto* state = impl.get();
    if (reader->open ([state] (const uint8_t* bgra, int w, int h, size_t stride) { state->received (bgra, w, h, stride); }).isNotEmpty())
        return "cannot open Zorva Camera for the probe";
    impl->reader = std::move (reader);
    return {};
}

void LatencyProbeMac::stop()
{
    // The reader's thread ends before the reader goes, so no picture reaches a freed state.
    if (impl->reader != nullptr)
        impl->reader->close();
    impl->reader.reset();
}

// Must run before the frame is sent, or the picture could return before its time is noted. The tag
// must fit in tagCells bits: higher ones are kept in the ring but not drawn, so it would not
// match.
void LatencyProbeMac::tagAndNote (const FrameRef& frame, uint64_t tag)
{
    auto* pixels = const_cast<PixelBuffer*> (bgraOf (frame));
    if (pixels == nullptr || pixels->width < tagWidth || pixels->height < cellSize)
        return;
    writeTag (tag, pixels->bytes, pixels->bytesPerRow);
    const double now = impl->seams.nowMs();
    const std::lock_guard<std::mutex> hold (impl->lock);
    const auto slot = (size_t) (tag % slots);
    impl->sentTags[slot] = (int64_t) tag;
    impl->sentTimes[slot] = now;
}

ProbeStats LatencyProbeMac::takeStats()
{
    std::vector<double> samples;
    ProbeStats s;
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        // Swapped out so that sorting does not hold up the reader. The ring and lastTag stay, so
        // pictures still on their way are matched in the next round.
        samples.swap (impl->latencies);
        s.undecoded = std::exchange (impl->unmatched, 0);
        s.repeats = std::exchange (impl->repeats, 0);
    }
    s.frames = (int32_t) samples.size();
    if (samples.empty())
        return s;
    std::sort (samples.begin(), samples.end());
    double sum = 0.0;
    for (auto v : samples)
        sum += v;
    const auto n = samples.size();
    s.meanMs = sum / (double) n;
    // With 50 samples this is index 47; with 10 it is index 9, the largest.
    s.p95Ms = samples[std::min (n - 1, (size_t) (0.95 * (double) n))];
    s.maxMs = samples.back();
    return s;
}

// The lowest bit is the leftmost cell: tag 5 gives white, black, white, then black. The caller
// checks that the picture has room.
void LatencyProbeMac::writeTag (uint64_t tag, uint8_t* bgra, size_t bytesPerRow)
{
    for (int y = 0; y < cellSize; ++y)
    {
        auto* row = bgra + (size_t) y * bytesPerRow;
        for (int cell = 0; cell < tagCells; ++cell)
        {
            const uint8_t v = ((tag >> cell) & 1) != 0 ? 255 : 0;
            auto* p = row + (size_t) cell * cellSize * 4;
            for (int x = 0; x < cellSize; ++x, p += 4)
            {
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        }
    }
}

int64_t LatencyProbeMac::readTag (const uint8_t* bgra, int width, int height, size_t bytesPerRow)
{
    if (bgra == nullptr || width < tagWidth || height < cellSize)
        return -1;
    const auto* row = bgra + (size_t) (cellSize / 2) * bytesPerRow;
    int64_t value = 0;
    for (int cell = 0; cell < tagCells; ++cell)
    {
        // The middle of a cell is read because scaling or compression blurs its edges first.
        const auto* p = row + (size_t) (cell * cellSize + cellSize / 2) * 4;
        // A grey of 128 sums to 384 and reads as 0; 129 gives 387 and reads as 1.
        if (p[0] + p[1] + p[2] > 384)
            value |= (int64_t) 1 << cell;
    }
    return value;
}
}

#include "camera/linux/CaptureMac.h"
#include "camera/linux/VcamWire.h"
#include <pthread.h>

namespace zvcam
{
namespace
{
// The camera read as any program reads it, through the camera capture, as BGRA.
class CaptureReader final : public LatencyProbeMac::FrameReader
{
public:
    explicit CaptureReader (std::shared_ptr<const v4l2::Seam> table) : capture (std::move (table)) {}

    juce::String open (OnFrame onFrame) override
    {
        capture.readOwnCamera();
        capture.setFrameCallback ([onFrame = std::move (onFrame), named = false] (FrameRef& frame, double) mutable {
            if (! named)
                pthread_setname_np (pthread_self(), "Latency probe");   // the probe's reading thread
            named = true;
            if (const auto* p = bgraOf (frame))
                onFrame (p->bytes, p->width, p->height, p->bytesPerRow);
        });
        return capture.start ({}, 1920, 30.0);
    }
    void close() override { capture.stop(); }

private:
    CaptureMac capture;
};
}

std::function<std::unique_ptr<LatencyProbeMac::FrameReader>()> latencyProbeReader (std::shared_ptr<const v4l2::Seam> table)
{
    return [table]() -> std::unique_ptr<LatencyProbeMac::FrameReader> {
        // Looked up at each call, so a camera that appears later is found by the next start.
        const auto t = table != nullptr ? table : v4l2::seam();
        if (vcamwire::cameraNode (vcamwire::cardNodes (*t)) < 0)
            return nullptr;
        return std::make_unique<CaptureReader> (t);
    };
}
}
