/*
 * Drives the loopback device through a table of system calls. The node is looked up by its card on
 * each use, so a changed device number is picked up at the next opening. One descriptor, -1 when
 * closed, is shared by open, write and close.
 */
#include "V4l2Output.h"
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>

namespace zorvacam
{
namespace
{
std::optional<Size> outputSize (const zvcam::v4l2::Seam& t, int fd)
{
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    if (zvcam::v4l2::xioctl (t, fd, VIDIOC_G_FMT, &format) != 0)
        return std::nullopt;
    return Size { (int32_t) format.fmt.pix.width, (int32_t) format.fmt.pix.height };
}

}

// Without a table the real system calls are used.
V4l2Output::V4l2Output (std::shared_ptr<const zvcam::v4l2::Seam> t, juce::File r)
    : table (t != nullptr ? std::move (t) : zvcam::v4l2::systemSeam()), root (std::move (r))
{
}

V4l2Output::~V4l2Output() { close(); }

std::vector<zvcam::vcamwire::VideoNode> V4l2Output::nodes() { return zvcam::vcamwire::cardNodes (*table); }
bool V4l2Output::moduleLoaded() { return root.getChildFile ("sys/module/v4l2loopback").isDirectory(); }
bool V4l2Output::nodePresent() { return zvcam::vcamwire::cameraNode (nodes()) >= 0; }

juce::String V4l2Output::nodeName()
{
    const int n = zvcam::vcamwire::cameraNode (nodes());
    return n >= 0 ? "/dev/video" + juce::String (n) : juce::String();
}

std::optional<Size> V4l2Output::currentSize()
{
    const auto name = nodeName();
    if (name.isEmpty())
        return std::nullopt;
    // A descriptor of its own, closed again below, so that asking for the size leaves the writing
    // one alone.
    const int probe = table->open (name.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        return std::nullopt;
    auto size = outputSize (*table, probe);
    table->close (probe);
    return size;
}

std::optional<Size> V4l2Output::open (Size wanted)
{
    // Closing first keeps a reopening from leaking the old descriptor.
    close();
    const auto name = nodeName();
    if (name.isEmpty())
        return std::nullopt;
    fd = table->open (name.toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    auto& pix = format.fmt.pix;
    pix.width = (uint32_t) wanted.width;
    pix.height = (uint32_t) wanted.height;
    pix.pixelformat = V4L2_PIX_FMT_YUV420;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = (uint32_t) wanted.width;
    // One byte of luma and half a byte of chroma per pixel: 4 x 2 gives 12, the same length the
    // converter makes.
    pix.sizeimage = (uint32_t) (wanted.width * wanted.height * 3 / 2);
    pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    pix.quantization = V4L2_QUANTIZATION_LIM_RANGE;
    // While a reader holds the node, v4l2loopback keeps the format it has: the call fails
    // or gives the old size, and G_FMT says which.
    zvcam::v4l2::xioctl (*table, fd, VIDIOC_S_FMT, &format);
    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    parm.parm.output.timeperframe.numerator = 1;
    parm.parm.output.timeperframe.denominator = (uint32_t) zvcam::vcamwire::framesPerSecond;
    zvcam::v4l2::xioctl (*table, fd, VIDIOC_S_PARM, &parm);
    // The size is read back from the node, and a node that cannot tell it is closed again.
    auto took = outputSize (*table, fd);
    if (! took)
        close();
    return took;
}

bool V4l2Output::write (const uint8_t* data, size_t bytes)
{
    if (fd < 0)
        return false;
    ssize_t n;
    do n = table->write (fd, data, bytes);
    while (n < 0 && errno == EINTR);
    // A call broken by a signal is repeated, but a short write counts as failure because a picture
    // must go out whole.
    return n == (ssize_t) bytes;
}

// May be called repeatedly: the -1 keeps a descriptor from being closed twice.
void V4l2Output::close()
{
    if (fd >= 0)
        table->close (fd);
    fd = -1;
}
}
