// A user's walk through the real program's Mask screen, by clicks, drags and keys on the
// display, with the synthetic camera: a new user's first scene on the AI cut-out with the AI
// chips offered, then drawn areas only: the usual area, a point dragged, a hole cut, Ctrl+Z, Ctrl + wheel zoom,
// the key colour picked from the camera, a camera setup saved, and the reference check
// saying the camera is steady. And a new user who picks the AI cut-out with a photo of a
// person in the camera and sees the scene's background behind her.
#include "ProgramLiveRig.h"
#include <X11/keysym.h>

using namespace zorvatest::live;

namespace
{
struct MaskState
{
    bool shown = false;
    int chip = -1, zoom = 0, setups = 0, undo = 0, tool = -1;
    bool ai0 = true, ai1 = true, green = false, picking = false, naming = false;
    int red = 0, green8 = 0, blue = 0;
    int personState = -1, personTier = -1, masksPerSecond = 0;
    bool aiAvailable = false;
    std::vector<juce::Colour> preview;   // the composed picture in 16 x 9 cells, row after row
    float previewAspect = 0.0f;
    juce::String reason, reference;
    std::vector<std::pair<bool, int>> shapes;                  // subtract, points
    std::map<std::pair<int, int>, juce::Point<int>> points;    // (shape, point) in the display's pixels

    static MaskState read (const juce::File& file)
    {
        MaskState m;
        double scale = 1.0;
        const auto lines = zorvatest::ProgramReport::linesOf (file);
        for (const auto& line : lines)
            if (line.t[0] == "scale" && line.t.size() == 2)
                scale = line.t[1].getDoubleValue();
        for (const auto& line : lines)
        {
            const auto& t = line.t;
            if (t[0] == "livemask" && t.size() == 14)
            {
                m.shown = true;
                m.chip = t[1].getIntValue();
                m.ai0 = t[2] == "1";
                m.ai1 = t[3] == "1";
                m.green = t[4] == "1";
                m.red = t[5].getIntValue();
                m.green8 = t[6].getIntValue();
                m.blue = t[7].getIntValue();
                m.zoom = t[8].getIntValue();
                m.setups = t[9].getIntValue();
                m.undo = t[10].getIntValue();
                m.picking = t[12] == "1";
                m.naming = t[13] == "1";
            }
            else if (t[0] == "liveperson" && t.size() == 5)
            {
                m.personState = t[1].getIntValue();
                m.personTier = t[2].getIntValue();
                m.masksPerSecond = t[3].getIntValue();
                m.aiAvailable = t[4] == "1";
            }
            else if (t[0] == "livepreviewgrid" && t.size() == 3 + 16 * 9)
            {
                m.previewAspect = t[1].getFloatValue() / juce::jmax (1.0f, t[2].getFloatValue());
                m.preview.clear();
                for (int i = 3; i < (int) t.size(); ++i)
                    m.preview.push_back (juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) t[i].getHexValue32())));
            }
            else if (t[0] == "livemasktool" && t.size() == 2)
                m.tool = t[1].getIntValue();
            else if (t[0] == "livemaskreason")
                m.reason = line.rest();
            else if (t[0] == "livemaskref")
                m.reference = line.rest();
            else if (t[0] == "livemaskshape" && t.size() == 4)
                m.shapes.push_back ({ t[2] == "1", t[3].getIntValue() });
            else if (t[0] == "livemaskpoint" && t.size() == 5)
                m.points[{ t[1].getIntValue(), t[2].getIntValue() }] =
                    (juce::Point<double> (t[3].getDoubleValue(), t[4].getDoubleValue()) * scale).toInt();
        }
        return m;
    }
};

// Keys and the wheel with Control held, through the walk's XTest connection.
void withControl (zorvatest::ProgramInput& input, const std::function<void()>& action)
{
    const auto control = XKeysymToKeycode (input.display, XK_Control_L);
    XTestFakeKeyEvent (input.display, control, True, CurrentTime);
    XSync (input.display, False);
    juce::Thread::sleep (60);
    action();
    XTestFakeKeyEvent (input.display, control, False, CurrentTime);
    XSync (input.display, False);
    juce::Thread::sleep (60);
}

void drag (zorvatest::ProgramInput& input, juce::Point<int> from, juce::Point<int> to)
{
    input.moveTo (from);
    input.button (true);
    for (int step = 1; step <= 6; ++step)
        input.moveTo (from + (to - from) * step / 6);
    input.button (false);
}
}

TEST (ProgramLiveMask, ANewUserDrawsTheAreaKeysTheColourAndSavesASetup)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    MakersServer maker;
    // A camera that stands still, so the reference check can find it steady; no checklist.
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true, \"onboarded\": true}", "still"); problem.isNotEmpty())
        FAIL() << problem;
    const auto cameraData = program.folder.getChildFile ("CameraData");

    Walk walk { program, {} };
    const auto mask = [&] { return MaskState::read (program.reportFile); };
    const auto untilMask = [&] (std::function<bool (const MaskState&)> done, int ms = 20000) { return waitFor ([&] { return done (mask()); }, ms); };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading; }, 30000));
    ASSERT_TRUE (walk.press ("tab2", [&] (const LiveReport& r) { return r.screen == 2 && mask().shown; })) << walk.log;

    // A new user's first scene: the AI cut-out, the AI chips offered with no reason against them.
    auto m = mask();
    EXPECT_EQ (m.chip, 0);
    EXPECT_TRUE (m.ai0);
    EXPECT_TRUE (m.ai1);
    EXPECT_TRUE (m.reason.isEmpty()) << m.reason;
    EXPECT_TRUE (m.shapes.empty());
    screenshot ("mask-1-new.png");

    // Drawn areas only.
    ASSERT_TRUE (walk.press ("mask.chip3", [&] (const LiveReport&) { return mask().chip == 3; })) << walk.log;

    // The usual area, then its top-left point dragged.
    ASSERT_TRUE (walk.press ("mask.usual", [&] (const LiveReport&) { return mask().shapes.size() == 1; })) << walk.log;
    m = mask();
    ASSERT_EQ (m.shapes[0].second, 6);
    const auto corner = m.points.at ({ 0, 2 });
    drag (program.input, corner, corner + juce::Point<int> (-30, -20));
    ASSERT_TRUE (untilMask ([&] (const MaskState& s) { return s.points.count ({ 0, 2 }) && s.points.at ({ 0, 2 }).getDistanceFrom (corner) > 15; }))
        << "the dragged point did not move";
    EXPECT_EQ (mask().shapes[0].second, 6) << "a drag moves, it inserts nothing";

    // A hole with the Cut area tool: the picture is clicked once the page reports the tool
    // chosen, and again only while no hole has come of the click.
    ASSERT_TRUE (walk.press ("mask.tool2", [&] (const LiveReport&) { return mask().tool == 2; })) << walk.log;
    const auto canvas = walk.live().onDisplay ("mask.canvas");
    // Just above the middle of the area's bottom edge, where the page shows it now: on the
    // camera picture whatever its fit.
    m = mask();
    const auto bottomLeft = m.points.at ({ 0, 0 }), bottomRight = m.points.at ({ 0, 5 });
    const juce::Point<int> onPicture ((bottomLeft.x + bottomRight.x) / 2, bottomLeft.y - 40);
    const auto holeCut = [] (const MaskState& s) { return s.shapes.size() == 2 && s.shapes[1].first; };
    juce::String clicks;
    for (int attempt = 0; attempt < 3 && ! holeCut (mask()); ++attempt)
    {
        program.raise();
        program.input.click (onPicture);
        if (! untilMask (holeCut, 10000))
            clicks << "\nclick " << (attempt + 1) << " at " << onPicture.toString() << ": " << mask().shapes.size()
                   << " areas, tool " << mask().tool << ", the canvas at " << walk.live().onDisplay ("mask.canvas").toString();
    }
    ASSERT_TRUE (holeCut (mask())) << "no hole was cut" << clicks;
    screenshot ("mask-2-areas.png");

    // Ctrl+Z takes the hole away again.
    program.raise();
    withControl (program.input, [&] { program.input.key (XK_z); });
    ASSERT_TRUE (untilMask ([] (const MaskState& s) { return s.shapes.size() == 1; })) << "Ctrl+Z did not undo";

    // Ctrl + wheel over the picture zooms in.
    program.input.moveTo (canvas.getCentre());
    withControl (program.input, [&] {
        program.input.wheel (true);
        program.input.wheel (true);
    });
    ASSERT_TRUE (untilMask ([] (const MaskState& s) { return s.zoom > 100; })) << "Ctrl + wheel did not zoom";
    screenshot ("mask-3-zoomed.png");
    program.raise();
    withControl (program.input, [&] { program.input.key (XK_0); });
    ASSERT_TRUE (untilMask ([] (const MaskState& s) { return s.zoom == 100; }));

    // The green screen, and its colour picked from the camera picture.
    ASSERT_TRUE (walk.press ("mask.chip2", [&] (const LiveReport&) { return mask().green; })) << walk.log;
    const auto column = walk.live().onDisplay ("mask.column");
    for (int notch = 0; notch < 30 && walk.live().onDisplay ("mask.pick").getHeight() < 20; ++notch)
    {
        program.input.moveTo (column.getCentre());
        program.input.wheel (false);
    }
    ASSERT_TRUE (walk.press ("mask.pick", [&] (const LiveReport&) { return mask().picking; })) << walk.log;
    const auto keyChanged = [] (const MaskState& s) { return s.red != 0 || s.green8 != 177 || s.blue != 64; };
    for (int attempt = 0; attempt < 3 && ! keyChanged (mask()); ++attempt)
    {
        program.input.click (onPicture);
        untilMask (keyChanged, 5000);
    }
    ASSERT_TRUE (keyChanged (mask())) << "the key colour stayed the default";
    EXPECT_FALSE (mask().picking);
    EXPECT_TRUE (mask().green);
    screenshot ("mask-4-key.png");

    // A camera setup saved under the offered name (Return in the name dialog).
    for (int notch = 0; notch < 40 && walk.live().onDisplay ("mask.save").getHeight() < 20; ++notch)
    {
        program.input.moveTo (column.getCentre());
        program.input.wheel (true);
    }
    ASSERT_TRUE (walk.press ("mask.save", [&] (const LiveReport&) { return mask().naming; })) << walk.log;
    screenshot ("mask-5-name.png");
    for (int attempt = 0; attempt < 3 && mask().setups == 0; ++attempt)
    {
        juce::Thread::sleep (300);   // the dialog's field takes the focus as it fades in
        program.input.key (XK_Return);
        untilMask ([] (const MaskState& s) { return s.setups == 1; }, 5000);
    }
    ASSERT_EQ (mask().setups, 1) << "no setup was saved";
    EXPECT_TRUE (untilMask ([] (const MaskState& s) { return ! s.naming; })) << "the dialog closes";
    EXPECT_FALSE (cameraData.getChildFile ("Setups").findChildFiles (juce::File::findFiles, true, "setup.json").isEmpty());

    // The reference frame was taken with the first edit: the camera has not moved.
    ASSERT_TRUE (untilMask ([] (const MaskState& s) { return s.reference.startsWith ("Camera steady."); }, 30000)) << mask().reference;
    screenshot ("mask-6-steady.png");
}

namespace
{
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}
}

TEST (ProgramLiveMask, ANewUserPicksTheAiAndSeesTheBackgroundBehindThem)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);
    const auto photo = juce::File (ZORVA_REPO_DIR).getChildFile ("build/deps/photos/astronaut.png");
    ASSERT_TRUE (photo.existsAsFile()) << photo.getFullPathName() << " is missing: the set-up step (make) fetches it";

    // The camera shows a photo of a person (fitted into its 1280 x 720 frame, black at the sides).
    MakersServer maker;
    zorvatest::ScopedVariable picture (zvcam::TestVideoBackend::photoVariable, photo.getFullPathName());
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true, \"onboarded\": true}", "still"); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program, {} };
    const auto mask = [&] { return MaskState::read (program.reportFile); };
    const auto untilMask = [&] (std::function<bool (const MaskState&)> done, int ms = 30000) { return waitFor ([&] { return done (mask()); }, ms); };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading; }, 30000));
    ASSERT_TRUE (walk.press ("tab2", [&] (const LiveReport& r) { return r.screen == 2 && mask().shown; })) << walk.log;
    auto m = mask();
    EXPECT_TRUE (m.aiAvailable);
    EXPECT_EQ (m.chip, 0) << "a new user's first scene uses the AI cut-out";
    ASSERT_TRUE (m.ai0) << "the AI chip is disabled: " << m.reason;
    // Drawn areas only, to see the picture before the cut-out.
    ASSERT_TRUE (walk.press ("mask.chip3", [&] (const LiveReport&) { return mask().chip == 3; })) << walk.log;

    // The cells of the composed picture that show a place of the photo. The photo (square)
    // is fitted into the 1280 x 720 camera frame, which just covers the output frame of the
    // scene's orientation, centred.
    const auto cellOf = [] (const MaskState& s, float x, float y)
    {
        const float side = (1.0f - 720.0f / 1280.0f) / 2.0f;
        const float cx = side + x * (1.0f - 2.0f * side);
        const float shown = juce::jmin (1.0f, s.previewAspect / (16.0f / 9.0f));
        const float px = (cx - (1.0f - shown) / 2.0f) / shown;
        const int column = juce::jlimit (0, 15, (int) (px * 16.0f)), row = juce::jlimit (0, 8, (int) (y * 9.0f));
        return s.preview[(size_t) (row * 16 + column)];
    };
    // Her orange suit at the chest's left, and the wall right of her hair.
    const auto chest = [&] (const MaskState& s) { return cellOf (s, 0.22f, 0.75f); };
    const auto wall = [&] (const MaskState& s) { return cellOf (s, 0.64f, 0.06f); };
    const auto photoShown = [&] (const MaskState& s)
    {
        if (s.preview.size() != 144)
            return false;
        const auto c = chest (s);
        return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 60;
    };

    // Before: drawn areas only and none drawn, so the whole camera picture is kept. The
    // report's picture is the last one composed: the report that first shows the chip
    // picked may still hold a picture composed under the first scene's AI cut-out (her
    // suit kept, the wall already gone), so the wait is for her suit and the wall.
    const auto wholePhoto = [&] (const MaskState& s)
    {
        if (! photoShown (s))
            return false;
        const auto w = wall (s);
        return w.getRed() > 150 && w.getGreen() > 150 && w.getBlue() > 150;
    };
    if (! untilMask (wholePhoto))
    {
        const auto now = mask();
        FAIL() << "the whole photo does not reach the picture"
               << (now.preview.size() == 144 ? ": chest " + chest (now).toDisplayString (false) + ", wall " + wall (now).toDisplayString (false)
                                             : juce::String (": no picture"));
    }
    const auto before = mask();
    screenshot ("mask-ai-0-before.png");

    // The AI chip turns the cut-out on; the segmenter runs.
    ASSERT_TRUE (walk.press ("mask.chip0", [&] (const LiveReport&) { return mask().chip == 0; })) << walk.log;
    // On two busy cores the model's first masks and the composed picture that shows them
    // can take a while: the waits below end as soon as the report shows them, and the long
    // bound only decides when a run that never gets there gives up.
    constexpr int slowMachine = 120000;
    ASSERT_TRUE (untilMask ([] (const MaskState& s) { return (s.personState == 2 || s.personState == 3) && s.masksPerSecond > 0; },
                            slowMachine))
        << "the AI does not run: state " << mask().personState;
    EXPECT_TRUE (mask().personTier == 1 || mask().personTier == 2);

    // Its masks reach the compositor: where she is, the picture stays the photo; where she is
    // not, the scene's background takes the photo's place (a good share of the picture).
    const auto changed = [&] (const MaskState& s)
    {
        int n = 0;
        for (size_t i = 0; i < 144 && i < s.preview.size(); ++i)
            n += distance (s.preview[i], before.preview[i]) > 120 ? 1 : 0;
        return n;
    };
    const auto cutOut = [&] (const MaskState& s)
    {
        return s.preview.size() == 144 && s.previewAspect == before.previewAspect && distance (chest (s), chest (before)) < 60
               && distance (wall (s), wall (before)) > 120 && changed (s) >= 20;
    };
    const bool shown = untilMask (cutOut, slowMachine);
    screenshot ("mask-ai-1-on.png");
    m = mask();
    ASSERT_TRUE (shown) << "chest " << chest (m).toDisplayString (false) << " (before " << chest (before).toDisplayString (false) << "), wall "
                        << wall (m).toDisplayString (false) << " (before " << wall (before).toDisplayString (false) << "), "
                        << changed (m) << " of 144 cells changed";
}
