#pragma once
// The camera engine's inner state, shared by its files: lifecycle and capture
// (CameraEngine.cpp), scenes and the stage (CameraEngineScenes.cpp), the render loop
// (CameraEngineRender.cpp) and the once-a-second supervision (CameraEngineSupervision.cpp).
// Tests reach it through CameraEngine::internals().
#include "camera/AmbientRuntime.h"
#include "camera/CameraEngine.h"
#include "camera/ClapSync.h"
#include "camera/StageRuntime.h"
#include "camera/StreamSpectrum.h"
#include "core/compat/SerialPool.h"
#include <juce_events/juce_events.h>
#include <array>
#include <map>
#include <atomic>

namespace zvcam
{
// The ambient runtime's lock, counted as an engine lock while held.
class AmbientGuard
{
public:
    explicit AmbientGuard (ambient::AmbientRuntime& a) : lock (a.mutex) { EngineLock::noteTaken(); }
    ~AmbientGuard() { EngineLock::noteReleased(); }

private:
    std::lock_guard<std::mutex> lock;
};

// The AI crash-guard marker: on disk while anything may be calling the person model (the
// factory loading it, the back end checking that it builds, a controller's worker), gone
// once nothing is. Each user holds it; the last hold let go removes the file. A hold may
// outlive the engine (a worker hung in a model call keeps its own), so the state behind
// the holds is shared with them.
class ModelMarker
{
public:
    ModelMarker();
    void setFile (const juce::File& marker);
    // Writes the marker unless someone holds it already; the file goes when the last hold does.
    std::shared_ptr<void> hold();
    // Removes a marker an earlier run left, unless it is held.
    void clearUnlessHeld();

private:
    struct State;
    std::shared_ptr<State> state;
};

class CameraEngine::Impl : public juce::Thread, public juce::Timer
{
public:
    // The render loop's constants.
    static constexpr double tickMs = 1000.0 / 30.0;
    static constexpr double stallGapMs = 100.0;
    static constexpr double cameraSilenceMs = 1000.0;
    static constexpr double noFrameDue = 1e300;
    static constexpr double gpuRetryMs = 250.0;
    static constexpr int ringSize = 12;
    static constexpr int labelSlots = 4;
    static constexpr int maxItemsWithCard = 15;
    static constexpr int cardWidth = 864, cardHeight = 230;

    // The quality tiers and the budget of a second, in one place.
    struct Tiers
    {
        static constexpr float topMeanMs = 8.0f, topSlowestMs = 25.0f;
        static constexpr float middleMeanMs = 16.0f, middleSlowestMs = 50.0f;
        static constexpr float budgetMeanMs = 9.0f, budgetSlowestMs = 22.0f;
        static int tierOf (float meanMs, float slowestMs) noexcept;
        static float renderScale (bool safe, int tier) noexcept;
        static int tierQuality (bool safe, int tier) noexcept;
        static bool overBudget (float meanMs, float slowestMs) noexcept;
    };

    Impl (CameraEngine& facade, AudioLatencySource* audioLink, Seams seams);
    ~Impl() override;

    double now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }
    double engineSeconds() const { return (now() - startMs) / 1000.0; }

    // Lifecycle and capture.
    void begin();
    void shutdown();
    void startCapture();
    void onCameraFrame (FrameRef& frame, double captureTime);
    void storeCamera (const FrameRef& frame, double nowMs);
    void updatePerson (bool userRetry);
    void startClapCheck (double seconds);
    void installExtension();
    // Waits for a render thread that outlived shutdown to end; nothing is freed under it.
    void waitForOldThread();

    // Scenes and the stage.
    void setScene (const Scene& s);
    void setAssetResolver (std::function<juce::File (const juce::String&)> resolver);
    void sendScene();
    stage::Audience::Result stageAction (StageAction action, const juce::String& name);
    void stageClearGuests();
    static juce::File defaultResolve (const juce::String& id);
    static juce::Image drawLostCard();
    static juce::Image drawNameLabel (const juce::String& name);
    // Only a regular file is handed to a player or the picture loader: a FIFO or a
    // device would block the message thread on opening.
    static bool isRegularFile (const juce::File& file);
    static juce::Image loadPicture (const juce::File& file);

    // The render loop: one pass with the wait given (ms to wait at most; a capture
    // callback or shutdown ends it early). False when the thread was asked to exit.
    using Wait = std::function<void (int ms)>;
    bool renderPass (const Wait& wait);
    // Engine clock of the next tick; run sets it to the time the loop starts (tests too).
    double nextTick = 0.0;
    void run() override;

    // Supervision.
    void timerCallback() override;
    void applyQuality();
    void setTier (int t);
    void setPersonCrashGuard (const juce::File& marker);
    void adoptPersonGuard (const juce::File& marker);
    void setGpuCrashGuard (const juce::File& marker);
    void gpuFullQualityAgain();

    struct Pending
    {
        FrameRef frame;
        double arrivalMs = 0.0;
    };

    CameraEngine* owner;
    AudioLatencySource* audio;
    std::function<double()> clock;
    bool threads = true;
    std::unique_ptr<VideoBackend> backend;
    Compositor* compositor = nullptr;
    std::unique_ptr<BackgroundPlayer> backgroundPlayer, crowdPlayer;
    VirtualCameraSink* sink = nullptr;
    CaptureWindow* window = nullptr;
    PlatformCaps caps;
    std::function<juce::File (const juce::String&)> resolveAsset;
    std::function<void (const juce::File&)> prepareAsset;   // on the loading thread

    EngineLock frameLock;
    FrameRef latestCamera, latestOutput;
    std::array<Pending, ringSize> ring {};
    int ringHead = 0, ringCount = 0;
    std::atomic<double> pictureHoldMs { 0.0 };
    EngineStats stats;
    juce::WaitableEvent wake;
    std::atomic<bool> virtualCameraOn { false }, windowOn { false }, sinkHeld { false };
    std::atomic<int> outputFrames { 0 };
    std::atomic<double> lastPictureDueMs { 0.0 };
    double startMs = 0.0;
    FrameRef current;
    uint64_t probeTag = 0;
    bool probeWanted = false;
    std::unique_ptr<LatencyProbe> probe;
    std::atomic<bool> probeOn { false };

    EngineLock segLock;
    std::shared_ptr<SegmentationController> seg;
    PersonQuality segQuality = PersonQuality::automatic;
    juce::File personGuard;
    ModelMarker personMarker;
    bool personKeptOff = false;
    std::function<std::unique_ptr<PersonSegmenter>()> makeSegmenter;
    juce::File gpuGuard;
    std::atomic<bool> gpuSafe { false };

    int tier = -1;
    bool benchmarkPending = false;
    int benchmarkWarm = 0;
    std::vector<float> benchmarkSamples;
    float benchmarkMaxMs = 0.0f;
    int benchmarkRuns = 0;
    float benchmarkAvgMs = 0.0f, benchmarkSlowestMs = 0.0f;
    bool stalled = false;

    std::atomic<bool> gpuLost { false };
    std::atomic<int> gpuRecoveries { 0 };
    std::atomic<float> lastOutageMs { 0.0f };
    double gpuLostSinceMs = 0.0, nextGpuRetryMs = 0.0;
    std::atomic<int> cameraCallbacks { 0 };
    std::atomic<double> renderStartedMs { 0.0 };

    EngineLock stageLock;
    stage::StageRuntime stage;
    std::atomic<bool> stageOn { false };
    int lastPadHits = 0;
    bool padHitsSeen = false;
    int labelCounter = 0;
    juce::File crowdFile;
    ambient::AmbientRuntime ambient;
    StreamSpectrum spectrum;
    std::atomic<double> spectrumLagMs { 0.0 };
    std::atomic<float> outputAspect { 1080.0f / 1920.0f };
    double lastSpectrumSeconds = -1.0;

    EngineLock clapLock;
    ClapMotionDetector clap;
    std::atomic<bool> clapListening { false };
    std::atomic<double> lastCallbackMs { 0.0 };
    std::atomic<bool> cameraWanted { false }, cameraSeen { false }, cameraLost { false };
    bool cardShown = false;
    juce::Image lostCard;

    EngineLock sceneLock;
    Scene scene;
    bool cardInScene = false;
    Scene appliedScene;
    juce::File backgroundFile;
    std::vector<juce::File> foregroundFiles;

    // The scene's pictures and players are loaded on a thread of their own where the
    // engine has threads (a large photo takes more than a second to decode), in the order
    // the scenes asked; without threads (the tests' engines) at once, in setScene. A
    // picture layer's load is dropped when its slot was given something newer meanwhile
    // (the ticket of the slot's latest assignment). Declared after the players and the
    // back end, so it ends first.
    std::unique_ptr<compat::SerialPool> loads;
    std::mutex slotLock;
    std::map<int, juce::int64> slotTickets;
    juce::int64 nextTicket = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    void load (std::function<void()> job);
    juce::int64 claimSlot (int index);
    // Tells the owner of a file that did not read, on the message thread.
    void tellUnreadable (const juce::File& file);
    juce::String cameraId;
    bool running = false;
    juce::String captureError;

    // Camera-slowness watch.
    bool cameraSlow = false;
    int slowSeconds = 0, goodSeconds = 0, fpsCount = 0;
    std::array<float, 4> fpsRing {};
    juce::String watchedCamera;
    float watchedFormatFps = 0.0f;

    std::atomic<int> virtualCameraState { 0 };

    // Audio-video model.
    bool avAutoInUse = true;
    double avManualInUse = 0.0, clapOffsetMs = 0.0, avOffsetMs = 0.0;
    double pictureDelayMs = 0.0, soundDelayMs = 0.0, residualMs = 0.0;
    bool avFresh = true;
    double captureLatencyMs = -1.0, virtualCameraMs = 8.0;

    double clapEndsMs = 0.0;
    ClapCheck clapCheck;
    bool avAutomatic = true;
    double avManualMs = 0.0;

    // Answers that arrive later (camera permission, extension install) check it first.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    // A render thread that outlived shutdown deletes this marker when it ends.
    juce::File markerAfterThread;
    std::atomic<bool> deleteMarkerAfterThread { false };

private:
    void cameraWatch (EngineStats& record);
    void endClapCheck (double nowMs);
    void audioVideoModel (EngineStats& record);
    void watchdogStep (EngineStats& record, double nowMs, int& camFrames);
    void benchmarkStep (const EngineStats& record, const CompositorStats& comp, int camFrames);
    void tierFields (EngineStats& record);
    void stageQualityStep (EngineStats& record, const CompositorStats& comp);
    void ambientQualityStep (EngineStats& record, const CompositorStats& comp);
    void segmentationStep (EngineStats& record);
    void deliver (const FrameRef& out);
    void handleNoPicture();
};
}
