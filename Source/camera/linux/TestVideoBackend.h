#pragma once
// The Linux video back end with a synthetic camera and recording parts, for the studio's
// tests: the real program runs on it when the environment variable names it. The camera
// draws a moving pattern and numbers its frames; the sink and the window count what they
// get; the compositor is the CPU one or, for cheap runs, a flat one.
#include "camera/linux/BackendLinux.h"
#include <atomic>

namespace zvcam
{
struct TestVideoBackend
{
    // "1" or "cpu": the CPU compositor; "flat": the flat compositor; "still": the CPU
    // compositor under a camera whose pattern stands still (its frames still numbered).
    // Followed by "+outputs" ("flat+outputs"), the real output window and virtual camera
    // sink take the place of the recording ones, so a walk through the program sees them
    // appear, and the program's own background player shows the scenes' backgrounds.
    static constexpr const char* environmentVariable = "ZORVA_CAMERA_TEST_BACKEND";
    // A picture file the synthetic camera shows, fitted into its frame, in place of the
    // pattern (for walks that need a person in the picture).
    static constexpr const char* photoVariable = "ZORVA_CAMERA_TEST_PHOTO";
    static constexpr const char* cameraName = "Zorva Test Camera";

    struct Options
    {
        int width = 1280, height = 720;
        double fps = 30.0;
        bool flatCompositor = false;
        bool realOutputs = false;
        bool realBackgrounds = false;   // the program's background player (always with realOutputs)
        int compositorHelpers = -1;
        bool still = false;
        juce::File photo {};   // from photoVariable; none: the pattern
    };
    static Options optionsFrom (const juce::String& value);
};

// The number a synthetic camera frame carries (in its first pixel), or -1.
int syntheticFrameNumber (const FrameRef& frame);

class SyntheticCamera final : public CameraSource
{
public:
    SyntheticCamera (int width, int height, double fps, bool still = false, const juce::File& photo = {});
    ~SyntheticCamera() override;

    juce::StringArray devices() override;
    juce::String start (const juce::String& deviceId, Deliver deliver) override;
    void stop() override;
    juce::String setLocked (bool locked) override;
    juce::String description() override;
    CaptureStats takeStats() override;
    double formatFps() override;
    juce::String problem() override { return {}; }

    int lockCalls() const noexcept { return locks.load(); }
    bool running() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    std::atomic<int> locks { 0 };
};

class RecordingSink final : public VirtualCameraSink
{
public:
    bool send (const FrameRef& frame) override;
    bool isConnected() const override { return connected.load(); }
    void disconnect() override { connected = false; }
    SinkStats takeStats() override;

    std::atomic<int> sent { 0 }, total { 0 };
    std::atomic<bool> connected { false };
};

class RecordingWindow final : public CaptureWindow
{
public:
    void show (Orientation) override { ++shows; visible = true; }
    void hide() override { ++hides; visible = false; }
    bool isVisible() const override { return visible.load(); }
    void present (const FrameRef& frame) override;

    std::atomic<int> shows { 0 }, hides { 0 }, presented { 0 };
    std::atomic<bool> visible { false };
};

// What a test reads of the back end it made; pointers valid while the back end lives
// (the sink and the window are null with the real outputs).
struct TestBackendView
{
    SyntheticCamera* camera = nullptr;
    RecordingSink* sink = nullptr;
    RecordingWindow* window = nullptr;
    Compositor* compositor = nullptr;
};

std::unique_ptr<VideoBackend> makeTestVideoBackend (const TestVideoBackend::Options& options, TestBackendView* view = nullptr);
}
