// Key detection end to end: backing music through writeMusicSamples, the analysis
// ticks of the processor, and what lands in "KEY" and "SCALE".
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"

#include <cmath>
#include <vector>

namespace
{
// All sample times and note phases in this file are worked out at this rate, and writeMusicSamples
// is told the same figure, so the two must stay equal for a note to arrive at its intended pitch.
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

float plain (CalvaneAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// setValueNotifyingHost takes a normalised value, so the plain one is converted first and then
// travels the same route as a change made by a host.
void setPlain (CalvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Chords given as MIDI notes, one per second, each note with three harmonics.
struct Progression
{
    // Must hold at least one chord before render is called, because the chord index is taken
    // modulo this size.
    std::vector<std::vector<int>> chords;
    // Counts samples since the start of the music and is never reset between calls, so successive
    // packets join without a jump in phase or in the chord order.
    long long position = 0;

    void render (float* out, int n)
    {
        for (int i = 0; i < n; ++i, ++position)
        {
            // The integer division gives the whole second, which then wraps over the list: with
            // six chords, sample 336000 is second 7 and plays chord 1.
            const auto& chord = chords[(size_t) ((position / (long long) rate) % (long long) chords.size())];
            const double t = (double) position / rate;
            double sum = 0.0;
            for (int note : chord)
            {
                // Equal temperament around note 69 at 440 Hz; note 60 gives 440 * 2^(-9/12), about
                // 261.63 Hz.
                const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                sum += std::sin (twoPi * hz * t) + 0.5 * std::sin (twoPi * 2 * hz * t) + 0.25 * std::sin (twoPi * 3 * hz * t);
            }
            // One note peaks at 1.75 at the very most, so a four-note chord stays within 7 * 0.08
            // = 0.56 and cannot reach full scale.
            out[i] = (float) (0.08 * sum);
        }
    }
};

// Root, third and fifth, with the root doubled an octave below to weight it: triad (60, false) is
// 60, 64, 67, 48.
std::vector<int> triad (int root, bool minor) { return { root, root + (minor ? 3 : 4), root + 7, root - 12 }; }

// I IV V I in a major key, i iv v i in a natural minor key, tonic in octave 4.
Progression progressionIn (int key, bool minor)
{
    // The tonic chord fills every other second of the six. Together the chords of each list use
    // all seven notes of the scale and none outside it; the minor list has a minor chord on the
    // fifth, so the raised seventh never sounds.
    const int t = 60 + key;
    Progression p;
    if (minor)
        p.chords = { triad (t, true), triad (t + 5, true), triad (t, true), triad (t + 7, true), triad (t, true), triad (t + 3, false) };
    else
        p.chords = { triad (t, false), triad (t + 5, false), triad (t, false), triad (t + 7, false), triad (t, false), triad (t + 9, true) };
    return p;
}

// Plays the music in 10 ms packets and runs one analysis tick per 0.25 s.
void play (CalvaneAudioProcessor& p, Progression& music, double seconds)
{
    // 480 samples are 10 ms at 48 kHz, so the 25 packets of one tick make 0.25 s of music.
    std::vector<float> block (480);
    // The cast drops an unfinished quarter second; 10.0 seconds give 40 ticks.
    const int ticks = (int) (seconds * 4.0);
    for (int tick = 0; tick < ticks; ++tick)
    {
        for (int k = 0; k < 25; ++k)
        {
            music.render (block.data(), (int) block.size());
            p.writeMusicSamples (block.data(), block.data(), (int) block.size(), rate);
        }
        // Called by hand after the packets, so this analysis keeps pace with the rendered audio
        // and not with the clock on the wall.
        p.runKeyDetection();
    }
}

struct KeyCase
{
    int key;
    bool minor;
};
} // namespace

class KeyDetectionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P (KeyDetectionKeys, MusicInAKeyReachesKeyAndScaleWithAiKeyOn)
{
    const auto c = GetParam();
    CalvaneAudioProcessor p;
    setPlain (p, paramid::aiKey, 1.0f);
    // Starts the parameter six semitones from the answer, for example at 3 for key 9. Without
    // that, a case whose key equals the start value would pass with nothing written.
    const int otherKey = (c.key + 6) % 12;
    setPlain (p, paramid::key, (float) otherKey);

    auto music = progressionIn (c.key, c.minor);
    play (p, music, 10.0);

    // Across these tests the state reads 0 with the switch off, 1 while listening and 2 once a key
    // is held.
    EXPECT_EQ (p.getKeyStatus().state.load(), 2);
    EXPECT_EQ ((int) plain (p, paramid::key), c.key);
    EXPECT_EQ ((int) plain (p, paramid::scale), c.minor ? 1 : 0);
    EXPECT_EQ (p.getKeyStatus().key.load(), c.key);
    EXPECT_GT (p.getKeyStatus().confidence.load(), 0.0f);
}

// C major with A minor, and G major with E minor, share all their notes, so these cases pass only
// if the tonic is told from the weight of the notes and not just from which notes occur.
INSTANTIATE_TEST_SUITE_P (Keys, KeyDetectionKeys,
                          ::testing::Values (KeyCase { 0, false }, KeyCase { 7, false }, KeyCase { 3, false }, KeyCase { 10, false },
                                             KeyCase { 9, true }, KeyCase { 4, true }, KeyCase { 2, true }));

TEST (KeyDetection, AiKeyOffWritesNothing)
{
    CalvaneAudioProcessor p;
    // The three values differ from what the G major music would give (key 7, scale 0), so a write
    // to the key or the scale would show.
    setPlain (p, paramid::key, 5.0f);
    setPlain (p, paramid::scale, 3.0f);
    setPlain (p, paramid::tuningOffset, 7.0f);

    auto music = progressionIn (7, false);
    play (p, music, 8.0);

    EXPECT_EQ (p.getKeyStatus().state.load(), 0);
    EXPECT_EQ (plain (p, paramid::key), 5.0f);
    EXPECT_EQ (plain (p, paramid::scale), 3.0f);
    EXPECT_EQ (plain (p, paramid::tuningOffset), 7.0f);
}

TEST (KeyDetection, NothingPlayingListensWithNoProgress)
{
    CalvaneAudioProcessor p;
    setPlain (p, paramid::aiKey, 1.0f);
    setPlain (p, paramid::key, 4.0f);
    for (int i = 0; i < 12; ++i)
        p.runKeyDetection();
    EXPECT_EQ (p.getKeyStatus().state.load(), 1);
    EXPECT_EQ (p.getKeyStatus().progress.load(), 0.0f);
    EXPECT_EQ (plain (p, paramid::key), 4.0f);
    EXPECT_EQ ((int) plain (p, paramid::scale), 2);   // the switch-on step: chromatic while listening
}

TEST (KeyDetection, FollowedTransposeShiftsThePublishedKey)
{
    CalvaneAudioProcessor p;
    setPlain (p, paramid::aiKey, 1.0f);
    // Set directly in the state marks, with no call to followMusicTranspose. The music is in key
    // 0, so the published key must be 0 + 2 = 2, while the scale stays major.
    p.getStateMarks().followedTranspose = 2;
    auto music = progressionIn (0, false);
    play (p, music, 8.0);
    EXPECT_EQ (p.getKeyStatus().key.load(), 2);
    EXPECT_EQ ((int) plain (p, paramid::key), 2);
    EXPECT_EQ ((int) plain (p, paramid::scale), 0);
}

TEST (KeyDetection, RestartWithAKeyForcesTheNextWrite)
{
    CalvaneAudioProcessor p;
    setPlain (p, paramid::aiKey, 1.0f);
    // No audio is played in this test, so the key can only come from this call; the tick after it
    // does the writing.
    p.restartKeyDetection (5, 1);
    p.runKeyDetection();
    EXPECT_EQ ((int) plain (p, paramid::key), 5);
    EXPECT_EQ ((int) plain (p, paramid::scale), 1);
    EXPECT_EQ (p.getKeyStatus().state.load(), 2);

    // The user moves the parameters; a restart with the same key writes them again.
    setPlain (p, paramid::key, 0.0f);
    setPlain (p, paramid::scale, 3.0f);
    p.runKeyDetection();
    EXPECT_EQ ((int) plain (p, paramid::key), 0);   // no change of the held key: nothing written
    p.restartKeyDetection (5, 1);
    p.runKeyDetection();
    EXPECT_EQ ((int) plain (p, paramid::key), 5);
    EXPECT_EQ ((int) plain (p, paramid::scale), 1);
}

TEST (KeyDetection, RestartWithoutAValidKeyListensAgain)
{
    // One case for each way to be invalid: a key just past 11, a valid key with a scale that is
    // neither 0 nor 1, and no key at all.
    struct Case { int key, scale; };
    for (auto c : { Case { 12, 0 }, Case { 3, 2 }, Case { -1, -1 } })
    {
        CalvaneAudioProcessor p;
        setPlain (p, paramid::aiKey, 1.0f);
        auto music = progressionIn (0, false);
        play (p, music, 6.0);
        // The detector must hold a key first, or the later state 1 would not show that the restart
        // dropped it.
        ASSERT_EQ (p.getKeyStatus().state.load(), 2);
        p.restartKeyDetection (c.key, c.scale);
        p.runKeyDetection();
        EXPECT_EQ (p.getKeyStatus().state.load(), 1) << c.key << " " << c.scale;
    }
}

TEST (KeyDetection, VoiceHistogramsTakeTheirPitchRanges)
{
    CalvaneAudioProcessor p;
    p.voiceMeasureOn.store (true);
    p.setKaraokeSong ({ "song", {}, -1 });   // music counts as present
    // Each entry is a MIDI pitch and a weight. The pitches sit on or near the range limits, and
    // the last entry has weight 0, so it adds nothing wherever it falls.
    p.getPitchRing().push ({ 100.0f, 0.5f });
    p.getPitchRing().push ({ 100.5f, 0.5f });
    p.getPitchRing().push ({ 24.0f, 0.25f });
    p.getPitchRing().push ({ 96.0f, 0.25f });
    p.getPitchRing().push ({ 60.0f, 0.0f });
    p.runKeyDetection();
    // 100 and 96 count toward the key, 100.5 and 24 do not; the tick's decay follows.
    EXPECT_NEAR (p.getKeyDetector().voiceSeconds, 0.75f * 0.983471453f, 1e-5f);
    // A total of 0.25 can only be one of the two quarter-weight entries, so neither 100 nor 100.5
    // was counted here. Both 24 and 96 fold to pitch class 0, which is why bin 0 holds the whole
    // sum.
    EXPECT_FLOAT_EQ (p.singAlongTotal, 0.25f);
    EXPECT_FLOAT_EQ (p.singAlongHistogram[0], 0.25f);
    EXPECT_FLOAT_EQ (p.measureTotal, 0.25f);
}

TEST (KeyDetection, AFrameNeedsFullHops)
{
    struct Case { int samples; bool analysed; };
    for (auto c : { Case { 4095, false }, Case { 4096, true } })
    {
        CalvaneAudioProcessor p;
        std::vector<float> tone ((size_t) c.samples);
        for (int i = 0; i < c.samples; ++i)
            tone[(size_t) i] = 0.3f * (float) std::sin (twoPi * 440.0 * i / 12000.0);
        // The tone goes straight into the decimated ring, past writeMusicSamples, so its rate has
        // to be stored by hand.
        p.decimatedMusicRate.store (12000.0);
        p.decimatedMusic.push (tone.data(), c.samples);
        p.runKeyDetection();
        EXPECT_EQ (p.getKeyDetector().musicSeconds > 0.0f, c.analysed) << c.samples;
        // The ring is emptied even when the samples are one short of a frame, and the beat tracker
        // still advances by all of them: 4095 / 12000 = 0.34125 s.
        EXPECT_EQ (p.decimatedMusic.fifo.getNumReady(), 0);
        EXPECT_NEAR (p.getBeatTracker().positionSeconds, c.samples / 12000.0, 1e-9);
    }
}
