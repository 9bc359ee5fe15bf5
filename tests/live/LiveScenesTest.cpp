// The live context's start (the first scene, the active scene, files it cannot read),
// its scenes (duplicating, activating, renaming, deleting, hot keys on disk) and its
// camera setups (linking, syncing, the camera they switch to), and that ids and file
// names from scene files never lead outside their folders.
#include "LiveRig.h"
#include "camera/CameraSetups.h"
#include "presets/StoreFiles.h"

using livetest::LiveRig;

namespace
{
// The three fixtures add nothing to LiveRig. As separate types they give the tests separate suite
// names, so start, scenes and setups can be run on their own.
struct LiveStart : LiveRig {};
struct LiveScenes : LiveRig {};
struct LiveSetups : LiveRig {};

// Joins each scene's name and hot key in the order of the vector, so one array comparison checks
// order, names and keys together. A scene "B" with key 1 gives "B#1".
juce::StringArray namesOf (const std::vector<zvcam::Scene>& scenes)
{
    juce::StringArray names;
    for (const auto& s : scenes)
        names.add (s.name + "#" + juce::String (s.hotkey));
    return names;
}
}

TEST_F (LiveStart, ANewUserGetsOneSavedActiveScene)
{
    make();
    ASSERT_EQ (live->scenes.size(), 1u);
    const auto& first = live->activeScene();
    EXPECT_EQ (first.name, "Scene 1");
    EXPECT_EQ (first.background.assetId, "builtin:rice-field") << "no server in this copy: a painted scene";
    EXPECT_EQ (first.camera.mask.personMode, zvcam::PersonMode::ai) << "the person cut-out from the first scene";
    EXPECT_FALSE (first.id.isEmpty());
    EXPECT_EQ (live->settings.activeScene, first.id);
    // Reads the folder again instead of the live object: the first scene has to be saved by the
    // start itself, with no edit or save call in between.
    const auto onDisk = scenesOnDisk();
    ASSERT_EQ (onDisk.size(), 1u);
    EXPECT_EQ (onDisk[0].id, first.id);
    EXPECT_EQ (onDisk[0].background.assetId, "builtin:rice-field");
    EXPECT_EQ (live->engine->appliedScene().id, first.id);
    EXPECT_FALSE (live->engineRunning) << "the engine waits for the page or an output";
}

// A scene the program named while the interface was Vietnamese reads in English once the
// interface is; names the user gave stay as they are.
TEST_F (LiveStart, ScenesTheProgramNamedReadInTheInterfaceLanguage)
{
    struct Case { const char* stored; const char* shown; };
    // Only the whole pattern of the word, one space and digits is translated, and the number is
    // kept, so 12 stays 12. Other text after the word, text before it, a missing number or a
    // letter behind the number each leave the name as stored.
    const Case cases[] = { { "C\xe1\xba\xa3nh 1", "Scene 1" }, { "C\xe1\xba\xa3nh 12", "Scene 12" }, { "Scene 3", "Scene 3" },
                           { "C\xe1\xba\xa3nh \xc4\x91\xe1\xba\xb9p", "C\xe1\xba\xa3nh \xc4\x91\xe1\xba\xb9p" },
                           { "My C\xe1\xba\xa3nh 2", "My C\xe1\xba\xa3nh 2" }, { "C\xe1\xba\xa3nh ", "C\xe1\xba\xa3nh " },
                           { "C\xe1\xba\xa3nh 2b", "C\xe1\xba\xa3nh 2b" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The bytes go through fromUTF8 because juce::String's plain constructor expects ASCII.
        EXPECT_EQ (zvlive::LiveContext::shownSceneName (juce::String::fromUTF8 (c.stored)), juce::String::fromUTF8 (c.shown));
    }
    // The same rule by way of a scene file: the stored name is already translated in the loaded
    // scene.
    addSceneFile (juce::String::fromUTF8 ("C\xe1\xba\xa3nh 1"), 1);
    make();
    ASSERT_EQ (live->scenes.size(), 1u);
    EXPECT_EQ (live->activeScene().name, "Scene 1");
}

TEST_F (LiveStart, TheStoredActiveSceneWinsAndAnUnknownOneGivesTheFirst)
{
    const auto a = addSceneFile ("A", 1);
    const auto b = addSceneFile ("B", 2);
    // The id of B is found at index 1. "gone" matches no scene, so index 0 is taken.
    for (const auto& [stored, expected] : { std::pair { b.id, 1 }, std::pair { juce::String ("gone"), 0 } })
    {
        SCOPED_TRACE (stored);
        zvlive::LiveSettings s;
        s.activeScene = stored;
        // Written before make(), because the context reads its settings while it starts.
        ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
        make();
        EXPECT_EQ (live->active, expected);
        // The setting is corrected along with the index: after "gone" it holds the id of the first
        // scene, not the unknown one.
        EXPECT_EQ (live->settings.activeScene, live->scenes[(size_t) expected].id);
        // Ends this context before the next pass writes its own live.json.
        live.reset();
    }
}

TEST_F (LiveStart, UnreadableFilesAreKeptAsideAndToldOnceOverThePage)
{
    // Drops whatever earlier tests in this process left unreported, so the toasts counted below
    // come from this test's files.
    juce::ignoreUnused (storefiles::takeUnreported());
    const auto good = addSceneFile ("Good", 1);
    const auto badA = cameraFolder.getChildFile ("Scenes/bad-a/scene.json");
    const auto badB = cameraFolder.getChildFile ("Scenes/bad-b/scene.json");
    const auto newer = cameraFolder.getChildFile ("Scenes/newer/scene.json");
    ASSERT_TRUE (writeText (badA, "{\"name\": \"half"));
    ASSERT_TRUE (writeText (badB, "not json"));
    // Valid JSON that differs from a readable scene by its version number. It must be neither
    // loaded nor treated as damaged.
    ASSERT_TRUE (writeText (newer, "{\"version\": 999, \"id\": \"newer\", \"name\": \"Later\"}"));
    ASSERT_TRUE (writeText (cameraFolder.getChildFile ("live.json"), "{\"camera\": "));

    make();
    ASSERT_EQ (live->scenes.size(), 1u);
    EXPECT_EQ (live->activeScene().id, good.id);
    EXPECT_FALSE (badA.exists());
    EXPECT_FALSE (badB.exists());
    // The kept copy stays in the scene's own folder under a longer name, and there is exactly one
    // of it.
    EXPECT_EQ (badA.getParentDirectory().findChildFiles (juce::File::findFiles, false, "scene.json.bad-*").size(), 1);
    EXPECT_TRUE (newer.existsAsFile()) << "a file of a newer version stays where it is";
    EXPECT_EQ (cameraFolder.findChildFiles (juce::File::findFiles, false, "live.json.bad-*").size(), 1);

    // Time passes without a page. The report has to be held back here, not used up, or the single
    // toast expected below would never come.
    tick (0, 400);
    EXPECT_EQ (toastsTitled ("Saved data could not be read"), 0) << "no page yet to show it";
    live->toastHost = &page;
    live->setPageVisible (true);
    tick (0, 400);
    ASSERT_EQ (toastsTitled ("Saved data could not be read"), 1);
    // One toast covers all three files. The scenes are told apart by their folders, since both
    // files are called scene.json. The assertion above guarantees that find_if has a match to
    // dereference.
    const auto& told = std::find_if (toasts.begin(), toasts.end(), [] (auto& t) { return t.title == "Saved data could not be read"; })->body;
    EXPECT_TRUE (told.contains ("bad-a") && told.contains ("bad-b") && told.contains ("live.json.bad-"));
    // Showing the page a second time must not repeat the message.
    live->setPageVisible (false);
    live->setPageVisible (true);
    tick (0, 400);
    EXPECT_EQ (toastsTitled ("Saved data could not be read"), 1);

    // The next save writes a whole file again; the kept one stays.
    live->saveSettings();
    EXPECT_TRUE (jsontext::isObject (liveJson()));
    EXPECT_EQ (cameraFolder.findChildFiles (juce::File::findFiles, false, "live.json.bad-*").size(), 1);
}

//==============================================================================
TEST_F (LiveScenes, DuplicatingNamesNumbersAndKeysTheCopy)
{
    make();
    live->activeScene().background.assetId = "file:/x.png";
    live->sceneEdited();
    live->saveAsNewScene();
    ASSERT_EQ (live->scenes.size(), 2u);
    EXPECT_EQ (live->active, 1);
    EXPECT_EQ (live->activeScene().name, "Scene 2");
    // The new scene is second in the list and takes the key of that place.
    EXPECT_EQ (live->activeScene().hotkey, 2);
    EXPECT_NE (live->activeScene().id, live->scenes[0].id);
    EXPECT_EQ (live->scenes[0].background.assetId, "file:/x.png") << "the edit was saved before the copy";
    EXPECT_EQ (bodyOf ("Saved as a new scene"), juce::String (juce::CharPointer_UTF8 ("Scene 2 \xc2\xb7 key 2")));

    // The loop stops at ten scenes and the call after it makes the eleventh. That one is still
    // named by its number but gets hot key 0, which means no key, and its toast leaves out the key
    // part.
    while (live->scenes.size() < 10)
        live->saveAsNewScene();
    live->saveAsNewScene();
    EXPECT_EQ (live->activeScene().name, "Scene 11");
    EXPECT_EQ (live->activeScene().hotkey, 0);
    EXPECT_EQ (bodyOf ("Saved as a new scene"), "Scene 11");
    EXPECT_EQ (scenesOnDisk().size(), 11u);
    EXPECT_EQ (liveJson()["activeScene"].toString(), live->activeScene().id);
}

TEST_F (LiveScenes, DeletingKeepsAValidActiveSceneAndRenumbersTheKeys)
{
    addSceneFile ("A", 1);
    addSceneFile ("B", 2);
    addSceneFile ("C", 3);
    make();
    ASSERT_EQ (live->scenes.size(), 3u);

    // The first of three while the third is active: the third moves to index 1.
    live->activate (2);
    // The id is noted before the deletion because the index shifts: with 2 active and 0 removed,
    // the same scene sits at 1.
    const auto third = live->activeScene().id;
    live->deleteScene (0);
    EXPECT_EQ (live->active, 1);
    EXPECT_EQ (live->activeScene().id, third);
    // The keys close the gap, B going from 2 to 1 and C from 3 to 2, and the new numbers are on
    // disk as well as in memory.
    EXPECT_EQ (namesOf (scenesOnDisk()), juce::StringArray ({ "B#1", "C#2" }));
    EXPECT_EQ (liveJson()["activeScene"].toString(), third);

    // The active last scene: the new last one becomes active. The only scene stays.
    live->deleteScene (1);
    EXPECT_EQ (live->active, 0);
    EXPECT_EQ (live->activeScene().name, "B");
    // Three calls that must change nothing: the only scene left, a negative index and one past the
    // end.
    live->deleteScene (0);
    live->deleteScene (-1);
    live->deleteScene (5);
    EXPECT_EQ (live->scenes.size(), 1u);
    EXPECT_EQ (namesOf (scenesOnDisk()), juce::StringArray ({ "B#1" }));
}

TEST_F (LiveScenes, ActivatingSavesTheOldSceneAndRenamingTrims)
{
    addSceneFile ("A", 1);
    addSceneFile ("B", 2);
    make();
    // This edit exists only in memory until activate() runs. Switching has to write the old scene
    // first, which the zoom read from disk below confirms.
    live->activeScene().background.zoom = 2.0f;
    live->sceneEdited();
    // A background still pending for the old scene must not outlive the switch.
    live->pendingBackground = "bg.pending";
    live->activate (1);
    EXPECT_FALSE (live->sceneDirty);
    EXPECT_EQ (scenesOnDisk()[0].background.zoom, 2.0f);
    EXPECT_TRUE (live->pendingBackground.isEmpty());
    EXPECT_EQ (live->engine->appliedScene().name, "B");
    // The title counts from one, so index 1 gives "Scene 2", while the body carries the scene's
    // own name.
    EXPECT_EQ (bodyOf ("Scene 2"), "B");
    // An unchanged count shows that the active index and an index out of range both return without
    // a message.
    const auto toastCount = toasts.size();
    live->activate (1);   // already active
    live->activate (7);
    EXPECT_EQ (toasts.size(), toastCount);

    // A name that is empty after trimming is refused and the old one stays. Any other name is
    // stored without its outer spaces.
    live->renameScene (0, "   ");
    EXPECT_EQ (live->scenes[0].name, "A");
    live->renameScene (0, "  Night  ");
    EXPECT_EQ (live->scenes[0].name, "Night");
    EXPECT_EQ (scenesOnDisk()[0].name, "Night");
}

TEST_F (LiveScenes, IdsAndReferencesFromFilesStayInsideTheirFolders)
{
    make();
    // A second scene is needed because the only scene cannot be deleted, and the loop below
    // deletes index 1.
    live->saveAsNewScene();
    const auto victim = scratch.folder.getChildFile ("victim");
    // Two folders outside Scenes, each with a file whose survival shows that nothing there was
    // removed.
    ASSERT_TRUE (victim.getChildFile ("keep.txt").create().wasOk());
    const auto outsideCamera = cameraFolder.getChildFile ("Library");
    ASSERT_TRUE (outsideCamera.getChildFile ("keep.txt").create().wasOk());

    // Read as paths from Scenes, "../Library" is the neighbouring folder made above, ".." the
    // camera folder and "." Scenes itself. That is why Scenes is checked too.
    for (const juce::String id : { "../../victim", "../Library", "..", ".", "a/b" })
    {
        SCOPED_TRACE (id);
        live->scenes[1].id = id;
        // Kept so that the scene can be put back after the deletion and the next pass finds one at
        // index 1 again.
        auto copy = live->scenes[1];
        live->deleteScene (1);
        EXPECT_TRUE (victim.getChildFile ("keep.txt").existsAsFile());
        EXPECT_TRUE (outsideCamera.getChildFile ("keep.txt").existsAsFile());
        EXPECT_TRUE (cameraFolder.getChildFile ("Scenes").isDirectory());
        live->scenes.push_back (copy);
    }

    // A reference that is not a plain file name is not followed.
    live->activate (0);
    for (const juce::String reference : { "../../victim/keep.txt", "/etc/passwd", ".hidden" })
    {
        SCOPED_TRACE (reference);
        live->activeScene().camera.reference = reference;
        // A path with parent steps, an absolute path and a name starting with a dot all fall back
        // to reference.jpg in the scene's own folder.
        EXPECT_EQ (live->referenceFile(), live->sceneFolder().getChildFile ("reference.jpg"));
    }
    // The same rule when a reference is stored: the folder part is dropped, a hidden name becomes
    // reference.jpg, and an ordinary name with a space is kept.
    live->referenceCaptured (juce::File ("/somewhere/.hidden"));
    EXPECT_EQ (live->activeScene().camera.reference, "reference.jpg");
    live->referenceCaptured (juce::File ("/somewhere/photo 1.jpg"));
    EXPECT_EQ (live->activeScene().camera.reference, "photo 1.jpg");
    EXPECT_EQ (live->referenceFile(), live->sceneFolder().getChildFile ("photo 1.jpg"));

    // A setup whose id names another folder removes nothing there.
    live->saveAsNewSetup ("Desk");
    for (const juce::String id : { "../Scenes", "..", "../../victim" })
    {
        SCOPED_TRACE (id);
        live->setups[0].id = id;
        live->deleteSetup (0);
        EXPECT_TRUE (victim.getChildFile ("keep.txt").existsAsFile());
        // Two scenes were saved, and "../Scenes" points at their folder, so a lower count would
        // mean the deletion had reached it.
        EXPECT_EQ (scenesOnDisk().size(), 2u);
        // Gives the next pass a setup to delete.
        live->saveAsNewSetup ("Desk");
    }
}

//==============================================================================
TEST_F (LiveSetups, NamesSavingAndTheCameraTheyRemember)
{
    make();
    EXPECT_EQ (live->nextSetupName(), "Camera setup 1");

    live->settings.camera = "cam-b";
    permission = 1;   // refused: the setup remembers no camera
    live->saveAsNewSetup ("  Desk  ");
    ASSERT_EQ (live->setups.size(), 1u);
    EXPECT_EQ (live->setups[0].name, "Desk");
    EXPECT_EQ (live->setups[0].deviceUid, "");
    // Saving a setup also links the active scene to it.
    EXPECT_EQ (live->activeScene().camera.setup, live->setups[0].id);
    EXPECT_EQ (bodyOf ("Camera setup saved"), "Desk");

    permission = 0;
    live->saveAsNewSetup ("Sofa");
    // Looked up by name, so the test does not depend on where the list puts a new setup.
    const auto sofa = std::find_if (live->setups.begin(), live->setups.end(), [] (auto& s) { return s.name == "Sofa"; });
    ASSERT_NE (sofa, live->setups.end());
    EXPECT_EQ (sofa->deviceUid, "cam-b");
    live->saveAsNewSetup ("   ");
    EXPECT_EQ (live->setups.size(), 2u);

    // With "3" and "2" in use the next number is 4. Counting the two setups would suggest 3, which
    // is taken, and the free 1 is not filled in.
    live->renameSetup (0, "Camera setup 3");
    live->renameSetup (1, "Camera setup 2");
    EXPECT_EQ (live->nextSetupName(), "Camera setup 4");
}

TEST_F (LiveSetups, ApplyingCopiesTheCameraPartAndSwitchesOnlyToAConnectedCamera)
{
    make();
    // The order matters: the first pass switches to "cam-a", and the second expects that camera to
    // stay because "unplugged" is not connected.
    for (const auto& [device, expectedCamera] : { std::pair { "cam-a", "cam-a" }, std::pair { "unplugged", "cam-a" } })
    {
        SCOPED_TRACE (device);
        zvcam::setups::CameraSetup setup;
        setup.name = device;
        setup.deviceUid = device;
        setup.mask.feather = 33.0f;
        setup.chroma.enabled = true;
        // The setup is stored straight in the folder, so the context knows nothing of it until
        // reloadSetups().
        ASSERT_TRUE (zvcam::setups::save (setup, cameraFolder).wasOk());
        live->reloadSetups();
        // Turns the id into the index applySetup() takes. On the second pass the list holds two
        // setups.
        const auto n = (int) (std::find_if (live->setups.begin(), live->setups.end(), [&] (auto& s) { return s.id == setup.id; })
                              - live->setups.begin());
        live->applySetup (n);
        EXPECT_EQ (live->settings.camera, expectedCamera);
        EXPECT_EQ (live->activeScene().camera.setup, setup.id);
        EXPECT_EQ (live->activeScene().camera.mask.feather, 33.0f);
        EXPECT_TRUE (live->activeScene().camera.chroma.enabled);
        EXPECT_TRUE (live->settings.maskDone);
        EXPECT_EQ (scenesOnDisk()[0].camera.setup, setup.id);
        // The unplugged case gets the same message: everything but the camera switch is still
        // applied.
        EXPECT_EQ (bodyOf ("Camera setup in use"), device);
    }
}

TEST_F (LiveSetups, AMaskEditOfALinkedSceneReachesTheSetupAndItsOtherScenes)
{
    make();
    live->saveAsNewSetup ("Shared");
    const auto setupId = live->activeScene().camera.setup;
    live->saveAsNewScene();   // linked too
    live->saveAsNewScene();
    live->unlinkSetup();      // the third keeps its copy only
    EXPECT_TRUE (live->activeScene().camera.setup.isEmpty());

    live->activate (0);
    live->activeScene().camera.mask.invert = true;
    live->activeScene().camera.mask.expand = 12.0f;
    live->sceneEdited();
    // Moves the test clock forward so that the delayed save falls due, then waits for it to run.
    // The checks below read files, so they have to come after sceneDirty clears.
    livetest::clockMs() += 900;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! live->sceneDirty; }, 20000));

    const auto onDisk = scenesOnDisk();
    ASSERT_EQ (onDisk.size(), 3u);
    // Scene 1 was not active during the edit, yet its file has the new mask, because it shares the
    // setup.
    EXPECT_TRUE (onDisk[1].camera.mask.invert);
    EXPECT_EQ (onDisk[1].camera.mask.expand, 12.0f);
    EXPECT_EQ (onDisk[1].camera.setup, setupId);
    EXPECT_FALSE (onDisk[2].camera.mask.invert) << "an unlinked scene keeps what it had";
    const auto stored = zvcam::setups::loadAll (cameraFolder);
    // Still one setup: the edit updates the stored one instead of adding another.
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_TRUE (stored[0].mask.invert);

    // Deleting the setup unlinks its scenes and keeps their camera part.
    live->deleteSetup (0);
    EXPECT_TRUE (live->setups.empty());
    for (const auto& s : scenesOnDisk())
        EXPECT_TRUE (s.camera.setup.isEmpty());
    EXPECT_TRUE (scenesOnDisk()[1].camera.mask.invert);
}
