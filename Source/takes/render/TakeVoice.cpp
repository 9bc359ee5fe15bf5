/*
 * Builds and reads chain vars, with no state but one id list made on first use. Changes go through
 * withValues, which copies the old object, sets the numbers, stamps the source and clears the
 * edited mark; withValue then puts that mark back for a single change. The readers accept any var
 * and answer a void or non-object chain with a default.
 */
#include "takes/render/TakeVoice.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include "takes/TakeJson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace takevoice
{
namespace
{
const juce::Identifier sourceKey ("_source");
const juce::Identifier editedKey ("_edited");

// A copy of the object's properties (values shared), or an empty object.
juce::DynamicObject::Ptr copyOf (const juce::var& chain)
{
    // A var holding an object only refers to it, so setting values on the chain's own object would
    // change it for every holder.
    juce::DynamicObject::Ptr copy (new juce::DynamicObject());
    if (auto* object = chain.getDynamicObject())
        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, property.value);
    return copy;
}
} // namespace

juce::var recordedParams (const juce::File& takeFolder)
{
    const juce::var root = takejson::read (takeFolder.getChildFile ("recording.json"));
    if (root.isObject())
    {
        for (const char* block : { "end", "start" })
        {
            const auto& params = root[block]["params"];
            if (params.isObject())
                return params;
        }
    }
    return juce::var (new juce::DynamicObject());
}

const juce::StringArray& liveIds()
{
    static const juce::StringArray ids = []
    {
        // The rows with a take place, by that place; rows sharing one (the EQ bands) keep
        // the table's order.
        std::vector<const paramtable::Row*> rows;
        for (const auto& row : paramtable::rows())
            if (row.facts.take > 0)
                rows.push_back (&row);
        // The rows arrive in table order and the stable sort keeps that order on ties: places 2,
        // 1, 1 come out as the second, third and first row.
        std::stable_sort (rows.begin(), rows.end(), [] (const auto* a, const auto* b) { return a->facts.take < b->facts.take; });
        juce::StringArray list;
        for (const auto* row : rows)
            list.add (row->id);
        return list;
    }();
    return ids;
}

juce::var withValues (const juce::var& chain, const std::vector<std::pair<juce::String, float>>& values,
                      const juce::String& source)
{
    auto copy = copyOf (chain);
    for (const auto& [id, value] : values)
        copy->setProperty (id, (double) value);
    // Both marks are handled after the values, so no pair can override them.
    copy->setProperty (sourceKey, source);
    copy->removeProperty (editedKey);
    return juce::var (copy.get());
}

juce::var withValue (const juce::var& chain, const juce::String& id, float value)
{
    // withValues overwrites the source, so the old one is passed on here. Its result always holds
    // an object, so the pointer on the next line is not null.
    auto result = withValues (chain, { { id, value } }, sourceOf (chain));
    result.getDynamicObject()->setProperty (editedKey, true);
    return result;
}

juce::String sourceOf (const juce::var& chain)
{
    if (! chain.isObject())
        return "recorded";
    const auto source = chain[sourceKey].toString();
    return source.isNotEmpty() ? source : juce::String ("recorded");
}

float valueOf (const juce::var& chain, const juce::String& id, float fallback)
{
    if (! chain.isObject())
        return fallback;
    const auto number = jsontext::finiteNumber (chain[juce::Identifier (id)], true);
    if (! number)
        return fallback;
    // A finite double beyond float's range is held at its largest value rather than
    // converted out of range.
    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, *number);
}

bool isEdited (const juce::var& chain)
{
    return chain.isObject() && (bool) chain[editedKey];
}
} // namespace takevoice
