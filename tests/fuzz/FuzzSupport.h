#pragma once
// What the fuzz targets share: the check that ends a run at a broken promise (libFuzzer
// keeps the input that broke it), and the seed files a target writes when
// ZORVA_FUZZ_SEEDS names a folder.
#include <juce_core/juce_core.h>
#include <cstdlib>

namespace fuzzsupport
{
inline void require (bool condition)
{
    if (! condition)
        std::abort();
}

inline void writeSeed (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    folder.getChildFile (name).replaceWithText (text, false, false, nullptr);
}
}
