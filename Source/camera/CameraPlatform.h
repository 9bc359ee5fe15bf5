#pragma once
// What the camera engine uses of the camera platform layer: picture handles, the records
// of person segmentation and the segmentation model behind them, the video back end with
// its capture, compositor, virtual camera sink, output window, players and latency probe,
// the platform's factories and the camera log. The engine reaches the system through
// nothing else.
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include "camera/PlatformCaps.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zvcam
{
// The platform's pixel buffer behind a picture handle; each platform derives its own
// (test fakes too) and releases the pixels with the last reference.
struct FrameBuffer
{
    virtual ~FrameBuffer() = default;
};

// A shared reference to a platform picture and its size; pictures are passed around
// this way, never copied. An empty buffer stands for no picture.
struct FrameRef
{
    std::shared_ptr<FrameBuffer> buffer;
    int32_t width = 0, height = 0;

    bool isEmpty() const noexcept { return buffer == nullptr; }
};

// Quality tiers of the segmentation model; a lower number is faster and coarser.
enum class SegTier : int32_t { none = 0, fast = 1, balanced = 2, accurate = 3 };

// A camera frame handed to the segmentation worker.
struct SegFrame
{
    FrameRef frame;
    double captureMs = 0.0;   // ms of the high-resolution millisecond counter
};

// A person mask: width x height bytes row after row, 0 background, 255 person. Published
// masks are shared read-only and never changed.
struct PersonMask
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> alpha;
    uint64_t seq = 0;          // 1 for a controller's first published mask
    double captureMs = 0.0;    // of the frame the mask was computed from
};

// The person segmentation model. Its controller calls it from one worker thread, except
// backendName, which may be called at any time from any thread.
class PersonSegmenter
{
public:
    virtual ~PersonSegmenter() = default;
    virtual const char* backendName() const = 0;
    virtual bool supports (SegTier tier) = 0;
    // Loads the model of the tier; false when it cannot, with a reason in error or none.
    virtual bool prepare (SegTier tier, juce::String& error) = 0;
    // Fills width, height and alpha of the (empty) mask; false with a reason on failure.
    virtual bool segment (const SegFrame& frame, PersonMask& mask, juce::String& error) = 0;
};

// The platform's segmentation model, or none where this computer has no model.
std::unique_ptr<PersonSegmenter> makePersonSegmenter();

struct Scene;
enum class Orientation : int32_t;
namespace stage { struct StageFrame; }
namespace ambient { struct AmbientDraw; }

// Writes one line to the system log. Camera engine lines begin "[Zorva Camera] ", latency
// probe lines "[Zorva Camera probe] ".
void logLine (const juce::String& line);
// Where logLine writes instead of the system log (tests read it); an empty function
// writes to the system log again. Returns the previous one.
std::function<void (const juce::String&)> setLogSink (std::function<void (const juce::String&)> sink);

// The state of the virtual camera as an install reports it.
enum class VirtualCameraState : int32_t
{
    notReported = 0, notInstalled, needsApproval, running, notInApplications, restartComputer, failed,
    newBuildWaits, updatedRelaunch
};

// Counts since the previous takeStats; each call empties them.
struct CaptureStats
{
    int32_t frames = 0, dropped = 0;
    double meanLatencyMs = 0.0, maxLatencyMs = 0.0;
};

// The compositor reports its composition times in the GPU fields, also where it composes
// on the CPU.
struct CompositorStats
{
    int32_t frames = 0;
    double gpuMs = 0.0, gpuMaxMs = 0.0, slowestFrameMs = 0.0;
    float colourShift[2] {};   // the automatic colour correction in force
    float colourGain = 1.0f;
};

struct SinkStats
{
    int32_t sent = 0, failed = 0, reconnects = 0;
    double latencyMs = -1.0;   // the sink's own measure of its delay to a reader; negative: none
};

struct ProbeStats
{
    int32_t frames = 0, undecoded = 0, repeats = 0;
    double meanMs = 0.0, p95Ms = 0.0, maxMs = 0.0;
};

// Composes the picture. setScene, setForeground, setPersonMask, setRenderScale and
// setStageLabel may be called from the message thread while the render thread renders
// (the compositor guards what they change); setStageFrame, setStageCrowd, setAmbient and
// render only from the render thread.
class Compositor
{
public:
    virtual ~Compositor() = default;
    virtual bool isValid() const = 0;
    virtual void setScene (const Scene& scene) = 0;
    virtual void setForeground (int index, const juce::Image& picture) = 0;   // null image: none
    virtual void setPersonMask (std::shared_ptr<const PersonMask> mask) = 0;  // empty: no cut-out
    virtual void setRenderScale (float scale) = 0;                           // 0.25..1
    virtual void setStageFrame (const stage::StageFrame& frame) = 0;
    virtual void setStageCrowd (const FrameRef& crowd) = 0;                  // empty: none
    virtual void setStageLabel (int slot, const juce::Image& label) = 0;     // slots 0..3
    virtual bool stageAvailable() const = 0;
    virtual void setAmbient (const ambient::AmbientDraw& draw) = 0;
    virtual bool ambientAvailable() const = 0;
    // A new BGRA picture of the scene's output size, or an empty one when it cannot compose.
    virtual FrameRef render (const FrameRef& camera, const FrameRef& background, double seconds) = 0;
    virtual CompositorStats takeStats() = 0;
};

// Writes composed frames into the virtual camera "Zorva Camera".
class VirtualCameraSink
{
public:
    virtual ~VirtualCameraSink() = default;
    // True when the picture was queued; looks for the device at most once a second while
    // not connected.
    virtual bool send (const FrameRef& frame) = 0;
    virtual bool isConnected() const = 0;
    virtual void disconnect() = 0;
    virtual bool repeatLast() { return false; }
    virtual SinkStats takeStats() = 0;
};

// The output window that screen-capture tools record.
class CaptureWindow
{
public:
    virtual ~CaptureWindow() = default;
    virtual void show (Orientation orientation) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual void present (const FrameRef& frame) = 0;
};

// Plays a background video or shows a still picture.
class BackgroundPlayer
{
public:
    virtual ~BackgroundPlayer() = default;
    virtual juce::String load (const juce::File& file) = 0;   // empty on success, else the problem
    // False for the stand-in of a platform with no player: its problems are its own, not
    // the file's, so no file is named as unreadable for them.
    virtual bool canPlay() const { return true; }
    virtual void setSpeed (float rate) = 0;
    virtual void clear() = 0;
    virtual bool isLoaded() const = 0;
    virtual juce::File currentFile() const = 0;
    // The picture to show now, or an empty one; callable from the render thread.
    virtual FrameRef copyFrame() = 0;
};

// Measures the delay from the engine to a reader of the virtual camera by tagging frames.
class LatencyProbe
{
public:
    virtual ~LatencyProbe() = default;
    virtual juce::String start() = 0;   // empty when it runs, else the problem
    virtual void stop() = 0;
    virtual void tagAndNote (const FrameRef& frame, uint64_t tag) = 0;
    virtual ProbeStats takeStats() = 0;
};

// The platform entry of the camera engine.
class VideoBackend
{
public:
    using FrameCallback = std::function<void (FrameRef&, double)>;
    using PixelReader = std::function<void (const uint8_t* pixels, int width, int height, size_t bytesPerRow)>;

    virtual ~VideoBackend() = default;
    virtual juce::StringArray cameras() = 0;
    virtual int cameraPermission() = 0;   // 0 granted, 1 refused, 2 not asked yet
    // The answer comes later on the message thread.
    virtual void requestCameraPermission (std::function<void (bool)> answer) = 0;
    // Stops any capture, keeps the function and starts the device; empty when capture started.
    virtual juce::String startCapture (const juce::String& deviceId, FrameCallback onFrame) = 0;
    virtual void stopCapture() = 0;
    virtual juce::String setCameraLocked (bool locked) = 0;
    virtual juce::String cameraDescription() = 0;
    virtual CaptureStats takeCaptureStats() = 0;
    virtual double cameraFormatFps() = 0;
    virtual juce::String captureProblem() { return {}; }
    virtual std::unique_ptr<BackgroundPlayer> makePlayer() = 0;
    // Parts that live as long as the back end.
    virtual Compositor* compositor() = 0;
    virtual VirtualCameraSink* sink() = 0;
    virtual CaptureWindow* window() = 0;
    // Reports the resulting state and a text on the message thread.
    virtual void installVirtualCamera (std::function<void (VirtualCameraState, const std::string&)> report) = 0;
    virtual void uninstallVirtualCamera (std::function<void (VirtualCameraState, const std::string&)> report) = 0;
    virtual std::unique_ptr<LatencyProbe> makeLatencyProbe() = 0;   // null where none exists
    // The picture scaled down to fit both limits (never enlarged); null when empty or not BGRA.
    virtual juce::Image toImage (const FrameRef& frame, int maxWidth, int maxHeight) = 0;
    virtual bool readBgra (const FrameRef& frame, const PixelReader& read) = 0;
    virtual bool readBgraSmall (const FrameRef& frame, int, int, const PixelReader& read) { return readBgra (frame, read); }
    virtual SegFrame toSegFrame (const FrameRef& frame, double captureMs) = 0;
    virtual PlatformCaps caps() = 0;
    virtual bool gpuLost() { return false; }
    virtual bool recoverGpu() { return false; }
    virtual juce::String gpuLostReason() { return {}; }
    virtual void simulateGpuLossForTesting() {}
};

// The platform's video back end.
std::unique_ptr<VideoBackend> makePlatformBackend();

// The platform's developer switches that act once after launch (ZORVA_CAMERA_ACTIVATE:
// turns the virtual camera on, or off with "remove", and logs each state); message thread.
void runPlatformDeveloperSwitches();
}
