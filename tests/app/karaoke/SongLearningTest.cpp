/*
 * Checks what is learned about a song while it is sung: the transpose for the active singer, the
 * song's own key and the range of its melody. Each test builds a processor with a host over it,
 * writes detection results and histogram seconds straight into the processor, and then calls the
 * learning functions through the host. No audio runs, and played time is passed in as
 * milliseconds. What was learned ends up in the Song, while handing a song over or restarting
 * detection changes the processor, so the checks look at both sides.
 */
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "karaoke/SongLearning.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "app/PluginProcessor.h"

namespace learning = karaoke::learning;
using karaoke::Song;

namespace
{
void setValue (CalvaneAudioProcessor& p, const char* id, float value)
{
    // The host side works in 0..1, so the plain value is converted first. The id must belong to an
    // existing parameter.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void addSinger (CalvaneAudioProcessor& p, const juce::String& id)
{
    voiceprofiles::Profile profile;
    profile.id = id;
    profile.name = id.toUpperCase();
    p.getSingers().singers.push_back (profile);
}

void detect (CalvaneAudioProcessor& p, int key, int scale, float confidence = 0.8f)
{
    // State 2 and a confidence of 0.8 are enough for learnKey() to accept the key; the tests lower
    // one or the other to have it refused.
    p.getKeyStatus().state = 2;
    p.getKeyStatus().key = key;
    p.getKeyStatus().scale = scale;
    p.getKeyStatus().confidence = confidence;
}

// Seconds of singing spread over the histogram's bins: {bin, seconds} pairs.
void sung (CalvaneAudioProcessor& p, std::initializer_list<std::pair<int, float>> bins)
{
    // Starts from an empty histogram, so a second call replaces the first instead of adding to it.
    // The total is kept equal to the sum of the bins, as the shares are taken from it.
    p.singAlongHistogram.fill (0.0f);
    p.singAlongTotal = 0.0f;
    for (auto [bin, seconds] : bins)
    {
        p.singAlongHistogram[(size_t) bin] += seconds;
        p.singAlongTotal += seconds;
    }
}
}

TEST (SongLearning, TransposeFollowsTheActiveSinger)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);
    p.getSingers().singers.clear();
    addSinger (p, "main");
    addSinger (p, "guest");
    addSinger (p, "keyed");
    p.getSingers().main = "main";

    Song song;
    song.transpose = 3;
    song.singerTranspose["keyed"] = -2;
    struct Case
    {
        const char* active;
        int transpose;
    };
    // No singer, an unknown one and the main one use the song's own transpose. Another known
    // singer starts at 0 unless the song holds a value for them.
    for (auto c : { Case { "", 3 }, Case { "gone", 3 }, Case { "main", 3 }, Case { "guest", 0 }, Case { "keyed", -2 } })
    {
        p.activeSinger = c.active;
        EXPECT_EQ (learning::transposeForActiveSinger (song, *host), c.transpose) << c.active;
    }
}

TEST (SongLearning, KeyIsLearnedOnceTheDetectionSettles)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);
    Song song;

    // Key unknown: one second of the song is enough, but not while paused or in an ad.
    detect (p, 2, 0);
    setValue (p, paramid::musicTranspose, 2.0f);
    EXPECT_FALSE (learning::learnKey (song, *host, true, false, 999.0));
    EXPECT_FALSE (learning::learnKey (song, *host, false, false, 5000.0));
    EXPECT_FALSE (learning::learnKey (song, *host, true, true, 5000.0));
    detect (p, 2, 0, 0.49f);
    EXPECT_FALSE (learning::learnKey (song, *host, true, false, 5000.0));
    p.getKeyStatus().state = 1;
    p.getKeyStatus().confidence = 0.9f;
    EXPECT_FALSE (learning::learnKey (song, *host, true, false, 5000.0));
    EXPECT_EQ (song.originalKey, -1);

    detect (p, 2, 0);
    EXPECT_TRUE (learning::learnKey (song, *host, true, false, 1000.0));
    EXPECT_EQ (song.originalKey, 0);   // D heard with the music 2 up: the song is in C
    // The 20 seconds would be enough to replace a known key, but the same key comes out again, so
    // there is nothing new to learn.
    EXPECT_FALSE (learning::learnKey (song, *host, true, false, 20000.0));

    // A known key is replaced only after 15 s of the song; the remainder stays non-negative.
    detect (p, 1, 1);
    setValue (p, paramid::musicTranspose, 3.0f);
    EXPECT_FALSE (learning::learnKey (song, *host, true, false, 14999.0));
    EXPECT_TRUE (learning::learnKey (song, *host, true, false, 15000.0));
    // C sharp heard with the music 3 up is 1 - 3 = -2, wrapped round to 10.
    EXPECT_EQ (song.originalKey, 10);
    EXPECT_EQ (song.originalScale, 1);
}

TEST (SongLearning, MelodyRangeNeedsTwentySecondsThenTenMore)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);
    Song song;
    // Bin i is centred on MIDI 24 + (i + 0.5) / 4: bin 144 on 60.125, bin 176 on 68.125.
    sung (p, { { 144, 9.95f }, { 176, 9.95f } });
    EXPECT_FALSE (learning::learnMelodyRange (song, *host, false));
    sung (p, { { 144, 10.0f }, { 176, 10.0f } });
    EXPECT_FALSE (learning::learnMelodyRange (song, *host, true));
    EXPECT_TRUE (learning::learnMelodyRange (song, *host, false));
    EXPECT_EQ (song.melodyLow, 60.125f);
    EXPECT_EQ (song.melodyHigh, 68.125f);
    // The total at the time of learning is stored with the range, and the next ten seconds are
    // counted from it.
    EXPECT_EQ (song.melodySeconds, 20.0f);

    sung (p, { { 140, 2.0f }, { 144, 10.0f }, { 180, 17.9f } });
    EXPECT_FALSE (learning::learnMelodyRange (song, *host, false));   // 29.9 s: not 10 more
    // Of 30 seconds a tenth is 3: bin 140 brings 2, bin 144 reaches 12. The upper end is at 28.5:
    // bin 170 reaches 29, so the last second at bin 180 no longer counts.
    sung (p, { { 140, 2.0f }, { 144, 10.0f }, { 170, 17.0f }, { 180, 1.0f } });
    EXPECT_TRUE (learning::learnMelodyRange (song, *host, false));
    EXPECT_EQ (song.melodyLow, 60.125f);    // 2 s at bin 140 stays under a tenth
    EXPECT_EQ (song.melodyHigh, 66.625f);   // 95 % is reached at bin 170
    EXPECT_EQ (song.melodySeconds, 30.0f);

    // All singing in one bin gives no range (low end not below high end).
    Song single;
    sung (p, { { 150, 25.0f } });
    EXPECT_FALSE (learning::learnMelodyRange (single, *host, false));
    EXPECT_EQ (single.melodyHigh, 0.0f);
}

TEST (SongLearning, HandOverClearsTheHistogramForANewSongOnly)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);
    Song song;
    song.videoId = "abc";
    song.melodyLow = 55.0f;
    song.melodyHigh = 70.0f;
    song.originalKey = 4;

    // Fills in singing and advice again before a hand-over, so that a clearing can be told from
    // values that were empty anyway.
    auto advised = [&p]
    {
        sung (p, { { 100, 30.0f } });
        p.getKeyAdvice().shown = true;
        p.getKeyAdvice().shift = 2;
    };

    advised();
    learning::handOverSong (*host, &song);
    EXPECT_EQ (p.getKaraokeSong().id, "abc");
    EXPECT_EQ (p.getKaraokeSong().melody.low, 55.0f);
    EXPECT_EQ (p.getKaraokeSong().melody.high, 70.0f);
    EXPECT_EQ (p.getKaraokeSong().key, 4);
    EXPECT_EQ (p.singAlongTotal, 0.0f);
    EXPECT_FALSE (p.getKeyAdvice().shown);
    EXPECT_EQ (p.getKeyAdvice().shift, 0);

    advised();
    // The high end is now below the low end of 55, and such a range is handed over as zero.
    song.melodyHigh = 50.0f;   // no usable range any more
    learning::handOverSong (*host, &song);
    EXPECT_EQ (p.singAlongTotal, 30.0f);   // the same song keeps what was sung
    EXPECT_TRUE (p.getKeyAdvice().shown);
    EXPECT_EQ (p.getKaraokeSong().melody.high, 0.0f);

    // Going from a song to none counts as a change too, so the singing is cleared.
    learning::handOverSong (*host, nullptr);
    EXPECT_TRUE (p.getKaraokeSong().id.isEmpty());
    EXPECT_EQ (p.getKaraokeSong().key, -1);
    EXPECT_EQ (p.singAlongTotal, 0.0f);
    EXPECT_FALSE (p.getKeyAdvice().shown);

    // With no song handed over, nothing more is cleared.
    advised();
    learning::handOverSong (*host, nullptr);
    EXPECT_EQ (p.singAlongTotal, 30.0f);
}

TEST (SongLearning, KeyDetectionRestartsWithTheStoredKey)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);
    Song song;
    song.originalKey = 7;
    song.originalScale = 0;
    // The stored key is valid at once, before anything has been heard.
    learning::restartKeyDetection (*host, &song);
    EXPECT_TRUE (p.getKeyDetector().current.valid);
    EXPECT_EQ (p.getKeyDetector().current.key, 7);
    learning::restartKeyDetection (*host, nullptr);
    EXPECT_FALSE (p.getKeyDetector().current.valid);
}
