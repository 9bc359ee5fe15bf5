// Pictures of a scene that do not read: a built-in scene's picture damaged on the disk is
// painted and written again before the engine takes it, and a picture of the user's that
// does not read leaves the scene shown without it and is named in a notice.
#include "LiveRig.h"
#include "core/PictureFile.h"
#include "live/BuiltinScenes.h"
#include "support/DamagedPictures.h"

using livetest::LiveRig;

namespace
{
struct DamagedScenePictures : LiveRig
{
    const juce::String unreadableTitle = "A file of the scene could not be read";

    juce::MemoryBlock paintedPng (int w, int h) const
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (zvlive::builtin::paint ("builtin:rice-field", w, h), out);
        return out.getMemoryBlock();
    }
};
}

TEST_F (DamagedScenePictures, ABuiltInPictureThatDoesNotReadIsWrittenAgain)
{
    // The first scene of a new user shows the rice field, from this file.
    const auto file = cameraFolder.getChildFile ("Builtin/rice-field-portrait.png");
    const auto whole = paintedPng (1080, 1920);
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "cut at 60 %", zorvatest::damaged::cut (whole, 0.6) },
        { "cut at 20 %", zorvatest::damaged::cut (whole, 0.2) },
        { "a bit of its image data flipped", zorvatest::damaged::pngFlippedData (whole, false) },
        { "no picture at all", juce::MemoryBlock ("not a picture", 13) },
        { "a picture of another size", paintedPng (64, 36) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        toasts.clear();
        make();
        tick();
        EXPECT_EQ (live->activeScene().background.assetId, "builtin:rice-field");
        const auto picture = picturefile::loadPicture (file);
        ASSERT_TRUE (picture.isValid()) << "the picture was not written again";
        EXPECT_EQ (picture.getWidth(), 1080);
        EXPECT_EQ (picture.getHeight(), 1920);
        EXPECT_EQ (toastsTitled (unreadableTitle), 0) << bodyOf (unreadableTitle);
        live.reset();
        zorvatest::pumpMessages (20);
    }
}

TEST_F (DamagedScenePictures, APictureOfTheUsersThatDoesNotReadIsNamedOnceAndLeftOut)
{
    make();
    tick();
    const auto damagedFile = scratch.folder.getChildFile ("my photo.png");
    const auto whole = paintedPng (320, 180);
    ASSERT_TRUE (damagedFile.replaceWithData (whole.getData(), whole.getSize() * 6 / 10));

    // Added as a picture layer, the damaged file is kept in the scene (the user chose it)
    // but shows nothing, and the notice names it.
    ASSERT_TRUE (live->addImageFile (damagedFile, false));
    tick();
    ASSERT_EQ (live->activeScene().foreground.size(), 1u);
    EXPECT_EQ (live->activeScene().foreground[0].assetId, "file:" + damagedFile.getFullPathName()) << "the scene keeps its choice";
    ASSERT_EQ (toastsTitled (unreadableTitle), 1);
    EXPECT_TRUE (bodyOf (unreadableTitle).contains (damagedFile.getFullPathName())) << bodyOf (unreadableTitle);

    // A good picture added beside it: the damaged one, applied unchanged, is not read or
    // told again, and the good one is told of never.
    const auto good = scratch.folder.getChildFile ("good.png");
    ASSERT_TRUE (good.replaceWithData (whole.getData(), whole.getSize()));
    ASSERT_TRUE (live->addImageFile (good, false));
    tick();
    EXPECT_EQ (live->activeScene().foreground.size(), 2u);
    EXPECT_EQ (toastsTitled (unreadableTitle), 1);
}
