#pragma once
// An in-memory V4L2 system behind the camera seam: video nodes with their card, formats,
// sizes, frame intervals and controls, and buffers filled at the set rate (or one by one
// when a test asks) from a pattern in YUYV, UYVY, NV12, YU12 or MJPEG, with time stamps and
// sequence numbers. It fails on demand: a refused or busy node, a camera unplugged in
// mid-stream, sequence gaps, a corrupt JPEG. Frames may also be fed from outside (a
// loopback node).
#include "camera/linux/V4l2Seam.h"
#include <linux/videodev2.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvatest::camera
{
// Seconds per frame, numerator / denominator, as V4L2 gives intervals.
struct FakeInterval
{
    uint32_t numerator = 1, denominator = 30;
};

struct FakeSize
{
    int width = 0, height = 0;
    std::vector<FakeInterval> intervals;   // discrete intervals, in driver order
    bool stepwise = false;                 // then the intervals from shortest to longest
    FakeInterval shortest, longest;
};

struct FakeFormat
{
    uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::vector<FakeSize> sizes;
};

struct FakeControl
{
    uint32_t id = 0;
    int32_t value = 0, minimum = 0, maximum = 1, step = 1, defaultValue = 0;
    uint32_t type = V4L2_CTRL_TYPE_INTEGER;   // V4L2_CTRL_TYPE_MENU for the auto exposure
    std::vector<int32_t> menuItems;           // the menu's valid indexes
    bool readOnly = false, inactive = false;
};

struct FakeNode
{
    std::string node = "/dev/video0";
    std::string card = "Fake Camera";
    std::string byId, byPath;   // link names in /dev/v4l/by-id and by-path; empty: none
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeFormat> formats;
    std::vector<FakeControl> controls;
    int openErrno = 0;        // open fails with it (EACCES, EPERM, EBUSY, ...)
    int streamOnErrno = 0;    // VIDIOC_STREAMON fails with it
    bool monotonicStamps = true;
    bool paced = true;        // buffers fill at the set rate; false: only through produce
    bool honoursRate = true;  // false: VIDIOC_S_PARM keeps the first interval of the size
    // A v4l2loopback node with exclusive_caps=1: an output until a writer sets its format
    // (S_FMT on the output side), then a capture device in that format; the format stays
    // while a reader streams; each write() is a frame for the readers, the last one kept.
    bool loopback = false;
};

// The loopback node "Zorva Camera" as the camera's load command makes it.
FakeNode loopbackNode (const std::string& node = "/dev/video10", const std::string& label = "Zorva Camera");

// The same table of formats at each size, each with one discrete interval.
FakeFormat fakeFormat (uint32_t fourcc, std::vector<std::pair<int, int>> sizes, FakeInterval interval = {});
// A node with the controls of a usual UVC webcam: exposure (menu, manual 1, aperture 3),
// absolute exposure, automatic white balance and its temperature.
std::vector<FakeControl> webcamControls();

class FakeV4l2Device
{
public:
    FakeV4l2Device();
    ~FakeV4l2Device();

    void add (FakeNode node);
    // The table that serves these nodes (and passes poll on other descriptors through).
    std::shared_ptr<const zvcam::v4l2::Seam> seam();

    // Failures on demand.
    void unplug (const std::string& node);                 // ENODEV from now on
    void skipSequence (const std::string& node, int count); // the next frame's number jumps
    void corruptJpegs (const std::string& node, int count); // the next MJPEG frames break
    void setOpenErrno (const std::string& node, int error);
    void setStampAge (const std::string& node, double milliseconds); // frames taken that long ago

    // Fills the next queued buffers of a streaming node (count frames); returns how many
    // were filled (a buffer the program holds is not available).
    int produce (const std::string& node, int count = 1);
    // The next frame carries these bytes instead of the pattern (a loopback's writer).
    void feed (const std::string& node, std::vector<uint8_t> bytes);

    // What the program made of the node.
    struct Streaming
    {
        uint32_t fourcc = 0;
        int width = 0, height = 0;
        FakeInterval interval;
        bool on = false;
    };
    Streaming streaming (const std::string& node) const;
    int32_t control (const std::string& node, uint32_t id) const;
    int openDescriptors() const;         // descriptors the program has open now
    uint32_t lastSequence (const std::string& node) const;
    double stampSeconds (const std::string& node, uint32_t sequence) const;   // of a frame made

    // The picture of frame `index`: eight vertical bars of flat colour, the first one's grey
    // level telling the index; bytes of a size in a format, and the BGRA it stands for.
    static std::vector<uint8_t> pattern (uint32_t fourcc, int width, int height, uint32_t index);
    static uint32_t patternBgra (int x, int width, uint32_t index);   // 0xAARRGGBB
    static int indexFromGrey (uint8_t grey);                          // -1: none

    struct Impl;

private:
    std::shared_ptr<Impl> impl;
};

// Puts the fake's table in place as the process's seam while it lives.
class ScopedSeam
{
public:
    explicit ScopedSeam (std::shared_ptr<const zvcam::v4l2::Seam> table);
    ~ScopedSeam();

private:
    std::shared_ptr<const zvcam::v4l2::Seam> previous;
};
}
