/*
 * Builds the pictures and videos in two ways. PNG, JPEG and HEIC are encoded in process by JUCE or
 * libheif, while the other picture kinds and the videos are painted as raw BGRA frames into a
 * scratch file beside the target, encoded by ffmpeg, and the scratch file is then deleted. The
 * index colours work as a pair: one function maps a frame number to a colour, the other maps a
 * decoded colour back with room for coding loss. The claiming functions work in memory and alter
 * only header fields, so the pixel data still belongs to a tiny picture.
 */
#include "support/MediaFixtures.h"
#include "support/DamagedPictures.h"
#include <libheif/heif.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zorvatest
{
namespace
{
// A raw BGRA file of the frames, for ffmpeg's rawvideo input.
bool writeRaw (const juce::File& raw, int width, int height, int frames, const std::function<juce::Colour (int)>& colourOf)
{
    // Sized once: growing it four bytes at a time copies the whole block each time under
    // an allocator that cannot grow in place (AddressSanitizer's), and HD frames then take minutes.
    const size_t frameBytes = (size_t) juce::jmax (0, width) * (size_t) juce::jmax (0, height) * 4;
    // Negative sizes or counts are clamped to 0 and give an empty file. One 64 x 36 frame takes
    // 9216 bytes.
    juce::MemoryBlock bytes (frameBytes * (size_t) juce::jmax (0, frames));
    auto* out = static_cast<uint8_t*> (bytes.getData());
    for (int i = 0; i < frames; ++i)
    {
        const auto c = colourOf (i);
        const uint8_t pixel[4] = { c.getBlue(), c.getGreen(), c.getRed(), 255 };
        for (size_t p = 0; p < frameBytes; p += 4)
            std::memcpy (out + (size_t) i * frameBytes + p, pixel, 4);
    }
    return raw.replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeHeic (const juce::File& file, juce::Colour colour, int width, int height)
{
    // Each libheif object is owned by a unique_ptr as soon as it exists, so every early return
    // releases what was made so far.
    std::unique_ptr<heif_context, void (*) (heif_context*)> context (heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    // Fails when the installed libheif has no HEVC encoder, which callers see as a plain false.
    if (heif_context_get_encoder_for_format (context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoder, void (*) (heif_encoder*)> encoder (rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality (encoder.get(), 95);
    heif_image* rawImage = nullptr;
    if (heif_image_create (width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, void (*) (const heif_image*)> image (rawImage, heif_image_release);
    heif_image_add_plane (image.get(), heif_channel_interleaved, width, height, 8);
    // Rows can be padded beyond width * 3 bytes, so pixels are addressed through the stride
    // libheif reports: pixel (2, 1) starts at stride + 6.
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane (image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = pixels + y * stride + x * 3;
            p[0] = colour.getRed(), p[1] = colour.getGreen(), p[2] = colour.getBlue();
        }
    if (heif_context_encode_image (context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return false;
    return heif_context_write_to_file (context.get(), file.getFullPathName().toRawUTF8()).code == heif_error_Ok;
}
}

bool hasFfmpeg()
{
    // Looked up once per process and kept; an ffmpeg installed while the tests run is not noticed.
    static const bool found = juce::File ("/usr/bin/ffmpeg").existsAsFile() || juce::File ("/usr/local/bin/ffmpeg").existsAsFile();
    return found;
}

bool runFfmpeg (const juce::StringArray& arguments)
{
    // With -y an existing output is overwritten instead of asked about, and -nostdin keeps ffmpeg
    // from reading the test's own input.
    juce::StringArray args { "ffmpeg", "-y", "-nostdin", "-loglevel", "error" };
    args.addArray (arguments);
    juce::ChildProcess child;
    // The stream flags are 0 because nobody reads the output; a captured pipe could fill up and
    // stall ffmpeg during the wait below.
    if (! child.start (args, 0))
        return false;
    if (! child.waitForProcessToFinish (60000))
    {
        // Destroying a ChildProcess does not end the process, so one still running after 60
        // seconds has to be killed here.
        child.kill();
        return false;
    }
    return child.getExitCode() == 0;
}

bool writePicture (const juce::File& file, PictureKind kind, juce::Colour colour, int width, int height)
{
    // An old file must go first: FileOutputStream would append to it, and the closing existsAsFile
    // check could take it for a new result.
    file.deleteFile();
    if (kind == PictureKind::heic)
        return writeHeic (file, colour, width, height);
    if (kind == PictureKind::png || kind == PictureKind::jpeg)
    {
        // The pixels start uninitialised, which is fine because the next line fills all of them.
        juce::Image image (juce::Image::RGB, width, height, false);
        image.clear (image.getBounds(), colour);
        juce::PNGImageFormat png;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (1.0f);
        juce::ImageFileFormat& format = kind == PictureKind::png ? static_cast<juce::ImageFileFormat&> (png) : jpeg;
        juce::FileOutputStream out (file);
        return out.openedOk() && format.writeImageToStream (image, out);
    }
    const auto raw = file.getSiblingFile (file.getFileName() + ".bgra");
    if (! writeRaw (raw, width, height, 1, [colour] (int) { return colour; }))
        return false;
    const char* codec = kind == PictureKind::gif ? "gif" : kind == PictureKind::bmp ? "bmp" : kind == PictureKind::webp ? "libwebp" : "tiff";
    juce::StringArray args { "-f", "rawvideo", "-pix_fmt", "bgra", "-s", juce::String (width) + "x" + juce::String (height),
                             "-i", raw.getFullPathName(), "-frames:v", "1", "-c:v", codec };
    // Lossless coding, so the colour survives unchanged.
    if (kind == PictureKind::webp)
        args.addArray ({ "-lossless", "1" });
    if (kind == PictureKind::gif)   // a palette made of the picture's own colours
        args.addArray ({ "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse" });
    if (kind == PictureKind::bmp)
        args.addArray ({ "-pix_fmt", "bgr24" });
    if (kind == PictureKind::tiff)
        args.addArray ({ "-pix_fmt", "rgb24" });
    // With -update 1 the name is one file to write, not a pattern for a numbered sequence.
    args.addArray ({ "-f", "image2", "-update", "1", file.getFullPathName() });
    const bool ok = runFfmpeg (args);
    raw.deleteFile();
    return ok && file.existsAsFile();
}

juce::Colour indexColour (int index)
{
    // Frame 3 gives red 80, green 128, blue 175. Past 11 the casts wrap: index 20 becomes red 164,
    // blue 91, which indexOfColour reads as 7, so longer videos need their own colourOf.
    return juce::Colour ((uint8_t) (20 + 20 * index), (uint8_t) 128, (uint8_t) (235 - 20 * index));
}

int indexOfColour (juce::Colour colour)
{
    // The nearest index is taken from red alone, then all three channels must lie within 8 levels
    // of it. Red 86 gives 3.3, so index 3, and passes with a difference of 6; red 90 rounds to 4,
    // whose red is 100, and is rejected.
    const int index = (int) std::lround ((colour.getRed() - 20) / 20.0);
    if (index < 0 || index > 11)
        return -1;
    const auto expected = indexColour (index);
    const bool near = std::abs (colour.getRed() - expected.getRed()) <= 8 && std::abs (colour.getBlue() - expected.getBlue()) <= 8
                   && std::abs (colour.getGreen() - 128) <= 8;
    return near ? index : -1;
}

bool writeIndexVideo (const juce::File& file, const IndexVideo& video)
{
    file.deleteFile();
    const auto raw = file.getSiblingFile (file.getFileName() + ".bgra");
    if (! writeRaw (raw, video.width, video.height, video.frames, video.colourOf ? video.colourOf : indexColour))
        return false;
    // The rate stands before -i, so it times the raw frames, which carry no timing themselves: 10
    // frames at 10 fps last one second. The encoder arguments follow the input and so apply to the
    // output.
    juce::StringArray args { "-f", "rawvideo", "-pix_fmt", "bgra", "-s", juce::String (video.width) + "x" + juce::String (video.height),
                             "-r", juce::String (video.fps), "-i", raw.getFullPathName() };
    args.addArray (video.encoder);
    args.add (file.getFullPathName());
    const bool ok = runFfmpeg (args);
    raw.deleteFile();
    return ok && file.existsAsFile();
}

//==============================================================================

static void putBigEndian (juce::MemoryBlock& bytes, size_t at, juce::uint32 value, int count)
{
    // Writes the highest of the count bytes first: 0x1234 with count 2 is stored as 0x12, 0x34.
    // Bits above count bytes are dropped, so 70000 in two bytes becomes 4464.
    for (int i = 0; i < count; ++i)
        bytes[at + (size_t) i] = (char) ((value >> (8 * (count - 1 - i))) & 0xff);
}

static juce::MemoryBlock encoded (juce::ImageFileFormat& format, int w, int h)
{
    juce::Image picture (juce::Image::RGB, w, h, true);
    picture.clear (picture.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream out;
    format.writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// A real PNG whose IHDR (with a correct checksum) states another size.
juce::MemoryBlock pngClaiming (juce::uint32 w, juce::uint32 h)
{
    juce::PNGImageFormat png;
    auto bytes = encoded (png, 8, 8);
    // IHDR's data begins at 16, after the 8-byte signature, the chunk length and the type; width
    // comes first, then height. The checksum at 29 covers the type and 13 data bytes, 17 from
    // offset 12, so it is computed after both sizes are in.
    putBigEndian (bytes, 16, w, 4);
    putBigEndian (bytes, 20, h, 4);
    putBigEndian (bytes, 29, damaged::crc32Of (static_cast<const juce::uint8*> (bytes.getData()) + 12, 17), 4);
    return bytes;
}

// A real JPEG whose frame header states another size; an application segment (as a
// camera writes one) comes first.
juce::MemoryBlock jpegClaiming (juce::uint32 w, juce::uint32 h, juce::uint8 frameMarker)
{
    juce::JPEGImageFormat jpeg;
    auto plain = encoded (jpeg, 8, 8);
    // The first two bytes are the start-of-image marker, which must stay ahead of the inserted
    // segment.
    juce::MemoryBlock bytes (plain.getData(), 2);
    // The segment's length of 8 counts its own two bytes plus the six that follow.
    const juce::uint8 app1[] = { 0xff, 0xe1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0 };
    bytes.append (app1, sizeof (app1));
    bytes.append (static_cast<const char*> (plain.getData()) + 2, plain.getSize() - 2);
    // Taken after the appends, since those can move the block's memory.
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // Finds the baseline frame header, where height sits 5 bytes and width 7 bytes after the
    // marker's start; the loop bound keeps both writes inside the block. Only the marker and sizes
    // change, the scan data stays as encoded.
    for (size_t i = 2; i + 9 < bytes.getSize(); ++i)
        if (b[i] == 0xff && b[i + 1] == 0xc0)
        {
            bytes[i + 1] = (char) frameMarker;
            putBigEndian (bytes, i + 5, h, 2);
            putBigEndian (bytes, i + 7, w, 2);
            break;
        }
    return bytes;
}

// A whole 1 x 1 GIF (a graphic control extension, then the frame) with the screen and
// the frame sizes given.
juce::MemoryBlock gifClaiming (int screenW, int screenH, int frameW, int frameH)
{
    // GIF stores sizes low byte first: 300 becomes 0x2c, 0x01.
    auto le = [] (int v) { return std::vector<juce::uint8> { (juce::uint8) (v & 0xff), (juce::uint8) ((v >> 8) & 0xff) }; };
    std::vector<juce::uint8> b { 'G', 'I', 'F', '8', '9', 'a' };
    for (auto v : { le (screenW), le (screenH) })
        b.insert (b.end(), v.begin(), v.end());
    b.insert (b.end(), { 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff });   // a two-colour table
    b.insert (b.end(), { 0x21, 0xf9, 0x04, 0, 0, 0, 0, 0 });          // graphic control
    b.insert (b.end(), { 0x2c, 0, 0, 0, 0 });
    for (auto v : { le (frameW), le (frameH) })
        b.insert (b.end(), v.begin(), v.end());
    b.insert (b.end(), { 0, 0x02, 0x02, 0x44, 0x01, 0, 0x3b });
    return juce::MemoryBlock (b.data(), b.size());
}
juce::MemoryBlock encodedPicture (PictureKind kind, int w, int h)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    // Every kind other than jpeg comes back as PNG.
    return kind == PictureKind::jpeg ? encoded (jpeg, w, h) : encoded (png, w, h);
}
}
