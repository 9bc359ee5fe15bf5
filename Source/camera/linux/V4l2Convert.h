#pragma once
// Camera pictures to BGRA: YUYV, UYVY, NV12 and YU12 through libswscale with the matrix and
// range the format names, MJPEG through TurboJPEG, the other formats libv4lconvert reads
// through it.
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/V4l2Seam.h"
#include <cstdint>
#include <memory>
#include <string>

namespace zvcam::v4l2
{
// What VIDIOC_G_FMT says of the pictures.
struct PictureFormat
{
    uint32_t fourcc = 0;
    int width = 0, height = 0;
    uint32_t bytesPerLine = 0, sizeImage = 0;
    uint32_t colorspace = 0, ycbcrEncoding = 0, quantization = 0;   // V4L2's, 0: the default
};

// True when a converter reads the pixel format.
bool hasConverter (uint32_t fourcc);
// "YUYV", "MJPG", ... for logs.
std::string fourccText (uint32_t fourcc);

class Converter
{
public:
    // libv4lconvert asks the device through the table and descriptor; both may be absent
    // for the formats the other converters read.
    explicit Converter (const PictureFormat& format, std::shared_ptr<const Seam> table = nullptr, int fd = -1);
    ~Converter();

    // Writes the picture into out (a buffer of the format's size); false, with the reason,
    // when the bytes do not make a picture (too short, a JPEG that does not decode).
    bool convert (const uint8_t* bytes, size_t used, PixelBuffer& out, std::string& error);

    const PictureFormat& format() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
}
