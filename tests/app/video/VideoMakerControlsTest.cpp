// The video maker's controls, keys and time line, driven as a user drives them: clicks and
// keys through the window's peer.
#include "MakerFixture.h"
#include "video/ProceduralBackgrounds.h"
#include "video/RenderJob.h"
#include "../../ui/WindowTestKit.h"

using namespace makertest;
using P = video::VideoProject;
using S = VideoMakerWindow::ExportState;

namespace
{
// Adds nothing to MakerTest; it gives these tests a suite name of their own while they use the
// base's window, folders and input helpers.
struct VideoMakerControls : MakerTest
{
};
}

// Runs a table of clicks against one window. A row resets the project, applies its own setup,
// clicks one area and checks either that its change was made, along with the side effects of an
// edit, or that the click left the project, export state and save countdown alone.
TEST_F (VideoMakerControls, EachControlChangesTheProjectOrDoesNothing)
{
    auto& w = open (toneTake (recordings, "Take A"));
    w.setSize (1240, 880);
    const struct
    {
        const char* what;
        Hit hit;
        // Which of the areas that share the same hit is clicked: for scenes it is the position in
        // videobg::scenes(), and for single controls it is 0.
        int index;
        // Runs after the common reset and before the layout and the snapshot, so what it sets is
        // part of the starting point and not counted as the click's change. Empty when the
        // defaults will do.
        std::function<void (VideoMakerWindow&)> setup;
        std::function<bool (const VideoMakerWindow&)> changed;   // null: the click does nothing
    } cases[] = {
        { "scene", Hit::scene, 3, {}, [] (auto& v) { return v.project.scene == juce::String (videobg::scenes()[3].id); } },
        { "scene over pictures", Hit::scene, 1, [&] (auto& v) { v.project.background = P::Background::image; },
          [] (auto& v) { return v.project.background == P::Background::scene && v.project.scene == juce::String (videobg::scenes()[1].id); } },
        { "look", Hit::look, 1, {},
          [] (auto& v) { return v.project.templateId == "bolero" && std::abs (v.dimSlider.getValue() - v.project.dim) < 1e-6; } },
        { "spectrum style", Hit::spectrumStyle, 1, {}, [] (auto& v) { return v.project.spectrum == P::SpectrumStyle::wave; } },
        { "spectrum place, bars", Hit::spectrumPlace, 1, {}, [] (auto& v) { return v.project.spectrumMiddle; } },
        { "spectrum place, ring", Hit::spectrumPlace, 1, [] (auto& v) { v.project.spectrum = P::SpectrumStyle::ring; }, nullptr },
        { "spectrum place, none", Hit::spectrumPlace, 1, [] (auto& v) { v.project.spectrum = P::SpectrumStyle::none; }, nullptr },
        { "colour", Hit::spectrumColour, 2, {}, [] (auto& v) { return v.project.spectrumColour == 0xfffbbf24; } },
        { "automatic colour", Hit::spectrumColour, 0, {}, [] (auto& v) { return v.project.spectrumColour == 0; } },
        { "fit title", Hit::fitTitle, 0,
          [] (auto& v) { v.project.title = "A title long enough to wrap over two lines at this size"; v.project.ratio = P::Ratio::ratio4x5; },
          [] (auto& v)
          {
              // 1080 x 1350 is a 4:5 frame, matching the ratio set up for this row. The project
              // must hold the computed scale almost exactly, while the slider gets a wider
              // tolerance of 0.006.
              const float fit = video::VideoFrame::titleScaleForOneLine (v.project, 1080, 1350);
              return std::abs (v.project.titleScale - fit) < 1e-6 && std::abs (v.titleSizeSlider.getValue() - fit) < 0.006;
          } },
        { "fit an empty title", Hit::fitTitle, 0, [] (auto& v) { v.project.title = "   "; }, nullptr },
        { "score", Hit::showScore, 0, [] (auto& v) { v.scoreText = "S"; }, [] (auto& v) { return ! v.project.showScore; } },
        { "no score", Hit::showScore, 0, [] (auto& v) { v.scoreText = {}; }, nullptr },
        { "watermark", Hit::watermark, 0, {}, [] (auto& v) { return ! v.project.watermark; } },
        { "player bar", Hit::playerBar, 0, {}, [] (auto& v) { return ! v.project.showProgress; } },
        { "intro only", Hit::introOnly, 0, [] (auto& v) { v.project.intro = "Sung for my mother"; },
          [] (auto& v) { return v.project.introSeconds == 6.0; } },
        { "intro only, back", Hit::introOnly, 0, [] (auto& v) { v.project.intro = "x"; v.project.introSeconds = 6.0; },
          [] (auto& v) { return v.project.introSeconds == 0.0; } },
        { "intro only, no intro", Hit::introOnly, 0, [] (auto& v) { v.project.intro = " "; }, nullptr },
        { "moving background", Hit::movingBackground, 0, {}, [] (auto& v) { return ! v.project.animate; } },
        { "moving pictures", Hit::movingBackground, 0, [] (auto& v) { v.project.background = P::Background::slideshow; }, nullptr },
        { "slow zoom", Hit::slowZoom, 0, {}, [] (auto& v) { return ! v.project.slowZoom; } },
        { "blur", Hit::blurBackground, 0, {}, [] (auto& v) { return v.project.blur; } },
        // The range and quality chips show until a video is saved (then its name has their room).
        { "range", Hit::range, 1, [] (auto& v) { v.project.rangeStart = 3.0; v.playhead = 1.0; v.exportState = S::failed; },
          [] (auto& v) { return v.project.range == P::Range::thirtySeconds && v.project.rangeStart == -1.0 && v.playhead == 0.0; } },
        { "quality", Hit::quality, 1, [] (auto& v) { v.exportState = S::failed; },
          [] (auto& v) { return v.project.quality == P::Quality::p1080; } },
        { "scene while exporting", Hit::scene, 3, [] (auto& v) { v.exportState = S::exporting; }, nullptr },
        { "quality while exporting", Hit::quality, 1, [] (auto& v) { v.exportState = S::exporting; }, nullptr },
        { "look while exporting", Hit::look, 2, [] (auto& v) { v.exportState = S::exporting; }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The window is shared by the rows, so a fresh project keeps one row's change from leaking
        // into the next.
        w.project = P();
        // Neither automatic (0) nor the colour picked in the table, so both colour rows have a
        // real change to show.
        w.project.spectrumColour = 0xffffffff;
        // Starting from a finished export makes the return to idle visible after a change. Rows
        // that need another state replace it in their setup.
        w.exportState = S::done;
        w.scoreText = {};
        if (c.setup)
            c.setup (w);
        // Read after the setup, because some rows put the window in the failed or exporting state.
        const auto stateBefore = w.exportState;
        // Lays the window out again so that the areas to click match the project, score and export
        // state just set.
        w.resized();
        // Taken after the layout, so that a difference found later can come only from the click.
        const auto before = w.project.toVar();
        // Cleared so that the 30 expected below must have been set by this click.
        w.saveCountdown = 0;
        // The click has to land even in rows where nothing may change; otherwise a missing area
        // would pass as a click that does nothing.
        ASSERT_TRUE (click (w, c.hit, c.index));
        if (c.changed == nullptr)
        {
            // Comparing the JSON text covers whatever toVar() writes, so a click that alters some
            // unrelated setting fails here too.
            EXPECT_EQ (juce::JSON::toString (w.project.toVar()), juce::JSON::toString (before));
            EXPECT_EQ (w.exportState, stateBefore) << "a click that does nothing leaves the export controls";
            EXPECT_EQ (w.saveCountdown, 0);
        }
        else
        {
            EXPECT_TRUE (c.changed (w));
            EXPECT_EQ (w.exportState, S::idle) << "a change after an export brings the export controls back";
            EXPECT_EQ (w.saveCountdown, 30);
            EXPECT_TRUE (w.previewDirty);
        }
    }
    // The last row leaves the window marked as exporting although no export runs; idle is restored
    // before the fixture takes over.
    w.exportState = S::idle;
}

TEST_F (VideoMakerControls, RatioReLaysOutAndKeepsAFinishedExport)
{
    auto& w = open (toneTake (recordings, "Take A"));
    for (auto state : { S::done, S::failed })
    {
        // The first pass ends on 16:9, so the tall ratio is set again; without it the second click
        // would change nothing.
        w.project.ratio = P::Ratio::ratio9x16;
        w.exportState = state;
        w.resized();
        // Keeps the bounds and not the pointer, since the ratio click lays the window out anew.
        const auto tall = w.findArea (Hit::play)->bounds;
        ASSERT_TRUE (click (w, Hit::ratio, 3));
        EXPECT_EQ (w.project.ratio, P::Ratio::ratio16x9);
        EXPECT_EQ (w.exportState, state);
        EXPECT_NE (w.findArea (Hit::play)->bounds, tall) << "the play button follows the wider preview";
        ASSERT_TRUE (click (w, Hit::watermark));
        EXPECT_EQ (w.exportState, S::idle) << "any other change does";
    }
}

TEST_F (VideoMakerControls, PicturesAndTheirChooserAnswer)
{
    auto& w = open (toneTake (recordings, "Take A"));
    // The contents are a single letter and not a picture: the choice depends on the files being
    // there, not on decoding them.
    const auto a = scratch.folder.getChildFile ("IMG_0001.JPG"), b = scratch.folder.getChildFile ("b.png");
    a.replaceWithText ("x");
    b.replaceWithText ("x");
    // One answer is a folder and the other was never created, so neither counts as a file.
    w.picturesChosen ({ scratch.folder, scratch.folder.getChildFile ("gone.png") });
    EXPECT_EQ (w.project.background, P::Background::scene) << "no file among the answers: nothing changes";
    w.picturesChosen ({ a });
    EXPECT_EQ (w.project.background, P::Background::image);
    EXPECT_EQ (w.project.files, juce::StringArray (a.getFullPathName()));
    // The folder is dropped and two files remain, which makes a slideshow. Listing b before a
    // shows that the chosen order is kept, and that the new choice replaces the earlier one
    // instead of adding to it.
    w.picturesChosen ({ b, scratch.folder, a });
    EXPECT_EQ (w.project.background, P::Background::slideshow);
    juce::StringArray both;
    both.add (b.getFullPathName());
    both.add (a.getFullPathName());
    EXPECT_EQ (w.project.files, both);
}

TEST_F (VideoMakerControls, SpaceTypesInFieldsAndPlaysElsewhereEscapeStepsBack)
{
    startAudio();
    auto& w = open (toneTake (recordings, "Take A"));
    // The key carries its character as well as its code, as the title field needs text to insert.
    const juce::KeyPress space (juce::KeyPress::spaceKey, 0, ' ');
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // Focus comes from the desktop and may arrive late or be lost again, so the request is
    // repeated until the field really has it.
    ASSERT_TRUE (windowtestkit::settleUntil ([&] {
        if (auto* peer = w.getPeer(); peer != nullptr && ! peer->isFocused())
            peer->grabFocus();
        w.titleEditor.grabKeyboardFocus();
        return w.titleEditor.hasKeyboardFocus (true);
    }));
    type (w.titleEditor, "Song");
    // The space must land behind the word to give "Song " and not " Song".
    w.titleEditor.moveCaretToEnd();
    key (w, space);
    // Lets pending messages run, so the field's edit can reach the project before it is read.
    zorvatest::pumpMessages (30);
    EXPECT_EQ (w.project.title, "Song ");
    EXPECT_FALSE (w.playing);

    // Takes the focus out of the title field; from here the same key toggles playback.
    w.grabKeyboardFocus();
    EXPECT_TRUE (key (w, space));
    EXPECT_TRUE (w.playing);
    EXPECT_TRUE (key (w, space));
    EXPECT_FALSE (w.playing);

    // Escape: full screen first, then an export, then the window.
    w.setFullScreen (true);
    ASSERT_TRUE (w.isFullScreen());
    EXPECT_TRUE (key (w, escape));
    EXPECT_FALSE (w.isFullScreen());
    EXPECT_NE (VideoMakerWindow::current(), nullptr);
    w.exportState = S::exporting;
    // Lowered first, so that finding it raised proves Escape asked for the cancel.
    w.cancelFlag->store (false);
    EXPECT_TRUE (key (w, escape));
    EXPECT_TRUE (w.cancelFlag->load());
    EXPECT_NE (VideoMakerWindow::current(), nullptr);
    w.exportState = S::idle;
    // Becomes null when the window is deleted, which lets the test watch for that without touching
    // w, a dangling reference by then.
    juce::Component::SafePointer<VideoMakerWindow> gone (&w);
    EXPECT_TRUE (key (w, escape));
    EXPECT_EQ (VideoMakerWindow::current(), nullptr);
    // current() is already null right after the key, but the deletion itself may follow later
    // through the message loop.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return gone == nullptr; }, 20000));
}

TEST_F (VideoMakerControls, TimeLineSeeksMovesAndDragsTheRange)
{
    startAudio();
    // 70 s: 20 s quiet, 30 s of tone, 20 s quiet; edited already, so it is not tidied.
    const auto folder = toneTake (recordings, "Take A", 20.0, 30.0, 20.0);
    ASSERT_TRUE (TakeEdit().save (folder));
    auto& w = open (folder);
    ASSERT_TRUE (w.analysis != nullptr && w.analysis->error.isEmpty()) << w.analysis->error;
    ASSERT_NEAR (w.analysis->duration, 70.0, 0.01);
    const double d = w.analysis->duration;
    // Maps a time in the take to an x position on the strip: with a strip 700 px wide, 30 s of 70
    // s lies 300 px from its left edge.
    const auto xAt = [&] (double t) { return juce::roundToInt (w.waveStrip.getX() + t / d * w.waveStrip.getWidth()); };
    const int y = w.waveStrip.getCentreY();
    // Seconds covered by one pixel. Clicks are rounded to whole pixels, so the checks allow two of
    // them: 0.2 s on a 700 px strip.
    const double pixel = d / w.waveStrip.getWidth();

    // The whole song: a click seeks.
    w.project.range = P::Range::full;
    clickAt (w, { xAt (30.0), y });
    EXPECT_NEAR (w.playhead, 30.0, 2 * pixel);

    // 30 seconds: a click inside seeks on release, relative to the range.
    w.project.range = P::Range::thirtySeconds;
    w.project.rangeStart = 10.0;
    // The range covers 10 to 40 s, so 25 s is inside. The press alone must not move it, since it
    // may still become a drag.
    press (w, { xAt (25.0), y });
    EXPECT_EQ (w.project.rangeStart, 10.0);
    EXPECT_TRUE (w.rangeDragging);
    release (w, { xAt (25.0), y });
    // The playhead counts from the range start: 25 - 10 = 15.
    EXPECT_NEAR (w.playhead, 15.0, 2 * pixel);
    EXPECT_EQ (w.project.rangeStart, 10.0);

    // Outside: the range is centred on the click.
    clickAt (w, { xAt (55.0), y });
    // Half of the 30 s range lies before the click: 55 - 15 = 40, so it runs from 40 s to the end
    // at 70 s.
    EXPECT_NEAR (w.project.rangeStart, 40.0, 2 * pixel);
    EXPECT_EQ (w.playhead, 0.0);

    // A drag starts only after 3 px and keeps the range in [0, duration].
    w.project.rangeStart = 20.0;
    const juce::Point<int> grab (xAt (30.0), y);
    press (w, grab);
    mouse (w, grab + juce::Point<int> (2, 0), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (w.project.rangeStart, 20.0) << "2 px is still a click";
    // Far past the right edge, the start stops at 70 - 30 = 40 s so that the range still ends
    // within the take.
    mouse (w, { xAt (d) + 200, y }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_DOUBLE_EQ (w.project.rangeStart, d - 30.0);
    mouse (w, { w.waveStrip.getX() - 300, y }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (w.project.rangeStart, 0.0);
    release (w, { w.waveStrip.getX() - 300, y });
    EXPECT_EQ (w.project.rangeStart, 0.0) << "a moved range does not seek on release";
    EXPECT_FALSE (w.rangeDragging);

    // Nothing while exporting.
    w.exportState = S::exporting;
    // 60 s lies outside the range of 0 to 30 s, so without the export this click would move it.
    clickAt (w, { xAt (60.0), y });
    EXPECT_EQ (w.project.rangeStart, 0.0);
    w.exportState = S::idle;

    // Play restarts from the range start within 50 ms of its end, and the timer stops at the end.
    w.project.rangeStart = 20.0;
    // Relative to the range: 29.96 s of 30 s, which is inside the last 50 ms.
    w.playhead = 30.0 - 0.04;
    w.togglePlay();
    ASSERT_TRUE (w.playing);
    EXPECT_EQ (w.playhead, 0.0);
    // The player counts in the take's own time, so the analysis offset and the range start are
    // both added to the playhead of 0.
    EXPECT_NEAR (processor.getTakePlayer().getPositionSeconds(), w.analysis->offset + 20.0, 0.01);
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { tick (w); return w.playhead > 0.05; }, 20000)) << "the preview plays";
    // 29.99 s is asked for and 29.95 s is kept, leaving a short rest to play out before the stop
    // checked below.
    w.seekTo (30.0 - 0.01);
    EXPECT_NEAR (w.playhead, 30.0 - 0.05, 1e-9) << "seeks stop 50 ms before the end";
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { tick (w); return ! w.playing; }, 20000));
    EXPECT_EQ (w.playhead, 0.0);
}
