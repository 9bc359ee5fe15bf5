/*
 * Reads the whole file into memory within a size limit, then picks a decoder by its content:
 * FFmpeg's kinds first, then HEIF, and JUCE for whatever is left. An unreadable or empty file
 * gives a null image.
 */
#include "video/PictureFile.h"
#include "video/RegularFile.h"
#include "video/linux/FfmpegPicture.h"
#include "video/linux/HeifPicture.h"

namespace video
{
namespace
{
// A photograph of 50 megapixels is far below both.
constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;
constexpr juce::int64 maxPixels = 100 * 1000 * 1000;
}

juce::Image loadPicture (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readRegularFile (file, maxFileBytes, bytes) || bytes.isEmpty())
        return {};
    if (const auto kind = ffmpegpicture::kindOf (bytes.getData(), bytes.getSize()); kind != ffmpegpicture::Kind::none)
        return ffmpegpicture::decode (bytes.getData(), bytes.getSize(), kind, maxPixels);
    if (heifpicture::looksLikeHeif (bytes.getData(), bytes.getSize()))
        return heifpicture::decode (bytes.getData(), bytes.getSize(), maxPixels);
    auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    // Widened before multiplying: 50000 by 50000 is 2,500,000,000, beyond a 32-bit int.
    if (! image.isValid() || (juce::int64) image.getWidth() * image.getHeight() > maxPixels)
        return {};
    return image;
}
}
