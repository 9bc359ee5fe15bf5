// The real program has its Livestream tab: the page is registered before the main window
// is built (a registration left to a static object of a library would be dropped by the
// linker and the tab would silently be missing), and a press on the tab builds the page,
// whose studio saves the first scene of a new user. Then a new user's walk through it, by
// clicks on the display, with the synthetic camera and a local server as the maker's: the
// Edit screen with the checklist, the scene library failing and loaded on "Try again", the
// basic pack, a scene downloaded on its first pick becoming the background, and the page
// moved into its own window and back.
#include "ProgramLiveRig.h"
#include "support/XdndSource.h"

using namespace zorvatest::live;

TEST (ProgramLive, TheProgramShowsTheLivestreamTabAndBuildsItsPage)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    EXPECT_FALSE (program.report().region ("liveTab").isEmpty()) << "no Livestream tab";
    EXPECT_FALSE (program.report().region ("cameraPill").isEmpty()) << "no camera pill";
    EXPECT_FALSE (program.studioStarted()) << "the page waits for the tab's first showing";
    EXPECT_TRUE (program.pressUntil ("liveTab", [&] { return program.studioStarted(); }));
}

TEST (ProgramLive, ANewUserLoadsTheLibraryPicksASceneAndDetachesThePage)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    MakersServer maker;
    // The studio's data in the scratch home; the basic pack waits for the user's press.
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true}"); problem.isNotEmpty())
        FAIL() << problem;
    const auto cameraData = program.folder.getChildFile ("CameraData");

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    screenshot ("live-1-first.png");
    // The loading panel shows for 60 ms only; the page then comes with the Edit screen and
    // the first-time checklist.
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading && r.screen == 1 && r.checklist; }, 30000))
        << program.report().window.toString();
    ASSERT_FALSE (walk.live().onDisplay ("checklist").isEmpty());
    screenshot ("live-2-edit.png");

    // The catalogue failed: the bar says why and offers "Try again".
    ASSERT_TRUE (walk.press ("tab0", [] (const LiveReport& r) { return r.screen == 0; })) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.bar.contains ("not answering") && ! r.onDisplay ("check").isEmpty(); },
                             60000))
        << walk.live().bar;
    EXPECT_TRUE (walk.live().onDisplay ("action").isEmpty()) << "no pack to download without a catalogue";
    screenshot ("live-3-library-failed.png");

    maker.publish();
    ASSERT_TRUE (walk.press ("check", [] (const LiveReport& r) { return r.bar.startsWith ("Basic pack not downloaded yet"); })) << walk.log;
    EXPECT_EQ (walk.live().tile ("bg.sunset").downloaded, false);
    screenshot ("live-4-library-loaded.png");

    ASSERT_TRUE (walk.press ("action", [] (const LiveReport& r) { return r.bar.startsWith ("2 items, works offline"); })) << walk.log;
    screenshot ("live-5-basic-pack.png");

    // A scene not downloaded yet: its download runs (the fetcher reads 64 KiB at a time, so
    // a file this small shows its strip at the start), then it is the scene's background.
    bool sawProgress = false;
    ASSERT_TRUE (walk.press ("tile.bg.sunset", [&] (const LiveReport& r) {
        const auto t = r.tile ("bg.sunset");
        if (t.progress >= 0.0f && ! t.downloaded && ! sawProgress)
        {
            sawProgress = true;
            screenshot ("live-6-downloading.png");
        }
        return t.progress >= 0.0f || t.downloaded;
    })) << walk.log;
    ASSERT_TRUE (walk.until ([&] (const LiveReport& r) {
        const auto t = r.tile ("bg.sunset");
        if (t.progress >= 0.0f && ! t.downloaded && ! sawProgress)
        {
            sawProgress = true;
            screenshot ("live-6-downloading.png");
        }
        return t.downloaded && r.background == "bg.sunset";
    }, 120000)) << walk.live().background;
    EXPECT_TRUE (sawProgress) << "the download never showed as running";
    // The preview draws the new background a frame or two later.
    juce::Thread::sleep (1500);
    screenshot ("live-7-background.png");

    // Into its own window and back: the page's window button both times.
    ASSERT_TRUE (walk.press ("window", [&] (const LiveReport& r) { return r.detached && ! program.others().empty(); })) << walk.log;
    const auto detachedSaved = [&] { return (bool) juce::JSON::parse (cameraData.getChildFile ("live.json"))["detached"]; };
    EXPECT_TRUE (waitFor (detachedSaved, 10000)) << cameraData.getChildFile ("live.json").loadFileAsString();
    screenshot ("live-8-detached.png");
    ASSERT_TRUE (walk.press ("window", [&] (const LiveReport& r) { return ! r.detached && program.others().empty() && r.screen == 0; }))
        << walk.log;
    EXPECT_TRUE (waitFor ([&] { return ! detachedSaved(); }, 10000));
    EXPECT_FALSE (walk.live().onDisplay ("tile.bg.sunset").isEmpty()) << "the docked page shows its Scenes screen again";
    screenshot ("live-9-docked.png");

    // A picture dropped from another program (as a file manager drops it) joins My videos.
    const auto dropped = program.folder.getChildFile ("Holiday.PNG");
    {
        juce::FileOutputStream out (dropped);
        juce::Image image (juce::Image::RGB, 36, 64, true);
        juce::Graphics (image).fillAll (juce::Colours::teal);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    zorvatest::XdndSource fileManager (program.server.name());
    ASSERT_TRUE (fileManager.ok());
    const auto gridArea = walk.live().onDisplay ("grid");
    ASSERT_FALSE (gridArea.isEmpty()) << "the Scenes screen shows no grid";
    program.raise();
    juce::String dropLog;
    EXPECT_TRUE (fileManager.dropFiles ({ dropped.getFullPathName() }, gridArea.getCentre(), 20000, dropLog)) << dropLog;
    EXPECT_TRUE (walk.until ([] (const LiveReport& r) { return r.value ("myMedia") == "1"; }, 20000)) << dropLog;
    const auto mediaSaved = [&] {
        return juce::JSON::parse (cameraData.getChildFile ("live.json"))["myMedia"].toString().contains (dropped.getFileName())
               || juce::JSON::toString (juce::JSON::parse (cameraData.getChildFile ("live.json"))["myMedia"]).contains (dropped.getFileName());
    };
    EXPECT_TRUE (waitFor (mediaSaved, 10000)) << cameraData.getChildFile ("live.json").loadFileAsString();
    screenshot ("live-10-dropped.png");

    // The camera pill turns Zorva Camera on: the switch is kept and the set-up starts the
    // zorva-camera helper of this home (the program's end in the test stops it).
    ASSERT_TRUE (program.pressUntil ("cameraPill", [&] { return walk.live().value ("virtualCamera") == "1"; })) << program.pressLog;
    // A machine with the module loaded goes on air with the notice; one without it asks.
    EXPECT_TRUE (walk.until ([] (const LiveReport& r) {
        return r.value ("pill") == "2" || (r.value ("pill") == "1" && r.value ("toast") == "Zorva Camera on");
    }, 20000)) << "pill " << walk.live().value ("pill") << ", toast \"" << walk.live().value ("toast") << "\"";
    if (walk.live().value ("pill") == "2")
    {
        EXPECT_EQ (walk.live().screen, 3) << "a camera that needs setting up opens Go live";
    }
    EXPECT_TRUE (waitFor ([&] { return (bool) juce::JSON::parse (cameraData.getChildFile ("live.json"))["virtualCamera"]; }, 10000));
    screenshot ("live-11-camera-pill.png");
}
