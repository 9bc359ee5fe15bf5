// The program's one picture reader: every kind it reads gives the picture's colour, told by
// the file's bytes whatever its name; what is no readable picture gives a null image at once.
#include <gtest/gtest.h>
#include "video/PictureFile.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <sys/stat.h>

namespace
{
using zorvatest::PictureKind;

// Compares channel by channel. The getters' bytes widen to int before subtracting, so a darker
// channel gives a negative difference and not a wrapped one. With tolerance 6, a red of 194
// matches 200 and 193 does not. Alpha has no tolerance: only a fully opaque first colour passes.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() == 255;
}
}

TEST (PictureFile, ReadsEveryKindByItsBytes)
{
    // GTEST_SKIP returns from the test body, so without ffmpeg no case runs, not even the PNG and
    // BMP ones.
    if (! zorvatest::hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    zorvatest::ScratchFolder scratch;
    const juce::Colour colour (200, 60, 30);
    // Tolerance is the largest difference allowed in each channel; 0 demands the exact colour
    // back.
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
        const auto image = video::loadPicture (file);
        // An assertion, as the size and pixel checks below mean nothing on a null image; it also
        // ends the loop, leaving later kinds untried.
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
    // Nothing opens the pipe for writing, so a plain blocking open for reading would wait forever.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    folder.getChildFile ("folder.webp").createDirectory();
    folder.getChildFile ("text.tif").replaceWithText ("not a picture at all");
    // The first bytes of each kind, then nothing that can be decoded.
    const char webpStart[] = "RIFF\x10\0\0\0WEBPVP8 ";
    // The length comes from sizeof, less the closing NUL, because the zero bytes inside would end
    // a string copy after five of the 16 bytes.
    folder.getChildFile ("cut.webp").replaceWithData (webpStart, sizeof (webpStart) - 1);
    // The header puts the first directory at offset 8, which is just where these 8 bytes end.
    folder.getChildFile ("cut.tif").replaceWithData ("II*\0\x08\0\0\0", 8);
    folder.getChildFile ("cut.bmp").replaceWithText ("BM not a bitmap");
    // The literal is split after \x18 because the f of ftyp is a hex digit and would join the
    // escape. The size 0x18 is 24, the length of all the bytes written.
    const char heifStart[] = "\0\0\0\x18" "ftypheic\0\0\0\0mif1heic";
    folder.getChildFile ("cut.heic").replaceWithData (heifStart, sizeof (heifStart) - 1);

    for (const char* name : { "pipe.heic", "folder.webp", "text.tif", "cut.webp", "cut.tif", "cut.bmp", "cut.heic", "missing.png" })
    {
        // Unsigned subtraction keeps the elapsed time right even if the counter wraps between the
        // readings.
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (video::loadPicture (folder.getChildFile (name)).isValid()) << name;
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << name;   // a FIFO never blocks it
    }
    EXPECT_FALSE (video::loadPicture (juce::File()).isValid());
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
    // The front half is kept, so the bytes that tell the kind are still there.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    // Shows that the null image below comes from the cut, not from HEIC being unreadable here.
    EXPECT_TRUE (video::loadPicture (whole).isValid());
    EXPECT_FALSE (video::loadPicture (cut).isValid());
}
