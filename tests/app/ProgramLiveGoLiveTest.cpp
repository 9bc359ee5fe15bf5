// The Go live screen in the real program, by clicks and keys on the display, with the
// synthetic camera and the real output window and virtual camera: the camera is picked
// from the list and the performance meters move while the picture runs, the virtual
// camera shows what this computer lacks with the help that gives the command to run, and
// the output window appears under its title.
#include "ProgramLiveRig.h"
#include "camera/linux/CaptureWindowMac.h"
#include <X11/keysym.h>

using namespace zorvatest::live;

TEST (ProgramLiveGoLive, CameraOutputWindowVirtualCameraAndMeters)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    const StudioData studio (program, "{\"basicDeclined\": true, \"onboarded\": true, \"camera\": \"none\"}", "flat+outputs");
    const auto liveJson = studio.folder.getChildFile ("live.json");
    const auto saved = [&] { return juce::JSON::parse (liveJson); };
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading; }, 30000));
    ASSERT_TRUE (walk.press ("tab3", [] (const LiveReport& r) { return r.screen == 3 && ! r.onDisplay ("golive.camera").isEmpty(); }))
        << walk.log;
    EXPECT_EQ (walk.live().value ("golivecamera"), "1 No camera (background only)");
    screenshot ("golive-1-screen.png");

    // The camera: a click opens the list, Escape closes it and leaves the choice focused,
    // and the arrow key moves to the next entry, the synthetic camera.
    const auto picked = [] (const LiveReport& r) { return r.value ("golivecamera").startsWith ("2 "); };
    for (int attempt = 0; attempt < 3 && ! picked (walk.live()); ++attempt)
    {
        program.raise();
        program.input.click (walk.live().onDisplay ("golive.camera").getCentre());
        juce::Thread::sleep (400);
        program.input.key (XK_Escape);
        juce::Thread::sleep (200);
        program.input.key (XK_Down);
        walk.until (picked, 5000);
    }
    ASSERT_TRUE (picked (walk.live())) << walk.live().value ("golivecamera");
    EXPECT_EQ (walk.live().value ("golivecamera"), "2 " + juce::String (zvcam::TestVideoBackend::cameraName));
    EXPECT_TRUE (waitFor ([&] { return saved()["camera"].toString() == zvcam::TestVideoBackend::cameraName; }, 10000))
        << liveJson.loadFileAsString();

    // The meters move: the output frames and the compositing time get figures.
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) {
        return r.value ("golivemeter.0").endsWith (" fps") && r.value ("golivemeter.0").getIntValue() > 0
               && r.value ("golivemeter.1").endsWith (" ms");
    }, 30000)) << walk.live().value ("golivemeter.0") << " / " << walk.live().value ("golivemeter.1");
    screenshot ("golive-2-camera.png");

    // The sound offset follows the drag at once and is saved when the drag ends.
    {
        const auto slider = walk.live().onDisplay ("golive.offset");
        ASSERT_FALSE (slider.isEmpty());
        program.raise();
        program.input.moveTo (slider.getCentre());
        program.input.button (true);
        for (int step = 1; step <= 8; ++step)
            program.input.moveTo (slider.getCentre().translated (step * juce::jmax (2, slider.getWidth() / 20), 0));
        const auto dragged = [] (const LiveReport& r) { return r.value ("goliveoffset").getDoubleValue() > 0.0; };
        const bool moved = walk.until (dragged, 10000);
        const auto duringDrag = (double) saved()["avManualMs"];
        program.input.button (false);
        ASSERT_TRUE (moved) << walk.live().value ("goliveoffset") << "; the drag began at " << slider.toString()
                            << ", the slider is now at " << walk.live().onDisplay ("golive.offset").toString();
        EXPECT_EQ (duringDrag, 0.0) << "saved before the drag ended";
        EXPECT_TRUE (waitFor ([&] { return (double) saved()["avManualMs"] == walk.live().value ("goliveoffset").getDoubleValue(); }, 10000))
            << liveJson.loadFileAsString();
    }

    // The virtual camera. Where this computer has its kernel module the switch turns it on
    // and the card says what is missing; without the module the switch is off limits and
    // the card's button shows the help. Either way the help gives the command to run.
    const auto vcamState = [] (const LiveReport& r) { return juce::StringArray::fromTokens (r.value ("golivevcam"), " ", {}); };
    if (vcamState (walk.live())[1] == "1")
    {
        ASSERT_TRUE (walk.press ("golive.vcam", [&] (const LiveReport&) { return (bool) saved()["virtualCamera"]; })) << walk.log;
        ASSERT_TRUE (walk.until ([&] (const LiveReport& r) {
            const int state = vcamState (r)[0].getIntValue();
            return state != 0 && state != 1 && ! r.onDisplay ("golive.action").isEmpty();
        }, 30000)) << walk.live().value ("golivevcam") << " / " << walk.live().value ("golivedetail");
    }
    ASSERT_FALSE (walk.live().onDisplay ("golive.action").isEmpty()) << walk.live().value ("golivevcam");
    const auto card = walk.live().value ("golivevcam") + " " + walk.live().value ("golivedetail");
    for (const auto* word : { "macOS", "System Settings", "Applications folder" })
        EXPECT_FALSE (card.contains (word)) << card;
    screenshot ("golive-3-virtual-camera.png");

    ASSERT_TRUE (walk.press ("golive.action", [] (const LiveReport& r) { return r.value ("golivedialog").isNotEmpty(); })) << walk.log;
    const auto dialog = walk.live().value ("golivedialog");
    EXPECT_TRUE (dialog.contains ("pkexec modprobe v4l2loopback")) << dialog;
    screenshot ("golive-4-dialog.png");
    program.input.key (XK_Escape);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.value ("golivedialog").isEmpty(); }, 10000));

    // The output window: the switch, then a window of the program under its title.
    const juce::String titles[] = { "Zorva Livestream - Output", juce::String::fromUTF8 ("Zorva Livestream - Đầu ra") };
    ASSERT_TRUE (walk.press ("golive.window", [&] (const LiveReport&) {
        return program.windowNamed (titles[0]) != 0 || program.windowNamed (titles[1]) != 0;
    })) << walk.log;
    EXPECT_TRUE (waitFor ([&] { return (bool) saved()["captureWindow"]; }, 10000));
    screenshot ("golive-5-output-window.png");
}
