/*
 * Hands the file, limit and buffer unchanged to regularfile::read and returns its verdict.
 */
#include "video/RegularFile.h"
#include "core/RegularFile.h"

namespace video
{
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    return regularfile::read (file, maxBytes, bytes);
}
}
