// The camera reference check: the picture difference, the verdict and the offer of a
// better setup, the notes, and taking a reference (no camera, a failing write).
#include "MaskRig.h"
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using masktest::MaskRig;

TEST (MaskPictureDifference, SameLayoutOfLightGivesZeroAndNullGivesMinusOne)
{
    const auto grey = MaskRig::picture (juce::Colour (90, 90, 90));
    const auto lighter = MaskRig::picture (juce::Colour (130, 130, 130));
    // Gives the same scene at another brightness. Values are held to 200 and halved to at most 100
    // before the lift, so a lift of 40 reaches 140 and nothing clips at 255. Clipping would change
    // the contrast and the pictures would truly differ.
    const auto shifted = [] (int lift) {
        auto image = MaskRig::scenePicture (60);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = data.getPixelColour (x, y);
                data.setPixelColour (x, y, juce::Colour ((juce::uint8) (juce::jmin (200, (int) c.getRed()) / 2 + lift),
                                                         (juce::uint8) (juce::jmin (200, (int) c.getGreen()) / 2 + lift),
                                                         (juce::uint8) (juce::jmin (200, (int) c.getBlue()) / 2 + lift)));
            }
        return image;
    };
    EXPECT_FLOAT_EQ (zvlive::pictureDifference (grey, grey), 0.0f);
    // Every pixel rises by the same 40, which the measure must take as light and not as movement.
    EXPECT_NEAR (zvlive::pictureDifference (grey, lighter), 0.0f, 1.0e-6f) << "an even lift costs nothing";
    EXPECT_NEAR (zvlive::pictureDifference (shifted (0), shifted (40)), 0.0f, 1.0e-3f) << "the same scene brighter (rounding aside)";
    // Only the block's place differs, and the result must pass the 0.06 from which a camera counts
    // as moved.
    EXPECT_GT (zvlive::pictureDifference (MaskRig::scenePicture (20), MaskRig::scenePicture (200)), 0.06f) << "the block moved";
    // -1 cannot be mistaken for a difference, since 0 already means equal.
    EXPECT_EQ (zvlive::pictureDifference (grey, {}), -1.0f);
    EXPECT_EQ (zvlive::pictureDifference ({}, grey), -1.0f);

    juce::Image single (juce::Image::SingleChannel, 64, 36, true);
    // Left half white, right half black in both formats, so there is a pattern to compare and not
    // just an even tone.
    single.clear ({ 0, 0, 32, 36 }, juce::Colours::white);
    juce::Image rgb (juce::Image::RGB, 64, 36, true);
    rgb.clear ({ 0, 0, 32, 36 }, juce::Colours::white);
    EXPECT_NEAR (zvlive::pictureDifference (single, rgb), 0.0f, 1.0e-4f) << "one channel counts as grey";
}

TEST (MaskPictureDifference, VerdictAndOfferFollowTheThreshold)
{
    // -1 means unknown, 0 steady and 1 moved.
    EXPECT_EQ (zvlive::cameraVerdict (-1.0f), -1);
    EXPECT_EQ (zvlive::cameraVerdict (0.0f), 0);
    EXPECT_EQ (zvlive::cameraVerdict (0.0599f), 0);
    EXPECT_EQ (zvlive::cameraVerdict (0.06f), 1) << "exactly the threshold counts as moved";

    struct Case
    {
        std::vector<float> differences;
        int own, offered;
    };
    // An own setup below 0.06 ends the search, even if another is closer. Otherwise the closest
    // one below 0.06 is offered. In the first case the own 0.20 is too far and 0.03 appears twice,
    // so index 1 is taken. For both own and offered, -1 means none.
    const Case cases[] = {
        { { 0.20f, 0.03f, 0.03f }, 0, 1 },      // the earlier of two equal ones
        { { 0.05f, 0.01f }, 0, -1 },            // the own setup still fits
        { { 0.04f }, -1, 0 },                   // no setup of its own
        { { 0.06f, 0.20f }, 1, -1 },            // exactly 0.06 is no match
        { { -1.0f, 0.02f }, 0, 1 },             // an own setup without a picture counts as far
        { { 0.02f, 0.01f }, -1, 1 },
        { {}, -1, -1 },
        { { 0.01f }, 0, -1 },                   // the closest is the own one
    };
    for (const auto& c : cases)
    {
        float best = 0.0f;
        EXPECT_EQ (zvlive::offeredSetup (c.differences, c.own, best), c.offered) << c.differences.size() << " own " << c.own;
    }
    EXPECT_EQ (zvlive::differencePercent (0.06f), "6,0");
    EXPECT_EQ (zvlive::differencePercent (0.0f), "0,0");
    // 12.34 percent is cut to one decimal and written with a comma.
    EXPECT_EQ (zvlive::differencePercent (0.1234f), "12,3");
}

namespace
{
struct MaskReference : MaskRig
{
    juce::String referenceText() { return parts().referenceNote->text; }
};
}

TEST_F (MaskReference, NotesTellWhetherTheCameraStayed)
{
    makeScreen();
    // Without a reference the note only informs, hence the info colour and not the amber of a
    // problem.
    EXPECT_TRUE (referenceText().startsWith ("No reference frame yet.")) << referenceText();
    EXPECT_EQ (parts().referenceNote->textColour, lookAndFeel.getPalette().info);

    giveFrame (scenePicture (60));
    // Takes the reference from the current frame and updates the note itself; no separate check is
    // needed.
    view->captureReference();
    EXPECT_TRUE (live->referenceFile().existsAsFile());
    EXPECT_EQ (referenceText(), "Camera steady. 0,0 % away from the frame taken when the mask was drawn.");
    EXPECT_EQ (parts().referenceNote->textColour, lookAndFeel.getPalette().accentGreen);

    const auto written = juce::ImageFileFormat::loadFrom (live->referenceFile());
    EXPECT_EQ (written.getWidth(), 320) << "a frame at most 960 px stays as it is";
    // JPEG loses a little, so the pictures are not equal. The loss has to stay far below 0.06, or
    // a camera that never moved would be reported.
    EXPECT_LT (zvlive::pictureDifference (written, scenePicture (60)), 0.01f) << "the JPEG holds the picture";

    // The block goes from 60 to 220 in the frame, which stands for a turned camera.
    giveFrame (scenePicture (220));
    view->checkReference();
    EXPECT_TRUE (referenceText().startsWith ("**The camera seems to have moved** (")) << referenceText();
    EXPECT_EQ (parts().referenceNote->textColour, lookAndFeel.getPalette().accentAmber);

    // With no current picture there is nothing to compare, so the note must not keep the earlier
    // verdict.
    giveFrame ({});
    view->checkReference();
    EXPECT_EQ (referenceText(), "Waiting for the camera picture to compare with the reference frame.");

    // A file there that is no picture: waiting while it is read (off the message thread),
    // then the note says it does not read; never a crash.
    parts().referenceImage = {};
    ASSERT_TRUE (live->referenceFile().replaceWithText ("not a jpeg"));
    giveFrame (scenePicture (60));
    view->checkReference();
    EXPECT_EQ (referenceText(), "Waiting for the camera picture to compare with the reference frame.");
    // The check is run again at each turn, because the note changes only when a check finds the
    // background read finished. It gives up after 20 seconds.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] {
        view->checkReference();
        return referenceText().startsWith ("The reference frame cannot be read.");
    }, 20000)) << referenceText();
    EXPECT_EQ (parts().referenceNote->textColour, lookAndFeel.getPalette().accentAmber);
}

TEST_F (MaskReference, ABetterSetupIsOfferedAndUsed)
{
    // Made without its screen first, so the setup and its photo are in place when the view is
    // built.
    make();
    auto setup = zvcam::setups::fromScene (scene(), "Window seat");
    ASSERT_TRUE (zvcam::setups::save (setup, cameraFolder).wasOk());
    live->reloadSetups();
    // Put straight into the map under the setup's id, so the match does not depend on a photo
    // file.
    live->referencePhotos[live->setups[0].id] = scenePicture (60);
    makeScreen();
    EXPECT_FALSE (parts().matchNote->isVisible()) << "no camera picture: nothing to offer";

    giveFrame (scenePicture (60));
    view->checkReference();
    ASSERT_EQ (parts().matchedSetup, 0);
    EXPECT_TRUE (parts().matchNote->isVisible());
    EXPECT_TRUE (parts().useSetupRow->isVisible());
    EXPECT_EQ (parts().matchNote->text, "The camera picture matches the setup **Window seat** (0,0 % away).");

    // Puts a snapshot on the stack, so that the empty stack below shows that using a setup drops
    // it. An undo from before would bring back the other setup's areas.
    view->pushUndo();
    parts().useSetup->triggerClick();
    zorvatest::pumpMessages (30);
    EXPECT_EQ (scene().camera.setup, live->setups[0].id);
    EXPECT_TRUE (view->undoStack.empty());
    view->checkReference();
    // The picture still matches, but a scene's own setup is not offered to it.
    EXPECT_EQ (parts().matchedSetup, -1) << "the scene now uses it";
    EXPECT_FALSE (parts().matchNote->isVisible());
}

TEST_F (MaskReference, CaptureWithoutACameraWritesNothing)
{
    makeScreen();
    // Counted before, because capturing could save the scene as a side effect even when it fails.
    const auto scenesBefore = scenesOnDisk().size();
    view->captureReference();
    EXPECT_EQ (noticesTitled ("No camera picture"), 1);
    EXPECT_EQ (notices.back().body, "Turn on a camera first.");
    EXPECT_EQ (notices.back().type, StudioToast::Type::warning);
    EXPECT_FALSE (live->referenceFile().exists());
    EXPECT_EQ (scenesOnDisk().size(), scenesBefore) << "no scene saved";
}

TEST_F (MaskReference, AFailedWriteKeepsTheEarlierReferenceAndSaysWhy)
{
    makeScreen();
    giveFrame (scenePicture (60));
    view->captureReference();
    const auto f = live->referenceFile();
    ASSERT_TRUE (f.existsAsFile());
    juce::MemoryBlock before;
    // The bytes themselves are kept, so even a rewrite of the same picture at another quality
    // would be noticed.
    ASSERT_TRUE (f.loadFileAsData (before));

    // A noisy picture makes a JPEG far larger than the scene file.
    juce::Image noisy (juce::Image::RGB, 960, 540, false);
    // A fixed seed gives the same noise, and so the same file size, at each run.
    juce::Random random (7);
    for (int y = 0; y < noisy.getHeight(); ++y)
        for (int x = 0; x < noisy.getWidth(); ++x)
            noisy.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    giveFrame (noisy);

    const auto folder = f.getParentDirectory();
    // The write has to fail in a way that works for the user running the tests; for others a
    // read-only folder is enough.
    const bool root = geteuid() == 0;
    rlimit saved {};
    if (root)
    {
        // Folder permissions do not stop root: a file size limit makes the write fail.
        ::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again afterwards. With SIGXFSZ
        // ignored, a write past 64 KB returns an error and does not end the process.
        small.rlim_cur = 64 * 1024;
        ::setrlimit (RLIMIT_FSIZE, &small);
    }
    else
        folder.setReadOnly (true);
    view->captureReference();
    // Undone before the checks: the limit holds for the whole process and would hit later tests'
    // files, and a read-only folder could not be cleaned up.
    if (root)
        ::setrlimit (RLIMIT_FSIZE, &saved);
    else
        folder.setReadOnly (false);

    EXPECT_EQ (noticesTitled ("Could not save the reference frame"), 1);
    EXPECT_EQ (notices.back().type, StudioToast::Type::warning);
    EXPECT_TRUE (notices.back().body.isNotEmpty()) << "the reason is given";
    juce::MemoryBlock after;
    ASSERT_TRUE (f.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the frame the areas were fitted to is kept";
    // The pattern finds names that begin with a dot, as a half-written temporary file would have.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left";
}
