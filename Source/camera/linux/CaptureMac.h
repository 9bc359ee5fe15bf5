#pragma once
// The camera input of the Livestream studio: V4L2 webcams. It lists the cameras the user
// can choose (never the program's own virtual camera "Zorva Camera"), reports whether the
// video nodes may be opened, opens one camera at its widest format up to a width that runs
// at a frame rate, and delivers every frame as BGRA with its capture time on the thread
// "zorva.camera.capture", counting frames, drops and latency. It can lock the exposure and
// the white balance. All system calls go through the V4L2 seam (V4l2Seam.h).
#include "camera/CameraPlatform.h"
#include "camera/linux/V4l2Seam.h"
#include <functional>
#include <memory>
#include <vector>

namespace zvcam
{
class CameraSource;

// One camera: the id scenes store (the /dev/v4l/by-id link, else the by-path link, else
// the node) and its name (the driver's card name).
struct CameraDeviceInfo
{
    juce::String uniqueId, localizedName;
};

class CaptureMac
{
public:
    // The frame, BGRA, and its capture time in seconds of CLOCK_MONOTONIC (or of the
    // driver's own clock when its time stamps are not monotonic).
    using FrameCallback = std::function<void (FrameRef& frame, double seconds)>;

    CaptureMac();   // captures through the process's seam as it is at each start
    explicit CaptureMac (std::shared_ptr<const v4l2::Seam> table);
    ~CaptureMac();   // as stop

    // Streaming single-plane capture nodes in node order, without "Zorva Camera".
    static std::vector<CameraDeviceInfo> devices();
    static std::vector<CameraDeviceInfo> devices (const v4l2::Seam& table);
    // 0 when the nodes open (or there are none), 1 when the system refuses them; never 2:
    // there is nobody to ask.
    static int permission();
    static int permission (const v4l2::Seam& table);
    // Answers on the message thread (true: granted); an empty function is not called.
    static void requestPermission (std::function<void (bool)> answer);

    // Set before start: start then opens the program's own virtual camera, the last node
    // named "Zorva Camera", in place of a webcam (the latency probe reads it back).
    void readOwnCamera();

    // Set before start; while it is empty frames are counted but not delivered.
    void setFrameCallback (FrameCallback callback);

    // Opens the camera (empty id: the first) at the widest format up to maxWidth that runs
    // at fps; empty on success, else the problem in English.
    juce::String start (const juce::String& uniqueId, int maxWidth, double fps);
    // Ends the capture thread, then stops streaming and closes the camera.
    void stop();
    // Locks (true) or frees exposure and white balance; a report such as
    // "exposure locked, white balance not adjustable", or "camera not open".
    juce::String setLocked (bool locked);

    // "<card> WxH N fps" of the format in use; empty until a start succeeded.
    juce::String description() const;
    double fps() const;          // of the format in use, 0 while closed
    bool isRunning() const;      // false once the camera went away in mid-stream
    // What keeps pictures from coming while the camera is open ("the camera was
    // disconnected", ...), in English; empty when nothing does.
    juce::String problem() const;
    // frames, dropped, mean and largest latency since the previous call; empties them.
    CaptureStats takeStats();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (CaptureMac)
};

// The back end's camera source over CaptureMac at 1920 and 30 fps, through the table
// (null: the process's seam).
std::unique_ptr<CameraSource> v4l2Camera (std::shared_ptr<const v4l2::Seam> table = nullptr);
}
