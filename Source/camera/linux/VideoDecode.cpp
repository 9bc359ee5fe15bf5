/*
 * Opens a video file through FFmpeg over its own descriptor and decodes the best video stream one
 * picture at a time. open() has to succeed before decode() is called; it returns null on success,
 * otherwise a short reason. Each decode() leaves its picture in the frame member, which the next
 * call overwrites. The stop function given to open() is asked by the read callback, the interrupt
 * callback and the decode loop, so a long operation can end early. The free functions at the end
 * pick the colour matrix and range for converting a picture.
 */
#include "camera/linux/VideoDecode.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C"
{
#include <libavutil/display.h>
}

namespace zvcam::videodecode
{
namespace
{
constexpr int ioBufferBytes = 64 * 1024;

int readInput (void* opaque, uint8_t* buffer, int size)
{
    auto* input = static_cast<Input*> (opaque);
    if (input->stopRequested())
        return AVERROR_EXIT;
    for (;;)
    {
        const auto got = ::read (input->fd, buffer, (size_t) size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR (errno);
        // FFmpeg wants the end of input as an error code, not as a count of zero.
        return got == 0 ? AVERROR_EOF : (int) got;
    }
}

int64_t seekInput (void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<Input*> (opaque);
    // With this flag FFmpeg asks for the size of the input and expects the position to stay where
    // it is.
    if ((whence & AVSEEK_SIZE) != 0)
    {
        struct stat info {};
        return ::fstat (input->fd, &info) == 0 ? (int64_t) info.st_size : AVERROR (errno);
    }
    // The force flag is FFmpeg's own and would be an invalid whence for lseek.
    const auto at = ::lseek (input->fd, (off_t) offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR (errno) : (int64_t) at;
}

int interrupted (void* opaque)
{
    return static_cast<Input*> (opaque)->stopRequested() ? 1 : 0;
}

// Files inside the file (playlists, lists of parts, numbered pictures) are never opened.
int refuseNestedOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}
}

void IoDeleter::operator() (AVIOContext* io) const
{
    // The buffer is freed through the context, since FFmpeg may have replaced the one it was given
    // at the start. Freeing the context does not free the buffer.
    av_freep (&io->buffer);
    avio_context_free (&io);
}

Input::~Input()
{
    // The demuxer goes before the I/O it reads through, the I/O before the descriptor.
    codec.reset();
    format.reset();
    io.reset();
    if (fd >= 0)
        ::close (fd);
}

// A failing step returns at once and leaves what was built so far in the members, where the
// destructor releases it.
const char* Input::open (const juce::File& file, int threads, std::function<bool()> stopIn)
{
    ffmpegshared::quietLog();
    stop = std::move (stopIn);
    const auto name = file.getFullPathName();
    // Opened without blocking, so a FIFO cannot hold us up before it is told apart.
    fd = ::open (name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return "cannot open the file";
    struct stat info {};
    // The test looks at the open descriptor, not the name, so the file tested is the file read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return "not a regular file";
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    auto* buffer = static_cast<uint8_t*> (av_malloc (ioBufferBytes));
    if (buffer == nullptr)
        return "out of memory";
    // FFmpeg keeps this pointer for its callbacks, so the Input must stay at the same address
    // while it is open.
    io.reset (avio_alloc_context (buffer, ioBufferBytes, 0, this, readInput, nullptr, seekInput));
    if (io == nullptr)
    {
        // No context took over the buffer, so it has to be freed here.
        av_free (buffer);
        return "out of memory";
    }

    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr)
        return "out of memory";
    context->pb = io.get();
    // Tells FFmpeg that the I/O belongs to the caller, so closing the format leaves it for the io
    // member to free.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = refuseNestedOpen;
    context->interrupt_callback = { interrupted, this };
    // On failure avformat_open_input frees the context (not our I/O).
    if (avformat_open_input (&context, name.toRawUTF8(), nullptr, nullptr) < 0)
        return stopRequested() ? "stopped" : "not a file FFmpeg can read";
    format.reset (context);
    if (avformat_find_stream_info (context, nullptr) < 0)
        return "no streams found";

    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream (context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr)
        return "no video stream";
    auto* video = context->streams[stream];
    // Packets of the other streams are of no use here; marking them lets the demuxer drop them
    // early.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if ((int) i != stream)
            context->streams[i]->discard = AVDISCARD_ALL;
    timeBase = video->time_base;
    const auto rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    // At 30000/1001 pictures a second the duration is about 0.033 s. A claimed rate of 1000 would
    // give 0.001 s and is raised to 1/240 s.
    if (rate.num > 0 && rate.den > 0)
        defaultDuration = std::clamp (av_q2d (av_inv_q (rate)), 1.0 / 240.0, 10.0);
    startSeek = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;

    codec.reset (avcodec_alloc_context3 (decoder));
    if (codec == nullptr || avcodec_parameters_to_context (codec.get(), video->codecpar) < 0)
        return "no decoder";
    codec->thread_count = threads;
    // The limit is on the area, not on each side: 16384 x 4096 is just as large as 8192 x 8192.
    codec->max_pixels = (int64_t) 8192 * 8192;
    if (avcodec_open2 (codec.get(), decoder, nullptr) < 0)
        return "the decoder does not start";

    packet.reset (av_packet_alloc());
    frame.reset (av_frame_alloc());
    if (packet == nullptr || frame == nullptr)
        return "out of memory";
    return nullptr;
}

// Returns 1 with a picture in frame, 0 when there is none left or the packet limit is used up, and
// a negative FFmpeg code on a stop or a decoder error. A limit of 0 means no limit.
int Input::decode (int packetLimit)
{
    int packets = 0;
    for (;;)
    {
        // Pictures are asked for before another packet is read, because one packet can yield
        // several pictures, or none until later ones arrive.
        const int got = avcodec_receive_frame (codec.get(), frame.get());
        if (got == 0)
            return 1;
        if (got == AVERROR_EOF)
            return 0;
        if (got != AVERROR (EAGAIN))
            return got;
        // The count starts anew with each call and includes packets of other streams. With a limit
        // of 3, three reads are made and the fourth attempt returns 0.
        if (draining || (packetLimit > 0 && ++packets > packetLimit))
            return 0;
        if (stopRequested())
            return AVERROR_EXIT;

        // The end of the file, or a damaged stretch the demuxer cannot get past: the
        // decoder gives what it still holds.
        const int read = av_read_frame (format.get(), packet.get());
        if (read < 0)
        {
            if (read == AVERROR_EXIT)
                return read;
            // The null packet puts the decoder into draining mode: the loop then collects the
            // pictures it holds back until it reports the end.
            draining = true;
            avcodec_send_packet (codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == stream)
        {
            // A damaged packet is skipped; the decoder goes on with the next one.
            avcodec_send_packet (codec.get(), packet.get());
        }
        // av_read_frame hands over a new reference each time; the decoder holds its own to what it
        // still needs.
        av_packet_unref (packet.get());
    }
}

int Input::rotation() const
{
    if (format == nullptr || stream < 0)
        return 0;
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*> (
        av_stream_get_side_data (format->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (matrix == nullptr || size < 9 * sizeof (int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get (matrix);
    if (std::isnan (counterClockwise))
        return 0;
    // FFmpeg's angle runs counterclockwise and the result clockwise, rounded to a quarter turn. An
    // angle of 90 becomes -90, and the next line brings that to 270.
    const int turn = (int) std::lround (-counterClockwise / 90.0) * 90;
    return ((turn % 360) + 360) % 360;
}

// A stream that names no known matrix is judged by height: 720 lines or more get BT.709, so 1280 x
// 720 does and 720 x 576 gets BT.601.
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

bool isFullRange (const AVFrame& frame)
{
    const auto format = (AVPixelFormat) frame.format;
    // The YUVJ formats imply full range by themselves, so they count even when the frame's range
    // field is unset.
    return frame.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P
        || format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}
}
