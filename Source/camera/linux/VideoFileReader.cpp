#include "camera/linux/VideoFileReader.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/VideoDecode.h"

#include <algorithm>
#include <cmath>

namespace zvcam
{
namespace
{
// The output is at most 1920 pixels either way: larger frames are reduced as they are
// converted, which costs less than converting them whole.
constexpr int maxSide = 1920;
// A file that gives no picture within this many packets is not a video we can show.
constexpr int firstFramePacketLimit = 2000;
}

struct VideoFileReader::Impl : videodecode::Input
{
    ffmpegshared::ScalerPtr scaler;
    std::unique_ptr<PixelBufferPool> pool;
    int64_t firstPts = AV_NOPTS_VALUE;
    double time = 0.0, duration = 0.0, passEnd = 0.0;
    bool pending = false;    // the frame open decoded waits for the first next()
    int outWidth = 0, outHeight = 0;
    juce::String name;
    // The colour settings the scaler was given last.
    const SwsContext* configuredScaler = nullptr;
    int configuredMatrix = -1;
    bool configuredFullRange = false;

    void noteFrame()
    {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = frame->pts;
        if (firstPts == AV_NOPTS_VALUE)
            firstPts = pts != AV_NOPTS_VALUE ? pts : 0;
        duration = frame->pkt_duration > 0 ? (double) frame->pkt_duration * av_q2d (timeBase) : defaultDuration;
        time = pts != AV_NOPTS_VALUE ? (double) (pts - firstPts) * av_q2d (timeBase) : passEnd;
        // A frame stamped before the first one (reordered or damaged stamps) keeps its place.
        time = std::max (0.0, time);
        passEnd = std::max (passEnd, time + duration);
    }
};

VideoFileReader::VideoFileReader (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
VideoFileReader::~VideoFileReader() = default;

std::unique_ptr<VideoFileReader> VideoFileReader::open (const juce::File& file)
{
    ffmpegshared::quietLog();
    auto d = std::make_unique<Impl>();
    d->name = file.getFullPathName();
    auto fail = [&d] (const char* why) -> std::unique_ptr<VideoFileReader>
    {
        logLine ("[Zorva Camera] cannot read the video " + d->name + ": " + why);
        return nullptr;
    };

    // Two threads keep a 1080p file ahead at four times its speed.
    if (const auto* why = d->open (file, 2))
        return fail (why);

    // The first picture now: a file that has a video stream but gives no picture is
    // reported at once instead of showing nothing for ever.
    if (d->decode (firstFramePacketLimit) != 1)
        return fail ("no picture in the file");
    if (d->frame->width <= 0 || d->frame->height <= 0)
        return fail ("no picture in the file");

    const double fit = std::min (1.0, (double) maxSide / std::max (d->frame->width, d->frame->height));
    d->outWidth = std::max (2, (int) std::lround (d->frame->width * fit)) & ~1;
    d->outHeight = std::max (2, (int) std::lround (d->frame->height * fit)) & ~1;
    d->pool = std::make_unique<PixelBufferPool> (d->outWidth, d->outHeight, 5);
    d->noteFrame();
    d->pending = true;
    return std::unique_ptr<VideoFileReader> (new VideoFileReader (std::move (d)));
}

VideoFileReader::Step VideoFileReader::next()
{
    auto& d = *impl;
    if (d.pending)
    {
        d.pending = false;
        return Step::frame;
    }
    av_frame_unref (d.frame.get());
    const int got = d.decode();
    if (got < 0)
    {
        logLine ("[Zorva Camera] the video " + d.name + " stopped: it cannot be read further");
        return Step::failed;
    }
    if (got == 0)
        return Step::endOfFile;
    d.noteFrame();
    return Step::frame;
}

double VideoFileReader::frameTime() const { return impl->time; }
double VideoFileReader::frameDuration() const { return impl->duration; }
double VideoFileReader::passLength() const { return impl->passEnd; }
int VideoFileReader::width() const { return impl->outWidth; }
int VideoFileReader::height() const { return impl->outHeight; }

FrameRef VideoFileReader::convert()
{
    auto& d = *impl;
    auto* f = d.frame.get();
    if (f->width <= 0 || f->height <= 0 || f->format < 0)
        return {};
    const auto sourceFormat = (AVPixelFormat) f->format;
    d.scaler.reset (sws_getCachedContext (d.scaler.release(), f->width, f->height, sourceFormat, d.outWidth, d.outHeight,
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (d.scaler == nullptr)
        return {};

    // The stream's own matrix and range: swscale's BT.601 default shifts the colours of HD
    // video, and full-range sources would lose their blacks and whites.
    const bool fullRange = videodecode::isFullRange (*f);
    const int matrix = videodecode::matrixFor (f->colorspace, f->height);
    if (d.scaler.get() != d.configuredScaler || matrix != d.configuredMatrix || fullRange != d.configuredFullRange)
    {
        sws_setColorspaceDetails (d.scaler.get(), sws_getCoefficients (matrix), fullRange ? 1 : 0,
                                  sws_getCoefficients (SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        d.configuredScaler = d.scaler.get();
        d.configuredMatrix = matrix;
        d.configuredFullRange = fullRange;
    }

    auto out = d.pool->take();
    auto* buffer = const_cast<PixelBuffer*> (bgraOf (out));
    if (buffer == nullptr)
        return {};
    uint8_t* planes[4] = { buffer->bytes, nullptr, nullptr, nullptr };
    int strides[4] = { (int) buffer->bytesPerRow, 0, 0, 0 };
    if (sws_scale (d.scaler.get(), f->data, f->linesize, 0, f->height, planes, strides) != d.outHeight)
        return {};
    return out;
}

bool VideoFileReader::rewind()
{
    auto& d = *impl;
    if (av_seek_frame (d.format.get(), d.stream, d.startSeek, AVSEEK_FLAG_BACKWARD) < 0
        && avformat_seek_file (d.format.get(), d.stream, INT64_MIN, d.startSeek, d.startSeek, 0) < 0)
    {
        logLine ("[Zorva Camera] the video " + d.name + " cannot go back to its start");
        return false;
    }
    avcodec_flush_buffers (d.codec.get());
    d.draining = false;
    d.passEnd = 0.0;
    return true;
}
}
