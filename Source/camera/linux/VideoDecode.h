#pragma once
// What the camera's video readers share of FFmpeg: a regular file opened for decoding
// through a file descriptor of our own (FFmpeg never opens a name, so a FIFO cannot block
// it and a playlist inside the file cannot send it to other files or addresses), its best
// video stream's decoder, the next-frame loop, the turn its display matrix asks for and
// the colour matrix and range of a frame. Each caller owns its contexts.
#include "core/linux/FfmpegShared.h"
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

namespace zvcam::videodecode
{
struct FormatDeleter
{
    void operator() (AVFormatContext* f) const { avformat_close_input (&f); }
};
struct IoDeleter
{
    void operator() (AVIOContext* io) const;
};

struct Input
{
    Input() = default;
    ~Input();

    // Opens the file, finds its video stream and starts a decoder with `threads` threads;
    // nullptr on success, else why not (in English). `stop`, when set, is asked at every
    // read and through FFmpeg's interrupt callback: once it answers true every read fails
    // and the open or the decoding ends.
    const char* open (const juce::File& file, int threads, std::function<bool()> stop = {});

    // The next decoded frame into `frame`: 1; 0 at the end of the file (or when
    // packetLimit packets gave no frame, with a limit above 0); below 0 on an error.
    int decode (int packetLimit = 0);

    // Degrees (0, 90, 180 or 270) by which the decoded picture turns clockwise to stand
    // as the file's display matrix shows it.
    int rotation() const;

    bool stopRequested() const { return stop != nullptr && stop(); }

    int fd = -1;
    std::function<bool()> stop;
    std::unique_ptr<AVIOContext, IoDeleter> io;
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    ffmpegshared::CodecPtr codec;
    ffmpegshared::PacketPtr packet;
    ffmpegshared::FramePtr frame;
    int stream = -1;
    AVRational timeBase { 1, 1 };
    double defaultDuration = 1.0 / 30.0;
    int64_t startSeek = 0;
    bool draining = false;   // the file ended; the decoder gives what it still holds

    JUCE_DECLARE_NON_COPYABLE (Input)
};

// swscale's matrix for a frame's colour space. Streams that do not say use BT.709 from
// 720 lines up (HD video is made that way) and BT.601 below.
int matrixFor (AVColorSpace space, int height);
// Whether the frame's samples use the full 0 to 255 range.
bool isFullRange (const AVFrame& frame);
}
