#include "core/linux/FfmpegShared.h"
#include <mutex>
#include <string>

extern "C"
{
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace ffmpegshared
{
void quietLog()
{
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_level (AV_LOG_ERROR); });
}

int encodeInto (AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame,
                std::mutex* writing)
{
    if (const int sent = avcodec_send_frame (codec, frame); sent < 0)
        return sent;
    for (;;)
    {
        const int code = avcodec_receive_packet (codec, packet);
        if (code == AVERROR (EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code < 0)
            return code;
        packet->stream_index = stream->index;
        av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
        std::unique_lock<std::mutex> hold;
        if (writing != nullptr)
            hold = std::unique_lock<std::mutex> (*writing);
        if (const int written = av_interleaved_write_frame (format, packet); written < 0)
            return written;
    }
}

int openFile (AVFormatContext* format, const char* path)
{
    // The "file:" prefix and the protocol list keep FFmpeg from reading the name as an
    // address of another protocol ("pipe:", "concat:", ...); the list stays on the
    // context for a muxer that reads the file back (the MP4 "faststart" pass).
    const std::string url = std::string ("file:") + path;
    av_freep (&format->protocol_whitelist);
    format->protocol_whitelist = av_strdup ("file");
    AVDictionary* io = nullptr;
    av_dict_set (&io, "protocol_whitelist", "file", 0);
    const int code = avio_open2 (&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io);
    av_dict_free (&io);
    return code;
}
}
