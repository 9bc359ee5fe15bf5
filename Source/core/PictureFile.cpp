#include "core/PictureFile.h"
#include "core/RegularFile.h"
#include "core/linux/FfmpegPicture.h"
#include "core/linux/HeifPicture.h"
#include "core/linux/JpegPicture.h"
#include "core/linux/PictureChild.h"
#include "core/linux/PngPicture.h"
#include <cstring>

namespace picturefile
{
namespace
{
// A photograph of 50 megapixels is far below it.
constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;

juce::int64 bigEndian (const juce::uint8* p, int bytes)
{
    juce::int64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

juce::int64 littleEndian16 (const juce::uint8* p) { return (juce::int64) p[0] | ((juce::int64) p[1] << 8); }

bool pngSize (const juce::uint8* b, size_t size, juce::int64& w, juce::int64& h)
{
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (size < 24 || std::memcmp (b, signature, 8) != 0 || std::memcmp (b + 12, "IHDR", 4) != 0)
        return false;
    w = bigEndian (b + 16, 4);
    h = bigEndian (b + 20, 4);
    return true;
}

// The largest size any reader could take from a GIF's blocks: a byte that starts no block
// is passed over; a graphic control extension's first sub-block is read on its own and,
// when it is empty, the sub-blocks after it are read as the extension's too. Every frame
// counts: the size is the largest of the screen and all of them. A first frame with a side
// of 0 is refused: it holds no picture.
bool gifSize (const juce::uint8* b, size_t size, juce::int64& w, juce::int64& h)
{
    if (size < 13 || (std::memcmp (b, "GIF87a", 6) != 0 && std::memcmp (b, "GIF89a", 6) != 0))
        return false;
    w = littleEndian16 (b + 6);
    h = littleEndian16 (b + 8);
    size_t at = 13;
    if ((b[10] & 0x80) != 0)
        at += (size_t) 3 << ((b[10] & 7) + 1);   // the global colour table
    // One sub-block (its length byte, then that many bytes); false when it is the empty
    // one that ends a run of them or the file ends inside it.
    const auto subBlock = [&] {
        if (at >= size)
            return false;
        const size_t length = b[at];
        at += 1 + length;
        return length > 0 && at <= size;
    };
    bool sawFrame = false;
    while (at < size && b[at] != ';')
    {
        const auto block = b[at++];
        if (block == '!')
        {
            if (at >= size)
                break;
            const bool graphicControl = b[at++] == 0xf9;
            if (graphicControl)
                subBlock();
            while (subBlock())
            {
            }
        }
        else if (block == ',')
        {
            if (at + 9 > size)
                break;
            const auto frameW = littleEndian16 (b + at + 4), frameH = littleEndian16 (b + at + 6);
            if (! sawFrame && (frameW == 0 || frameH == 0))
                return false;
            sawFrame = true;
            w = std::max (w, frameW);
            h = std::max (h, frameH);
            const auto flags = b[at + 8];
            at += 9;
            if ((flags & 0x80) != 0)
                at += (size_t) 3 << ((flags & 7) + 1);   // the frame's own colour table
            ++at;                                        // the LZW code size, then the data
            while (subBlock())
            {
            }
        }
    }
    return sawFrame;
}
}

bool statedPictureSize (const void* data, size_t size, juce::int64& width, juce::int64& height)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    width = height = 0;
    if (b == nullptr)
        return false;
    if (jpegpicture::looksLikeJpeg (data, size))
        return jpegpicture::headerSize (data, size, width, height);
    return pngSize (b, size, width, height) || gifSize (b, size, width, height);
}

juce::Image decodePicture (const void* data, size_t size) { return decodePicture (data, size, Limits {}); }

// The program's caps (Limits' defaults): a photograph of 50 megapixels is half the pixels;
// twelve passes over the largest picture take well under a second to decode, and a
// camera's progressive JPEG of 50 megapixels and ten scans is under half of them.
juce::Image decodePicture (const void* data, size_t size, const Limits& limits)
{
    const auto maxPixels = limits.maxPixels;
    if (data == nullptr || size == 0)
        return {};
    // No JUCE image reader sees these bytes: each kind goes to a decoder that stops on its
    // own errors and allocates nothing beyond the cap.
    if (pngpicture::looksLikePng (data, size))
        return pngpicture::decode (data, size, maxPixels);
    if (jpegpicture::looksLikeJpeg (data, size))
        return jpegpicture::decode (data, size, maxPixels, limits.maxJpegScanPixels);
    if (heifpicture::looksLikeHeif (data, size))
    {
        // The walk of the boxes refuses most crafted files without starting a process;
        // whatever it misses is held to the child's memory cap and deadline.
        if (! heifpicture::codedSizesFit (data, size, maxPixels) || heifpicture::piecesOf (data, size) > heifpicture::maxPieces)
            return {};
        picturechild::Bounds bounds;
        bounds.maxPixels = maxPixels;
        return picturechild::decodeHeif (data, size, bounds);
    }
    const auto kind = ffmpegpicture::kindOf (data, size);
    if (kind == ffmpegpicture::Kind::gif)
    {
        // A GIF whose blocks state a frame past the cap, or a first frame with a side of 0,
        // is refused before the decoder sees it.
        juce::int64 w = 0, h = 0;
        if (! statedPictureSize (data, size, w, h) || w <= 0 || h <= 0 || w * h > maxPixels)
            return {};
    }
    if (kind != ffmpegpicture::Kind::none)
        return ffmpegpicture::decode (data, size, kind, maxPixels);
    return {};
}

juce::Image loadPicture (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxFileBytes, bytes) || bytes.isEmpty())
        return {};
    return decodePicture (bytes.getData(), bytes.getSize());
}
}
