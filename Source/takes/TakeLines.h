#pragma once
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

struct TakeStems;

// A take's mixing lines read side by side: line k's two channels land in channels
// 2k and 2k + 1 (a one-channel file fills both). The render and the preview read
// through this one class, so both see the same samples.
class TakeLines
{
public:
    // 2 with voice and music files present, 1 with "Mix.wav" alone, else 0.
    static int countLines (const TakeStems&);

    // Opens every line of the take; false with an English error when one cannot be
    // read or the lines run at different rates.
    bool open (const TakeStems&, juce::String& error);
    // Opens one file as a single line.
    bool openFile (const juce::File&);

    int lineCount() const noexcept { return count; }
    double sampleRate() const noexcept { return rate; }
    // The shortest line's length.
    juce::int64 length() const noexcept { return total; }

    // Reads n samples from take position `position` into channels 0 .. 2 * lineCount - 1
    // of dest, starting at dest sample `offset`; silence before 0 and past a line's end.
    void read (juce::AudioBuffer<float>& dest, int n, juce::int64 position, int offset = 0);

private:
    std::unique_ptr<juce::AudioFormatReader> readers[2];
    int count = 0;
    double rate = 0.0;
    juce::int64 total = 0;
};
