/*
 * Carries the members a reader does not know from a loaded JSON object into the saved one:
 * unknown() collects them, addBack() merges them without overwriting.
 */
#include "core/KeptFields.h"

#include <algorithm>

namespace keptfields
{
juce::var unknown (const juce::var& object, std::initializer_list<const char*> known)
{
    auto* members = object.getDynamicObject();
    if (members == nullptr)
        return {};
    juce::DynamicObject::Ptr rest (new juce::DynamicObject());
    for (const auto& member : members->getProperties())
        if (std::none_of (known.begin(), known.end(), [&] (const char* k) { return member.name.toString() == k; }))
            rest->setProperty (member.name, member.value);
    // The returned var holds its own reference, so the object outlives `rest`.
    return rest->getProperties().size() > 0 ? juce::var (rest.get()) : juce::var();
}

void addBack (juce::DynamicObject& object, const juce::var& kept)
{
    if (auto* members = kept.getDynamicObject())
        for (const auto& member : members->getProperties())
            if (! object.hasProperty (member.name))
                object.setProperty (member.name, member.value);
}

int newerVersion (const juce::var& object, int own)
{
    const auto& version = object["version"];
    if (! (version.isInt() || version.isInt64()))
        return 0;
    const auto stored = (juce::int64) version;
    // Clamped before narrowing to int: with `own` at 3, a stored 5 gives 5, 3 gives 0 and
    // 5000000000 gives 1000000.
    return stored > own ? (int) std::min<juce::int64> (stored, 1000000) : 0;
}
}
