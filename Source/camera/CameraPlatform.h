#pragma once
// What the camera engine uses of the camera platform layer: picture handles, the records
// of person segmentation and the segmentation model behind them, with the platform's
// factory of that model.
#include <juce_core/juce_core.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace zvcam
{
// The platform's pixel buffer behind a picture handle; each platform derives its own
// (test fakes too) and releases the pixels with the last reference.
struct FrameBuffer
{
    virtual ~FrameBuffer() = default;
};

// A shared reference to a platform picture and its size; pictures are passed around
// this way, never copied. An empty buffer stands for no picture.
struct FrameRef
{
    std::shared_ptr<FrameBuffer> buffer;
    int32_t width = 0, height = 0;

    bool isEmpty() const noexcept { return buffer == nullptr; }
};

// Quality tiers of the segmentation model; a lower number is faster and coarser.
enum class SegTier : int32_t { none = 0, fast = 1, balanced = 2, accurate = 3 };

// A camera frame handed to the segmentation worker.
struct SegFrame
{
    FrameRef frame;
    double captureMs = 0.0;   // ms of the high-resolution millisecond counter
};

// A person mask: width x height bytes row after row, 0 background, 255 person. Published
// masks are shared read-only and never changed.
struct PersonMask
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> alpha;
    uint64_t seq = 0;          // 1 for a controller's first published mask
    double captureMs = 0.0;    // of the frame the mask was computed from
};

// The person segmentation model. Its controller calls it from one worker thread, except
// backendName, which may be called at any time from any thread.
class PersonSegmenter
{
public:
    virtual ~PersonSegmenter() = default;
    virtual const char* backendName() const = 0;
    virtual bool supports (SegTier tier) = 0;
    // Loads the model of the tier; false when it cannot, with a reason in error or none.
    virtual bool prepare (SegTier tier, juce::String& error) = 0;
    // Fills width, height and alpha of the (empty) mask; false with a reason on failure.
    virtual bool segment (const SegFrame& frame, PersonMask& mask, juce::String& error) = 0;
};

// The platform's segmentation model, or none where this computer has no model.
std::unique_ptr<PersonSegmenter> makePersonSegmenter();
}
