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
    CodecPtr context (avcodec_alloc_context3 (codec));
    if (context == nullptr)
        return {};
    context->max_pixels = maxPixels;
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
    ScalerPtr scaler (sws_getContext (w, h, (AVPixelFormat) frame->format, w, h, AV_PIX_FMT_BGRA,
                                                                      SWS_POINT, nullptr, nullptr, nullptr));
    if (scaler == nullptr)
        return {};

    // JUCE's ARGB pixels lie in memory as B, G, R, A on this machine, premultiplied.
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        if (out.data == nullptr)
            return {};   // no memory for it
        uint8_t* planes[4] = { out.data, nullptr, nullptr, nullptr };
        int strides[4] = { out.lineStride, 0, 0, 0 };
        if (sws_scale (scaler.get(), frame->data, frame->linesize, 0, h, planes, strides) != h)
            return {};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))->premultiply();
    }
    return image;
}
}
