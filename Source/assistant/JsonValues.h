#pragma once
// Small readers and builders of JSON values shared by the assistant's wire formats, tool
// schemas and checks. Objects keep their keys in the order they were first set.
#include <juce_core/juce_core.h>
#include "core/compat/JsonText.h"
#include <initializer_list>
#include <utility>

namespace assistant::json
{
// A new, empty JSON object.
inline juce::var object() { return juce::var (new juce::DynamicObject()); }

// An object with these keys and values, in this order.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        o->setProperty (key, value);
    return juce::var (o);
}

inline bool isObjectOrArray (const juce::var& v) { return v.isArray() || jsontext::isObject (v); }

// Sets a key of an object value (in place: the object is shared by every copy of the var).
inline void set (juce::var& target, const juce::Identifier& key, const juce::var& value)
{
    if (auto* o = target.getDynamicObject())
        o->setProperty (key, value);
}

// A value as text: a string as it is, a number or boolean in its JSON form, anything
// else (missing, null, an object, an array) as empty text.
inline juce::String text (const juce::var& v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return (bool) v ? "true" : "false";
    if (v.isInt() || v.isInt64())
        return v.toString();
    if (v.isDouble())
        return juce::String ((double) v, 15).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return {};
}

// A member of an object as text (empty when the value is not an object).
inline juce::String text (const juce::var& v, const char* key) { return text (v.getProperty (key, {})); }
}
