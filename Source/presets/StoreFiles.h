#pragma once
// The JSON store files of the data folder (user presets, favourites, voice profiles,
// community library): read whole, written whole through a temporary file and a
// rename, and never overwritten when they exist but cannot be read.
#include <juce_core/juce_core.h>
#include <functional>
#include <limits>

#include "core/compat/JsonText.h"

namespace storefiles
{
// Reads the file as JSON. A missing file, or a folder at the path, gives a void var.
// A file that exists but does not parse, or fails the form check, is moved aside as
// "name.bad-<time>" and the kept location goes on the process-wide list below; when
// the move fails, writes to that file are refused until it can be read or moved.
// keptAside, when given, receives the kept location (or stays untouched). Something that
// is no regular file (a FIFO would block the read forever) or is larger than `maxBytes`
// counts as a file that cannot be read. A file refused only for now (too many names read
// from files lately) is not damaged: it stays in place, gives a void var, and writes to it
// are refused until a later read takes it.
juce::var read (const juce::File& file, const std::function<bool (const juce::var&)>& isForm,
                juce::File* keptAside = nullptr, juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());

// True while the last read of the file was refused only for now: the file is not damaged,
// and what a caller holds in its place did not come from it.
bool refusedForNow (const juce::File& file);

// Writes the value in the given layout, CR LF line ends, UTF-8 without a byte-order
// mark, creating the folder first. False when the write failed or is refused.
bool write (const juce::File& file, const juce::var& value,
            jsontext::Layout layout = jsontext::Layout::multiLine);

// Every store file kept aside by this process that nobody has reported yet; each
// location is handed out once.
juce::Array<juce::File> takeUnreported();

// Shows one message naming the store files kept aside since the last call; nothing
// when there are none. Message thread.
void tellUserAboutKeptFiles();

// The message for those files, translated (empty for none).
juce::String keptFilesMessage (const juce::Array<juce::File>& files);
}
