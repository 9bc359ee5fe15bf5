#include "camera/linux/VideoFileReader.h"
#include "camera/linux/PixelBuffer.h"
#include "video/linux/FfmpegShared.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zvcam
{
namespace
{
// The output is at most 1920 pixels either way: larger frames are reduced as they are
// converted, which costs less than converting them whole.
constexpr int maxSide = 1920;
// A file that gives no picture within this many packets is not a video we can show.
constexpr int firstFramePacketLimit = 2000;
constexpr int ioBufferBytes = 64 * 1024;

struct FormatDeleter
{
    void operator() (AVFormatContext* f) const { avformat_close_input (&f); }
};
struct IoDeleter
{
    void operator() (AVIOContext* io) const
    {
        av_freep (&io->buffer);
        avio_context_free (&io);
    }
};

// The open file behind FFmpeg's reads.
struct FileInput
{
    int fd = -1;
    ~FileInput()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

int readInput (void* opaque, uint8_t* buffer, int size)
{
    auto* input = static_cast<FileInput*> (opaque);
    for (;;)
    {
        const auto got = ::read (input->fd, buffer, (size_t) size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR (errno);
        return got == 0 ? AVERROR_EOF : (int) got;
    }
}

int64_t seekInput (void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<FileInput*> (opaque);
    if ((whence & AVSEEK_SIZE) != 0)
    {
        struct stat info {};
        return ::fstat (input->fd, &info) == 0 ? (int64_t) info.st_size : AVERROR (errno);
    }
    const auto at = ::lseek (input->fd, (off_t) offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR (errno) : (int64_t) at;
}

// Files inside the file (playlists, lists of parts, numbered pictures) are never opened.
int refuseNestedOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}

// swscale's matrix for the stream's colour space. Streams that do not say use BT.709 from
// 720 lines up (HD video is made that way) and BT.601 below.
int matrixFor (AVColorSpace space, int height)
{
    switch (space)
    {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRangeFormat (AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P
        || format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}
}

struct VideoFileReader::Impl
{
    FileInput input;
    std::unique_ptr<AVIOContext, IoDeleter> io;
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    video::ffmpegshared::CodecPtr codec;
    video::ffmpegshared::PacketPtr packet;
    video::ffmpegshared::FramePtr frame;
    video::ffmpegshared::ScalerPtr scaler;
    std::unique_ptr<PixelBufferPool> pool;
    int stream = -1;
    AVRational timeBase { 1, 1 };
    double defaultDuration = 1.0 / 30.0;
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t startSeek = 0;
    double time = 0.0, duration = 0.0, passEnd = 0.0;
    bool pending = false;    // the frame open decoded waits for the first next()
    bool draining = false;   // the file ended; the decoder gives what it still holds
    int outWidth = 0, outHeight = 0;
    juce::String name;
    // The colour settings the scaler was given last.
    const SwsContext* configuredScaler = nullptr;
    int configuredMatrix = -1;
    bool configuredFullRange = false;

    // The next decoded frame into `frame`: 1, 0 at the end of the file, <0 on an error.
    int decode()
    {
        for (;;)
        {
            const int got = avcodec_receive_frame (codec.get(), frame.get());
            if (got == 0)
                return 1;
            if (got == AVERROR_EOF)
                return 0;
            if (got != AVERROR (EAGAIN))
                return got;
            if (draining)
                return 0;

            // The end of the file, or a damaged stretch the demuxer cannot get past: the
            // pass ends with what the decoder still holds, and the loop starts again.
            const int read = av_read_frame (format.get(), packet.get());
            if (read < 0)
            {
                draining = true;
                avcodec_send_packet (codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream)
            {
                // A damaged packet is skipped; the decoder goes on with the next one.
                avcodec_send_packet (codec.get(), packet.get());
            }
            av_packet_unref (packet.get());
        }
    }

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
    video::ffmpegshared::quietLog();
    auto d = std::make_unique<Impl>();
    d->name = file.getFullPathName();
    auto fail = [&d] (const char* why) -> std::unique_ptr<VideoFileReader>
    {
        logLine ("[Zorva Camera] cannot read the video " + d->name + ": " + why);
        return nullptr;
    };

    // Opened without blocking, so a FIFO cannot hold us up before it is told apart.
    d->input.fd = ::open (d->name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (d->input.fd < 0)
        return fail ("cannot open the file");
    struct stat info {};
    if (::fstat (d->input.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return fail ("not a regular file");
    ::fcntl (d->input.fd, F_SETFL, ::fcntl (d->input.fd, F_GETFL) & ~O_NONBLOCK);

    auto* buffer = static_cast<uint8_t*> (av_malloc (ioBufferBytes));
    if (buffer == nullptr)
        return fail ("out of memory");
    d->io.reset (avio_alloc_context (buffer, ioBufferBytes, 0, &d->input, readInput, nullptr, seekInput));
    if (d->io == nullptr)
    {
        av_free (buffer);
        return fail ("out of memory");
    }

    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr)
        return fail ("out of memory");
    format->pb = d->io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuseNestedOpen;
    // On failure avformat_open_input frees the context (not our I/O).
    if (avformat_open_input (&format, d->name.toRawUTF8(), nullptr, nullptr) < 0)
        return fail ("not a file FFmpeg can read");
    d->format.reset (format);
    if (avformat_find_stream_info (format, nullptr) < 0)
        return fail ("no streams found");

    const AVCodec* decoder = nullptr;
    d->stream = av_find_best_stream (format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (d->stream < 0 || decoder == nullptr)
        return fail ("no video stream");
    auto* stream = format->streams[d->stream];
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if ((int) i != d->stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    d->timeBase = stream->time_base;
    const auto rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        d->defaultDuration = std::clamp (av_q2d (av_inv_q (rate)), 1.0 / 240.0, 10.0);
    d->startSeek = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

    d->codec.reset (avcodec_alloc_context3 (decoder));
    if (d->codec == nullptr || avcodec_parameters_to_context (d->codec.get(), stream->codecpar) < 0)
        return fail ("no decoder");
    // Two threads keep a 1080p file ahead at four times its speed.
    d->codec->thread_count = 2;
    d->codec->max_pixels = (int64_t) 8192 * 8192;
    if (avcodec_open2 (d->codec.get(), decoder, nullptr) < 0)
        return fail ("the decoder does not start");

    d->packet.reset (av_packet_alloc());
    d->frame.reset (av_frame_alloc());
    if (d->packet == nullptr || d->frame == nullptr)
        return fail ("out of memory");

    // The first picture now: a file that has a video stream but gives no picture is
    // reported at once instead of showing nothing for ever.
    int packets = 0;
    for (;;)
    {
        const int got = avcodec_receive_frame (d->codec.get(), d->frame.get());
        if (got == 0)
            break;
        if (got != AVERROR (EAGAIN) || ++packets > firstFramePacketLimit)
            return fail ("no picture in the file");
        const int read = av_read_frame (format, d->packet.get());
        if (read < 0)
        {
            if (d->draining)
                return fail ("no picture in the file");
            d->draining = true;
            avcodec_send_packet (d->codec.get(), nullptr);
            continue;
        }
        if (d->packet->stream_index == d->stream)
            avcodec_send_packet (d->codec.get(), d->packet.get());
        av_packet_unref (d->packet.get());
    }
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
    const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat (sourceFormat);
    const int matrix = matrixFor (f->colorspace, f->height);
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
