#pragma once
#include <cstdint>
#include <string>

// Note masks: bit i (0 = C .. 11 = B) is set when pitch class i is in force.
namespace vocaldsp::scales
{
// Scale indices, in the order of the "SCALE" parameter's choices.
enum ScaleIndex : int
{
    major = 0,
    minor = 1,
    chromatic = 2,
    majorPentatonic = 3,
    minorPentatonic = 4,
    custom = 5,
    harmonicMinor = 6
};

constexpr std::uint16_t allNotes = 0x0FFF;

// The notes of a scale on a key (any integer, taken modulo 12). The custom scale
// uses the custom mask, or every note when it holds none; unknown scales give every note.
std::uint16_t maskFor (int key, int scale, std::uint16_t customMask);

// "C", "C#" ... "B" for any integer key (taken modulo 12; -1 is B). Never translated.
const char* keyName (int key);

// "C Major", "A# Minor", "B Harmonic Minor": the key's note taken modulo 12 (-1 is B)
// and the scale's name ("Custom" for any unknown scale). Never translated.
std::string keyAndScaleName (int key, int scale);
} // namespace vocaldsp::scales
