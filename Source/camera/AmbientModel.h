#pragma once
// The ambient effect types and the spectrum visual's placement: one constant row per type
// with its stored name, texts, behaviour constants, starting settings and colours, and the
// operations on a scene's effects and spectrum that the runtime, the files and the editor
// share. No state beyond the constant table; nothing here locks or fails.
#include "camera/Scene.h"
#include <array>
#include <vector>

namespace zvcam::ambient
{
// How a type's particles are blended over the picture.
enum Blend : int32_t { alpha = 0, additive = 1, screen = 2 };

struct Preset
{
    AmbientType type;
    const char* id;            // the stored name
    const char* name;          // display name, shown translated
    const char* hint;          // the editor's suggestion, shown translated
    float spacing;             // edge of one particle cell, in output heights
    float fallSpeed;           // output heights per second at speed 1; negative rises
    float densityScale;        // density times this is a cell's chance of a particle
    bool windAffects;          // whether the effect's wind applies
    int32_t blend;             // Blend
    AmbientEffect defaults;    // what a new effect of this type starts with
    std::array<Colour32, 3> palette;    // the colours while the effect's colour is automatic
    std::array<Colour32, 6> swatches;   // the editor's colour choices
};

// The row of a type; the rain row for any other value (unknown included).
const Preset& preset (AmbientType type);

// The nine types in table order: the order of the editor's effect grid.
std::array<AmbientType, 9> allTypes();

// A new effect of the type: its row's defaults, its name and the given seed. An
// unknown type gives a rain effect.
AmbientEffect makeEffect (AmbientType type, uint32_t seed);

// The type whose stored name is exactly the text (case and spaces count), else unknown.
AmbientType typeFrom (const juce::String& name);

// The effects of the scene that are drawn: the first two enabled ones of a known type.
std::vector<AmbientEffect> drawnEffects (const Scene& scene);

// Whether the scene's camera picture is cut out: chroma key on, person cut-out on, or a
// drawn keep shape of at least three points.
bool cameraCutOut (const Scene& scene);

// Width over height of the scene's output.
float outputAspect (const Scene& scene);

// Where the spectrum visual sits, in fractions of the output frame.
juce::Rectangle<float> spectrumRect (const Scene& scene);

// Switches the spectrum's style, remembering the size of the style left and keeping a
// custom rectangle's size sensible when it changes between ring and line.
void setSpectrumStyle (Scene& scene, SpectrumStyle style);
}
