#pragma once
// The ambient effect types: one constant row per type with its stored name and the
// settings a new effect of that type starts with.
#include "camera/Scene.h"

namespace zvcam::ambient
{
struct Preset
{
    AmbientType type;
    const char* id;            // the stored name
    AmbientEffect defaults;    // what a new effect of this type starts with
};

// The row of a type; the rain row for any other value (unknown included).
const Preset& preset (AmbientType type);

// A new effect of the type: its row's defaults, its name and the given seed. An
// unknown type gives a rain effect.
AmbientEffect makeEffect (AmbientType type, uint32_t seed);

// The type whose stored name is exactly the text (case and spaces count), else unknown.
AmbientType typeFrom (const juce::String& name);
}
