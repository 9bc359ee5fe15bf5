#pragma once
// The loopback node of the zorva-camera helper's tests, in memory: listed as "Zorva Camera"
// or not, its size frozen while a reader holds it (as v4l2loopback keeps the writer's
// format then), and the last picture written kept for the test to look at.
// Header-only: tests/CMakeLists.txt compiles only the top level of tests/support.
#include "HelperCore.h"
#include <mutex>

namespace zorvatest::camera
{
class MemoryLoopback final : public zorvacam::Output
{
public:
    bool nodePresent() override { return present; }
    juce::String nodeName() override { return present ? "/dev/video10" : ""; }
    std::optional<zorvacam::Size> currentSize() override
    {
        if (! present) return std::nullopt;
        return size;
    }
    std::optional<zorvacam::Size> open (zorvacam::Size wanted) override
    {
        if (! present || refuseOpen) return std::nullopt;
        opens.push_back (wanted);
        if (readers == 0)
            size = wanted;
        opened = true;
        return size;
    }
    bool write (const uint8_t* i420, size_t bytes) override
    {
        if (! opened || bytes != (size_t) size.width * (size_t) size.height * 3 / 2)
            return false;
        const std::lock_guard<std::mutex> hold (lock);
        last.assign (i420, i420 + bytes);
        lastSize = size;
        ++writes;
        return true;
    }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    std::vector<zvcam::vcamwire::VideoNode> nodes() override
    {
        if (present) return { { 0, "Integrated Camera" }, { 10, "Zorva Camera" } };
        return { { 0, "Integrated Camera" }, { 1, "Integrated Camera" } };
    }
    bool moduleLoaded() override { return loaded; }

    // What a reader would get now.
    std::vector<uint8_t> lastPicture()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return last;
    }
    int writeCount()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return writes;
    }

    bool present = true, loaded = true, refuseOpen = false;
    int readers = 0;
    zorvacam::Size size { 1080, 1920 }, lastSize;
    std::vector<zorvacam::Size> opens;

private:
    bool opened = false;
    std::mutex lock;
    std::vector<uint8_t> last;
    int writes = 0;
};
}
