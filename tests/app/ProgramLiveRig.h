#pragma once
// The real program with its Livestream page, for the tests that walk through the page
// by clicks and keys on the display: the program started in a scratch home, what it
// reports of the page (Source/editor/TestReport.h), a local server standing in for the
// maker's, and presses that wait for the page to change.
#include <gtest/gtest.h>
#include "camera/LibraryFixtures.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/MakerSettings.h"
#include "support/ScopedVariable.h"
#include "support/ScreenShot.h"
#include "support/TestHome.h"
#include "ProgramSession.h"
#include <cstdlib>
#include <signal.h>


namespace zorvatest::live
{
using zorvatest::waitFor;

// Ends the processes named `name` that run with `home` as their home: programs that the
// program started in a session of their own, which its end does not take with it.
inline void stopProgramsOfHome (const juce::String& name, const juce::File& home)
{
    const auto wanted = "HOME=" + home.getFullPathName();
    const auto find = [&] {
        std::vector<int> found;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto folder = entry.getFile();
            if (! folder.getFileName().containsOnly ("0123456789") || folder.getChildFile ("comm").loadFileAsString().trim() != name)
                continue;
            juce::MemoryBlock environment;
            folder.getChildFile ("environ").loadFileAsData (environment);
            // The entries end in NULs, where a string would end.
            auto* bytes = static_cast<char*> (environment.getData());
            for (size_t i = 0; i < environment.getSize(); ++i)
                if (bytes[i] == '\0')
                    bytes[i] = '\n';
            const auto text = juce::StringArray::fromTokens (juce::String::fromUTF8 (bytes, (int) environment.getSize()), "\n", {});
            if (text.contains (wanted))
                found.push_back (folder.getFileName().getIntValue());
        }
        return found;
    };
    for (const int pid : find())
        ::kill (pid, SIGTERM);
    if (! waitFor ([&] { return find().empty(); }, 5000))
        for (const int pid : find())
            ::kill (pid, SIGKILL);
}

// The program on a display of its own, by default as large as ProgramDisplay's; a smaller
// screen holds the window to that size, as a small monitor does.
struct Program : x11test::OwnDisplay, zorvatest::ScratchFolder, zorvatest::ProgramSession
{
    explicit Program (const char* screen = "1920x1080x24") : x11test::OwnDisplay (screen), zorvatest::ProgramSession (folder) {}
    ~Program()
    {
        if (! stop())
            ADD_FAILURE() << "the program did not end";
        // Turning Zorva Camera on starts its helper in a session of its own.
        stopProgramsOfHome ("zorva-camera", folder);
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
    bool noticeSettled = false;    // the main window's notice will not come by itself any more
    int screen = -1;
    std::map<juce::String, juce::Rectangle<int>> regions;
    juce::String bar, background;
    juce::String stage;            // the Stage screen: mode, corner editing, events, corners
    juce::StringArray stageLog;    // its events, newest first: size and text
    juce::Rectangle<int> window;   // the detached window's screen bounds; empty while it does not show
    int checklistStep = -1;
    bool checklistDone = false;
    juce::String checklistStatus;
    struct Tile
    {
        bool downloaded = false;
        float progress = -1.0f;
    };
    std::map<juce::String, Tile> tiles;
    // The Edit screen: the selected layer and index, the safe area and compare switches,
    // the guides showing; the camera's x, y and scale.
    struct Edit
    {
        bool reported = false;
        int layer = -1, index = -1, guides = 0;
        bool safeArea = false, compare = false;
        float cameraX = 0.0f, cameraY = 0.0f, cameraScale = 0.0f;
    } edit;
    // The Edit screen's inspector: its title, each slider's value text by label (spaces as
    // "_"), and the active scene's picture layers (behind flag, asset id).
    juce::String inspector;
    std::map<juce::String, juce::String> sliders;
    std::vector<std::pair<bool, juce::String>> pictures;
    // The scene editor's effects: each effect of the scene by type (on or off) and the
    // spectrum (on, placed, its box).
    std::map<juce::String, bool> ambient;
    bool spectrumOn = false, spectrumPlaced = false;
    juce::Rectangle<float> spectrumBox;
    // The scene editor: the active scene and the names, and the layer list's lines.
    int activeScene = -1;
    juce::StringArray sceneNames;
    struct LayerLine
    {
        int kind = -1, index = -1;
        bool behind = false, selected = false;
    };
    std::vector<LayerLine> layers;
    // The page's "livevalue <name> <value>" lines: single values the walks wait for.
    std::map<juce::String, juce::String> values;
    juce::String value (const juce::String& name) const
    {
        const auto i = values.find (name);
        return i == values.end() ? juce::String() : i->second;
    }

    static LiveReport read (const juce::File& file)
    {
        LiveReport r;
        for (const auto& line : zorvatest::ProgramReport::linesOf (file))
        {
            const auto& t = line.t;
            if (t[0] == "scale" && t.size() == 2)
                r.scale = t[1].getDoubleValue();
            else if (t[0] == "notice" && t.size() == 3)
                r.noticeSettled = t[2] == "1";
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
            else if (t[0] == "livewindow" && t.size() == 5)
                r.window = line.rect (1);
            else if (t[0] == "livechecklist" && t.size() >= 3)
            {
                r.checklistStep = t[1].getIntValue();
                r.checklistDone = t[2] == "1";
                r.checklistStatus = t.size() > 3 ? line.rest().fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false) : juce::String();
            }
            else if (t[0] == "liveedit" && t.size() == 6)
            {
                r.edit.reported = true;
                r.edit.layer = t[1].getIntValue();
                r.edit.index = t[2].getIntValue();
                r.edit.safeArea = t[3] == "1";
                r.edit.compare = t[4] == "1";
                r.edit.guides = t[5].getIntValue();
            }
            else if (t[0] == "livecamera" && t.size() == 4)
            {
                r.edit.cameraX = (float) t[1].getDoubleValue();
                r.edit.cameraY = (float) t[2].getDoubleValue();
                r.edit.cameraScale = (float) t[3].getDoubleValue();
            }
            else if (t[0] == "livevalue" && t.size() >= 2)
                r.values[t[1]] = line.rest().fromFirstOccurrenceOf (" ", false, false);
            else if (t[0] == "livestage")
                r.stage = line.rest();
            else if (t[0] == "livestagelog")
                r.stageLog.add (line.rest());
            else if (t[0] == "livetile" && t.size() == 4)
                r.tiles[t[1]] = { t[2] == "1", (float) t[3].getDoubleValue() };
            else if (t[0] == "liveinspector")
                r.inspector = line.rest();
            else if (t[0] == "liveslider" && t.size() >= 3)
                r.sliders[t[1]] = line.rest().fromFirstOccurrenceOf (" ", false, false);
            else if (t[0] == "livepicture" && t.size() >= 4)
                r.pictures.push_back ({ t[2] == "1", line.rest().fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false) });
            else if (t[0] == "liveambient" && t.size() == 3)
                r.ambient[t[1]] = t[2] == "1";
            else if (t[0] == "livespectrum" && t.size() == 7)
            {
                r.spectrumOn = t[1] == "1";
                r.spectrumPlaced = t[2] == "1";
                r.spectrumBox = { (float) t[3].getDoubleValue(), (float) t[4].getDoubleValue(), (float) t[5].getDoubleValue(),
                                  (float) t[6].getDoubleValue() };
            }
            else if (t[0] == "livescenes" && t.size() == 3)
                r.activeScene = t[1].getIntValue();
            else if (t[0] == "livescenename" && t.size() >= 2)
                r.sceneNames.set (t[1].getIntValue(), line.rest().fromFirstOccurrenceOf (" ", false, false));
            else if (t[0] == "livelayer" && t.size() == 6)
                r.layers.push_back ({ t[2].getIntValue(), t[3].getIntValue(), t[4] == "1", t[5] == "1" });
        }
        return r;
    }

    // A control's area on the display, in its pixels; empty when the page does not show it.
    juce::Rectangle<int> onDisplay (const juce::String& name) const
    {
        const auto i = regions.find (name);
        return i == regions.end() ? juce::Rectangle<int>() : (i->second.toDouble() * scale).toNearestInt();
    }
    bool effectOn (const juce::String& type) const
    {
        const auto i = ambient.find (type);
        return i != ambient.end() && i->second;
    }
    Tile tile (const juce::String& id) const
    {
        const auto i = tiles.find (id);
        return i == tiles.end() ? Tile() : i->second;
    }
};

// A picture of a few kilobytes, so that a download dripped byte by byte lasts seconds.
inline librarytest::Asset picture (const juce::String& key, juce::Colour colour)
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

// Why a walk cannot drive the program on its display: there is none (the test command
// starts Xvfb), or it has no XTest extension; empty when it can.
inline juce::String undrivable (const Program& program)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs a display (the test command starts Xvfb)";
    if (! program.input.hasXTest())
        return "the display has no XTest extension";
    return {};
}

// Skips the walk where the program's display cannot be driven.
#define SKIP_UNLESS_DRIVABLE(program)                                                  \
    if (const auto why = zorvatest::live::undrivable (program); why.isNotEmpty())    \
        GTEST_SKIP() << why

// While it lives, the program starts with the studio's data in its scratch home
// ("CameraData", its "live.json" holding the text given) and the synthetic camera of the
// kind: "cpu", "still" for a picture that stays the same, "+outputs" added for the real
// output window and virtual camera.
struct StudioData
{
    StudioData (const Program& program, const juce::String& liveJson, const char* camera = "cpu")
        : folder (program.folder.getChildFile ("CameraData")),
          dataVariable ("ZORVA_CAMERA_DATA", folder.getFullPathName()),
          cameraVariable (zvcam::TestVideoBackend::environmentVariable, camera)
    {
        folder.createDirectory();
        folder.getChildFile ("live.json").replaceWithText (liveJson);
    }

    const juce::File folder;
    zorvatest::ScopedVariable dataVariable, cameraVariable;
};

// Starts the program with the studio's data (as StudioData writes it) and the maker's
// server; the problem, empty on success.
inline juce::String startWithStudio (Program& program, MakersServer& maker, const juce::String& liveJson, const char* camera = "cpu")
{
    const StudioData studio (program, liveJson, camera);
    return program.start ([&] (juce::PropertiesFile& s) { s.setValue (makersettings::apiBaseKey, maker.server.base()); });
}

// With ZORVA_SCREENSHOT_DIR set, a picture of the whole display goes there.
inline void screenshot (const char* name)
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
    juce::String log {};

    LiveReport live() const { return LiveReport::read (program.reportFile); }

    bool until (std::function<bool (const LiveReport&)> done, int timeoutMs)
    {
        return waitFor ([&] { return done (live()); }, timeoutMs);
    }

    // Opens the Livestream tab and waits until the page is built and the main window's
    // notice has settled: the device check's "no sound" notice comes a few seconds after
    // the start where the driver sends nothing, and pushes the whole page down, so a drag
    // or a click aimed before it would land beside its control.
    bool open()
    {
        if (! program.pressUntil ("liveTab", [&] { return live().built; }))
        {
            log << program.pressLog;
            return false;
        }
        if (until ([] (const LiveReport& r) { return r.noticeSettled; }, 30000))
            return true;
        log << "\nthe main window's notice did not settle";
        return false;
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
} // namespace zorvatest::live
