#include "core/linux/FfmpegPicture.h"
#include "core/linux/FfmpegShared.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace ffmpegpicture
{
using namespace ffmpegshared;

Kind kindOf (const void* data, size_t size)
{
    const auto* b = static_cast<const char*> (data);
    if (size >= 2 && std::memcmp (b, "BM", 2) == 0)
        return Kind::bmp;
    if (size >= 12 && std::memcmp (b, "RIFF", 4) == 0 && std::memcmp (b + 8, "WEBP", 4) == 0)
        return Kind::webp;
    if (size >= 4 && (std::memcmp (b, "II*\0", 4) == 0 || std::memcmp (b, "MM\0*", 4) == 0))
        return Kind::tiff;
    if (size >= 6 && (std::memcmp (b, "GIF87a", 6) == 0 || std::memcmp (b, "GIF89a", 6) == 0))
        return Kind::gif;
    return Kind::none;
}

namespace
{
// JUCE's ARGB pixels lie in memory as B, G, R, A on this machine, premultiplied: FFmpeg's
// BGRA is the same bytes before premultiplying.
void premultiplyRows (juce::Image::BitmapData& pixels, int w, int h)
{
    for (int y = 0; y < h; ++y)
    {
        auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < w; ++x, ++p)
            if (p->getAlpha() != 255)   // most pixels are opaque, and stay as they are
                p->premultiply();
    }
}

// The picture a decoder that gives BGRA decodes straight into: its first frame's buffer
// is the image's own memory, so the pixels are neither converted nor copied.
struct DirectPicture
{
    juce::Image image;
    uint8_t* pixels = nullptr;
    juce::int64 maxPixels = 0;
};

void keepBuffer (void*, uint8_t*) {}   // the image owns the memory

int bufferInPicture (AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* picture = static_cast<DirectPicture*> (context->opaque);
    const juce::int64 w = frame->width, h = frame->height;
    if (picture->pixels != nullptr || frame->format != AV_PIX_FMT_BGRA || w <= 0 || h <= 0 || w * h > picture->maxPixels)
        return avcodec_default_get_buffer2 (context, frame, flags);
    juce::Image image (juce::Image::ARGB, (int) w, (int) h, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    if (pixels.data == nullptr)
        return AVERROR (ENOMEM);
    frame->buf[0] = av_buffer_create (pixels.data, (size_t) pixels.lineStride * (size_t) h, keepBuffer, nullptr, 0);
    if (frame->buf[0] == nullptr)
        return AVERROR (ENOMEM);
    frame->data[0] = pixels.data;
    frame->linesize[0] = pixels.lineStride;
    frame->extended_data = frame->data;
    picture->image = image;
    picture->pixels = pixels.data;
    return 0;
}
}

juce::Image decode (const void* data, size_t size, Kind kind, juce::int64 maxPixels)
{
    if (kind == Kind::none || kindOf (data, size) != kind
        || size > (size_t) std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)
        return {};
    const auto id = kind == Kind::bmp ? AV_CODEC_ID_BMP
                  : kind == Kind::webp ? AV_CODEC_ID_WEBP
                  : kind == Kind::gif ? AV_CODEC_ID_GIF
                                      : AV_CODEC_ID_TIFF;
    const AVCodec* codec = avcodec_find_decoder (id);
    if (codec == nullptr)
        return {};
    // Made before the decoder and freed after it: the decoder's frames may hold its memory.
    DirectPicture direct;
    direct.maxPixels = maxPixels;
    CodecPtr context (avcodec_alloc_context3 (codec));
    if (context == nullptr)
        return {};
    context->max_pixels = maxPixels;
    // The GIF decoder gives BGRA frames: it writes them into the picture itself.
    if (kind == Kind::gif)
    {
        context->thread_count = 1;   // one frame, decoded on this thread: the buffer is never shared
        context->opaque = &direct;
        context->get_buffer2 = bufferInPicture;
    }
    if (avcodec_open2 (context.get(), codec, nullptr) < 0)
        return {};

    // The decoder reads past the end of its input in whole words: the padding is zeros.
    std::vector<uint8_t> bytes (size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy (bytes.data(), data, size);
    PacketPtr packet (av_packet_alloc());
    FramePtr frame (av_frame_alloc());
    if (packet == nullptr || frame == nullptr)
        return {};
    packet->data = bytes.data();
    packet->size = (int) size;
    if (avcodec_send_packet (context.get(), packet.get()) < 0)
        return {};
    int got = avcodec_receive_frame (context.get(), frame.get());
    if (got == AVERROR (EAGAIN))
    {
        // A decoder that holds its picture back gives it at the end of the stream.
        avcodec_send_packet (context.get(), nullptr);
        got = avcodec_receive_frame (context.get(), frame.get());
    }
    if (got < 0)
        return {};

    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || (juce::int64) w * h > maxPixels)
        return {};
    if (direct.pixels != nullptr && frame->data[0] == direct.pixels && direct.image.getWidth() == w && direct.image.getHeight() == h)
    {
        frame.reset();
        context.reset();
        juce::Image::BitmapData pixels (direct.image, juce::Image::BitmapData::readWrite);
        premultiplyRows (pixels, w, h);
        return direct.image;
    }

    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        if (out.data == nullptr)
            return {};   // no memory for it
        if (frame->format == AV_PIX_FMT_BGRA)
        {
            for (int y = 0; y < h; ++y)
                std::memcpy (out.getLinePointer (y), frame->data[0] + (size_t) y * (size_t) frame->linesize[0], (size_t) w * 4);
        }
        else
        {
            ScalerPtr scaler (sws_getContext (w, h, (AVPixelFormat) frame->format, w, h, AV_PIX_FMT_BGRA,
                                              SWS_POINT, nullptr, nullptr, nullptr));
            if (scaler == nullptr)
                return {};
            uint8_t* planes[4] = { out.data, nullptr, nullptr, nullptr };
            int strides[4] = { out.lineStride, 0, 0, 0 };
            if (sws_scale (scaler.get(), frame->data, frame->linesize, 0, h, planes, strides) != h)
                return {};
        }
        premultiplyRows (out, w, h);
    }
    return image;
}
}
