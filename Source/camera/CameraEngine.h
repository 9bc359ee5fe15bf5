#pragma once
// The Livestream studio's live compositor. Camera frames wait in a short ring until their
// audio-matched moment, are composed 30 times a second with the background, the person
// cut-out, the picture layers, the concert stage and the ambient effects, and go to the
// virtual camera and the output window. Once a second the engine supervises itself and
// publishes its statistics. Every public operation runs on the message thread.
#include "camera/AudioLatencySource.h"
#include "camera/CameraPlatform.h"
#include "camera/Scene.h"
#include "camera/SegmentationController.h"
#include "camera/Stage.h"
#include <functional>
#include <memory>
#include <mutex>

namespace zvcam
{
namespace stage { class StageRuntime; }
namespace ambient { class AmbientRuntime; }

// The engine's statistics, rebuilt every second.
struct EngineStats
{
    float cameraFps = 0.0f, outputFps = 0.0f, gpuMs = 0.0f, gpuMaxMs = 0.0f, cameraLatencyMs = 0.0f;
    int32_t cameraDropped = 0, sinkFrames = 0, sinkFailed = 0;
    bool sinkConnected = false, windowVisible = false, cameraLost = false;
    float cameraFormatFps = 0.0f;
    bool cameraSlow = false;
    float cameraSlowFps = 0.0f;
    bool running = false;
    bool measured = false;   // a second has been measured; before, the figures are not known
    juce::String cameraName, captureProblem;
    float soundMs = 0.0f, pictureMs = 0.0f, offsetMs = 0.0f, pictureHoldMs = 0.0f, soundHoldMs = 0.0f;
    float residualMs = 0.0f, clapOffsetMs = 0.0f, virtualCameraMs = 0.0f;
    bool soundHeld = false, avAutomatic = true;
    SegmentationController::Stats person;
    bool stageShown = false, stageAvailable = true;
    int32_t stageQuality = 0, stageLowerings = 0;
    float stageBpm = 0.0f;
    bool stageBpmLocked = false;
    int32_t ambientActive = 0;
    bool spectrumOn = false, ambientAvailable = false, ambientHidden = false;
    int32_t ambientQuality = 0, ambientLowerings = 0, tierQuality = 0;
    PlatformCaps caps;
    int32_t tier = -1;
    bool benchmarking = false;
    int32_t benchmarkRuns = 0;
    float benchmarkGpuMs = 0.0f, benchmarkSlowestMs = 0.0f;
    bool gpuSafe = false, gpuLost = false;
    int32_t gpuRecoveries = 0;
    float lastOutageMs = 0.0f;
    bool stalled = false;
    float stalledMs = 0.0f;
};

// The clap audio-video check: 0 none, 1 listening, 2 measured, 3 failed.
struct ClapCheck
{
    int32_t state = 0, claps = 0;
    float offsetMs = 0.0f, spreadMs = 0.0f;
    juce::String message;
};

// A mutex of the engine. No thread holds two engine locks at once; debug builds assert it.
class EngineLock
{
public:
    void lock();
    void unlock();
    bool try_lock();
    // Engine locks the calling thread holds now (the ambient lock counted when taken
    // through the engine).
    static int heldByThisThread() noexcept;
    // Counts an outside mutex (the ambient runtime's) as an engine lock while held.
    static void noteTaken();
    static void noteReleased() noexcept;

private:
    std::mutex mutex;
};

// What tests replace in a camera engine: the back end, the engine clock (ms), the
// segmentation model and whether begin starts the render thread and the timer (without
// them the test drives the render passes and the timer ticks itself), and the AI
// crash-guard marker when the engine's owner knows it from the start.
struct CameraEngineSeams
{
    std::function<std::unique_ptr<VideoBackend>()> makeBackend;        // empty: makePlatformBackend
    std::function<double()> clock;                                     // empty: the high-resolution ms counter
    std::function<std::unique_ptr<PersonSegmenter>()> makeSegmenter;   // empty: makePersonSegmenter
    bool threads = true;
    // The AI crash-guard marker (see setPersonCrashGuard), when known before the engine is
    // built: reading the back end's abilities loads the person model to see that it builds,
    // and that is guarded too.
    juce::File personGuard;
};

class CameraEngine
{
public:
    using Seams = CameraEngineSeams;

    explicit CameraEngine (AudioLatencySource* audio, Seams seams = {});
    ~CameraEngine();

    // Called on the message thread each time an extension install reports a state.
    std::function<void()> onVirtualCameraState;
    // Called on the message thread for each file of a scene that is there but could not be
    // read (a damaged picture or video), once its load has tried: the scene goes on without
    // it. With threads that is after setScene has returned; without, within it.
    std::function<void (const juce::File&)> onUnreadableFile;

    void begin();
    void shutdown();
    void setScene (const Scene& scene);
    void setAssetResolver (std::function<juce::File (const juce::String&)> resolver);
    // Called with each file a scene resolved to, on the engine's loading thread (never the
    // message thread) just before the file is read: it may check or write the file (the
    // built-in scenes paint theirs there). Set before the first scene.
    void setAssetPreparer (std::function<void (const juce::File&)> preparer);
    void setCamera (juce::String deviceId);   // "none": no camera
    // The unique ids of the cameras the back end can open now, in the system's order.
    juce::StringArray cameras() const;
    void setCameraLocked (bool locked);
    void setOutputs (bool virtualCamera, bool window);
    void setAvSync (bool automatic, double manualOffsetMs);
    juce::Image latestPreview (int maxSide);
    juce::Image latestCameraFrame (int maxSide);
    void startClapCheck (double seconds);
    ClapCheck clapCheck() const;
    // Holds the sink off, waits up to 200 ms for it to let go, then starts the install.
    void installExtension();
    VirtualCameraState virtualCameraState() const;
    stage::Audience::Result stageAction (StageAction action, const juce::String& guestName);
    void stageClearGuests();
    void retryPerson();
    EngineStats stats() const;
    PlatformCaps caps() const;
    Scene appliedScene() const;
    double engineSeconds() const;
    // The views act on the stage only while holding its lock, and on the ambient effects
    // only while holding the runtime's own lock.
    EngineLock& stageLock();
    stage::StageRuntime& stage();
    ambient::AmbientRuntime& ambient();
    // The AI crash-guard marker: on disk while the person model may be running (loading,
    // checked, called by the worker), so that a crash then keeps the AI off next time.
    void setPersonCrashGuard (const juce::File& marker);
    void setGpuCrashGuard (const juce::File& marker);
    void gpuFullQualityAgain();
    void setTier (int tier);

    class Impl;
    // The engine's inner state, for its own files and for tests.
    Impl& internals() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (CameraEngine)
};
}
