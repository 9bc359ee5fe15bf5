#pragma once
// The real node: the v4l2loopback device whose sysfs name is "Zorva Camera", written with
// plain system calls (S_FMT on the output side in YU12, S_PARM 1/30 s, write()).
#include "HelperCore.h"

namespace zorvacam
{
class V4l2Output final : public Output
{
public:
    explicit V4l2Output (juce::File root = juce::File ("/"));
    ~V4l2Output() override;

    bool nodePresent() override;
    juce::String nodeName() override;
    std::optional<Size> currentSize() override;
    std::optional<Size> open (Size wanted) override;
    bool write (const uint8_t* i420, size_t bytes) override;
    void close() override;
    bool isOpen() const override { return fd >= 0; }
    std::vector<zvcam::vcamwire::VideoNode> nodes() override;
    bool moduleLoaded() override;

private:
    juce::File root;
    int fd = -1;
};
}
