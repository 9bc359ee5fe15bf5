/*
 * Turns a key and a scale index into a set of pitch classes or a readable name. A lookup picks the
 * scale's list of semitone steps, which is then shifted up to the root and wrapped into one
 * octave. The functions use only their arguments and constant tables, so calls need no order.
 */
#include "dsp/Scales.h"

namespace vocaldsp::scales
{
namespace
{
// Degrees in semitones above the key; -1 ends a list.
constexpr int degreesMajor[]           = { 0, 2, 4, 5, 7, 9, 11, -1 };
constexpr int degreesMinor[]           = { 0, 2, 3, 5, 7, 8, 10, -1 };
constexpr int degreesMajorPentatonic[] = { 0, 2, 4, 7, 9, -1 };
constexpr int degreesMinorPentatonic[] = { 0, 3, 5, 7, 10, -1 };
constexpr int degreesHarmonicMinor[]   = { 0, 2, 3, 5, 7, 8, 10, 11, -1 };  // both sevenths

const int* degreesOf (int scale)
{
    switch (scale)
    {
        case major:           return degreesMajor;
        case minor:           return degreesMinor;
        case majorPentatonic: return degreesMajorPentatonic;
        case minorPentatonic: return degreesMinorPentatonic;
        case harmonicMinor:   return degreesHarmonicMinor;
        // Chromatic has no list and lands here with the unknown indices; maskFor turns the null
        // into all twelve notes.
        default:              return nullptr;
    }
}
} // namespace

std::uint16_t maskFor (int key, int scale, std::uint16_t customMask)
{
    if (scale == custom)
    {
        const auto notes = (std::uint16_t) (customMask & allNotes);
        return notes != 0 ? notes : allNotes;
    }

    const int* degrees = degreesOf (scale);

    if (degrees == nullptr)
        return allNotes;

    int root = key % 12;
    if (root < 0)
        root += 12;

    std::uint16_t mask = 0;
    // For A# minor the root is 10, so degree 3 gives 13 % 12 = 1 and sets bit 1 (C#).
    for (; *degrees >= 0; ++degrees)
        mask = (std::uint16_t) (mask | (1u << ((root + *degrees) % 12)));

    return mask;
}
} // namespace vocaldsp::scales

namespace vocaldsp::scales
{
const char* keyName (int key)
{
    static const char* const notes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return notes[((key % 12) + 12) % 12];
}

std::string keyAndScaleName (int key, int scale)
{
    // The order must follow ScaleIndex, since the index picks the name directly.
    static const char* const names[] = { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom", "Harmonic Minor" };
    return std::string (keyName (key)) + " " + (scale >= 0 && scale <= 6 ? names[scale] : "Custom");
}
}
