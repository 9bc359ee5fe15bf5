// Scene files: the reading rules, the writer keeping what it does not know, the round
// trip, refused versions and ids, atomic writes, loading a folder of scenes.
#include <gtest/gtest.h>
#include "CameraTestHelpers.h"
#include "SceneFixtures.h"
#include "camera/SceneFileParts.h"
#include "core/Paths.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"

#include <functional>
#include <map>
#include <sys/resource.h>
#include <csignal>

using namespace zvcam;
using cameratest::sceneFrom;
using cameratest::fileText;

namespace
{
// One row of a table test: the JSON to read, a getter that turns one field of the resulting scene
// into a double, and the value it must give. With every field reduced to a double, one table can
// mix floats, whole numbers, bools (1 or 0) and enums (their number).
struct ReadCase
{
    const char* json;
    // A std::function and not a plain function pointer, because some getters are lambdas that
    // capture a pointer to a member.
    std::function<double (const Scene&)> field;
    double expected;
};

// Reads a new scene for each row, so no value carries over from one row to the next. The check is
// an EXPECT and prints the row's JSON, so a failing row is named and the rows after it still run.
void checkReads (const std::vector<ReadCase>& cases)
{
    for (const auto& c : cases)
    {
        const auto scene = sceneFrom (c.json);
        // The tolerance is there for the float fields: 0.1f widened to double is about
        // 0.1000000015, which is not equal to the double 0.1 in the table.
        EXPECT_NEAR (c.field (scene), c.expected, 1e-5) << c.json;
    }
}
}

TEST (SceneFiles, ReadNumbersWithinTheirLimits)
{
    const auto fps = [] (const Scene& s) { return (double) s.output.fps; };
    const auto hotkey = [] (const Scene& s) { return (double) s.hotkey; };
    // Landscape means wider than high, so the square 1080 x 1080 gives 0. A width of 2000 alone
    // gives 1, because it is compared with the height the scene already has.
    const auto landscape = [] (const Scene& s) { return s.output.orientation == Orientation::landscape ? 1.0 : 0.0; };
    // Makes a getter for any float member of the background. The member pointer is captured by
    // value, as the getter outlives this call, and the inner parentheses are needed because a cast
    // binds tighter than the .* operator.
    const auto bg = [] (float BackgroundSettings::* m) { return [m] (const Scene& s) { return (double) (s.background.*m); }; };
    const auto offsetX = [] (const Scene& s) { return (double) s.background.offset.x; };
    const auto offsetY = [] (const Scene& s) { return (double) s.background.offset.y; };
    const auto cam = [] (float CameraLayer::* m) { return [m] (const Scene& s) { return (double) (s.camera.*m); }; };
    const auto feather = [] (const Scene& s) { return (double) s.camera.mask.feather; };
    const auto expand = [] (const Scene& s) { return (double) s.camera.mask.expand; };
    const auto chromaSim = [] (const Scene& s) { return (double) s.camera.chroma.similarity; };
    const auto exposure = [] (const Scene& s) { return (double) s.camera.color.exposure; };

    // The rows share three rules. A number outside its range goes to the nearest limit (fps 10
    // becomes 15, 120 becomes 60), whole-number fields drop the fraction (29.97 becomes 29), and a
    // value of the wrong type leaves the default (scale "big" stays 1). An offset must have two
    // elements: [3, -4, 1] is ignored as a whole, while ["a", 2] loses its first number and keeps
    // the 2. Positions and rotation go through unlimited here, as 720 degrees does.
    checkReads ({
        { R"({"output": {"fps": 10}})", fps, 15 },
        { R"({"output": {"fps": 120}})", fps, 60 },
        { R"({"output": {"fps": 29.97}})", fps, 29 },
        { R"({"output": {"fps": "30"}})", fps, 30 },
        { R"({"output": 5})", fps, 30 },
        { R"({"hotkey": 12})", hotkey, 9 },
        { R"({"hotkey": -3})", hotkey, 0 },
        { R"({"hotkey": 3.7})", hotkey, 3 },
        { R"({"hotkey": true})", hotkey, 0 },
        { R"({"output": {"width": 1920, "height": 1080}})", landscape, 1 },
        { R"({"output": {"width": 1080, "height": 1080}})", landscape, 0 },
        { R"({"output": {"width": 2000}})", landscape, 1 },
        { R"({})", landscape, 0 },
        { R"({"background": {"speed": 5}})", bg (&BackgroundSettings::speed), 4 },
        { R"({"background": {"speed": -1}})", bg (&BackgroundSettings::speed), 0 },
        { R"({"background": {"zoom": 0.5}})", bg (&BackgroundSettings::zoom), 1 },
        { R"({"background": {"zoom": null}})", bg (&BackgroundSettings::zoom), 1 },
        { R"({"background": {"blur": 2, "dim": -2}})", bg (&BackgroundSettings::blur), 1 },
        { R"({"background": {"blur": 2, "dim": -2}})", bg (&BackgroundSettings::dim), 0 },
        { R"({"background": {"offset": [3, -4]}})", offsetX, 3 },
        { R"({"background": {"offset": [3, -4]}})", offsetY, -4 },
        { R"({"background": {"offset": [3, -4, 1]}})", offsetX, 0 },
        { R"({"background": {"offset": ["a", 2]}})", offsetY, 2 },
        { R"({"camera": {"transform": {"x": 5, "y": -7}}})", cam (&CameraLayer::x), 5 },
        { R"({"camera": {"transform": {"x": 5, "y": -7}}})", cam (&CameraLayer::y), -7 },
        { R"({"camera": {"transform": {"scale": 0.01}}})", cam (&CameraLayer::scale), 0.1 },
        { R"({"camera": {"transform": {"scale": 9}}})", cam (&CameraLayer::scale), 8 },
        { R"({"camera": {"transform": {"scale": "big"}}})", cam (&CameraLayer::scale), 1 },
        { R"({"camera": {"transform": {"rotate": 720}}})", cam (&CameraLayer::rotate), 720 },
        { R"({"camera": {"mask": {"feather": 300}}})", feather, 200 },
        { R"({"camera": {"mask": {"feather": -1}}})", feather, 0 },
        { R"({"camera": {"mask": {}}})", feather, 8 },
        { R"({"camera": {"mask": {"expand": -150}}})", expand, -100 },
        { R"({"camera": {"mask": {"expand": 150}}})", expand, 100 },
        { R"({"camera": {"chroma": {"similarity": 1.5}}})", chromaSim, 1 },
        { R"({"camera": {"chroma": {}}})", chromaSim, 0.12 },
        { R"({"camera": {"color": {"exposure": -3}}})", exposure, -1 },
        { R"({"camera": "none"})", exposure, 0 },
    });
}

TEST (SceneFiles, ReadBoolsTextsAndNames)
{
    const auto mirror = [] (const Scene& s) { return s.camera.mirror ? 1.0 : 0.0; };
    const auto invert = [] (const Scene& s) { return s.camera.mask.invert ? 1.0 : 0.0; };
    const auto automatic = [] (const Scene& s) { return s.camera.color.automatic ? 1.0 : 0.0; };
    // The enum is compared by its number, so the rows below depend on the order of its values:
    // "ai" is 1, "aiDrawn" is 2, and a name that is not known gives 0.
    const auto personMode = [] (const Scene& s) { return (double) s.camera.mask.personMode; };
    const auto quality = [] (const Scene& s) { return (double) s.camera.mask.personQuality; };
    const auto stage = [] (const Scene& s) { return (double) s.mode; };
    const auto chromaOn = [] (const Scene& s) { return s.camera.chroma.enabled ? 1.0 : 0.0; };

    // JUCE's reader keeps 1 an integer and 1.0 a floating number: only an integer
    // counts as a bool.
    ASSERT_TRUE (jsontext::parseUntrusted ("[1]")[0].isInt());
    // An ASSERT, since the rows with 1 and 1.0 mean nothing if the parser stops telling the two
    // apart.
    ASSERT_TRUE (jsontext::parseUntrusted ("[1.0]")[0].isDouble());
    // Mirror is off by default and auto is on, so together they show that a refused value leaves
    // the default and is not read as false: 1.0 leaves mirror at 0, and 0.0 leaves auto at 1. Any
    // integer but zero is true, even 5000000000, which does not fit 32 bits. Names must match
    // exactly, so "AI" and "Stage" are unknown.
    checkReads ({
        { R"({"camera": {"transform": {"mirror": true}}})", mirror, 1 },
        { R"({"camera": {"transform": {"mirror": 1}}})", mirror, 1 },
        { R"({"camera": {"transform": {"mirror": 1.0}}})", mirror, 0 },
        { R"({"camera": {"transform": {"mirror": "true"}}})", mirror, 0 },
        { R"({"camera": {"transform": {"mirror": 5000000000}}})", mirror, 1 },
        { R"({"camera": {"mask": {"invert": 0}}})", invert, 0 },
        { R"({"camera": {"color": {"auto": 0}}})", automatic, 0 },
        { R"({"camera": {"color": {"auto": 0.0}}})", automatic, 1 },
        { R"({"camera": {"color": {"auto": null}}})", automatic, 1 },
        { R"({"camera": {"chroma": {"enabled": 2}}})", chromaOn, 1 },
        { R"({"camera": {"mask": {"person": {"mode": "ai"}}}})", personMode, 1 },
        { R"({"camera": {"mask": {"person": {"mode": "aiDrawn"}}}})", personMode, 2 },
        { R"({"camera": {"mask": {"person": {"mode": "AI"}}}})", personMode, 0 },
        { R"({"camera": {"mask": {"person": {"mode": 1}}}})", personMode, 0 },
        { R"({"camera": {"mask": {"person": {"quality": "accurate"}}}})", quality, 3 },
        { R"({"camera": {"mask": {"person": {"quality": "balanced"}}}})", quality, 2 },
        { R"({"camera": {"mask": {"person": {"quality": "best"}}}})", quality, 0 },
        { R"({"mode": "stage"})", stage, 1 },
        { R"({"mode": "Stage"})", stage, 0 },
    });

    // A text member that holds something else reads as empty and is not converted: the id 5 does
    // not become "5". The members beside it are still read.
    const auto texts = sceneFrom (R"({"id": 5, "name": ["x"], "camera": {"deviceUid": "cam", "reference": null, "setup": "s"}})");
    EXPECT_EQ (texts.id, "");
    EXPECT_EQ (texts.name, "");
    EXPECT_EQ (texts.camera.deviceUid, "cam");
    EXPECT_EQ (texts.camera.reference, "");
    EXPECT_EQ (texts.camera.setup, "s");
}

TEST (SceneFiles, ReadShapesKeysAndLayers)
{
    // Five entries go in and three shapes come out: the first has two points, too few to enclose
    // an area, and the last is no object. The indexes below are therefore one behind the entries
    // in the text.
    const auto shapes = sceneFrom (R"({"camera": {"mask": {"shapes": [
        {"op": "add", "points": [[0, 0], [1, 0]]},
        {"op": "subtract", "points": [[0, 0], [1, 0], 7, [1, 2, 3], [0.5, 1]]},
        {"op": "Subtract", "points": [[0, 0], [1, 0], [1, 1]], "extra": 1},
        {"points": [[0, 0], ["x", 0.5], [1, 1]]},
        "not a shape"]}}})").camera.mask.shapes;
    ASSERT_EQ (shapes.size(), 3u);
    EXPECT_TRUE (shapes[0].subtract);
    EXPECT_EQ (shapes[0].points.size(), 3u);   // the two bad points skipped, the shape kept
    EXPECT_FLOAT_EQ (shapes[0].points[2].x, 0.5f);
    EXPECT_FALSE (shapes[1].subtract);         // only the exact "subtract" makes a hole
    EXPECT_FALSE (shapes[2].subtract);
    // A pair with one bad coordinate is kept with 0 in its place. Had ["x", 0.5] been skipped like
    // the bad points above, this index would hold [1, 1] and x would be 1.
    EXPECT_FLOAT_EQ (shapes[2].points[1].x, 0.0f);

    // Each colour part is cut to a whole number and held within 0 to 255, so [300, -5, 12.9] gives
    // 255, 0, 12. A list that does not have three elements, or a value that is no list, gives the
    // default 0, 177, 64; a bad part inside a list of three counts as 0.
    const struct
    {
        const char* key;
        Rgb8 expected;
    } keys[] = {
        { "[300, -5, 12.9]", { 255, 0, 12 } },
        { "[1, 2, 3, 4]", { 0, 177, 64 } },
        { "[1, 2]", { 0, 177, 64 } },
        { "[\"a\", 2, 3]", { 0, 2, 3 } },
        { "\"green\"", { 0, 177, 64 } },
    };
    for (const auto& k : keys)
    {
        // The text starts as a juce::String so that + joins strings; two plain literals could not
        // be added. The three closing braces end chroma, camera and the scene.
        const auto key = sceneFrom (juce::String (R"({"camera": {"chroma": {"key": )") + k.key + "}}}").camera.chroma.keyColour;
        EXPECT_EQ (key.red, k.expected.red) << k.key;
        EXPECT_EQ (key.green, k.expected.green) << k.key;
        EXPECT_EQ (key.blue, k.expected.blue) << k.key;
    }

    // An item needs an assetId that is text and not empty, so the first three are dropped. In the
    // fourth, scale 5 is held to 2 and sway -1 to 0, "no" is no bool and leaves visible at true,
    // the integer 1 sets behind, and the missing y gets its default.
    const auto items = sceneFrom (R"({"foreground": [
        {"x": 0.1},
        {"assetId": ""},
        {"assetId": 4},
        {"assetId": "a", "scale": 5, "sway": -1, "visible": "no", "behind": 1, "x": 4},
        {"assetId": "b", "scale": 0.001, "visible": false}]})").foreground;
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].assetId, "a");
    EXPECT_FLOAT_EQ (items[0].scale, 2.0f);
    EXPECT_FLOAT_EQ (items[0].sway, 0.0f);
    EXPECT_FLOAT_EQ (items[0].x, 4.0f);
    EXPECT_FLOAT_EQ (items[0].y, 0.9f);
    EXPECT_TRUE (items[0].visible);
    EXPECT_TRUE (items[0].behind);
    EXPECT_FLOAT_EQ (items[1].scale, 0.01f);
    EXPECT_FALSE (items[1].visible);
    // A single object where the list belongs is not taken as a list of one.
    EXPECT_TRUE (sceneFrom (R"({"foreground": {"assetId": "a"}})").foreground.empty());

    const auto audio = sceneFrom (R"({"audio": {"studioPreset": [1, {"a": 2}], "pkSet": 7}})");
    // The preset is carried as plain JSON of any shape, so it is compared as text and not member
    // by member.
    EXPECT_EQ (jsontext::write (audio.studioPreset, jsontext::Layout::compact), "[1,{\"a\":2}]");
    EXPECT_EQ ((int) audio.pkSet, 7);
    const auto noAudio = sceneFrom ("{}");
    EXPECT_TRUE (noAudio.studioPreset.isVoid());
    const auto written = cameratest::writtenBack ("{}");
    // This check has to stand beside the next one: indexing a var with a name it lacks also gives
    // void, so isVoid() alone would pass if the member had not been written.
    EXPECT_TRUE (written["audio"].getDynamicObject()->hasProperty ("studioPreset"));
    EXPECT_TRUE (written["audio"]["studioPreset"].isVoid());   // written as null
}

TEST (SceneFiles, VersionsAndNonObjectsAreRefused)
{
    // The version loses its fraction before it is compared, so 2.99 counts as 2 and is read, while
    // 3.5 is refused and reported as 3. A number too large for an int is reported as the largest
    // int, 2147483647. A version given as text does not count, so "9" is read.
    const struct
    {
        const char* json;
        const char* error;   // nullptr: read
    } cases[] = {
        { R"({"version": 3})", "scene version 3 is newer than this Zorva Studio" },
        { R"({"version": 7})", "scene version 7 is newer than this Zorva Studio" },
        { R"({"version": 3.5})", "scene version 3 is newer than this Zorva Studio" },
        { R"({"version": 1e30})", "scene version 2147483647 is newer than this Zorva Studio" },
        { R"({"version": 2})", nullptr },
        { R"({"version": 2.99})", nullptr },
        { R"({"version": 0})", nullptr },
        { R"({"version": -1})", nullptr },
        { R"({"version": "9"})", nullptr },
        { R"({"version": 1e999})", nullptr },
        { R"({})", nullptr },
        { "[]", "scene is not a JSON object" },
        { "[{\"version\": 1}]", "scene is not a JSON object" },
        { "12", "scene is not a JSON object" },
        { "\"scene\"", "scene is not a JSON object" },
        { "null", "scene is not a JSON object" },
    };
    for (const auto& c : cases)
    {
        Scene scene;
        // A marker that shows what happened to the output. After a successful read it is gone, as
        // none of these texts has a name, so nothing of the old scene stays behind; after a
        // refusal it must still be there.
        scene.name = "before";
        const auto result = scenestore::fromVar (jsontext::parseUntrusted (c.json), scene);
        if (c.error == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << c.json << ": " << result.getErrorMessage();
            EXPECT_EQ (scene.name, "");
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), c.error) << c.json;
            EXPECT_EQ (scene.name, "before") << c.json;
        }
    }
}

TEST (SceneFiles, UnknownMembersSurviveInTheirPlaces)
{
    // Each unknown member has its own number, so a value that ended up in the wrong object would
    // show as a wrong number and not pass by chance.
    const auto text = R"({"zz": 1, "output": {"q": 2, "fps": 24}, "background": {"q": 3}, "camera": {"q": 4,
        "transform": {"q": 5}, "mask": {"q": 6, "person": {"q": 7}, "shapes": [{"op": "add", "q": 8, "points": [[0,0],[1,0],[1,1]]}]},
        "chroma": {"q": 9}, "color": {"q": 10}}, "audio": {"q": 11}, "foreground": [{"assetId": "a", "q": 12}], "name": "n"})";
    const auto back = cameratest::writtenBack (text);
    const struct
    {
        juce::var value;
        int expected;
    } kept[] = {
        { back["zz"], 1 }, { back["output"]["q"], 2 }, { back["background"]["q"], 3 }, { back["camera"]["q"], 4 },
        { back["camera"]["transform"]["q"], 5 }, { back["camera"]["mask"]["q"], 6 }, { back["camera"]["mask"]["person"]["q"], 7 },
        { back["camera"]["chroma"]["q"], 9 }, { back["camera"]["color"]["q"], 10 }, { back["audio"]["q"], 11 },
    };
    for (const auto& k : kept)
        EXPECT_EQ ((int) k.value, k.expected);
    // Inside the rebuilt arrays, unknown members are dropped.
    EXPECT_FALSE (back["camera"]["mask"]["shapes"][0].getDynamicObject()->hasProperty ("q"));
    EXPECT_FALSE (back["foreground"][0].getDynamicObject()->hasProperty ("q"));

    // Members keep the order of the file read; new ones follow in the writer's order.
    const auto top = cameratest::keysOf (back);
    // The text has no version, mode, id or hotkey, so these four are added after name, the last
    // member it did have.
    EXPECT_EQ (top.joinIntoString (","), "zz,output,background,camera,audio,foreground,name,version,mode,id,hotkey");
    // The file's fps stays where it was, right behind q; width and height were not in the text and
    // are added at the end.
    EXPECT_EQ (cameratest::keysOf (back["output"]).joinIntoString (","), "q,fps,width,height");

    // A plain scene's file has neither stage, ambient nor spectrum, and this order.
    EXPECT_EQ (cameratest::keysOf (jsontext::parseUntrusted (fileText (Scene()))).joinIntoString (","),
               "version,mode,id,name,output,background,camera,foreground,audio,hotkey");
}

TEST (SceneFiles, RoundTripsGiveTheSameText)
{
    // The first output is compared with the second and not with the starting text, because one
    // pass may already change the layout or bring values within their limits. From then on nothing
    // may change.
    for (const auto& start : { fileText (Scene()), camerafixtures::busySceneText(), camerafixtures::triangleSceneText() })
    {
        const auto first = fileText (sceneFrom (start));
        const auto second = fileText (sceneFrom (first));
        EXPECT_EQ (first, second);
        // The writer ends its lines with CR LF, also when the tests run on a system that uses LF
        // alone.
        EXPECT_TRUE (first.contains ("\r\n"));
    }
    // A default scene read back is the default scene, with what it read kept.
    const auto back = sceneFrom (fileText (Scene()));
    // A scene that was read carries the JSON it came from, which a new scene does not. The two are
    // therefore compared by the text they write, which must not differ because of it.
    EXPECT_TRUE (jsontext::isObject (back.loadedJson));
    EXPECT_EQ (fileText (back), fileText (Scene()));

    // The busy scene's values all arrive.
    const auto busy = sceneFrom (camerafixtures::busySceneText());
    // The literal goes through fromUTF8 because juce::String's plain constructor expects ASCII.
    EXPECT_EQ (busy.name, juce::String::fromUTF8 ("Đêm nhạc 🎤 Hà Nội"));
    EXPECT_TRUE (fileText (busy).contains (juce::String::fromUTF8 ("\"Đêm nhạc 🎤 Hà Nội\"")));
    EXPECT_EQ (busy.mode, SceneMode::stage);
    EXPECT_EQ (busy.output.orientation, Orientation::landscape);
    EXPECT_EQ (busy.output.fps, 60);
    EXPECT_EQ (busy.hotkey, 4);
    EXPECT_TRUE (busy.camera.mirror);
    EXPECT_EQ (busy.camera.mask.shapes.size(), 2u);
    EXPECT_EQ (busy.camera.mask.personMode, PersonMode::aiDrawn);
    EXPECT_EQ (busy.camera.chroma.keyColour.green, 200);
    EXPECT_EQ (busy.foreground.size(), 1u);
    // An ASSERT, as the next two lines index into the list.
    ASSERT_EQ (busy.ambient.size(), 2u);
    // An entry whose type is not known stays in the list, marked unknown, and is not dropped.
    EXPECT_EQ (busy.ambient[1].type, AmbientType::unknown);
    // Above 2147483647, the largest signed 32-bit number, so a seed that passed through an int on
    // its way would not come back the same.
    EXPECT_EQ (busy.ambient[0].seed, 3000000000u);
    EXPECT_TRUE (busy.spectrum.gradient);
    EXPECT_EQ (busy.stage.asset, "tea");
    EXPECT_EQ (busy.stage.giftSmall, StageAction::confetti);
}

// Copies of a juce::var that hold an object share that object. The source is changed here after
// the read, and the scene must still show the old values, which it does only if the reader made a
// deep copy of both the whole text and the preset.
TEST (SceneFiles, TheReadersCopyIsPrivate)
{
    auto source = jsontext::parseUntrusted (R"({"name": "a", "extra": {"n": 1}, "audio": {"studioPreset": {"p": 1}}})");
    Scene scene;
    ASSERT_TRUE (scenestore::fromVar (source, scene).wasOk());
    source["extra"].getDynamicObject()->setProperty ("n", 2);
    source["audio"]["studioPreset"].getDynamicObject()->setProperty ("p", 2);
    EXPECT_EQ ((int) scene.loadedJson["extra"]["n"], 1);
    EXPECT_EQ ((int) scene.studioPreset["p"], 1);

    // Writing never changes what was read.
    scene.name = "b";
    // The name was changed just before so that the writer has something new to put down. If it
    // wrote into loadedJson and not into a copy, the text taken here would no longer match
    // afterwards.
    const auto before = jsontext::write (scene.loadedJson, jsontext::Layout::compact);
    juce::ignoreUnused (scenestore::toVar (scene));
    EXPECT_EQ (jsontext::write (scene.loadedJson, jsontext::Layout::compact), before);
}

TEST (SceneFiles, SaveGivesIdsAndRefusesPathIds)
{
    zorvatest::ScratchFolder scratch;
    // No id is set, and that is what makes save() choose one. It puts the id into the scene it was
    // given, so the next save goes to the same folder.
    Scene fresh;
    fresh.name = "Fresh";
    ASSERT_TRUE (scenestore::save (fresh, scratch.folder).wasOk());
    EXPECT_EQ (fresh.id.length(), 36);
    // Lower case matters: "Scene" is among the refused ids below, so an id with capitals could not
    // be saved a second time.
    EXPECT_EQ (fresh.id, fresh.id.toLowerCase());
    EXPECT_TRUE (scratch.folder.getChildFile ("Scenes").getChildFile (fresh.id).getChildFile ("scene.json").existsAsFile());

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The id becomes a folder name, so it may not climb out of the scenes folder, start with a
    // dot, or hold a separator, a colon, a tilde, a space or a capital. The last entry is refused
    // for its length of 65. All get the same message.
    for (const auto& id : juce::StringArray { "../x", "a/b", "a\\b", "c:d", ".hidden", "..", ".", "~", "~root", "/x", "a b", "Scene",
                                   juce::String::repeatedString ("a", 65) })
    {
        // A new folder for each id, so that the count of 0 below also shows that not even the
        // Scenes folder was made before the id was checked.
        zorvatest::ScratchFolder empty;
        Scene scene;
        scene.id = id;
        EXPECT_EQ (scenestore::save (scene, empty.folder).getErrorMessage(), "scene id has path characters") << id;
        // An id that is refused is left as it was; unlike an empty one, it is not replaced by a
        // new id.
        EXPECT_EQ (scene.id, id);
        EXPECT_EQ (empty.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << id;
        EXPECT_FALSE (empty.folder.getParentDirectory().getChildFile ("x").exists());
        // JUCE takes "~" as the home folder even in getChildFile, so an unchecked "~" would put
        // the scene file there.
        EXPECT_FALSE (home.getChildFile ("scene.json").exists()) << id;
    }
}

TEST (SceneFiles, AFailedWriteLeavesTheOldFile)
{
    zorvatest::ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("Scenes/s1/scene.json");
    Scene scene;
    scene.id = "s1";
    scene.name = "Old";
    // Neither Scenes nor s1 exists yet, so this also shows that write() makes the folders it
    // needs.
    ASSERT_TRUE (scenestore::write (target, scene).wasOk());
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    // The disk fills up while the new text is written (a file size limit stands in).
    scene.name = juce::String::repeatedString ("new ", 4000);
    {
        rlimit saved {};
        getrlimit (RLIMIT_FSIZE, &saved);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write call fails with an error that the writer can report.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // The name alone is 16000 characters, so the text cannot fit into 4000 bytes. Just the
        // soft limit is lowered: a process without privileges may raise that again, but not a
        // lowered hard limit.
        limited.rlim_cur = 4000;
        setrlimit (RLIMIT_FSIZE, &limited);
        const auto result = scenestore::write (target, scene);
        // The limit and the handler are put back before any check runs. Output of the test program
        // that goes to a file falls under the same limit, and a failing ASSERT before this point
        // would return with the limit still set.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
        // The message names a path in the target's folder, and the check leaves its last part
        // open: the new text goes to another file first, and that is why the old one survives.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("cannot write " + target.getParentDirectory().getFullPathName() + "/"))
            << result.getErrorMessage();
    }
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (before, after);
    // The half-written file has to be gone as well, so the folder holds scene.json and nothing
    // else.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    // The folder cannot be made: a file stands in its way.
    const auto blocker = scratch.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_EQ (scenestore::write (blocker.getChildFile ("s/scene.json"), scene).getErrorMessage(),
               "cannot create " + blocker.getChildFile ("s").getFullPathName());
    // The target is a folder with something in it.
    const auto busy = scratch.folder.getChildFile ("Scenes/s2/scene.json");
    // create() also makes the folders above the file, which turns scene.json itself into a folder
    // that is not empty. The new text can then be written beside it, but not put in its place.
    ASSERT_TRUE (busy.getChildFile ("inside").create().wasOk());
    EXPECT_EQ (scenestore::write (busy, scene).getErrorMessage(), "cannot replace " + busy.getFullPathName());
    EXPECT_TRUE (busy.getChildFile ("inside").existsAsFile());
}

TEST (SceneFiles, LoadAllSkipsWhatItCannotReadAndSorts)
{
    zorvatest::ScratchFolder scratch;
    const auto scenes = scratch.folder.getChildFile ("Scenes");
    // A failing ASSERT inside this lambda leaves the lambda and not the test, so the lines after
    // the call still run.
    const auto put = [&scenes] (const char* folder, const juce::String& text)
    { ASSERT_TRUE (cameratest::writeBytes (scenes.getChildFile (folder).getChildFile ("scene.json"), text)); };
    put ("b", R"({"name": "B", "hotkey": 0})");
    put ("a", R"({"name": "A", "hotkey": 2})");
    put ("c", R"({"name": "C", "hotkey": 1})");
    put ("n10", R"({"name": "scene 10"})");
    put ("n9", R"({"name": "Scene 9"})");
    put (".hidden", R"({"name": "Hidden", "hotkey": 3})");
    put ("bad-json", "{\"name\": ");
    put ("too-new", R"({"name": "New", "version": 3})");
    put ("not-object", "[1, 2]");
    // This folder and the next have no scene.json that is a file. They do not count as scenes at
    // all, so they are missing from the skipped list too.
    ASSERT_TRUE (scenes.getChildFile ("no-file").createDirectory().wasOk());
    ASSERT_TRUE (scenes.getChildFile ("folder-file/scene.json").createDirectory().wasOk());
    ASSERT_TRUE (cameratest::writeBytes (scenes.getChildFile ("loose.json"), "{}"));

    juce::Array<juce::File> skipped;
    const auto list = scenestore::loadAll (scratch.folder, &skipped);
    juce::StringArray names, ids;
    for (const auto& s : list)
    {
        names.add (s.name);
        ids.add (s.id);
    }
    // Scenes with a hotkey come first, by its number: C has 1, A has 2, Hidden has 3. Those with 0
    // or none follow by name, ignoring case and comparing digits as numbers, which puts "Scene 9"
    // before "scene 10".
    EXPECT_EQ (names.joinIntoString ("|"), "C|A|Hidden|B|Scene 9|scene 10");
    // No id in the files: the folder's name, unless that is no id of ours.
    ASSERT_EQ (ids.size(), 6);
    // Index 2 is the scene from ".hidden", whose folder name cannot serve as an id. Its new id
    // differs from run to run, so the length is checked and a fixed word put in its place for the
    // comparison below.
    EXPECT_EQ (ids[2].length(), 36);
    ids.set (2, "fresh");
    EXPECT_EQ (ids.joinIntoString ("|"), "c|a|fresh|b|n9|n10");
    juce::StringArray skippedNames;
    for (const auto& f : skipped)
        skippedNames.add (f.getFileName());
    skippedNames.sort (false);
    // The list holds the scene folders and not the files in them. It is sorted first, so the test
    // does not depend on the order in which folders are visited.
    EXPECT_EQ (skippedNames.joinIntoString ("|"), "bad-json|not-object|too-new");

    zorvatest::ScratchFolder none;
    // With no Scenes folder the result is an empty list, and the second argument may be left out.
    EXPECT_TRUE (scenestore::loadAll (none.folder).empty());
}

TEST (SceneFiles, IdsReadFromFilesNeverReachAnotherFolder)
{
    zorvatest::ScratchFolder scratch;
    const auto scenes = scratch.folder.getChildFile ("Scenes");
    // The scene's name is set to its folder's name, so each result can be traced back to its
    // folder whatever id it was given.
    const auto put = [&scenes] (const char* folder, const char* id)
    {
        // Built as a path: getChildFile ("~") would be the home folder.
        ASSERT_TRUE (cameratest::writeBytes (juce::File (scenes.getFullPathName() + "/" + folder).getChildFile ("scene.json"),
                                             juce::String ("{\"name\": \"") + folder + "\", \"id\": \"" + id + "\"}"));
    };
    put ("dots", "..");
    put ("slash", "../../elsewhere");
    put ("colon", "c:x");
    put ("home", "home");          // its own folder's name
    put ("copy", "home");          // a copied folder: the name is taken
    put ("moved", "old-place");    // no folder of that name: kept, saves go there
    put ("twin", "old-place");     // taken by the one before it
    put ("points-at", "other");    // names another folder (one without a scene)
    put ("tilde", "~");            // the home folder, to JUCE
    put ("tilde-user", "~root");
    put ("spaced", "a b");
    put ("long", juce::String::repeatedString ("a", 65).toRawUTF8());
    put ("~", "~");                // neither the id nor the folder's name is one of ours
    ASSERT_TRUE (scenes.getChildFile ("other").createDirectory().wasOk());

    std::map<juce::String, juce::String> idOf;
    for (const auto& s : scenestore::loadAll (scratch.folder))
        idOf[s.name] = s.id;
    // Indexing the map adds an empty entry if the scene was not loaded, so a missing "~" fails
    // here with length 0.
    ASSERT_EQ (idOf["~"].length(), 36);
    EXPECT_TRUE (scenefile::isSafeId (idOf["~"]));
    idOf["~"] = "fresh";
    // An id from a file is used if it is well formed and does not belong to another folder;
    // otherwise the scene takes its own folder's name. "copy" loses "home" although it comes first
    // by name, because a folder of that name exists. Comparing whole maps also catches a scene too
    // many or too few.
    const std::map<juce::String, juce::String> expected {
        { "dots", "dots" }, { "slash", "slash" }, { "colon", "colon" }, { "home", "home" }, { "copy", "copy" },
        { "moved", "old-place" }, { "twin", "twin" }, { "points-at", "points-at" }, { "tilde", "tilde" },
        { "tilde-user", "tilde-user" }, { "spaced", "spaced" }, { "long", "long" }, { "~", "fresh" } };
    EXPECT_EQ (idOf, expected);

    // Saving each scene again touches only its own folder (or the one it was moved from).
    for (auto s : scenestore::loadAll (scratch.folder))
        ASSERT_TRUE (scenestore::save (s, scratch.folder).wasOk());
    EXPECT_TRUE (scratch.folder.getChildFile ("Scenes").isDirectory());
    EXPECT_FALSE (scratch.folder.getParentDirectory().getChildFile ("elsewhere").exists());
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scene.json").exists());
    // "old-place" now exists as well; the scene of the "~" folder was moved to the folder
    // of its new id as it was read, and saved there.
    EXPECT_EQ (scenestore::loadAll (scratch.folder).size(), 14u);
}

// A scene folder that a person named, or copied under a name that is no id, is given its
// record's id once, by moving it to the folder that id names: every later load finds the
// same id, saves write that one folder, and a delete (of the folder the id names) leaves
// no copy behind.
TEST (SceneFiles, AFolderNamedByAPersonGetsItsIdOnce)
{
    struct Case
    {
        const char* folder;
        const char* idInFile;   // nullptr: none
    };
    // The four ways to need a move: a folder name that is no id with no id in the file, the same
    // with a usable id ("b0b", which must be kept), with an id that is no good, and a name that
    // JUCE would take for the home folder.
    const Case cases[] = { { "My scene", nullptr }, { "Copy of scene", "b0b" }, { ".hidden", "~" }, { "~", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        zorvatest::ScratchFolder scratch;
        const auto scenes = scratch.folder.getChildFile ("Scenes");
        const juce::String json = juce::String ("{\"name\": \"Mine\"") + (c.idInFile != nullptr ? juce::String (", \"id\": \"") + c.idInFile + "\"" : juce::String()) + "}";
        // Built as a path: getChildFile ("~") would be the home folder.
        ASSERT_TRUE (cameratest::writeBytes (juce::File (scenes.getFullPathName() + "/" + c.folder).getChildFile ("scene.json"), json));
        // A second file beside the scene, to show that the whole folder is moved and not just
        // scene.json written anew elsewhere.
        ASSERT_TRUE (cameratest::writeBytes (juce::File (scenes.getFullPathName() + "/" + c.folder).getChildFile ("mask.png"), "picture"));

        const auto first = scenestore::loadAll (scratch.folder);
        ASSERT_EQ (first.size(), 1u);
        const auto id = first[0].id;
        EXPECT_TRUE (scenefile::isSafeId (id));
        if (c.idInFile != nullptr && scenefile::isSafeId (c.idInFile))
        {
            EXPECT_EQ (id, c.idInFile) << "a usable id of the file is kept";
        }
        const auto own = scenes.getChildFile (id);
        EXPECT_TRUE (own.getChildFile ("scene.json").existsAsFile());
        EXPECT_EQ (own.getChildFile ("mask.png").loadFileAsString(), "picture") << "the folder moved whole";
        EXPECT_FALSE (juce::File (scenes.getFullPathName() + "/" + c.folder).exists());

        // Loads and saves in turn, with a new name each time. If loading gave out another id on
        // any round, the save would make a second folder; the name "Mine 2" read at the end shows
        // that the last save reached the folder being loaded.
        for (int round = 0; round < 3; ++round)
        {
            auto again = scenestore::loadAll (scratch.folder);
            ASSERT_EQ (again.size(), 1u);
            EXPECT_EQ (again[0].id, id);
            again[0].name = "Mine " + juce::String (round);
            ASSERT_TRUE (scenestore::save (again[0], scratch.folder).wasOk());
        }
        EXPECT_EQ (scenes.findChildFiles (juce::File::findDirectories, false, "*").size(), 1) << "saves wrote one folder";
        EXPECT_EQ (scenestore::loadAll (scratch.folder)[0].name, "Mine 2");

        ASSERT_TRUE (paths::childNamed (scenes, id).deleteRecursively());
        EXPECT_TRUE (scenestore::loadAll (scratch.folder).empty()) << "deleted, nothing comes back";
    }
}

TEST (SceneFiles, CameraFolderFollowsTheVariable)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A data folder of the test's own: the tests before it may have made the home's
    // camera folder, and this one checks that naming it makes nothing.
    zorvatest::ScratchFolder data;
    zorvatest::ScopedVariable dataHome ("XDG_DATA_HOME");
    // Has to be set before the table below is built, because its expected paths are taken from
    // paths::dataFolder() at that moment.
    dataHome.set (data.folder.getFullPathName());
    zorvatest::ScopedVariable variable ("ZORVA_CAMERA_DATA");
    // An absolute path is used as it is, and a leading "~" stands for the home folder. A relative
    // path would depend on where the program was started, so it is ignored, like an empty value,
    // in favour of the Camera folder in the data folder.
    const struct
    {
        const char* value;
        juce::File expected;
    } cases[] = {
        { "/srv/camera", juce::File ("/srv/camera") },
        { "~/cam/data", home.getChildFile ("cam/data") },
        { "~", home },
        { "relative/path", paths::dataFolder().getChildFile ("Camera") },
        { "", paths::dataFolder().getChildFile ("Camera") },
    };
    for (const auto& c : cases)
    {
        variable.set (c.value);
        EXPECT_EQ (scenestore::cameraFolder(), c.expected) << c.value;
    }
    ::unsetenv ("ZORVA_CAMERA_DATA");
    // A variable that is not set differs from an empty one, since getenv gives null for the first,
    // but the answer must be the same.
    EXPECT_EQ (scenestore::cameraFolder(), paths::dataFolder().getChildFile ("Camera"));
    EXPECT_FALSE (scenestore::cameraFolder().exists());
}
