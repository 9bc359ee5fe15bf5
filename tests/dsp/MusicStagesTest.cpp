// The music stages after the transposer: the song leveller, the speaker enhancer and
// the vocal space, each on its own with synthetic music (and voice).
#include <gtest/gtest.h>

#include "dsp/SongLeveller.h"
#include "dsp/SpeakerEnhancer.h"
#include "dsp/VocalSpace.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using vocaldsp::SongLeveller;
using vocaldsp::SpeakerEnhancer;
using vocaldsp::VocalSpace;

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

// Left = mid + side, right = mid - side, for `seconds` at `rate`.
Stereo midSide (double seconds, double rate, double midHz, float mid, double sideHz = 0.0, float side = 0.0f)
{
    const auto n = (size_t) std::llround (seconds * rate);
    Stereo s { std::vector<float> (n), std::vector<float> (n) };
    for (size_t i = 0; i < n; ++i)
    {
        const auto m = mid * (float) std::sin (twoPi * midHz * (double) i / rate);
        const auto d = side * (float) std::sin (twoPi * sideHz * (double) i / rate);
        s.left[i] = m + d;
        s.right[i] = m - d;
    }
    return s;
}

// Amplitude of the component at hz within [from, to), by projection.
double amplitudeAt (const std::vector<float>& y, size_t from, size_t to, double hz, double rate)
{
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        a += y[i] * std::sin (twoPi * hz * (double) i / rate);
        b += y[i] * std::cos (twoPi * hz * (double) i / rate);
    }
    return 2.0 * std::sqrt (a * a + b * b) / (double) (to - from);
}

// Calls process (left, right, n) over the signal in blocks.
void inBlocks (Stereo& s, size_t from, size_t to, const std::function<void (float*, float*, int)>& process, int block = 512)
{
    for (size_t i = from; i < to; i += (size_t) block)
        process (s.left.data() + i, s.right.data() + i, (int) std::min<size_t> ((size_t) block, to - i));
}

//==============================================================================
// A stereo 1 kHz sine of amplitude A measures 20 log10 A LUFS.
constexpr double rate = 48000.0;

float amplitudeOfLufs (float lufs) { return std::pow (10.0f, lufs / 20.0f); }

struct LevellerRun
{
    SongLeveller leveller;
    SongLeveller::Settings settings { true, -18.0f };

    LevellerRun() { leveller.prepare (rate); }

    // Plays a 1 kHz sine at the loudness for the seconds; returns what came out.
    Stereo play (float lufs, double seconds)
    {
        auto s = midSide (seconds, rate, 1000.0, amplitudeOfLufs (lufs));
        inBlocks (s, 0, s.size(), [this] (float* l, float* r, int n) { leveller.process (l, r, n, settings); });
        return s;
    }
};
} // namespace

TEST (SongLeveller, MovesTheMusicTowardItsTargetWithinTheLimits)
{
    struct Case { float lufs, target, gainDb; };
    const Case cases[] = {
        { -20.0f, -18.0f, 2.0f },
        { -8.0f, -18.0f, -10.0f },
        { -30.0f, -18.0f, 9.0f },    // at most +9 dB
        { -2.0f, -18.0f, -12.0f },   // at most -12 dB
        { -24.0f, -16.0f, 8.0f },
        { -14.0f, -20.0f, -6.0f },
    };
    for (const auto& c : cases)
    {
        LevellerRun run;
        run.settings.targetLufs = c.target;
        const auto out = run.play (c.lufs, 12.0);

        EXPECT_NEAR (run.leveller.loudness.load(), c.lufs, 0.1f) << c.lufs << " to " << c.target;
        EXPECT_NEAR (run.leveller.gainDbPublished.load(), c.gainDb, 0.1f) << c.lufs << " to " << c.target;
        const double expected = amplitudeOfLufs (c.lufs) * std::pow (10.0, c.gainDb / 20.0);
        const size_t n = out.size();
        EXPECT_NEAR (amplitudeAt (out.left, n - 24000, n, 1000.0, rate), expected, 0.02 * expected) << c.lufs;
        EXPECT_NEAR (amplitudeAt (out.right, n - 24000, n, 1000.0, rate), expected, 0.02 * expected) << c.lufs;
    }
}

TEST (SongLeveller, HoldsItsGainInSilenceAndMeasuresANewSongAfresh)
{
    // A loud song (-8 LUFS, 10 dB down), a pause, then a quiet one (-24 LUFS). The
    // quiet song is far below the loud one's average, so it only counts once the
    // measurement starts afresh: after 1.5 s of silence or on a reset request.
    struct Case { double pauseSeconds; bool reset; float loudnessAfter; };
    const Case cases[] = {
        { 0.0, false, -8.0f },
        { 1.0, false, -8.0f },
        { 2.0, false, -24.0f },
        { 0.0, true, -24.0f },
    };
    for (const auto& c : cases)
    {
        LevellerRun run;
        run.play (-8.0f, 12.0);
        const float gain = run.leveller.gainDbPublished.load();
        ASSERT_NEAR (gain, -10.0f, 0.1f);

        if (c.pauseSeconds > 0.0)
        {
            run.play (-200.0f, c.pauseSeconds);
            EXPECT_NEAR (run.leveller.gainDbPublished.load(), gain, 0.01f) << c.pauseSeconds;   // held
            EXPECT_NEAR (run.leveller.loudness.load(), -8.0f, 0.1f) << c.pauseSeconds;
            EXPECT_TRUE (run.leveller.altersMusic());
        }
        if (c.reset)
            run.leveller.resetRequest.store (true);

        run.play (-24.0f, 0.3);
        EXPECT_NEAR (run.leveller.loudness.load(), c.loudnessAfter, 0.2f) << c.pauseSeconds << (c.reset ? " reset" : "");
        EXPECT_FALSE (run.leveller.resetRequest.load());
    }
}

TEST (SongLeveller, SwitchedOffGlidesBackAndThenLeavesTheMusicAlone)
{
    LevellerRun run;
    run.play (-30.0f, 12.0);
    ASSERT_NEAR (run.leveller.gainDbPublished.load(), 9.0f, 0.1f);

    // Half a second after switching off, the gain is still on its way down.
    run.settings.on = false;
    run.play (-30.0f, 0.5);
    const float gliding = run.leveller.gainDbPublished.load();
    EXPECT_GT (gliding, 5.0f);
    EXPECT_LT (gliding, 8.5f);
    EXPECT_TRUE (run.leveller.altersMusic());

    // Once back at 0 dB the measurement is gone and the samples pass as they are.
    run.play (-30.0f, 15.0);
    EXPECT_FALSE (run.leveller.altersMusic());
    EXPECT_EQ (run.leveller.gainDbPublished.load(), 0.0f);
    EXPECT_EQ (run.leveller.loudness.load(), -100.0f);
    const auto in = midSide (1.0, rate, 1000.0, amplitudeOfLufs (-30.0f));
    auto out = in;
    inBlocks (out, 0, out.size(), [&] (float* l, float* r, int n) { run.leveller.process (l, r, n, run.settings); });
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);
}

//==============================================================================
TEST (SpeakerEnhancer, LeavesTheMusicUntouchedAtNoBassAndNormalWidth)
{
    // A bass under the split and a tone above it, in mid and side.
    const auto song = midSide (2.0, rate, 60.0, 0.3f, 700.0, 0.2f);
    struct Case { const char* what; SpeakerEnhancer::Settings before; double beforeSeconds; SpeakerEnhancer::Settings after; };
    const Case cases[] = {
        { "off", { false, 0.8f, 1.5f }, 0.0, { false, 0.8f, 1.5f } },
        { "bass 0, width 1", { true, 0.0f, 1.0f }, 0.0, { true, 0.0f, 1.0f } },
        { "bass back at 0", { true, 0.8f, 1.0f }, 1.0, { true, 0.0f, 1.0f } },
        { "off after the bass", { true, 1.0f, 1.0f }, 1.0, { false, 1.0f, 0.0f } },
        { "width back at 1", { true, 0.0f, 1.5f }, 1.0, { true, 0.0f, 1.0f } },
        { "off after a narrow width", { true, 0.0f, 0.2f }, 1.0, { false, 0.0f, 0.2f } },
        { "off after bass and width", { true, 0.7f, 1.4f }, 1.0, { false, 0.7f, 1.4f } },
    };
    for (const auto& c : cases)
    {
        SpeakerEnhancer enhancer;
        enhancer.prepare (rate);
        if (c.beforeSeconds > 0.0)
        {
            auto warm = midSide (c.beforeSeconds, rate, 60.0, 0.3f, 700.0, 0.2f);
            inBlocks (warm, 0, warm.size(), [&] (float* l, float* r, int n) { enhancer.process (l, r, n, c.before); });
            ASSERT_TRUE (enhancer.altersMusic()) << c.what;
            // The bass and the width glide back to rest in about half a second.
            auto settle = midSide (1.0, rate, 60.0, 0.3f, 700.0, 0.2f);
            inBlocks (settle, 0, settle.size(), [&] (float* l, float* r, int n) { enhancer.process (l, r, n, c.after); });
        }
        auto out = song;
        inBlocks (out, 0, out.size(), [&] (float* l, float* r, int n) { enhancer.process (l, r, n, c.after); });
        EXPECT_FALSE (enhancer.altersMusic()) << c.what;
        EXPECT_EQ (out.left, song.left) << c.what;
        EXPECT_EQ (out.right, song.right) << c.what;
    }
}

TEST (SpeakerEnhancer, ScalesTheSidesAndAddsTheHarmonicsOfTheBass)
{
    // Mid: a 60 Hz bass; side: a 700 Hz tone. Measured after the glides.
    struct Case { float bass, width; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.0f, 0.5f }, { 0.0f, 1.5f }, { 0.5f, 1.0f }, { 1.0f, 1.0f } };
    double harmonicAtHalf = 0.0;
    for (const auto& c : cases)
    {
        SpeakerEnhancer enhancer;
        enhancer.prepare (rate);
        auto s = midSide (2.0, rate, 60.0, 0.3f, 700.0, 0.2f);
        const SpeakerEnhancer::Settings settings { true, c.bass, c.width };
        inBlocks (s, 0, s.size(), [&] (float* l, float* r, int n) { enhancer.process (l, r, n, settings); });
        EXPECT_TRUE (enhancer.altersMusic());

        const size_t from = s.size() - 24000, to = s.size();
        std::vector<float> mid (s.size()), side (s.size());
        for (size_t i = 0; i < s.size(); ++i)
        {
            mid[i] = 0.5f * (s.left[i] + s.right[i]);
            side[i] = 0.5f * (s.left[i] - s.right[i]);
        }
        EXPECT_NEAR (amplitudeAt (side, from, to, 700.0, rate), 0.2 * c.width, 0.002) << c.bass << ' ' << c.width;
        EXPECT_NEAR (amplitudeAt (mid, from, to, 60.0, rate), 0.3, 0.01) << c.bass << ' ' << c.width;

        // Rectified, the bass gives its second harmonic (120 Hz), in the mid only and
        // growing with the setting.
        const double harmonic = amplitudeAt (mid, from, to, 120.0, rate);
        if (c.bass == 0.0f)
            EXPECT_LT (harmonic, 1.0e-4) << c.width;
        else if (c.bass == 0.5f)
            harmonicAtHalf = harmonic;
        else
            EXPECT_NEAR (harmonic, 2.0 * harmonicAtHalf, 0.05 * harmonicAtHalf);
        if (c.bass > 0.0f)
        {
            EXPECT_GT (harmonic, 0.02 * c.bass);
            EXPECT_LT (amplitudeAt (side, from, to, 120.0, rate), 1.0e-4);
        }
    }
}

//==============================================================================
namespace
{
// Music: a 2 kHz tone in both channels. Voice: a 1.5 kHz tone (whole cycles in every
// 32-sample piece at 48 kHz) whose power is `voiceDb`, for the first `voiceSeconds`.
struct SpaceRun
{
    double sampleRate;
    VocalSpace space;
    VocalSpace::Settings settings { true, 6.0f };
    long long clock = 0;

    explicit SpaceRun (double r) : sampleRate (r) { space.prepare (r); }

    float musicAt (long long k) const { return 0.1f * (float) std::sin (twoPi * 2000.0 * (double) k / sampleRate); }

    // Runs blocks of `block` samples; `each` sees every block's input and output.
    void run (double seconds, float voiceAmplitude, bool stereoVoice, int block,
              const std::function<void (const std::vector<float>& in, const Stereo& out)>& each = {})
    {
        const auto total = (long long) std::llround (seconds * sampleRate);
        std::vector<float> in ((size_t) block), voiceL ((size_t) block), voiceR ((size_t) block);
        Stereo out { std::vector<float> ((size_t) block), std::vector<float> ((size_t) block) };
        for (long long done = 0; done < total; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const long long k = clock + i;
                in[(size_t) i] = out.left[(size_t) i] = out.right[(size_t) i] = musicAt (k);
                voiceL[(size_t) i] = voiceAmplitude * (float) std::sin (twoPi * 1500.0 * (double) k / sampleRate);
                voiceR[(size_t) i] = voiceL[(size_t) i];
            }
            space.process (out.left.data(), out.right.data(), voiceL.data(), stereoVoice ? voiceR.data() : nullptr, block,
                           settings);
            clock += block;
            if (each)
                each (in, out);
        }
    }
};

// Amplitude of a sine whose power (mean square) is `db` dB.
float amplitudeOfPower (double db) { return (float) std::sqrt (2.0 * std::pow (10.0, db / 10.0)); }
} // namespace

TEST (VocalSpace, CutsTheMusicAsDeepAsTheVoiceCallsFor)
{
    struct Case { double voiceDb; bool stereoVoice; float maxCut; float cutDb; };
    const Case cases[] = {
        { -200.0, true, 6.0f, 0.0f },   // no voice: no cut, the music as it is
        { -55.0, false, 6.0f, 0.0f },   // below -50 dB
        { -44.0, false, 6.0f, 3.0f },   // half way
        { -44.0, true, 4.0f, 2.0f },
        { -20.0, true, 6.0f, 6.0f },    // above -38 dB: the full depth
        { -20.0, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SpaceRun run (48000.0);
        run.settings.maxCutDb = c.maxCut;
        const auto amplitude = c.voiceDb > -100.0 ? amplitudeOfPower (c.voiceDb) : 0.0f;
        bool untouched = true;
        Stereo last;
        run.run (1.0, amplitude, c.stereoVoice, 480, [&] (const std::vector<float>& in, const Stereo& out)
        {
            untouched = untouched && out.left == in && out.right == in;
            last = out;
        });
        EXPECT_NEAR (run.space.cutPublished.load(), c.cutDb, 0.01f) << c.voiceDb << ' ' << c.maxCut;

        // The music is untouched exactly when nothing is cut; otherwise 2 kHz is down by the cut.
        EXPECT_EQ (untouched, c.cutDb == 0.0f) << c.voiceDb << ' ' << c.maxCut;
        if (c.cutDb > 0.0f)
        {
            const double expected = 0.1 * std::pow (10.0, -c.cutDb / 20.0);
            EXPECT_NEAR (amplitudeAt (last.left, 0, 480, 2000.0, 48000.0), expected, 0.03 * expected) << c.voiceDb;
            EXPECT_NEAR (amplitudeAt (last.right, 0, 480, 2000.0, 48000.0), expected, 0.03 * expected) << c.voiceDb;
        }
    }
}

TEST (VocalSpace, ReleasesWhenTheVoiceStopsAndLeavesTheBellOutAfterTheHold)
{
    for (const double r : { 48000.0, 44100.0 })
    {
        SpaceRun run (r);
        run.run (1.0, 0.2f, true, 32);
        ASSERT_FLOAT_EQ (run.space.cutPublished.load(), 6.0f);

        // The voice stops: once the voice's envelope has gone under -50 dB, the cut falls
        // with a 250 ms time constant.
        run.run (0.25, 0.0f, true, 32);
        const float first = run.space.cutPublished.load();
        run.run (0.25, 0.0f, true, 32);
        EXPECT_GT (first, 0.5f) << r;
        EXPECT_NEAR (run.space.cutPublished.load() / first, std::exp (-1.0f), 0.01f) << r;

        // Once the cut has reached 0 dB (the stage switched off from then on) the bell stays
        // in for 200 ms; from then on the stage is idle and the music passes as it is.
        long long zeroAt = -1, idleAt = -1;
        bool untouchedWhenIdle = true;
        run.run (3.0, 0.0f, true, 32, [&] (const std::vector<float>& in, const Stereo& out)
        {
            if (idleAt >= 0)
                untouchedWhenIdle = untouchedWhenIdle && out.left == in && out.right == in;
            if (zeroAt < 0 && run.space.cutPublished.load() == 0.0f)
            {
                zeroAt = run.clock;
                run.settings.on = false;
            }
            if (zeroAt >= 0 && idleAt < 0 && ! run.space.altersMusic())
                idleAt = run.clock;
        });
        ASSERT_GE (zeroAt, 0) << r;
        ASSERT_GE (idleAt, 0) << r;
        EXPECT_NEAR ((double) (idleAt - zeroAt), 0.2 * r, 32.0) << r;
        EXPECT_TRUE (untouchedWhenIdle) << r;
        EXPECT_EQ (run.space.cutPublished.load(), 0.0f);
    }
}

//==============================================================================
TEST (MusicStages, ProcessWithoutAllocating)
{
    SongLeveller leveller;
    SpeakerEnhancer enhancer;
    VocalSpace space;
    leveller.prepare (rate);
    enhancer.prepare (rate);
    space.prepare (rate);
    auto s = midSide (1.0, rate, 60.0, 0.3f, 700.0, 0.2f);
    const auto voice = midSide (1.0, rate, 1500.0, 0.2f);

    zorvatest::AllocCounter allocations;
    for (size_t i = 0; i + 512 <= s.size(); i += 512)
    {
        leveller.process (s.left.data() + i, s.right.data() + i, 512, { true, -18.0f });
        enhancer.process (s.left.data() + i, s.right.data() + i, 512, { true, 0.7f, 1.3f });
        space.process (s.left.data() + i, s.right.data() + i, voice.left.data() + i, voice.right.data() + i, 512,
                       { true, 4.0f });
    }
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_GT (space.cutPublished.load(), 0.0f);
    EXPECT_GT (leveller.loudness.load(), -50.0f);
}
