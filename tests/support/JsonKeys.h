#pragma once
#include <juce_core/juce_core.h>

namespace zorvatest
{
// The keys of a JSON object, in their order (none for anything else).
inline juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}
}
