#pragma once

// Voice ranges and the cost of placing a song's range in a singer's voice.
namespace vocaldsp::voicerange
{
// Two MIDI note numbers with fraction; usable when high > low.
struct Range
{
    float low = 0.0f;
    float high = 0.0f;

    bool usable() const noexcept { return high > low; }
};

// The notes a singer can reach and the notes the singer sings comfortably.
struct Voice
{
    Range range;
    Range comfort;
};

// What a song's range was taken from.
using Source = int;
constexpr Source sungOverSong = 0;     // what the singer sings over this song
constexpr Source learnedMelody = 1;    // the song's melody from earlier performances
constexpr Source fromKey = 2;          // guessed from the song's key

// Cost of transposing a song of the given range by shift semitones for this voice,
// with the best octave placement; its excess goes to out when out is not null.
float costOf (const Voice& voice, Range song, int shift, Source source, float* out);
}
