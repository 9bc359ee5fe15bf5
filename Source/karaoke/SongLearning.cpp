#include "karaoke/SongLearning.h"
#include "app/PluginProcessor.h"

namespace karaoke::learning
{
int transposeForActiveSinger (const Song& song, const CalvaneAudioProcessor& processor)
{
    const auto singer = processor.getActiveSingerId();
    if (singer.isEmpty())
        return song.transpose;
    const auto entry = song.singerTranspose.find (singer);
    if (entry != song.singerTranspose.end())
        return entry->second;
    return singer == processor.singers.main ? song.transpose : 0;
}

void restartKeyDetection (CalvaneAudioProcessor& processor, const Song* song)
{
    if (song != nullptr)
        processor.restartKeyDetection (song->originalKey, song->originalScale);
    else
        processor.restartKeyDetection (-1, 0);
}

bool learnKey (Song& song, const CalvaneAudioProcessor& processor, bool playing, bool adShowing, double msSinceSongStart)
{
    const auto& status = processor.keyStatus;
    if (! playing || adShowing || status.state.load() != 2 || status.confidence.load() < 0.5f)
        return false;
    if (msSinceSongStart < (song.originalKey < 0 ? 1000.0 : 15000.0))
        return false;

    int shift = 0;
    if (auto* transpose = processor.parameters.getRawParameterValue ("MUSIC_TRANSPOSE"))
        shift = (int) transpose->load();
    const int key = (((status.key.load() - shift) % 12) + 12) % 12;
    const int scale = status.scale.load();
    if (key == song.originalKey && scale == song.originalScale)
        return false;
    song.originalKey = key;
    song.originalScale = scale;
    return true;
}

bool learnMelodyRange (Song& song, const CalvaneAudioProcessor& processor, bool adShowing)
{
    const float total = processor.singAlongTotal;
    if (adShowing || total < 20.0f || total < song.melodySeconds + 10.0f)
        return false;

    const auto& bins = processor.singAlongHistogram;
    auto endAt = [&bins, total] (float share)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < bins.size(); ++i)
        {
            sum += bins[i];
            if (bins[i] > 0.0f && sum >= share * total)
                return 24.0f + ((float) i + 0.5f) / 4.0f;
        }
        return 96.0f;
    };
    const float low = endAt (0.1f), high = endAt (0.95f);
    if (! (low < high))
        return false;
    song.melodyLow = low;
    song.melodyHigh = high;
    song.melodySeconds = total;
    return true;
}

void handOverSong (CalvaneAudioProcessor& processor, const Song* song)
{
    if (song != nullptr)
    {
        if (processor.karaokeSongId != song->videoId)
            processor.resetKeyAdvice();
        processor.karaokeSongId = song->videoId;
        processor.karaokeMelodyRange = song->melodyLow < song->melodyHigh
                                         ? vocaldsp::voicerange::Range { song->melodyLow, song->melodyHigh }
                                         : vocaldsp::voicerange::Range {};
        processor.karaokeSongKey = song->originalKey;
    }
    else if (processor.karaokeSongId.isNotEmpty())
    {
        processor.karaokeSongId.clear();
        processor.karaokeMelodyRange = {};
        processor.karaokeSongKey = -1;
        processor.resetKeyAdvice();
    }
}
}
