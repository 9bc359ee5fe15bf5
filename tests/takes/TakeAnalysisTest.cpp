// Take analysis: block statistics of the mixing lines, the mix trim, and the answers
// for edits (loudness, peaks, auto-trim, noise gaps) from the stored blocks.
#include "TakeFixtures.h"
#include "support/TestHome.h"
#include "takes/LoudnessMeter.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeStems.h"

#include <random>

using namespace taketest;

namespace
{
constexpr double rate = 48000.0;

// A wave made of stretches: each is a start second and a wave from there on.
Wave stretches (std::vector<std::pair<double, Wave>> parts)
{
    return [parts] (int ch, long long i)
    {
        const double t = (double) i / rate;
        const Wave* wave = nullptr;
        for (const auto& [start, w] : parts)
            if (t >= start - 1e-9)
                wave = &w;
        return wave != nullptr ? (*wave) (ch, i) : 0.0f;
    };
}

Wave hiss (double amplitude)
{
    return [amplitude] (int ch, long long i)
    {
        std::minstd_rand random ((unsigned) (i * 2 + ch + 1));
        return (float) (amplitude * (2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0));
    };
}

Wave scaled (Wave w, double gain)
{
    return [w, gain] (int ch, long long i) { return (float) (gain * w (ch, i)); };
}

Wave sum (Wave a, Wave b)
{
    return [a, b] (int ch, long long i) { return a (ch, i) + b (ch, i); };
}

struct Analysis : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File take = scratch.folder;

    void line (const char* name, double seconds, const Wave& wave, double r = rate)
    {
        ASSERT_TRUE (writeWav (take.getChildFile (name), r, 2, (long long) std::llround (seconds * r), wave));
    }

    TakeAnalysis analyse()
    {
        TakeAnalysis a;
        juce::String error;
        EXPECT_TRUE (a.analyse (TakeStems::find (take), error)) << error;
        return a;
    }
};
} // namespace

TEST_F (Analysis, TwoLinesOfDifferentLengthsAndTheMixTrim)
{
    const auto voice = sineWave (440.0, 0.1, rate), music = sineWave (97.0, 0.1, rate);
    line ("Vocal (processed).wav", 10.0, voice);
    line ("Backing.wav", 9.95, music);
    line ("Mix.wav", 10.0, scaled (sum (voice, music), 2.0));   // 6.02 dB louder than the sum
    auto a = analyse();
    EXPECT_EQ (a.lines, 2);
    EXPECT_EQ (a.lengthSamples, 477600);
    EXPECT_EQ (a.blockSamples, 4800);
    for (const auto* list : { &a.linePower[0], &a.linePower[1], &a.crossPower })
        EXPECT_EQ (list->size(), 99u);
    EXPECT_EQ (a.linePeak[1].size(), 99u);
    EXPECT_NEAR (a.mixTrimDb, 6.02, 0.05);
    EXPECT_NEAR (a.linePeak[0][50], 0.1f, 1e-3f);

    // The mix at neutral settings is as loud as the recording.
    TakeEdit neutral;
    loudness::LoudnessMeter meter (rate);
    const auto mix = readWav (take.getChildFile ("Mix.wav"));
    meter.process (mix[0].data(), mix[1].data(), (int) mix[0].size());
    EXPECT_NEAR (a.lufsFor (neutral), loudness::integratedLufs (meter.blocks, 0, SIZE_MAX), 0.05);
    TakeEdit musicOnly;
    musicOnly.lineMuted[0] = true;
    TakeEdit none = musicOnly;
    none.lineMuted[1] = true;
    EXPECT_LT (a.lufsFor (musicOnly), a.lufsFor (neutral));
    EXPECT_EQ (a.lufsFor (none), -200.0);

    // 30 dB louder is clamped at +24.
    line ("Mix.wav", 10.0, scaled (sum (voice, music), 31.6));
    EXPECT_EQ (analyse().mixTrimDb, 24.0);
}

TEST_F (Analysis, MixAloneMeasuresOneLine)
{
    line ("Mix.wav", 3.0, sineWave (997.0, 0.1, rate));
    line ("Vocal (processed).wav", 3.0, sineWave (997.0, 0.1, rate));   // without a backing: still one line
    auto a = analyse();
    EXPECT_EQ (a.lines, 1);
    EXPECT_TRUE (a.crossPower.empty());
    EXPECT_TRUE (a.linePower[1].empty());
    EXPECT_EQ (a.mixTrimDb, 0.0);
    TakeEdit e;
    const double plain = a.lufsFor (e);
    EXPECT_NEAR (plain, -20.0, 0.02);
    e.lineGainDb[1] = -24.0f;
    EXPECT_EQ (a.lufsFor (e), plain);
    e.lineGainDb[0] = -6.0f;
    EXPECT_NEAR (a.lufsFor (e), -26.0, 0.02);
    e.normalize = true;
    e.targetLufs = -14.0f;
    // The normalisation gain is measured without line levels, which apply after it.
    EXPECT_NEAR (a.masterInputLufs (e), -20.0, 0.02);
}

TEST_F (Analysis, FailuresAndCancel)
{
    TakeAnalysis a;
    juce::String error;
    EXPECT_FALSE (a.analyse (TakeStems::find (take), error));
    EXPECT_EQ (error, "This take has no audio file");

    take.getChildFile ("Mix.wav").replaceWithText ("not audio");
    EXPECT_FALSE (a.analyse (TakeStems::find (take), error));
    EXPECT_EQ (error, "Can't read " + take.getChildFile ("Mix.wav").getFullPathName());

    // Lines at two rates would mix at the wrong speed.
    line ("Vocal (processed).wav", 1.0, sineWave (440.0, 0.1, rate));
    line ("Backing.wav", 1.0, sineWave (440.0, 0.1, 44100.0), 44100.0);
    EXPECT_FALSE (a.analyse (TakeStems::find (take), error));
    EXPECT_EQ (error, "The voice and the music of this take have different sample rates");

    line ("Backing.wav", 1.0, sineWave (440.0, 0.1, rate));
    int polls = 0;
    double lastProgress = 0;
    EXPECT_FALSE (a.analyse (TakeStems::find (take), error, [&] { return ++polls > 1; }, [&] (double p) { lastProgress = p; }));
    EXPECT_EQ (error, "Cancelled");
    EXPECT_EQ (a.lines, 0);
    EXPECT_NEAR (lastProgress, 8192.0 / 48000.0, 1e-9);
    EXPECT_EQ (a.lufsFor (TakeEdit()), -200.0);
    EXPECT_TRUE (a.findNoiseGaps (TakeEdit(), -42.0f, 0.4).empty());
}

TEST_F (Analysis, KeptRangesFadesAndSilences)
{
    const auto voice = sineWave (440.0, 0.3, rate), music = sineWave (97.0, 0.1, rate);
    line ("Vocal (processed).wav", 2.0, voice);
    line ("Backing.wav", 2.0, music);
    auto a = analyse();

    TakeEdit e;
    e.out = 0.3;
    EXPECT_EQ (a.lufsFor (e), -200.0);       // three blocks
    e.out = 0.35;
    EXPECT_GT (a.lufsFor (e), -200.0);       // four, the last at the kept end with a fade factor of 0

    // Silence over the whole take leaves the music.
    TakeEdit silent, musicOnly;
    silent.addSilence (0.0, 2.0);
    musicOnly.lineMuted[0] = true;
    EXPECT_NEAR (a.lufsFor (silent), a.lufsFor (musicOnly), 0.05);

    // A quarter of every block silenced takes a quarter of the voice's power.
    TakeEdit voiceOnly, quarter;
    voiceOnly.lineMuted[1] = true;
    quarter.lineMuted[1] = true;
    for (int i = 0; i < 20; ++i)
        quarter.addSilence (i * 0.1, i * 0.1 + 0.025);
    EXPECT_NEAR (a.lufsFor (quarter) - a.lufsFor (voiceOnly), 10.0 * std::log10 (0.75), 0.01);

    // A block wholly inside a silence peaks at the music alone.
    EXPECT_NEAR (a.segmentPeak (silent, 5), a.linePeak[1][5], 1e-6f);
    EXPECT_NEAR (a.segmentPeak (TakeEdit(), 5), a.linePeak[0][5] + a.linePeak[1][5], 1e-6f);
    EXPECT_EQ (a.segmentPeak (TakeEdit(), 20), 0.0f);

    // A level region lowers the voice where it lies.
    TakeEdit region = voiceOnly;
    region.setRegion ({ 0.0, 2.0, -6.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_NEAR (a.lufsFor (region) - a.lufsFor (voiceOnly), -6.0, 0.01);
}

TEST_F (Analysis, AutoTrim)
{
    // Loud from 0.1 s to 3.5 s of a 4 s take.
    line ("Mix.wav", 4.0, stretches ({ { 0.0, hiss (0.001) }, { 0.1, sineWave (300.0, 0.5, rate) }, { 3.5, hiss (0.001) } }));
    auto a = analyse();
    TakeEdit e;
    a.autoTrim (e);
    EXPECT_EQ (e.in, 0.0);
    EXPECT_NEAR (e.fadeIn, 0.1, 1e-9);
    EXPECT_NEAR (e.out, 4.0, 1e-9);
    EXPECT_NEAR (e.fadeOut, 0.5, 1e-9);

    line ("Mix.wav", 4.0, stretches ({ { 0.0, hiss (0.001) }, { 1.0, sineWave (300.0, 0.5, rate) }, { 1.5, hiss (0.001) } }));
    a = analyse();
    e = {};
    a.autoTrim (e);
    EXPECT_NEAR (e.in, 0.75, 1e-9);
    EXPECT_NEAR (e.fadeIn, 0.25, 1e-9);
    EXPECT_NEAR (e.out, 3.0, 1e-9);
    EXPECT_NEAR (e.fadeOut, 1.5, 1e-9);

    line ("Mix.wav", 4.0, sineWave (300.0, 0.005, rate));   // never above -45 dBFS
    a = analyse();
    e = {};
    a.autoTrim (e);
    EXPECT_TRUE (e == TakeEdit());
}

TEST_F (Analysis, NoiseGaps)
{
    const auto loud = sineWave (300.0, 0.5, rate);
    line ("Mix.wav", 10.0, stretches ({ { 0.0, loud }, { 2.0, hiss (0.003) }, { 3.0, loud }, { 5.0, hiss (0.003) }, { 5.3, loud },
                                        { 7.0, hiss (0.003) }, { 7.5, silentWave() }, { 7.7, hiss (0.003) }, { 8.2, loud } }));
    auto a = analyse();
    const auto gaps = a.findNoiseGaps (TakeEdit(), -42.0f, 0.4);
    std::vector<std::pair<double, double>> found;
    for (const auto& g : gaps)
        found.emplace_back (g.start, g.end);
    const std::vector<std::pair<double, double>> expected = { { 2.25, 2.88 }, { 7.25, 7.5 }, { 7.7, 8.08 } };
    ASSERT_EQ (found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_NEAR (found[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR (found[i].second, expected[i].second, 1e-9) << i;
    }

    // Gaps stay inside the kept range.
    TakeEdit trimmed;
    trimmed.in = 2.5;
    trimmed.out = 7.3;
    const auto inside = a.findNoiseGaps (trimmed, -42.0f, 0.4);
    ASSERT_EQ (inside.size(), 1u);
    EXPECT_NEAR (inside[0].start, 2.5, 1e-9);
}
