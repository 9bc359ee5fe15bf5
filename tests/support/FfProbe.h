#pragma once
// Reads a media file back with ffprobe, for tests of the files the program writes.
#include <juce_core/juce_core.h>

namespace zorvatest
{
// True when ffprobe is installed.
bool hasFfprobe();
// The container and the first stream as ffprobe tells them (format name, duration and
// tags; codec, sample rate, channels, bit rate), as JSON; void when it can't read the file.
juce::var ffprobe (const juce::File& file);
// A tag of the file, whatever the case of its key (RIFF and ID3 keys come in capitals).
juce::String ffprobeTag (const juce::var& info, const juce::String& key);
// The first stream's entry.
juce::var ffprobeStream (const juce::var& info);
// The file's integrated loudness in LUFS as ffmpeg's ebur128 filter measures it; NaN when
// ffmpeg can't read the file.
double ebur128Lufs (const juce::File& file);
}
