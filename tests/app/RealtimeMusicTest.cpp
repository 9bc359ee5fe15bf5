// The music side: music written by another thread at its own rate reaches the
// chunk path at the right pitch with a steady fill, stalls and overflows recover,
// and the music chain's stages act on it.
#include "RealtimeFixture.h"
#include "dsp/ParameterTable.h"
#include "support/References.h"

#include <cstdint>

using namespace rtest;

namespace
{
// Largest change between two neighbouring samples: a click shows as a big one.
float largestStep (const std::vector<float>& x, size_t from = 1)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

// Longest run of exact zeros.
size_t longestSilence (const std::vector<float>& x)
{
    size_t best = 0, run = 0;
    for (float v : x)
    {
        run = v == 0.0f ? run + 1 : 0;
        best = std::max (best, run);
    }
    return best;
}
}

struct MusicSide : RealtimeFixture
{
    RecordingFeed feed;

    void SetUp() override
    {
        RealtimeFixture::SetUp();
        for (auto& stream : feed.streams)
            stream.clear();
        set (paramid::musicVolume, 100.0f);
        p->setRecorderFeed (&feed);
    }

    // The backing music that reached the recorder (aligned, without the voice).
    const std::vector<float>& backingLeft() const { return feed.streams[5]; }
    const std::vector<float>& backingRight() const { return feed.streams[6]; }

    // Amplitude of a tone in the last `seconds`. The drift correction may move the
    // pitch by up to 0.4 %, so windows stay short enough not to mind it.
    double amplitudeAt (const std::vector<float>& x, double seconds, double hz) const
    {
        const auto n = (size_t) (seconds * rate);
        return toneAmplitude (x.data() + x.size() - n, n, hz, rate);
    }

    // Amplitude of a sine from its RMS in the last `seconds`.
    double sineLevel (const std::vector<float>& x, double seconds) const
    {
        const auto n = (size_t) (seconds * rate);
        return std::sqrt (2.0) * rmsOf (x.data() + x.size() - n, n);
    }

    // Runs with the producer in step, calling `each` after every block.
    void play (MusicProducer& producer, double seconds, int n, const std::function<void()>& each = {})
    {
        const auto total = (long long) std::llround (seconds * rate);
        for (long long done = 0; done < total; done += n)
        {
            producer.advance (n, rate);
            block (n, silence());
            if (each)
                each();
        }
    }
};

TEST_F (MusicSide, MusicAtAnotherRatePlaysAtItsPitchWithTheFillNearItsTarget)
{
    prepare (48000.0);
    MusicProducer producer (*p, 44100.0, 441, sine (1000.0, 0.5f, 44100.0));

    play (producer, 1.0, 256);
    float lowest = 10.0f, highest = 0.0f;
    play (producer, 2.0, 256, [&]
    {
        const float ratio = p->bufferMs.load() / p->cushionMs.load();
        lowest = std::min (lowest, ratio);
        highest = std::max (highest, ratio);
    });

    // 44.1 kHz frames read at 48 kHz: 1 kHz stays 1 kHz, not 919 or 1088 Hz.
    EXPECT_NEAR (amplitudeAt (backingLeft(), 0.1, 1000.0), 0.5, 0.02);
    EXPECT_LT (amplitudeAt (backingLeft(), 0.1, 918.75), 0.02);
    EXPECT_LT (amplitudeAt (backingLeft(), 0.1, 1088.4), 0.02);
    EXPECT_NEAR (sineLevel (backingLeft(), 2.0), 0.5, 0.005);
    EXPECT_LT (largestStep (backingLeft(), backingLeft().size() - 96000), 0.07f);

    EXPECT_GT (lowest, 0.75f);
    EXPECT_LT (highest, 1.25f);
    EXPECT_EQ (p->dropouts.load(), 0);
    EXPECT_EQ (p->packetFrames.load(), 441);
    EXPECT_EQ (p->musicSourceRate.load(), 44100.0);
}

TEST_F (MusicSide, FastProducerIsAbsorbedThenJumpsBackToTheTarget)
{
    prepare (48000.0);
    MusicProducer producer (*p, 44100.0, 441, sine (1000.0, 0.5f, 44100.0));
    producer.speed = 1.005;

    play (producer, 2.0, 1024);
    float highest = 0.0f, lowestAfterHighest = 10.0f;
    play (producer, 60.0, 1024, [&]
    {
        const float ratio = p->bufferMs.load() / p->cushionMs.load();
        if (ratio > highest)
        {
            highest = ratio;
            lowestAfterHighest = 10.0f;
        }
        lowestAfterHighest = std::min (lowestAfterHighest, ratio);
    });

    // The fill grows past what the 0.4 % correction can hold, then the reader
    // fades out, jumps back to the target and carries on.
    EXPECT_GT (highest, 1.6f);
    EXPECT_LT (lowestAfterHighest, 1.25f);
    EXPECT_EQ (p->dropouts.load(), 0);
    EXPECT_NEAR (sineLevel (backingLeft(), 0.2), 0.5, 0.01);
}

TEST_F (MusicSide, StalledProducerFadesOutAndRaisesTheCushionOnReturn)
{
    prepare (48000.0);
    MusicProducer producer (*p, 44100.0, 441, sine (1000.0, 0.5f, 44100.0));
    play (producer, 2.0, 256);
    const float cushion = p->cushionMs.load();
    EXPECT_NEAR (cushion, 1000.0f * 2400.0f / 44100.0f, 0.1f);   // 50 ms of 48 kHz frames at first

    const size_t before = backingLeft().size();
    producer.stalled.store (true);
    play (producer, 0.08, 256);
    producer.stalled.store (false);
    play (producer, 1.0, 256);

    // No click: the music faded out before the ring ran dry and faded in again.
    const std::vector<float> around (backingLeft().begin() + (long) before - 4800, backingLeft().end());
    EXPECT_LT (largestStep (around), 0.07f);
    EXPECT_GT (longestSilence (around), 480u);

    // It came back soon after the underrun: the cushion grew by half plus 5 ms.
    EXPECT_EQ (p->dropouts.load(), 1);
    EXPECT_NEAR (p->cushionMs.load(), 1.5f * cushion + 5.0f, 0.1f);
    EXPECT_NEAR (sineLevel (backingLeft(), 0.5), 0.5, 0.01);
}

TEST_F (MusicSide, OverflowFadesOutAndJumpsToTheTarget)
{
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.5f));
    play (producer, 2.0, 256);
    const size_t before = backingLeft().size();

    producer.burst (30000);
    float highest = 0.0f;
    play (producer, 1.0, 256, [&] { highest = std::max (highest, p->bufferMs.load() / p->cushionMs.load()); });

    EXPECT_GT (highest, 1.4f);   // the burst was seen
    const float settled = p->bufferMs.load() / p->cushionMs.load();
    EXPECT_GT (settled, 0.8f);
    EXPECT_LT (settled, 1.2f);
    EXPECT_EQ (p->dropouts.load(), 0);
    const std::vector<float> after (backingLeft().begin() + (long) before - 480, backingLeft().end());
    EXPECT_LT (largestStep (after), 0.07f);
    EXPECT_NEAR (sineLevel (backingLeft(), 0.5), 0.5, 0.01);
}

TEST_F (MusicSide, TransposeIsWithheldForAnApplicationHeardDirectly)
{
    set (paramid::musicTranspose, 12.0f);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (440.0, 0.3f));

    play (producer, 2.0, 512);
    EXPECT_TRUE (p->transposeAvailable.load());
    EXPECT_GT (amplitudeAt (backingLeft(), 0.5, 880.0), 5.0 * amplitudeAt (backingLeft(), 0.5, 440.0));

    // The user hears the tapped application itself, so its copy is not transposed.
    p->tapDirectMonitor.store (true);
    play (producer, 2.0, 512);
    EXPECT_FALSE (p->transposeAvailable.load());
    EXPECT_GT (amplitudeAt (backingLeft(), 0.5, 440.0), 5.0 * amplitudeAt (backingLeft(), 0.5, 880.0));

    // Unless the output itself is the stream.
    p->outputIsStream.store (true);
    play (producer, 2.0, 512);
    EXPECT_TRUE (p->transposeAvailable.load());
    EXPECT_GT (amplitudeAt (backingLeft(), 0.5, 880.0), 5.0 * amplitudeAt (backingLeft(), 0.5, 440.0));
}

TEST_F (MusicSide, VocalReducerLowersTheCentreOnly)
{
    prepare (48000.0);
    const auto centre = sine (1000.0, 0.2f), side = sine (300.0, 0.2f);
    MusicProducer producer (*p, 48000.0, 480,
                            [=] (long long k) { return centre (k) + side (k); },
                            [=] (long long k) { return centre (k) - side (k); });

    auto measure = [&]
    {
        const size_t n = 24000, from = backingLeft().size() - n;
        std::vector<float> mid (n), sides (n);
        for (size_t i = 0; i < n; ++i)
        {
            mid[i] = 0.5f * (backingLeft()[from + i] + backingRight()[from + i]);
            sides[i] = 0.5f * (backingLeft()[from + i] - backingRight()[from + i]);
        }
        return std::pair { toneAmplitude (mid.data(), n, 1000.0, rate), toneAmplitude (sides.data(), n, 300.0, rate) };
    };

    play (producer, 2.0, 512);
    const auto [centreOff, sideOff] = measure();
    EXPECT_NEAR (centreOff, 0.2, 0.01);

    set (paramid::musicVoxOn, 1.0f);
    set (paramid::musicVoxAmount, 100.0f);
    play (producer, 3.0, 512);
    const auto [centreOn, sideOn] = measure();
    EXPECT_LT (centreOn, 0.3 * centreOff);
    EXPECT_NEAR (sideOn, sideOff, 0.1 * sideOff);

    // Holding the compare button hears the music without it again.
    p->musicCompareHeld.store (true);
    play (producer, 3.0, 512);
    EXPECT_NEAR (measure().first, centreOff, 0.1 * centreOff);
}

TEST_F (MusicSide, MusicEqShapesTheMusicUnlessCompareIsHeld)
{
    set (paramid::musicEqOn, 1.0f);
    set ("MEQ4_GAIN", 12.0f);   // the 800 Hz bell
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (800.0, 0.05f));

    play (producer, 1.5, 512);
    EXPECT_TRUE (p->isMusicEqEngaged());
    EXPECT_NEAR (amplitudeAt (backingLeft(), 0.5, 800.0), 0.05 * 3.98, 0.02);

    p->musicCompareHeld.store (true);
    play (producer, 1.0, 512);
    EXPECT_TRUE (p->isMusicEqEngaged());
    EXPECT_NEAR (amplitudeAt (backingLeft(), 0.5, 800.0), 0.05, 0.003);
}

TEST_F (MusicSide, VocalSpaceCutsTheMusicWhileTheSingerSings)
{
    plainVoice();
    set (paramid::musicSpaceOn, 1.0f);
    set (paramid::musicSpaceDb, 6.0f);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (2000.0, 0.1f));

    // A voice far above -38 dB: the full 6 dB cut at 2 kHz.
    const auto total = (long long) (1.5 * rate);
    for (long long done = 0; done < total; done += 512)
    {
        producer.advance (512, rate);
        block (512, sine (1000.0, 0.2f));
    }
    EXPECT_FLOAT_EQ (p->getVocalSpace().cutPublished.load(), 6.0f);
    EXPECT_NEAR (amplitudeAt (backingLeft(), 0.5, 2000.0), 0.05, 0.005);

    // The singer stops: the cut releases and the music is whole again.
    play (producer, 3.0, 512);
    EXPECT_EQ (p->getVocalSpace().cutPublished.load(), 0.0f);
    EXPECT_NEAR (amplitudeAt (backingLeft(), 0.5, 2000.0), 0.1, 0.005);
}

//==============================================================================
// The door into the music ring, without the audio thread.
using MusicEntry = RealtimeFixture;

namespace
{
int decimatedReady (CalvaneAudioProcessor& p) { return p.decimatedMusic.fifo.getNumReady(); }

std::vector<float> sineBlock (int n, double hz, float amplitude, double rate, long long from = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * (double) (from + i) / rate);
    return x;
}
}

TEST_F (MusicEntry, RingTakesEveryBlockAndTheRateOnlyWhenKnown)
{
    const auto left = sineBlock (300, 1000.0, 0.5f, 44100.0), right = sineBlock (300, 500.0, 0.25f, 44100.0);

    // Nothing at all for an empty block, not even the packet size.
    for (int frames : { 0, -5 })
    {
        p->writeMusicSamples (left.data(), right.data(), frames, 44100.0);
        EXPECT_EQ (p->packetFrames.load(), 0);
        EXPECT_EQ (p->musicWriteIndex.load(), 0);
    }

    p->writeMusicSamples (left.data(), right.data(), 300, 44100.0);
    EXPECT_EQ (p->musicSourceRate.load(), 44100.0);
    EXPECT_EQ (p->packetFrames.load(), 300);
    EXPECT_EQ (p->musicWriteIndex.load(), 300);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (p->musicRingLeft[i], left[(size_t) i]);
        ASSERT_EQ (p->musicRingRight[i], right[(size_t) i]);
    }
    const int decimated = decimatedReady (*p);
    EXPECT_EQ (decimated, 300 / 4);

    // An unknown rate (8000 Hz or less) still fills the ring, but records nothing
    // and feeds no analysis.
    p->writeMusicSamples (left.data(), right.data(), 100, 8000.0);
    EXPECT_EQ (p->musicWriteIndex.load(), 400);
    EXPECT_EQ (p->packetFrames.load(), 100);
    EXPECT_EQ (p->musicSourceRate.load(), 44100.0);
    EXPECT_EQ (decimatedReady (*p), decimated);

    // A missing right channel is taken as the left one.
    p->writeMusicSamples (left.data(), nullptr, 10, 44100.0);
    EXPECT_EQ (p->musicRingRight[400], left[0]);
    p->writeMusicSamples (nullptr, right.data(), 10, 44100.0);
    EXPECT_EQ (p->musicWriteIndex.load(), 410);

    // The index wraps at the ring's size.
    std::vector<float> big (65536, 0.1f);
    p->writeMusicSamples (big.data(), big.data(), 65536, 44100.0);
    EXPECT_EQ (p->musicWriteIndex.load(), 410);
}

TEST_F (MusicEntry, KeyDetectionGetsLowPassedDecimatedMono)
{
    // 48 kHz: every fourth frame, 12 kHz; the 2600 Hz low-pass keeps 500 Hz and
    // removes most of 5 kHz.
    const auto low = sineBlock (48000, 500.0, 0.4f, 48000.0), high = sineBlock (48000, 5000.0, 0.4f, 48000.0);
    std::vector<float> mono (48000);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = low[i] + high[i];
    for (int start = 0; start < 48000; start += 480)
        p->writeMusicSamples (mono.data() + start, mono.data() + start, 480, 48000.0);
    EXPECT_EQ (p->decimatedMusicRate.load(), 12000.0);
    ASSERT_EQ (decimatedReady (*p), 12000);

    std::vector<float> out (12000);
    int s1, n1, s2, n2;
    p->decimatedMusic.fifo.prepareToRead (12000, s1, n1, s2, n2);
    for (int i = 0; i < n1; ++i)
        out[(size_t) i] = p->decimatedMusic.entries[(size_t) (s1 + i)];
    p->decimatedMusic.fifo.finishedRead (n1);
    EXPECT_NEAR (toneAmplitude (out.data() + 6000, 6000, 500.0, 12000.0), 0.4, 0.02);
    EXPECT_LT (toneAmplitude (out.data() + 6000, 6000, 5000.0, 12000.0), 0.4 * 0.1);

    // A new rate redesigns the filter: 44.1 kHz also takes every fourth frame.
    const auto block = sineBlock (441, 500.0, 0.4f, 44100.0);
    p->writeMusicSamples (block.data(), block.data(), 441, 44100.0);
    EXPECT_EQ (p->decimatedMusicRate.load(), 11025.0);
    EXPECT_EQ (decimatedReady (*p), 110);

    // A block longer than the free space writes only what fits.
    std::vector<float> lots (4096 * 4, 0.1f);
    while (p->decimatedMusic.fifo.getFreeSpace() > 500)
        p->writeMusicSamples (lots.data(), lots.data(), 4096 * 4, 44100.0);
    const int free = p->decimatedMusic.fifo.getFreeSpace();
    p->writeMusicSamples (lots.data(), lots.data(), 4096 * 4, 44100.0);
    EXPECT_EQ (p->decimatedMusic.fifo.getFreeSpace(), 0);
    EXPECT_EQ (decimatedReady (*p), 65535);
    EXPECT_LE (free, 500);
}

TEST_F (MusicEntry, MetersBandsAndMute)
{
    ASSERT_EQ (plain (paramid::musicVolume), 80.0f);
    const auto loud = sineBlock (480, 1000.0, 0.5f, 48000.0);
    p->writeMusicSamples (loud.data(), loud.data(), 480, 48000.0);
    // Peak 0.5 at 80 %: 0.3 x min (1.8 x 0.4, 1).
    EXPECT_NEAR (p->musicMeterLeft.load(), 0.3f * 0.72f, 1.0e-4f);
    EXPECT_TRUE (p->musicPresent.load());
    for (int i = 0; i < 60; ++i)
        p->writeMusicSamples (loud.data(), loud.data(), 480, 48000.0);
    EXPECT_NEAR (p->musicMeterLeft.load(), 0.72f, 1.0e-3f);
    EXPECT_NEAR (p->musicMeterRight.load(), 0.72f, 1.0e-3f);
    for (const auto& band : p->musicBandLevels)
        EXPECT_GT (band.load(), 0.1f);

    // Muted: the ring still fills, key detection gets nothing, meters and bands decay.
    p->musicMuted.store (true);
    const float meter = p->musicMeterLeft.load();
    const float band = p->musicBandLevels[3].load();
    const int index = p->musicWriteIndex.load();
    const int decimated = decimatedReady (*p);
    p->writeMusicSamples (loud.data(), loud.data(), 480, 48000.0);
    EXPECT_EQ (p->musicWriteIndex.load(), (index + 480) % 65536);
    EXPECT_EQ (decimatedReady (*p), decimated);
    EXPECT_FLOAT_EQ (p->musicMeterLeft.load(), 0.7f * meter);
    EXPECT_FLOAT_EQ (p->musicBandLevels[3].load(), 0.62f * band);
    EXPECT_FALSE (p->musicPresent.load());
    p->musicMuted.store (false);

    // Fewer frames than bands: the bands past the last frame only decay.
    const float last = p->musicBandLevels[13].load();
    p->writeMusicSamples (loud.data() + 10, loud.data() + 10, 5, 48000.0);
    EXPECT_FLOAT_EQ (p->musicBandLevels[13].load(), 0.62f * last);
    EXPECT_GT (p->musicBandLevels[0].load(), 0.62f * band * 0.62f);
}

TEST_F (MusicEntry, ASecondProducerDropsItsBlock)
{
    // The capture callback and the karaoke window may both write for a moment: while
    // one is inside, the other's block is dropped whole, meters and all.
    const auto block = sineBlock (480, 1000.0, 0.5f, 48000.0);
    p->writeMusicSamples (block.data(), block.data(), 480, 48000.0);
    const float meter = p->musicMeterLeft.load();
    const int decimated = decimatedReady (*p);

    p->musicProducerBusy.store (true);   // another producer is writing
    p->writeMusicSamples (block.data(), block.data(), 100, 44100.0);
    EXPECT_EQ (p->musicWriteIndex.load(), 480);
    EXPECT_EQ (p->packetFrames.load(), 480);
    EXPECT_EQ (p->musicSourceRate.load(), 48000.0);
    EXPECT_EQ (p->musicMeterLeft.load(), meter);
    EXPECT_EQ (decimatedReady (*p), decimated);

    // Once it is done, the next block goes in.
    p->musicProducerBusy.store (false);
    p->writeMusicSamples (block.data(), block.data(), 100, 44100.0);
    EXPECT_EQ (p->musicWriteIndex.load(), 580);
    EXPECT_FALSE (p->musicProducerBusy.load());
}

TEST_F (MusicSide, ANewMusicSourceStartsAfreshWithoutTheOldMusicOrADropout)
{
    prepare (48000.0);
    std::atomic<bool> second { false };
    const auto a = sine (1000.0, 0.5f), b = sine (700.0, 0.5f);
    MusicProducer producer (*p, 48000.0, 480, [&] (long long k) { return second.load() ? b (k) : a (k); });
    play (producer, 2.0, 256);
    ASSERT_NEAR (amplitudeAt (backingLeft(), 0.1, 1000.0), 0.5, 0.02);
    const int dropouts = p->dropouts.load();
    const float cushion = p->cushionMs.load();

    // The user picks another application: from now on the ring receives its music.
    const size_t switchedAt = backingLeft().size();
    second.store (true);
    p->setMusicApp ("org.example.other-player");
    play (producer, 1.0, 256);

    // After the short fade nothing of the old music is heard, only silence while the
    // new cushion fills, then the new music.
    const auto& out = backingLeft();
    const size_t fadeEnd = switchedAt + 480;
    const size_t n = out.size() - fadeEnd;
    EXPECT_LT (toneAmplitude (out.data() + fadeEnd, n, 1000.0, rate), 0.01);
    EXPECT_GT (longestSilence (std::vector<float> (out.begin() + (long) switchedAt, out.end())), 1000u);
    EXPECT_NEAR (amplitudeAt (out, 0.2, 700.0), 0.5, 0.02);
    EXPECT_LT (largestStep (out, switchedAt - 4800), 0.07f);

    // Starting afresh is not an underrun.
    EXPECT_EQ (p->dropouts.load(), dropouts);
    EXPECT_EQ (p->cushionMs.load(), cushion);
}

//==============================================================================
// The music chain's exact output for a fixed song and voice, all of its stages on.
namespace
{

// A song: a bass, a chord and noise, wider on one side, swelling and falling silent
// from 5 to 7 s. The same at every run (the noise is a fixed congruential sequence).
Signal fixedSong (double rate, bool right)
{
    return [=] (long long k)
    {
        const double t = (double) k / rate;
        if (t >= 5.0 && t < 7.0)
            return 0.0f;
        auto seed = (std::uint32_t) (k * 2654435761u + (right ? 97u : 0u));
        seed ^= seed >> 15;
        seed *= 2246822519u;
        seed ^= seed >> 13;
        const double noise = (double) (seed & 0xffff) / 32768.0 - 1.0;
        const double swell = 0.6 + 0.4 * std::sin (twoPi * 0.3 * t);
        const double tone = 0.3 * std::sin (twoPi * 82.4 * t) + 0.12 * std::sin (twoPi * (right ? 1480.0 : 1318.5) * t)
                          + 0.1 * std::sin (twoPi * 2093.0 * t);
        return (float) (swell * (tone + 0.04 * noise));
    };
}
}

TEST_F (MusicSide, TheChainGivesTheSameSamplesForAFixedSongAndVoice)
{
    // Checksums of the backing music as the chain makes it now (tests/reference): a change
    // meant to alter how a stage sounds comes with new ones; any other change leaves them
    // as they are.
    struct Case { double rate; const char* reference; };
    for (const auto c : { Case { 48000.0, "music-side-48k" }, Case { 44100.0, "music-side-44k" } })
    {
        SetUp();
        plainVoice();
        for (auto [id, v] : { std::pair { "MUSIC_LEVEL_ON", 1.0f }, { "MUSIC_LEVEL_TARGET", 2.0f },
                              { "MUSIC_SPK_ON", 1.0f }, { "MUSIC_SPK_BASS", 70.0f }, { "MUSIC_SPK_WIDTH", 130.0f },
                              { "MUSIC_SPACE_ON", 1.0f }, { "MUSIC_SPACE_DB", 4.5f } })
            set (id, v);
        prepare (c.rate);
        inputClock = 0;
        MusicProducer producer (*p, c.rate, 480, fixedSong (c.rate, false), fixedSong (c.rate, true));
        // The singer sings for 1.5 s of every 2.5 s.
        const auto voice = [r = c.rate] (long long k)
        {
            const double t = (double) k / r;
            return std::fmod (t, 2.5) < 1.5 ? 0.2f * (float) std::sin (twoPi * 220.0 * t) : 0.0f;
        };

        // Blocks of changing sizes; the stages go off (compare held) and on again, the
        // leveller measures a new song afresh and a quiet target.
        const int sizes[] = { 512, 97, 1024, 256 };
        const auto total = (long long) std::llround (9.0 * c.rate);
        int next = 0;
        float deepestCut = 0.0f, largestGain = 0.0f;
        for (long long done = 0; done < total; ++next)
        {
            const double t = (double) done / c.rate;
            p->musicCompareHeld.store (t >= 3.0 && t < 4.0);
            if (next == 300)
                p->getSongLeveller().resetRequest.store (true);
            if (next == 400)
                set ("MUSIC_LEVEL_TARGET", 0.0f);
            const int n = sizes[next % 4];
            producer.advance (n, c.rate);
            block (n, voice);
            done += n;
            deepestCut = std::max (deepestCut, p->getVocalSpace().cutPublished.load());
            largestGain = std::max (largestGain, std::abs (p->getSongLeveller().gainDbPublished.load()));
        }

        // The stages worked on the music the checksum covers.
        EXPECT_GT (deepestCut, 1.0f) << c.rate;
        EXPECT_GT (largestGain, 1.0f) << c.rate;
        ASSERT_GE (backingLeft().size(), (size_t) total);
        zorvatest::reference::Sum sum;
        sum.add (backingLeft());
        sum.add (backingRight());
        EXPECT_TRUE (zorvatest::reference::matches (c.reference, sum,
                                                    "9 s of a fixed song and a sung tone through the music stages, all on, "
                                                    "in blocks of changing sizes, the compare held for a second"));
    }
}
