#pragma once
// Reading a file whose name came from a take folder or a stored document: only a
// regular file is opened, never a FIFO or a device, which would block the open or the
// read forever or never end. The file is opened without blocking and then looked at
// through the open handle, so nothing can be put in its place between the check and
// the read.
#include <juce_core/juce_core.h>
#include <memory>

namespace regularfile
{
// The whole file into `bytes`; false when it is not a regular file, is larger than
// `maxBytes` or cannot be read. A symbolic link to a regular file counts as one.
bool read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

// The whole file as text: its bytes taken as UTF-8 (through jsontext::fromUtf8Bytes, so
// broken sequences become "?"). Empty when `read` would fail.
juce::String readText (const juce::File& file, juce::int64 maxBytes);

// A stream over the file from its start, or null when it is not a regular file or cannot
// be opened.
std::unique_ptr<juce::InputStream> openInput (const juce::File& file);

// Whether something is at the path that is not a regular file (a FIFO, a socket, a device;
// a symbolic link counts as what it points to). A folder or nothing there is not.
bool isOtherThanRegular (const juce::File& file);

// Writes all `size` bytes to the descriptor, going on after a signal or a short write;
// false once a write fails or writes nothing.
bool writeAll (int fd, const void* data, size_t size) noexcept;
}
