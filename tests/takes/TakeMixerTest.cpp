// The take mixer's figures on constant lines: fades, silences, regions, output gain,
// the song colour and the settings made from an edit.
#include "TakeFixtures.h"
#include "takes/LoudnessMeter.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeMixer.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
// Both levels are powers of two, so dividing by the voice level adds no rounding: an untouched
// voice reads 1.0 and the music alone reads 0.5.
constexpr float voiceLevel = 0.25f, musicLevel = 0.125f;
const double pi = 3.141592653589793;

// Mixes constant lines over [0, length) and returns the output per take position
// (the limiter's look-ahead taken off), divided by the voice level.
struct Mixed
{
    std::vector<float> left, right;
    // There is no bounds check, so p must lie below the length that was given to mix.
    float at (juce::int64 p) const { return left[(size_t) p] / voiceLevel; }
};

// Runs one process call from position 0 with a freshly prepared mixer, so no state carries over
// between mixes. A line count of 1 feeds the voice alone, 2 adds the music.
Mixed mix (const TakeMixer::Settings& s, int lineCount, juce::int64 length)
{
    TakeMixer mixer;
    mixer.prepare (rate);
    const int delay = mixer.lookahead();
    // The inputs are longer by the look-ahead, so that exactly `length` frames remain once the
    // first `delay` outputs are dropped and index p is take position p.
    const auto total = (size_t) (length + delay);
    std::vector<float> voice (total, voiceLevel), music (total, musicLevel);
    // Each line takes two consecutive pointers, left then right. Both sides share one buffer here,
    // which is why the tests can expect identical outputs.
    const float* lines[4] = { voice.data(), voice.data(), music.data(), music.data() };
    std::vector<float> l (total), r (total);
    mixer.process (lines, lineCount, l.data(), r.data(), (int) total, 0, s);
    return { { l.begin() + delay, l.end() }, { r.begin() + delay, r.end() } };
}

// Keeps the whole of [0, length) with no edits. At 48 kHz the ramps are 12 ms (576) and 20 ms
// (960), the values makeSettings is expected to produce as well.
TakeMixer::Settings plain (juce::int64 length)
{
    TakeMixer::Settings s;
    s.outSample = length;
    s.silenceRampSamples = 576;
    s.regionRampSamples = 960;
    return s;
}

// An analysis whose one line has the given loudness in every 100 ms block.
TakeAnalysis analysisAt (double lufs, double seconds = 20.0)
{
    // The power is the inverse of the loudness formula LUFS = -0.691 + 10 log10(power), so -50
    // LUFS gives about 1.17e-5. The default 20 s makes 200 blocks, and the peak stays 0.5 whatever
    // the loudness.
    TakeAnalysis a;
    a.sampleRate = rate;
    a.lines = 1;
    a.lengthSamples = (juce::int64) (seconds * rate);
    a.linePower[0].assign ((size_t) (seconds * 10.0), std::pow (10.0, (lufs + 0.691) / 10.0));
    a.linePeak[0].assign (a.linePower[0].size(), 0.5f);
    return a;
}
} // namespace

TEST (TakeMixer, GainFigures)
{
    const juce::int64 length = 12 * 48000;
    struct Case
    {
        const char* what;
        std::function<void (TakeMixer::Settings&)> edit;
        int lineCount;
        juce::int64 position;
        // Expected values are relative to the voice level. A tolerance of 0.0 demands the exact
        // value, used where the output must be true zero.
        double expected, tolerance;
    };
    const auto fadeIn = [] (TakeMixer::Settings& s) { s.fadeInSamples = 48000; };
    const auto fadeOut = [] (TakeMixer::Settings& s) { s.fadeOutSamples = 4800; };
    // The first silence, 100 frames, is too short for two 576-frame ramps, so each shrinks to 50:
    // offset 49 gives cos(pi/2 * 49/50) = sin(pi/100), and it never reaches zero. The second, 2000
    // frames, fits both ramps and is exactly zero from offset 576 to offset 1423.
    const auto silences = [] (TakeMixer::Settings& s)
    {
        s.silences[0] = { 10000, 10100 };
        s.silences[1] = { 20000, 22000 };
        s.silenceCount = 2;
    };
    // The gains are per line: -6 dB on the voice, unity on the music. The 960-frame ramp is
    // centred on each edge, so it runs from 480 frames before to 480 after, and the edge itself
    // reads (1 + 0.5012) / 2 = 0.7506.
    const auto region = [] (TakeMixer::Settings& s)
    {
        s.regions[0] = { 48000, 528000, 0.5011872f, 1.0f };
        s.regionCount = 1;
    };
    // At 480 frames the region is shorter than the 960-frame ramp, so the ramps narrow to 480 and
    // meet at the centre, 100240. Full reduction is reached only there, and unity returns 480
    // frames to either side.
    const auto shortRegion = [] (TakeMixer::Settings& s)
    {
        s.regions[0] = { 100000, 100480, 0.5011872f, 1.0f };
        s.regionCount = 1;
    };
    const double m = musicLevel / voiceLevel;
    const Case cases[] = {
        { "unity", [] (TakeMixer::Settings&) {}, 1, 5000, 1.0, 1e-6 },
        { "fade-in start", fadeIn, 1, 0, 0.0, 0.0 },
        { "fade-in half-way", fadeIn, 1, 24000, std::sin (pi / 4.0), 1e-5 },
        { "fade-out last sample", fadeOut, 1, length - 1, std::sin (pi / 2.0 / 4800.0), 1e-6 },
        { "beyond the kept range", fadeOut, 1, length + 10, 0.0, 0.0 },
        { "short silence, first sample", silences, 1, 10000, 1.0, 1e-6 },
        { "short silence, 50th sample", silences, 1, 10049, std::sin (pi / 100.0), 1e-5 },
        { "short silence, 51st sample", silences, 1, 10050, std::sin (pi / 100.0), 1e-5 },
        { "short silence, last sample", silences, 1, 10099, 1.0, 1e-6 },
        { "long silence, before the floor", silences, 1, 20575, std::sin (pi / 2.0 / 576.0), 1e-5 },
        { "long silence, 577th sample", silences, 1, 20576, 0.0, 0.0 },
        { "long silence, 1424th sample", silences, 1, 21423, 0.0, 0.0 },
        { "music kept inside a silence", silences, 2, 21000, m, 1e-6 },
        { "region, before its ramp", region, 1, 48000 - 480, 1.0, 1e-6 },
        { "region, at its start", region, 1, 48000, 0.7506, 1e-4 },
        { "region, inside", region, 1, 48000 + 480, 0.5012, 1e-4 },
        { "region, deep inside", region, 1, 300000, 0.5012, 1e-4 },
        { "region, at its end", region, 1, 528000, 0.7506, 1e-4 },
        { "region, after its ramp", region, 1, 528000 + 480, 1.0, 1e-6 },
        { "region, music untouched", region, 2, 300000, 0.5012 + m, 1e-4 },
        { "short region, centre", shortRegion, 1, 100240, 0.5012, 1e-4 },
        { "short region, a quarter out", shortRegion, 1, 100240 + 240, 0.7506, 1e-4 },
        { "short region, its width", shortRegion, 1, 100240 + 480, 1.0, 1e-6 },
        { "short region, before", shortRegion, 1, 100240 - 480, 1.0, 1e-6 },
    };
    for (const auto& c : cases)
    {
        auto s = plain (length);
        c.edit (s);
        // The extra 100 frames make room for the case that reads 10 frames past the kept range.
        const auto out = mix (s, c.lineCount, length + 100);
        EXPECT_NEAR (out.at (c.position), c.expected, c.tolerance) << c.what;
        EXPECT_EQ (out.left[(size_t) c.position], out.right[(size_t) c.position]) << c.what;
    }
}

TEST (TakeMixer, SongColourChangesTheLevelYetAFadeOutEndsInExactSilence)
{
    const juce::int64 length = 48000;
    auto s = plain (length);
    s.fadeOutSamples = 4800;
    const auto uncoloured = mix (s, 2, length + 4000);
    s.master = { 1, 100.0f };
    const auto coloured = mix (s, 2, length + 4000);
    EXPECT_GT (std::abs (coloured.at (20000) - uncoloured.at (20000)), 0.05f) << "the colour does nothing";
    // Exact zero is required even with the colour on, so nothing it still holds may sound past the
    // out point. ASSERT stops at the first bad sample instead of reporting thousands.
    for (juce::int64 p = length; p < length + 4000; ++p)
        ASSERT_EQ (coloured.left[(size_t) p], 0.0f) << p;
    // The fade starts here, so the signal must still be clearly present; otherwise the zeros above
    // would prove nothing.
    EXPECT_GT (std::abs (coloured.at (length - 4800)), 0.1f);
    EXPECT_LT (std::abs (coloured.at (length - 1)), 0.01f);

    // The trim acts after the colour.
    s.masterTrimGain = 0.5f;
    EXPECT_NEAR (mix (s, 2, length).at (20000), 0.5f * coloured.at (20000), 1e-4);
}

TEST (TakeMixer, NothingBeforePrepareWithRegionsOrColour)
{
    auto s = plain (1000);
    s.regions[0] = { 0, 100, 0.5f, 1.0f };
    s.regionCount = 1;
    TakeMixer mixer;
    // The outputs are filled with 7.0 as a marker; finding it afterwards shows that process
    // returned without writing there.
    std::vector<float> line (256, 0.25f), l (256, 7.0f), r (256, 7.0f);
    const float* lines[2] = { line.data(), line.data() };
    mixer.process (lines, 1, l.data(), r.data(), 256, 0, s);
    EXPECT_EQ (l[0], 7.0f);
}

TEST (TakeMixer, SettingsFromAnEdit)
{
    auto analysis = analysisAt (-50.0);
    TakeEdit edit;
    edit.targetLufs = -11.0f;
    edit.in = 1.0;
    // 5.00001 s is 240000.48 frames, so this checks that the out point lands on a whole frame,
    // 240000.
    edit.out = 5.00001;
    edit.fadeIn = 0.5;
    edit.lineGainDb[0] = -6.0f;

    auto s = TakeMixer::makeSettings (edit, analysis, 0.0f);
    EXPECT_EQ (s.inSample, 48000);
    EXPECT_EQ (s.outSample, 240000);
    EXPECT_EQ (s.fadeInSamples, 24000);
    EXPECT_EQ (s.silenceRampSamples, 576);
    EXPECT_EQ (s.regionRampSamples, 960);
    EXPECT_NEAR (s.lineGain[0], 0.5012, 1e-4);
    EXPECT_EQ (s.lineGain[1], 0.0f);   // one line
    // Going from -50 to -11 LUFS needs at least 39 dB, well past the limit.
    EXPECT_NEAR (20.0 * std::log10 (s.outputGain), 24.0, 1e-3) << "normalisation is clamped at +24 dB";

    auto quiet = analysisAt (-75.0);
    EXPECT_EQ (TakeMixer::makeSettings (edit, quiet, 0.0f).outputGain, 1.0f) << "no normalisation below -70 LUFS";
    edit.normalize = false;
    EXPECT_EQ (TakeMixer::makeSettings (edit, analysis, 0.0f).outputGain, 1.0f);

    // Caps and what is not stored.
    for (int i = 0; i < 130; ++i)
        edit.silences.push_back ({ 0.01 * i, 0.01 * i + 0.005 });
    for (int i = 0; i < 70; ++i)
        edit.regions.push_back ({ 0.1 * i, 0.1 * i + 0.05, -3.0f, 0.0f, 0.0f, 0.0f });
    edit.regions.push_back ({ 9.0, 9.5, 0.0f, 0.0f, 0.5f, 0.5f });
    s = TakeMixer::makeSettings (edit, analysis, 0.0f);
    EXPECT_EQ (s.silenceCount, 128);
    EXPECT_EQ (s.regionCount, 64);
    // Positions count from the start of the take, not from the in point: the start stays at 60960
    // frames although the edit begins at 48000.
    EXPECT_EQ (s.silences[127].start, std::llround (1.27 * rate));

    TakeEdit regions;
    // The first region changes only the second line's gain, the second only its sends. Neither
    // alters a one-line mix, and with two lines just the first one counts.
    regions.regions = { { 1.0, 2.0, 0.0f, -6.0f, 0.0f, 0.0f }, { 3.0, 4.0, 0.0f, 0.0f, 0.3f, 0.2f } };
    EXPECT_EQ (TakeMixer::makeSettings (regions, analysis, 0.0f).regionCount, 0) << "music only on one line, sends only";
    analysis.lines = 2;
    analysis.linePower[1] = analysis.linePower[0];
    // Zero cross power describes two uncorrelated lines. It needs one entry per block, like the
    // line powers.
    analysis.crossPower.assign (analysis.linePower[0].size(), 0.0);
    EXPECT_EQ (TakeMixer::makeSettings (regions, analysis, 0.0f).regionCount, 1);

    // The song colour: its input loudness and trim only when active.
    TakeEdit coloured;
    coloured.master = mastercolor::Settings { 1, 50.0f }.toVar();
    s = TakeMixer::makeSettings (coloured, analysis, -6.0f);
    EXPECT_TRUE (s.colourActive());
    EXPECT_NEAR (s.masterTrimGain, 0.5012, 1e-4);
    EXPECT_GE (s.masterInput, -40.0f);
    EXPECT_LE (s.masterInput, 0.0f);
    // A preset with amount 0 counts as inactive, so the -6 dB trim passed in is ignored and the
    // gain stays at unity.
    coloured.master = mastercolor::Settings { 1, 0.0f }.toVar();
    s = TakeMixer::makeSettings (coloured, analysis, -6.0f);
    EXPECT_FALSE (s.colourActive());
    EXPECT_EQ (s.masterTrimGain, 1.0f);
    EXPECT_EQ (s.masterInput, -14.0f);
}

TEST (TakeMixer, SongColourSettingsReadBack)
{
    struct Case
    {
        const char* json;
        int preset;
        float amount;
    };
    // Preset names are case-sensitive and an unknown one gives 0. Amounts are clamped to 0..100,
    // while a missing or non-numeric amount falls back to 60. A value that is not an object yields
    // both defaults.
    const Case cases[] = {
        { R"({"preset": "warm", "amount": 30})", 1, 30.0f },
        { R"({"preset": "ballad"})", 5, 60.0f },
        { R"({"preset": "Warm", "amount": 30})", 0, 30.0f },
        { R"({"preset": "live", "amount": 250})", 4, 100.0f },
        { R"({"preset": "vintage", "amount": -5})", 3, 0.0f },
        { R"({"preset": "bright", "amount": "loud"})", 2, 60.0f },
        { R"("warm")", 0, 60.0f },
    };
    for (const auto& c : cases)
    {
        const auto s = mastercolor::Settings::fromVar (juce::JSON::parse (c.json));
        EXPECT_EQ (s.preset, c.preset) << c.json;
        EXPECT_EQ (s.amount, c.amount) << c.json;
    }
    // Default settings are written as void, so an edit without a colour stores nothing for it.
    EXPECT_TRUE (mastercolor::Settings {}.toVar().isVoid());
    const auto back = mastercolor::Settings::fromVar (mastercolor::Settings { 3, 42.0f }.toVar());
    EXPECT_EQ (back.preset, 3);
    EXPECT_EQ (back.amount, 42.0f);
}
