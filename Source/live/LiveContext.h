#pragma once
// The Livestream studio's shared state. The page builds it once and owns it; the screens
// and views hold a reference, change the active scene and the settings in place, then
// call sceneEdited or settingsEdited, and refresh on its change messages. It owns the
// camera engine, the scene library, the scenes and camera setups, the settings of
// "live.json", the thumbnail worker and the system-wide hot keys of the studio. Every
// operation runs on the message thread.
#include "camera/CameraEngine.h"
#include "camera/CameraLibrary.h"
#include "camera/CameraPolicy.h"
#include "camera/CameraSetups.h"
#include "camera/Scene.h"
#include "live/LivePageBase.h"
#include "live/LiveHost.h"
#include "live/LiveSettings.h"
#include "live/PictureCache.h"
#include "ui/StudioToast.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class ModernLookAndFeel;
class GlobalHotkeys;

namespace zvlive
{
class ThumbQueue;

// What the context asks of the system, replaceable for tests. Empty members take the
// program's own: CaptureMac for the camera list and permission, VirtualCameraInstaller
// for the virtual camera's state, the program's picture reader, platform::videoThumbnail,
// and StudioToast over the toast host.
struct LiveContextSeams
{
    zvcam::CameraEngineSeams engine;
    std::function<int()> cameraPermission;                                    // 0 granted, 1 refused, 2 not asked
    std::function<void (std::function<void (bool)>)> requestCameraPermission; // answers on the message thread
    std::function<juce::StringArray()> cameraDevices;                         // unique ids of the connected cameras
    std::function<void (std::function<void (zvcam::VirtualCameraState)>)> queryVirtualCamera;
    std::function<bool()> appIsInApplications;
    std::function<juce::Image (const juce::File&)> loadPicture;               // on the thumbnail thread
    std::function<juce::Image (const juce::File&, int)> videoThumbnail;       // on the thumbnail thread
    std::function<void (StudioToast::Type, const juce::String& title, const juce::String& body)> toast;
    juce::File cameraFolder;                                                  // empty: scenestore::cameraFolder()
};

class LiveContext : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Timer
{
public:
    using Seams = LiveContextSeams;

    struct StageLogEntry
    {
        int size = 0;          // as given to stageGift
        juce::String viewer;   // trimmed; may be empty
        juce::String text;     // the translated line
        bool ok = true;        // false only when the gift wanted a seat and none was free
    };

    LiveContext (std::unique_ptr<LiveHost> host, ModernLookAndFeel& lookAndFeel, Seams seams = {});
    ~LiveContext() override;

    //==========================================================================
    // Members: read by the screens; scene and settings fields are changed in place.
    std::unique_ptr<LiveHost> host;
    ModernLookAndFeel& lookAndFeel;
    LiveSettings settings;
    std::function<void (Screen)> openScreen;
    juce::Component* toastHost = nullptr;
    std::unique_ptr<zvcam::CameraLibrary> library;
    std::unique_ptr<zvcam::CameraEngine> engine;
    std::vector<zvcam::Scene> scenes;
    std::vector<zvcam::setups::CameraSetup> setups;
    mutable std::map<juce::String, juce::Image> referencePhotos;   // filled as setupReference reads them
    int active = 0;
    bool sceneDirty = false;
    bool pageVisible = false;
    juce::String pendingBackground;
    juce::int64 lastEditMs = 0;
    std::unique_ptr<ThumbQueue> thumbPool;
    // The thumbnails and the pictures read later, decoded on thumbPool (declared after it,
    // so it goes first).
    std::unique_ptr<PictureCache> pictures;
    bool permissionAsked = false;
    juce::String appliedCamera { juce::String::charToString (1) };
    bool engineRunning = false;
    int cameraState = 0;
    int benchmarkSeen = 0;
    juce::int64 catalogVersionSeen = -2;
    int catalogStatusSeen = 0;
    bool checkRequested = false;
    bool firstFetch = false;
    bool watchBasic = false;
    juce::StringArray knownItems;
    std::shared_ptr<bool> alive;
    std::unique_ptr<GlobalHotkeys> stageKeys;
    bool stageKeysRegistered = false;
    std::array<bool, 3> stageKeyFailed {};
    std::unique_ptr<GlobalHotkeys> ambientKey;
    bool ambientKeyRegistered = false;
    bool ambientKeyFailed = false;
    std::vector<StageLogEntry> stageLog;

    //==========================================================================
    // Settings.
    void saveSettings() const;
    // After a change of "camera", "virtualCamera", "captureWindow", "cameraLocked",
    // "avAutomatic" or "avManualMs": applies, saves and broadcasts.
    void settingsEdited();
    zvcam::policy::Conditions conditions() const;
    juce::File cameraFolder() const { return folder; }

    // The camera platform as the screens ask it (the seams' answers in tests): the cameras
    // the engine can open as (unique id, name) in the system's order (a camera of the
    // seams is named by its id), and whether the virtual camera may be installed from
    // where the program runs.
    std::vector<std::pair<juce::String, juce::String>> cameraNames() const;
    bool mayInstallVirtualCamera() const;

    //==========================================================================
    // Scenes.
    void sceneEdited();
    void saveScene();
    void saveAsNewScene();
    void activate (int n);
    void renameScene (int n, const juce::String& name);
    void deleteScene (int n);
    juce::File sceneFolder() const;

    // Camera setups.
    void reloadSetups();
    void syncSetupFromScene();
    void applySetup (int n);
    void saveAsNewSetup (const juce::String& name);
    void renameSetup (int n, const juce::String& name);
    void deleteSetup (int n);
    void unlinkSetup();
    juce::String nextSetupName() const;
    juce::File referenceFile() const;
    void referenceCaptured (const juce::File& photo);
    // Setup n's reference picture, 128 pixels wide; null until it has been read (off the
    // message thread; a change message tells when), and when it cannot be read.
    juce::Image setupReference (int n) const;
    // A picture of the user's files as a screen shows it: null while it is read on the
    // thumbnail thread (a change message comes when it is done), then the picture, `width`
    // pixels wide (0: as it is). `failed` is set when the file is there but is no picture
    // that reads. Each version of the file (its size and time) is read once.
    using LaterPicture = PictureCache::Picture;
    LaterPicture pictureLater (const juce::File& file, int width) const;

    //==========================================================================
    // Assets and the scene library.
    bool useBackground (const juce::String& id);
    bool addSticker (const juce::String& id, int kind);
    bool addImageFile (const juce::File& file, bool backdrop);
    void addMyMedia (const juce::File& file);
    juce::String assetName (const juce::String& id) const;
    juce::Image thumbnail (const juce::String& id) const;
    void requestVariants();
    void checkLibraryUpdate();
    void downloadBasicPack();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==========================================================================
    // Camera, outputs, stage.
    void setPageVisible (bool visible);
    void applyCamera();
    void askCameraPermission();
    // The camera permission: 0 granted, 1 refused or restricted, 2 not asked yet.
    int cameraPermission() const { return permission(); }
    // The camera access (0 granted, 1 refused, 2 not asked) and a notice over the toast
    // host, through the seams when they are set.
    int permission() const;
    void toast (StudioToast::Type type, const juce::String& title, const juce::String& body) const;
    void setOrientation (zvcam::Orientation orientation);
    void setStageMode (bool on);
    void stageGift (int size, const juce::String& viewer);
    void clearStageGuests();
    void updateStageKeys();
    void timerCallback() override;

    zvcam::Scene& activeScene() { return scenes[(size_t) active]; }
    const zvcam::Scene& activeScene() const { return scenes[(size_t) active]; }

    // The hot-key actions, as a press delivers them.
    void toggleAmbientEffects();

    // A name the program gave a scene ("Scene 2", in Vietnamese "Cảnh 2") in the interface
    // language; any other name as it stands.
    static juce::String shownSceneName (const juce::String& name);

    static constexpr int maxPictureLayers = 15;
    static constexpr int thumbHeight = 216;
    static constexpr int toastMs = 3600;

private:
    void build();
    void markEdited();
    void applyOutputs();
    void startEngine();
    void stopEngine();
    void followRunRule();
    void noteSkippedFiles (const juce::Array<juce::File>& sceneFolders);
    void tellSkippedFiles();
    // The scene's files that were there but did not read, told once each over the page.
    void tellUnreadableFiles();
    // The camera platform: the seams' answers, else the engine's back end.
    juce::StringArray cameraList() const;
    void requestPermission (std::function<void (bool)> answer);
    juce::String machineKey() const;
    zvcam::Orientation orientation() const;
    void updateAmbientKey();

    Seams seams;
    juce::File folder;
    juce::Array<juce::File> keptFiles;   // damaged files moved aside, not yet told
    juce::Array<juce::File> unreadableFiles;   // a scene's damaged pictures and videos, not yet told

    JUCE_DECLARE_NON_COPYABLE (LiveContext)
};

// Asks the maker's server where an item of the scene library may be downloaded:
// POST {"id", "variant"} to apiBase + "/api/v1/camera-library/download". Returns the
// address when the server answers 200 with a "url" that may be fetched (https, or plain
// http to this computer); otherwise empty, with the reason in error. An empty base
// sends nothing. Blocks, for timeoutMs at most (connecting and the whole call, so a
// server that drips its answer cannot hold it), or until `cancel` is thrown from
// another thread; safe on any thread.
juce::String downloadAddress (const juce::String& apiBase, const juce::String& id, const juce::String& variant,
                              juce::String& error, int timeoutMs = 10000, checkedfetch::Cancel* cancel = nullptr);
}
