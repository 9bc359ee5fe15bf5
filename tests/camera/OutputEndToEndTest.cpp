// The camera engine on the Linux back end from end to end: the synthetic camera, the CPU
// compositor, a background video played by FFmpeg at speed 1 and then 2, and the output
// window, read back from the screen as a capture tool reads it.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "camera/CameraEngine.h"
#include "camera/Scene.h"
#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/SharedSettings.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"
#include "OwnDisplay.h"

#include <iostream>
#include <set>

using namespace zvcam;

namespace
{
// What the window showed of the background while the engine ran for a while: the indexes
// seen and how many frames the picture moved on (counted around the loop).
struct Watched
{
    std::set<int> indexes;
    int advanced = 0;
    double seconds = 0.0;
};

Watched watch (Display* display, juce::Point<int> spot, int milliseconds)
{
    Watched w;
    int last = -1;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < milliseconds)
    {
        zorvatest::pumpMessages (15);
        const int index = zorvatest::indexOfColour (cameratest::screenPixel (display, spot));
        if (index < 0)
            continue;
        w.indexes.insert (index);
        if (last >= 0)
            w.advanced += (index - last + 10) % 10;
        last = index;
    }
    w.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return w;
}
}

TEST (OutputWindowEngine, RunsAVideoBackgroundIntoTheWindow)
{
    if (! zorvatest::hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    if (! cameratest::onOwnDisplay())
        GTEST_SKIP() << "no private X server";
    zorvatest::ensurePrivateHome();
    sharedsettings::setValue (CaptureWindowMac::settingsKey, {});
    zorvatest::ScratchFolder scratch;
    const auto video = scratch.folder.getChildFile ("background.mp4");
    zorvatest::IndexVideo v;
    v.width = 320;
    v.height = 180;
    ASSERT_TRUE (zorvatest::writeIndexVideo (video, v));

    CaptureWindowMac* window = nullptr;
    CameraEngine::Seams seams;
    seams.makeBackend = [&window]
    {
        BackendParts parts;
        parts.camera = std::make_unique<SyntheticCamera> (1280, 720, 30.0);
        auto compositor = std::make_unique<CompositorCpu>();
        parts.compositorName = compositor->name();
        parts.compositor = std::move (compositor);
        parts.sink = std::make_unique<RecordingSink>();
        auto output = std::make_unique<CaptureWindowMac>();
        window = output.get();
        parts.window = std::move (output);
        parts.makePlayer = [] { return std::make_unique<BackgroundPlayerMac>(); };
        return makeBackendLinux (std::move (parts));
    };
    CameraEngine engine (nullptr, std::move (seams));
    ASSERT_NE (window, nullptr);

    // The camera in the lower right corner, the video everywhere else.
    Scene scene;
    scene.output.orientation = Orientation::landscape;
    scene.camera.deviceUid = TestVideoBackend::cameraName;
    scene.camera.scale = 0.3f;
    scene.camera.x = scene.camera.y = 0.3f;
    scene.camera.color.automatic = false;
    scene.background.assetId = "file:" + video.getFullPathName();
    engine.setScene (scene);
    engine.setCamera (TestVideoBackend::cameraName);
    engine.begin();
    engine.setOutputs (false, true);

    Display* other = XOpenDisplay (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).toRawUTF8());
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window->component() != nullptr && window->component()->isShowing(); }, 10000));
    auto spot = [&] { const auto b = window->component()->getScreenBounds(); return b.getPosition() + juce::Point<int> (b.getWidth() / 6, b.getHeight() / 6); };
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return zorvatest::indexOfColour (cameratest::screenPixel (other, spot())) >= 0; }, 20000))
        << "the background never reached the window";

    const auto atOne = watch (other, spot(), 2500);
    scene.background.speed = 2.0f;
    engine.setScene (scene);
    const auto atTwo = watch (other, spot(), 2500);
    // Portrait: the window turns, the video goes on.
    scene.output.orientation = Orientation::portrait;
    engine.setScene (scene);
    engine.setOutputs (false, true);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window->component()->getWidth() == 547; }, 10000));
    const auto portrait = watch (other, spot(), 1500);

    const auto stats = engine.stats();
    std::cout << "[ figures  ] background frames a second in the window: speed 1 " << atOne.advanced / atOne.seconds
              << ", speed 2 " << atTwo.advanced / atTwo.seconds << "; camera " << stats.cameraFps << " fps, output "
              << stats.outputFps << " fps, window frames " << window->counts().presented << " presented, "
              << window->counts().painted << " painted" << std::endl;
    EXPECT_EQ (stats.cameraName, "Zorva Test Camera 1280x720 at 30 fps");
    EXPECT_TRUE (stats.windowVisible);
    EXPECT_GT (stats.outputFps, 0.0f);
    // The video moves in the window at both speeds and after the turn, all through its loop.
    EXPECT_GE (atOne.indexes.size(), 5u);
    EXPECT_GE (atTwo.indexes.size(), 5u);
    EXPECT_GE (portrait.indexes.size(), 3u);
    EXPECT_GT (atOne.advanced, 5);
    EXPECT_GT (atTwo.advanced, atOne.advanced / 2);

    engine.setOutputs (false, false);
    EXPECT_EQ (window->component(), nullptr);
    engine.shutdown();
    XCloseDisplay (other);
}
