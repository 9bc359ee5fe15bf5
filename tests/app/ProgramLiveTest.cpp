// The real program has its Livestream tab: the page is registered before the main window
// is built (a registration left to a static object of a library would be dropped by the
// linker and the tab would silently be missing), and a press on the tab builds the page,
// whose studio saves the first scene of a new user. Then a new user's walk through it, by
// clicks on the display, with the synthetic camera and a local server as the maker's: the
// Edit screen with the checklist, the scene library failing and loaded on "Try again", the
// basic pack, a scene downloaded on its first pick becoming the background, and the page
// moved into its own window and back.
#include <gtest/gtest.h>
#include "camera/LibraryFixtures.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/MakerSettings.h"
#include "support/ScopedVariable.h"
#include "support/ScreenShot.h"
#include "support/TestHome.h"
#include "ProgramSession.h"
#include <cstdlib>

using zorvatest::waitFor;

namespace
{
struct Program : zorvatest::ProgramDisplay, zorvatest::ScratchFolder, zorvatest::ProgramSession
{
    Program() : zorvatest::ProgramSession (folder) {}
    ~Program()
    {
        if (! stop())
            ADD_FAILURE() << "the program did not end";
    }

    bool studioStarted() const
    {
        return ! folder.findChildFiles (juce::File::findFiles, true, "scene.json").isEmpty();
    }
};

// What the program reports of its Livestream page (see Source/editor/TestReport.h).
struct LiveReport
{
    double scale = 1.0;
    bool built = false, loading = false, checklist = false, detached = false;
    int screen = -1;
    std::map<juce::String, juce::Rectangle<int>> regions;
    juce::String bar, background;
    struct Tile
    {
        bool downloaded = false;
        float progress = -1.0f;
    };
    std::map<juce::String, Tile> tiles;

    static LiveReport read (const juce::File& file)
    {
        LiveReport r;
        for (const auto& line : zorvatest::ProgramReport::linesOf (file))
        {
            const auto& t = line.t;
            if (t[0] == "scale" && t.size() == 2)
                r.scale = t[1].getDoubleValue();
            else if (t[0] == "live" && t.size() == 5)
            {
                r.built = true;
                r.loading = t[1] == "1";
                r.checklist = t[2] == "1";
                r.detached = t[3] == "1";
                r.screen = t[4].getIntValue();
            }
            else if (t[0] == "liveregion" && t.size() == 6)
                r.regions[t[1]] = line.rect (2);
            else if (t[0] == "livebar")
                r.bar = line.rest();
            else if (t[0] == "livebackground")
                r.background = line.rest();
            else if (t[0] == "livetile" && t.size() == 4)
                r.tiles[t[1]] = { t[2] == "1", (float) t[3].getDoubleValue() };
        }
        return r;
    }

    // A control's area on the display, in its pixels; empty when the page does not show it.
    juce::Rectangle<int> onDisplay (const juce::String& name) const
    {
        const auto i = regions.find (name);
        return i == regions.end() ? juce::Rectangle<int>() : (i->second.toDouble() * scale).toNearestInt();
    }
    Tile tile (const juce::String& id) const
    {
        const auto i = tiles.find (id);
        return i == tiles.end() ? Tile() : i->second;
    }
};

// A picture of a few kilobytes, so that a download dripped byte by byte lasts seconds.
librarytest::Asset picture (const juce::String& key, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 64, 36, true);
    juce::Random random (7);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, colour.withBrightness (0.5f + 0.5f * random.nextFloat()));
    librarytest::Asset a { key, {} };
    juce::MemoryOutputStream out (a.bytes, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return a;
}

// The maker's server of the walk: the catalogue fails until it is published; the
// background, not in the basic pack, comes slowly enough for its progress to show.
struct MakersServer
{
    MakersServer()
    {
        server.answer ("/api/v1/public/camera-library", 500, "down");
        for (auto* a : { &sticker, &stickerThumb, &thumb })
            server.answer ("/media/" + a->key, librarytest::body (a->bytes));
        for (auto* a : { &portrait, &landscape })
        {
            auto slow = librarytest::body (a->bytes);
            slow.dripMs = juce::jmax (1, 4000 / (int) a->bytes.getSize());
            server.answer ("/media/" + a->key, slow);
        }
    }

    void publish()
    {
        using librarytest::item;
        const auto base = server.base() + "/media/";
        server.answer ("/api/v1/public/camera-library", 200,
                       librarytest::json (librarytest::catalogue (3, base,
                                                                  { item ("bg.sunset", { { "portrait", &portrait }, { "landscape", &landscape } }, &thumb),
                                                                    item ("fg.heart", { { "image", &sticker } }, &stickerThumb, true, true) })));
    }

    zorvatest::LocalHttpServer server { true };
    librarytest::Asset portrait = picture ("bg/sunset-portrait.png", juce::Colours::orange);
    librarytest::Asset landscape = picture ("bg/sunset-landscape.png", juce::Colours::orangered);
    librarytest::Asset thumb = picture ("bg/sunset-thumb.png", juce::Colours::orange);
    librarytest::Asset sticker = librarytest::asset ("fg/heart.png", 5000, 4);
    librarytest::Asset stickerThumb = librarytest::asset ("fg/heart-thumb.png", 900, 5);
};

// With ZORVA_SCREENSHOT_DIR set, a picture of the whole display goes there.
void screenshot (const char* name)
{
    const char* folder = std::getenv ("ZORVA_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    const auto picture = zorvatest::screenShot();
    if (! picture.isValid())
        return;
    const auto file = juce::File (folder).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

struct Walk
{
    Program& program;
    juce::String log;

    LiveReport live() const { return LiveReport::read (program.reportFile); }

    bool until (std::function<bool (const LiveReport&)> done, int timeoutMs)
    {
        return waitFor ([&] { return done (live()); }, timeoutMs);
    }

    // Clicks a control of the page at its centre until the condition holds, as
    // ProgramSession::pressUntil does for the main window's controls: a press that changed
    // nothing is sent again only after a long wait, the control's place read anew.
    bool press (const juce::String& name, std::function<bool (const LiveReport&)> done)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (! until ([&] (const LiveReport& r) { return ! r.onDisplay (name).isEmpty(); }, 30000))
            {
                log << "\n" << name << ": the page reports no such control; the bar says \"" << live().bar << "\"";
                return false;
            }
            const auto r = live();
            if (! r.detached)
                program.raise();
            const auto at = r.onDisplay (name).getCentre();
            program.input.click (at);
            if (until (done, 20000))
                return true;
            const auto now = live();
            log << "\n" << name << ", press " << (attempt + 1) << " at " << at.toString() << ": nothing changed; the bar says \""
                << now.bar << "\", the background is \"" << now.background << "\"";
        }
        log << "\nthe program's output (end):\n" << program.home.getChildFile ("output.txt").loadFileAsString().getLastCharacters (2000);
        return false;
    }
};
}

TEST (ProgramLive, TheProgramShowsTheLivestreamTabAndBuildsItsPage)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Program program;
    if (! program.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    EXPECT_FALSE (program.report().region ("liveTab").isEmpty()) << "no Livestream tab";
    EXPECT_FALSE (program.report().region ("cameraPill").isEmpty()) << "no camera pill";
    EXPECT_FALSE (program.studioStarted()) << "the page waits for the tab's first showing";
    EXPECT_TRUE (program.pressUntil ("liveTab", [&] { return program.studioStarted(); }));
}

TEST (ProgramLive, ANewUserLoadsTheLibraryPicksASceneAndDetachesThePage)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Program program;
    if (! program.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";

    MakersServer maker;
    // The studio's data in the scratch home; the basic pack waits for the user's press.
    const auto cameraData = program.folder.getChildFile ("CameraData");
    cameraData.createDirectory();
    cameraData.getChildFile ("live.json").replaceWithText ("{\"basicDeclined\": true}");
    zorvatest::ScopedVariable data ("ZORVA_CAMERA_DATA", cameraData.getFullPathName());
    zorvatest::ScopedVariable camera (zvcam::TestVideoBackend::environmentVariable, "cpu");
    if (const auto problem = program.start ([&] (juce::PropertiesFile& s) { s.setValue (makersettings::apiBaseKey, maker.server.base()); });
        problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (program.pressUntil ("liveTab", [&] { return walk.live().built; })) << program.pressLog;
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
}
