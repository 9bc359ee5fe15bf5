#pragma once
// The small JSON files of a take folder ("recording.json" and the cache keys in
// "analysis/"). A kill, a full disk or another program may have left anything in
// them, so they are read as text from outside.
#include <juce_core/juce_core.h>

#include "core/compat/JsonText.h"

namespace takejson
{
// Larger than any file the program writes there.
inline constexpr juce::int64 maxBytes = 4 * 1024 * 1024;

// The file's JSON; void when it is missing, no regular file (a FIFO would block the
// read), too large, or not JSON within the limits of jsontext::parseUntrusted.
inline juce::var read (const juce::File& file)
{
    return jsontext::parseFile (file, maxBytes);
}
// The same with how the reading ended: a file refused only for now is not damaged.
inline jsontext::Reading reading (const juce::File& file)
{
    return jsontext::readFile (file, maxBytes);
}
}
