#pragma once
// What every user of FFmpeg's libraries does alike (the picture reader, the MP4 and M4A
// writers, the camera's video decoders): owners of FFmpeg's objects, the quiet log, and
// the encoders' and files' common steps.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <memory>
#include <mutex>

namespace ffmpegshared
{
// Owners of FFmpeg's objects, each freed the way FFmpeg asks.
struct CodecFree
{
    void operator() (AVCodecContext* c) const { avcodec_free_context (&c); }
};
struct PacketFree
{
    void operator() (AVPacket* p) const { av_packet_free (&p); }
};
struct FrameFree
{
    void operator() (AVFrame* f) const { av_frame_free (&f); }
};
struct ScalerFree
{
    void operator() (SwsContext* s) const { sws_freeContext (s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// The libraries print what the encoders report while they work (statistics, notes, the
// frames an abort leaves); the program shows its own texts, so only errors are printed.
void quietLog();

// Sends a frame (null: the end of the stream) to the encoder and writes every packet it
// gives back into the file, stamped in the stream's time base, each write under
// `writing` when given (two streams encoded on two threads into one file). 0, or
// FFmpeg's error code.
int encodeInto (AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame,
                std::mutex* writing = nullptr);

// Opens `path` (a file name, never read as another protocol's address) for writing as
// the file's output. 0, or FFmpeg's error code.
int openFile (AVFormatContext* format, const char* path);
}
