#pragma once
// An M4A file being written: stereo float samples in, AAC in an MPEG-4 audio file out
// (the audio exporter's M4A writer). The body is FFmpeg's ("ipod" muxer, native AAC
// encoder; takes/linux/FfmpegAac.cpp). One thread at a time.
#include <memory>
#include <string>

namespace aac
{
class File
{
public:
    virtual ~File() = default;
    // Appends `count` samples of each channel; false when the file can no longer be written.
    virtual bool write (const float* left, const float* right, int count) = 0;
    // Encodes what is left, writes the end of the file and closes it; false when any of
    // it failed. Freed without finish, the file is left incomplete.
    virtual bool finish() = 0;
};

// The file's tags; empty ones are not written.
struct Tags
{
    std::string title, artist, comment;   // UTF-8
};

// Creates (or empties) the M4A file at `path` (UTF-8) for stereo input at the sample
// rate, encoded at the bit rate; null with `error` set: "bad path", "AAC encoder (N)"
// when the encoder or the file can't be made or refuses the settings, "AAC input format
// (N)" when the encoder's input can't be set up (N: FFmpeg's error code).
std::unique_ptr<File> open (const std::string& path, double sampleRate, int bitRate, const Tags& tags, std::string& error);
}
