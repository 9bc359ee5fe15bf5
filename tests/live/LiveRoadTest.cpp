// A new user's first evening in the Livestream studio, on the program's own platform
// back end with its synthetic camera (ZORVA_CAMERA_TEST_BACKEND), the engine's threads
// running, a scene library served on this computer, and a private X display: the first
// scene shows, a library background is downloaded and kept, a picture joins My videos
// with its thumbnail, a scene is duplicated and deleted, and a gift key pressed in
// another application reaches the stage's log.
#include "LiveRig.h"
#include "LiveLibrary.h"
#include "pads/GlobalHotkeys.h"
#include "support/PrivateDisplay.h"
#include "support/ScopedVariable.h"
#include "ui/linux/X11Session.h"
#include "support/XTestKeys.h"

TEST (LiveRoad, ANewUsersFirstEvening)
{
    x11test::PrivateServer server;
    if (server.name().isEmpty())
        GTEST_SKIP() << "Xvfb could not be started";
    zorvatest::XTestKeys other (server.name());
    if (! other.ok())
        GTEST_SKIP() << "XTest (libxtst6) is not available";
    x11session::setDisplayNameForTests (server.name());
    GlobalHotkeys::setGrabbingEnabled (true);

    zorvatest::ScopedVariable backend ("ZORVA_CAMERA_TEST_BACKEND", "flat");
    zorvatest::ScratchFolder scratch;
    const auto cameraFolder = scratch.folder.getChildFile ("Camera");
    librarytest::Site site;
    site.publish (livetest::catalogue (site, 1));
    ModernLookAndFeel lookAndFeel;
    NotificationCenter centre { juce::File() };
    std::vector<livetest::Toast> toasts;

    zvlive::LiveContextSeams seams;
    seams.cameraFolder = cameraFolder;
    seams.toast = [&] (StudioToast::Type type, const juce::String& title, const juce::String& body) { toasts.push_back ({ type, title, body }); };
    auto live = std::make_unique<zvlive::LiveContext> (std::make_unique<livetest::FakeHost> (centre, site.server.base()), lookAndFeel, seams);
    juce::Component page;
    live->toastHost = &page;

    // The page shows: the engine runs and the first scene's picture comes.
    live->setPageVisible (true);
    ASSERT_TRUE (live->engineRunning);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->engine->latestPreview (90).isValid(); }, 20000))
        << live->engine->stats().captureProblem;
    EXPECT_EQ (live->activeScene().name, "Scene 1");

    // A library background: downloaded, shown and kept on disk.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->version == 1; }, 20000));
    live->useBackground ("bg.beach");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] {
        const auto onDisk = zvcam::scenestore::loadAll (cameraFolder);
        return ! onDisk.empty() && onDisk[0].background.assetId == "bg.beach" && ! live->sceneDirty;
    }, 20000));
    EXPECT_TRUE (live->library->isDownloaded ("bg.beach", zvcam::Orientation::portrait));

    // A picture of the user's own joins My videos, with its thumbnail.
    const auto picture = scratch.folder.getChildFile ("Sân khấu nhà mình.png");
    {
        juce::Image image (juce::Image::ARGB, 320, 480, true);
        image.clear (image.getBounds(), juce::Colours::teal);
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    live->addMyMedia (picture);
    EXPECT_EQ (live->settings.myMedia, juce::StringArray (picture.getFullPathName()));
    const auto id = "file:" + picture.getFullPathName();
    juce::Image thumb;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { thumb = live->thumbnail (id); return thumb.isValid(); }, 20000));
    EXPECT_EQ (thumb.getHeight(), 216);
    EXPECT_EQ (thumb.getWidth(), 144);

    // A scene duplicated, then deleted.
    live->saveAsNewScene();
    EXPECT_EQ (zvcam::scenestore::loadAll (cameraFolder).size(), 2u);
    live->deleteScene (1);
    EXPECT_EQ (zvcam::scenestore::loadAll (cameraFolder).size(), 1u);
    EXPECT_EQ (live->scenes.size(), 1u);

    // The basic pack that the first start fetched has come.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] {
        return std::any_of (toasts.begin(), toasts.end(), [] (auto& t) { return t.title == "Basic scene pack ready"; });
    }, 20000));

    // On stage, a gift key pressed in another application reaches the log.
    live->setStageMode (true);
    ASSERT_TRUE (live->stageKeysRegistered);
    other.press ({ XK_Control_L, XK_Alt_L, XK_Shift_L }, XK_q);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! live->stageLog.empty(); }, 10000));
    EXPECT_EQ (live->stageLog.front().size, 0);

    for (const auto& t : toasts)
        EXPECT_NE (t.type, StudioToast::Type::warning) << t.title << ": " << t.body;
    live.reset();
    GlobalHotkeys::setGrabbingEnabled (false);
    x11session::setDisplayNameForTests ({});
}
