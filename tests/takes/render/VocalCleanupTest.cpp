// The clean-up driver and its spectral stages: the frame sizes and the exact round trip of
// the short-time transform, the stages that must leave a take alone (too short, switched
// off, silent, dry), the 24 dB limit of both spectral stages, where a cancel stops, and
// the reverberation time and its suppression on a room made here.
#include "takes/render/CleanupStages.h"
#include "takes/render/VocalCleanup.h"

#include "support/CleanupSignals.h"
#include "support/SungLine.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using vocalcleanup::Settings;
using vocalcleanup::Stats;
using vocalcleanup::Stft;
using zorvatest::inRoom;
using zorvatest::whiteNoise;

std::vector<float> plus (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

// Blocks of 20 ms, each holding one constant value, so that each block's level is known.
std::vector<float> levelBlocks (double rate, const std::vector<double>& levelsDb, int extraSamples = 0)
{
    const auto block = (size_t) (rate * 0.02);
    std::vector<float> x;
    for (double db : levelsDb)
        x.insert (x.end(), block, (float) std::pow (10.0, db / 20.0));
    // A quiet rest shorter than a block: counted, it would be the quietest level.
    x.insert (x.end(), (size_t) extraSamples, 0.0f);
    return x;
}

double tenthPercentile (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 10];
}

// The power spectra of every frame of `x`, as the stages see them.
std::vector<std::vector<double>> spectra (const std::vector<float>& x, double rate)
{
    Stft stft (rate);
    std::vector<std::vector<double>> out;
    stft.run (x.data(), nullptr, (int) x.size(), [&] (int, float* s)
    {
        std::vector<double> p ((size_t) stft.fftSize / 2 + 1);
        for (size_t k = 0; k < p.size(); ++k)
            p[k] = (double) s[2 * k] * s[2 * k] + (double) s[2 * k + 1] * s[2 * k + 1];
        out.push_back (std::move (p));
    }, {});
    return out;
}

// The largest drop in dB, from `before` to `after`, of the power in any band of 8 bins of
// any frame, over the bands that hold more than 1e-6 of their frame's strongest bin; the
// 99th percentile of the drops in `high`. Bands, not single bins: neighbouring frames
// carry different gains, and where the overlap-add of their resynthesis meets the next
// analysis their contributions to one bin can cancel (single bins then show drops of
// 40 dB and more that no gain made); over 8 bins (94 Hz at 48 kHz) that evens out to
// within a fraction of a dB, and 1.5 dB is allowed for it.
double largestDropDb (const std::vector<float>& before, const std::vector<float>& after, double rate, double& high)
{
    const auto a = spectra (before, rate), b = spectra (after, rate);
    constexpr size_t band = 8;
    std::vector<double> drops;
    for (size_t f = 0; f < a.size(); ++f)
    {
        const double strongest = *std::max_element (a[f].begin(), a[f].end());
        for (size_t k = 0; k + band <= a[f].size(); k += band)
        {
            double pa = 0.0, pb = 0.0;
            for (size_t j = k; j < k + band; ++j)
            {
                pa += a[f][j];
                pb += b[f][j];
            }
            if (pa > 1e-6 * strongest * band && pa > 1e-12)
                drops.push_back (10.0 * std::log10 (pa / std::max (pb, 1e-30)));
        }
    }
    if (drops.empty())
        return high = 0.0;
    std::sort (drops.begin(), drops.end());
    high = drops[drops.size() * 99 / 100];
    return drops.back();
}

// A sung phrase pattern: notes of `noteSeconds` parted by rests of `restSeconds`.
std::vector<zorvatest::SungNote> phrases (int count, double noteSeconds, double restSeconds)
{
    std::vector<zorvatest::SungNote> notes;
    const double melody[] = { 60, 64, 67, 62, 65, 69, 59, 63 };
    for (int i = 0; i < count; ++i)
    {
        notes.push_back ({ melody[i % 8], noteSeconds });
        notes.push_back ({ 0.0, restSeconds });
    }
    return notes;
}

double energyDb (const std::vector<float>& x, double rate, double from, double to)
{
    double sum = 0.0;
    for (auto i = (size_t) (from * rate); i < (size_t) (to * rate) && i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum + 1e-30);
}

Settings only (float denoise, float dereverb)
{
    Settings s;
    s.denoise = denoise;
    s.dereverb = dereverb;
    return s;
}
} // namespace

// ---------------------------------------------------------------------------------------
// The short-time transform

TEST (VocalCleanupStft, FrameSizesFollowTheRate)
{
    struct Row
    {
        double rate;
        int order, size, hop;
    };
    const Row rows[] = {
        { 8000.0, 9, 512, 128 },      { 16000.0, 10, 1024, 256 },   { 22050.0, 10, 1024, 256 },
        { 32000.0, 11, 2048, 512 },   { 44100.0, 11, 2048, 512 },   { 48000.0, 12, 4096, 1024 },
        { 88200.0, 12, 4096, 1024 },  { 96000.0, 13, 8192, 2048 },  { 192000.0, 14, 16384, 4096 },
        { 384000.0, 14, 16384, 4096 }, { 1000.0, 8, 256, 64 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        const Stft stft (row.rate);
        EXPECT_EQ (stft.fftOrder, row.order);
        EXPECT_EQ (stft.fftSize, row.size);
        EXPECT_EQ (stft.hopSize, row.hop);
        EXPECT_EQ (stft.sampleRate, row.rate);
        ASSERT_EQ (stft.window.size(), (size_t) row.size);
        EXPECT_EQ (stft.workBuffer.size(), (size_t) (2 * row.size));
        // A periodic square-root Hann window: 0 at the start, 1 in the middle, symmetric.
        EXPECT_FLOAT_EQ (stft.window[0], 0.0f);
        EXPECT_FLOAT_EQ (stft.window[(size_t) row.size / 2], 1.0f);
        EXPECT_FLOAT_EQ (stft.window[1], stft.window[(size_t) row.size - 1]);
        EXPECT_NEAR (stft.window[(size_t) row.size / 4], std::sqrt (0.5f), 1e-6f);
    }
}

// An unchanged spectrum gives the input back, into another buffer and in place: the
// inverse transform divides by the frame size, and the first and last three hops, which
// fewer than four frames would cover without the frames past the ends, come back too.
TEST (VocalCleanupStft, UnchangedSpectraGiveTheInputBack)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int length : { 1, 700, 4096, 48000 + 333 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << length << " samples");
            auto input = plus (whiteNoise ((size_t) length, 0.2, 5), zorvatest::sungLine ({ { 60, 2.0 } }, rate));
            Stft stft (rate);
            std::vector<float> out ((size_t) length, 7.0f);
            int frames = 0, lastIndex = -1;
            bool inOrder = true;
            stft.run (input.data(), out.data(), length, [&] (int f, float*)
            {
                inOrder = inOrder && f == lastIndex + 1;
                lastIndex = f;
                ++frames;
            }, {});
            EXPECT_TRUE (inOrder);
            EXPECT_EQ (frames, (length + stft.fftSize - stft.hopSize - 1) / stft.hopSize + 1);
            double worst = 0.0;
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, (double) std::abs (out[(size_t) i] - input[(size_t) i]));
            EXPECT_LT (worst, 1e-6);
            const int edge = std::min (length, 3 * stft.hopSize);
            for (int i : { 0, edge - 1, length - edge, length - 1 })
                EXPECT_NEAR (out[(size_t) i], input[(size_t) i], 1e-6) << "sample " << i;

            auto inPlace = input;
            stft.run (inPlace.data(), inPlace.data(), length, [] (int, float*) {}, {});
            worst = 0.0;
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, (double) std::abs (inPlace[(size_t) i] - input[(size_t) i]));
            EXPECT_LT (worst, 1e-6);
        }
}

// Asked at frames 0, 256, 512 …; a stop writes nothing.
TEST (VocalCleanupStft, AStopWritesNothing)
{
    const double rate = 44100.0;
    const int length = 300 * 512;   // 303 frames: asked at frames 0 and 256
    const auto input = whiteNoise ((size_t) length, 0.1, 9);
    for (int stopAt : { 1, 2, 3 })
    {
        SCOPED_TRACE (stopAt);
        Stft stft (rate);
        std::vector<float> out ((size_t) length, 5.0f);
        int asked = 0, frames = 0;
        stft.run (input.data(), out.data(), length, [&] (int, float*) { ++frames; }, [&] { return ++asked == stopAt; });
        if (stopAt <= 2)
        {
            EXPECT_EQ (asked, stopAt);
            EXPECT_EQ (frames, stopAt == 1 ? 0 : 256);
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 5.0f; }));
        }
        else
        {
            EXPECT_EQ (asked, 2);
            EXPECT_EQ (frames, 303);
            EXPECT_NEAR (out[1000], input[1000], 1e-6);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The driver: what must stay as it is

// A take under 4096 samples is neither denoised nor de-reverberated, whatever the
// settings; its noise floor still comes from the whole 20 ms blocks (a shorter rest does
// not count), and is −200 when not one block fits.
TEST (VocalCleanupDriver, ShortTakesAreMeasuredButNotChanged)
{
    struct Case
    {
        double rate;
        std::vector<double> blocks;   // dB
        int extra;
        float noiseDb;
    };
    std::vector<double> eightKhzLevels;
    for (int i = 0; i < 25; ++i)
        eightKhzLevels.push_back (-10.0 - 2.0 * ((i * 7) % 25));   // −10 … −58 dB, shuffled
    const Case cases[] = {
        { 48000.0, { -20, -40, -30, -50 }, 4095 - 4 * 960, -50.0f },   // 4095 samples
        { 44100.0, { -35, -25, -45, -15 }, 4095 - 4 * 882, -45.0f },
        { 48000.0, {}, 959, -200.0f },                                  // not one whole block
        // At 8 kHz 4095 samples make 35 frames of 512, enough for the noise stage itself.
        { 8000.0, eightKhzLevels, 4095 - 25 * 160, -54.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.blocks.size() << " blocks");
        auto x = levelBlocks (c.rate, c.blocks, c.extra);
        // Noise over the blocks, so that a noise stage would find something to take away.
        x = plus (x, whiteNoise (x.size(), 0.0001, 11));
        const auto before = x;
        Stats stats;
        stats.clicks = 99;
        EXPECT_TRUE (vocalcleanup::process (x.data(), (int) x.size(), c.rate, only (100.0f, 100.0f), {}, stats, {}));
        EXPECT_EQ (x, before);
        EXPECT_NEAR (stats.noiseDb, c.noiseDb, 0.05f);
        EXPECT_EQ (stats.rt60, -1.0f);
        EXPECT_EQ (stats.clicks, 0);
        EXPECT_EQ (stats.plosives, 0);
        EXPECT_EQ (stats.breaths, 0);
    }
}

// At 8 kHz 4095 samples hold 51 blocks of 10 ms, enough for a reverberation time: three
// bursts falling 3 dB a block (0.2 s) after 60 ms of silence. The time is reported, but
// the take is still too short to be de-reverberated.
TEST (VocalCleanupDriver, AShortTakeWithARoomTimeIsNotDereverberated)
{
    const double rate = 8000.0;
    auto x = whiteNoise (4095, 0.3, 13);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto block = (int) (i / 80);
        const double intoBurst = (double) i / 80.0 - (block < 6 ? 0.0 : 6.0 + 10.0 * ((block - 6) / 10));
        x[i] *= block < 6 ? 0.0f : (float) std::pow (10.0, -3.0 * intoBurst / 20.0);
    }
    EXPECT_NEAR (vocalcleanup::estimateRt60 (x.data(), (int) x.size(), rate), 0.2, 0.05);
    const auto before = x;
    Stats stats;
    EXPECT_TRUE (vocalcleanup::process (x.data(), (int) x.size(), rate, only (0.0f, 100.0f), {}, stats, {}));
    EXPECT_NEAR (stats.rt60, 0.2, 0.05);
    EXPECT_EQ (x, before);
}

// With every stage off the samples stay as they are, the noise floor is the tenth
// percentile of the 20 ms block levels and no reverberation time is measured; a silent
// take stays silent at full strength with its floor unmeasured.
TEST (VocalCleanupDriver, StagesSwitchedOffOrWithNothingToDoChangeNothing)
{
    const double rate = 48000.0;
    std::vector<double> levels;
    for (int i = 0; i < 150; ++i)
        levels.push_back (-80.0 + (double) ((i * 37) % 150) * 0.5);   // −80 … −5.5 dB, shuffled
    auto x = levelBlocks (rate, levels);
    const auto before = x;
    Stats stats;
    EXPECT_TRUE (vocalcleanup::process (x.data(), (int) x.size(), rate, only (0.0f, 0.0f), {}, stats, {}));
    EXPECT_EQ (x, before);
    EXPECT_NEAR (stats.noiseDb, tenthPercentile (levels), 0.01);
    EXPECT_NEAR (stats.noiseDb, -72.5, 0.01);
    EXPECT_EQ (stats.rt60, -1.0f);

    // Silence at full strength.
    std::vector<float> silence ((size_t) (3.0 * rate), 0.0f);
    Stats quiet;
    EXPECT_TRUE (vocalcleanup::process (silence.data(), (int) silence.size(), rate, only (100.0f, 100.0f), {}, quiet, {}));
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (quiet.noiseDb, -200.0f);
    EXPECT_EQ (quiet.rt60, -1.0f);

    // The noise stage alone on silence finds nothing.
    Stats alone;
    alone.noiseDb = 3.0f;
    vocalcleanup::denoise (silence.data(), (int) silence.size(), rate, 1.0f, &alone);
    EXPECT_EQ (alone.noiseDb, -200.0f);
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; }));
}

// A dry voice has no decays for the estimate: no reverberation time, no suppression, even
// at full strength.
TEST (VocalCleanupDriver, ADryVoiceIsNotDereverberated)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto voice = zorvatest::sungLine (phrases (8, 0.6, 0.4), rate);
        const auto before = voice;
        EXPECT_EQ (vocalcleanup::estimateRt60 (voice.data(), (int) voice.size(), rate), -1.0f);
        Stats stats;
        EXPECT_TRUE (vocalcleanup::process (voice.data(), (int) voice.size(), rate, only (0.0f, 100.0f), {}, stats, {}));
        EXPECT_EQ (stats.rt60, -1.0f);
        EXPECT_EQ (voice, before);
    }
}

// ---------------------------------------------------------------------------------------
// The driver: what changes, and by how much at most

// Noise under a sung line: the floor found is the added noise's level, the gaps come down
// by nearly the full 24 dB, and the notes keep their level.
TEST (VocalCleanupDriver, NoiseIsFoundAndReducedInTheGaps)
{
    const double rate = 44100.0;
    const auto voice = zorvatest::sungLine (phrases (10, 0.5, 0.5), rate);
    const double noiseRms = 0.003;   // −50.5 dBFS
    auto x = plus (voice, whiteNoise (voice.size(), noiseRms, 21));
    const auto before = x;
    Stats stats;
    EXPECT_TRUE (vocalcleanup::process (x.data(), (int) x.size(), rate, only (100.0f, 0.0f), {}, stats, {}));
    EXPECT_NEAR (stats.noiseDb, 20.0 * std::log10 (noiseRms), 1.5);

    double gapDrop = 0.0, noteChange = 0.0;
    for (int i = 0; i < 10; ++i)
    {
        const double note = i * 1.0, gap = i * 1.0 + 0.5;
        gapDrop += energyDb (before, rate, gap + 0.1, gap + 0.4) - energyDb (x, rate, gap + 0.1, gap + 0.4);
        noteChange += energyDb (x, rate, note + 0.1, note + 0.4) - energyDb (before, rate, note + 0.1, note + 0.4);
    }
    EXPECT_GT (gapDrop / 10.0, 15.0);
    EXPECT_LT (gapDrop / 10.0, 24.5);
    EXPECT_NEAR (noteChange / 10.0, 0.0, 1.0);
}

// At full strength neither spectral stage lowers a bin of a frame by more than 24 dB, and
// both reach that floor where there is only noise or only late reverberation. Measured by
// analysing input and output with the same transform (see largestDropDb for the bands and
// the 1.5 dB allowed for the overlap-add).
TEST (VocalCleanupDriver, NoBinIsLoweredByMoreThan24Db)
{
    const double rate = 48000.0;
    const auto voice = zorvatest::sungLine (phrases (6, 0.5, 0.5), rate);

    // Noise reduction on a noisy voice: most of the gaps are at the floor.
    const auto noisy = plus (voice, whiteNoise (voice.size(), 0.01, 31));
    auto denoised = noisy;
    Stats stats;
    vocalcleanup::denoise (denoised.data(), (int) denoised.size(), rate, 1.0f, &stats);
    double high = 0.0;
    EXPECT_LT (largestDropDb (noisy, denoised, rate, high), 25.5);
    EXPECT_GT (high, 23.0);

    // Reverberation suppression on a voice in a long room.
    const auto room = inRoom (voice, rate, 1.5);
    auto dry = room;
    vocalcleanup::dereverb (dry.data(), (int) dry.size(), rate, 1.0f, 1.5f);
    EXPECT_LT (largestDropDb (room, dry, rate, high), 25.5);
    EXPECT_GT (high, 20.0);
}

// A voice in a room made here (a wet one: the reverberation 5 to 8 dB above the direct
// sound): the estimate follows the room's time, and the suppression lowers the tail after
// the notes end, most in its late part, while the notes lose less.
TEST (VocalCleanupDriver, ARoomIsMeasuredAndItsTailLowered)
{
    struct Room
    {
        double rate, rt60;
    };
    for (const auto& r : { Room { 44100.0, 0.4 }, Room { 48000.0, 0.8 } })
    {
        SCOPED_TRACE (testing::Message() << r.rate << " Hz, RT60 " << r.rt60);
        const auto voice = zorvatest::sungLine (phrases (12, 0.5, 0.7), r.rate);
        const auto room = inRoom (voice, r.rate, r.rt60);
        auto x = room;
        Stats stats;
        EXPECT_TRUE (vocalcleanup::process (x.data(), (int) x.size(), r.rate, only (0.0f, 100.0f), {}, stats, {}));
        EXPECT_NEAR (stats.rt60, r.rt60, 0.3 * r.rt60);

        // The 200 ms after each note end, its late part (100 … 300 ms after the end, where
        // the direct sound and the early reflections are gone) and the notes themselves.
        double tailDrop = 0.0, lateDrop = 0.0, noteDrop = 0.0;
        for (int i = 0; i < 12; ++i)
        {
            const double end = i * 1.2 + 0.5;
            tailDrop += energyDb (room, r.rate, end, end + 0.2) - energyDb (x, r.rate, end, end + 0.2);
            lateDrop += energyDb (room, r.rate, end + 0.1, end + 0.3) - energyDb (x, r.rate, end + 0.1, end + 0.3);
            noteDrop += energyDb (room, r.rate, end - 0.4, end - 0.05) - energyDb (x, r.rate, end - 0.4, end - 0.05);
        }
        EXPECT_GT (tailDrop / 12.0, 1.5);
        EXPECT_GT (lateDrop / 12.0, 6.0);
        EXPECT_LT (noteDrop / 12.0, 2.0);
        EXPECT_LT (noteDrop, tailDrop);
    }
}

// A cancel stops at the check where it comes: after the click stage nothing later has run
// (the samples are those of the click stage alone); each later check stops after its own
// stage; with no cancel every check is passed.
TEST (VocalCleanupDriver, ACancelStopsAtItsCheck)
{
    const double rate = 44100.0;
    const auto voice = plus (zorvatest::sungLine (phrases (4, 0.6, 0.4), rate), whiteNoise ((size_t) (4.0 * rate), 0.003, 41));
    Settings all;
    all.clicks = true;
    all.plosives = true;
    all.denoise = 100.0f;
    all.dereverb = 100.0f;
    all.breathDb = -20.0f;

    auto clicksOnly = voice;
    vocalcleanup::declick (clicksOnly.data(), (int) clicksOnly.size(), rate);

    for (int cancelAt = 1; cancelAt <= 6; ++cancelAt)
    {
        SCOPED_TRACE (cancelAt);
        auto x = voice;
        Stats stats;
        int asked = 0;
        const bool finished = vocalcleanup::process (x.data(), (int) x.size(), rate, all, {}, stats,
                                                     [&] { return ++asked == cancelAt; });
        EXPECT_EQ (finished, cancelAt == 6);
        EXPECT_EQ (asked, std::min (cancelAt, 5));
        if (cancelAt == 1)
        {
            EXPECT_EQ (x, clicksOnly);
            EXPECT_EQ (stats.plosives, 0);
        }
        // The noise floor is there from the third check on, the room from the fourth.
        EXPECT_EQ (stats.noiseDb == -200.0f, cancelAt <= 2);
        if (cancelAt <= 3)
        {
            EXPECT_EQ (stats.rt60, -1.0f);
        }
        if (cancelAt <= 4)
        {
            EXPECT_EQ (stats.breaths, 0);
        }
    }

    auto x = voice;
    Stats stats;
    EXPECT_TRUE (vocalcleanup::process (x.data(), (int) x.size(), rate, all, {}, stats, {}));
    EXPECT_GT (stats.noiseDb, -60.0f);
}
