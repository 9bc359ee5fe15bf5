// The program's one picture reader: every kind it reads gives the picture's colour, told by
// the file's bytes whatever its name; what is no readable picture gives a null image at once.
#include <gtest/gtest.h>
#include "core/PictureFile.h"
#include "support/DamagedPictures.h"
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
        // The decoder refuses a first frame that lies outside its 16 x 16 screen.
        { "GIF whose graphic control starts empty", gifBehindAnEmptyControl (40, 30), true, 40, 30, 0, 0 },
        { "GIF with a stray byte before its frame", gifOf ({ bytesOf ({ 0x07 }), gifFrame (40, 30) }), true, 40, 30, 0, 0 },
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

//==============================================================================
// Damaged and crafted pictures of every kind the reader takes, each decoded in a child
// process whose address space may grow by at most 1 GiB: a decoder that crashes, reads
// out of bounds into a fault or runs away with memory fails its row instead of the test
// program, and the reader's answer (no picture, or a picture of the size stated) is
// checked against the one each row expects.
namespace
{
namespace damaged = zorvatest::damaged;

enum class Answer { refused, decoded };

struct DamagedRow
{
    juce::String what;
    juce::MemoryBlock bytes;
    Answer answer;
    int w = 0, h = 0;   // the decoded size
};

// What the child's exit status tells.
enum ChildExit { refusedExit = 10, decodedExit = 11, otherSizeExit = 12 };

juce::String answerOfChild (const DamagedRow& row)
{
    const auto child = ::fork();
    if (child < 0)
        return "no child";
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
        limit.rlim_cur = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + ((rlim_t) 1 << 30);
        setrlimit (RLIMIT_AS, &limit);
        const auto image = picturefile::decodePicture (row.bytes.getData(), row.bytes.getSize());
        if (! image.isValid())
            ::_exit (refusedExit);
        ::_exit (image.getWidth() == row.w && image.getHeight() == row.h ? decodedExit : otherSizeExit);
    }
    int status = 0;
    if (::waitpid (child, &status, 0) != child)
        return "lost the child";
    if (WIFSIGNALED (status))
        return "died of signal " + juce::String (WTERMSIG (status));
    if (! WIFEXITED (status))
        return "did not end";
    switch (WEXITSTATUS (status))
    {
        case refusedExit: return "refused";
        case decodedExit: return "decoded";
        case otherSizeExit: return "decoded at another size";
        default: return "ended with " + juce::String (WEXITSTATUS (status));
    }
}

juce::MemoryBlock bytesOfPicture (zorvatest::PictureKind kind, int w, int h)
{
    zorvatest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("picture");
    juce::MemoryBlock bytes;
    if (zorvatest::writePicture (file, kind, juce::Colour (40, 150, 220), w, h))
        file.loadFileAsData (bytes);
    return bytes;
}

// A PNG as JUCE writes one, of a gradient (so its image data is more than a few bytes).
juce::MemoryBlock gradientPng (int w, int h)
{
    juce::Image picture (juce::Image::ARGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 255 / w), (juce::uint8) (y * 255 / h), (juce::uint8) 90, (juce::uint8) 255));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// A GIF of FFmpeg's test pattern: long image data, which a cut leaves inside a frame.
juce::MemoryBlock patternGif (int w, int h)
{
    zorvatest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("pattern.gif");
    juce::MemoryBlock bytes;
    if (zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "testsrc2=size=" + juce::String (w) + "x" + juce::String (h) + ":rate=1",
                                "-frames:v", "1", "-f", "gif", file.getFullPathName() }))
        file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock textBytes (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }
}

TEST (PictureFile, DamagedAndCraftedPicturesAreRefusedOrDecodedWithinAGibibyte)
{
    using zorvatest::PictureKind;
    std::vector<DamagedRow> rows;
    const auto add = [&rows] (const juce::String& what, const juce::MemoryBlock& bytes, Answer answer, int w = 0, int h = 0) {
        rows.push_back ({ what, bytes, answer, w, h });
    };

    const auto png = gradientPng (200, 120);
    add ("PNG whole", png, Answer::decoded, 200, 120);
    add ("PNG cut at 60 %", damaged::cut (png, 0.6), Answer::refused);
    add ("PNG cut at 20 %", damaged::cut (png, 0.2), Answer::refused);
    add ("PNG cut after its header", damaged::cut (png, 33.0 / (double) png.getSize()), Answer::refused);
    add ("PNG with a bit of its image data flipped", damaged::pngFlippedData (png, false), Answer::refused);
    add ("PNG with a bit of its image data flipped, checksum mended", damaged::pngFlippedData (png, true), Answer::refused);
    add ("PNG with a wrong image data checksum", damaged::pngBadChecksum (png), Answer::refused);
    add ("PNG with a bit of its header flipped", damaged::flipBit (png, 18, 3), Answer::refused);
    add ("PNG with an unknown critical chunk", damaged::pngWithChunk (png, "ZEBR", textBytes ("stripes")), Answer::refused);
    add ("PNG with an unknown ancillary chunk", damaged::pngWithChunk (png, "zeBr", textBytes ("stripes")), Answer::decoded, 200, 120);
    add ("PNG whose image data ends early", damaged::pngShortImageData (png, 40), Answer::refused);
    add ("PNG wider than libpng reads", zorvatest::pngClaiming (2000000, 1), Answer::refused);
    add ("PNG of 30000 x 30000", zorvatest::pngClaiming (30000, 30000), Answer::refused);
    // What a PNG holds besides its pixels is never kept: 254 texts of 8 MB each, packed
    // into 2 MB, cost nothing; more than a few megabytes of such chunks are refused.
    const auto texts = damaged::pngWithTexts (gradientPng (1, 1), 254, 8 * 1024 * 1024);
    add ("PNG of 1 x 1 with 254 packed texts of 8 MB", texts, Answer::decoded, 1, 1);
    add ("PNG with a packed text of 64 MB", damaged::pngWithTexts (png, 1, 64 * 1024 * 1024), Answer::decoded, 200, 120);
    {
        juce::MemoryBlock large (5 * 1024 * 1024);
        large.fillWith ('x');
        add ("PNG with 5 MB of a chunk besides its pixels", damaged::pngWithChunk (png, "zeBr", large), Answer::refused);
    }

    const auto jpeg = damaged::turboJpeg (200, 120, false);
    const auto progressive = damaged::turboJpeg (200, 120, true);
    add ("JPEG whole", jpeg, Answer::decoded, 200, 120);
    // A JPEG cut short keeps the rows it has, as the camera's MJPEG reader keeps them.
    add ("JPEG cut at 60 %", damaged::cut (jpeg, 0.6), Answer::decoded, 200, 120);
    add ("JPEG cut at 20 %", damaged::cut (jpeg, 0.2), Answer::decoded, 200, 120);
    add ("JPEG cut inside its header", damaged::cut (jpeg, 0.02), Answer::refused);
    add ("JPEG with a bit flipped", damaged::flipBit (jpeg, jpeg.getSize() / 2, 5), Answer::decoded, 200, 120);
    add ("progressive JPEG whole", progressive, Answer::decoded, 200, 120);
    add ("progressive JPEG cut at 60 %", damaged::cut (progressive, 0.6), Answer::decoded, 200, 120);
    // A camera's 12-megapixel progressive photo (about ten scans) stays within the budget;
    // so do ten empty scans of 4096 x 4096. Hundreds of them are refused before decoding.
    add ("progressive photo of 4000 x 3000", damaged::turboJpeg (4000, 3000, true), Answer::decoded, 4000, 3000);
    add ("JPEG of 10 empty scans", damaged::jpegOfEmptyScans (4096, 4096, 10), Answer::decoded, 4096, 4096);
    add ("JPEG of 498 empty scans", damaged::jpegOfEmptyScans (4096, 4096, 498), Answer::refused);
    add ("JPEG of 501 empty scans", damaged::jpegOfEmptyScans (4096, 4096, 501), Answer::refused);
    add ("JPEG of 65000 x 65000", zorvatest::jpegClaiming (65000, 65000), Answer::refused);

    if (zorvatest::hasFfmpeg())
    {
        const auto gif = patternGif (160, 90);
        add ("GIF whole", gif, Answer::decoded, 160, 90);
        // FFmpeg's decoder, like the JPEG one, keeps what it read of a cut frame.
        add ("GIF cut at 60 %", damaged::cut (gif, 0.6), Answer::decoded, 160, 90);
        add ("GIF cut at 20 %", damaged::cut (gif, 0.2), Answer::decoded, 160, 90);
        add ("GIF cut inside its colour table", damaged::cut (gif, 20.0 / (double) gif.getSize()), Answer::refused);
        add ("GIF with a bit flipped", damaged::flipBit (gif, gif.getSize() / 2, 2), Answer::decoded, 160, 90);
        for (const auto& [name, kind] : { std::pair { "BMP", PictureKind::bmp }, std::pair { "WebP", PictureKind::webp },
                                          std::pair { "TIFF", PictureKind::tiff } })
        {
            const auto bytes = bytesOfPicture (kind, 160, 90);
            add (juce::String (name) + " whole", bytes, Answer::decoded, 160, 90);
            add (juce::String (name) + " cut at 60 %", damaged::cut (bytes, 0.6), Answer::refused);
            add (juce::String (name) + " cut at 20 %", damaged::cut (bytes, 0.2), Answer::refused);
        }
    }
    add ("GIF of 65000 x 65000", zorvatest::gifClaiming (65000, 65000, 65000, 65000), Answer::refused);

    const auto heic = bytesOfPicture (PictureKind::heic, 64, 64);
    add ("HEIC whole", heic, Answer::decoded, 64, 64);
    add ("HEIC cut at 60 %", damaged::cut (heic, 0.6), Answer::refused);
    add ("HEIC cut at 20 %", damaged::cut (heic, 0.2), Answer::refused);
    add ("HEIC built anew", damaged::heicWithSizes (heic, 64, 64, 64, 64), Answer::decoded, 64, 64);
    add ("HEIC whose coded picture is 32768 x 32768", damaged::heicWithSizes (heic, 64, 64, 32768, 32768), Answer::refused);
    add ("HEIC whose coded picture is larger than it states", damaged::heicWithSizes (heic, 64, 64, 512, 512), Answer::refused);
    // Boxes that tell a walk of them one thing and the decoder another: whichever it
    // believes, the decoder runs in a child held to its memory cap.
    using damaged::HeicHiding;
    for (const auto& [how, name] : { std::pair { HeicHiding::largeConfigurationFirst, "a second configuration after it" },
                                     std::pair { HeicHiding::largeConfigurationLast, "a second configuration before it" },
                                     std::pair { HeicHiding::entryNamedTwice, "its entry given again as Exif" },
                                     std::pair { HeicHiding::entryNamedTwiceOtherFirst, "its entry given first as Exif" } })
        add (juce::String ("HEIC hiding a coded picture of 32768 x 32768 behind ") + name,
             damaged::heicHidingItsCodedSize (heic, how, 32768, 32768), Answer::refused);
    add ("HEIC grid of 2 x 2 tiles", damaged::heicGrid (heic, 2, 2, false), Answer::decoded, 128, 128);
    add ("HEIC grid of 141 x 141 tiles", damaged::heicGrid (heic, 141, 141, false), Answer::refused);
    add ("HEIC grid naming one tile 141 x 141 times", damaged::heicGrid (heic, 141, 141, true), Answer::refused);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_GT (row.bytes.getSize(), 0u) << "the fixture could not be made";
        EXPECT_EQ (answerOfChild (row), row.answer == Answer::refused ? "refused" : "decoded");
    }
}
