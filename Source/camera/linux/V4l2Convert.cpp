/*
 * Turns camera pictures in the V4L2 pixel formats it knows into 32-bit BGRA of the same size. The
 * constructor picks one of three libraries from the format's fourcc and sets it up once; convert
 * then checks the buffers and hands each picture to the matching method of Impl. Raw YUV goes
 * through swscale, JPEG through TurboJPEG, and the remaining listed formats through libv4lconvert
 * with an RGB step between. Failures come back as false with a reason in the error string. The
 * library handles and the scratch buffer belong to Impl and are reused from picture to picture, so
 * one Converter must not convert on two threads at once.
 */
#include "camera/linux/V4l2Convert.h"
#include <linux/videodev2.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <turbojpeg.h>
extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}
#include <cerrno>
#include <cstring>
#include <vector>

namespace zvcam::v4l2
{
namespace
{
// Which library converts the pictures; none also stands for a swscale or JPEG set-up that failed.
enum class Kind { none, swscale, jpeg, v4lconvert };

// The formats libv4lconvert reads that the other two converters do not.
constexpr uint32_t v4lconvertFormats[] = {
    V4L2_PIX_FMT_YVYU, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_GREY,
    V4L2_PIX_FMT_SBGGR8, V4L2_PIX_FMT_SGBRG8, V4L2_PIX_FMT_SGRBG8, V4L2_PIX_FMT_SRGGB8,
};

Kind kindOf (uint32_t fourcc)
{
    switch (fourcc)
    {
        case V4L2_PIX_FMT_YUYV: case V4L2_PIX_FMT_UYVY: case V4L2_PIX_FMT_NV12: case V4L2_PIX_FMT_YUV420:
            return Kind::swscale;
        case V4L2_PIX_FMT_MJPEG: case V4L2_PIX_FMT_JPEG:
            return Kind::jpeg;
        default:
            break;
    }
    for (auto f : v4lconvertFormats)
        if (f == fourcc)
            return Kind::v4lconvert;
    return Kind::none;
}

// Called for the swscale formats only, so the default case is V4L2_PIX_FMT_YUV420. A format added
// to that group in kindOf needs a case here, in needed and in scale.
AVPixelFormat avFormatOf (uint32_t fourcc)
{
    switch (fourcc)
    {
        case V4L2_PIX_FMT_YUYV: return AV_PIX_FMT_YUYV422;
        case V4L2_PIX_FMT_UYVY: return AV_PIX_FMT_UYVY422;
        case V4L2_PIX_FMT_NV12: return AV_PIX_FMT_NV12;
        default: return AV_PIX_FMT_YUV420P;
    }
}

// The matrix the format names; V4L2's defaults where it names none: BT.709 for HD
// colour spaces, BT.601 for the rest (what UVC webcams send).
int matrixOf (const PictureFormat& f)
{
    // An encoding the driver names wins over the colour space. With V4L2_COLORSPACE_SRGB and the
    // default encoding, the macro yields BT.601.
    const auto enc = f.ycbcrEncoding != V4L2_YCBCR_ENC_DEFAULT ? f.ycbcrEncoding
                                                                : (uint32_t) V4L2_MAP_YCBCR_ENC_DEFAULT (f.colorspace);
    switch (enc)
    {
        case V4L2_YCBCR_ENC_709: case V4L2_YCBCR_ENC_XV709: return SWS_CS_ITU709;
        case V4L2_YCBCR_ENC_BT2020: case V4L2_YCBCR_ENC_BT2020_CONST_LUM: return SWS_CS_BT2020;
        case V4L2_YCBCR_ENC_SMPTE240M: return SWS_CS_SMPTE240M;
        default: return SWS_CS_ITU601;
    }
}

// Tells whether luma spans 0 to 255 rather than 16 to 235. A wrong answer shows as washed-out or
// crushed blacks and whites.
bool fullRange (const PictureFormat& f)
{
    if (f.quantization != V4L2_QUANTIZATION_DEFAULT)
        return f.quantization == V4L2_QUANTIZATION_FULL_RANGE;
    // V4L2's default for YCbCr: full range only in the JPEG colour space.
    return f.colorspace == V4L2_COLORSPACE_JPEG;
}

// libv4lconvert's calls to the device go through the seam.
struct ConvertOps
{
    static int ioctl (void* priv, int fd, unsigned long request, void* arg)
    {
        // priv is the Seam pointer the constructor gave to libv4lconvert. Without a table the call
        // fails as a system call would, with -1 and errno set.
        auto* table = static_cast<const Seam*> (priv);
        if (table == nullptr) { errno = ENOTTY; return -1; }
        return table->ioctl (fd, request, arg);
    }
    static ssize_t read (void* priv, int fd, void* b, size_t n)
    {
        auto* table = static_cast<const Seam*> (priv);
        if (table == nullptr) { errno = EINVAL; return -1; }
        return table->read (fd, b, n);
    }
    static ssize_t write (void* priv, int fd, const void* b, size_t n)
    {
        auto* table = static_cast<const Seam*> (priv);
        if (table == nullptr) { errno = EINVAL; return -1; }
        return table->write (fd, b, n);
    }
};

// The order is that of libv4l_dev_ops: init, close, ioctl, read, write, then the reserved entries.
// No init is needed, since priv is passed in at creation.
const libv4l_dev_ops convertOps = { nullptr, nullptr, ConvertOps::ioctl, ConvertOps::read, ConvertOps::write,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
}

bool hasConverter (uint32_t fourcc) { return kindOf (fourcc) != Kind::none; }

std::string fourccText (uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
    {
        // The first character sits in the lowest byte: 0x56595559 gives "YUYV". Unprintable bytes
        // become '?', so the text is four characters long for any value.
        const char c = (char) ((f >> (8 * i)) & 0xff);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

struct Converter::Impl
{
    PictureFormat format;
    Kind kind = Kind::none;
    // Keeps the seam alive for as long as v4l holds its raw pointer; the destructor's body
    // destroys v4l before this member is released.
    std::shared_ptr<const Seam> table;
    SwsContext* sws = nullptr;
    tjhandle jpeg = nullptr;
    v4lconvert_data* v4l = nullptr;
    // RGB24 scratch picture of throughV4l, kept so that its memory is reused.
    std::vector<uint8_t> rgb;

    ~Impl()
    {
        if (sws != nullptr) sws_freeContext (sws);
        if (jpeg != nullptr) tjDestroy (jpeg);
        if (v4l != nullptr) v4lconvert_destroy (v4l);
    }

    // Bytes a picture of the format needs.
    size_t needed() const
    {
        const size_t w = (size_t) format.width, h = (size_t) format.height;
        // Lines may be padded, and a bytesPerLine below the packed width, such as 0, is replaced
        // by that width. NV12 at 640x480 needs 460800 bytes with 640-byte lines, and 506880 with
        // 704-byte lines.
        const size_t line = format.bytesPerLine;
        switch (format.fourcc)
        {
            case V4L2_PIX_FMT_YUYV: case V4L2_PIX_FMT_UYVY: return std::max (line, w * 2) * h;
            case V4L2_PIX_FMT_NV12: return std::max (line, w) * h * 3 / 2;
            case V4L2_PIX_FMT_YUV420: return std::max (line, w) * h * 3 / 2;
            default: return 0;
        }
    }

    bool scale (const uint8_t* bytes, size_t used, PixelBuffer& out, std::string& error)
    {
        // A truncated transfer is refused here, because sws_scale gets only pointers and strides
        // and cannot know where the bytes end.
        if (used < needed())
        {
            error = "short picture: " + std::to_string (used) + " bytes";
            return false;
        }
        const int w = format.width, h = format.height;
        const uint8_t* planes[4] {};
        int strides[4] {};
        switch (format.fourcc)
        {
            case V4L2_PIX_FMT_YUYV: case V4L2_PIX_FMT_UYVY:
                planes[0] = bytes;
                strides[0] = (int) std::max<uint32_t> (format.bytesPerLine, (uint32_t) w * 2);
                break;
            // One plane of interleaved U and V follows the luma and has the same line length.
            case V4L2_PIX_FMT_NV12:
                strides[0] = strides[1] = (int) std::max<uint32_t> (format.bytesPerLine, (uint32_t) w);
                planes[0] = bytes;
                planes[1] = bytes + (size_t) strides[0] * (size_t) h;
                break;
            default:   // YU12: Y, then U and V at half the line length and height
                strides[0] = (int) std::max<uint32_t> (format.bytesPerLine, (uint32_t) w);
                strides[1] = strides[2] = strides[0] / 2;
                planes[0] = bytes;
                planes[1] = bytes + (size_t) strides[0] * (size_t) h;
                // At 640x480 without padding, U starts at byte 307200 and V at 307200 + 320 * 240
                // = 384000.
                planes[2] = planes[1] + (size_t) strides[1] * (size_t) ((h + 1) / 2);
                break;
        }
        uint8_t* dst[4] = { out.bytes, nullptr, nullptr, nullptr };
        const int dstStride[4] = { (int) out.bytesPerRow, 0, 0, 0 };
        // Source and target sizes are equal, so this changes the pixel format and colours without
        // resizing.
        sws_scale (sws, planes, strides, 0, h, dst, dstStride);
        return true;
    }

    bool decodeJpeg (const uint8_t* bytes, size_t used, PixelBuffer& out, std::string& error)
    {
        int w = 0, h = 0, sub = 0, space = 0;
        if (tjDecompressHeader3 (jpeg, bytes, (unsigned long) used, &w, &h, &sub, &space) != 0)
        {
            error = tjGetErrorStr2 (jpeg);
            return false;
        }
        // The size in the JPEG header must match the agreed format, because out was checked
        // against that format and the decoder writes w by h pixels into it.
        if (w != format.width || h != format.height)
        {
            error = "picture of " + std::to_string (w) + "x" + std::to_string (h);
            return false;
        }
        // Warnings (a few stray bytes, a picture cut short) still give a picture.
        if (tjDecompress2 (jpeg, bytes, (unsigned long) used, out.bytes, w, (int) out.bytesPerRow, h, TJPF_BGRA, 0) != 0
            && tjGetErrorCode (jpeg) == TJERR_FATAL)
        {
            error = tjGetErrorStr2 (jpeg);
            return false;
        }
        return true;
    }

    bool throughV4l (const uint8_t* bytes, size_t used, PixelBuffer& out, std::string& error)
    {
        v4l2_format src {}, dst {};
        src.type = dst.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        src.fmt.pix.pixelformat = format.fourcc;
        src.fmt.pix.width = (uint32_t) format.width;
        src.fmt.pix.height = (uint32_t) format.height;
        src.fmt.pix.bytesperline = format.bytesPerLine;
        src.fmt.pix.sizeimage = format.sizeImage;
        src.fmt.pix.field = V4L2_FIELD_NONE;
        // The target starts as a copy of the source, so size and field agree; only the pixel
        // format and the sizes that follow from it change. At 640x480 that is 1920 bytes a line
        // and 921600 in all.
        dst = src;
        dst.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        dst.fmt.pix.bytesperline = (uint32_t) format.width * 3;
        dst.fmt.pix.sizeimage = dst.fmt.pix.bytesperline * (uint32_t) format.height;
        rgb.resize (dst.fmt.pix.sizeimage);
        // v4l is null when the constructor could not create the converter; that shows up here, at
        // each picture, as "no converter".
        if (v4l == nullptr
            || v4lconvert_convert (v4l, &src, &dst, const_cast<uint8_t*> (bytes), (int) used, rgb.data(), (int) rgb.size()) < 0)
        {
            error = v4l != nullptr ? v4lconvert_get_error_message (v4l) : "no converter";
            return false;
        }
        for (int y = 0; y < format.height; ++y)
        {
            const uint8_t* s = rgb.data() + (size_t) y * (size_t) format.width * 3;
            uint8_t* d = out.row (y);
            for (int x = 0; x < format.width; ++x, s += 3, d += 4)
            {
                // Swaps red and blue and adds an opaque alpha. Going through out.row for each line
                // respects the padding of the target.
                d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255;
            }
        }
        return true;
    }
};

Converter::Converter (const PictureFormat& f, std::shared_ptr<const Seam> table, int fd) : impl (std::make_unique<Impl>())
{
    impl->format = f;
    impl->kind = kindOf (f.fourcc);
    impl->table = std::move (table);
    switch (impl->kind)
    {
        case Kind::swscale:
        {
            impl->sws = sws_getContext (f.width, f.height, avFormatOf (f.fourcc), f.width, f.height, AV_PIX_FMT_BGRA,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (impl->sws != nullptr)
            {
                const int* coefficients = sws_getCoefficients (matrixOf (f));
                // The same coefficients serve both sides; the target is full range. Brightness 0
                // with contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
                // leaves the picture unadjusted.
                sws_setColorspaceDetails (impl->sws, coefficients, fullRange (f) ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
            }
            else
                impl->kind = Kind::none;
            break;
        }
        case Kind::jpeg:
            impl->jpeg = tjInitDecompress();
            if (impl->jpeg == nullptr)
                impl->kind = Kind::none;
            break;
        case Kind::v4lconvert:
            // The cast only fits the library's void pointer; ConvertOps turns it back into a const
            // Seam.
            impl->v4l = v4lconvert_create_with_dev_ops (fd, const_cast<Seam*> (impl->table.get()), &convertOps);
            break;
        case Kind::none:
            break;
    }
}

// Defined here, where Impl is complete, as the unique_ptr must be able to delete it.
Converter::~Converter() = default;

const PictureFormat& Converter::format() const noexcept { return impl->format; }

bool Converter::convert (const uint8_t* bytes, size_t used, PixelBuffer& out, std::string& error)
{
    // The three converters rely on this check: they write a full picture of the format's size into
    // out without testing it again.
    if (bytes == nullptr || out.bytes == nullptr || out.width != impl->format.width || out.height != impl->format.height)
    {
        error = "no picture";
        return false;
    }
    switch (impl->kind)
    {
        case Kind::swscale: return impl->scale (bytes, used, out, error);
        case Kind::jpeg: return impl->decodeJpeg (bytes, used, out, error);
        case Kind::v4lconvert: return impl->throughV4l (bytes, used, out, error);
        case Kind::none: break;
    }
    // Reached for an unknown fourcc and also for a known one whose library could not be set up.
    error = "no converter for " + fourccText (impl->format.fourcc);
    return false;
}
}
