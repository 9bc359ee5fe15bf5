// A new user of a copy with no maker's server and no camera, in the real program: the
// Livestream tab's Scenes screen lists the built-in scenes, the first scene's background
// is painted, the output window shows it, and no screen blames the internet connection;
// a damaged built-in picture is painted again.
#include "ProgramLiveRig.h"
#include "camera/linux/CaptureWindowMac.h"
#include "core/PictureFile.h"
#include "live/BuiltinScenes.h"

using namespace zorvatest::live;

TEST (ProgramLiveNoServer, ANewUserWithoutServerOrCameraSeesAPaintedSceneEverywhere)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    // No "apiBase" in the settings; the output window on, no camera.
    const StudioData studio (program, "{\"camera\": \"none\", \"captureWindow\": true}", "cpu+outputs");
    const auto& cameraData = studio.folder;
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading; }, 30000));
    EXPECT_EQ (walk.live().background, "builtin:rice-field");
    EXPECT_TRUE (cameraData.getChildFile ("Builtin/rice-field-portrait.png").existsAsFile());

    ASSERT_TRUE (walk.press ("tab0", [] (const LiveReport& r) { return r.screen == 0 && ! r.tiles.empty(); })) << walk.log;
    {
        const auto r = walk.live();
        int builtIn = 0;
        for (const auto& [id, tile] : r.tiles)
            builtIn += id.startsWith ("builtin:") ? 1 : 0;
        EXPECT_GE (builtIn, 8);
        EXPECT_TRUE (r.bar.startsWith ("No server is set up in this copy")) << r.bar;
        EXPECT_TRUE (r.onDisplay ("check").isEmpty()) << "no Try again that changes nothing";
    }
    screenshot ("noserver-1-scenes.png");

    // Every screen: nothing says to check the internet connection.
    for (int screen = 0; screen < 5; ++screen)
    {
        SCOPED_TRACE (screen);
        ASSERT_TRUE (walk.press ("tab" + juce::String (screen), [screen] (const LiveReport& r) {
            return r.screen == screen && r.value ("livetexts").isNotEmpty();
        })) << walk.log;
        const auto texts = walk.live().value ("livetexts");
        EXPECT_FALSE (texts.containsIgnoreCase ("internet")) << texts;
    }

    // The output window shows the painted field, not the empty colour.
    // Its title is in the program's language.
    const juce::String titles[] = { "Zorva Livestream - Output", juce::String::fromUTF8 ("Zorva Livestream - Đầu ra") };
    auto outputWindow = [&] { return std::max (program.windowNamed (titles[0]), program.windowNamed (titles[1])); };
    ASSERT_TRUE (waitFor ([&] { return outputWindow() != 0; }, 60000));
    const auto window = outputWindow();
    juce::String seen;
    const auto lit = [&] {
        const auto picture = program.input.picture (window);
        if (! picture.isValid())
            return false;
        // The main window may lie over part of it (the X server keeps no picture there):
        // any lit point of a grid over the window will do.
        seen = juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight());
        for (int y = 1; y < 8; ++y)
            for (int x = 1; x < 8; ++x)
                if (const auto c = picture.getPixelAt (picture.getWidth() * x / 8, picture.getHeight() * y / 8); c.getBrightness() > 0.25f)
                {
                    seen << ", " << c.toDisplayString (false);
                    return true;
                }
        return false;
    };
    EXPECT_TRUE (waitFor (lit, 60000)) << "the output window stays dark: " << seen;
    screenshot ("noserver-2-output-window.png");
}

// The first scene's built-in picture damaged on the disk (a copy cut at 60 %, as a bad
// disk block or an interrupted copy leaves it): the page opens, the picture is painted
// and written again, and the program goes on.
TEST (ProgramLiveNoServer, ADamagedBuiltInPictureIsWrittenAgainAndThePageOpens)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    const StudioData studio (program, "{\"camera\": \"none\"}", "cpu");
    const auto file = studio.folder.getChildFile ("Builtin/rice-field-portrait.png");
    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (zvlive::builtin::paint ("builtin:rice-field", 1080, 1920), out));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize() * 6 / 10));
        ASSERT_FALSE (picturefile::loadPicture (file).isValid());
    }
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading; }, 30000));
    EXPECT_EQ (walk.live().background, "builtin:rice-field");
    const auto picture = picturefile::loadPicture (file);
    ASSERT_TRUE (picture.isValid()) << "the picture was not written again";
    EXPECT_EQ (picture.getWidth(), 1080);
    EXPECT_EQ (picture.getHeight(), 1920);

    // The program still answers: the Scenes screen opens after a press.
    ASSERT_TRUE (walk.press ("tab0", [] (const LiveReport& r) { return r.screen == 0 && ! r.tiles.empty(); })) << walk.log;
}
