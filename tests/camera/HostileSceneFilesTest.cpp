// Scene files from outside, however they are made, are read leniently or skipped:
// deep nesting, numbers past every range, lists past the caps, huge files, broken
// text, ids that would name other folders, shapes far outside the picture, a FIFO in a
// file's place.
#include <gtest/gtest.h>
#include "CameraTestHelpers.h"
#include "SceneFixtures.h"
#include "camera/DrawnMask.h"
#include "camera/SceneFileParts.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"

#include <cmath>
#include <sys/stat.h>
#include <map>

using namespace zvcam;

namespace
{
juce::String repeated (const juce::String& element, int count, const juce::String& separator = ",")
{
    juce::StringArray parts;
    for (int i = 0; i < count; ++i)
        parts.add (element);
    return parts.joinIntoString (separator);
}

// Loads the files, each in a folder of its own, and gives the scenes by folder and the
// folders skipped.
struct Loaded
{
    std::map<juce::String, Scene> scenes;
    juce::StringArray skipped;
};

Loaded loadFiles (const juce::File& camera, const std::map<juce::String, juce::MemoryBlock>& files)
{
    for (const auto& [folder, bytes] : files)
    {
        const auto file = camera.getChildFile ("Scenes").getChildFile (folder).getChildFile ("scene.json");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
    Loaded loaded;
    juce::Array<juce::File> skipped;
    for (auto& s : scenestore::loadAll (camera, &skipped))
        loaded.scenes[s.name] = s;
    for (const auto& f : skipped)
        loaded.skipped.add (f.getFileName());
    loaded.skipped.sort (false);
    return loaded;
}

bool allFinite (const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite ((double) v);
    if (const auto* array = v.getArray())
        return std::all_of (array->begin(), array->end(), [] (const juce::var& e) { return allFinite (e); });
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (! allFinite (p.value))
                return false;
    return true;
}

juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }
}

TEST (HostileSceneFiles, AreReadLenientlyOrSkipped)
{
    zorvatest::ScratchFolder scratch;
    std::map<juce::String, juce::MemoryBlock> files;
    files["deep"] = bytesOf ("{\"name\": \"deep\", \"x\": " + juce::String::repeatedString ("[", 100000));
    files["deep-ok"] = bytesOf ("{\"name\": \"deep-ok\", \"x\": " + juce::String::repeatedString ("[", 60) + juce::String::repeatedString ("]", 60) + "}");
    files["infinite"] = bytesOf (R"({"name": "infinite", "own": [1e999, -1e999, 2], "camera": {"transform": {"scale": 1e999, "x": -1e999, "rotate": 1e300},
        "mask": {"feather": 1e300, "expand": -1e30}}, "background": {"offset": [1e999, 2]}, "spectrum": {"rect": [1e999, -1e999, 1e999, 0.5]}})");
    files["big-integers"] = bytesOf (R"({"name": "big-integers", "output": {"fps": 1e30, "width": 1e30}, "hotkey": -1e30,
        "mode": "stage", "stage": {"director": {"barsPerMove": 1e30}}, "ambient": [{"type": "rain", "seed": 1e30}],
        "spectrum": {"bands": -1e30}, "camera": {"chroma": {"key": [1e30, -1e30, 1e999]}}})");
    files["digits"] = bytesOf (R"({"name": "digits", "hotkey": 123456789012345678901234567890})");
    files["newer"] = bytesOf (R"({"name": "newer", "version": 1e30})");
    files["caps"] = bytesOf (juce::String ("{\"name\": \"caps\", \"mode\": \"stage\", \"camera\": {\"mask\": {\"shapes\": [")
                             + R"({"op": "add", "points": [)" + repeated ("[0.5, 0.5]", 2000) + "]},"
                             + repeated (R"({"op": "add", "points": [[0, 0], [1, 0], [1, 1]]})", 299)
                             + "]}}, \"foreground\": [" + repeated (R"({"assetId": "a"})", 100)
                             + "], \"ambient\": [" + repeated (R"({"type": "snow"})", 40)
                             + "], \"stage\": {\"director\": {\"shots\": [" + repeated (R"({"id": "s"})", 100) + "]}}}");
    juce::MemoryBlock huge;
    huge.append ("{\"name\": \"huge\", \"pad\": \"", 25);
    huge.setSize (50 * 1024 * 1024, true);
    files["huge"] = huge;
    files["large-but-fine"] = bytesOf ("{\"name\": \"large-but-fine\", \"pad\": \"" + juce::String::repeatedString ("x", 3 * 1024 * 1024) + "\"}");
    const char brokenText[] = "{\"name\": \"broken \xc3\x28 \xff\xfe text \xe2\x82\", \"id\": \"b\xf0\x9f\"}";
    files["broken-utf8"] = juce::MemoryBlock (brokenText, sizeof (brokenText) - 1);
    const char withNul[] = "{\"na\0me\": \"nul\0s\", \"hot\0key\": 2}";
    files["nul"] = juce::MemoryBlock (withNul, sizeof (withNul) - 1);
    files["dots"] = bytesOf (R"({"name": "dots", "id": ".."})");
    files["far"] = bytesOf (R"({"name": "far", "camera": {"mask": {"shapes": [{"op": "add", "points": [[0, 0], [3e38, 0], [0, 3e38]]},
        {"op": "subtract", "points": [[-1e30, -1e30], [1e30, -1e30], [0.5, 0.5]]}], "expand": 100, "feather": 0}}})");

    const auto loaded = loadFiles (scratch.folder, files);
    EXPECT_EQ (loaded.skipped.joinIntoString (","), "deep,digits,huge,newer");
    const auto scene = [&loaded] (const char* name) -> const Scene&
    {
        static const Scene none;
        const auto found = loaded.scenes.find (name);
        EXPECT_NE (found, loaded.scenes.end()) << name;
        return found != loaded.scenes.end() ? found->second : none;
    };

    EXPECT_EQ (scene ("deep-ok").id, "deep-ok");

    const auto& infinite = scene ("infinite");
    EXPECT_FLOAT_EQ (infinite.camera.scale, 1.0f);    // not finite: the default
    EXPECT_FLOAT_EQ (infinite.camera.x, 0.0f);
    EXPECT_FLOAT_EQ (infinite.camera.rotate, 0.0f);   // finite, but not as a float
    EXPECT_FLOAT_EQ (infinite.camera.mask.feather, 8.0f);
    EXPECT_FLOAT_EQ (infinite.camera.mask.expand, -100.0f);
    EXPECT_FLOAT_EQ (infinite.background.offset.x, 0.0f);
    EXPECT_FLOAT_EQ (infinite.spectrum.rect.getWidth(), 0.1f);
    // A member nobody knows keeps its place; JSON has no infinity, so it is written as null.
    const auto own = jsontext::parseUntrusted (cameratest::fileText (infinite))["own"];
    ASSERT_EQ (own.size(), 3);
    EXPECT_TRUE (own[0].isVoid() && own[1].isVoid());
    EXPECT_EQ ((int) own[2], 2);

    const auto& big = scene ("big-integers");
    EXPECT_EQ (big.output.fps, 60);
    EXPECT_EQ (big.output.orientation, Orientation::landscape);
    EXPECT_EQ (big.hotkey, 0);
    EXPECT_EQ (big.stage.barsPerMove, 16);
    ASSERT_EQ (big.ambient.size(), 1u);
    EXPECT_EQ (big.ambient[0].seed, 4294967295u);
    EXPECT_EQ (big.spectrum.bands, 24);
    EXPECT_EQ (big.camera.chroma.keyColour.red, 255);
    EXPECT_EQ (big.camera.chroma.keyColour.green, 0);
    EXPECT_EQ (big.camera.chroma.keyColour.blue, 0);

    // More digits than a 64-bit integer holds: the reader's limits refuse the text.
    EXPECT_TRUE (scenefile::readFile (scratch.folder.getChildFile ("Scenes/digits/scene.json")).isVoid());

    const auto& caps = scene ("caps");
    ASSERT_EQ (caps.camera.mask.shapes.size(), (size_t) scenefile::maxShapes);
    EXPECT_EQ (caps.camera.mask.shapes[0].points.size(), (size_t) scenefile::maxPointsPerShape);
    EXPECT_EQ (caps.foreground.size(), (size_t) scenefile::maxForeground);
    EXPECT_EQ (caps.ambient.size(), (size_t) scenefile::maxEffects);
    EXPECT_EQ (caps.stage.shots.size(), (size_t) scenefile::maxShots);
    EXPECT_EQ (scene ("large-but-fine").name, "large-but-fine");

    // Each byte of a broken sequence becomes "?" (the name shows it); an id of such bytes,
    // "b??", is no id of ours and becomes the folder's name.
    const auto& broken = scene ("broken ?( ?? text ??");
    EXPECT_EQ (broken.id, "broken-utf8");
    EXPECT_EQ (scene ("nuls").hotkey, 2);

    // An id that would name the scenes' parent becomes the folder's name: deleting or
    // saving this scene touches only its own folder.
    EXPECT_EQ (scene ("dots").id, "dots");

    // Every scene read is written back with finite numbers only, and reads the same again.
    for (const auto& [name, s] : loaded.scenes)
    {
        EXPECT_TRUE (allFinite (scenestore::toVar (camerafixtures::withoutReadCopies (s)))) << name;
        const auto text = cameratest::fileText (s);
        EXPECT_EQ (cameratest::fileText (cameratest::sceneFrom (text)), text) << name;
    }

    // Shapes reaching far outside the picture are drawn as far as the picture goes.
    const auto& far = scene ("far");
    ASSERT_EQ (far.camera.mask.shapes.size(), 2u);
    const auto image = rasteriseMask (far.camera.mask, 96, 54);
    ASSERT_EQ (image.pixels.size(), (size_t) (96 * 54));
    EXPECT_EQ (image.pixels[(size_t) 10 * 96 + 48], 0);   // inside the hole
    EXPECT_EQ (image.pixels[(size_t) 53 * 96 + 2], 255);  // the triangle, outside the hole
}

// A FIFO in place of a scene file (no writer will ever come) is skipped at once; the
// scenes beside it still load.
TEST (HostileSceneFiles, AFifoInPlaceOfASceneIsSkippedAtOnce)
{
    zorvatest::ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("Scenes").getChildFile ("pipe").getChildFile ("scene.json");
    ASSERT_TRUE (fifo.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto loaded = zorvatest::unblocked ("loading scenes beside a FIFO", [&]
                                              { return loadFiles (scratch.folder, { { "plain", bytesOf (R"({"name": "plain"})") } }); });
    EXPECT_EQ (loaded.skipped.joinIntoString (","), "pipe");
    EXPECT_EQ (loaded.scenes.count ("plain"), 1u);
}
