#pragma once
// The studio's end of the virtual camera "Zorva Camera": it finds the v4l2loopback node of
// that name, connects to the helper program zorva-camera on its local socket, and hands
// each composed BGRA picture over through the two shared slots the helper gave it. It
// connects on the first picture, looks again at most once a second while it cannot,
// drops pictures while both slots wait for the helper, and reconnects when they wait for
// more than a second. One copy per picture; the render thread never waits.
#include "camera/CameraPlatform.h"
#include <functional>
#include <memory>

namespace zvcam
{
class VirtualCameraSinkMac final : public VirtualCameraSink
{
public:
    struct Seams
    {
        juce::File sysfsRoot { "/" };          // where /sys/class/video4linux is read
        juce::File socketFile;                 // empty: the scratch folder's zorva-camera.sock
        std::function<double()> clock;         // seconds, monotonic; empty: the system's
    };

    VirtualCameraSinkMac();
    explicit VirtualCameraSinkMac (Seams seams);
    ~VirtualCameraSinkMac() override;

    bool send (const FrameRef& frame) override;   // render thread
    bool isConnected() const override;
    void disconnect() override;                    // render thread
    SinkStats takeStats() override;                // any thread

    // What the helper said at the handshake: its build and active format; empty when not connected.
    juce::String helperBuild() const;

    // The number of the first video4linux node named "Zorva Camera", or -1.
    static int findCamera (const juce::File& sysfsRoot = juce::File ("/"));
    // The video4linux nodes there are.
    static int countVideoNodes (const juce::File& sysfsRoot = juce::File ("/"));

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (VirtualCameraSinkMac)
};
}
