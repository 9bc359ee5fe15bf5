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
        juce::int64 w = -1, h = -1;
        EXPECT_EQ (picturefile::statedPictureSize (c.bytes.getData(), c.bytes.getSize(), w, h), c.read);
        if (c.read)
        {
            EXPECT_EQ (w, c.w);
            EXPECT_EQ (h, c.h);
        }
    }
    // The small ones still decode.
    EXPECT_EQ (picturefile::decodePicture (gifClaiming (1, 1, 1, 1).getData(), gifClaiming (1, 1, 1, 1).getSize()).getWidth(), 1);
    const auto png = encodedPicture (PictureKind::png, 64, 36);
    EXPECT_EQ (picturefile::decodePicture (png.getData(), png.getSize()).getHeight(), 36);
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
