// Camera setups: the folder list and its order, saving and removing, what is kept of a
// file, and when a scene's camera still matches its setup.
#include <gtest/gtest.h>
#include "CameraTestHelpers.h"
#include "SceneFixtures.h"
#include "camera/CameraSetups.h"
#include "support/TestHome.h"

using namespace zvcam;

namespace
{
void putSetup (const juce::File& camera, const char* folder, const juce::String& text)
{
    ASSERT_TRUE (cameratest::writeBytes (camera.getChildFile ("Setups").getChildFile (folder).getChildFile ("setup.json"), text));
}

juce::StringArray namesOf (const std::vector<setups::CameraSetup>& list)
{
    juce::StringArray names;
    for (const auto& s : list)
        names.add (s.id + ":" + s.name);
    return names;
}
}

TEST (CameraSetups, LoadAllSkipsBadFoldersAndSortsByName)
{
    zorvatest::ScratchFolder scratch;
    const auto& camera = scratch.folder;
    putSetup (camera, "a", R"({"id": "a", "name": "Camera setup 10"})");
    putSetup (camera, "b", R"({"id": "b", "name": "camera setup 2"})");
    ASSERT_TRUE (camera.getChildFile ("Setups/c").createDirectory().wasOk());
    putSetup (camera, "d", "[]");
    putSetup (camera, "e", R"({"id": "e", "name": "E", "version": 2})");
    putSetup (camera, "x1", R"({"name": "Zed"})");
    putSetup (camera, "n", R"({"id": "n"})");
    putSetup (camera, "bad", "{\"name\": ");
    ASSERT_TRUE (camera.getChildFile ("Setups/f/setup.json").createDirectory().wasOk());

    EXPECT_EQ (namesOf (setups::loadAll (camera)).joinIntoString ("|"), "n:|b:camera setup 2|a:Camera setup 10|x1:Zed");
    zorvatest::ScratchFolder none;
    EXPECT_TRUE (setups::loadAll (none.folder).empty());
}

TEST (CameraSetups, RefusalTexts)
{
    const struct
    {
        const char* json;
        const char* error;
        const char* name;   // the setup's name afterwards
    } cases[] = {
        { "[]", "setup is not a JSON object", "before" },
        { R"({"version": 2, "name": "new"})", "setup version is newer than this Zorva Studio", "before" },
        { R"({"version": 1.5, "name": "ok"})", "", "ok" },
        { R"({"camera": 5})", "", "" },
    };
    for (const auto& c : cases)
    {
        setups::CameraSetup setup;
        setup.name = "before";
        EXPECT_EQ (setups::fromVar (jsontext::parseUntrusted (c.json), setup).getErrorMessage(), c.error) << c.json;
        EXPECT_EQ (setup.name, c.name) << c.json;
    }
}

TEST (CameraSetups, ReadsThroughTheSceneReaderAndKeepsTopLevelMembers)
{
    zorvatest::ScratchFolder scratch;
    putSetup (scratch.folder, "s1", camerafixtures::setupText());
    putSetup (scratch.folder, "hostile", R"({"id": "..", "name": "H", "reference": "../../etc/passwd",
        "camera": {"mask": {"feather": 900, "shapes": [{"points": [[0, 0], [1, 1]]}]}, "chroma": {"key": [1, 2]}}})");
    const auto list = setups::loadAll (scratch.folder);
    ASSERT_EQ (list.size(), 2u);
    const auto& desk = list[0];
    EXPECT_EQ (desk.name, "Desk");
    EXPECT_EQ (desk.deviceUid, "usb-cam-1");
    EXPECT_EQ (desk.reference, "reference.jpg");
    ASSERT_EQ (desk.mask.shapes.size(), 1u);
    EXPECT_FLOAT_EQ (desk.mask.feather, 12.0f);
    EXPECT_EQ (desk.mask.personMode, PersonMode::ai);
    EXPECT_EQ (desk.chroma.keyColour.green, 255);

    // A shared file cannot point its id or its reference picture elsewhere, and its
    // values get the scene reader's limits.
    const auto& hostile = list[1];
    EXPECT_EQ (hostile.id, "hostile");
    EXPECT_EQ (hostile.reference, "");
    EXPECT_FLOAT_EQ (hostile.mask.feather, 200.0f);
    EXPECT_TRUE (hostile.mask.shapes.empty());
    EXPECT_EQ (hostile.chroma.keyColour.green, 177);

    // Saving keeps the extra top-level member, replaces "camera" whole.
    auto copy = desk;
    copy.loadedJson.getDynamicObject()->getProperty ("camera").getDynamicObject()->setProperty ("own", 1);
    ASSERT_TRUE (setups::save (copy, scratch.folder).wasOk());
    const auto file = scratch.folder.getChildFile ("Setups/s1/setup.json");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    const auto written = jsontext::parseUntrusted (text);
    EXPECT_EQ (written["note"].toString(), "kept");
    EXPECT_EQ (cameratest::keysOf (written["camera"]).joinIntoString (","), "mask,chroma");
    EXPECT_EQ (cameratest::keysOf (written).joinIntoString (","), "version,id,name,deviceUid,reference,note,camera");

    setups::CameraSetup inMemory;
    inMemory.name = "New";
    EXPECT_EQ (cameratest::keysOf (setups::toVar (inMemory)).joinIntoString (","), "version,id,name,deviceUid,reference,camera");
    EXPECT_EQ (jsontext::write (setups::toVar (inMemory)["camera"]["mask"], jsontext::Layout::compact),
               jsontext::write (scenestore::toVar (Scene())["camera"]["mask"], jsontext::Layout::compact));
}

TEST (CameraSetups, SaveAndRemoveStayInsideTheirFolder)
{
    zorvatest::ScratchFolder scratch;
    setups::CameraSetup setup;
    setup.name = "Desk";
    ASSERT_TRUE (setups::save (setup, scratch.folder).wasOk());
    EXPECT_EQ (setup.id.length(), 36);
    const auto folder = scratch.folder.getChildFile ("Setups").getChildFile (setup.id);
    EXPECT_TRUE (folder.getChildFile ("setup.json").existsAsFile());
    EXPECT_EQ (namesOf (setups::loadAll (scratch.folder)).joinIntoString ("|"), setup.id + ":Desk");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.getChildFile ("keep.txt").replaceWithText ("mine"));
    for (const auto& id : juce::StringArray { "../x", "a/b", "c:d", ".hidden", "a\\b", "", "~", "~root", ".", "..", "/x", "a b",
                                   juce::String::repeatedString ("a", 65) })
    {
        setups::CameraSetup bad;
        bad.id = id;
        if (bad.id.isNotEmpty())
        {
            EXPECT_EQ (setups::save (bad, scratch.folder).getErrorMessage(), "setup id has path characters") << id;
        }
        EXPECT_FALSE (setups::remove (id, scratch.folder)) << id;
        EXPECT_FALSE (home.getChildFile ("setup.json").exists()) << id;
    }
    EXPECT_EQ (home.getChildFile ("keep.txt").loadFileAsString(), "mine");
    EXPECT_EQ (scratch.folder.getChildFile ("Setups").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    ASSERT_TRUE (folder.getChildFile ("reference.jpg").replaceWithText ("jpg"));
    EXPECT_TRUE (setups::remove (setup.id, scratch.folder));
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (setups::remove ("never-there", scratch.folder));

    // A setup folder that is a link: the link goes, what it points at stays.
    zorvatest::ScratchFolder elsewhere;
    const auto precious = elsewhere.folder.getChildFile ("precious.txt");
    ASSERT_TRUE (precious.replaceWithText ("keep me"));
    ASSERT_TRUE (elsewhere.folder.getChildFile ("setup.json").replaceWithText (R"({"name": "Linked"})"));
    const auto link = scratch.folder.getChildFile ("Setups/linked");
    ASSERT_TRUE (elsewhere.folder.createSymbolicLink (link, true));
    EXPECT_EQ (namesOf (setups::loadAll (scratch.folder)).joinIntoString ("|"), "linked:Linked");
    EXPECT_TRUE (setups::remove ("linked", scratch.folder));
    EXPECT_FALSE (link.exists() || link.isSymbolicLink());
    EXPECT_EQ (precious.loadFileAsString(), "keep me");
}

TEST (CameraSetups, SameContentComparesOnlyMaskAndKey)
{
    auto scene = cameratest::sceneFrom (camerafixtures::busySceneText());
    const auto setup = setups::fromScene (scene, "From busy");
    EXPECT_EQ (setup.name, "From busy");
    EXPECT_EQ (setup.deviceUid, "usb-cam-1");
    EXPECT_TRUE (setup.id.isEmpty() && setup.reference.isEmpty() && setup.loadedJson.isVoid());

    const struct
    {
        const char* change;
        std::function<void (Scene&)> apply;
        bool same;
    } cases[] = {
        { "nothing", [] (Scene&) {}, true },
        { "camera moved", [] (Scene& s) { s.camera.x += 0.3f; s.camera.scale = 2.0f; s.camera.rotate = 45.0f; }, true },
        { "recoloured", [] (Scene& s) { s.camera.color.exposure = -0.75f; }, true },
        { "other device", [] (Scene& s) { s.camera.deviceUid = "other"; }, true },
        { "point moved", [] (Scene& s) { s.camera.mask.shapes[0].points[1].x += 0.01f; }, false },
        { "shape added", [] (Scene& s) { s.camera.mask.shapes.push_back ({ false, { { 0, 0 }, { 1, 0 }, { 1, 1 } } }); }, false },
        { "hole made a keep area", [] (Scene& s) { s.camera.mask.shapes[1].subtract = false; }, false },
        { "key colour", [] (Scene& s) { s.camera.chroma.keyColour.red = 11; }, false },
        { "feather", [] (Scene& s) { s.camera.mask.feather = 21.0f; }, false },
        { "person quality", [] (Scene& s) { s.camera.mask.personQuality = PersonQuality::fast; }, false },
    };
    for (const auto& c : cases)
    {
        auto changed = scene;
        c.apply (changed);
        EXPECT_EQ (setups::sameContent (setup, changed), c.same) << c.change;
    }
}
