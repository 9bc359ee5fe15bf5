#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>
#include <memory>

// The music video's file writer: pictures and stereo float audio in, one MP4 file with
// an H.264 video track and an AAC audio track out. The file is only ever seen complete
// under its name: it grows as "<name>.part" beside it and is renamed over the name when
// close succeeds. An abort, a failure or a writer freed unfinished deletes the part
// file, so an earlier file of that name stays as it was.
//
// Order of calls: open; writeAudio and writeFrame (or writeConverted) in any
// interleaving (audio a little ahead of the pictures); endAudio once after the last
// audio (close does it when it was not done); then exactly one of close or abort, which
// free the encoder. After a false
// result the caller stops writing and calls close (to learn why) or abort. One thread
// drives an encoder at a time. The writer may encode the sound on a thread of its own:
// writeAudio then only queues it, endAudio waits until all of it is encoded, and a
// failure of that thread is the answer of the next call.
//
// The error texts are in the interface language already.
namespace mp4
{
struct Settings
{
    int32_t width = 0;          // picture width in pixels; positive and even
    int32_t height = 0;         // picture height in pixels; positive and even
    int32_t fps = 0;            // frames per second; also the video time base (1 / fps)
    int32_t videoBitRate = 0;   // H.264 average bit rate, bit/s
    double sampleRate = 0.0;    // audio rate of the input and of the AAC track, Hz; its
                                // integer part is the audio time base (1 / rate)
    int32_t audioBitRate = 0;   // AAC bit rate, bit/s
};

// A picture turned into the encoder's own form (4:2:0) on a thread other than the one
// that writes, so that the writer's thread does no work on pixels: made for an encoder
// by makeConverted, used by one thread at a time, any number of them at once; it may
// outlive the encoder.
class Converted
{
public:
    virtual ~Converted() = default;
    // Converts one picture, laid out as writeFrame takes it, and holds it until the next
    // call. False when it could not (writeConverted then fails as writeFrame would).
    virtual bool convert (const uint8_t* pixels, int32_t strideBytes) = 0;
};

// One file being written, made by open and freed by close or abort. Callers hold it as
// a plain pointer and use it through the functions below; a stand-in for tests derives
// from it.
class Encoder
{
public:
    virtual ~Encoder() = default;

    // The bodies of the functions below, called once their null checks have passed.
    virtual bool writeFrame (const uint8_t* pixels, int32_t strideBytes) = 0;
    // An encoder that takes only pixels keeps these: makeConverted gives null.
    virtual std::unique_ptr<Converted> makeConverted() { return {}; }
    virtual bool writeConverted (Converted&) { return false; }
    virtual bool writeAudio (const float* left, const float* right, int32_t frames) = 0;
    virtual bool endAudio() = 0;
    virtual bool finish (juce::String& error) = 0;   // close, before the encoder is freed
    virtual void cancel() = 0;                       // abort, before the encoder is freed
};

// A new writer for the MP4 file at `path` (UTF-8), or null with `error` set: "bad video
// size" when width or height is not positive and even or fps is not positive (nothing
// on disk is touched); "MP4 writer (<reason>)" when the part file or the container
// cannot be made; "MP4 writer rejected the H.264 / AAC settings" when an encoder is
// missing or refuses the settings; "audio format (N)" when the audio queue cannot be
// made (N: the library's error code). A folder at `path` is refused at once.
Encoder* open (const char* path, const Settings& settings, juce::String& error);

// Appends one picture: `height` rows, top row first, each `width` × 4 bytes of B, G, R,
// A (a juce::Image::ARGB's memory on this machine), rows `strideBytes` apart. False for
// a null encoder or pixels, or when the picture could not be encoded or written.
bool writeFrame (Encoder* encoder, const uint8_t* pixels, int32_t strideBytes);

// A holder of converted pictures for the encoder, or null (a null encoder, or one that
// takes only pixels: writeFrame is then the way).
std::unique_ptr<Converted> makeConverted (Encoder* encoder);

// Appends the picture `converted` holds, as writeFrame would have appended the pixels it
// converted; the holder may convert its next picture once this returns. False for a
// null encoder, a holder whose conversion failed, or as writeFrame.
bool writeConverted (Encoder* encoder, Converted& converted);

// Queues `frames` stereo samples; every whole AAC frame queued is encoded (at once, or
// on the writer's sound thread). True at once for `frames` ≤ 0; false for a null
// encoder, after endAudio, or once the writer has failed.
bool writeAudio (Encoder* encoder, const float* left, const float* right, int32_t frames);

// Encodes what audio is queued and ends the audio track; a second call answers true at
// once. False for a null encoder.
bool endAudio (Encoder* encoder);

// Finishes the file, puts it in place under its name and frees the encoder. True when
// the file is complete (and for a null encoder); otherwise `error` holds the first
// failure of this writer ("MP4 writer (No space left on device)") and the part file is
// gone. A whole video that can't be renamed over its name stays as the part file, with
// "The video could not be saved to <name>".
bool close (Encoder* encoder, juce::String& error);

// Drops the file and frees the encoder; nothing for a null encoder.
void abort (Encoder* encoder);

// What open uses to make an encoder once the size has been checked.
using Opener = std::function<Encoder* (const char* path, const Settings& settings, juce::String& error)>;

// Tests: open makes its encoders with `opener` from now on; an empty one puts the
// FFmpeg writer back.
void setOpenerForTests (Opener opener);
}
