// Saving pictures into the pictures folder, putting them on the X clipboard as PNG, and
// sharing (which shows the file in the file manager here).
#include <gtest/gtest.h>
#include <cstring>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/ImageShare.h"
#include "ui/linux/ImageClipboard.h"
#include "ui/linux/X11Session.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "support/TestHome.h"
#include "X11TestServer.h"
#include <X11/Xatom.h>
#include <cstdlib>

namespace
{
// Opaque noise, so that a PNG of it cannot be small and every pixel counts.
juce::Image noiseImage (int width, int height, int seed)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Random random (seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! b.isValid())
        return ::testing::AssertionFailure() << "no picture";
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return ::testing::AssertionFailure() << "size " << b.getWidth() << " x " << b.getHeight();
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";
    return ::testing::AssertionSuccess();
}

// Sets or clears an environment variable for the life of the object.
struct ScopedEnv
{
    ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        if (auto* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old), hadValue = true;
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    juce::String previous;
    bool hadValue = false;
};

class ImageSave : public ::testing::Test
{
protected:
    zorvatest::ScratchFolder scratch;
    ScopedEnv pictures { "XDG_PICTURES_DIR", scratch.folder.getChildFile ("Bilder").getFullPathName() };
    juce::File folder = scratch.folder.getChildFile ("Bilder").getChildFile ("Zorva Studio");
};
}

TEST (PicturesFolder, ComesFromTheEnvironmentThenTheUserDirsFileThenHome)
{
    zorvatest::ScratchFolder scratch;
    ScopedEnv home ("HOME", scratch.folder.getFullPathName());
    ScopedEnv config ("XDG_CONFIG_HOME", scratch.folder.getChildFile ("config").getFullPathName());
    ScopedEnv environment ("XDG_PICTURES_DIR", {});
    auto userDirs = scratch.folder.getChildFile ("config").getChildFile ("user-dirs.dirs");

    EXPECT_EQ (paths::picturesFolder(), scratch.folder.getChildFile ("Pictures"));

    userDirs.create();
    userDirs.replaceWithText ("# written by xdg-user-dirs-update\n"
                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ (paths::picturesFolder(), scratch.folder.getChildFile ("Bilder"));

    // A relative entry is not a folder anyone can rely on.
    userDirs.replaceWithText ("XDG_PICTURES_DIR=\"Bilder\"\n");
    EXPECT_EQ (paths::picturesFolder(), scratch.folder.getChildFile ("Pictures"));

    ScopedEnv set ("XDG_PICTURES_DIR", scratch.folder.getChildFile ("Fotos").getFullPathName());
    EXPECT_EQ (paths::picturesFolder(), scratch.folder.getChildFile ("Fotos"));
}

TEST_F (ImageSave, NamesAreDefaultedNumberedAndCleaned)
{
    // In order: each save sees the files of the saves before it.
    const struct { const char* wanted; const char* written; } cases[] = {
        { "", "zorva.png" },
        { "", "zorva2.png" },
        { "   ", "zorva3.png" },
        { "photo.jpg", "photo.png" },            // any extension becomes .png
        { "photo", "photo2.png" },
        { "take1", "take1.png" },
        { "take1.png", "take1_2.png" },          // a number after a digit gets an underscore
        { "a/b:c?*.png", "abc.png" },            // characters illegal in file names go
        { "../../escape", "zorva4.png" },        // never a path: ".." and slashes go
        { "~root", "root.png" },                 // never another user's home
        { ".hidden", "hidden.png" },             // never a hidden file
        { "..", "zorva5.png" },
        { "line\nbreak\t", "linebreak.png" },     // no control characters
        { "Điểm số.png", "Điểm số.png" },
    };

    auto image = noiseImage (31, 17, 3);
    for (auto& c : cases)
    {
        auto wanted = juce::String::fromUTF8 (c.wanted);
        SCOPED_TRACE (wanted.quoted().toStdString());
        auto written = imageshare::save (image, wanted);
        EXPECT_EQ (written.getParentDirectory(), folder);
        EXPECT_EQ (written.getFileName(), juce::String::fromUTF8 (c.written));
        EXPECT_TRUE (samePixels (image, juce::ImageFileFormat::loadFrom (written)));
    }
    // Nothing else was written: no temporary files, nothing outside the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               (int) std::size (cases));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), (int) std::size (cases));
    EXPECT_EQ (scratch.folder.getChildFile ("Bilder").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (ImageSave, NothingIsWrittenForANullImageOrAnUnwritableFolder)
{
    EXPECT_EQ (imageshare::save (juce::Image(), "card.png"), juce::File());
    EXPECT_FALSE (folder.getChildFile ("card.png").exists());

    // The pictures folder is a file: no folder can be made in it.
    scratch.folder.getChildFile ("Bilder").replaceWithText ("not a folder");
    EXPECT_EQ (imageshare::save (noiseImage (4, 4, 1), "card.png"), juce::File());
}

TEST (ImageShareLink, ShareShowsTheFileInTheFileManager)
{
    zorvatest::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("score card.png");
    file.replaceWithText ("png");

    std::vector<juce::StringArray> started;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { started.push_back (argv); return true; });

    // A component on no screen, and one inside it: either way the file is revealed.
    juce::Component parent, button;
    parent.addAndMakeVisible (button);
    imageshare::share (file, parent, { 10, 10, 40, 20 });
    imageshare::share (file, button, {});
    // A file that is not there is not offered.
    imageshare::share (scratch.folder.getChildFile ("missing.png"), button, {});
    platform::setRunnerForTests ({});

    ASSERT_EQ (started.size(), 2u);
    for (auto& argv : started)
    {
        EXPECT_EQ (argv[0], "dbus-send");
        EXPECT_TRUE (argv.contains ("org.freedesktop.FileManager1.ShowItems"));
        EXPECT_TRUE (argv.contains ("array:string:" + juce::URL (file).toString (false))) << argv.joinIntoString (" ");
    }
}

// The clipboard, read back by a second client on a private X server, as a paste in
// another program would.
class ImageClipboard : public x11test::PrivateServerTest
{
protected:
    void SetUp() override
    {
        PrivateServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        requestor = x11test::makeWindow (display, 1, 1, false);
        clipboard = x11test::atom (display, "CLIPBOARD");
    }

    void TearDown() override
    {
        imageclipboard::disconnect();
        PrivateServerTest::TearDown();
    }

    x11test::Converted convert (const char* target)
    {
        return x11test::convertSelection (display, requestor, clipboard, x11test::atom (display, target));
    }

    void takeClipboard()
    {
        XSetSelectionOwner (display, clipboard, requestor, CurrentTime);
        XSync (display, False);
    }

    Window requestor = 0;
    Atom clipboard = 0;
};

TEST_F (ImageClipboard, OffersThePictureAsPngInOnePieceOrInIncrSteps)
{
    // The second picture is far larger than one request may carry.
    const struct { int width, height; bool incremental; } cases[] = { { 40, 30, false }, { 700, 650, true } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        auto image = noiseImage (c.width, c.height, c.width);
        ASSERT_TRUE (imageshare::copyToClipboard (image));
        EXPECT_NE (XGetSelectionOwner (display, clipboard), (Window) None);

        auto targets = convert ("TARGETS");
        ASSERT_TRUE (targets.answered);
        EXPECT_EQ (targets.type, (Atom) XA_ATOM);
        auto has = [&] (const char* name)
        {
            return std::find (targets.longs.begin(), targets.longs.end(), x11test::atom (display, name)) != targets.longs.end();
        };
        EXPECT_TRUE (has ("image/png"));
        EXPECT_TRUE (has ("TARGETS"));

        auto png = convert ("image/png");
        ASSERT_TRUE (png.answered);
        EXPECT_FALSE (png.refused);
        EXPECT_EQ (png.incremental, c.incremental);
        EXPECT_EQ (png.type, x11test::atom (display, "image/png"));
        juce::MemoryInputStream stream (png.bytes.data(), png.bytes.size(), false);
        juce::PNGImageFormat format;
        EXPECT_TRUE (format.canUnderstand (stream));
        stream.setPosition (0);
        EXPECT_TRUE (samePixels (image, format.decodeImage (stream)));

        // Other forms are refused cleanly.
        auto text = convert ("UTF8_STRING");
        EXPECT_TRUE (text.answered);
        EXPECT_TRUE (text.refused);
    }
}

TEST_F (ImageClipboard, ANullImageLeavesTheClipboardAloneAndAnotherOwnerTakesIt)
{
    takeClipboard();
    EXPECT_FALSE (imageshare::copyToClipboard (juce::Image()));
    EXPECT_EQ (XGetSelectionOwner (display, clipboard), requestor);

    auto image = noiseImage (12, 9, 5);
    ASSERT_TRUE (imageshare::copyToClipboard (image));
    EXPECT_NE (XGetSelectionOwner (display, clipboard), requestor);

    // Another program copies something: the picture is no longer offered from here.
    takeClipboard();
    EXPECT_EQ (XGetSelectionOwner (display, clipboard), requestor);

    // A later copy takes the clipboard back.
    auto second = noiseImage (8, 8, 6);
    ASSERT_TRUE (imageshare::copyToClipboard (second));
    auto png = convert ("image/png");
    ASSERT_TRUE (png.answered);
    // JUCE's decoder is not safe on bytes that are not a PNG: look at the signature first.
    ASSERT_GE (png.bytes.size(), 8u);
    ASSERT_EQ (std::memcmp (png.bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    juce::MemoryInputStream stream (png.bytes.data(), png.bytes.size(), false);
    EXPECT_TRUE (samePixels (second, juce::PNGImageFormat().decodeImage (stream)));
}

TEST (ImageClipboardWithoutDisplay, CopyFailsQuietly)
{
    // A display name no server answers to.
    x11session::setDisplayNameForTests (":9876");
    EXPECT_FALSE (imageshare::copyToClipboard (noiseImage (4, 4, 1)));
    x11session::setDisplayNameForTests ({});
}
