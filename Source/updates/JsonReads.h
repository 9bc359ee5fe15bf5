#pragma once
#include <juce_core/juce_core.h>

// Reading values of JSON from outside (the maker's answers, the release host's, the
// stored files) without surprises: numbers out of range are held at the range's ends,
// texts come only from plain values (never an object's address), nothing throws.
namespace jsonread
{
// A string, number or bool.
bool isPlain (const juce::var& value);

// The leading integer of a text the way C's atoi reads it (blanks, a sign, digits),
// held at the ends of the 64-bit range instead of overflowing.
juce::int64 leadingInteger (const juce::String& text);

// A value as a 64-bit integer: numbers (doubles truncated toward zero), bools, and texts
// by their leading integer; 0 for anything else.
juce::int64 toInt64 (const juce::var& value);
int clampToInt (juce::int64 value);

// A plain value as text; empty for void, objects and arrays.
juce::String toText (const juce::var& value);
// A plain value as a bool by juce::var's rules; false for void, objects and arrays.
bool toBool (const juce::var& value);

// The property of a JSON object when the object has it (a null included), else nothing.
bool has (const juce::var& object, const juce::String& key);
}
