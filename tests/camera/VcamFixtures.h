#pragma once
// What the virtual camera's tests share: a scratch folder with a sysfs of our own (video
// nodes by name), the helper's socket there, the camera log caught, and pictures.
#include "camera/CameraPlatform.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/VcamWire.h"
#include "support/TestHome.h"
#include <mutex>

namespace vcamtest
{
struct Folder
{
    zorvatest::ScratchFolder scratch;
    juce::File root = scratch.folder.getChildFile ("root");
    juce::File socket = scratch.folder.getChildFile ("zc.sock");

    // A video node /dev/video<n> whose sysfs name is `name`.
    void addNode (int n, const juce::String& name)
    {
        const auto f = root.getChildFile ("sys/class/video4linux/video" + juce::String (n));
        f.createDirectory();
        f.getChildFile ("name").replaceWithText (name + "\n");
    }
    void removeNodes() { root.getChildFile ("sys/class/video4linux").deleteRecursively(); }
};

// The camera log, caught for the life of the object.
struct CaughtLog
{
    CaughtLog()
    {
        previous = zvcam::setLogSink ([this] (const juce::String& line) {
            const std::lock_guard<std::mutex> hold (lock);
            lines.add (line);
        });
    }
    ~CaughtLog() { zvcam::setLogSink (previous); }
    int count (const juce::String& part)
    {
        const std::lock_guard<std::mutex> hold (lock);
        int n = 0;
        for (auto& l : lines)
            n += l.contains (part);
        return n;
    }
    juce::StringArray all()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return lines;
    }

    std::mutex lock;
    juce::StringArray lines;
    std::function<void (const juce::String&)> previous;
};

// A BGRA picture filled with one grey level.
inline zvcam::FrameRef greyFrame (int w, int h, uint8_t level = 128)
{
    auto b = std::make_shared<zvcam::PixelBuffer> (w, h);
    for (int y = 0; y < h; ++y)
    {
        std::memset (b->row (y), level, (size_t) w * 4);
        for (int x = 0; x < w; ++x)
            b->row (y)[x * 4 + 3] = 255;
    }
    return zvcam::adoptPixelBuffer (b);
}
}
