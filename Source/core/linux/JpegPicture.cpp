#include "core/linux/JpegPicture.h"
#include <turbojpeg.h>

namespace jpegpicture
{
namespace
{
struct Decompressor
{
    Decompressor() : handle (tjInitDecompress()) {}
    ~Decompressor()
    {
        if (handle != nullptr)
            tjDestroy (handle);
    }
    Decompressor (const Decompressor&) = delete;
    Decompressor& operator= (const Decompressor&) = delete;

    // A warning (stray bytes between markers, which the decoder passes over) still gives
    // the size the decoder will go on to use.
    bool readHeader (const void* data, size_t size, int& w, int& h)
    {
        int subsampling = 0, colourSpace = 0;
        w = h = 0;
        return handle != nullptr && data != nullptr && size > 0
            && (tjDecompressHeader3 (handle, static_cast<const unsigned char*> (data), (unsigned long) size, &w, &h,
                                     &subsampling, &colourSpace) == 0
                || tjGetErrorCode (handle) == TJERR_WARNING)
            && w > 0 && h > 0;
    }

    tjhandle handle;
};
}

bool looksLikeJpeg (const void* data, size_t size)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    return b != nullptr && size >= 2 && b[0] == 0xff && b[1] == 0xd8;
}

bool headerSize (const void* data, size_t size, juce::int64& width, juce::int64& height)
{
    Decompressor jpeg;
    int w = 0, h = 0;
    if (! jpeg.readHeader (data, size, w, h))
        return false;
    width = w;
    height = h;
    return true;
}

int scanCount (const void* data, size_t size)
{
    if (! looksLikeJpeg (data, size))
        return 0;
    const auto* b = static_cast<const juce::uint8*> (data);
    int scans = 0;
    size_t at = 2;
    while (at + 1 < size)
    {
        if (b[at] != 0xff)
        {
            ++at;   // a stray byte between segments, which the decoder passes over too
            continue;
        }
        const auto marker = b[at + 1];
        if (marker == 0xff)
        {
            ++at;   // fill bytes before a marker
            continue;
        }
        at += 2;
        if (marker == 0xd9)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;   // no length follows these
        if (at + 2 > size)
            break;
        at += ((size_t) b[at] << 8) | b[at + 1];
        if (marker != 0xda)
            continue;
        ++scans;
        // The scan's coded data: an FF is followed by 00 (a stuffed byte), a restart marker
        // or the marker that ends the scan.
        while (at + 1 < size && ! (b[at] == 0xff && b[at + 1] != 0x00 && ! (b[at + 1] >= 0xd0 && b[at + 1] <= 0xd7)))
            ++at;
    }
    return scans;
}

juce::Image decode (const void* data, size_t size, juce::int64 maxPixels, juce::int64 maxScanPixels)
{
    Decompressor jpeg;
    int w = 0, h = 0;
    if (! jpeg.readHeader (data, size, w, h) || (juce::int64) w * h > maxPixels
        || (juce::int64) scanCount (data, size) * w * h > maxScanPixels)
        return {};
    // JUCE's RGB pixels are stored blue, green, red on this platform. The same handle
    // decodes at the size its header reading gave; a progressive picture of more scans
    // than any encoder writes (each one a pass over the whole picture) is refused.
    juce::Image image (juce::Image::RGB, w, h, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.data == nullptr || pixels.pixelStride != 3
            || (tjDecompress2 (jpeg.handle, static_cast<const unsigned char*> (data), (unsigned long) size, pixels.data, w,
                               pixels.lineStride, h, TJPF_BGR, TJFLAG_LIMITSCANS) != 0
                && tjGetErrorCode (jpeg.handle) == TJERR_FATAL))
            return {};
    }
    return image;
}
}
