/*
 * Allocates BGRA pixel buffers, recycles them through a pool and copies pictures between them and
 * JUCE images. A buffer from take() travels inside a FrameRef, and the deleter of its last
 * reference puts it back on the free list. Pool and deleters meet only in a mutex-guarded State,
 * which the deleters hold weakly, so frames may outlive the pool. A failed or refused allocation
 * shows as null bytes, which the functions here turn into an empty result.
 */
#include "camera/linux/PixelBuffer.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace zvcam
{
// Adding 63 and clearing the low six bits rounds up: width 17 needs 68 bytes and gets 128, width
// 16 stays at 64. A negative width gives 0.
size_t alignedBytesPerRow (int width) noexcept
{
    const auto raw = (size_t) std::max (width, 0) * 4;
    return (raw + 63) & ~(size_t) 63;
}

PixelBuffer::PixelBuffer (int w, int h)
{
    // The product is taken in 64 bits, as two large ints would overflow. Above 2^28 pixels the
    // fields keep their defaults, so bytes stays null.
    if (w < 1 || h < 1 || (int64_t) w * (int64_t) h > (int64_t) 1 << 28)
        return;
    width = w;
    height = h;
    bytesPerRow = alignedBytesPerRow (w);
    // aligned_alloc wants a size that is a multiple of the alignment, which the rounded row length
    // ensures.
    bytes = static_cast<uint8_t*> (std::aligned_alloc (64, bytesPerRow * (size_t) h));
    if (bytes == nullptr)
        width = height = 0, bytesPerRow = 0;
}

PixelBuffer::~PixelBuffer()
{
    std::free (bytes);
}

const PixelBuffer* bgraOf (const FrameRef& frame) noexcept
{
    auto* buffer = dynamic_cast<const PixelBuffer*> (frame.buffer.get());
    return buffer != nullptr && buffer->bytes != nullptr ? buffer : nullptr;
}

FrameRef adoptPixelBuffer (std::shared_ptr<PixelBuffer> buffer)
{
    if (buffer == nullptr || buffer->bytes == nullptr)
        return {};
    // Read before the move below empties the pointer.
    const auto w = buffer->width, h = buffer->height;
    return { std::move (buffer), w, h };
}

struct PixelBufferPool::State
{
    int width = 0, height = 0;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer>> free;
    // Counts free buffers and those handed out alike, so taking or returning one leaves it
    // unchanged while the pool is open.
    int made = 0;
    bool open = true;
};

PixelBufferPool::PixelBufferPool (int width, int height, int minimum)
    : state (std::make_shared<State>())
{
    state->width = width;
    state->height = height;
    if (width < 1 || height < 1)
        return;
    for (int i = 0; i < minimum; ++i)
    {
        auto buffer = std::make_unique<PixelBuffer> (width, height);
        if (buffer->bytes == nullptr)
            break;
        state->free.push_back (std::move (buffer));
        ++state->made;
    }
}

PixelBufferPool::~PixelBufferPool()
{
    // Buffers still out are freed by their last reference.
    const std::lock_guard<std::mutex> lock (state->mutex);
    // A deleter may already have locked its weak pointer; once it gets the mutex, this flag makes
    // it free its buffer instead of storing it.
    state->open = false;
    state->free.clear();
}

int PixelBufferPool::width() const noexcept { return state->width; }
int PixelBufferPool::height() const noexcept { return state->height; }

int PixelBufferPool::buffersMade() const noexcept
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->made;
}

int PixelBufferPool::buffersFree() const noexcept
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return (int) state->free.size();
}

FrameRef PixelBufferPool::take()
{
    if (state->width < 1 || state->height < 1)
        return {};
    std::unique_ptr<PixelBuffer> buffer;
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (! state->free.empty())
        {
            buffer = std::move (state->free.back());
            state->free.pop_back();
        }
    }
    // Allocation happens outside the lock, so other threads can take and return buffers meanwhile.
    if (buffer == nullptr)
    {
        buffer = std::make_unique<PixelBuffer> (state->width, state->height);
        if (buffer->bytes == nullptr)
            return {};
        const std::lock_guard<std::mutex> lock (state->mutex);
        ++state->made;
    }
    std::shared_ptr<PixelBuffer> shared (buffer.release(), [weak = std::weak_ptr<State> (state)] (PixelBuffer* b)
    {
        // Owns the buffer on every path: unless it moves to the free list, it is freed on leaving,
        // after the mutex is released.
        std::unique_ptr<PixelBuffer> back (b);
        if (auto s = weak.lock())
        {
            const std::lock_guard<std::mutex> lock (s->mutex);
            if (s->open)
            {
                s->free.push_back (std::move (back));
                return;
            }
            --s->made;
        }
    });
    return adoptPixelBuffer (std::move (shared));
}

namespace pixelframes
{
juce::Image toImage (const FrameRef& frame, int maxWidth, int maxHeight)
{
    const auto* src = bgraOf (frame);
    if (src == nullptr || maxWidth < 1 || maxHeight < 1)
        return {};
    // The tighter limit wins: 1920 x 1080 into 960 x 960 gives min (0.89, 0.5, 1) = 0.5, so 960 x
    // 540.
    const double scale = std::min ((double) maxHeight / src->height, std::min ((double) maxWidth / src->width, 1.0));
    auto outW = (int) (src->width * scale), outH = (int) (src->height * scale);
    // A very thin picture can truncate to 0 on one side.
    outW = std::max (outW, 1);
    outH = std::max (outH, 1);
    juce::Image image (juce::Image::ARGB, outW, outH, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < outH; ++y)
    {
        const int sy = std::min ((int) (y / scale), src->height - 1);
        const auto* in = reinterpret_cast<const uint32_t*> (src->row (sy));
        auto* dst = reinterpret_cast<uint32_t*> (out.getLinePointer (y));
        for (int x = 0; x < outW; ++x)
            dst[x] = in[std::min ((int) (x / scale), src->width - 1)];
    }
    return image;
}

bool readBgra (const FrameRef& frame, const VideoBackend::PixelReader& read)
{
    const auto* src = bgraOf (frame);
    if (src == nullptr || ! read)
        return false;
    read (src->bytes, src->width, src->height, src->bytesPerRow);
    return true;
}

FrameRef fromImage (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    const auto argb = image.convertedToFormat (juce::Image::ARGB);
    auto buffer = std::make_shared<PixelBuffer> (argb.getWidth(), argb.getHeight());
    if (buffer->bytes == nullptr)
        return {};
    const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);
    // Row by row, since the two row lengths may differ; padding stays unset.
    for (int y = 0; y < buffer->height; ++y)
        std::memcpy (buffer->row (y), in.getLinePointer (y), (size_t) buffer->width * 4);
    return adoptPixelBuffer (std::move (buffer));
}
}
}
