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

juce::Image decode (const void* data, size_t size, juce::int64 maxPixels)
{
    Decompressor jpeg;
    int w = 0, h = 0;
    if (! jpeg.readHeader (data, size, w, h) || (juce::int64) w * h > maxPixels)
        return {};
    // JUCE's RGB pixels are stored blue, green, red on this platform. The same handle
    // decodes at the size its header reading gave; a progressive picture of more scans
    // than any encoder writes (each one a pass over the whole picture) is refused.
    juce::Image image (juce::Image::RGB, w, h, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 3
            || (tjDecompress2 (jpeg.handle, static_cast<const unsigned char*> (data), (unsigned long) size, pixels.data, w,
                               pixels.lineStride, h, TJPF_BGR, TJFLAG_LIMITSCANS) != 0
                && tjGetErrorCode (jpeg.handle) == TJERR_FATAL))
            return {};
    }
    return image;
}
}
