#pragma once
// A stand-in for the MP4 writer: while one lives, every mp4::open makes an encoder that
// records what it is given instead of encoding it. Like the real writer it keeps its
// file as "<path>.part" (a line of text with the frame count) until close succeeds,
// renames it over the path then, and deletes it on abort or after a failure. It can be
// told to fail at one frame, or at open.
#include "video/Mp4Writer.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace mp4test
{
// What one encoder was given, in order.
struct Recording
{
    juce::String path;
    mp4::Settings settings;
    std::vector<uint64_t> frames;            // a hash of each picture's rows (width × 4 bytes each)
    std::vector<int64_t> samplesAtFrame;     // sample frames given before each picture
    std::vector<int32_t> audioCalls;         // the frame count of each writeAudio
    std::vector<float> left, right;          // the audio given
    int64_t samplesAtEnd = -1;               // sample frames given when endAudio first came; -1: never
    bool closed = false, aborted = false, complete = false;
    juce::String closeError;
};

class RecordingMp4
{
public:
    // `failAtFrame`: writeFrame of that picture (from 0) fails with "stand-in failed at
    // frame N"; -1: never. A non-empty `openError` makes open fail with that text.
    explicit RecordingMp4 (int failAtFrame = -1, juce::String openError = {});
    ~RecordingMp4();   // the FFmpeg writer is back

    // Copies of every encoder's record so far, in the order they were opened.
    std::vector<Recording> recordings() const;

    // The hash writeFrame keeps for a picture.
    static uint64_t hashOf (const uint8_t* pixels, int32_t strideBytes, int width, int height);

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
};
}
