// The once-a-second supervision of the camera engine: the statistics of the second, the
// camera-slowness watch, the latency probe report, the end of a clap check, the
// audio-video model with its picture and sound holds, the compositor watchdog, the
// benchmark and quality tiers, the lowering of stage and ambient quality, and the crash
// guards.
#include "camera/CameraEngineImpl.h"
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace zvcam
{
namespace
{
// A number as the log shows it: whole numbers without decimals, others as they are.
juce::String plainNumber (double v)
{
    // 30 is shown as "30" and 29.97 stays "29.97".
    auto text = juce::String (v);
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

// One judged second of a quality level: the first two counted seconds are not judged;
// three over-budget seconds in a row lower the quality by one, down to 2. True when it
// was lowered.
bool judgeSecond (int& activeSeconds, int& slowStreak, int& quality, int& lowerings, bool over)
{
    // The count is taken before it is raised, so seconds 0 and 1 pass unjudged. Over budget from
    // the start, the streak begins with the third second and the fifth lowers the quality; the
    // next step down then needs three more slow seconds, because the streak starts again.
    const int counted = activeSeconds++;
    if (! over)
    {
        slowStreak = 0;
        return false;
    }
    if (counted < 2)
        return false;
    const int streak = slowStreak++;
    // streak holds the slow seconds before this one, so 2 means that this is the third. At quality
    // 2 the streak may go on growing without effect.
    if (streak < 2 || quality >= 2)
        return false;
    ++quality;
    ++lowerings;
    slowStreak = 0;
    return true;
}

// Whether a marker is there: exists and is not a folder; a path that exists but cannot
// be examined counts as there.
bool markerPresent (const juce::File& marker)
{
    // No marker has been set, so there is nothing to find.
    if (marker == juce::File())
        return false;
    struct stat info {};
    if (::stat (marker.getFullPathName().toRawUTF8(), &info) == 0)
        return ! S_ISDIR (info.st_mode);
    // Only a path that is surely absent counts as no marker; a folder without access rights, for
    // example, counts as a marker, which keeps the guard on the cautious side.
    return errno != ENOENT && errno != ENOTDIR;
}
}

//==============================================================================
int CameraEngine::Impl::Tiers::tierOf (float meanMs, float slowestMs) noexcept
{
    // Both limits must hold: a good mean with one frame slower than topSlowestMs already falls to
    // the next tier.
    if (meanMs <= topMeanMs && slowestMs <= topSlowestMs)
        return 0;
    if (meanMs <= middleMeanMs && slowestMs <= middleSlowestMs)
        return 1;
    return 2;
}

float CameraEngine::Impl::Tiers::renderScale (bool safe, int t) noexcept
{
    // Tier -1, not measured yet, gets the full scale of 1.0, so the benchmark measures the full
    // load. Safe mode overrides any tier with 0.5.
    return safe || t >= 2 ? 0.5f : t == 1 ? 0.75f : 1.0f;
}

int CameraEngine::Impl::Tiers::tierQuality (bool safe, int t) noexcept
{
    return safe || t >= 2 ? 2 : t == 1 ? 1 : 0;
}

bool CameraEngine::Impl::Tiers::overBudget (float meanMs, float slowestMs) noexcept
{
    // One measure over its limit is enough, so a single very slow frame makes the whole second
    // count as slow.
    return meanMs > budgetMeanMs || slowestMs > budgetSlowestMs;
}

//==============================================================================
void CameraEngine::Impl::timerCallback()
{
    const double t = now();
    // Filled step by step without a lock and published in one assignment at the end, so readers
    // under frameLock never see a half-filled second.
    EngineStats record;

    const auto capture = backend->takeCaptureStats();
    const auto comp = compositor->takeStats();
    const auto sent = sink->takeStats();
    record.cameraFps = (float) capture.frames;
    // Reading and resetting in one step loses no frame that the render thread delivers in between.
    record.outputFps = (float) outputFrames.exchange (0);
    record.gpuMs = (float) comp.gpuMs;
    record.gpuMaxMs = (float) comp.gpuMaxMs;
    record.cameraLatencyMs = (float) capture.meanLatencyMs;
    record.cameraDropped = capture.dropped;
    record.sinkFrames = sent.sent;
    record.sinkFailed = sent.failed;
    record.sinkConnected = sink->isConnected();
    record.windowVisible = window->isVisible();
    record.cameraLost = cameraLost;
    record.running = running;
    record.measured = true;
    record.cameraName = backend->cameraDescription();
    const double formatFps = backend->cameraFormatFps();
    record.cameraFormatFps = (float) formatFps;

    // Needs the frame rate, the camera name and the lost flag already in the record.
    cameraWatch (record);
    record.captureProblem = captureError.isNotEmpty() ? captureError : backend->captureProblem();

    // Moves 30 percent of the way to the new value: from 20 ms, a measured 26 + 4 = 30 ms gives 23
    // ms. With the probe on this is skipped, as the probe's own measurement feeds the same value
    // below.
    if (! probeOn && sent.latencyMs >= 0.0 && record.sinkFrames > 0)
        virtualCameraMs += 0.3 * ((sent.latencyMs + 4.0) - virtualCameraMs);
    // A negative value means not measured yet, so the first measurement is taken whole and later
    // ones are smoothed: 50 followed by 60 gives 53.
    if (record.cameraFps > 0.0f && capture.meanLatencyMs > 0.0)
        captureLatencyMs = captureLatencyMs < 0.0 ? capture.meanLatencyMs
                                                  : captureLatencyMs + 0.3 * (capture.meanLatencyMs - captureLatencyMs);

    if (probeOn && probe != nullptr)
    {
        const auto p = probe->takeStats();
        if (p.frames > 0)
        {
            virtualCameraMs += 0.3 * (p.meanMs - virtualCameraMs);
            logLine ("[Zorva Camera probe] " + juce::String (p.frames) + " frames | sink -> app avg " + juce::String (p.meanMs, 1)
                     + " ms p95 " + juce::String (p.p95Ms, 1) + " ms max " + juce::String (p.maxMs, 1) + " ms | repeats "
                     + juce::String (p.repeats) + " undecoded " + juce::String (p.undecoded));
        }
    }

    // Comes before the model, so a clap offset found in this second already shapes its holds.
    endClapCheck (t);
    audioVideoModel (record);

    record.stageAvailable = compositor->stageAvailable();
    // Must come before tierFields, which writes the current tier into this copy.
    record.caps = caps;

    int camFrames = 0;
    // Fills camFrames, which benchmarkStep needs to tell whether the camera delivered in this
    // second.
    watchdogStep (record, t, camFrames);
    benchmarkStep (record, comp, camFrames);
    tierFields (record);
    stageQualityStep (record, comp);
    ambientQualityStep (record, comp);
    segmentationStep (record);

    const std::lock_guard<EngineLock> lock (frameLock);
    stats = record;
}

void CameraEngine::Impl::cameraWatch (EngineStats& record)
{
    const double m = record.cameraFps;
    const double f = backend->cameraFormatFps();
    // Drops the whole history, the slow state included; the log line appears only if the camera
    // was in fact marked slow.
    auto reset = [this] {
        const bool wasSlow = cameraSlow;
        cameraSlow = false;
        slowSeconds = goodSeconds = fpsCount = 0;
        fpsRing = {};
        if (wasSlow)
            logLine ("[Zorva Camera] camera back to its frame rate");
    };
    record.cameraSlow = false;
    record.cameraSlowFps = 0.0f;

    const bool watching = running && cameraWanted && ! record.cameraLost && record.cameraName.isNotEmpty();
    if (! watching || m <= 0.0 || f <= 0.0)
    {
        // The camera is forgotten as well, so when it delivers again it is treated as a new one
        // and its first second is not judged.
        reset();
        watchedCamera = {};
        watchedFormatFps = 0.0f;
        return;
    }
    // Another camera or another format starts over. This second is left out, since its frames may
    // come partly from before the change.
    if (record.cameraName != watchedCamera || std::abs (f - (double) watchedFormatFps) > 0.5)
    {
        reset();
        watchedCamera = record.cameraName;
        watchedFormatFps = (float) f;
        return;
    }

    // The last four rates are kept by overwriting the oldest; fpsCount goes on rising and also
    // tells how many entries are filled.
    fpsRing[(size_t) (fpsCount % 4)] = (float) m;
    ++fpsCount;
    bool becameSlow = false;
    // At 30 fps, a second below 22.5 is slow and one from 27 up is good. Between the two both
    // streaks restart, but a camera already marked slow stays so, which keeps the state from
    // flickering near one limit.
    if (m < 0.75 * f)
    {
        ++slowSeconds;
        goodSeconds = 0;
        becameSlow = slowSeconds >= 4 && ! cameraSlow;
    }
    else if (m >= 0.9 * f)
    {
        ++goodSeconds;
        slowSeconds = 0;
        // Three good seconds in a row end the slow state, against four slow ones to enter it.
        if (goodSeconds >= 3 && cameraSlow)
        {
            cameraSlow = false;
            logLine ("[Zorva Camera] camera back to its frame rate");
            return;
        }
    }
    else
        slowSeconds = goodSeconds = 0;

    if (! cameraSlow && ! becameSlow)
        return;
    const int n = std::min (fpsCount, 4);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += fpsRing[(size_t) i];
    // Reported in each second that the state lasts, while the log line below is written only when
    // it begins.
    record.cameraSlow = true;
    record.cameraSlowFps = sum / (float) n;
    if (becameSlow)
    {
        cameraSlow = true;
        logLine ("[Zorva Camera] camera slow: " + juce::String (record.cameraSlowFps, 1) + " of " + plainNumber (f) + " fps");
    }
}

void CameraEngine::Impl::endClapCheck (double t)
{
    if (! clapListening || t < clapEndsMs)
        return;
    // Cleared first, so each check is evaluated once, whatever the result.
    clapListening = false;
    std::vector<double> heard;
    if (auto* record = audio != nullptr ? audio->clapOnsets() : nullptr)
        heard = collectClapOnsets (*record);
    std::vector<double> seen;
    {
        const std::lock_guard<EngineLock> lock (clapLock);
        seen = clap.claps;
    }
    const auto m = matchClaps (heard, seen, 250.0, 3, 25.0);
    clapCheck.claps = m.pairs;
    clapCheck.spreadMs = (float) m.spreadMs;
    if (m.ok)
    {
        const double mic = audio != nullptr ? audio->micDeviceLatencyMs() : 0.0;
        // Takes away the difference that the known delays explain, leaving what the model does not
        // know. With a microphone delay of 10 ms, a capture delay of 40 ms and a matched offset of
        // -50 ms, the known part is 10 - 73.3 = -63.3 and the correction 13.3 ms.
        const double correction = m.offsetMs - (mic - (std::max (captureLatencyMs, 0.0) + 33.3));
        clapCheck.offsetMs = (float) correction;
        clapCheck.state = 2;
        // Goes through float so that the offset in use is exactly the one shown in clapCheck.
        clapOffsetMs = (double) (float) correction;
    }
    else
    {
        // A failed check leaves clapOffsetMs alone, so an earlier correction stays in use.
        clapCheck.state = 3;
        clapCheck.message = m.note;
    }
}

void CameraEngine::Impl::audioVideoModel (EngineStats& record)
{
    const double soundMs = audio != nullptr ? audio->audioLatencyMs() : 0.0;
    // Adds up the picture's way from capture to the receiving app; an unmeasured capture delay
    // counts as 0 here, and automatic matching stays off until it is known.
    const double pictureMs = std::max (captureLatencyMs, 0.0) + 33.3 + (double) record.gpuMs + virtualCameraMs;
    const bool automatic = captureLatencyMs >= 0.0 && audio != nullptr && avAutomatic;
    avAutoInUse = automatic;
    avManualInUse = avManualMs;
    const double manual = avManualInUse;
    // Sound 60 ms and picture 110 ms, with no clap offset and no manual value, give an offset of
    // -50 and d = 50, so the sound waits 50 ms and nothing is left over.
    const double offset = automatic ? soundMs - pictureMs + clapOffsetMs : 0.0;
    const double d = manual - offset;   // above 0: the sound must wait; below: the picture

    // At most one side waits here, for up to 300 ms. With d at -350 the picture is held for 300 ms
    // and the remaining 50 ms appear as the residual.
    double pictureDelay = d <= 0.0 ? std::min (300.0, -d) : 0.0;
    double soundDelay = d >= 0.0 ? std::min (300.0, d) : 0.0;
    // Holds that move by less than 4 ms stay as they were, so they do not wander.
    auto steady = [this] (double& picture, double& sound) {
        // Both holds must be near their old values; if either has moved by 4 ms or more, both are
        // taken anew so that they keep belonging together.
        if (std::abs (picture - pictureDelayMs) < 4.0 && std::abs (sound - soundDelayMs) < 4.0)
        {
            picture = pictureDelayMs;
            sound = soundDelayMs;
        }
    };
    auto store = [&] {
        avOffsetMs = offset;
        pictureDelayMs = pictureDelay;
        soundDelayMs = soundDelay;
        // What remains between sound and picture after both holds, measured against the manual
        // value: 0 when the holds cover the difference in full.
        residualMs = offset + soundDelay - pictureDelay - manual;
    };
    // With avFresh set, the new holds apply exactly for this one time, even if they differ by less
    // than 4 ms.
    if (! avFresh)
        steady (pictureDelay, soundDelay);
    avFresh = false;
    store();

    const bool taken = audio != nullptr && audio->setStreamAudioDelayMs (soundDelay);
    if (! taken && soundDelay > 0.0)
    {
        // The sound cannot wait: hold only the picture, as far as the rule allows.
        soundDelay = 0.0;
        pictureDelay = d > 0.0 ? 0.0 : std::min (300.0, -d);
        steady (pictureDelay, soundDelay);
        store();
    }

    // Handed to the render thread, which adds it to each frame's arrival time to find when the
    // frame is due.
    pictureHoldMs = pictureDelay;
    // The part of the sound's way to the app that the virtual camera does not take up itself;
    // never negative.
    if (audio != nullptr)
        spectrumLagMs = std::max (0.0, audio->streamTapToAppMs() - virtualCameraMs);
    // If the sound refused the delay, the report shows 0 and not the hold that was wished for.
    const double soundHeld = taken ? soundDelay : 0.0;
    if (probeOn)
        logLine ("[Zorva Camera probe] A/V model: sound " + juce::String (soundMs, 1) + " ms, picture " + juce::String (pictureMs, 1)
                 + " ms (Zorva Camera " + juce::String (virtualCameraMs, 1) + " ms), picture held " + juce::String (pictureDelay, 1)
                 + " ms, sound held " + juce::String (soundHeld, 1) + " ms, residual " + juce::String (residualMs, 1) + " ms");

    record.soundMs = (float) soundMs;
    record.pictureMs = (float) pictureMs;
    record.offsetMs = (float) offset;
    record.pictureHoldMs = (float) pictureDelay;
    record.soundHoldMs = (float) soundHeld;
    record.residualMs = (float) residualMs;
    record.clapOffsetMs = (float) clapOffsetMs;
    record.virtualCameraMs = (float) virtualCameraMs;
    record.soundHeld = taken;
    record.avAutomatic = avAutomatic;
}

//==============================================================================
void CameraEngine::Impl::watchdogStep (EngineStats& record, double t, int& camFrames)
{
    camFrames = cameraCallbacks.exchange (0);
    // Copied once, because the render thread may set it to 0 between the test and the subtraction,
    // which would make the elapsed time look enormous.
    const double start = renderStartedMs;
    const double elapsed = start > 0.0 ? t - start : 0.0;
    const bool stall = elapsed > 2000.0 && running;
    record.stalled = stall;
    record.stalledMs = stall ? (float) elapsed : 0.0f;
    // The record already has its values for this second; only a change of state goes on to the
    // log.
    if (stall == stalled)
        return;
    stalled = stall;
    logLine (stall ? "[Zorva Camera] watchdog: a frame has been drawing for " + plainNumber (elapsed) + " ms (the compositor is not answering)"
                   : juce::String ("[Zorva Camera] watchdog: frames are drawn again"));
}

void CameraEngine::Impl::benchmarkStep (const EngineStats& record, const CompositorStats& comp, int camFrames)
{
    // In safe mode or with the GPU lost the times would say nothing about normal drawing, so the
    // benchmark stays pending until that is over.
    if (! benchmarkPending || ! running || gpuSafe || gpuLost)
        return;
    // Only seconds with camera frames, output and a composed frame count. Others are skipped
    // without losing the samples gathered so far.
    const bool qualifies = camFrames > 0 && record.outputFps > 0.0f && ! record.cameraLost && comp.frames >= 1;
    if (qualifies)
    {
        if (benchmarkWarm <= 0)
            ++benchmarkWarm;   // the first qualifying second warms up and is not sampled
        else
        {
            benchmarkSamples.push_back ((float) comp.gpuMs);
            // The GPU time is averaged, but the slowest frame is the worst of all sampled seconds,
            // so one bad second is enough to lower the tier.
            benchmarkMaxMs = std::max (benchmarkMaxMs, (float) comp.slowestFrameMs);
        }
    }
    // At the earliest this is passed in the fourth qualifying second, after one to warm up and
    // three samples.
    if (benchmarkSamples.size() < 3)
        return;
    float sum = 0.0f;
    for (auto v : benchmarkSamples)
        sum += v;
    benchmarkAvgMs = sum / (float) benchmarkSamples.size();
    benchmarkSlowestMs = benchmarkMaxMs;
    tier = Tiers::tierOf (benchmarkAvgMs, benchmarkSlowestMs);
    benchmarkPending = false;
    ++benchmarkRuns;
    // Applies the tier just stored, so it must follow the assignment above.
    applyQuality();
    logLine ("[Zorva Camera] benchmark on " + caps.gpuName + ": GPU " + juce::String (benchmarkAvgMs, 2) + " ms avg, slowest frame "
             + juce::String (benchmarkSlowestMs, 1) + " ms -> tier " + juce::String (tier));
}

void CameraEngine::Impl::tierFields (EngineStats& record)
{
    // Safe mode reports the lowest tier, while caps keeps the measured one, which is -1 until a
    // benchmark has finished.
    record.tier = gpuSafe ? 2 : tier;
    record.caps.gpuTier = tier;
    record.benchmarking = benchmarkPending && running && ! gpuSafe;
    record.benchmarkRuns = benchmarkRuns;
    record.benchmarkGpuMs = benchmarkAvgMs;
    record.benchmarkSlowestMs = benchmarkSlowestMs;
    record.gpuSafe = gpuSafe;
    record.gpuLost = gpuLost;
    record.gpuRecoveries = gpuRecoveries;
    record.lastOutageMs = lastOutageMs;
}

void CameraEngine::Impl::stageQualityStep (EngineStats& record, const CompositorStats& comp)
{
    const bool over = Tiers::overBudget ((float) comp.gpuMs, (float) comp.slowestFrameMs);
    // Stays 0 with the stage off, so the ambient effects are no longer held down by an earlier
    // stage level.
    int level = 0;
    if (stageOn)
    {
        const std::lock_guard<EngineLock> lock (stageLock);
        if (running && judgeSecond (stage.activeSeconds, stage.slowStreak, stage.quality, stage.lowerings, over))
            logLine ("[Zorva Camera] stage quality lowered to " + juce::String (stage.quality) + " (GPU " + juce::String (comp.gpuMs, 1)
                     + " ms, slowest frame " + juce::String (comp.slowestFrameMs, 1) + " ms)");
        record.stageShown = record.stageAvailable;
        record.stageQuality = stage.quality;
        record.stageLowerings = stage.lowerings;
        const auto& c = stage.clock;
        record.stageBpmLocked = c.useMusic && c.locked;
        // The tempo found in the music is shown only while the clock follows it and is locked; a
        // locked tempo of 0 falls back to the clock's own.
        record.stageBpm = record.stageBpmLocked && c.musicBpm > 0.0f ? c.musicBpm : c.bpm;
        level = stage.quality;
    }
    // Taken after stageLock has been released, so the two locks are never held together here.
    const AmbientGuard lock (ambient);
    ambient.stageLevel = level;
}

void CameraEngine::Impl::ambientQualityStep (EngineStats& record, const CompositorStats& comp)
{
    const bool over = Tiers::overBudget ((float) comp.gpuMs, (float) comp.slowestFrameMs);
    bool lowered = false;
    int level = 0;
    {
        const AmbientGuard lock (ambient);
        // Seconds count only while there is something to draw, so an empty scene neither uses up
        // the two unjudged seconds nor clears a streak.
        if (running && (! ambient.slots.empty() || ambient.spectrum.enabled))
            lowered = judgeSecond (ambient.activeSeconds, ambient.slowStreak, ambient.qualityLevel, ambient.lowerings, over);
        // Read after the judging, so the record and the log line below show the level as it is
        // after a lowering in this second.
        level = ambient.effectiveLevel();
        int active = 0;
        // Counts by fade and not by setting, so a slot is included for as long as its fade is
        // above 0.
        for (const auto& s : ambient.slots)
            active += s.fade > 0.0f ? 1 : 0;
        record.ambientActive = active;
        record.ambientHidden = ambient.hidden;
        record.ambientQuality = level;
        record.ambientLowerings = ambient.lowerings;
        record.tierQuality = ambient.tierQuality;
    }
    if (lowered)
        logLine ("[Zorva Camera] ambient effects quality lowered to " + juce::String (level));
    record.ambientAvailable = compositor->ambientAvailable();
    record.spectrumOn = appliedScene.spectrum.enabled;
}

void CameraEngine::Impl::segmentationStep (EngineStats& record)
{
    std::shared_ptr<SegmentationController> controller;
    {
        // Copied under the lock and used outside it, so the controller's own work does not hold up
        // the render thread.
        const std::lock_guard<EngineLock> lock (segLock);
        controller = seg;
    }
    if (controller != nullptr)
    {
        controller->watchdog();
        record.person = controller->stats();
        return;
    }
    const auto& layer = appliedScene.camera;
    // There is no controller to ask, so the refusal is reported here as a failure, but only if the
    // scene wants the cut-out and does not use chroma instead.
    if (personKeptOff && running && layer.mask.personMode != PersonMode::off && ! layer.chroma.enabled)
    {
        record.person = {};
        record.person.state = SegState::failed;
        record.person.events = 1;
        record.person.reason = SegReason::error;
        record.person.note = TRANS ("Zorva Studio closed unexpectedly while the AI was running last time");
    }
}

//==============================================================================
void CameraEngine::Impl::applyQuality()
{
    compositor->setRenderScale (Tiers::renderScale (gpuSafe, tier));
    const AmbientGuard lock (ambient);
    ambient.tierQuality = Tiers::tierQuality (gpuSafe, tier);
}

void CameraEngine::Impl::setTier (int t)
{
    // Any negative value means measure again and becomes -1; values above 2 become 2.
    tier = t < 0 ? -1 : std::min (t, 2);
    benchmarkPending = tier == -1;
    // Warm-up and samples start from nothing, so a new benchmark does not mix in seconds measured
    // earlier.
    benchmarkWarm = 0;
    benchmarkSamples.clear();
    benchmarkMaxMs = 0.0f;
    applyQuality();
}

void CameraEngine::Impl::adoptPersonGuard (const juce::File& marker)
{
    personGuard = marker;
    personMarker.setFile (marker);
    // A marker still there means that the last run did not get to remove it, which is taken as a
    // crash during the cut-out.
    personKeptOff = markerPresent (marker);
    if (personKeptOff)
        logLine ("[Zorva Camera] AI cut-out kept off: the last run ended while it was running");
}

void CameraEngine::Impl::setPersonCrashGuard (const juce::File& marker)
{
    // The marker the engine was built with was judged then, before its own holds touched it.
    if (marker != personGuard)
        adoptPersonGuard (marker);
    // Called for an unchanged marker as well, so the cut-out is brought in line with the scene
    // each time.
    updatePerson (false);
}

void CameraEngine::Impl::setGpuCrashGuard (const juce::File& marker)
{
    gpuGuard = marker;
    gpuSafe = markerPresent (marker);
    if (gpuSafe)
        logLine ("[Zorva Camera] GPU crash guard: the last run ended while the GPU was drawing; lowest quality, no stage until Try again");
    // gpuSafe must be settled before these three steps: the quality, stageOn and the scene sent to
    // the compositor all depend on it.
    applyQuality();
    stageOn = appliedScene.mode == SceneMode::stage && ! gpuSafe;
    sendScene();
}

void CameraEngine::Impl::gpuFullQualityAgain()
{
    if (! gpuSafe)
        return;
    // Cleared first, because applyQuality and sendScene read it. The measured tier is still there
    // and applies again; if it is -1, the benchmark that safe mode held back can now run.
    gpuSafe = false;
    applyQuality();
    stageOn = appliedScene.mode == SceneMode::stage;
    sendScene();
    logLine ("[Zorva Camera] GPU crash guard: full quality again (user)");
}
}
