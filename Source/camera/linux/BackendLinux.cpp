#include "camera/linux/BackendLinux.h"
#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/CaptureMac.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/LinuxCaps.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/LatencyProbeMac.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "camera/linux/VirtualCameraSinkMac.h"
#include "camera/linux/XnnSegmenter.h"
#include "core/linux/OsDescription.h"
#include <atomic>

namespace zvcam
{
namespace
{
class NoCamera final : public CameraSource
{
public:
    juce::StringArray devices() override { return {}; }
    juce::String start (const juce::String& deviceId, Deliver) override
    {
        // Both results are non-empty, so a caller never takes this for a started capture. An empty
        // id or "none" means that no camera was chosen; any other id, such as "/dev/video0", gives
        // "camera not found".
        return deviceId.isEmpty() || deviceId == "none" ? TRANS ("no camera") : TRANS ("camera not found");
    }
    void stop() override {}
    juce::String setLocked (bool) override { return "camera not open"; }
    juce::String description() override { return {}; }
    CaptureStats takeStats() override { return {}; }
    double formatFps() override { return 0.0; }
    juce::String problem() override { return TRANS ("camera capture is not available on this computer yet"); }
};

class NoSink final : public VirtualCameraSink
{
public:
    bool send (const FrameRef&) override { return false; }
    bool isConnected() const override { return false; }
    void disconnect() override {}
    SinkStats takeStats() override { return {}; }
};

class NoWindow final : public CaptureWindow
{
public:
    void show (Orientation) override {}
    void hide() override {}
    bool isVisible() const override { return false; }
    void present (const FrameRef&) override {}
};

// Refuses each load but still answers for the file it was given.
class NoPlayer final : public BackgroundPlayer
{
public:
    juce::String load (const juce::File& f) override
    {
        // Kept although the load fails: currentFile() then names the file while isLoaded() stays
        // false, so a file name here does not mean that a background can be shown.
        file = f;
        return "cannot play backgrounds on this computer yet";
    }
    bool canPlay() const override { return false; }
    void setSpeed (float) override {}
    void clear() override { file = juce::File(); }
    bool isLoaded() const override { return false; }
    juce::File currentFile() const override { return file; }
    FrameRef copyFrame() override { return {}; }

private:
    juce::File file;
};

class BackendLinux final : public VideoBackend
{
public:
    explicit BackendLinux (BackendParts p) : parts (std::move (p))
    {
        if (parts.camera == nullptr) parts.camera = standins::noCamera();
        if (parts.sink == nullptr) parts.sink = standins::noSink();
        if (parts.window == nullptr) parts.window = standins::noWindow();
    }

    ~BackendLinux() override
    {
        // The capture must end before any member is destroyed. The deliver lambda holds `this` and
        // locks callbackMutex, and members go in reverse order, so the callback and its mutex
        // would be gone while the camera could still deliver.
        stopCapture();
    }

    juce::StringArray cameras() override { return parts.camera->devices(); }
    // Device access is the system's file permissions: there is nobody to ask, the answer
    // is whether the nodes open.
    int cameraPermission() override { return parts.camera->permission(); }
    void requestCameraPermission (std::function<void (bool)> answer) override
    {
        // The permission is read now, not when the message runs, and the lambda does not hold
        // `this`, so the answer can arrive after the back end is gone. The caller gets it later
        // from the message loop, never from inside this call; `answer` must not be empty.
        juce::MessageManager::callAsync ([answer = std::move (answer), granted = parts.camera->permission() == 0] { answer (granted); });
    }

    juce::String startCapture (const juce::String& deviceId, FrameCallback onFrame) override
    {
        // The old capture ends (its thread joined) before the callback changes, so no frame
        // of it reaches the new callback, and no frame is delivered while it changes.
        parts.camera->stop();
        {
            const std::lock_guard<std::mutex> lock (callbackMutex);
            // An empty onFrame is stored as null, because calling an empty std::function would
            // throw; the capture then runs and its frames are dropped.
            callback = onFrame ? std::make_shared<FrameCallback> (std::move (onFrame)) : nullptr;
        }
        return parts.camera->start (deviceId, [this] (FrameRef& frame, double seconds)
        {
            // Copying the shared pointer keeps the function alive during the call, and calling it
            // outside the lock means a slow frame does not hold callbackMutex.
            std::shared_ptr<FrameCallback> call;
            {
                const std::lock_guard<std::mutex> lock (callbackMutex);
                call = callback;
            }
            if (call != nullptr)
                (*call) (frame, seconds);
        });
    }

    // Must not be called from inside the frame callback: stop() waits for the capture thread,
    // which would be waiting for itself.
    void stopCapture() override
    {
        parts.camera->stop();
        const std::lock_guard<std::mutex> lock (callbackMutex);
        // Also releases whatever the callback had captured.
        callback = nullptr;
    }

    juce::String setCameraLocked (bool locked) override { return parts.camera->setLocked (locked); }
    juce::String cameraDescription() override { return parts.camera->description(); }
    CaptureStats takeCaptureStats() override { return parts.camera->takeStats(); }
    double cameraFormatFps() override { return parts.camera->formatFps(); }
    juce::String captureProblem() override { return parts.camera->problem(); }
    std::unique_ptr<BackgroundPlayer> makePlayer() override
    {
        return parts.makePlayer ? parts.makePlayer() : standins::noPlayer();
    }
    Compositor* compositor() override { return parts.compositor.get(); }
    VirtualCameraSink* sink() override { return parts.sink.get(); }
    CaptureWindow* window() override { return parts.window.get(); }
    void installVirtualCamera (std::function<void (VirtualCameraState, const std::string&)> report) override
    {
        VirtualCameraInstaller::installOrUpdate (std::move (report));
    }
    void uninstallVirtualCamera (std::function<void (VirtualCameraState, const std::string&)> report) override
    {
        VirtualCameraInstaller::submit (false, std::move (report));
    }
    std::unique_ptr<LatencyProbe> makeLatencyProbe() override { return parts.makeProbe ? parts.makeProbe() : nullptr; }
    juce::Image toImage (const FrameRef& frame, int maxWidth, int maxHeight) override
    {
        return pixelframes::toImage (frame, maxWidth, maxHeight);
    }
    bool readBgra (const FrameRef& frame, const PixelReader& read) override { return pixelframes::readBgra (frame, read); }
    SegFrame toSegFrame (const FrameRef& frame, double captureMs) override { return { frame, captureMs }; }
    PlatformCaps caps() override
    {
        linuxcaps::Facts facts;
        // All three must hold: a valid compositor with an empty name still counts as not started.
        facts.compositorStarted = parts.compositor != nullptr && parts.compositor->isValid() && parts.compositorName.isNotEmpty();
        facts.compositorName = parts.compositorName;
        facts.loopbackModule = linuxcaps::loopbackModuleAvailable();
        facts.osLabel = parts.osLabel.isNotEmpty() ? parts.osLabel : platform::osDescription();
        facts.segmenterUnavailable = xnnseg::unavailableReason();
        facts.segmenterAccurate = xnnseg::embeddedModel (SegTier::accurate).second > 0;
        // exchange() returns the old value, so the first call with a reason logs it and later ones
        // stay silent. The reason is tested first, so a call without one does not use up the
        // single log line.
        if (facts.segmenterUnavailable.isNotEmpty() && ! segmenterNoteLogged.exchange (true))
            logLine ("[Zorva Camera] AI cut-out unavailable: " + facts.segmenterUnavailable);
        return linuxcaps::make (facts);
    }

private:
    BackendParts parts;
    std::atomic<bool> segmenterNoteLogged { false };
    std::mutex callbackMutex;
    // Guarded by callbackMutex; null when no capture wants frames.
    std::shared_ptr<FrameCallback> callback;
};
}

namespace standins
{
std::unique_ptr<CameraSource> noCamera() { return std::make_unique<NoCamera>(); }
std::unique_ptr<VirtualCameraSink> noSink() { return std::make_unique<NoSink>(); }
std::unique_ptr<CaptureWindow> noWindow() { return std::make_unique<NoWindow>(); }
std::unique_ptr<BackgroundPlayer> noPlayer() { return std::make_unique<NoPlayer>(); }
}

BackendParts linuxParts (int compositorHelpers)
{
    BackendParts parts;
    parts.camera = v4l2Camera();
    auto compositor = std::make_unique<CompositorCpu> (compositorHelpers);
    // The name is read before the move on the next line, which leaves `compositor` null.
    parts.compositorName = compositor->name();
    parts.compositor = std::move (compositor);
    parts.window = std::make_unique<CaptureWindowMac>();
    parts.makePlayer = [] { return std::make_unique<BackgroundPlayerMac>(); };
    // The virtual camera: the studio's end of the zorva-camera helper, and the probe that
    // reads the camera back.
    parts.sink = std::make_unique<VirtualCameraSinkMac>();
    parts.makeProbe = [] { return std::make_unique<LatencyProbeMac> (LatencyProbeMac::Seams { latencyProbeReader(), {} }); };
    return parts;
}

std::unique_ptr<VideoBackend> makeBackendLinux (BackendParts parts)
{
    return std::make_unique<BackendLinux> (std::move (parts));
}
}
