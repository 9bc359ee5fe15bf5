/*
 * Opens the one or two audio files of a take and reads them in step into one buffer, two channels
 * per file. Both ways of opening clear count first and set it last, so after a failure read()
 * loops over nothing and leaves the buffer untouched. Rate and length are common to both lines.
 */
#include "takes/TakeLines.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeStems.h"

#include <cmath>

int TakeLines::countLines (const TakeStems& stems)
{
    return stems.line (1) != juce::File() ? 2 : stems.line (0) != juce::File() ? 1 : 0;
}

bool TakeLines::open (const TakeStems& stems, juce::String& error)
{
    count = 0;
    const int lines = countLines (stems);
    for (int l = 0; l < lines; ++l)
    {
        const auto file = stems.line (l);
        readers[l] = openReader (file);
        if (readers[l] == nullptr)
        {
            error = juce::String (NEEDS_TRANS ("Can't read %path%")).replace ("%path%", file.getFullPathName());
            return false;
        }
    }
    if (lines == 0)
    {
        error = NEEDS_TRANS ("This take has no audio file");
        return false;
    }
    rate = readers[0]->sampleRate;
    total = readers[0]->lengthInSamples;
    if (lines == 2)
    {
        // Lines at two rates would mix at the wrong speed.
        if (std::abs (readers[1]->sampleRate - rate) > 0.5)
        {
            error = NEEDS_TRANS ("The voice and the music of this take have different sample rates");
            return false;
        }
        // The shorter line sets the length: past its end both are silent.
        total = std::min (total, readers[1]->lengthInSamples);
    }
    count = lines;
    return true;
}

bool TakeLines::openFile (const juce::File& file)
{
    count = 0;
    readers[0] = openReader (file);
    readers[1].reset();
    if (readers[0] == nullptr)
        return false;
    rate = readers[0]->sampleRate;
    total = readers[0]->lengthInSamples;
    count = 1;
    return true;
}

// dest needs two channels per open line and at least offset + n samples.
void TakeLines::read (juce::AudioBuffer<float>& dest, int n, juce::int64 position, int offset)
{
    for (int l = 0; l < count; ++l)
    {
        float* channels[2] = { dest.getWritePointer (2 * l) + offset, dest.getWritePointer (2 * l + 1) + offset };
        auto& reader = *readers[l];
        const bool mono = reader.numChannels < 2;
        // With total 1000, position 900 and n 256, valid is 100 and the other 156 samples stay
        // zero.
        const juce::int64 valid = std::max<juce::int64> (0, std::min<juce::int64> (n, total - position));
        juce::FloatVectorOperations::clear (channels[0], n);
        juce::FloatVectorOperations::clear (channels[1], n);
        if (valid > 0)
            reader.read (channels, mono ? 1 : 2, position, (int) valid);
        if (mono)
            juce::FloatVectorOperations::copy (channels[1], channels[0], n);
    }
}
