#include "core/PictureFile.h"
#include "core/RegularFile.h"
#include "core/linux/FfmpegPicture.h"
#include "core/linux/HeifPicture.h"
#include <cstring>

namespace picturefile
{
namespace
{
// A photograph of 50 megapixels is far below both.
constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;
constexpr juce::int64 maxPixels = 100 * 1000 * 1000;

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

bool jpegSize (const juce::uint8* b, size_t size, juce::int64& w, juce::int64& h)
{
    if (size < 4 || b[0] != 0xff || b[1] != 0xd8)
        return false;
    size_t at = 2;
    while (at + 4 <= size)
    {
        if (b[at] != 0xff)
            return false;
        const auto marker = b[at + 1];
        if (marker == 0xff)   // fill bytes before a marker
        {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))   // markers without a length
        {
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)   // the end, or the scan, before any frame header
            return false;
        const auto length = (size_t) bigEndian (b + at + 2, 2);
        if (length < 2)
            return false;
        // Every start of frame (baseline, progressive, lossless, arithmetic); not DHT,
        // JPG or DAC, which share the range.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
        {
            if (length < 7 || at + 9 > size)
                return false;
            h = bigEndian (b + at + 5, 2);
            w = bigEndian (b + at + 7, 2);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

bool gifSize (const juce::uint8* b, size_t size, juce::int64& w, juce::int64& h)
{
    if (size < 13 || (std::memcmp (b, "GIF87a", 6) != 0 && std::memcmp (b, "GIF89a", 6) != 0))
        return false;
    w = littleEndian16 (b + 6);
    h = littleEndian16 (b + 8);
    size_t at = 13;
    if ((b[10] & 0x80) != 0)
        at += (size_t) 3 << ((b[10] & 7) + 1);   // the global colour table
    // JUCE makes its image the size of the first frame, which may be larger than the screen.
    while (at < size)
    {
        const auto block = b[at];
        if (block == ',')
        {
            if (at + 9 > size)
                return false;
            w = std::max (w, littleEndian16 (b + at + 5));
            h = std::max (h, littleEndian16 (b + at + 7));
            return true;
        }
        if (block != '!' || at + 2 > size)
            return false;
        at += 2;   // the extension's introducer and label, then its sub-blocks
        while (at < size && b[at] != 0)
            at += (size_t) b[at] + 1;
        ++at;
    }
    return false;
}
}

bool statedPictureSize (const void* data, size_t size, juce::int64& width, juce::int64& height)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    width = height = 0;
    return b != nullptr && (pngSize (b, size, width, height) || jpegSize (b, size, width, height) || gifSize (b, size, width, height));
}

juce::Image decodePicture (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (const auto kind = ffmpegpicture::kindOf (data, size); kind != ffmpegpicture::Kind::none)
        return ffmpegpicture::decode (data, size, kind, maxPixels);
    if (heifpicture::looksLikeHeif (data, size))
        return heifpicture::decode (data, size, maxPixels);
    // JUCE decodes a PNG, JPEG or GIF whole into memory at the size its header states: a
    // small file may claim gigabytes. The claim is checked first.
    juce::int64 w = 0, h = 0;
    if (! statedPictureSize (data, size, w, h) || w <= 0 || h <= 0 || w * h > maxPixels)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (data, size);
    if (! image.isValid() || (juce::int64) image.getWidth() * image.getHeight() > maxPixels)
        return {};
    return image;
}

juce::Image loadPicture (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxFileBytes, bytes) || bytes.isEmpty())
        return {};
    return decodePicture (bytes.getData(), bytes.getSize());
}
}
