// The live context's construction and destruction, its settings and the notices of
// files that could not be read.
#include "live/LiveContext.h"
#include "camera/CameraEngineImpl.h"
#include "camera/SceneStore.h"
#include "camera/linux/CaptureMac.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "live/BuiltinScenes.h"
#include "live/LivePlatform.h"
#include "live/ThumbQueue.h"
#include "pads/GlobalHotkeys.h"
#include "presets/StoreFiles.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
juce::String LiveContext::shownSceneName (const juce::String& name)
{
    const auto word = name.upToLastOccurrenceOf (" ", false, false);
    const auto number = name.fromLastOccurrenceOf (" ", false, false);
    if (number.isEmpty() || number.length() > 6 || ! number.containsOnly ("0123456789"))
        return name;
    if (word != "Scene" && word != juce::String (juce::CharPointer_UTF8 ("C\xe1\xba\xa3nh")))
        return name;
    return TRANS ("Scene") + " " + number;
}

LiveContext::LiveContext (std::unique_ptr<LiveHost> h, ModernLookAndFeel& laf, Seams s)
    : host (std::move (h)), lookAndFeel (laf), seams (std::move (s))
{
    folder = seams.cameraFolder != juce::File() ? seams.cameraFolder : zvcam::scenestore::cameraFolder();
    library = std::make_unique<zvcam::CameraLibrary> (folder.getChildFile ("Library"), host->apiBase());
    // The AI marker is known before the engine reads its abilities (which loads the model).
    auto engineSeams = seams.engine;
    if (engineSeams.personGuard == juce::File())
        engineSeams.personGuard = folder.getChildFile ("ai-running.marker");
    engine = std::make_unique<zvcam::CameraEngine> (host->audioLink(), engineSeams);
    thumbPool = std::make_unique<ThumbQueue> ("Live thumbs");
    pictures = std::make_unique<PictureCache> (*thumbPool, [this] { sendChangeMessage(); });
    alive = std::make_shared<bool> (true);
    build();
}

void LiveContext::build()
{
    // The library's download threads ask for personal addresses with a copy of the
    // base; nothing of the context is touched there.
    library->resolveSignedUrl = [base = host->apiBase()] (const juce::String& id, const juce::String& variant, juce::String& error,
                                                          checkedfetch::Cancel& cancel) {
        return downloadAddress (base, id, variant, error, 10000, &cancel);
    };
    engine->setAssetResolver ([lib = library.get(), eng = engine.get(), cameraFolder = folder] (const juce::String& id) {
        const auto orientation = eng->appliedScene().output.orientation;
        return builtin::isBuiltin (id) ? builtin::fileFor (cameraFolder, id, orientation) : lib->fileFor (id, orientation);
    });
    // A built-in scene's picture is checked (read whole) or painted on the engine's
    // loading thread, before the engine reads it: never where the window paints.
    engine->setAssetPreparer ([] (const juce::File& file) { juce::ignoreUnused (builtin::prepare (file)); });

    juce::File kept;
    settings = LiveSettings::read (settingsFile (folder), &kept);
    if (kept != juce::File())
        keptFiles.add (kept);

    reloadSetups();
    juce::Array<juce::File> skipped;
    scenes = zvcam::scenestore::loadAll (folder, &skipped);
    noteSkippedFiles (skipped);
    // Scenes named by the program in the other language read in this one.
    for (auto& scene : scenes)
        scene.name = shownSceneName (scene.name);

    if (scenes.empty())
    {
        zvcam::Scene first;
        first.name = TRANS ("Scene") + " 1";
        // Without a maker's server the library's rice field never arrives: the painted
        // one shows from the first minute instead.
        first.background.assetId = library->hasServer() ? juce::String ("bg.rice-field") : builtin::firstScene();
        // The person cut-out keeps the singer and hides the room from the first minute.
        // Where it cannot run, the engine keeps no segmenter and the drawn areas are
        // used, with the reason shown beside the mode on the Mask screen.
        first.camera.mask.personMode = zvcam::PersonMode::ai;
        first.hotkey = 1;
        juce::ignoreUnused (zvcam::scenestore::save (first, folder));
        scenes.push_back (std::move (first));
    }

    active = 0;
    for (size_t i = 1; i < scenes.size(); ++i)
        if (scenes[i].id == settings.activeScene)
            active = (int) i;
    settings.activeScene = activeScene().id;

    int tier = -1;
    if (const auto record = settings.benchmarks[machineKey().toRawUTF8()]; jsontext::isObject (record))
        if (! jsontext::toInt (record["tier"], tier))
            tier = -1;
    engine->setTier (juce::jlimit (-1, 2, tier));

    engine->setCameraLocked (settings.cameraLocked);
    engine->setAvSync (settings.avAutomatic, settings.avManualMs);
    // A picture or video of the scene that does not read is left out of it, and named.
    engine->onUnreadableFile = [this] (const juce::File& file) {
        unreadableFiles.addIfNotAlreadyThere (file);
        tellUnreadableFiles();
    };
    engine->setScene (activeScene());

    engine->onVirtualCameraState = [this] {
        cameraState = (int) engine->virtualCameraState();
        sendChangeMessage();
    };

    {
        std::weak_ptr<bool> token = alive;
        auto query = seams.queryVirtualCamera;
        if (! query)
            query = [] (std::function<void (zvcam::VirtualCameraState)> report) {
                zvcam::VirtualCameraInstaller::queryState ([report] (zvcam::VirtualCameraState state, const std::string&) { report (state); });
            };
        auto inApplications = seams.appIsInApplications ? seams.appIsInApplications : [] { return zvcam::VirtualCameraInstaller::appIsInApplications(); };
        query ([this, token, inApplications] (zvcam::VirtualCameraState state) {
            if (token.expired())
                return;
            cameraState = (int) state;
            if (state == zvcam::VirtualCameraState::running && settings.virtualCamera)
            {
                if (inApplications())
                    engine->installExtension();
                else
                {
                    cameraState = (int) zvcam::VirtualCameraState::notInApplications;
                    sendChangeMessage();
                }
            }
            sendChangeMessage();
        });
    }

    library->addChangeListener (this);
    if (library->version < 0 && library->hasServer())
    {
        firstFetch = true;
        library->refreshCatalog();
    }
    else
        library->downloadThumbnails();

    requestVariants();
    updateStageKeys();
    startTimer (250);
}

LiveContext::~LiveContext()
{
    alive.reset();
    stopTimer();
    thumbPool->removeAllJobs (3000);
    stageKeys.reset();
    ambientKey.reset();
    engine->onVirtualCameraState = nullptr;
    engine->onUnreadableFile = nullptr;
    if (sceneDirty)
        saveScene();
    library->removeChangeListener (this);
    engine->shutdown();
}

//==============================================================================
void LiveContext::saveSettings() const
{
    juce::ignoreUnused (settings.write (settingsFile (folder)));
}

void LiveContext::settingsEdited()
{
    engine->setCameraLocked (settings.cameraLocked);
    engine->setAvSync (settings.avAutomatic, settings.avManualMs);
    applyCamera();
    followRunRule();
    applyOutputs();
    saveSettings();
    sendChangeMessage();
}

zvcam::policy::Conditions LiveContext::conditions() const
{
    return zvcam::policy::evaluate (engine->caps(), engine->stats().stageAvailable);
}

juce::String LiveContext::machineKey() const
{
    const auto caps = engine->caps();
    return caps.gpuName + "|" + caps.osLabel;
}

zvcam::Orientation LiveContext::orientation() const
{
    return activeScene().output.orientation;
}

int LiveContext::permission() const
{
    return seams.cameraPermission ? seams.cameraPermission() : zvcam::CaptureMac::permission();
}

juce::StringArray LiveContext::cameraList() const
{
    if (seams.cameraDevices)
        return seams.cameraDevices();
    juce::StringArray ids;
    for (const auto& device : zvcam::CaptureMac::devices())
        ids.add (device.uniqueId);
    return ids;
}

std::vector<std::pair<juce::String, juce::String>> LiveContext::cameraNames() const
{
    std::vector<std::pair<juce::String, juce::String>> names;
    if (seams.cameraDevices)
    {
        for (const auto& id : seams.cameraDevices())
            names.emplace_back (id, id);
        return names;
    }
    // The cameras the engine can open, named as the system names them (a camera the
    // system does not list, such as the synthetic one of the tests, by its id).
    const auto listed = zvcam::CaptureMac::devices();
    for (const auto& id : engine->cameras())
    {
        juce::String name = id;
        for (const auto& device : listed)
            if (device.uniqueId == id)
                name = device.localizedName;
        names.emplace_back (id, name);
    }
    return names;
}

bool LiveContext::mayInstallVirtualCamera() const
{
    return seams.appIsInApplications ? seams.appIsInApplications() : zvcam::VirtualCameraInstaller::appIsInApplications();
}

void LiveContext::requestPermission (std::function<void (bool)> answer)
{
    if (seams.requestCameraPermission)
        seams.requestCameraPermission (std::move (answer));
    else
        zvcam::CaptureMac::requestPermission (std::move (answer));
}

//==============================================================================
void LiveContext::toast (StudioToast::Type type, const juce::String& title, const juce::String& body) const
{
    if (seams.toast)
        seams.toast (type, title, body);
    else
        StudioToast::show (type, title, body, toastMs, toastHost);
}

void LiveContext::noteSkippedFiles (const juce::Array<juce::File>& sceneFolders)
{
    // A scene or setup file that holds no JSON at all is moved aside, so that the next
    // save of a scene with the same id cannot overwrite what is left of it. A file the
    // store refused for another reason (a newer version) stays where it is.
    const auto keepIfNotJson = [this] (const juce::File& file) {
        if (! platform::isRegularFile (file))
            return;
        // A file refused only for now holds JSON as far as anyone can tell: it stays.
        const auto reading = jsontext::readFile (file);
        if (reading.notNow() || jsontext::isObject (reading.value))
            return;
        const auto kept = paths::keepAsideBadFile (file);
        if (kept != juce::File() && kept != file)
            keptFiles.add (kept);
    };
    for (const auto& sceneFolder : sceneFolders)
        keepIfNotJson (sceneFolder.isDirectory() ? sceneFolder.getChildFile ("scene.json") : sceneFolder);

    for (const auto& setupFolder : folder.getChildFile ("Setups").findChildFiles (juce::File::findDirectories, false))
    {
        const auto file = setupFolder.getChildFile ("setup.json");
        if (file.existsAsFile())
            keepIfNotJson (file);
    }
}

void LiveContext::tellUnreadableFiles()
{
    // Told as soon as there is a page to show it on (the first scene is applied before).
    if ((toastHost == nullptr && ! seams.toast) || unreadableFiles.isEmpty())
        return;
    juce::StringArray names;
    for (const auto& file : unreadableFiles)
        names.add (file.getFullPathName());
    unreadableFiles.clear();
    toast (StudioToast::Type::warning, TRANS ("A file of the scene could not be read"),
           TRANS ("The scene is shown without it: %f").replace ("%f", names.joinIntoString (", ")));
}

void LiveContext::tellSkippedFiles()
{
    // Told once per file, over the page, as soon as the page is there to show it; the
    // files other stores kept aside meanwhile join the same notice.
    if (toastHost == nullptr || keptFiles.isEmpty())
        return;
    auto files = keptFiles;
    keptFiles.clear();
    for (const auto& f : storefiles::takeUnreported())
        files.addIfNotAlreadyThere (f);
    toast (StudioToast::Type::warning, TRANS ("Saved data could not be read"), storefiles::keptFilesMessage (files));
}
}
