#pragma once
// Reading a file whose name came from a stored document (a picture named in
// "video.json", the document itself): only a regular file is opened, never a FIFO or a
// device, which would block the reader or never end.
#include <juce_core/juce_core.h>

namespace video
{
// The whole file into `bytes`; false when it is not a regular file, is larger than
// `maxBytes` or cannot be read. A symbolic link to a regular file counts as one.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
}
