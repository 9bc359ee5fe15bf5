#pragma once
// The video back end on Linux, built from its parts: a camera source, the compositor, the
// virtual camera sink, the output window and makers of background players and latency
// probes. Parts this computer lacks are honest stand-ins: no camera, no sink, no window,
// no player, no probe, each saying so. The same back end with a synthetic camera and
// recording parts serves the studio's tests (TestVideoBackend).
#include "camera/CameraPlatform.h"
#include <functional>
#include <memory>
#include <mutex>

namespace zvcam
{
// Where camera frames come from. start and stop are called one at a time; after stop
// returns, no frame of the stopped capture is delivered any more.
class CameraSource
{
public:
    using Deliver = std::function<void (FrameRef&, double seconds)>;
    virtual ~CameraSource() = default;
    virtual juce::StringArray devices() = 0;
    // Empty when frames will come through deliver, else the problem.
    virtual juce::String start (const juce::String& deviceId, Deliver deliver) = 0;
    virtual void stop() = 0;   // returns when the capture thread has ended
    virtual juce::String setLocked (bool locked) = 0;
    virtual juce::String description() = 0;
    virtual CaptureStats takeStats() = 0;
    virtual double formatFps() = 0;
    virtual juce::String problem() = 0;
    virtual int permission() { return 0; }   // as VideoBackend::cameraPermission
};

struct BackendParts
{
    std::unique_ptr<CameraSource> camera;
    std::unique_ptr<Compositor> compositor;
    juce::String compositorName;   // empty: the compositor is not usable
    std::unique_ptr<VirtualCameraSink> sink;
    std::unique_ptr<CaptureWindow> window;
    std::function<std::unique_ptr<BackgroundPlayer>()> makePlayer;   // empty: a stand-in
    std::function<std::unique_ptr<LatencyProbe>()> makeProbe;        // empty: none
    juce::String osLabel;   // empty: this computer's
};

// The parts of this computer: V4L2 cameras, the CPU compositor, the virtual camera's
// sink and latency probe, the output window and FFmpeg's background players.
BackendParts linuxParts (int compositorHelpers = -1);

std::unique_ptr<VideoBackend> makeBackendLinux (BackendParts parts);

namespace standins
{
std::unique_ptr<CameraSource> noCamera();
std::unique_ptr<VirtualCameraSink> noSink();
std::unique_ptr<CaptureWindow> noWindow();
std::unique_ptr<BackgroundPlayer> noPlayer();
}
}
