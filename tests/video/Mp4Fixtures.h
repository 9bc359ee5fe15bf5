#pragma once
// Writing MP4 files through mp4:: as the render job does, and reading them back with
// FFmpeg's own programs (ffprobe's JSON, ffmpeg's raw decodes), which judge the files
// independently of the writer's code.
#include <juce_graphics/juce_graphics.h>
#include "video/Mp4Writer.h"
#include <functional>
#include <optional>
#include <vector>

namespace mp4test
{
// Paints frame `index` into the picture.
using Painter = std::function<void (juce::Image& picture, int index)>;

// Writes `frames` pictures and the two channels to `file` the way the render job feeds
// the writer: audio two seconds ahead of the picture, at most 4096 sample frames per
// call, endAudio after the last sample, then close. False with the writer's text;
// `accepted`, when given, gets the number of pictures writeFrame took.
bool writeVideo (const juce::File& file, const mp4::Settings& settings, int frames, const Painter& paint,
                 const std::vector<float>& left, const std::vector<float>& right, juce::String& error,
                 int* accepted = nullptr);

// Settings of the render job's pictures: 30 frames/s, AAC at 192000 bit/s.
mp4::Settings settingsFor (int width, int height, int videoBitRate = 5000000, double sampleRate = 48000.0);

// Sound for the writers: white noise at ±0.5 (the encoders spend their whole bit rate on
// it), and a song-like line at about −20 dBFS (random notes every 250 ms, a little hiss).
std::vector<float> noise (double seconds, double rate, unsigned seed);
std::vector<float> song (double seconds, double rate, unsigned seed);
// The integrated loudness of the two channels, LUFS.
double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right, double rate);

// Runs a program from an argument vector and gives back its standard output, or
// nothing when it did not start or failed.
std::optional<juce::String> run (const juce::StringArray& arguments);

// ffprobe's JSON of the format and the streams, with decoded frame counts.
juce::var probe (const juce::File& file);
// The first stream of the type ("video", "audio") in a probe, or an empty var.
juce::var streamOf (const juce::var& probed, const char* codecType);
// The decoded picture count of the video stream, -1 without one.
int videoFrameCount (const juce::File& file);
// The flags ("K__", "___", ...) of the video packets in presentation order.
juce::StringArray videoPacketFlags (const juce::File& file);
// The four-character names of the top-level boxes of an MP4 file, in file order.
juce::StringArray topLevelBoxes (const juce::File& file);

// The audio track decoded by ffmpeg at its own rate.
struct Sound
{
    std::vector<float> left, right;
};
Sound decodeAudio (const juce::File& file);

// Every picture decoded by ffmpeg as RGB bytes (3 per pixel), converted from BT.709
// studio range; with `every` above 1 only pictures 0, every, 2 × every, ….
std::vector<std::vector<uint8_t>> decodePictures (const juce::File& file, int width, int height, int every = 1);

// The picture's pixels as RGB bytes in the same layout, for comparing with a decode.
std::vector<uint8_t> rgbOf (const juce::Image& picture);
// Mean absolute difference of two RGB pictures of one size.
double meanDifference (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The test program started again, running only `test`, with ZORVA_MP4_HELPER set to
// `request` and its output going to `log`; it dies with the test thread that started
// it. The process id, or -1.
int startHelper (const char* test, const juce::String& request, const juce::File& log);
constexpr const char* helperVariable = "ZORVA_MP4_HELPER";

// How a helper ended: its wait status (-1 when it did not start), and, when it was to be
// killed, whether its part file had grown first.
struct HelperEnd
{
    int status = -1;
    bool grown = false;
};
// Starts the helper and waits for it. With `killAfterBytes` above 0 it is killed (SIGKILL)
// once "<target>.part" holds more than that many bytes, or after two minutes.
HelperEnd runHelper (const char* test, const juce::String& request, const juce::File& log, const juce::File& target,
                     juce::int64 killAfterBytes = 0);
// What differs from a sound end of a helper that wrote `target` over `earlier` (empty:
// there was no earlier file). Killed: the kill came while the part file grew, and the
// part file is the only trace. Otherwise: a clean exit, the first line of "result"
// beside the target reads `result`, and no part file is left. Either way the earlier file
// is there byte for byte, or nothing is under the name. Empty when all holds.
juce::StringArray helperFaults (const HelperEnd& end, bool killed, const juce::File& target, const juce::File& log,
                                const juce::String& result, const juce::MemoryBlock& earlier);
}
