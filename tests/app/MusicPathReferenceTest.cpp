// The processor's music stages (vocal reducer, song leveller, speaker enhancer, music EQ
// and vocal space, the transposer left at 0) on fixed music and voice, against the stored
// reference: what reaches the output and the recorder must stay the same bytes on every
// vector path.
#include "RealtimeFixture.h"
#include "support/References.h"

using namespace rtest;

namespace
{
// Stereo music with a centred "singer" (the same in both channels, for the reducer) and
// a different chord on each side.
Signal musicSide (double a, double b, double rate)
{
    return [=] (long long k)
    {
        const double t = (double) k / rate;
        const double centre = 0.2 * std::sin (twoPi * 330.0 * t) * (0.6 + 0.4 * std::sin (twoPi * 3.0 * t));
        return (float) (centre + 0.15 * std::sin (twoPi * a * t) + 0.1 * std::sin (twoPi * b * t) + 0.08 * std::sin (twoPi * 55.0 * t));
    };
}
}

struct MusicPathReference : RealtimeFixture
{
};

TEST_F (MusicPathReference, EveryStageOnGivesTheStoredBytes)
{
    ZORVA_SKIP_MISSING_VECTOR_PATH();
    prepare (48000.0, 2, 256);
    plainVoice();
    for (auto [id, v] : { std::pair { "MUSIC_VOLUME", 100.0f }, { "MUSIC_TRANSPOSE", 0.0f }, { "MUSIC_VOX_ON", 1.0f },
                          { "MUSIC_VOX_AMOUNT", 70.0f }, { "MUSIC_LEVEL_ON", 1.0f }, { "MUSIC_LEVEL_TARGET", 2.0f },
                          { "MUSIC_SPK_ON", 1.0f }, { "MUSIC_SPK_BASS", 60.0f }, { "MUSIC_SPK_WIDTH", 130.0f },
                          { "MUSIC_EQ_ON", 1.0f }, { "MUSIC_SPACE_ON", 1.0f }, { "MUSIC_SPACE_DB", 4.0f } })
        set (id, v);
    for (int band = 1; band < 7; ++band)
        set (CalvaneAudioProcessor::musicEqParamId (band, "GAIN").toRawUTF8(), band % 2 == 0 ? 5.0f : -4.0f);

    RecordingFeed feed;
    p->setRecorderFeed (&feed);
    MusicProducer producer (*p, 48000.0, 480, musicSide (440.0, 554.4, 48000.0), musicSide (392.0, 587.3, 48000.0));
    // The voice sings in bursts, so that the vocal space cuts and lets go.
    const Signal voice = [] (long long k)
    {
        const double t = (double) k / 48000.0;
        const bool singing = std::fmod (t, 0.8) < 0.5;
        return singing ? (float) (0.3 * std::sin (twoPi * 220.0 * t) + 0.1 * std::sin (twoPi * 660.0 * t)) : 0.0f;
    };
    std::vector<float> outRight;
    const auto outLeft = run (2.5, 256, voice, {}, &outRight, [&] (int n) { producer.advance (n, 48000.0); });

    zorvatest::reference::Sum sum;
    sum.add (outLeft);
    sum.add (outRight);
    sum.add (feed.streams[5]);
    sum.add (feed.streams[6]);
    EXPECT_GT (feed.streams[5].size(), 48000u);
    EXPECT_TRUE (zorvatest::reference::matches ("music-path-every-stage", sum,
                                                "the processor's music stages, 2.5 s of stereo music and a sung voice"));
}
