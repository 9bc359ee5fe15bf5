// Fuzz target: the picture reader fed any bytes, every kind it tells by their start (PNG,
// JPEG, GIF, BMP, WebP, TIFF, HEIC), under smaller caps than the program's, since every
// decoded pixel costs many times more under the sanitizers. A picture it gives is within
// the caps; the header and container walks that come before a decoder (the stated size,
// a JPEG's scans, a HEIC's coded sizes and pieces) never stop the process either; libheif
// decodes in the picture helper, as in the program. With
// ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs there (a small picture of each
// kind, each cut short, and the damaged and crafted ones of the reader's tests) and exits.
#include "FuzzSupport.h"
#include "core/PictureFile.h"
#include "core/linux/HeifPicture.h"
#include "core/linux/JpegPicture.h"
#include "core/linux/PictureChild.h"
#include "support/DamagedPictures.h"

#include <juce_graphics/juce_graphics.h>
#include <libheif/heif.h>
extern "C"
{
#include <libavutil/log.h>
}
#include <clocale>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr juce::int64 maxPixels = 4 * 1000 * 1000;

using Bytes = std::vector<juce::uint8>;

void little (Bytes& b, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back ((juce::uint8) (v >> (8 * i)));
}

juce::MemoryBlock block (const Bytes& b) { return juce::MemoryBlock (b.data(), b.size()); }

juce::Image gradient (int w, int h, bool alpha)
{
    juce::Image picture (alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 16), (juce::uint8) (y * 16), (juce::uint8) 80, (juce::uint8) (alpha ? x * 20 : 255)));
    return picture;
}

juce::MemoryBlock written (juce::ImageFileFormat& format, const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// A 2 x 2 GIF: a four-colour table, a graphic control extension, one frame.
juce::MemoryBlock smallGif()
{
    Bytes b { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0 };
    b.insert (b.end(), { 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255 });
    b.insert (b.end(), { 0x21, 0xf9, 0x04, 0, 0, 0, 0, 0 });
    b.insert (b.end(), { 0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0 });
    b.insert (b.end(), { 0x02, 0x03, 0x84, 0x1d, 0x05, 0x00, 0x3b });
    return block (b);
}

// A 2 x 2 bitmap of 24 bits, rows padded to four bytes.
juce::MemoryBlock smallBmp()
{
    Bytes b { 'B', 'M' };
    little (b, 54 + 16, 4);
    little (b, 0, 4);
    little (b, 54, 4);
    little (b, 40, 4);
    little (b, 2, 4);
    little (b, 2, 4);
    little (b, 1, 2);
    little (b, 24, 2);
    for (int i = 0; i < 6; ++i)
        little (b, i == 1 ? 16 : 0, 4);
    b.insert (b.end(), { 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0 });
    return block (b);
}

// A 1 x 1 uncompressed RGB TIFF.
juce::MemoryBlock smallTiff()
{
    Bytes b { 'I', 'I', 42, 0 };
    little (b, 8, 4);
    const juce::uint32 entries = 9, afterIfd = 8 + 2 + entries * 12 + 4;
    little (b, entries, 2);
    const auto entry = [&b] (juce::uint32 tag, juce::uint32 type, juce::uint32 count, juce::uint32 value) {
        little (b, tag, 2);
        little (b, type, 2);
        little (b, count, 4);
        little (b, value, 4);
    };
    entry (256, 3, 1, 1);                 // width
    entry (257, 3, 1, 1);                 // height
    entry (258, 3, 3, afterIfd);          // bits per sample, at the end of the directory
    entry (259, 3, 1, 1);                 // no compression
    entry (262, 3, 1, 2);                 // RGB
    entry (273, 4, 1, afterIfd + 6);      // the strip
    entry (277, 3, 1, 3);                 // samples per pixel
    entry (278, 3, 1, 1);                 // rows per strip
    entry (279, 4, 1, 3);                 // the strip's bytes
    little (b, 0, 4);
    b.insert (b.end(), { 8, 0, 8, 0, 8, 0, 200, 100, 50 });
    return block (b);
}

juce::MemoryBlock smallHeic (int w, int h)
{
    std::unique_ptr<heif_context, void (*) (heif_context*)> context (heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format (context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, void (*) (heif_encoder*)> encoder (rawEncoder, heif_encoder_release);
    heif_image* rawImage = nullptr;
    if (heif_image_create (w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, void (*) (const heif_image*)> image (rawImage, heif_image_release);
    heif_image_add_plane (image.get(), heif_channel_interleaved, w, h, 8);
    int stride = 0;
    auto* pixels = heif_image_get_plane (image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            pixels[y * stride + x] = (uint8_t) (x * 3 + y);
    if (heif_context_encode_image (context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    struct Sink
    {
        static heif_error write (heif_context*, const void* data, size_t size, void* userdata)
        {
            static_cast<juce::MemoryBlock*> (userdata)->append (data, size);
            return { heif_error_Ok, heif_suberror_Unspecified, "" };
        }
    };
    juce::MemoryBlock bytes;
    heif_writer writer { 1, Sink::write };
    if (heif_context_write (context.get(), &writer, &bytes).code != heif_error_Ok)
        return {};
    return bytes;
}

void writeSeeds (const juce::File& folder)
{
    namespace damaged = zorvatest::damaged;
    folder.createDirectory();
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngRgb = written (png, gradient (16, 12, false));
    const auto heic = smallHeic (64, 64);
    const std::pair<const char*, juce::MemoryBlock> pictures[] = {
        { "rgb.png", pngRgb },
        { "alpha.png", written (png, gradient (16, 12, true)) },
        { "baseline.jpg", written (jpeg, gradient (16, 12, false)) },
        { "progressive.jpg", damaged::turboJpeg (24, 16, true) },
        { "small.gif", smallGif() },
        { "small.bmp", smallBmp() },
        { "small.tif", smallTiff() },
        { "small.heic", heic },
    };
    for (const auto& [name, bytes] : pictures)
    {
        if (bytes.isEmpty())
            continue;
        folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
        for (const double fraction : { 0.2, 0.6 })
        {
            const auto part = damaged::cut (bytes, fraction);
            folder.getChildFile (juce::String (name) + ".cut" + juce::String (juce::roundToInt (fraction * 100)))
                .replaceWithData (part.getData(), part.getSize());
        }
    }
    // A WebP's header and the start of a lossless bitstream.
    static const char webpStart[] = "RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0";
    const std::pair<const char*, juce::MemoryBlock> crafted[] = {
        { "flipped-data.png", damaged::pngFlippedData (pngRgb, true) },
        { "bad-checksum.png", damaged::pngBadChecksum (pngRgb) },
        { "unknown-critical.png", damaged::pngWithChunk (pngRgb, "ZEBR", juce::MemoryBlock ("x", 1)) },
        { "short-data.png", damaged::pngShortImageData (pngRgb, 8) },
        { "empty-scans.jpg", damaged::jpegOfEmptyScans (64, 64, 40) },
        { "coded-larger.heic", heic.isEmpty() ? heic : damaged::heicWithSizes (heic, 64, 64, 4096, 4096) },
        { "built-anew.heic", heic.isEmpty() ? heic : damaged::heicWithSizes (heic, 64, 64, 64, 64) },
        { "webp-start.webp", juce::MemoryBlock (webpStart, sizeof (webpStart) - 1) },
        { "packed-texts.png", damaged::pngWithTexts (pngRgb, 16, 8 * 1024 * 1024) },
    };
    for (const auto& [name, bytes] : crafted)
        if (! bytes.isEmpty())
            folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    // The HEIC shapes whose boxes say one thing to a walk of them and another to libheif,
    // and grids of few and of very many tiles.
    if (heic.isEmpty())
        return;
    using damaged::HeicHiding;
    const std::pair<const char*, juce::MemoryBlock> shapes[] = {
        { "two-configurations-large-first.heic", damaged::heicHidingItsCodedSize (heic, HeicHiding::largeConfigurationFirst, 32768, 32768) },
        { "two-configurations-large-last.heic", damaged::heicHidingItsCodedSize (heic, HeicHiding::largeConfigurationLast, 32768, 32768) },
        { "entry-twice.heic", damaged::heicHidingItsCodedSize (heic, HeicHiding::entryNamedTwice, 32768, 32768) },
        { "entry-twice-other-first.heic", damaged::heicHidingItsCodedSize (heic, HeicHiding::entryNamedTwiceOtherFirst, 32768, 32768) },
        { "grid-2x2.heic", damaged::heicGrid (heic, 2, 2, false) },
        { "grid-24x24.heic", damaged::heicGrid (heic, 24, 24, false) },
        { "grid-141x141.heic", damaged::heicGrid (heic, 141, 141, false) },
        { "grid-one-tile-141x141.heic", damaged::heicGrid (heic, 141, 141, true) },
    };
    for (const auto& [name, bytes] : shapes)
        if (! bytes.isEmpty())
            folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    av_log_set_level (AV_LOG_QUIET);   // FFmpeg's decoders tell every broken input on stderr
#ifdef ZORVA_PICTURE_DECODER_EXE
    // libheif decodes in the helper, under its caps, as in the program; where no helper is
    // built beside the target, HEIC inputs end after the walks of their boxes.
    picturechild::setDecoderProgram (juce::File (ZORVA_PICTURE_DECODER_EXE));
#endif
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::int64 w = 0, h = 0;
    if (picturefile::statedPictureSize (data, size, w, h))
        fuzzsupport::require (w >= 0 && h >= 0);
    fuzzsupport::require (jpegpicture::scanCount (data, size) >= 0);
    juce::ignoreUnused (heifpicture::codedSizesFit (data, size, maxPixels));
    fuzzsupport::require (heifpicture::piecesOf (data, size) >= 0);

    const auto picture = picturefile::decodePicture (data, size, { maxPixels, 12 * maxPixels });
    if (picture.isValid())
    {
        fuzzsupport::require (picture.getWidth() > 0 && picture.getHeight() > 0);
        fuzzsupport::require ((juce::int64) picture.getWidth() * picture.getHeight() <= maxPixels);
        // Every pixel can be read: the decoders filled the whole picture they made.
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        unsigned sum = 0;
        for (int y = 0; y < picture.getHeight(); y += juce::jmax (1, picture.getHeight() / 8))
            sum += pixels.getLinePointer (y)[0];
        juce::ignoreUnused (sum);
    }
    return 0;
}
