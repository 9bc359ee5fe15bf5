#pragma once
#include "video/Mp4Writer.h"

// The MP4 writer over FFmpeg's libraries: the "mp4" muxer, H.264 by libx264 and the
// native AAC encoder (FfmpegMp4.cpp).
namespace mp4::ffmpeg
{
// How libx264 spends the processor. The default is the one the encode benchmark chose
// (bench/bench_mp4.cpp, docs/benchmarks.md "Music video encoding").
struct Tuning
{
    const char* preset = "veryfast";
    int threads = 0;   // 0: 1.5 for each processor the program may use, at most 8
};

// Opens a writer for `path` (its size already checked) with the given tuning; open's
// results and texts.
Encoder* openEncoder (const char* path, const Settings& settings, const Tuning& tuning, juce::String& error);
}
