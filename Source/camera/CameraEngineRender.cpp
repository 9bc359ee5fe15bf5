// The render thread: 30 compositions a second, each camera frame taken when its
// audio-matched moment has come, the camera-lost placard, the stage, the ambient effects
// and the spectrum, delivery to the virtual camera and the output window, and riding out
// a lost GPU by repeating the last frame until the back end has rebuilt it.
#include "camera/CameraEngineImpl.h"
#include <cmath>

namespace zvcam
{
namespace
{
// Keeps the ticks on a fixed grid: a pass that is only a little late still counts from the old
// tick. With a tick due at 1000 and t at 1010, the next one is 1000 + tickMs, so small delays do
// not add up.
double nextTickAfter (double tick, double t)
{
    // Behind by more than a tick: start again from now instead of catching up in a burst.
    return (t - tick > CameraEngine::Impl::tickMs ? t : tick) + CameraEngine::Impl::tickMs;
}
}

// The way to wait is passed into renderPass, which never blocks by itself otherwise, so one pass
// can be driven with a different wait.
void CameraEngine::Impl::run()
{
    double tick = now();
    nextTick = tick;
    while (renderPass ([this] (int ms) { wake.wait (ms); }))
    {
    }
    // watchdogStep reads any value above 0 as a frame still being drawn, so it must not stay set
    // once the thread has ended.
    renderStartedMs = 0.0;
    sink->disconnect();
    if (deleteMarkerAfterThread.exchange (false))
        markerAfterThread.deleteFile();
}

bool CameraEngine::Impl::renderPass (const Wait& wait)
{
    // Read once per pass: audioVideoModel may store a new hold meanwhile, and the wait and the
    // taking of frames below must agree on one value.
    const double hold = pictureHoldMs;
    double due = noFrameDue;
    {
        // Only the due time is read under the lock. It is released before the wait, or the others
        // that need frameLock would be held up for as long as this thread sleeps.
        const std::lock_guard<EngineLock> lock (frameLock);
        if (ringCount > 0)
            due = ring[(size_t) ringHead].arrivalMs + hold;
    }
    {
        const double t = now();
        // Whichever comes first ends the wait: the oldest frame's due time or the next tick. A
        // frame due in 4.2 ms and a tick in 20 ms give a wait of 5 ms; rounding up avoids waking
        // just before the moment, and a time already past gives 0.
        const double until = std::min (due - t, nextTick - t);
        wait ((int) std::max (0.0, std::ceil (until)));
    }
    if (threadShouldExit())
        return false;

    const double t = now();
    bool took = false;
    {
        const std::lock_guard<EngineLock> lock (frameLock);
        while (ringCount > 0 && t >= ring[(size_t) ringHead].arrivalMs + hold)
        {
            // The newest due frame wins; older due ones are released uncomposed.
            auto& slot = ring[(size_t) ringHead];
            current = std::move (slot.frame);
            lastPictureDueMs = slot.arrivalMs + hold;
            slot = {};
            ringHead = (ringHead + 1) % ringSize;
            --ringCount;
            took = true;
        }
    }
    // A composed camera frame moves the tick on as well, so the tick does not compose the same
    // picture again right after it.
    if (took)
        nextTick = nextTickAfter (nextTick, t);
    else
    {
        // Woken early with neither a frame nor a tick due: go back to waiting and leave the tick
        // where it is.
        if (nextTick > t)
            return true;
        nextTick = nextTickAfter (nextTick, t);
        // While the camera delivers, composition follows its frames; the tick composes
        // only when it has been quiet for the stall gap.
        if (t - lastPictureDueMs < stallGapMs)
            return true;
    }

    // Silence counts as a loss only once cameraSeen is set, so a camera that is still starting
    // does not bring up the placard.
    const bool lost = cameraWanted && cameraSeen && t - lastCallbackMs > cameraSilenceMs;
    if (lost != cardShown)
    {
        cardShown = lost;
        {
            // sendScene takes sceneLock itself, so the flag is set in a block of its own that ends
            // before the call.
            const std::lock_guard<EngineLock> lock (sceneLock);
            cardInScene = lost;
        }
        sendScene();
        logLine (lost ? "[Zorva Camera] camera lost: waiting card on" : "[Zorva Camera] camera back: card off");
    }
    cameraLost = lost;

    // Stays empty while the camera is lost, so the last picture does not stand frozen behind the
    // placard.
    FrameRef camera;
    if (! lost)
    {
        const std::lock_guard<EngineLock> lock (frameLock);
        camera = current;
    }
    FrameRef background = backgroundPlayer->copyFrame();

    std::shared_ptr<SegmentationController> controller;
    {
        // The copied pointer keeps the controller alive for this use even if seg is replaced right
        // after the lock is released.
        const std::lock_guard<EngineLock> lock (segLock);
        controller = seg;
    }
    compositor->setPersonMask (controller != nullptr ? controller->latestMask() : nullptr);

    FrameRef crowd;
    if (stageOn)
    {
        const double seconds = engineSeconds();
        const float music = audio != nullptr ? audio->musicLevel() : 0.0f;
        const float voice = audio != nullptr ? audio->voiceLevel() : 0.0f;
        const int pads = audio != nullptr ? audio->padHits() : 0;
        stage::StageFrame frame;
        {
            const std::lock_guard<EngineLock> lock (stageLock);
            // The first count seen is only a baseline; later a changed count raises punch and
            // excitement to at least 0.6 and 0.7, and a higher value already there is kept.
            if (padHitsSeen && pads != lastPadHits)
            {
                stage.director.pose.punch = std::max (stage.director.pose.punch, 0.6f);
                stage.audience.excitement = std::min (1.0f, std::max (stage.audience.excitement, 0.7f));
            }
            padHitsSeen = true;
            lastPadHits = pads;
            // A camera picture 720 high limits the zoom to 1.2; one 1080 high, or no camera
            // picture at all, leaves 1.5.
            stage.director.zoomLimit = ! camera.isEmpty() && camera.height < 1000 ? 1.2f : 1.5f;
            frame = stage.frame (seconds, music, voice);
        }
        compositor->setStageFrame (frame);
        if (crowdPlayer->isLoaded())
            crowd = crowdPlayer->copyFrame();
        compositor->setStageCrowd (crowd);
    }

    {
        const double seconds = engineSeconds();
        const double previous = lastSpectrumSeconds;
        lastSpectrumSeconds = seconds;
        bool needed = false;
        {
            const AmbientGuard lock (ambient);
            needed = ambient.spectrum.enabled || ambient.spectrumFade > 0.0f;
        }
        const float* bands = nullptr;
        if (auto* tap = audio != nullptr ? audio->streamSpectrumTap() : nullptr)
        {
            if (tap->enabled.load() != needed)
                tap->enabled = needed;
            // A negative previous time marks the first pass, which has no step to measure and so
            // passes 0.
            if (needed)
                bands = spectrum.update (tap, spectrumLagMs, previous < 0.0 ? 0.0 : seconds - previous);
        }
        const float music = audio != nullptr ? audio->musicLevel() : 0.0f;
        const float voice = audio != nullptr ? audio->voiceLevel() : 0.0f;
        const auto draw = ambient.frame (seconds, music, voice, bands, outputAspect);
        compositor->setAmbient (draw);
    }

    // From here until it is set back to 0 the frame counts as being drawn; watchdogStep measures
    // its stall from this time.
    renderStartedMs = t;
    const FrameRef out = compositor->render (camera, background, engineSeconds());
    if (! crowd.isEmpty())
        compositor->setStageCrowd ({});   // the compositor keeps no picture of the player's

    if (threadShouldExit())
    {
        // Shut down while composing: the outputs are no longer wanted.
        renderStartedMs = 0.0;
        return false;
    }
    if (! out.isEmpty())
        deliver (out);
    else
        handleNoPicture();
    return true;
}

void CameraEngine::Impl::deliver (const FrameRef& out)
{
    if (virtualCameraOn && ! sinkHeld)
    {
        if (probeOn)
        {
            // Only the low 24 bits go into the picture, so the tag starts again at 0 after
            // 16777215.
            probe->tagAndNote (out, probeTag & 0xFFFFFF);
            ++probeTag;
        }
        sink->send (out);
    }
    else if (sink->isConnected())
        sink->disconnect();
    if (windowOn)
        window->present (out);
    {
        const std::lock_guard<EngineLock> lock (frameLock);
        latestOutput = out;
        ++outputFrames;
    }
    // Cleared only after both outputs have been served, so an output that blocks shows up in the
    // watchdog like a slow composition.
    renderStartedMs = 0.0;
}

void CameraEngine::Impl::handleNoPicture()
{
    renderStartedMs = 0.0;
    if (! backend->gpuLost())
        return;   // skipped; the last composed frame stays the latest
    const double t = now();
    if (! gpuLost)
    {
        gpuLost = true;
        gpuLostSinceMs = t;
        // The first attempt to recover is due at once, in this same pass.
        nextGpuRetryMs = t;
        logLine ("[Zorva Camera] GPU lost (" + backend->gpuLostReason() + "): making it again, Zorva Camera keeps the last frame");
    }
    if (virtualCameraOn && ! sinkHeld)
        sink->repeatLast();
    if (nextGpuRetryMs > t)
        return;
    // Set before the attempt, so a failed one waits gpuRetryMs instead of being repeated on the
    // next pass.
    nextGpuRetryMs = t + gpuRetryMs;
    if (! backend->recoverGpu())
        return;
    {
        const std::lock_guard<EngineLock> lock (frameLock);
        // Pictures from before the loss are dropped from the ring and from the three kept
        // references before composing goes on.
        for (auto& slot : ring)
            slot = {};
        ringHead = ringCount = 0;
        latestCamera = {};
        latestOutput = {};
        current = {};
    }
    compositor->setPersonMask (nullptr);
    lastOutageMs = (float) (now() - gpuLostSinceMs);
    gpuLost = false;
    ++gpuRecoveries;
    logLine ("[Zorva Camera] GPU back after " + juce::String (lastOutageMs.load()) + " ms");
}
}
