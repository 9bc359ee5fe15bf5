// The real program's Livestream studio in its own window and the first-time checklist, by
// presses on the display: the checklist led to "Ready to go live" (the scene and the mask
// are taken as chosen: their screens have walks of their own; the card passes them by
// itself once the camera's picture comes), the studio detached,
// maximised by a double-click on its header and back, dragged, the main window brought
// back from hidden by the window's button, docked, and its bounds found again after a
// restart.
#include "ProgramLiveRig.h"

using namespace zorvatest::live;

namespace
{
void doubleClick (Program& program, juce::Point<int> at)
{
    program.input.moveTo (at);
    for (int i = 0; i < 2; ++i)
    {
        XTestFakeButtonEvent (program.input.display, 1, True, CurrentTime);
        XTestFakeButtonEvent (program.input.display, 1, False, CurrentTime);
        XSync (program.input.display, False);
        juce::Thread::sleep (30);
    }
}

void dragBy (Program& program, juce::Point<int> from, juce::Point<int> delta)
{
    program.input.moveTo (from);
    program.input.button (true);
    for (int step = 1; step <= 4; ++step)
        program.input.moveTo (from + delta * step / 4);
    program.input.button (false);
}

juce::var liveJson (const juce::File& data) { return juce::JSON::parse (data.getChildFile ("live.json")); }

// The program with the synthetic camera and the studio's data in its scratch home, as
// "live.json" holds them at the start.
struct Studio
{
    Program program;
    juce::File data = program.folder.getChildFile ("CameraData");
    std::unique_ptr<StudioData> studioData;

    // Empty when the program runs; else why the test cannot go on ("skip: ..." for a skip).
    juce::String start (const juce::String& liveJson)
    {
        if (const auto why = undrivable (program); why.isNotEmpty())
            return "skip: " + why;
        studioData = std::make_unique<StudioData> (program, liveJson);
        return program.start();
    }
};
}

#define START_STUDIO(studio, liveJson)                                      \
    do                                                                     \
    {                                                                      \
        const auto problem = studio.start (liveJson);                      \
        if (problem.startsWith ("skip: "))                                 \
            GTEST_SKIP() << problem.substring (6);                         \
        if (problem.isNotEmpty())                                          \
            FAIL() << problem;                                             \
    } while (false)

TEST (ProgramLive, TheChecklistLeadsANewUserToReadyToGoLive)
{
    Studio studio;
    auto& program = studio.program;
    START_STUDIO (studio, "{\"basicDeclined\": true, \"sceneChosen\": true, \"maskDone\": true}");

    Walk walk { program, {} };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading && r.checklist && r.checklistStep >= 0; }, 30000));
    // The synthetic camera's picture comes: the camera step is done, and the card moves on
    // by itself to the first step not done, past the scene and the mask taken as done.
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.checklistStep == 3; }, 30000))
        << walk.live().checklistStep << " " << walk.live().checklistStatus;
    screenshot ("livewindow-1-checklist.png");
    EXPECT_EQ (walk.live().checklistStatus, "Zorva Camera is off.");
    EXPECT_FALSE (walk.live().checklistDone);

    // "Use the output window": the step is done and the output window opens.
    ASSERT_TRUE (walk.press ("checklist.secondary", [] (const LiveReport& r) { return r.checklistDone; })) << walk.log;
    EXPECT_EQ (walk.live().checklistStatus, "The output window is open.");
    EXPECT_TRUE (waitFor ([&] { return (bool) liveJson (studio.data)["captureWindow"]; }, 10000));
    screenshot ("livewindow-2-output-window.png");

    // "Finish setup": the card goes, the Go live screen comes, the choice is kept.
    ASSERT_TRUE (walk.press ("checklist.primary", [] (const LiveReport& r) { return ! r.checklist && r.screen == 3; })) << walk.log;
    EXPECT_TRUE (waitFor ([&] { return (bool) liveJson (studio.data)["onboarded"]; }, 10000));
    screenshot ("livewindow-3-ready.png");
}

TEST (ProgramLive, TheStudioDetachesMaximisesDocksAndKeepsItsPlace)
{
    Studio studio;
    auto& program = studio.program;
    START_STUDIO (studio, "{\"basicDeclined\": true, \"onboarded\": true}");

    Walk walk { program, {} };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.press ("window", [] (const LiveReport& r) { return r.detached && ! r.window.isEmpty(); })) << walk.log;
    const auto opened = walk.live().window;
    EXPECT_GE (opened.getWidth(), 760);
    EXPECT_GE (opened.getHeight(), 600);
    screenshot ("livewindow-4-detached.png");

    // A double-click on the header fills the screen; a second one puts it back. (The
    // report is in the program's logical pixels, the presses in the display's.)
    auto grip = [&] {
        const auto header = walk.live().onDisplay ("livewindow.header");
        return juce::Point<int> (header.getX() + 200, header.getCentreY());
    };
    doubleClick (program, grip());
    ASSERT_TRUE (walk.until ([&] (const LiveReport& r) { return r.window.getWidth() > opened.getWidth(); }, 10000))
        << walk.live().window.toString();
    const auto screen = juce::Rectangle<int> (0, 0, program.input.bounds (DefaultRootWindow (program.input.display)).getWidth(),
                                              program.input.bounds (DefaultRootWindow (program.input.display)).getHeight());
    EXPECT_EQ ((walk.live().window.toDouble() * walk.live().scale).toNearestInt(), screen) << "the display's work area";
    screenshot ("livewindow-5-maximised.png");
    juce::Thread::sleep (600);
    doubleClick (program, grip());
    ASSERT_TRUE (walk.until ([&] (const LiveReport& r) { return r.window == opened; }, 10000)) << walk.live().window.toString();

    // Dragged by its header; the place is saved.
    juce::Thread::sleep (600);
    const auto scale = walk.live().scale;
    dragBy (program, grip(), { -60, 40 });
    ASSERT_TRUE (walk.until ([&] (const LiveReport& r) {
        const auto moved = (r.window.getPosition() - opened.getPosition()).toDouble() * scale;
        return r.window.getWidth() == opened.getWidth() && std::abs (moved.x + 60) <= 2 && std::abs (moved.y - 40) <= 2;
    }, 10000)) << walk.live().window.toString() << " from " << opened.toString();
    const auto placed = walk.live().window;
    EXPECT_TRUE (waitFor ([&] { return liveJson (studio.data)["windowBounds"].toString() == placed.toString(); }, 10000))
        << liveJson (studio.data)["windowBounds"].toString();

    // The main window hidden as a window manager minimises it: the window's button brings
    // it back.
    auto mainShows = [&] {
        const auto id = program.refreshMainWindow();
        for (const auto& w : program.desktop.topWindows())
            if (w.id == id)
                return w.viewable;
        return false;
    };
    program.desktop.unmap (program.refreshMainWindow());
    ASSERT_TRUE (waitFor ([&] { return ! mainShows(); }, 20000));
    ASSERT_TRUE (walk.press ("livewindow.main", [&] (const LiveReport&) { return mainShows(); })) << walk.log;
    EXPECT_TRUE (walk.live().detached) << "the studio stays in its window";
    screenshot ("livewindow-6-main-again.png");

    // A restart finds the studio in its window at its place.
    ASSERT_TRUE (program.stop());
    program.reportFile.deleteFile();
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;
    if (! walk.until ([] (const LiveReport& r) { return r.built; }, 15000))
    {
        ASSERT_TRUE (walk.open()) << walk.log;
    }
    ASSERT_TRUE (walk.until ([&] (const LiveReport& r) { return r.detached && r.window == placed; }, 30000))
        << walk.live().window.toString() << " for " << placed.toString();
    screenshot ("livewindow-7-restarted.png");

    // Docked by the window's own button: the page is back in the main window.
    ASSERT_TRUE (walk.press ("livewindow.dock", [] (const LiveReport& r) { return ! r.detached && r.window.isEmpty(); })) << walk.log;
    EXPECT_TRUE (waitFor ([&] { return ! (bool) liveJson (studio.data)["detached"]; }, 10000));
    program.raise();
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.onDisplay ("tab0").isEmpty(); }, 10000)) << "the page shows in the main window";
    screenshot ("livewindow-8-docked.png");
}
