// The live context's scenes and camera setups: which scene is active, how edits reach
// the engine and the disk, and how the camera part of a scene is shared with setups.
#include "live/LiveContext.h"
#include "camera/SceneStore.h"
#include "core/Paths.h"
#include "live/LivePlatform.h"
#include "ui/UiClock.h"
#include "core/PictureFile.h"

namespace zvlive
{
namespace
{
// Indexes 0 to 8 give keys 1 to 9; from the tenth scene on the result is 0, no key.
int hotkeyFor (int index) { return index < 9 ? index + 1 : 0; }

// The part of a scene a camera setup shares: mask, person cut-out and green-screen key.
void copyCameraPart (const zvcam::setups::CameraSetup& from, zvcam::Scene& to)
{
    to.camera.mask = from.mask;
    to.camera.chroma = from.chroma;
}

void copyCameraPart (const zvcam::Scene& from, zvcam::setups::CameraSetup& to)
{
    to.mask = from.camera.mask;
    to.chroma = from.camera.chroma;
}

// The child of the folder that the name names, or nothing when the name is not a plain
// file or folder name there (empty, ".", "..", "~", a separator, a leading dot).
juce::File plainChild (const juce::File& folder, const juce::String& name) { return paths::childNamed (folder, name); }
}

// The common end of a scene edit: the engine sees the change at once, while the disk waits for the
// timer, which saves after a pause in editing. Callers change activeScene() first and then call
// this.
void LiveContext::markEdited()
{
    engine->setScene (activeScene());
    updateStageKeys();
    sceneDirty = true;
    lastEditMs = (juce::int64) uiclock::nowMs();
    sendChangeMessage();
}

void LiveContext::sceneEdited()
{
    markEdited();
}

void LiveContext::saveScene()
{
    // This comes before the write because it can clear a link to a setup that no longer exists,
    // and the file should hold the cleaned link.
    syncSetupFromScene();
    auto& scene = activeScene();
    scene.hotkey = hotkeyFor (active);
    if (const auto result = zvcam::scenestore::save (scene, folder); result.failed())
        toast (StudioToast::Type::warning, TRANS ("Could not save the scene"), result.getErrorMessage());
    settings.activeScene = scene.id;
    saveSettings();
    // Cleared after a failed write too, so the timer does not repeat the warning on each tick; the
    // next edit sets it again.
    sceneDirty = false;
}

void LiveContext::saveAsNewScene()
{
    // Unsaved edits are written to the old scene first, because saveScene works on the active one
    // and that changes below.
    if (sceneDirty)
        saveScene();
    auto copy = activeScene();
    // The copy gives up its id and loaded text, so it does not stand for the original's folder.
    // The name counts from the list before the copy joins it: three scenes give "Scene 4".
    copy.id = {};
    copy.loadedJson = juce::var();
    copy.name = TRANS ("Scene") + " " + juce::String ((int) scenes.size() + 1);
    scenes.push_back (copy);
    active = (int) scenes.size() - 1;
    saveScene();
    sendChangeMessage();

    auto body = activeScene().name;
    // Index 8 is the last scene with a number key, 9; later ones are announced by name alone.
    if (active <= 8)
        body << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << TRANS ("key") << " " << juce::String (active + 1);
    toast (StudioToast::Type::info, TRANS ("Saved as a new scene"), body);
}

void LiveContext::activate (int n)
{
    if (n < 0 || n >= (int) scenes.size() || n == active)
        return;
    // Has to happen before active changes: afterwards saveScene would write the new scene and
    // clear the dirty flag, and the edits of the old one would stay unwritten.
    if (sceneDirty)
        saveScene();
    active = n;
    settings.activeScene = activeScene().id;
    saveSettings();
    pendingBackground = {};
    requestVariants();
    engine->setScene (activeScene());
    updateStageKeys();
    if (settings.captureWindow)
        applyOutputs();
    sendChangeMessage();
    toast (StudioToast::Type::info, TRANS ("Scene") + " " + juce::String (n + 1), activeScene().name);
}

void LiveContext::renameScene (int n, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (n < 0 || n >= (int) scenes.size() || trimmed.isEmpty())
        return;
    scenes[(size_t) n].name = trimmed;
    // The active scene takes the full path, which also writes its pending edits and its setup;
    // another scene is written directly.
    if (n == active)
        saveScene();
    else
        juce::ignoreUnused (zvcam::scenestore::save (scenes[(size_t) n], folder));
    sendChangeMessage();
}

void LiveContext::deleteScene (int n)
{
    // The last scene cannot be deleted, since activeScene() needs one to return.
    if (scenes.size() < 2 || n < 0 || n >= (int) scenes.size())
        return;
    // Only a folder directly inside "Scenes" is removed, whatever the id holds.
    if (const auto sceneDir = plainChild (folder.getChildFile ("Scenes"), scenes[(size_t) n].id);
        sceneDir != juce::File() && sceneDir.isDirectory() && ! sceneDir.isSymbolicLink())
        sceneDir.deleteRecursively (false);
    else if (sceneDir.isSymbolicLink())
        sceneDir.deleteFile();

    scenes.erase (scenes.begin() + n);
    // Keeps the same scene active where possible. With active 2, deleting 0 gives active 1, the
    // same scene one place down. Deleting the active scene 1 of three leaves 1, now the following
    // scene; deleting the active last one, 2, steps back to 1.
    if (n < active || active >= (int) scenes.size())
        active = juce::jmax (0, active - 1);

    // Nothing pending is lost here: the loop writes all remaining scenes from memory. They are all
    // written because the places behind the gap move up and their keys with them, so the scene
    // with key 3 gets key 2.
    sceneDirty = false;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        scenes[i].hotkey = hotkeyFor ((int) i);
        juce::ignoreUnused (zvcam::scenestore::save (scenes[i], folder));
    }
    settings.activeScene = activeScene().id;
    saveSettings();
    pendingBackground = {};
    requestVariants();
    engine->setScene (activeScene());
    sendChangeMessage();
}

juce::File LiveContext::sceneFolder() const
{
    const auto scenesDir = folder.getChildFile ("Scenes");
    const auto child = plainChild (scenesDir, activeScene().id);
    // A scene not yet saved has no folder of its own; its files wait in "Scenes".
    return child != juce::File() ? child : scenesDir;
}

//==============================================================================
void LiveContext::reloadSetups()
{
    // Replaces the whole list, so references and iterators into setups do not survive a call.
    setups = zvcam::setups::loadAll (folder);
}

// Carries camera edits of the active scene into its setup and from there to the other scenes using
// it. If scenes A and B share a setup and the mask changes in A, saving A writes the setup and
// then B. The active scene is skipped in the loop because saveScene writes it afterwards.
void LiveContext::syncSetupFromScene()
{
    auto& scene = activeScene();
    if (scene.camera.setup.isEmpty())
        return;
    auto found = std::find_if (setups.begin(), setups.end(), [&] (const auto& s) { return s.id == scene.camera.setup; });
    if (found == setups.end())
    {
        scene.camera.setup = {};
        return;
    }
    // With equal content nothing is written, so an ordinary save does not touch the setup or the
    // other scenes.
    if (zvcam::setups::sameContent (*found, scene))
        return;
    copyCameraPart (scene, *found);
    juce::ignoreUnused (zvcam::setups::save (*found, folder));
    for (size_t i = 0; i < scenes.size(); ++i)
        if ((int) i != active && scenes[i].camera.setup == found->id)
        {
            copyCameraPart (*found, scenes[i]);
            juce::ignoreUnused (zvcam::scenestore::save (scenes[i], folder));
        }
}

void LiveContext::applySetup (int n)
{
    if (n < 0 || n >= (int) setups.size())
        return;
    if (sceneDirty)
        saveScene();
    // Copied after the save above, which may just have put the active scene's edits into this same
    // setup; an earlier copy would bring back the old mask.
    const auto setup = setups[(size_t) n];
    copyCameraPart (setup, activeScene());
    activeScene().camera.setup = setup.id;
    if (! settings.maskDone)
    {
        settings.maskDone = true;
        saveSettings();
    }
    // The camera changes only if the setup names one and it is present now. Otherwise the current
    // choice stays and just the mask and key are taken over.
    if (setup.deviceUid.isNotEmpty() && setup.deviceUid != settings.camera)
    {
        if (cameraList().contains (setup.deviceUid))
        {
            settings.camera = setup.deviceUid;
            settingsEdited();
        }
    }
    markEdited();
    saveScene();
    toast (StudioToast::Type::info, TRANS ("Camera setup in use"), setup.name);
}

void LiveContext::saveAsNewSetup (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return;
    // Pending camera edits go to the setup linked so far, before the link moves to the new one.
    // The reference path is also looked up now, because referenceFile() follows the link.
    syncSetupFromScene();
    const auto reference = referenceFile();

    auto setup = zvcam::setups::fromScene (activeScene(), trimmed);
    // Left empty without camera permission or with no camera chosen; applySetup then leaves the
    // camera as it is.
    setup.deviceUid = (permission() == 0 && settings.camera != "none") ? settings.camera : juce::String();
    if (const auto result = zvcam::setups::save (setup, folder); result.failed())
    {
        toast (StudioToast::Type::warning, TRANS ("Could not save the camera setup"), result.getErrorMessage());
        return;
    }
    if (platform::isRegularFile (reference))
    {
        const auto target = folder.getChildFile ("Setups").getChildFile (setup.id).getChildFile ("reference.jpg");
        if (reference.copyFileTo (target))
        {
            // The name is recorded, with a second save, only once the copy has succeeded, so the
            // setup does not point to a picture that is not there.
            setup.reference = "reference.jpg";
            juce::ignoreUnused (zvcam::setups::save (setup, folder));
        }
    }
    activeScene().camera.setup = setup.id;
    // Has to come before saveScene: the sync in there looks the linked id up in setups, and would
    // clear the new link if the list did not hold it yet.
    reloadSetups();
    saveScene();
    sendChangeMessage();
    toast (StudioToast::Type::info, TRANS ("Camera setup saved"), setup.name);
}

void LiveContext::renameSetup (int n, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (n < 0 || n >= (int) setups.size() || trimmed.isEmpty())
        return;
    setups[(size_t) n].name = trimmed;
    juce::ignoreUnused (zvcam::setups::save (setups[(size_t) n], folder));
    reloadSetups();
    sendChangeMessage();
}

void LiveContext::deleteSetup (int n)
{
    if (n < 0 || n >= (int) setups.size())
        return;
    // A copy, as the id is still needed for the cached photo and the scenes after the folder has
    // gone.
    const auto id = setups[(size_t) n].id;
    // The store removes only "Setups/<id>" and refuses ids that lead elsewhere.
    if (plainChild (folder.getChildFile ("Setups"), id) != juce::File())
        juce::ignoreUnused (zvcam::setups::remove (id, folder));
    referencePhotos.erase (id);
    for (auto& scene : scenes)
        if (scene.camera.setup == id)
        {
            // The scene keeps its picture: mask and key were copied into it when the setup was
            // applied, so only the link is dropped.
            scene.camera.setup = {};
            juce::ignoreUnused (zvcam::scenestore::save (scene, folder));
        }
    reloadSetups();
    sendChangeMessage();
}

void LiveContext::unlinkSetup()
{
    auto& scene = activeScene();
    if (scene.camera.setup.isEmpty())
        return;
    // Looked up while the link still stands; once it is cleared, referenceFile() would lead to the
    // scene's own folder. The photo is then copied there, and if that fails the scene keeps the
    // reference name it had.
    const auto reference = referenceFile();
    scene.camera.setup = {};
    if (platform::isRegularFile (reference))
    {
        const auto dir = sceneFolder();
        if (dir.createDirectory().wasOk() && reference.copyFileTo (dir.getChildFile ("reference.jpg")))
            scene.camera.reference = "reference.jpg";
    }
    markEdited();
    saveScene();
}

juce::String LiveContext::nextSetupName() const
{
    // Starts one above the count and climbs past names in use. With "Camera setup 1" and "Camera
    // setup 3" it tries 3, finds it taken and returns 4.
    for (int number = (int) setups.size() + 1;; ++number)
    {
        const auto candidate = TRANS ("Camera setup") + " " + juce::String (number);
        if (std::none_of (setups.begin(), setups.end(), [&] (const auto& s) { return s.name == candidate; }))
            return candidate;
    }
}

// Looks first in the folder of the linked setup, then for the name the scene records, and last for
// "reference.jpg" beside the scene. The file need not exist; callers test for that.
juce::File LiveContext::referenceFile() const
{
    const auto& scene = activeScene();
    const auto setupsDir = folder.getChildFile ("Setups");
    for (const auto& setup : setups)
        if (setup.id.isNotEmpty() && setup.id == scene.camera.setup)
            if (const auto dir = plainChild (setupsDir, setup.id); dir != juce::File())
                return dir.getChildFile ("reference.jpg");
    // A reference that is not a plain file name of the scene folder is not followed.
    if (const auto own = plainChild (sceneFolder(), scene.camera.reference); own != juce::File())
        return own;
    return sceneFolder().getChildFile ("reference.jpg");
}

void LiveContext::referenceCaptured (const juce::File& photo)
{
    // Only a plain file name is recorded, so that a later write joined to the folder
    // stays inside it.
    const auto name = photo.getFileName();
    const auto plainName = (name.isNotEmpty() && ! name.startsWithChar ('.')) ? name : juce::String ("reference.jpg");
    auto& scene = activeScene();
    const auto linked = std::find_if (setups.begin(), setups.end(),
                                      [&] (const auto& s) { return s.id.isNotEmpty() && s.id == scene.camera.setup; });
    if (linked != setups.end())
    {
        linked->reference = plainName;
        juce::ignoreUnused (zvcam::setups::save (*linked, folder));
        // Drops the cached thumbnail, so setupReference reads the new photo instead of showing the
        // old one.
        referencePhotos.erase (linked->id);
    }
    else
        scene.camera.reference = plainName;
    markEdited();
}

juce::Image LiveContext::setupReference (int n) const
{
    if (n < 0 || n >= (int) setups.size())
        return {};
    const auto& setup = setups[(size_t) n];
    if (const auto found = referencePhotos.find (setup.id); found != referencePhotos.end())
        return found->second;
    juce::Image picture;
    if (const auto dir = plainChild (folder.getChildFile ("Setups"), setup.id); dir != juce::File())
        if (const auto file = plainChild (dir, setup.reference); file != juce::File())
            picture = pictureLater (file, 128).picture;
    // Only a valid picture is cached. An invalid one is returned but asked for again on the next
    // call, so a photo that becomes readable later still appears.
    if (picture.isValid())
        referencePhotos[setup.id] = picture;
    return picture;
}
}
