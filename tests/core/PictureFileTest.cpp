// The program's one picture reader: every kind it reads gives the picture's colour, told by
// the file's bytes whatever its name; what is no readable picture gives a null image at once.
#include <gtest/gtest.h>
#include "core/PictureFile.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using zorvatest::PictureKind;

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() == 255;
}
}

TEST (PictureFile, ReadsEveryKindByItsBytes)
{
    if (! zorvatest::hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    zorvatest::ScratchFolder scratch;
    const juce::Colour colour (200, 60, 30);
    struct Case { const char* name; PictureKind kind; int tolerance; };
    // A name that says another kind, or none, changes nothing: the bytes decide.
    for (const auto& c : { Case { "a.png", PictureKind::png, 0 }, Case { "PHOTO.JPG", PictureKind::jpeg, 6 },
                           Case { "a.gif", PictureKind::gif, 12 }, Case { "a.bmp", PictureKind::bmp, 0 },
                           Case { "a.webp", PictureKind::webp, 0 }, Case { "a.tif", PictureKind::tiff, 0 },
                           Case { "a.heic", PictureKind::heic, 8 }, Case { "heic-named.png", PictureKind::heic, 8 },
                           Case { "webp-without-extension", PictureKind::webp, 0 } })
    {
        const auto file = scratch.folder.getChildFile (c.name);
        ASSERT_TRUE (zorvatest::writePicture (file, c.kind, colour, 64, 36)) << c.name;
        const auto image = picturefile::loadPicture (file);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), 64) << c.name;
        EXPECT_EQ (image.getHeight(), 36) << c.name;
        EXPECT_TRUE (near (image.getPixelAt (32, 18), colour, c.tolerance)) << c.name << ": " << image.getPixelAt (32, 18).toDisplayString (true);
    }
}

TEST (PictureFile, RefusesWhatIsNoReadablePicture)
{
    zorvatest::ScratchFolder scratch;
    const auto& folder = scratch.folder;
    const auto fifo = folder.getChildFile ("pipe.heic");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    folder.getChildFile ("folder.webp").createDirectory();
    folder.getChildFile ("text.tif").replaceWithText ("not a picture at all");
    // The first bytes of each kind, then nothing that can be decoded.
    const char webpStart[] = "RIFF\x10\0\0\0WEBPVP8 ";
    folder.getChildFile ("cut.webp").replaceWithData (webpStart, sizeof (webpStart) - 1);
    folder.getChildFile ("cut.tif").replaceWithData ("II*\0\x08\0\0\0", 8);
    folder.getChildFile ("cut.bmp").replaceWithText ("BM not a bitmap");
    const char heifStart[] = "\0\0\0\x18" "ftypheic\0\0\0\0mif1heic";
    folder.getChildFile ("cut.heic").replaceWithData (heifStart, sizeof (heifStart) - 1);

    for (const char* name : { "pipe.heic", "folder.webp", "text.tif", "cut.webp", "cut.tif", "cut.bmp", "cut.heic", "missing.png" })
    {
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (picturefile::loadPicture (folder.getChildFile (name)).isValid()) << name;
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << name;   // a FIFO never blocks it
    }
    EXPECT_FALSE (picturefile::loadPicture (juce::File()).isValid());
}

TEST (PictureFile, AHeicCutShortIsNoPicture)
{
    // A HEIC photograph cut short by a failed copy.
    zorvatest::ScratchFolder scratch;
    const auto whole = scratch.folder.getChildFile ("whole.heic");
    ASSERT_TRUE (zorvatest::writePicture (whole, PictureKind::heic, juce::Colours::green, 64, 36));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = scratch.folder.getChildFile ("cut.heic");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    EXPECT_TRUE (picturefile::loadPicture (whole).isValid());
    EXPECT_FALSE (picturefile::loadPicture (cut).isValid());
}

//==============================================================================
// Pictures whose header claims a size far beyond what their bytes hold: a PNG, JPEG or
// GIF of a few hundred bytes that says 30000 x 30000 pixels or more.
namespace
{
using zorvatest::encodedPicture;
using zorvatest::gifClaiming;
using zorvatest::jpegClaiming;
using zorvatest::pngClaiming;

void expectStatedSize (const juce::MemoryBlock& bytes, bool read, juce::int64 expectedW, juce::int64 expectedH)
{
    juce::int64 w = -1, h = -1;
    EXPECT_EQ (picturefile::statedPictureSize (bytes.getData(), bytes.getSize(), w, h), read);
    if (read)
    {
        EXPECT_EQ (w, expectedW);
        EXPECT_EQ (h, expectedH);
    }
}

juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock bytes;
    for (auto v : values)
    {
        const auto byte = (juce::uint8) v;
        bytes.append (&byte, 1);
    }
    return bytes;
}

// A JPEG cut short in the middle of its frame header (after its height).
juce::MemoryBlock jpegCutInItsFrameHeader()
{
    const auto whole = encodedPicture (PictureKind::jpeg, 64, 36);
    const auto* b = static_cast<const juce::uint8*> (whole.getData());
    size_t at = 2;
    while (at + 1 < whole.getSize() && ! (b[at] == 0xff && b[at + 1] == 0xc0))
        ++at;
    return juce::MemoryBlock (b, at + 7);
}

// A JPEG whose start-of-image is followed by an FF 00 pair, which the decoder passes over
// as stray bytes. Read as a marker, its "length" jumps into a comment that holds a frame
// header of 16 x 16; the decoder skips the comment and reads the real frame header after.
juce::MemoryBlock jpegBehindAStrayPair (juce::MemoryBlock jpeg)
{
    auto bytes = bytesOf ({ 0xff, 0xd8, 0xff, 0x00, 0x00, 0x06, 0xff, 0xfe, 0x00, 0x0f,
                            0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00 });
    bytes.append (static_cast<const char*> (jpeg.getData()) + 2, jpeg.getSize() - 2);
    return bytes;
}

juce::MemoryBlock le16 (int v) { return bytesOf ({ v & 0xff, (v >> 8) & 0xff }); }

// A frame of the given size: its descriptor, then one pixel of image data.
juce::MemoryBlock gifFrame (int w, int h)
{
    auto bytes = bytesOf ({ ',', 0, 0, 0, 0 });
    bytes.append (le16 (w).getData(), 2);
    bytes.append (le16 (h).getData(), 2);
    bytes.append (bytesOf ({ 0, 0x02, 0x02, 0x44, 0x01, 0 }).getData(), 6);
    return bytes;
}

// A GIF89a of a 16 x 16 screen with a two-colour table, the blocks given, the trailer.
juce::MemoryBlock gifOf (std::initializer_list<juce::MemoryBlock> blocks)
{
    auto bytes = bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff });
    for (const auto& block : blocks)
        bytes.append (block.getData(), block.getSize());
    bytes.append (";", 1);
    return bytes;
}

// A graphic control extension whose first sub-block is empty: JUCE's reader then reads
// the next sub-block as the extension's too. That one holds a frame of 16 x 16 (where a
// reader that ends the extension at the empty block finds a frame); after it, the frame
// the decoder really comes to.
juce::MemoryBlock gifBehindAnEmptyControl (int w, int h)
{
    auto bytes = bytesOf ({ '!', 0xf9, 0, 44 });
    auto hidden = gifFrame (16, 16);
    hidden.setSize (44, true);
    bytes.append (hidden.getData(), hidden.getSize());
    bytes.append ("\0", 1);
    const auto frame = gifFrame (w, h);
    bytes.append (frame.getData(), frame.getSize());
    return gifOf ({ bytes });
}
}

TEST (PictureFile, TheHeaderSizeOfPngJpegAndGifIsReadBeforeDecoding)
{
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool read;
        juce::int64 w, h;
    } cases[] = {
        { "PNG", pngClaiming (30000, 20000), true, 30000, 20000 },
        { "PNG as written", encodedPicture (PictureKind::png, 64, 36), true, 64, 36 },
        { "JPEG after an Exif segment", jpegClaiming (65000, 64000), true, 65000, 64000 },
        { "progressive JPEG", jpegClaiming (1234, 567, 0xc2), true, 1234, 567 },
        { "JPEG as written", encodedPicture (PictureKind::jpeg, 64, 36), true, 64, 36 },
        { "GIF", gifClaiming (40000, 30000, 1, 1), true, 40000, 30000 },
        { "GIF frame beyond its screen", gifClaiming (1, 1, 60000, 50000), true, 60000, 50000 },
        { "PNG cut in its header", juce::MemoryBlock (pngClaiming (9, 9).getData(), 20), false, 0, 0 },
        { "JPEG without a frame header", juce::MemoryBlock ("\xff\xd8\xff\xd9", 4), false, 0, 0 },
        { "GIF cut before its frame", juce::MemoryBlock (gifClaiming (5, 5, 5, 5).getData(), 26), false, 0, 0 },
        { "no picture", juce::MemoryBlock ("hello, world", 12), false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectStatedSize (c.bytes, c.read, c.w, c.h);
    }
    // The small ones still decode.
    EXPECT_EQ (picturefile::decodePicture (gifClaiming (1, 1, 1, 1).getData(), gifClaiming (1, 1, 1, 1).getSize()).getWidth(), 1);
    const auto png = encodedPicture (PictureKind::png, 64, 36);
    EXPECT_EQ (picturefile::decodePicture (png.getData(), png.getSize()).getHeight(), 36);
}

TEST (PictureFile, TheSizeCheckedIsTheSizeTheDecoderBuilds)
{
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool read;
        juce::int64 w, h;     // the size checked
        int decodedW, decodedH;   // the size decoded, 0 for none
    } cases[] = {
        { "JPEG as written", encodedPicture (PictureKind::jpeg, 64, 36), true, 64, 36, 64, 36 },
        { "JPEG behind a stray FF 00 pair", jpegBehindAStrayPair (encodedPicture (PictureKind::jpeg, 40, 30)), true, 40, 30, 40, 30 },
        { "JPEG cut inside its frame header", jpegCutInItsFrameHeader(), false, 0, 0, 0, 0 },
        { "GIF as written", gifOf ({ bytesOf ({ '!', 0xf9, 4, 0, 0, 0, 0, 0 }), gifFrame (16, 16) }), true, 16, 16, 16, 16 },
        { "GIF whose graphic control starts empty", gifBehindAnEmptyControl (40, 30), true, 40, 30, 40, 30 },
        { "GIF with a stray byte before its frame", gifOf ({ bytesOf ({ 0x07 }), gifFrame (40, 30) }), true, 40, 30, 40, 30 },
        { "GIF whose later frame is larger", gifOf ({ gifFrame (16, 16), gifFrame (300, 200) }), true, 300, 200, 16, 16 },
        { "GIF whose first frame has no width", gifOf ({ gifFrame (0, 16) }), false, 0, 0, 0, 0 },
        { "GIF whose first frame has no height", gifOf ({ gifFrame (16, 0), gifFrame (16, 16) }), false, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectStatedSize (c.bytes, c.read, c.w, c.h);
        const auto image = picturefile::decodePicture (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (image.isValid() ? image.getWidth() : 0, c.decodedW);
        EXPECT_EQ (image.isValid() ? image.getHeight() : 0, c.decodedH);
    }
    // The JPEG decoder gives the colour JUCE's encoder wrote, in JUCE's own pixel order.
    juce::Image written (juce::Image::RGB, 32, 32, false);
    written.clear (written.getBounds(), juce::Colour (200, 60, 30));
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (written, out);
    const auto read = picturefile::decodePicture (out.getData(), out.getDataSize());
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (near (read.getPixelAt (16, 16), juce::Colour (200, 60, 30), 6)) << read.getPixelAt (16, 16).toDisplayString (true);
}

TEST (PictureFile, AHugeSizeClaimedBySmallFileIsRefusedUnderAMemoryLimit)
{
    // Decoded, each would take gigabytes. The reader runs in a child process whose address
    // space is held to a few hundred megabytes more than it has: a decoder that believed
    // the header would fail to get its memory there and crash.
    zorvatest::ScratchFolder scratch;
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "huge.png", pngClaiming (30000, 30000) },
        { "huge.jpg", jpegClaiming (65000, 65000) },
        { "huge.gif", gifClaiming (65000, 65000, 65000, 65000) },
        { "tall.png", pngClaiming (1, 200000000) },
        // Each reads as 16 x 16 to a reader that does not walk the file as its decoder does.
        { "stray-pair.jpg", jpegBehindAStrayPair (jpegClaiming (20000, 20000)) },
        { "stray-pair-largest.jpg", jpegBehindAStrayPair (jpegClaiming (65500, 65500)) },
        { "empty-control.gif", gifBehindAnEmptyControl (20000, 20000) },
        { "empty-control-largest.gif", gifBehindAnEmptyControl (65500, 65500) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        ASSERT_LT (file.getSize(), 4096);
        const auto child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            rlimit limit {};
            getrlimit (RLIMIT_AS, &limit);
            long pages = 0;
            if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose (statm);
            }
            limit.rlim_cur = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + (rlim_t) 400 * 1024 * 1024;
            setrlimit (RLIMIT_AS, &limit);
            const auto image = picturefile::loadPicture (file);
            ::_exit (image.isValid() ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status)) << "the reader died of signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0);
    }
}
