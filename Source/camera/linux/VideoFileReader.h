#pragma once
// Reads the video stream of a file with FFmpeg, one frame at a time, and converts frames to
// BGRA with the stream's own colour matrix and range. Only a regular file is read, through
// a file descriptor of our own: FFmpeg never opens a name, so a FIFO cannot block it and a
// playlist inside the file cannot send it to other files or addresses.
// One thread at a time.
#include "camera/CameraPlatform.h"
#include <memory>

namespace zvcam
{
class VideoFileReader
{
public:
    // Opens the file, finds its video stream and decodes the first frame; null (with a log
    // line) when any of it fails.
    static std::unique_ptr<VideoFileReader> open (const juce::File& file);
    ~VideoFileReader();

    enum class Step { frame, endOfFile, failed };
    // Decodes the next frame (the first call gives the one open decoded).
    Step next();
    // The current frame's time from the stream's first frame, and how long it shows, in s.
    double frameTime() const;
    double frameDuration() const;
    // The current frame as BGRA, fitted inside 1920 x 1920; empty when it cannot be converted.
    FrameRef convert();
    // How long one pass of the file lasts: the end of its last frame read so far.
    double passLength() const;
    // Back to the first frame, for the next pass; false when the file cannot seek.
    bool rewind();

    int width() const;    // of the converted frames
    int height() const;

    struct Impl;

private:
    explicit VideoFileReader (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
}
