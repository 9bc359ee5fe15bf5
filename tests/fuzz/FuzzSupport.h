#pragma once
// What the fuzz targets share: the check that ends a run at a broken promise (libFuzzer
// keeps the input that broke it), and the seed files a target writes when
// ZORVA_FUZZ_SEEDS names a folder.
#include <juce_core/juce_core.h>
#include <cstdlib>

namespace fuzzsupport
{
// The longest input make fuzz lets libFuzzer build (its -max_len): long enough for
// nesting deep enough to overflow a recursive reader's stack.
inline constexpr size_t maxInputBytes = 262144;

inline void require (bool condition)
{
    if (! condition)
        std::abort();
}

// When ZORVA_FUZZ_SEEDS names a folder, the target writes its seeds there and ends: make fuzz
// and the seed runs of make test call each target once this way before reading the seeds.
inline void writeSeedsWhenAsked (void (*writeSeeds) (const juce::File& folder))
{
    if (const char* seeds = std::getenv ("ZORVA_FUZZ_SEEDS"))
    {
        writeSeeds (juce::File (juce::String::fromUTF8 (seeds)));
        std::_Exit (0);
    }
}

inline void writeSeed (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    folder.getChildFile (name).replaceWithText (text, false, false, nullptr);
}

// Seeds of nesting far deeper than the JSON gate allows: bare, behind a string in either
// kind of quote that holds the other kind (JUCE's reader takes both), after closers too
// many, and as deep as the longest input. `opening` is a document start of the target's
// own that a member may follow, such as {"version":9 (no comma).
inline void writeDeepSeeds (const juce::File& folder, const juce::String& opening)
{
    const auto deep = juce::String::repeatedString ("[", 65000);
    const auto mixed = juce::String::repeatedString ("[{\"a\":", 20000);
    writeSeed (folder, "deep.json", opening + ",\"x\":" + deep);
    writeSeed (folder, "deep-behind-single.json", opening + ",\"q\":'\"',\"x\":" + deep);
    writeSeed (folder, "deep-behind-double.json", opening + ",\"q\":\"'\",\"x\":" + deep);
    writeSeed (folder, "deep-behind-escape.json", opening + ",\"q\":'\\'\"',\"x\":" + mixed);
    writeSeed (folder, "deep-after-closers.json", opening + "}" + juce::String::repeatedString ("]}", 100) + deep);
    writeSeed (folder, "deep-longest.json", opening + ",\"q\":'\"',\"x\":"
                                                + juce::String::repeatedString ("[", (int) maxInputBytes - opening.length() - 16));
}
}
