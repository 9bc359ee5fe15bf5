#pragma once
// Takes recorded the way a singer records them, for tests, the gallery and trying the
// take windows by hand: the application's processor without a sound card at 48 kHz in
// blocks of 256, the microphone read from a WAV file of a sung voice, the music written
// into the processor's music input as a player would, and the recorder started with a
// stem mask. Nothing here uses the test framework, so tools can build it too.
#include <juce_core/juce_core.h>

namespace maketake
{
enum class Song
{
    sungLine,   // a synthetic sung line (tests/support/SungLine.h) over a beat pad
    festival    // a small song sung by festival's text2wave, over a beat pad in its key and tempo
};

struct Request
{
    Song song = Song::sungLine;
    // The recorder's stems: 1 the mix, 2 the processed voice, 4 the dry voice, 8 the
    // backing (the mix is always recorded).
    int mask = 15;
    // How much of the song is recorded; 0 or less records all of it (the sung line is
    // 8 s long then). Longer than the song, the rest is the beat pad alone.
    double seconds = 0.0;
    // Seconds of quiet before the song begins: the music and the voice start this much
    // later in the take, like a second take of the same song started earlier.
    double offset = 0.0;
};

// Whether the festival song can be sung on this machine; the reason when not.
juce::String festivalMissing();

// Records one take into a new "Take ..." folder under `recordings` and returns that
// folder; none, with `error` set, when a step failed. Message thread; it runs the
// processor itself, faster than real time. Scratch files go to a private temporary
// folder and are removed.
juce::File makeTake (const juce::File& recordings, const Request& request, juce::String& error);
} // namespace maketake
