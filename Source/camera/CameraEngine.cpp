// The camera engine's construction, lifecycle, camera capture and its frame ring, the
// clap check, the extension install and the facade's forwarding.
#include "camera/CameraEngineImpl.h"

namespace zvcam
{
//==============================================================================
namespace
{
// Counts for the calling thread over all EngineLock objects, not per lock. While the rule of one
// lock at a time is kept, it is 0 or 1.
thread_local int engineLocksHeld = 0;

void writeMarker (const juce::File& marker, const char* line)
{
    // An empty File means no marker is in use.
    if (marker != juce::File())
        marker.replaceWithText (juce::String (line) + "\n", false, false, "\r\n");   // a failure is ignored
}

void deleteMarker (const juce::File& marker)
{
    if (marker != juce::File())
        marker.deleteFile();
}
}

//==============================================================================
struct ModelMarker::State
{
    // Guards the file and the count. The deleters of the tokens share this state, so it outlives
    // the ModelMarker while a hold is still out.
    std::mutex mutex;
    juce::File file;
    int holders = 0;
};

ModelMarker::ModelMarker() : state (std::make_shared<State>()) {}

void ModelMarker::setFile (const juce::File& marker)
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    // Changes the path only: a marker already written is not moved, so the file is set before the
    // first hold.
    state->file = marker;
}

// Counts the holders: the first writes the file and the last to let go deletes it. If a new worker
// takes its hold before the old one lets go, the file stays throughout. The file is written before
// this returns. shared_ptr runs its deleter for a null pointer too, so comparing the token with
// nullptr says nothing about the hold.
std::shared_ptr<void> ModelMarker::hold()
{
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (state->holders++ == 0)
            writeMarker (state->file, "Zorva Camera AI running");
    }
    // The token itself holds nothing: its deleter lets the hold go.
    return std::shared_ptr<void> (nullptr, [s = state] (void*)
    {
        const std::lock_guard<std::mutex> lock (s->mutex);
        if (--s->holders == 0)
            deleteMarker (s->file);
    });
}

// Removes a file left from before; while anyone holds the marker it stays.
void ModelMarker::clearUnlessHeld()
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    if (state->holders == 0)
        deleteMarker (state->file);
}

void EngineLock::lock()
{
    // Noted before the wait, so the assertion speaks up before the thread can block in a deadlock.
    noteTaken();
    mutex.lock();
}

void EngineLock::unlock()
{
    mutex.unlock();
    noteReleased();
}

bool EngineLock::try_lock()
{
    jassert (engineLocksHeld == 0);
    // A failed attempt leaves the count alone, as there will be no unlock to match it.
    if (! mutex.try_lock())
        return false;
    ++engineLocksHeld;
    return true;
}

int EngineLock::heldByThisThread() noexcept { return engineLocksHeld; }

void EngineLock::noteTaken()
{
    // Two engine locks held at once could deadlock against another thread's order.
    jassert (engineLocksHeld == 0);
    ++engineLocksHeld;
}

void EngineLock::noteReleased() noexcept { --engineLocksHeld; }

//==============================================================================
CameraEngine::Impl::Impl (CameraEngine& facade, AudioLatencySource* audioLink, Seams seams)
    : juce::Thread ("Camera render"),
      owner (&facade),
      audio (audioLink),
      clock (std::move (seams.clock)),
      threads (seams.threads),
      backend (seams.makeBackend ? seams.makeBackend() : makePlatformBackend())
{
    // The rest of the constructor uses the back end at once. The exception leaves CameraEngine's
    // constructor too, so there is no engine without a back end.
    if (backend == nullptr)
        throw std::runtime_error ("no video back end");
    // With threads off there is no loading pool, and begin starts neither the render thread nor
    // the timer.
    if (threads)
        loads = std::make_unique<compat::SerialPool> ("Camera pictures");
    compositor = backend->compositor();
    backgroundPlayer = backend->makePlayer();
    crowdPlayer = backend->makePlayer();
    sink = backend->sink();
    window = backend->window();
    // Must come before the block below, which takes its hold on this file.
    if (seams.personGuard != juce::File())
        adoptPersonGuard (seams.personGuard);
    {
        // Held only while the back end works out its caps. If the process dies in there, the file
        // stays on disk; otherwise it goes at the end of the block.
        const auto hold = personGuard != juce::File() ? personMarker.hold() : nullptr;
        caps = backend->caps();
    }
    resolveAsset = defaultResolve;
    startMs = now();
    // The default stands for a variable that is not set, so one that is set but empty still asks
    // for the probe.
    probeWanted = juce::SystemStats::getEnvironmentVariable ("ZORVA_CAMERA_PROBE", "\x01") != "\x01";
    makeSegmenter = seams.makeSegmenter ? std::move (seams.makeSegmenter)
                                        : std::function<std::unique_ptr<PersonSegmenter>()> (makePersonSegmenter);
    lostCard = drawLostCard();
    {
        // The inner scope lets sceneLock go before frameLock is taken below: a thread may hold
        // only one engine lock.
        const std::lock_guard<EngineLock> lock (sceneLock);
        scene = appliedScene;
    }
    sendScene();
    const std::lock_guard<EngineLock> lock (frameLock);
    stats.caps = caps;
    stats.stageAvailable = compositor->stageAvailable();
}

CameraEngine::Impl::~Impl()
{
    // A load still running ends before what it loads into goes; none is told any more.
    alive.reset();
    loads.reset();
    shutdown();
    // A render thread still composing when shutdown gave up waiting uses the back end
    // and these members: nothing is freed before it has ended.
    waitForOldThread();
}

void CameraEngine::Impl::waitForOldThread()
{
    // Waits without a limit, so a frame stuck in the compositor holds up the caller as well.
    if (isThreadRunning())
        waitForThreadToExit (-1);
    // Set by shutdown when it gave up waiting. exchange reads and clears the flag in one step, so
    // the marker is deleted once although shutdown tests the flag too.
    if (deleteMarkerAfterThread.exchange (false))
        deleteMarker (markerAfterThread);
}

//==============================================================================
void CameraEngine::Impl::begin()
{
    // A second begin without a shutdown between does nothing.
    if (running)
        return;
    // A shutdown that gave up may have left the render thread running, and the same thread object
    // is started again below.
    waitForOldThread();
    running = true;

    if (cameraId != "none" && backend->cameraPermission() != 0)
    {
        // The rest of begin does not wait for the answer. By the time it comes the engine may be
        // gone, which the token tells, or shut down, which running tells; capture then stays off.
        backend->requestCameraPermission ([this, alive = std::weak_ptr<bool> (aliveToken)] (bool granted) {
            if (alive.expired() || ! running)
                return;
            if (granted)
                startCapture();
            else
                captureError = TRANS ("camera permission refused");
        });
    }
    else
    {
        startCapture();
    }

    if (probeWanted)
    {
        // Made once and kept, so a later begin starts the same probe again.
        if (probe == nullptr)
            probe = backend->makeLatencyProbe();
        const auto problem = probe != nullptr ? probe->start() : juce::String ("no latency probe on this platform");
        probeOn = problem.isEmpty();
        logLine ("[Zorva Camera probe] " + (problem.isEmpty() ? juce::String ("reading Zorva Camera like a live app") : problem));
    }

    // Written before the render thread starts, so it is on disk before that thread draws anything.
    writeMarker (gpuGuard, "Zorva Camera GPU drawing");
    if (threads)
    {
        startThread (juce::Thread::Priority::normal);
        startTimer (1000);
    }
    // Needs running to be true already: updatePerson wants a segmenter only while the engine runs.
    updatePerson (false);
}

void CameraEngine::Impl::startCapture()
{
    cameraSeen = false;
    cameraWanted = cameraId != "none";
    // The text the back end returns becomes the capture error. Choosing "none" stops capture and
    // clears the error instead, so no problem is shown for a camera nobody wants.
    if (cameraId != "none")
        captureError = backend->startCapture (cameraId, [this] (FrameRef& frame, double time) { onCameraFrame (frame, time); });
    else
    {
        backend->stopCapture();
        captureError = {};
    }
}

void CameraEngine::Impl::shutdown()
{
    // Comes first: a permission answer still on its way then starts no capture, and updatePerson
    // below counts the mask as not wanted. The destructor calls shutdown again after an explicit
    // one, so every step here has to bear repeating.
    running = false;
    stopTimer();
    backend->stopCapture();
    cameraWanted = false;

    bool ended = true;
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        // A thread waiting on this event then sees the exit request without sitting out its wait.
        wake.signal();
        // The thread is never killed: a kill would leave its locks held and its members
        // in use. A frame stuck in the compositor keeps it; it ends when the frame does.
        ended = waitForThreadToExit (1000);
        if (! ended)
            logLine ("[Zorva Camera] shutdown: a frame is still being composed after 1 s; the render thread ends when it is done");
    }
    if (ended)
        deleteMarker (gpuGuard);
    else
    {
        // The marker says the compositor may be drawing: it goes when the thread ends.
        markerAfterThread = gpuGuard;
        deleteMarkerAfterThread = true;
        // The thread may have ended between the timeout and the flag being set, and then found
        // nothing to do. This second look catches that case, and exchange keeps the deletion to
        // one.
        if (! isThreadRunning() && deleteMarkerAfterThread.exchange (false))
            deleteMarker (markerAfterThread);
    }

    // The audio link may be null, as in the self-test.
    if (audio != nullptr)
        if (auto* tap = audio->streamSpectrumTap())
            tap->enabled = false;
    updatePerson (false);
    window->hide();
    probeOn = false;
    if (probe != nullptr)
        probe->stop();
    if (clapListening)
    {
        clapListening = false;
        // A check cut short goes back to 0 instead of staying at 1, as if it were still listening.
        clapCheck.state = 0;
    }
    if (audio != nullptr)
    {
        if (auto* record = audio->clapOnsets())
            record->armed = false;
        // The sound was held back to match the picture; with no picture going out, neither delay
        // may stay.
        audio->setStreamAudioDelayMs (0.0);
    }
    pictureHoldMs = 0.0;

    // Needed even here, as a render thread that outlasted the wait may still be using these.
    // Emptying the references lets go of the frames.
    const std::lock_guard<EngineLock> lock (frameLock);
    latestCamera = {};
    latestOutput = {};
    current = {};
    for (auto& slot : ring)
        slot = {};
    ringHead = ringCount = 0;
}

//==============================================================================
void CameraEngine::Impl::onCameraFrame (FrameRef& frame, double)
{
    // Frames are dated by their arrival on the engine's clock; the back end's own time is ignored,
    // so ages can be compared with now().
    const double t = now();
    // An empty frame counts as a sign of life too, but not as a picture.
    lastCallbackMs = t;
    const bool picture = ! frame.isEmpty();
    if (picture)
    {
        cameraSeen = true;
        ++cameraCallbacks;
    }
    storeCamera (frame, t);
    wake.signal();
    if (! picture)
        return;
    std::shared_ptr<SegmentationController> controller;
    {
        // Only the pointer is copied under the lock. updatePerson may swap the controller out
        // meanwhile; the copy keeps it alive until offer returns.
        const std::lock_guard<EngineLock> lock (segLock);
        controller = seg;
    }
    if (controller != nullptr)
        controller->offer (backend->toSegFrame (frame, t));
}

void CameraEngine::Impl::storeCamera (const FrameRef& frame, double t)
{
    if (clapListening && ! frame.isEmpty())
    {
        // The scope ends before frameLock is taken below, as no two engine locks may be held
        // together.
        const std::lock_guard<EngineLock> lock (clapLock);
        backend->readBgraSmall (frame, 192, 192, [this, t] (const uint8_t* pixels, int w, int h, size_t rowBytes) {
            clap.push (pixels, w, h, rowBytes, t);
        });
    }

    const double hold = pictureHoldMs;
    const std::lock_guard<EngineLock> lock (frameLock);
    // An empty frame replaces the latest picture but does not enter the ring, so frames already
    // waiting stay there.
    latestCamera = frame;
    if (frame.isEmpty())
        return;
    if (ringCount == ringSize)
    {
        // Tests the second oldest: if it arrived at 1000 ms and the hold is 100 ms, it is due from
        // 1100 on, and the oldest can go unseen.
        if (t >= ring[(size_t) ((ringHead + 1) % ringSize)].arrivalMs + hold)
        {
            // The two oldest are due: the render loop would compose the newer one anyway.
            ring[(size_t) ringHead] = {};
            ringHead = (ringHead + 1) % ringSize;
            --ringCount;
        }
        else
        {
            // A camera faster than twelve frames per hold: dropping the oldest each time
            // would drop every frame before (or just as) it is due, and nothing would ever
            // be composed. Thin the waiting frames instead: drop the one whose neighbours
            // are closest in time, keeping the oldest and the newest, so what waits stays
            // spread evenly over the hold.
            auto at = [this] (int k) { return ring[(size_t) ((ringHead + k) % ringSize)].arrivalMs; };
            int drop = 1;
            // Measures for each inner frame the time between its two neighbours. Arrivals at 0,
            // 10, 20, 25, 30 and 45 give 20, 15, 10 and 20, so the one at 25 goes. On a tie the
            // older one goes.
            for (int k = 2; k < ringSize - 1; ++k)
                if (at (k + 1) - at (k - 1) < at (drop + 1) - at (drop - 1))
                    drop = k;
            // Moves the later frames one place toward the head, so the waiting ones stay in one
            // piece and in order of arrival.
            for (int k = drop; k < ringSize - 1; ++k)
                ring[(size_t) ((ringHead + k) % ringSize)] = std::move (ring[(size_t) ((ringHead + k + 1) % ringSize)]);
            ring[(size_t) ((ringHead + ringSize - 1) % ringSize)] = {};
            --ringCount;
        }
    }
    // By now there is room, since a full ring has lost one frame above. With twelve places, the
    // head at 10 and 11 waiting, the new frame goes to 21 % 12 = 9.
    ring[(size_t) ((ringHead + ringCount) % ringSize)] = { frame, t };
    ++ringCount;
}

//==============================================================================
void CameraEngine::Impl::updatePerson (bool userRetry)
{
    const auto& layer = appliedScene.camera;
    // Chroma keying takes the place of the person mask, so no segmenter runs beside it.
    const bool wanted = running && layer.mask.personMode != PersonMode::off && ! layer.chroma.enabled;
    std::shared_ptr<SegmentationController> existing;
    {
        const std::lock_guard<EngineLock> lock (segLock);
        existing = seg;
    }
    // Loading the model again is spared when nothing it depends on has changed. A retry by the
    // user gets past this.
    if (wanted && ! userRetry && existing != nullptr && layer.mask.personQuality == segQuality)
        return;
    // Only the user's retry lifts this here; a scene change does not.
    if (userRetry)
        personKeptOff = false;

    // Stays null when no mask is wanted, and the swap below then removes the controller.
    std::shared_ptr<SegmentationController> next;
    if (! wanted || personKeptOff)
        personMarker.clearUnlessHeld();   // a marker of an earlier run; a worker still running keeps its own
    else
    {
        // The factory loads the model: the marker is on disk before, and the new worker
        // holds it while it may call the model. Without a model the controller only
        // reports itself unavailable, and the marker goes with this hold (unless the old
        // worker still runs).
        const auto hold = personMarker.hold();
        std::unique_ptr<PersonSegmenter> model;
        if (makeSegmenter)
        {
            try
            {
                model = makeSegmenter();
            }
            catch (...)
            {
                model = nullptr;   // counts as no segmenter: the controller reports itself unavailable
            }
        }
        next = std::make_shared<SegmentationController> (std::move (model));
        next->start (layer.mask.personQuality, hold);
        segQuality = layer.mask.personQuality;
    }
    {
        const std::lock_guard<EngineLock> lock (segLock);
        // After the swap next holds the old controller, so the lock is not held while that one is
        // taken down.
        seg.swap (next);
    }
    next.reset();   // the old controller, outside the lock: its destructor stops its worker, whose hold then goes
    // Takes away the mask the old controller left, so it is not drawn with the new settings.
    compositor->setPersonMask (nullptr);
}

//==============================================================================
void CameraEngine::Impl::startClapCheck (double seconds)
{
    // Forgets the result of the last check, also when this one cannot start.
    clapCheck = {};
    ClapOnsets* record = audio != nullptr ? audio->clapOnsets() : nullptr;
    const double t = now();
    // Needs a sign of life from the camera within the last second.
    if (running && record != nullptr && t - lastCallbackMs < 1000.0)
    {
        {
            // The camera callback pushes frames into this detector under the same lock.
            const std::lock_guard<EngineLock> lock (clapLock);
            clap = ClapMotionDetector();
        }
        armClapOnsets (*record);
        clapEndsMs = t + seconds * 1000.0;
        clapCheck.state = 1;
        // Set last: from here on storeCamera feeds the detector, so the fresh detector, the armed
        // record and the end time must be in place.
        clapListening = true;
        return;
    }
    clapCheck.state = 3;
    // Gives the first reason that applies, in the order in which they are tested.
    clapCheck.message = ! running          ? TRANS ("the engine is not running")
                        : record == nullptr ? TRANS ("no audio input to listen to")
                                            : TRANS ("no camera picture");
}

void CameraEngine::Impl::installExtension()
{
    sinkHeld = true;
    // Waits up to 20 times 10 ms, 0.2 s in all, for the sink to disconnect, then goes on either
    // way.
    for (int i = 0; i < 20 && sink->isConnected(); ++i)
        juce::Thread::sleep (10);
    backend->installVirtualCamera ([this, alive = std::weak_ptr<bool> (aliveToken)] (VirtualCameraState state, const std::string& text) {
        if (alive.expired())
            return;
        logLine ("[Zorva Camera] extension: state " + juce::String ((int) state) + " (" + juce::String (text) + ")");
        // The hold ends with the installer's answer, whether it worked or not.
        sinkHeld = false;
        virtualCameraState = (int) state;
        if (owner->onVirtualCameraState)
            owner->onVirtualCameraState();
    });
}

//==============================================================================
CameraEngine::CameraEngine (AudioLatencySource* audio, Seams seams)
    : impl (std::make_unique<Impl> (*this, audio, std::move (seams)))
{
}

// Defined here, where Impl is a complete type; unique_ptr needs that to delete it.
CameraEngine::~CameraEngine() = default;

void CameraEngine::begin() { impl->begin(); }
void CameraEngine::shutdown() { impl->shutdown(); }
void CameraEngine::setScene (const Scene& s) { impl->setScene (s); }
void CameraEngine::setAssetResolver (std::function<juce::File (const juce::String&)> r) { impl->setAssetResolver (std::move (r)); }
void CameraEngine::setAssetPreparer (std::function<void (const juce::File&)> p) { impl->prepareAsset = std::move (p); }

void CameraEngine::setCamera (juce::String deviceId)
{
    impl->cameraId = std::move (deviceId);
    // Without permission only the name is stored. If begin's request is granted later,
    // startCapture reads the name that is current by then.
    if (impl->running && (impl->cameraId == "none" || impl->backend->cameraPermission() == 0))
        impl->startCapture();
}

void CameraEngine::setCameraLocked (bool locked) { juce::ignoreUnused (impl->backend->setCameraLocked (locked)); }

void CameraEngine::setOutputs (bool virtualCamera, bool window)
{
    impl->virtualCameraOn = virtualCamera;
    impl->windowOn = window;
    if (window)
        impl->window->show (impl->appliedScene.output.orientation);
    else
        impl->window->hide();
}

void CameraEngine::setAvSync (bool automatic, double manualOffsetMs)
{
    impl->avAutomatic = automatic;
    impl->avManualMs = manualOffsetMs;
}

juce::Image CameraEngine::latestPreview (int maxSide)
{
    FrameRef frame;
    {
        // Only the reference is copied under the lock. The conversion runs outside it, so it does
        // not hold up the threads that store frames.
        const std::lock_guard<EngineLock> lock (impl->frameLock);
        frame = impl->latestOutput;
    }
    return impl->backend->toImage (frame, 2 * maxSide, maxSide);
}

juce::Image CameraEngine::latestCameraFrame (int maxSide)
{
    FrameRef frame;
    {
        const std::lock_guard<EngineLock> lock (impl->frameLock);
        frame = impl->latestCamera;
    }
    return impl->backend->toImage (frame, maxSide, maxSide);
}

void CameraEngine::startClapCheck (double seconds) { impl->startClapCheck (seconds); }
ClapCheck CameraEngine::clapCheck() const { return impl->clapCheck; }
void CameraEngine::installExtension() { impl->installExtension(); }
VirtualCameraState CameraEngine::virtualCameraState() const { return (VirtualCameraState) impl->virtualCameraState.load(); }
stage::Audience::Result CameraEngine::stageAction (StageAction a, const juce::String& name) { return impl->stageAction (a, name); }
void CameraEngine::stageClearGuests() { impl->stageClearGuests(); }
// Passing true builds a new controller even at an unchanged quality and lifts the block on the
// person mask.
void CameraEngine::retryPerson() { impl->updatePerson (true); }

EngineStats CameraEngine::stats() const
{
    // The whole record is copied under the lock, so its figures belong together.
    const std::lock_guard<EngineLock> lock (impl->frameLock);
    return impl->stats;
}

PlatformCaps CameraEngine::caps() const { return impl->caps; }
juce::StringArray CameraEngine::cameras() const { return impl->backend->cameras(); }
Scene CameraEngine::appliedScene() const { return impl->appliedScene; }
double CameraEngine::engineSeconds() const { return impl->engineSeconds(); }
EngineLock& CameraEngine::stageLock() { return impl->stageLock; }
stage::StageRuntime& CameraEngine::stage() { return impl->stage; }
// The live object, not a copy: callers hold its own mutex to read or set its fields.
ambient::AmbientRuntime& CameraEngine::ambient() { return impl->ambient; }
void CameraEngine::setPersonCrashGuard (const juce::File& marker) { impl->setPersonCrashGuard (marker); }
void CameraEngine::setGpuCrashGuard (const juce::File& marker) { impl->setGpuCrashGuard (marker); }
void CameraEngine::gpuFullQualityAgain() { impl->gpuFullQualityAgain(); }
void CameraEngine::setTier (int t) { impl->setTier (t); }
}
