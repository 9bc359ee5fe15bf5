#pragma once
// XML text from outside (a saved state the user picks, a host's state, a settings or
// sound library file) is read by expat, a strict and bounded parser, straight into the
// juce::XmlElement tree the program uses: JUCE's own XML reader recurses once per element
// level with no limit (a small file nested tens of thousands deep overflows the stack),
// expands entities a document type declares, and makes every attribute name a name of
// JUCE's process-wide pool, a sorted list whose inserts cost the square of its size.
//
// Text is refused unless it is well-formed XML without a document type whose tag and
// attribute names are plain ASCII names, and it stays within the bounds below. Nothing of
// the program hands text from the disk to JUCE's reader: the tree a file is checked with
// is the tree its values come from (tests/fuzz/saved_state_fuzz.cpp holds the readers of
// the same bytes together).
#include <juce_core/juce_core.h>
#include <memory>

namespace xmlgate
{
// Deepest nesting of elements that outside text may have. The program's own files nest
// three or four levels (a state, its parameters, a value); JUCE's reader overflows the
// stack of a worker thread somewhere past ten thousand.
inline constexpr int maxDepth = 64;
// Most different tag and attribute names in one text, together: each becomes a name of
// JUCE's pool once the text becomes a ValueTree. A saved state uses about a dozen, a
// settings file (with the device set-up kept inside it) a few dozen.
inline constexpr int maxNames = 512;
// Most attributes of one element. The widest the program writes are a state's root and a
// device set-up, with a dozen or two.
inline constexpr int maxAttributes = 256;
// Most elements in one text. A saved state holds about 200 parameters, a settings file a
// few hundred values, the sound library's state a few thousand pads and slots.
inline constexpr int maxElements = 100000;
// Longest text, in UTF-8 bytes. Callers that know their files cap them lower.
inline constexpr size_t maxBytes = 16 * 1024 * 1024;

// True when the text is well-formed XML without a document type that stays within the
// bounds above.
bool withinLimits (const juce::String& text);

// The document of outside text that passes withinLimits; null for any other text.
// Whitespace between elements is dropped and other text kept as text elements, as JUCE's
// reader does.
std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text);

// The document of outside bytes taken as they are: expat decodes them and refuses any
// that are not UTF-8 (a broken or overlong sequence, a NUL), where parseUntrusted only
// sees the text they were made into.
std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t size);

// The same for a file: only a regular file of at most `maxBytes` is read (a FIFO in its
// place returns null at once); its bytes are taken as UTF-8.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes);

// The document inside a plug-in state in JUCE's binary form (a 4-byte mark, a 4-byte
// length, the UTF-8 text), checked as above; null for anything else.
std::unique_ptr<juce::XmlElement> parseBinaryState (const void* data, size_t size);
}
