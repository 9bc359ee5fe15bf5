/*
 * Works out the key change for the active singer, and learns a song's key and melody range from
 * what the host measures. The two learning functions write into the caller's Song only when their
 * checks pass. handOverSong then passes those stored values to the host's key advice.
 */
#include "karaoke/SongLearning.h"
#include "dsp/ParameterTable.h"
#include "karaoke/KaraokeHost.h"
#include "presets/VoiceProfiles.h"

namespace karaoke::learning
{
int transposeForActiveSinger (const Song& song, const KaraokeHost& host)
{
    const auto singer = host.activeSingerId();
    if (singer.isEmpty())
        return song.transpose;
    // A stored entry of 0 still counts as the singer's own choice and overrides the song's key
    // change.
    const auto entry = song.singerTranspose.find (singer);
    if (entry != song.singerTranspose.end())
        return entry->second;
    return singer == host.singers().main ? song.transpose : 0;
}

void restartKeyDetection (KaraokeHost& host, const Song* song)
{
    if (song != nullptr)
        host.restartKeyDetection (song->originalKey, song->originalScale);
    else
        host.restartKeyDetection (-1, 0);
}

bool learnKey (Song& song, KaraokeHost& host, bool playing, bool adShowing, double msSinceSongStart)
{
    const auto status = host.detectedKey();
    if (! playing || adShowing || status.state != 2 || status.confidence < 0.5f)
        return false;
    if (msSinceSongStart < (song.originalKey < 0 ? 1000.0 : 15000.0))
        return false;

    int shift = 0;
    if (auto* transpose = host.parameters().getRawParameterValue (paramid::musicTranspose))
        shift = (int) transpose->load();
    // Undoes the music transpose; the added 12 keeps negatives in 0 to 11: key 1 with shift 3
    // gives -2, then 10.
    const int key = (((status.key - shift) % 12) + 12) % 12;
    const int scale = status.scale;
    if (key == song.originalKey && scale == song.originalScale)
        return false;
    song.originalKey = key;
    song.originalScale = scale;
    return true;
}

bool learnMelodyRange (Song& song, const KaraokeHost& host, bool adShowing)
{
    const float total = host.singAlongSeconds();
    if (adShowing || total < 20.0f || total < song.melodySeconds + 10.0f)
        return false;

    const auto& bins = host.singAlongHistogram();
    auto endAt = [&bins, total] (float share)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < bins.size(); ++i)
        {
            sum += bins[i];
            // Bins are a quarter step wide from 24, and the bin's centre is returned: bin 144
            // gives 60.125.
            if (bins[i] > 0.0f && sum >= share * total)
                return 24.0f + ((float) i + 0.5f) / 4.0f;
        }
        return 96.0f;
    };
    const float low = endAt (0.1f), high = endAt (0.95f);
    // Singing that falls into one bin gives equal ends; melodySeconds stays unchanged, so the next
    // call tries again.
    if (! (low < high))
        return false;
    song.melodyLow = low;
    song.melodyHigh = high;
    song.melodySeconds = total;
    return true;
}

void handOverSong (KaraokeHost& host, const Song* song)
{
    if (song != nullptr)
    {
        // Compared before setAdviceSong replaces the id; the same song keeps its histogram and
        // only refreshes range and key.
        if (host.adviceSongId() != song->videoId)
            host.resetKeyAdvice();
        host.setAdviceSong (song->videoId,
                            song->melodyLow < song->melodyHigh ? vocaldsp::voicerange::Range { song->melodyLow, song->melodyHigh }
                                                               : vocaldsp::voicerange::Range {},
                            song->originalKey);
    }
    else if (host.adviceSongId().isNotEmpty())
    {
        host.setAdviceSong ({}, {}, -1);
        host.resetKeyAdvice();
    }
}
}
