// A new user's first edit in the real program's scene editor, by the pointer and the
// wheel on the display with the synthetic camera: the camera picked on the preview,
// dragged away and back onto the centre, where it snaps with its guides showing, zoomed
// by the wheel, the safe area and the raw camera switched on, and the edits saved.
#include "ProgramLiveRig.h"
#include "camera/SceneStore.h"

using namespace zorvatest::live;

TEST (ProgramLiveEdit, TheCameraIsPlacedOnTheCentreAndZoomedOnThePreview)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    MakersServer maker;
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true}"); problem.isNotEmpty())
        FAIL() << problem;
    const auto cameraData = program.folder.getChildFile ("CameraData");

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading && r.screen == 1 && r.edit.reported
                                                               && ! r.onDisplay ("edit.frame").isEmpty(); }, 30000));
    program.raise();

    // A point of the frame that the first-time checklist does not cover; the camera covers
    // the whole frame at its first size.
    const auto first = walk.live();
    const auto frame = first.onDisplay ("edit.frame");
    const auto checklist = first.onDisplay ("checklist");
    juce::Point<int> start;
    for (const auto& [u, v] : { std::pair { 0.5f, 0.5f }, { 0.5f, 0.3f }, { 0.5f, 0.7f }, { 0.3f, 0.5f }, { 0.3f, 0.3f } })
    {
        start = { frame.getX() + juce::roundToInt (u * (float) frame.getWidth()), frame.getY() + juce::roundToInt (v * (float) frame.getHeight()) };
        if (! checklist.expanded (20).contains (start))
            break;
    }
    ASSERT_FALSE (checklist.expanded (20).contains (start)) << "the checklist covers the frame " << frame.toString();

    auto& input = program.input;
    const auto dragBy = [&] (juce::Point<int> from, juce::Point<int> by, bool release) {
        input.moveTo (from);
        input.button (true);
        for (int i = 1; i <= 6; ++i)
            input.moveTo (from + juce::Point<int> (by.x * i / 6, by.y * i / 6));
        if (release)
            input.button (false);
    };

    // Away from the centre: the camera follows the pointer.
    dragBy (start, { 60, 40 }, true);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.edit.layer == 2 && r.edit.cameraX > 0.05f && r.edit.cameraY > 0.02f; }, 10000))
        << walk.live().edit.cameraX << " " << walk.live().edit.cameraY;
    EXPECT_EQ (walk.live().edit.guides, 0);

    // Back to 3 px from the centre: it snaps onto it, the guides glowing while the button is held.
    dragBy (start, { -57, -38 }, false);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.edit.guides == 2; }, 10000)) << walk.live().edit.guides;
    EXPECT_EQ (walk.live().edit.cameraX, 0.0f);
    EXPECT_EQ (walk.live().edit.cameraY, 0.0f);
    juce::Thread::sleep (300);   // the stage's next 30 Hz paint shows the guides
    screenshot ("liveedit-1-centre-guides.png");
    input.button (false);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.edit.guides == 0; }, 10000));

    // Two notches of the wheel up zoom the camera in.
    input.moveTo (start);
    input.wheel (true);
    input.wheel (true);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.edit.cameraScale > 1.1f; }, 10000)) << walk.live().edit.cameraScale;
    EXPECT_LE (walk.live().edit.cameraScale, 1.6f);

    ASSERT_TRUE (walk.press ("edit.safearea", [] (const LiveReport& r) { return r.edit.safeArea; })) << walk.log;
    juce::Thread::sleep (300);
    screenshot ("liveedit-2-safe-area.png");
    ASSERT_TRUE (walk.press ("edit.compare", [] (const LiveReport& r) { return r.edit.compare; })) << walk.log;
    juce::Thread::sleep (300);
    screenshot ("liveedit-3-compare.png");

    // The studio saves the edited scene by itself shortly after the last edit.
    const auto zoom = walk.live().edit.cameraScale;
    EXPECT_TRUE (waitFor ([&] {
        for (const auto& s : zvcam::scenestore::loadAll (cameraData))
            if (std::abs (s.camera.scale - zoom) < 1e-3f && s.camera.x == 0.0f)
                return true;
        return false;
    }, 20000)) << "the zoomed camera was not saved";
}
