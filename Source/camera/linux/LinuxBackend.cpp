// The video back end on Linux while V4L2 capture, the CPU compositor, the v4l2loopback
// sink and the output window are not wired in: it lists no cameras, composes nothing and
// sends nothing, and its texts say so, so the engine runs and reports a missing camera
// instead of failing.
#include "camera/CameraPlatform.h"
#include "camera/linux/LinuxCaps.h"

namespace zvcam
{
namespace
{
// Holds no state: what the setters are given is dropped, and render returns an empty FrameRef for
// whatever pair of frames it gets, in line with isValid.
class NoCompositor final : public Compositor
{
public:
    bool isValid() const override { return false; }
    void setScene (const Scene&) override {}
    void setForeground (int, const juce::Image&) override {}
    void setPersonMask (std::shared_ptr<const PersonMask>) override {}
    void setRenderScale (float) override {}
    void setStageFrame (const stage::StageFrame&) override {}
    void setStageCrowd (const FrameRef&) override {}
    void setStageLabel (int, const juce::Image&) override {}
    bool stageAvailable() const override { return false; }
    void setAmbient (const ambient::AmbientDraw&) override {}
    bool ambientAvailable() const override { return false; }
    FrameRef render (const FrameRef&, const FrameRef&, double) override { return {}; }
    CompositorStats takeStats() override { return {}; }
};

class NoSink final : public VirtualCameraSink
{
public:
    // False for every frame, in agreement with isConnected, so a caller never counts a frame as
    // delivered.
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
    // Stays false even after show, so nothing may wait for the window to appear.
    bool isVisible() const override { return false; }
    void present (const FrameRef&) override {}
};

class NoPlayer final : public BackgroundPlayer
{
public:
    // The file is kept although the load reports a problem: after load (f), currentFile gives f
    // while isLoaded is false and copyFrame is empty, until clear resets it.
    juce::String load (const juce::File& f) override
    {
        file = f;
        return "cannot play backgrounds on this computer yet";
    }
    void setSpeed (float) override {}
    void clear() override { file = juce::File(); }
    bool isLoaded() const override { return false; }
    juce::File currentFile() const override { return file; }
    FrameRef copyFrame() override { return {}; }

private:
    juce::File file;
};

class LinuxBackend final : public VideoBackend
{
public:
    juce::StringArray cameras() override { return {}; }
    int cameraPermission() override { return 0; }   // device access is the system's file permissions
    void requestCameraPermission (std::function<void (bool)> answer) override
    {
        // Posted to the message thread, so the answer comes after this call has returned. The
        // function is moved into the lambda because the parameter is gone by then; it must be
        // callable, as it is invoked without a check.
        juce::MessageManager::callAsync ([answer = std::move (answer)] { answer (true); });
    }
    juce::String startCapture (const juce::String& deviceId, FrameCallback) override
    {
        // With an empty camera list no id can match: an empty id gives "no camera", any other
        // "camera not found". The frame callback is dropped and never called.
        return deviceId.isEmpty() ? TRANS ("no camera") : TRANS ("camera not found");
    }
    void stopCapture() override {}
    juce::String setCameraLocked (bool) override { return "camera not open"; }
    juce::String cameraDescription() override { return {}; }
    CaptureStats takeCaptureStats() override { return {}; }
    double cameraFormatFps() override { return 0.0; }
    juce::String captureProblem() override { return TRANS ("camera capture is not available on this computer yet"); }
    std::unique_ptr<BackgroundPlayer> makePlayer() override { return std::make_unique<NoPlayer>(); }
    // This and the next two hand out pointers to members: the backend keeps ownership, and they
    // are valid only while it lives. A player from makePlayer belongs to the caller instead.
    Compositor* compositor() override { return &noCompositor; }
    VirtualCameraSink* sink() override { return &noSink; }
    CaptureWindow* window() override { return &noWindow; }
    void installVirtualCamera (std::function<void (VirtualCameraState, const std::string&)> report) override
    {
        // The text is looked up when the message runs, not when the install is asked for.
        juce::MessageManager::callAsync ([report = std::move (report)] {
            report (VirtualCameraState::notInstalled, TRANS ("the v4l2loopback module is not loaded (sudo modprobe v4l2loopback)").toStdString());
        });
    }
    void uninstallVirtualCamera (std::function<void (VirtualCameraState, const std::string&)> report) override
    {
        // The same state as after an install, but with an empty text: there is no problem to tell.
        juce::MessageManager::callAsync ([report = std::move (report)] { report (VirtualCameraState::notInstalled, {}); });
    }
    // Null means there is no probe, so the caller must check before using it.
    std::unique_ptr<LatencyProbe> makeLatencyProbe() override { return nullptr; }
    juce::Image toImage (const FrameRef&, int, int) override { return {}; }
    // Returns without calling the reader, so false also means that no pixels were seen.
    bool readBgra (const FrameRef&, const PixelReader&) override { return false; }
    SegFrame toSegFrame (const FrameRef& frame, double captureMs) override { return { frame, captureMs }; }
    PlatformCaps caps() override
    {
        // Only the module is looked up, anew on each call, so a module loaded later shows in the
        // next result. The compositor facts keep their defaults, which make turns into an unusable
        // GPU with an empty name.
        linuxcaps::Facts facts;
        facts.loopbackModule = linuxcaps::loopbackModuleAvailable();
        return linuxcaps::make (facts);
    }

private:
    NoCompositor noCompositor;
    NoSink noSink;
    NoWindow noWindow;
};
}

std::unique_ptr<VideoBackend> makePlatformBackend()
{
    return std::make_unique<LinuxBackend>();
}
}
