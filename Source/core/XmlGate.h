#pragma once
// XML text from outside (a saved state the user picks, a host's state, a settings or
// sound library file) passes a pre-check before it reaches JUCE's XML reader: that reader
// recurses once per element level with no limit, so a small file nested tens of thousands
// deep overflows the stack, and it expands entities a document type declares, which can
// make a few bytes into gigabytes.
#include <juce_core/juce_core.h>
#include <memory>

namespace xmlgate
{
// Deepest nesting of elements that outside text may have. The program's own files nest
// three or four levels (a state, its parameters, a value); JUCE's reader overflows the
// stack of a worker thread somewhere past ten thousand.
inline constexpr int maxDepth = 64;

// True when the text declares no document type and its elements nest no deeper than
// maxDepth. Comments, CDATA sections, processing instructions and quoted attribute values
// are skipped the way the reader skips them, so a "<" inside them opens nothing.
bool withinLimits (const juce::String& text);

// The parsed document of outside text that passes withinLimits; null for text that fails
// the check or does not parse.
std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text);

// The same for a file: only a regular file of at most `maxBytes` is read (a FIFO in its
// place returns null at once); its bytes are taken as UTF-8.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes);

// The document inside a plug-in state in JUCE's binary form (a 4-byte mark, a 4-byte
// length, the UTF-8 text), checked as above; null for anything else.
std::unique_ptr<juce::XmlElement> parseBinaryState (const void* data, size_t size);
}
