#pragma once
// The real node: the v4l2loopback device whose card name is "Zorva Camera", written with
// plain system calls (S_FMT on the output side in YU12, S_PARM 1/30 s, write()) through
// the V4L2 seam, so that the tests can put an in-memory loopback node behind it.
#include "HelperCore.h"
#include "camera/linux/V4l2Seam.h"

namespace zorvacam
{
class V4l2Output final : public Output
{
public:
    explicit V4l2Output (std::shared_ptr<const zvcam::v4l2::Seam> table = nullptr, juce::File root = juce::File ("/"));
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
    std::shared_ptr<const zvcam::v4l2::Seam> table;
    juce::File root;
    int fd = -1;
};
}
