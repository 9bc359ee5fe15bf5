// The M4A file of the audio export over FFmpeg: the "ipod" muxer (an MPEG-4 audio
// file), the native AAC encoder fed one planar frame of 1024 samples at a time.
#include "takes/AacFile.h"
#include "core/linux/FfmpegShared.h"

// Encodes stereo float audio to AAC in an MPEG-4 container. open() creates the object and start()
// prepares the muxer, encoder, stream and reusable frame before it opens the output and writes the
// header. After that write() fills the frame and sendFrame() passes it on, while finish() drains
// the encoder, writes the trailer and closes the output. What a failed step leaves behind is
// released by the destructor.
extern "C"
{
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace aac
{
namespace
{
class FfmpegFile final : public File
{
public:
    // Also runs after a start() that stopped halfway, so each pointer may still be null; FFmpeg's
    // free functions accept that. The output is closed first because avformat_free_context does
    // not close pb.
    ~FfmpegFile() override
    {
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&codec);
        if (format != nullptr)
        {
            if (format->pb != nullptr)
                avio_closep (&format->pb);
            avformat_free_context (format);
        }
    }

    bool start (const std::string& path, double sampleRate, int bitRate, const Tags& tags, std::string& error);

    // Both channels must hold count samples. With a frame size of 1024, filled at 1000 and count
    // at 100, the first pass copies 24 and sends the frame, the second puts 76 into the next. Not
    // to be called after finish(), which leaves pb null.
    bool write (const float* left, const float* right, int count) override
    {
        for (int done = 0; done < count;)
        {
            // The encoder may still hold a reference to the buffers of the last frame sent; this
            // gives the frame its own copy before they are overwritten.
            if (av_frame_make_writable (frame) < 0)
                return false;
            const int take = std::min (count - done, codec->frame_size - filled);
            std::memcpy (reinterpret_cast<float*> (frame->data[0]) + filled, left + done, sizeof (float) * (size_t) take);
            std::memcpy (reinterpret_cast<float*> (frame->data[1]) + filled, right + done, sizeof (float) * (size_t) take);
            filled += take;
            done += take;
            if (filled == codec->frame_size && ! sendFrame())
                return false;
        }
        // Output is buffered, so a failed disk write may show up here only in a later call.
        return format->pb->error == 0;
    }

    bool finish() override
    {
        // The order matters: leftover samples first, then the null frame that ends the stream and
        // drains the encoder, then the trailer.
        if (! sendFrame() || ! encode (nullptr) || av_write_trailer (format) < 0)
            return false;
        // Closing does not report a failed write of the last buffer; the flush does.
        avio_flush (format->pb);
        // Read before the close, which frees pb and sets it to null.
        const bool written = format->pb->error == 0;
        return avio_closep (&format->pb) >= 0 && written;
    }

private:
    bool encode (const AVFrame* f) { return ffmpegshared::encodeInto (format, codec, stream, packet, f) == 0; }

    // Encodes the frame as filled so far (a shorter last one is allowed).
    bool sendFrame()
    {
        if (filled == 0)
            return true;
        frame->nb_samples = filled;
        // Counted in samples, as the time base is 1/rate: full frames of 1024 start at 0, 1024,
        // 2048.
        frame->pts = nextPts;
        nextPts += filled;
        filled = 0;
        const bool sent = encode (frame);
        // av_frame_make_writable sizes a new buffer from nb_samples, so a short count must not
        // remain.
        frame->nb_samples = codec->frame_size;
        return sent;
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Owned by format and freed with it.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;   // the frame being filled, reused
    AVPacket* packet = nullptr;
    int filled = 0;             // samples in `frame` so far
    int64_t nextPts = 0;
};

std::string status (const char* what, int code) { return std::string (what) + " (" + std::to_string (code) + ")"; }

bool FfmpegFile::start (const std::string& path, double sampleRate, int bitRate, const Tags& tags, std::string& error)
{
    const auto fail = [&error] (const char* what, int code)
    {
        error = status (what, code);
        return false;
    };
    const int rate = (int) std::lround (sampleRate);
    // The muxer by name: the part file's extension says nothing of what it holds.
    if (const int r = avformat_alloc_output_context2 (&format, nullptr, "ipod", ("file:" + path).c_str()); r < 0 || format == nullptr)
        return fail ("AAC encoder", r < 0 ? r : AVERROR (ENOMEM));
    const AVCodec* encoder = avcodec_find_encoder_by_name ("aac");
    if (encoder == nullptr || (codec = avcodec_alloc_context3 (encoder)) == nullptr)
        return fail ("AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = rate;
    av_channel_layout_default (&codec->ch_layout, 2);
    codec->bit_rate = bitRate;
    codec->time_base = AVRational { 1, rate };
    // Must be set before avcodec_open2, which then puts the codec's setup data in extradata for
    // the container header.
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int r = avcodec_open2 (codec, encoder, nullptr); r < 0)
        return fail ("AAC encoder", r);

    stream = avformat_new_stream (format, nullptr);
    if (stream == nullptr)
        return fail ("AAC encoder", AVERROR (ENOMEM));
    // Only a request: avformat_write_header may choose another time base.
    stream->time_base = AVRational { 1, rate };
    if (const int r = avcodec_parameters_from_context (stream->codecpar, codec); r < 0)
        return fail ("AAC input format", r);
    for (const auto& [key, value] : { std::pair { "title", &tags.title }, std::pair { "artist", &tags.artist },
                                      std::pair { "comment", &tags.comment } })
        if (! value->empty())
            av_dict_set (&format->metadata, key, value->c_str(), 0);

    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || packet == nullptr)
        return fail ("AAC input format", AVERROR (ENOMEM));
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = rate;
    // Known only once the encoder is open; av_frame_get_buffer needs it, the format and the
    // channel layout.
    frame->nb_samples = codec->frame_size;
    if (const int r = av_channel_layout_copy (&frame->ch_layout, &codec->ch_layout); r < 0)
        return fail ("AAC input format", r);
    if (const int r = av_frame_get_buffer (frame, 0); r < 0)
        return fail ("AAC input format", r);

    if (const int r = ffmpegshared::openFile (format, path.c_str()); r < 0)
        return fail ("AAC encoder", r);
    if (const int r = avformat_write_header (format, nullptr); r < 0)
        return fail ("AAC encoder", r);
    return true;
}
}

std::unique_ptr<File> open (const std::string& path, double sampleRate, int bitRate, const Tags& tags, std::string& error)
{
    ffmpegshared::quietLog();
    if (path.empty())
    {
        error = "bad path";
        return nullptr;
    }
    auto file = std::make_unique<FfmpegFile>();
    if (! file->start (path, sampleRate, bitRate, tags, error))
        return nullptr;
    return file;
}
}
