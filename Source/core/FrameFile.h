#pragma once
// A long sound that need not be held in memory: frames of 32-bit float samples of a few
// channels in a hidden temporary file beside a given file (".<name>_temp<number>.<ext>",
// so that a killed run's file goes with the other leftovers of its folder), written and
// read a stretch at a time at any frame, from several threads at once. The file goes
// with the object.
#include <juce_core/juce_core.h>

class FrameFile
{
public:
    FrameFile (const juce::File& beside, int channels);
    ~FrameFile();
    FrameFile (const FrameFile&) = delete;
    FrameFile& operator= (const FrameFile&) = delete;

    // False when the file could not be made.
    bool opened() const { return fd >= 0; }
    juce::File file() const { return temp.getFile(); }

    // `count` frames from the channels' arrays, at frame `at`. False when not all were written.
    bool write (juce::int64 at, const float* const* channels, int count);
    // `count` frames at frame `at` into the channels' arrays; all must have been written.
    bool read (juce::int64 at, float* const* channels, int count) const;

    // The whole of `size` bytes at `offset` of an open file, however the system cuts the
    // call; false on an error or a short file.
    static bool writeAll (int fd, const void* data, size_t size, juce::int64 offset);
    static bool readAll (int fd, void* data, size_t size, juce::int64 offset);

private:
    juce::TemporaryFile temp;
    const int numChannels;
    int fd = -1;
};
