/*
 * Converts camera setups between JSON and memory and keeps them in folders below "Setups". Mask
 * and chroma pass through the scene store's reader and writer in both directions, so setups and
 * scenes share one format for them. The JSON a setup was read from travels with it in loadedJson
 * and is the base for the next save.
 */
#include "camera/CameraSetups.h"
#include "camera/SceneFileParts.h"
#include "camera/SceneStore.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"

#include <algorithm>
#include <limits>

namespace zvcam::setups
{
using namespace scenefile;

namespace
{
juce::File setupsFolder (const juce::File& cameraFolder) { return cameraFolder.getChildFile ("Setups"); }
}

// Fills a local setup and assigns it at the very end, so the caller's setup is unchanged on
// failure.
juce::Result fromVar (const juce::var& object, CameraSetup& setup)
{
    if (! jsontext::isObject (object))
        return juce::Result::fail ("setup is not a JSON object");
    if (integer (object, "version", 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) >= 2)
        return juce::Result::fail ("setup version is newer than this Zorva Studio");

    // The scene reader reads the camera part, with its defaults and limits.
    auto* cameraOnly = new juce::DynamicObject();
    // The var holds the reference that keeps the new object alive; cameraOnly is just a way to
    // reach it.
    juce::var wrapped (cameraOnly);
    cameraOnly->setProperty ("camera", object["camera"]);
    Scene scene;
    if (const auto read = scenestore::fromVar (wrapped, scene); read.failed())
        return read;

    CameraSetup s;
    // Kept so that toVar can write back top-level properties this code does not know.
    s.loadedJson = deepCopy (object);
    s.id = text (object, "id");
    s.name = text (object, "name");
    s.deviceUid = text (object, "deviceUid");
    // The reference picture is a file of the setup's own folder: a name that could
    // reach elsewhere is not taken.
    s.reference = text (object, "reference");
    if (! paths::isPlainName (s.reference))
        s.reference = {};
    s.mask = std::move (scene.camera.mask);
    s.chroma = scene.camera.chroma;
    setup = std::move (s);
    return juce::Result::ok();
}

juce::var toVar (const CameraSetup& setup)
{
    // Copying a juce::var shares its object, so the properties set below would otherwise change
    // setup.loadedJson too. A setup made by fromScene has no loaded JSON and starts from a new
    // object.
    auto copy = deepCopy (setup.loadedJson);
    juce::var rootVar = jsontext::isObject (copy) ? copy : juce::var (new juce::DynamicObject());
    auto& root = *rootVar.getDynamicObject();
    root.setProperty ("version", 1);
    root.setProperty ("id", setup.id);
    root.setProperty ("name", setup.name);
    root.setProperty ("deviceUid", setup.deviceUid);
    root.setProperty ("reference", setup.reference);

    Scene scene;
    scene.camera.mask = setup.mask;
    scene.camera.chroma = setup.chroma;
    const auto written = scenestore::toVar (scene);
    auto* camera = new juce::DynamicObject();
    juce::var cameraVar (camera);
    camera->setProperty ("mask", written["camera"]["mask"]);
    camera->setProperty ("chroma", written["camera"]["chroma"]);
    // Replaces the whole "camera" object: unlike at the top level, unknown properties inside it
    // are not carried over.
    root.setProperty ("camera", cameraVar);
    return rootVar;
}

std::vector<CameraSetup> loadAll (const juce::File& cameraFolder)
{
    auto list = loadFolders<CameraSetup> (setupsFolder (cameraFolder), "setup.json",
                                          [] (const juce::var& object, CameraSetup& setup) { return fromVar (object, setup).wasOk(); },
                                          nullptr);
    // Natural order without regard to case: "Cam 2" comes before "cam 10".
    std::sort (list.begin(), list.end(),
               [] (const CameraSetup& a, const CameraSetup& b) { return a.name.compareNatural (b.name, false) < 0; });
    return list;
}

// toVar runs only when saveInFolder calls it, so the JSON takes the id that setup holds at that
// moment.
juce::Result save (CameraSetup& setup, const juce::File& cameraFolder)
{
    return saveInFolder (setup.id, setupsFolder (cameraFolder), "setup.json", "setup id has path characters",
                         [&setup] { return toVar (setup); });
}

bool remove (const juce::String& id, const juce::File& cameraFolder)
{
    // Only a folder directly in "Setups" is ever deleted.
    const auto folder = paths::childNamed (setupsFolder (cameraFolder), id);
    if (! isSafeId (id) || folder == juce::File())
        return false;
    // For a link only the link itself is deleted, and the folder it points to keeps its files.
    if (folder.isSymbolicLink())
        return folder.deleteFile();
    return folder.deleteRecursively (false);
}

// The id and the reference picture stay empty, as a scene supplies neither.
CameraSetup fromScene (const Scene& scene, const juce::String& name)
{
    CameraSetup setup;
    setup.name = name;
    setup.deviceUid = scene.camera.deviceUid;
    setup.mask = scene.camera.mask;
    setup.chroma = scene.camera.chroma;
    return setup;
}

// Compares mask and chroma only, in their written form. The copy shares the name, id and device
// with the setup, so a scene that uses another camera can still have the same content.
bool sameContent (const CameraSetup& setup, const Scene& scene)
{
    auto copy = setup;
    copy.mask = scene.camera.mask;
    copy.chroma = scene.camera.chroma;
    return jsontext::write (toVar (setup), jsontext::Layout::singleLine)
           == jsontext::write (toVar (copy), jsontext::Layout::singleLine);
}
}
