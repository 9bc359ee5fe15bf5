// The scene editor's strip and layer list in the real program, by the pointer and keys on
// the display: a picture dragged below "Camera" in the layer list becomes a backdrop
// layer; "Save as a new scene" copies the scene; a rename through the right-click menu;
// keys 1 and 2 switch scenes; and after a restart every edit is there.
#include "ProgramLiveRig.h"
#include "camera/SceneStore.h"

using namespace zorvatest::live;

namespace
{
constexpr int pictureKind = 1, cameraKind = 2;

int lineOf (const LiveReport& r, int kind)
{
    for (int i = 0; i < (int) r.layers.size(); ++i)
        if (r.layers[(size_t) i].kind == kind)
            return i;
    return -1;
}

void rightClick (zorvatest::ProgramInput& input, juce::Point<int> at)
{
    input.moveTo (at);
    for (bool down : { true, false })
    {
        XTestFakeButtonEvent (input.display, 3, down ? True : False, CurrentTime);
        XSync (input.display, False);
        juce::Thread::sleep (60);
    }
}

// Types the text as key presses, with Shift for capitals.
void type (zorvatest::ProgramInput& input, const juce::String& text)
{
    const auto shift = XKeysymToKeycode (input.display, XK_Shift_L);
    for (auto c : text)
    {
        const bool upper = juce::CharacterFunctions::isUpperCase (c);
        const KeySym symbol = c == ' ' ? XK_space : (KeySym) juce::CharacterFunctions::toLowerCase (c);
        if (upper)
            XTestFakeKeyEvent (input.display, shift, True, CurrentTime);
        input.key (symbol);
        if (upper)
            XTestFakeKeyEvent (input.display, shift, False, CurrentTime);
        XSync (input.display, False);
        juce::Thread::sleep (30);
    }
}

// One saved scene with one overlay: the user's own picture.
void writeScene (const juce::File& cameraData, const juce::File& pictureFile)
{
    juce::Image image (juce::Image::ARGB, 120, 120, true);
    juce::Graphics (image).fillAll (juce::Colours::deeppink);
    pictureFile.getParentDirectory().createDirectory();
    juce::FileOutputStream out (pictureFile);
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();

    zvcam::Scene scene;
    scene.name = "Show";
    zvcam::ForegroundItem logo;
    logo.assetId = "file:" + pictureFile.getFullPathName();
    logo.behind = false;
    scene.foreground = { logo };
    ASSERT_TRUE (zvcam::scenestore::save (scene, cameraData).wasOk());
}
}

TEST (ProgramLiveStrip, APictureBecomesABackdropAndTheScenesAreCopiedRenamedAndSwitched)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    const StudioData studio (program, "{\"basicDeclined\": true, \"onboarded\": true, \"sceneChosen\": true}");
    const auto& cameraData = studio.folder;
    writeScene (cameraData, program.folder.getChildFile ("Pictures").getChildFile ("Logo.png"));
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program, {} };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading && r.screen == 1 && lineOf (r, pictureKind) >= 0
                                                                  && ! r.onDisplay ("layer0").isEmpty(); }, 30000))
        << "the Edit screen with the picture's line";
    screenshot ("livestrip-1-edit.png");

    // The picture's line is above the camera's: press it, drag it past the camera's row and
    // let go on the boundary under it.
    {
        const auto r = walk.live();
        const int picture = lineOf (r, pictureKind), cameraLine = lineOf (r, cameraKind);
        ASSERT_LT (picture, cameraLine);
        ASSERT_FALSE (r.layers[(size_t) picture].behind);
        const auto from = r.onDisplay ("layer" + juce::String (picture)).getCentre().translated (-20, 0);
        const auto below = r.onDisplay ("layer" + juce::String (cameraLine + 1));
        ASSERT_FALSE (below.isEmpty());
        const juce::Point<int> to { from.x, below.getY() + 1 };
        program.raise();
        program.input.moveTo (from);
        program.input.button (true);
        for (int step = 1; step <= 8; ++step)
            program.input.moveTo (from + (to - from) * step / 8);
        screenshot ("livestrip-2-dragging.png");
        program.input.button (false);
    }
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) {
        const int at = lineOf (r, pictureKind);
        return at > lineOf (r, cameraKind) && r.layers[(size_t) at].behind && r.layers[(size_t) at].selected;
    }, 10000)) << "the picture is a selected backdrop layer under the camera";
    screenshot ("livestrip-3-backdrop.png");

    ASSERT_TRUE (walk.press ("saveAsNew", [] (const LiveReport& r) { return r.sceneNames.size() == 2 && r.activeScene == 1; })) << walk.log;
    ASSERT_FALSE (walk.live().onDisplay ("stripTile1").isEmpty());

    // The menu of the second tile, then its first item: "Rename". The menu is the
    // program's window named "menu" (a tooltip or a notice may be up beside it).
    auto menuWindow = [&] {
        for (const auto& w : program.others())
            if (w.name == "menu")
                return w.id;
        return 0ul;
    };
    bool renaming = false;
    juce::StringArray seen;
    for (int attempt = 0; attempt < 4 && ! renaming; ++attempt)
    {
        // A menu closes at once while no window of the program has the input focus.
        program.raise();
        XSetInputFocus (program.input.display, (Window) program.mainWindow, RevertToParent, CurrentTime);
        XSync (program.input.display, False);
        rightClick (program.input, walk.live().onDisplay ("stripTile1").getCentre());
        if (! waitFor ([&] { return menuWindow() != 0; }, 5000))
        {
            for (const auto& w : program.others())
                seen.addIfNotAlreadyThere ("\"" + w.name + "\"");
            continue;
        }
        // The menu takes an item only once it has seen the pointer over it (it follows
        // the pointer on a timer), so the pointer rests on the item before the press.
        juce::Thread::sleep (300);
        screenshot ("livestrip-4-menu.png");
        const auto menu = program.input.bounds (menuWindow());
        program.input.moveTo ({ menu.getX() + juce::jmin (40, menu.getWidth() / 2), menu.getY() + menu.getHeight() / 4 });
        juce::Thread::sleep (400);
        program.input.button (true);
        program.input.button (false);
        renaming = walk.until ([] (const LiveReport& r) { return ! r.onDisplay ("renameField").isEmpty(); }, 5000);
    }
    ASSERT_TRUE (renaming) << "the rename box did not open; the program's other windows: " << seen.joinIntoString (", ");
    screenshot ("livestrip-5-rename.png");
    // The box selects the name; what is typed replaces it.
    juce::Thread::sleep (300);
    type (program.input, "Night show");
    program.input.key (XK_Return);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.sceneNames[1] == "Night show" && r.onDisplay ("renameField").isEmpty(); }, 10000))
        << walk.live().sceneNames.joinIntoString (", ");

    // Keys 1 and 2, with the page focused by a click on the strip's empty part.
    const auto saveArea = walk.live().onDisplay ("saveScene");
    program.input.click ({ saveArea.getX() - 60, saveArea.getY() - 20 });
    for (auto [key, scene] : { std::pair { XK_1, 0 }, std::pair { XK_2, 1 }, std::pair { XK_1, 0 } })
    {
        program.input.key ((KeySym) key);
        EXPECT_TRUE (walk.until ([scene = scene] (const LiveReport& r) { return r.activeScene == scene; }, 10000)) << "key for scene " << scene;
    }
    screenshot ("livestrip-6-switched.png");

    // After a restart: two scenes, the copy renamed, the picture a backdrop in both.
    ASSERT_TRUE (program.stop());
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.screen == 1 && lineOf (r, pictureKind) >= 0; }, 30000));
    const auto again = walk.live();
    EXPECT_EQ (again.sceneNames.size(), 2);
    EXPECT_TRUE (again.sceneNames.contains ("Show") && again.sceneNames.contains ("Night show")) << again.sceneNames.joinIntoString (", ");
    EXPECT_TRUE (again.layers[(size_t) lineOf (again, pictureKind)].behind);
    EXPECT_GT (lineOf (again, pictureKind), lineOf (again, cameraKind));
    const auto stored = zvcam::scenestore::loadAll (cameraData);
    ASSERT_EQ (stored.size(), 2u);
    for (const auto& scene : stored)
    {
        ASSERT_EQ (scene.foreground.size(), 1u) << scene.name;
        EXPECT_TRUE (scene.foreground[0].behind) << scene.name;
    }
    screenshot ("livestrip-7-restarted.png");
}
