#pragma once
// What the karaoke window learns about a song while it is sung, and what it tells the
// processor about it: the key change of the singer at the microphone, the song's key
// from the key detection, its melody range from the sung pitch, and the song the key
// advice works on. Small rules over one library song and the processor, called by the
// karaoke panel at its steps; times are passed in. Message thread only.
#include "karaoke/KaraokeLibrary.h"

class KaraokeHost;

namespace karaoke::learning
{
// The key change for the active singer: their own entry for the song; without one,
// the song's key change for the main singer (or when no stored singer is active) and
// 0 for a guest.
int transposeForActiveSinger (const Song& song, const KaraokeHost& host);

// Restarts the key detection with the song's stored key (-1 and 0 without a song).
void restartKeyDetection (KaraokeHost& host, const Song* song);

// Stores the detected key, taken back to the song's own key, once the detection has
// settled: after 1 s of the song while its key is unknown, after 15 s otherwise. True
// when the song changed.
bool learnKey (Song& song, KaraokeHost& host, bool playing, bool adShowing, double msSinceSongStart);

// Measures the melody range from the sung-pitch histogram after 20 s of singing, and
// again after every further 10 s. True when the song changed.
bool learnMelodyRange (Song& song, const KaraokeHost& host, bool adShowing);

// Hands the song (or none) to the key advice; a different song clears the histogram
// and the advice.
void handOverSong (KaraokeHost& host, const Song* song);
}
