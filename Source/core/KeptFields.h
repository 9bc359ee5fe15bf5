#pragma once
// What a newer version of the program wrote into one of our JSON files and this one does
// not read: the members of other names, and a larger "version". They are kept when the
// file is read and written back when it is saved, so that a file opened and saved by an
// older version loses nothing the newer one put in it.
#include <juce_core/juce_core.h>
#include <initializer_list>

namespace keptfields
{
// The members of a JSON object whose names are not in `known`, in their order, as an
// object of their own; void when there are none or the value is no object.
juce::var unknown (const juce::var& object, std::initializer_list<const char*> known);
// The kept members put back into a written object, after its own (which win).
void addBack (juce::DynamicObject& object, const juce::var& kept);
// The object's "version" when it is a whole number above `own` (a newer version's, at
// most a million); else 0. Written back as max (own, this).
int newerVersion (const juce::var& object, int own);
}
