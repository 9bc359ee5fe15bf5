#pragma once
// What the MP4 writer and the M4A writer do alike with FFmpeg's libraries.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace video::ffmpegshared
{
// The libraries print what the encoders report while they work (statistics, notes, the
// frames an abort leaves); the program shows its own texts, so only errors are printed.
void quietLog();

// Sends a frame (null: the end of the stream) to the encoder and writes every packet it
// gives back into the file, stamped in the stream's time base. 0, or FFmpeg's error code.
int encodeInto (AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame);

// Opens `path` (a file name, never read as another protocol's address) for writing as
// the file's output. 0, or FFmpeg's error code.
int openFile (AVFormatContext* format, const char* path);
}
