#pragma once
// The pictures of the camera platform on Linux: BGRA pixels in memory with rows aligned to
// 64 bytes, shared through a FrameRef, and pools that hand out buffers of one size and take
// each back when its last reference goes.
#include "camera/CameraPlatform.h"
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zvcam
{
struct PixelBuffer final : FrameBuffer
{
    PixelBuffer (int width, int height);   // sizes below 1 give an empty buffer (no bytes)
    ~PixelBuffer() override;

    int32_t width = 0, height = 0;
    size_t bytesPerRow = 0;    // a multiple of 64
    uint8_t* bytes = nullptr;  // B, G, R, A per pixel; 64-byte aligned; null when empty

    uint8_t* row (int y) noexcept { return bytes + (size_t) y * bytesPerRow; }
    const uint8_t* row (int y) const noexcept { return bytes + (size_t) y * bytesPerRow; }

    JUCE_DECLARE_NON_COPYABLE (PixelBuffer)
};

// The row length for a width: 4 bytes a pixel, rounded up to 64.
size_t alignedBytesPerRow (int width) noexcept;

// The frame's BGRA buffer, or null when the frame is empty, holds no pixels or holds
// another kind of buffer.
const PixelBuffer* bgraOf (const FrameRef& frame) noexcept;

// A frame sharing the buffer; an empty frame for a null or empty buffer.
FrameRef adoptPixelBuffer (std::shared_ptr<PixelBuffer> buffer);

// Buffers of one size. Keeps at least `minimum` buffers, makes more when all are out and
// takes a buffer back when the last FrameRef to it goes, also after the pool itself went.
class PixelBufferPool
{
public:
    PixelBufferPool (int width, int height, int minimum = 6);
    ~PixelBufferPool();

    int width() const noexcept;
    int height() const noexcept;
    // A buffer of the pool's size with undefined contents; empty for a size below 1.
    FrameRef take();
    int buffersMade() const noexcept;   // for tests: buffers that exist, in or out of the pool
    int buffersFree() const noexcept;

    struct State;

private:
    std::shared_ptr<State> state;
    JUCE_DECLARE_NON_COPYABLE (PixelBufferPool)
};

namespace pixelframes
{
// The frame scaled down to fit (never enlarged) with nearest-neighbour sampling, as a
// software ARGB image; null for an empty or non-BGRA frame or limits below 1.
juce::Image toImage (const FrameRef& frame, int maxWidth, int maxHeight);
// Hands the reader the frame's bytes; false for an empty or non-BGRA frame.
bool readBgra (const FrameRef& frame, const VideoBackend::PixelReader& read);
// A BGRA frame holding a copy of the image (premultiplied ARGB, as JUCE keeps it).
FrameRef fromImage (const juce::Image& image);
}
}
