// Vocal reverb: presets and modes, derived delays, wet/dry mix, decay, ducking,
// determinism, modulation, rate fallback and real-time safety.
#include <gtest/gtest.h>

#include "dsp/VocalReverb.h"
#include "support/AllocCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using vocaldsp::VocalReverb;
constexpr double twoPi = 6.283185307179586476925286766559;

struct Stereo
{
    // The helpers below take the sample count from left, so right has to be as long whenever it is
    // processed or compared.
    std::vector<float> left, right;
};

// A sung-like test voice: a harmonic tone with vibrato and note changes, in
// phrases with short gaps, plus a little noise.
Stereo sungVoice (double rate, double seconds, unsigned seed = 1, bool phrases = true)
{
    Stereo s;
    const auto n = (size_t) (rate * seconds);
    s.left.resize (n);
    s.right.resize (n);
    // The generator is seeded anew in each call, so two calls with the same arguments give the
    // same samples. Tests rely on this when they compare two reverbs fed by separate calls or
    // repeat a run.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.003f, 0.003f);
    double phase = 0.3;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        // The note climbs two semitones every 0.4 s from 196 Hz, with a vibrato of 0.4 semitones
        // either way at 5.5 Hz. At t = 0.5 s floor (1.25) = 1 step has passed, so the pitch swings
        // around 196 * 2^(2/12) = 220 Hz.
        const double hz = 196.0 * std::pow (2.0, (std::floor (t * 2.5) * 2.0 + 0.4 * std::sin (twoPi * 5.5 * t)) / 12.0);
        // The phase is summed up sample by sample instead of being computed from t, so a change of
        // note bends the pitch without a jump in the waveform.
        phase += twoPi * hz / rate;
        double v = 0.0;
        for (int h = 1; h <= 10; ++h)
            v += std::sin (h * phase + 0.2 * h) / h;
        // With phrases on, the voice sounds for 1.4 s of each 1.7 s and is cut hard in between;
        // only the noise goes on in the gaps. Tests that need steady loudness pass phrases =
        // false.
        const double envelope = (! phrases || std::fmod (t, 1.7) < 1.4) ? 1.0 : 0.0;
        s.left[i] = (float) (0.2 * envelope * v) + noise (rng);
        // The right channel is a little quieter and draws its own noise value, so the two channels
        // differ at nearly every sample and a mix-up between them shows in a bit comparison.
        s.right[i] = (float) (0.18 * envelope * v) + noise (rng);
    }
    return s;
}

// Mode and wet have to be set before prepare: prepare loads the preset that belongs to the mode,
// and the smoothed wet level starts out at wet instead of gliding to it. The tests that expect the
// settled mix from the very first sample count on this order.
std::unique_ptr<VocalReverb> prepared (double rate, int mode, float wet)
{
    auto r = std::make_unique<VocalReverb>();
    r->mode = mode;
    r->wet = wet;
    r->prepare (rate);
    return r;
}

// Processes s in place, with a shorter last block where the length is no multiple of blockSize. In
// mono the reverb gets a null right channel, and s.right keeps its old content, which some tests
// check.
void processInBlocks (VocalReverb& r, Stereo& s, int blockSize, bool mono = false)
{
    for (size_t start = 0; start < s.left.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, s.left.size() - start);
        r.process (s.left.data() + start, mono ? nullptr : s.right.data() + start, n);
    }
}

// Compares the bytes, which is stricter than comparing with ==: 0.0f and -0.0f count as different
// here, while two NaNs with the same bits count as equal.
bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Mean over the half-open range [from, to), which must not be empty because the sum is divided by
// its length. The sum is kept in double so that long quiet tails do not lose their small terms.
double meanSquare (const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += (double) v[i] * v[i];
    return e / (double) (to - from);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Presets and the choice of mode.

struct ModeCase
{
    // What the caller puts into mode before prepare, and below it what mode must hold afterwards.
    // Negative requests are not clamped to 0 but turn into 1, while requests above the range turn
    // into 3.
    int requested;
    int expected;
};

class VocalReverbModes : public testing::TestWithParam<ModeCase> {};

// The table repeats the product's values on purpose, so a change to a preset has to be made here
// as well. The entries stand in the order in which Preset declares its fields, which aggregate
// initialisation depends on.
TEST_P (VocalReverbModes, PrepareLoadsThePresetOfTheMode)
{
    // Room, Hall, Plate, Lush Echo as the product defines them.
    const VocalReverb::Preset table[4] = {
        { 8, 18, 22, 48, 0.85, 6500, 200, 9000, 0.2, 0.55, 0.55f, 0.8f, 4.0f },
        { 22, 45, 60, 140, 2.3, 5000, 180, 8500, 0.4, 0.5, 0.35f, 1.0f, 6.0f },
        { 4, 28, 32, 78, 1.7, 9500, 220, 12000, 0.3, 0.7, 0.2f, 1.0f, 5.0f },
        { 30, 50, 70, 150, 2.8, 4200, 180, 7500, 0.45, 0.45, 0.3f, 1.0f, 8.0f },
    };
    const auto& c = GetParam();
    auto r = prepared (48000.0, c.requested, 0.0f);
    // prepare writes the corrected mode back into the field, so code that reads mode later sees
    // the one really in use.
    ASSERT_EQ (r->mode, c.expected);

    const auto& want = table[c.expected];
    // Looks at the instance's own copy and at the static lookup, since a preset change at run time
    // takes its values from presetFor without calling prepare.
    for (const auto& got : { r->preset, VocalReverb::presetFor (c.expected) })
    {
        EXPECT_EQ (got.preDelayMs, want.preDelayMs);
        EXPECT_EQ (got.diffusionMs, want.diffusionMs);
        EXPECT_EQ (got.lateMinMs, want.lateMinMs);
        EXPECT_EQ (got.lateMaxMs, want.lateMaxMs);
        EXPECT_EQ (got.decaySeconds, want.decaySeconds);
        EXPECT_EQ (got.dampingHz, want.dampingHz);
        EXPECT_EQ (got.highPassHz, want.highPassHz);
        EXPECT_EQ (got.lowPassHz, want.lowPassHz);
        EXPECT_EQ (got.modDepthMs, want.modDepthMs);
        EXPECT_EQ (got.modRateHz, want.modRateHz);
        EXPECT_EQ (got.earlyLevel, want.earlyLevel);
        EXPECT_EQ (got.lateLevel, want.lateLevel);
        EXPECT_EQ (got.duckDb, want.duckDb);
    }
    EXPECT_TRUE (r->highPass.active && r->lowPass.active);
}

INSTANTIATE_TEST_SUITE_P (Modes, VocalReverbModes,
                          testing::Values (ModeCase { 0, 0 }, ModeCase { 1, 1 }, ModeCase { 2, 2 }, ModeCase { 3, 3 },
                                           ModeCase { -1, 1 },    // no mode yet: "Hall"
                                           ModeCase { -9, 1 },
                                           ModeCase { 7, 3 }));   // clamped

// The random delays, signs, line lengths and phases of a mode, worked out
// independently from the generator (seed mode * 7919 + 0x9e3779b9, Numerical
// Recipes LCG) at 48 kHz.
struct DerivedCase
{
    // One mode's expected values, with delays in samples at 48 kHz. The pre-delay is the preset's
    // time converted: 8 ms * 48 = 384 for mode 0 and 22 ms * 48 = 1056 for mode 1.
    int mode;
    int preDelay;
    // Stages 0 and 3, with one delay in each eighth of the stage's span. In mode 0 the diffusion
    // of 18 ms is 864 samples: stage 3 spans all of it in steps of 108 (79, 213, 286 and so on),
    // stage 0 an eighth of it, 108 samples in steps of 13.5 (3, 16, 38 and so on).
    int firstStage[8], lastStage[8];
    float firstSigns[8], lastSigns[8];
    float lengths[8];
    float phases[8];
};

class VocalReverbDerived : public testing::TestWithParam<DerivedCase> {};

// These values come out of one seeded sequence, so an added, dropped or moved draw shifts the
// draws that follow it. A failure in many channels at once therefore points to the order of the
// draws more than to a single formula.
TEST_P (VocalReverbDerived, MatchTheSeededGenerator)
{
    const auto& c = GetParam();
    auto r = prepared (48000.0, c.mode, 0.0f);
    EXPECT_EQ (r->preDelaySamples, c.preDelay);
    for (int ch = 0; ch < 8; ++ch)
    {
        SCOPED_TRACE (testing::Message() << "channel " << ch);
        EXPECT_EQ (r->diffuserDelay[0][ch], c.firstStage[ch]);
        EXPECT_EQ (r->diffuserDelay[3][ch], c.lastStage[ch]);
        EXPECT_EQ (r->diffuserSign[0][ch], c.firstSigns[ch]);
        EXPECT_EQ (r->diffuserSign[3][ch], c.lastSigns[ch]);
        // Line lengths are fractional because the lines are read with interpolation. The expected
        // values are rounded to a few decimals, hence a tolerance here and exact equality for the
        // whole-sample delays and the signs.
        EXPECT_NEAR (r->lateLength[ch], c.lengths[ch], 0.002f);
        EXPECT_NEAR (r->latePhase[ch], c.phases[ch], 1.0e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Modes, VocalReverbDerived,
    testing::Values (
        DerivedCase { 0, 384,
                      { 3, 16, 38, 48, 65, 68, 88, 107 },
                      { 79, 213, 286, 362, 498, 557, 718, 842 },
                      { 1, -1, -1, -1, 1, -1, 1, 1 },
                      { 1, -1, 1, 1, -1, 1, 1, 1 },
                      { 1072.227f, 1168.379f, 1308.183f, 1460.781f, 1651.436f, 1859.892f, 2034.541f, 2304.0f },
                      { 0.20818f, 0.16681f, 3.0851f, 4.48704f, 1.3634f, 2.67978f, 4.4144f, 3.87928f } },
        DerivedCase { 1, 1056,
                      { 11, 49, 87, 133, 148, 173, 212, 237 },
                      { 146, 529, 562, 832, 1298, 1477, 1688, 1979 },
                      { -1, 1, -1, -1, 1, -1, -1, 1 },
                      { 1, -1, -1, 1, 1, 1, -1, -1 },
                      { 2880.0f, 3215.321f, 3641.575f, 4202.232f, 4726.733f, 5286.925f, 5931.627f, 6677.791f },
                      { 4.40641f, 1.19557f, 2.02957f, 1.90156f, 3.97419f, 2.44869f, 2.58752f, 5.68617f } }));

// ---------------------------------------------------------------------------------------
// Wet/dry mix.

TEST (VocalReverbMix, WetZeroIsExactlyDry)
{
    const auto input = sungVoice (48000.0, 1.0);
    for (bool mono : { false, true })
    {
        // With wet set before prepare there is no glide from another level, so already the first
        // sample has to come out unchanged. In the mono round the comparison of right shows that
        // nothing was written to it.
        auto r = prepared (48000.0, 1, 0.0f);
        auto s = input;
        processInBlocks (*r, s, 256, mono);
        EXPECT_TRUE (bitIdentical (s.left, input.left)) << (mono ? "mono" : "stereo");
        EXPECT_TRUE (bitIdentical (s.right, input.right)) << (mono ? "mono" : "stereo");
    }
}

TEST (VocalReverbMix, WetGlidesBackToExactlyDry)
{
    // A voice that never touches zero, so that the settled mix must give back each sample as is.
    constexpr double rate = 48000.0;
    Stereo s;
    for (int i = 0; i < (int) (rate * 4.0); ++i)
    {
        s.left.push_back ((float) (0.3 * std::sin (twoPi * 431.7 * i / rate + 0.5)));
        s.right.push_back ((float) (0.25 * std::sin (twoPi * 287.3 * i / rate + 0.9)));
    }
    const auto input = s;

    // Starts out wet, so the first pass fills the network with sound. The second pass then has a
    // real tail to hide, and the test would fail if any of it still leaked into the mix.
    auto r = prepared (rate, 3, 0.6f);
    processInBlocks (*r, s, 512);
    // Switch the reverb off: the wet level glides away over 30 ms and the
    // output settles on the unchanged input while the tail rings on inside.
    s = input;
    r->wet = 0.0f;
    processInBlocks (*r, s, 512);
    // 3.5 s is about 117 time constants of 30 ms. What is left of the wet level by then is around
    // e^-117, far below what a float sample of this size can show, so exact equality can be asked
    // for.
    for (size_t i = (size_t) (rate * 3.5); i < s.left.size(); ++i)
    {
        ASSERT_EQ (s.left[i], input.left[i]) << i;
        ASSERT_EQ (s.right[i], input.right[i]) << i;
    }
}

TEST (VocalReverbMix, AReverbRaisedFromZeroHearsOnlyWhatComesAfter)
{
    // Sung into at 0.5, switched to zero while the singer goes on for three seconds,
    // then raised to full over silence: what was sung at zero is not heard, and what
    // is sung after the raise is, exactly as from a reverb that starts at that moment.
    constexpr double rate = 48000.0;
    const auto voice = sungVoice (rate, 2.0);
    auto r = prepared (rate, 1, 0.5f);
    auto s = voice;
    processInBlocks (*r, s, 256);
    // Three seconds at zero are a hundred time constants of the 30 ms glide, so the wet level has
    // died away long before the raise.
    r->wet = 0.0f;
    s = sungVoice (rate, 3.0);
    processInBlocks (*r, s, 256);

    auto fresh = prepared (rate, 1, 0.0f);
    // The modulation kept turning while r was processing, whereas fresh still has its starting
    // phases. Without this copy the delay lines of the two would swing differently and the bit
    // comparison below could not hold.
    std::copy (std::begin (r->latePhase), std::end (r->latePhase), fresh->latePhase);
    r->wet = 1.0f;
    fresh->wet = 1.0f;
    Stereo silence;
    silence.left.assign (24000, 0.0f);
    silence.right = silence.left;
    // Both reverbs also get the same half second of silence after the raise. Their wet glides and
    // their phases therefore stay in step when the voice starts.
    auto after = silence, freshAfter = silence;
    processInBlocks (*r, after, 256);
    processInBlocks (*fresh, freshAfter, 256);
    EXPECT_TRUE (std::all_of (after.left.begin(), after.left.end(), [] (float v) { return v == 0.0f; }))
        << "the voice sung at zero rang on after the raise";

    auto a = voice, b = voice;
    processInBlocks (*r, a, 256);
    processInBlocks (*fresh, b, 256);
    EXPECT_TRUE (bitIdentical (a.left, b.left));
    EXPECT_TRUE (bitIdentical (a.right, b.right));
    // Guards against an empty success: two reverbs that both passed the voice through unchanged
    // would be identical as well.
    EXPECT_FALSE (bitIdentical (a.left, voice.left)) << "the raised reverb is heard";
}

TEST (VocalReverbMix, FullWetLowersTheDryTo085)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        auto r = prepared (48000.0, mode, 1.0f);
        // Only the first sample carries sound, and the block is much shorter than any mode's
        // pre-delay (the shortest, 4 ms, is 192 samples). Sample 0 therefore shows the dry level
        // alone: 1 - 0.15 * wet = 0.85 at full wet.
        float left[4] = { 0.5f, 0.0f, 0.0f, 0.0f }, right[4] = { 0.25f, 0.0f, 0.0f, 0.0f };
        r->process (left, right, 4);
        // The wet part arrives only after the pre-delay and the diffusers.
        EXPECT_EQ (left[0], 0.5f * 0.85f) << mode;
        EXPECT_EQ (right[0], 0.25f * 0.85f) << mode;

        auto m = prepared (48000.0, mode, 1.0f);
        float mono[2] = { -0.5f, 0.0f };
        m->process (mono, nullptr, 2);
        EXPECT_EQ (mono[0], -0.5f * 0.85f) << mode;
    }
}

TEST (VocalReverbMix, WetLevelGlidesWith30msTimeConstant)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto r = prepared (rate, 0, 0.0f);
        r->wet = 1.0f;
        // The buffer is one time constant long, for example 1323 samples at 44.1 kHz. It is
        // processed in two calls, first a single sample and then the rest, so that the very first
        // step can be looked at by itself.
        std::vector<float> left ((size_t) std::lround (0.03 * rate), 0.0f), right = left;
        r->process (left.data(), right.data(), 1);
        EXPECT_LT (r->wetSmoothed, 0.001f) << "no jump on switching on at " << rate;
        r->process (left.data() + 1, right.data() + 1, (int) left.size() - 1);
        // After one time constant a glide from 0 to 1 has covered 1 - 1/e = 0.632 of the way. The
        // rate must not matter, which shows that the coefficient is worked out per sample rate.
        EXPECT_NEAR (r->wetSmoothed, 1.0 - std::exp (-1.0), 0.002) << rate;
    }
}

TEST (VocalReverbMix, SwitchingOnDoesNotClick)
{
    // Two reverbs hear the same voice; one is switched from dry to full wet.
    // Right after the switch its output may differ from the dry one only by the
    // first steps of the 30 ms glide, in the dry level as much as in the wet.
    const auto input = sungVoice (48000.0, 1.0);
    auto stays = prepared (48000.0, 1, 0.0f);
    auto switches = prepared (48000.0, 1, 0.0f);
    auto a = input, b = input;
    const int half = 24000;
    stays->process (a.left.data(), a.right.data(), half);
    switches->process (b.left.data(), b.right.data(), half);
    switches->wet = 1.0f;
    stays->process (a.left.data() + half, a.right.data() + half, half);
    switches->process (b.left.data() + half, b.right.data() + half, half);

    // After 8 samples the glide is at about 8 / 1440 = 0.0055, so both changes are still tiny. A
    // jump to full wet would at once take 15 % off the dry signal, 0.03 from a sample of 0.2 and
    // so fifteen times the tolerance.
    for (int i = half; i < half + 8; ++i)
    {
        EXPECT_NEAR (b.left[(size_t) i], a.left[(size_t) i], 0.002f) << i;
        EXPECT_NEAR (b.right[(size_t) i], a.right[(size_t) i], 0.002f) << i;
    }
}

TEST (VocalReverbMix, MonoMixesBothWetSidesIntoTheOneChannel)
{
    auto input = sungVoice (48000.0, 1.0);
    // The mono path treats its one channel as both sides. Only with equal channels does the stereo
    // run feed the same middle signal into the network, so that the two outputs can be compared.
    input.right = input.left;
    auto stereo = input, mono = input;
    processInBlocks (*prepared (48000.0, 2, 0.7f), stereo, 480);
    processInBlocks (*prepared (48000.0, 2, 0.7f), mono, 480, true);

    EXPECT_TRUE (bitIdentical (mono.right, input.right)) << "the missing right channel is not written";
    double worst = 0.0, wetEnergy = 0.0;
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        // The dry part is the same on both sides, so the average of the stereo outputs is that dry
        // part plus half the sum of the wet sides, which is the mono formula.
        const double expected = 0.5 * ((double) stereo.left[i] + stereo.right[i]);
        worst = std::max (worst, std::abs (mono.left[i] - expected));
        // Left and right have the same dry part, which cancels in the difference, so this adds up
        // how far the two wet sides are apart.
        wetEnergy += std::abs (stereo.left[i] - stereo.right[i]);
    }
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_GT (wetEnergy, 1.0) << "the two wet sides differ, so the mono sum is a real test";
}

// ---------------------------------------------------------------------------------------
// What reaches the reverb, and when.

TEST (VocalReverbInput, FirstEchoArrivesAfterThePreDelayAndTheShortestDiffuserPath)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        auto r = prepared (48000.0, mode, 1.0f);
        // The stages are mixed between channels, so sound can go from any channel of one stage to
        // any channel of the next. The shortest path thus adds the smallest delay of each of the
        // four stages to the pre-delay; in mode 0 stages 0 and 3 give 3 and 79 samples on top of
        // 384.
        int expected = r->preDelaySamples;
        for (int s = 0; s < 4; ++s)
            expected += *std::min_element (std::begin (r->diffuserDelay[s]), std::end (r->diffuserDelay[s]));

        Stereo s;
        s.left.assign (4000, 0.0f);
        s.right = s.left;
        s.left[0] = s.right[0] = 0.01f;
        processInBlocks (*r, s, 512);
        // The search begins at 1 because sample 0 holds the dry impulse. first stays 0 if nothing
        // arrives within the 4000 samples, and the comparison below then fails.
        int first = 0;
        for (int i = 1; i < 4000 && first == 0; ++i)
            if (s.left[(size_t) i] != 0.0f || s.right[(size_t) i] != 0.0f)
                first = i;
        EXPECT_EQ (first, expected) << "mode " << mode;
    }
}

struct BandCase
{
    int mode;
    float maxLowDb, maxHighDb;   // wet level at 50 Hz and 16 kHz relative to 1 kHz
};

class VocalReverbBand : public testing::TestWithParam<BandCase> {};

TEST_P (VocalReverbBand, LowsAndHighsAreKeptOutOfTheReverb)
{
    const auto& c = GetParam();
    // Level of the wet signal alone for one steady tone: the known dry part, 0.85 of the input, is
    // subtracted, and the squares are summed over the second half, after the reverb has built up.
    // A sum instead of a mean is enough, since only differences between equally long runs are
    // used.
    auto wetLevelDb = [&] (double hz) {
        auto r = prepared (48000.0, c.mode, 1.0f);
        Stereo s;
        for (int i = 0; i < 48000; ++i)
            s.left.push_back ((float) (0.05 * std::sin (twoPi * hz * i / 48000.0)));
        s.right = s.left;
        const auto input = s.left;
        processInBlocks (*r, s, 512);
        const float dry = 1.0f - 0.15f * 1.0f;
        double e = 0.0;
        for (size_t i = 24000; i < input.size(); ++i)
            e += std::pow (s.left[i] - input[i] * dry, 2.0);
        return 10.0 * std::log10 (e);
    };
    const double mid = wetLevelDb (1000.0);
    // Ducking follows the input ahead of the filters, so it is nearly the same for the three
    // tones, which are equally loud, and drops out of these differences. What remains is the
    // effect of the filters and the damping.
    EXPECT_LT (wetLevelDb (50.0) - mid, c.maxLowDb);
    EXPECT_LT (wetLevelDb (16000.0) - mid, c.maxHighDb);
}

INSTANTIATE_TEST_SUITE_P (Modes, VocalReverbBand,
                          testing::Values (BandCase { 0, -15.0f, -15.0f }, BandCase { 1, -15.0f, -15.0f },
                                           BandCase { 2, -15.0f, -8.0f },   // the bright plate
                                           BandCase { 3, -15.0f, -15.0f }));

// ---------------------------------------------------------------------------------------
// Decay of the tail.

TEST (VocalReverbTail, DecaysAtThePresetRateAndDiesAway)
{
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int mode = 0; mode < 4; ++mode)
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " at " << rate);
            auto r = prepared (rate, mode, 1.0f);
            Stereo s;
            s.left.assign ((size_t) (rate * 6.0), 0.0f);
            s.right = s.left;
            s.left[0] = s.right[0] = 0.01f;   // quiet enough not to duck
            processInBlocks (*r, s, 1024);

            // Level of both channels over a short stretch, with times in seconds. The 1e-300 keeps
            // the logarithm finite once the tail has been flushed to zero: that gives -3000 dB
            // instead of minus infinity.
            auto levelDb = [&] (double from, double length) {
                const auto a = (size_t) (from * rate), b = (size_t) ((from + length) * rate);
                return 10.0 * std::log10 (meanSquare (s.left, a, b) + meanSquare (s.right, a, b) + 1.0e-300);
            };
            // The lines fall 60 dB in 1.25 x decaySeconds; damping of the highs
            // makes the whole tail a little shorter.
            const double t60 = 1.25 * r->preset.decaySeconds;
            // The slope is taken between 15 % and 60 % of the decay, after the early reflections.
            // Even for the longest preset, with t60 = 1.25 * 2.8 = 3.5 s, the second point lies at
            // 2.1 s and so well inside the 6 s buffer.
            const double from = 0.15 * t60, to = 0.6 * t60;
            // Extends the measured slope to 60 dB. A drop of 27 dB over the 0.45 * t60 between the
            // points would give t60 itself; the damped highs make the drop larger, and so the
            // result comes out below it.
            const double measuredT60 = -60.0 * (to - from) / (levelDb (to, 0.05) - levelDb (from, 0.05));
            EXPECT_GT (measuredT60, 0.78 * t60);
            EXPECT_LT (measuredT60, 0.95 * t60);
            EXPECT_LT (levelDb (5.5, 0.5), levelDb (0.05, 0.05) - 80.0) << "the tail dies away";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Ducking of the wet signal while the singer is loud.

struct DuckCase
{
    int mode;
    // Input level as the follower sees it. Ducking begins at -45 dB and is complete at -25 dB,
    // linear in dB between them: -35 dB is halfway and gives 3 of the Hall's 6 dB, and louder
    // input adds nothing.
    float meanSquareDb;
    float expectedDuckDb;
};

class VocalReverbDucking : public testing::TestWithParam<DuckCase> {};

TEST_P (VocalReverbDucking, FollowsTheInputLevel)
{
    const auto& c = GetParam();
    auto r = prepared (48000.0, c.mode, 1.0f);
    // A constant signal of this level has the mean square level^2, hence the division by 20 and
    // not by 10: -20 dB gives 0.1, whose square is 0.01.
    const float level = std::pow (10.0f, c.meanSquareDb / 20.0f);   // a constant input of this mean square
    std::vector<float> left (48000, level), right (48000, level);
    // One second is long against both the level follower and the ducking glide, so the values read
    // afterwards are the settled ones.
    r->process (left.data(), right.data(), 48000);
    EXPECT_NEAR (r->duckDbSmoothed, c.expectedDuckDb, 0.01f);
    EXPECT_NEAR (r->duckGain, std::pow (10.0f, -c.expectedDuckDb / 20.0f), 0.002f);
}

INSTANTIATE_TEST_SUITE_P (Levels, VocalReverbDucking,
                          testing::Values (DuckCase { 1, -60.0f, 0.0f },
                                           DuckCase { 1, -45.0f, 0.0f },
                                           DuckCase { 1, -40.0f, 1.5f },
                                           DuckCase { 1, -35.0f, 3.0f },
                                           DuckCase { 1, -30.0f, 4.5f },
                                           DuckCase { 1, -25.0f, 6.0f },
                                           DuckCase { 1, -20.0f, 6.0f },
                                           DuckCase { 1, 0.0f, 6.0f },
                                           DuckCase { 0, -20.0f, 4.0f },
                                           DuckCase { 3, -20.0f, 8.0f }));

TEST (VocalReverbDuckingTiming, RisesIn20msAndReleasesSlowly)
{
    auto r = prepared (48000.0, 1, 1.0f);
    std::vector<float> left (48, 0.0f), right (48, 0.0f);
    // Plays a constant input for a number of milliseconds, 48 samples at a time, and returns the
    // ducking reached. The buffers are filled again each time because process has overwritten them
    // with its output. State carries over, so the calls below form one timeline.
    auto run = [&] (float value, int ms) {
        for (int k = 0; k < ms; ++k)
        {
            std::fill (left.begin(), left.end(), value);
            std::fill (right.begin(), right.end(), value);
            r->process (left.data(), right.data(), 48);
        }
        return r->duckDbSmoothed;
    };
    // Loud singer at -20 dB mean square: level follower 10 ms, ducking 20 ms.
    const float after20 = run (0.1f, 20);
    // The follower passes -25 dB, where full ducking is asked for, once it holds 0.32 of the
    // input's power, after about 4 ms. Most of the 20 ms is left for the ducking glide, which by
    // then has covered a little over half of the 6 dB.
    EXPECT_GT (after20, 3.0f);
    EXPECT_LT (after20, 4.5f);
    EXPECT_GT (run (0.1f, 80), 5.9f);
    // Silence: level falls with 40 ms, ducking with 180 ms.
    EXPECT_GT (run (0.0f, 100), 5.0f);
    // After the singer stops, the follower needs about 46 ms to fall from -20 to -25 dB and about
    // 230 ms to reach -45 dB, and only then is the target zero. The slow 180 ms glide comes on
    // top, so some ducking is still left after 300 ms.
    const float after300 = run (0.0f, 200);
    EXPECT_GT (after300, 1.5f);
    EXPECT_LT (after300, 3.5f);
    EXPECT_LT (run (0.0f, 1700), 0.01f);
}

TEST (VocalReverbDuckingTiming, LoudSingerLowersTheWetSignalByTheFullAmount)
{
    // Same voice through the Hall preset with and without ducking: the wet parts
    // differ by the ducking gain, 6 dB for a steady loud voice.
    constexpr double rate = 48000.0;
    const auto input = sungVoice (rate, 1.0, 4, false);
    auto ducked = prepared (rate, 1, 1.0f);
    auto plain = prepared (rate, 1, 1.0f);
    // Zero ducking leaves the gain at 1 while the rest of the preset stays the Hall's, so the two
    // reverbs carry the same tail inside. The gain acts on the output sums and not on the
    // feedback, which is why the ratio below is the gain alone.
    plain->preset.duckDb = 0.0f;
    plain->applyParams();

    auto a = input, b = input;
    processInBlocks (*ducked, a, 512);
    processInBlocks (*plain, b, 512);

    const float dry = 1.0f - 0.15f * 1.0f;
    double wetDucked = 0.0, wetPlain = 0.0;
    // Starts at 0.6 s, when the ducking has settled. The voice was made without phrase gaps, since
    // a gap would release the ducking and blur the ratio.
    for (size_t i = (size_t) (0.6 * rate); i < input.left.size(); ++i)
    {
        // Subtracting the dry part, 0.85 of the input at full wet, leaves the wet signal of each
        // side.
        wetDucked += std::pow (a.left[i] - input.left[i] * dry, 2.0) + std::pow (a.right[i] - input.right[i] * dry, 2.0);
        wetPlain += std::pow (b.left[i] - input.left[i] * dry, 2.0) + std::pow (b.right[i] - input.right[i] * dry, 2.0);
    }
    EXPECT_NEAR (10.0 * std::log10 (wetDucked / wetPlain), -6.0, 0.1);
}

// ---------------------------------------------------------------------------------------
// Determinism and preset changes.

TEST (VocalReverbDeterminism, SameModeSameRateSameOutput)
{
    const auto input = sungVoice (44100.0, 2.0);
    std::vector<std::vector<float>> byMode;
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        auto one = prepared (44100.0, mode, 0.8f);
        auto two = prepared (44100.0, mode, 0.8f);
        auto a = input, b = input;
        processInBlocks (*one, a, 512);
        processInBlocks (*two, b, 333);   // block size does not matter either
        EXPECT_TRUE (bitIdentical (a.left, b.left));
        EXPECT_TRUE (bitIdentical (a.right, b.right));

        // The same instance again after applying its preset anew and resetting.
        one->applyParams();
        // For the output to repeat to the bit, the two calls together have to bring back
        // everything that shapes it: lines, filters, followers, the smoothed wet level and the
        // modulation phases. A new state variable that is left out of them shows up here.
        one->reset();
        auto again = input;
        processInBlocks (*one, again, 1024);
        EXPECT_TRUE (bitIdentical (again.left, a.left));
        EXPECT_TRUE (bitIdentical (again.right, a.right));
        byMode.push_back (a.left);
    }
    // Without this check a reverb that ignored its mode would pass everything above.
    for (int m = 1; m < 4; ++m)
        EXPECT_FALSE (bitIdentical (byMode[0], byMode[(size_t) m])) << "modes sound different";
}

TEST (VocalReverbDeterminism, PresetChangeLetsTheOldTailRingOn)
{
    auto r = prepared (48000.0, 1, 1.0f);
    auto burst = sungVoice (48000.0, 0.5);
    processInBlocks (*r, burst, 512);

    // A preset change at run time: mode and preset are set by hand and applyParams works out the
    // delays and gains from them. reset is left out on purpose, since it would clear the sound
    // still in the lines.
    r->mode = 2;
    r->preset = VocalReverb::presetFor (2);
    r->applyParams();
    Stereo silence;
    silence.left.assign (4800, 0.0f);
    silence.right = silence.left;
    processInBlocks (*r, silence, 512);
    // The input is silent, so whatever comes out was sung before the change. 1e-6 is a mean square
    // of -60 dB.
    EXPECT_GT (meanSquare (silence.left, 0, 4800), 1.0e-6) << "the Hall tail carries into the new preset";
}

// ---------------------------------------------------------------------------------------
// Modulation.

TEST (VocalReverbModulation, AdvanceMatchesProcessingExactly)
{
    constexpr double rate = 48000.0;
    const auto total = (std::int64_t) (5.3 * rate);   // several turns of every line's phase
    auto processed = prepared (rate, 2, 0.5f);
    auto advanced = prepared (rate, 2, 0.5f);
    auto inSteps = prepared (rate, 2, 0.5f);

    Stereo s;
    s.left.assign ((size_t) total, 0.0f);
    s.right = s.left;
    // The phases move on with each sample whatever the input is, so silence is enough to turn
    // them.
    processInBlocks (*processed, s, 441);
    advanced->advanceModulation (total);
    inSteps->advanceModulation (12345);
    inSteps->advanceModulation (total - 12345);

    for (int i = 0; i < 8; ++i)
    {
        // Equality to the bit, although the phases are floats: processing adds a small step per
        // sample and rounds each time, so a single multiplication by the count would land on
        // slightly different values. The split into 12345 and the rest must not matter either.
        EXPECT_EQ (advanced->latePhase[i], processed->latePhase[i]) << i;
        EXPECT_EQ (inSteps->latePhase[i], processed->latePhase[i]) << i;
    }

    float before[8];
    std::copy (std::begin (advanced->latePhase), std::end (advanced->latePhase), before);
    // Counts of zero or below must leave the phases where they are, not turn them back.
    advanced->advanceModulation (0);
    advanced->advanceModulation (-100);
    EXPECT_TRUE (std::equal (std::begin (before), std::end (before), std::begin (advanced->latePhase)));
}

TEST (VocalReverbModulation, AnAdvancedReverbSoundsAsOneThatProcessedSilence)
{
    // The lines' delays between the exact sines come from the last one worked out, so
    // advancing must carry that point on as processing does, by any count of samples.
    constexpr double rate = 44100.0;
    const auto voice = sungVoice (rate, 1.0, 5);
    for (int gap : { 1, 15, 16, 12347 })
    {
        SCOPED_TRACE (testing::Message() << gap);
        std::unique_ptr<VocalReverb> reverbs[] = { prepared (rate, 2, 0.6f), prepared (rate, 2, 0.6f) };
        Stereo silence { std::vector<float> ((size_t) gap, 0.0f), std::vector<float> ((size_t) gap, 0.0f) };
        processInBlocks (*reverbs[0], silence, 100);
        // The gap is split in two with integer division, so a gap of 1 becomes steps of 0 and 1,
        // and a gap of 15 becomes 7 and 8. The count of zero is thus covered as well.
        reverbs[1]->advanceModulation (gap / 2);
        reverbs[1]->advanceModulation (gap - gap / 2);

        Stereo out[] = { voice, voice };
        // Both reverbs hold nothing but zeros at this point, so a difference in the output can
        // only come from where the modulation stands.
        for (int k = 0; k < 2; ++k)
            processInBlocks (*reverbs[k], out[k], 256);
        EXPECT_TRUE (bitIdentical (out[0].left, out[1].left));
        EXPECT_TRUE (bitIdentical (out[0].right, out[1].right));
    }
}

// ---------------------------------------------------------------------------------------
// Sample rate fallback.

TEST (VocalReverbRate, RatesOf8000OrBelowRunAs48000)
{
    const auto input = sungVoice (48000.0, 0.5);
    auto reference = input;
    processInBlocks (*prepared (48000.0, 1, 0.5f), reference, 256);

    // NaN compares false with everything, so the fallback has to be the branch taken when rate >
    // 8000 does not hold; a test for rate <= 8000 would let NaN through.
    for (double rate : { 8000.0, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (testing::Message() << rate);
        auto r = prepared (rate, 1, 0.5f);
        EXPECT_EQ (r->sampleRate, 48000.0);
        auto s = input;
        processInBlocks (*r, s, 256);
        EXPECT_TRUE (bitIdentical (s.left, reference.left));
        EXPECT_TRUE (bitIdentical (s.right, reference.right));
    }
    // The limit itself falls back, while the first whole rate above it is used as given.
    EXPECT_EQ (prepared (8001.0, 1, 0.5f)->sampleRate, 8001.0);
}

// ---------------------------------------------------------------------------------------
// Robustness and real-time safety.

TEST (VocalReverbRobustness, NothingHappensBeforePrepareOrWithoutSamples)
{
    VocalReverb r;
    // At full wet any processing would show at once: the dry part of 0.5 alone would drop to
    // 0.425.
    r.wet = 1.0f;
    std::vector<float> block (64, 0.5f);
    r.process (block.data(), block.data(), 64);
    r.advanceModulation (100);
    r.reset();
    EXPECT_EQ (block, std::vector<float> (64, 0.5f));

    r.prepare (48000.0);
    // Now prepared, the reverb still has to ignore a null left channel and counts of zero or
    // below. These calls come after prepare because before it the reverb does nothing whatever it
    // is given.
    r.process (nullptr, nullptr, 64);
    r.process (block.data(), nullptr, 0);
    r.process (block.data(), nullptr, -3);
    EXPECT_EQ (block, std::vector<float> (64, 0.5f));
}

TEST (VocalReverbRobustness, PresetsBeyondTheRingsStayInsideThem)
{
    auto r = prepared (48000.0, 1, 1.0f);
    // Values far outside the presets: too long, negative, not a number, and a modulation deeper
    // than the lines. applyParams has to turn each of them into delays that the rings can hold.
    r->preset.preDelayMs = 500.0;
    r->preset.diffusionMs = -20.0;
    r->preset.lateMinMs = std::numeric_limits<double>::quiet_NaN();
    r->preset.lateMaxMs = 10000.0;
    r->preset.modDepthMs = 400.0;
    r->applyParams();
    EXPECT_LT (r->preDelaySamples, r->preDelayLine.size());
    for (int i = 0; i < 8; ++i)
    {
        // The read point swings between lateLength - 2 * modDepth and lateLength, so the lower end
        // must not pass zero.
        EXPECT_GE (r->lateLength[i] - 2.0f * r->modDepth, 0.0f) << i;
        // Interpolation reads the sample at the whole delay and the one after it, so the length
        // has to stay two below the ring size.
        EXPECT_LE (r->lateLength[i], (float) (r->lateLines[i].size() - 2)) << i;
        for (int s = 0; s < 4; ++s)
            EXPECT_GE (r->diffuserDelay[s][i], 1);
    }
    auto voice = sungVoice (48000.0, 0.2);
    processInBlocks (*r, voice, 512);   // must not read outside the rings
}

TEST (VocalReverbRealTime, ProcessingAndPresetChangesDoNotAllocate)
{
    auto r = prepared (96000.0, 1, 0.4f);
    auto s = sungVoice (96000.0, 0.5);
    // Counting starts once prepare and the test voice have done their allocations. What follows is
    // stereo and mono processing, a preset change, advancing and a reset, none of which may
    // allocate.
    zorvatest::AllocCounter allocations;
    processInBlocks (*r, s, 512);
    processInBlocks (*r, s, 64, true);
    r->mode = 3;
    r->preset = VocalReverb::presetFor (3);
    r->applyParams();
    r->advanceModulation (4800);
    r->reset();
    processInBlocks (*r, s, 4096);
    EXPECT_EQ (allocations.count(), 0);
}

// ---------------------------------------------------------------------------------------
// Agreement with a straightforward per-sample computation.

namespace
{
// The reverb written out sample by sample with the library's sin, log10 and pow,
// working on the public state of a prepared instance. The class computes the same
// formulas in short runs of samples; the two may differ only by float rounding.
void straightforwardProcess (VocalReverb& r, float* left, float* right, int numSamples)
{
    constexpr float twoPiF = 6.28318530717958647692f;
    auto& p = r.preset;
    for (int j = 0; j < numSamples; ++j)
    {
        const float x = left[j];
        // In mono the one channel stands in for both, so m is the input itself.
        const float xr = right != nullptr ? right[j] : x;
        const float m = (x + xr) / 2.0f;

        const float power = m * m;
        // A follower of the power with two speeds: it rises with envAttack when the input is above
        // it and falls with envRelease when below. The ducking glide after it works in the same
        // way.
        r.inputEnv += (power - r.inputEnv) * (power > r.inputEnv ? r.envAttack : r.envRelease);
        // Maps -45 dB to 0 and -25 dB to 1, and the clamp after it cuts off the rest. The 1e-12
        // keeps the logarithm finite in silence, where the level becomes -120 dB and the target 0.
        const float level = (10.0f * std::log10 (r.inputEnv + 1.0e-12f) + 45.0f) / 20.0f;
        const float duckTarget = std::clamp (level, 0.0f, 1.0f) * p.duckDb;
        r.duckDbSmoothed += (duckTarget - r.duckDbSmoothed) * (duckTarget > r.duckDbSmoothed ? r.duckRise : r.duckFall);
        // From dB to a factor: 6 dB of ducking gives 0.501. At 100 dB or more the gain is plain
        // zero.
        r.duckGain = -r.duckDbSmoothed > -100.0f ? std::pow (10.0f, -r.duckDbSmoothed / 20.0f) : 0.0f;

        // Written before it is read, so that read (n) gives the sample n steps behind the current
        // one. The filters keep their own state and have to be stepped exactly once per sample.
        r.preDelayLine.write (r.lowPass.step (r.highPass.step (m)));
        const float delayed = r.preDelayLine.read (r.preDelaySamples);

        float e[8];
        std::fill (std::begin (e), std::end (e), delayed);
        for (int s = 0; s < 4; ++s)
        {
            for (int c = 0; c < 8; ++c)
            {
                // The first stage's channels all take the pre-delay's output: each reads
                // it its own delay further back in the pre-delay line.
                if (s == 0)
                {
                    // Stage 0 has no lines of its own in use: the pre-delay line already holds its
                    // input, so the two delays are added up in one read. That line must therefore
                    // reach back the pre-delay plus the longest delay of this stage.
                    e[c] = r.preDelayLine.read (r.preDelaySamples + r.diffuserDelay[s][c]) * r.diffuserSign[s][c];
                    continue;
                }
                r.diffusers[s][c].write (e[c]);
                e[c] = r.diffusers[s][c].read (r.diffuserDelay[s][c]) * r.diffuserSign[s][c];
            }
            // An 8 by 8 Hadamard mix in three rounds of sums and differences. Each output takes in
            // all eight inputs, and the factor k, about 1 / sqrt (8), keeps the total energy the
            // same.
            const float a0 = e[0] + e[1], a1 = e[0] - e[1], a2 = e[2] + e[3], a3 = e[2] - e[3];
            const float a4 = e[4] + e[5], a5 = e[4] - e[5], a6 = e[6] + e[7], a7 = e[6] - e[7];
            const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
            const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
            const float k = 0.35355338f;
            const float mixed[8] = { (b0 + b4) * k, (b1 + b5) * k, (b2 + b6) * k, (b3 + b7) * k,
                                     (b0 - b4) * k, (b1 - b5) * k, (b2 - b6) * k, (b3 - b7) * k };
            std::copy (std::begin (mixed), std::end (mixed), e);
        }

        float tap[8], feedback[8], feedbackSum = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            // One step per sample, brought back by a single turn when it passes 2 pi. The
            // additions have to be made in exactly this way, since the phases are compared to the
            // bit afterwards.
            r.latePhase[i] += r.lateRate[i];
            if (r.latePhase[i] > twoPiF)
                r.latePhase[i] -= twoPiF;
            // The sine plus 1 runs from 0 to 2, so the delay only ever gets shorter than
            // lateLength, by up to 2 * modDepth.
            const float d = r.lateLength[i] - (std::sin (r.latePhase[i]) + 1.0f) * r.modDepth;
            const auto di = (std::int32_t) d;
            // Fraction for the linear interpolation: a delay of 1072.25 takes three quarters of
            // the sample at 1072 and one quarter of the one at 1073.
            const float f = d - (float) di;
            const float y0 = r.lateLines[i].read (di);
            const float y1 = r.lateLines[i].read (di + 1);
            tap[i] = y0 + (y1 - y0) * f;
            // A one-pole low-pass inside the loop, so the highs lose more on each pass and die
            // away sooner than the lows.
            r.lateDamp[i] += (tap[i] - r.lateDamp[i]) * r.dampCoeff;
            feedback[i] = r.lateDamp[i] * r.lateGain[i];
            feedbackSum += feedback[i];
        }
        // A loop of its own because the mix needs the sum over all eight lines first. Taking 0.25
        // = 2 / 8 of that sum from each is a Householder reflection: it spreads the sound over the
        // lines without adding or removing energy, so the decay comes from lateGain and the
        // damping alone.
        for (int i = 0; i < 8; ++i)
            r.lateLines[i].write (0.5f * e[i] + (feedback[i] - 0.25f * feedbackSum));

        float sumL = 0.0f, sumR = 0.0f;
        // Even channels go to the left and odd ones to the right, which makes the two wet sides
        // differ even for equal inputs. The taps are used before damping.
        for (int i = 0; i < 8; i += 2)
        {
            sumL += p.lateLevel * tap[i] + p.earlyLevel * e[i];
            sumR += p.lateLevel * tap[i + 1] + p.earlyLevel * e[i + 1];
        }
        const float g = r.duckGain * 0.275f;
        // Glides before it is used, so the current sample already has the new level for both the
        // dry and the wet part.
        r.wetSmoothed += (r.wet - r.wetSmoothed) * r.wetCoeff;
        const float dry = 1.0f - 0.15f * r.wetSmoothed;
        if (right == nullptr)
        {
            // Average of the two wet sides, so the mono output equals the mean of the stereo
            // outputs for equal inputs.
            left[j] = x * dry + (g * sumL + g * sumR) * 0.5f * r.wetSmoothed;
        }
        else
        {
            left[j] = x * dry + g * sumL * r.wetSmoothed;
            right[j] = xr * dry + g * sumR * r.wetSmoothed;
        }
    }
}

// Presets that push the delays to the edges: a pre-delay and diffuser delays close
// to their ring sizes, and feedback lines only a few samples long.
VocalReverb::Preset edgePreset()
{
    auto p = VocalReverb::presetFor (1);
    p.preDelayMs = 42.6;
    p.diffusionMs = 84.0;
    // At 48 kHz these lengths are about 1.4 to 14 samples, so in the shortest lines sound comes
    // back within a group of eight. A shortcut that reads a whole group before writing it would
    // give wrong values here.
    p.lateMinMs = 0.03;
    p.lateMaxMs = 0.3;
    p.modDepthMs = 0.02;
    p.modRateHz = 3.0;
    p.decaySeconds = 0.2;
    return p;
}

// The bench's kind of voice at 0.25 peak level.
Stereo quarterPeakVoice (double rate, double seconds, unsigned seed)
{
    auto input = sungVoice (rate, seconds, seed);
    // One peak for both channels, so that scaling keeps the balance between them.
    float peak = 0.0f;
    for (size_t i = 0; i < input.left.size(); ++i)
        peak = std::max ({ peak, std::abs (input.left[i]), std::abs (input.right[i]) });
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        input.left[i] *= 0.25f / peak;
        input.right[i] *= 0.25f / peak;
    }
    return input;
}

// a through the class and b through the straightforward computation, in the same blocks.
void processBothInBlocks (VocalReverb& fast, VocalReverb& plain, Stereo& a, Stereo& b, int blockSize, bool mono)
{
    // The per-sample version has no use for blocks, but it gets the same ones so that both advance
    // over the signal in the same calls.
    processInBlocks (fast, a, blockSize, mono);
    for (size_t start = 0; start < b.left.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, b.left.size() - start);
        straightforwardProcess (plain, b.left.data() + start, mono ? nullptr : b.right.data() + start, n);
    }
}

struct AgreementCase
{
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits or underscores.
    const char* name;
    double rate;
    int mode;
    bool edge;        // edgePreset instead of the mode's own
    double seconds;
    int blockSize;
    bool mono;
    float wet;
    float duckDb;     // < 0: the preset's own
};

class VocalReverbAgreement : public testing::TestWithParam<AgreementCase> {};
} // namespace

TEST_P (VocalReverbAgreement, MatchesTheStraightforwardComputation)
{
    const auto& c = GetParam();
    auto fast = prepared (c.rate, c.mode, c.wet);
    auto plain = prepared (c.rate, c.mode, c.wet);
    // Both instances must get the same changes in this order: the edge preset replaces the whole
    // preset and would wipe out a ducking value set before it. A duckDb of 0 is a real setting,
    // which is why only negative values mean the preset's own.
    for (auto* r : { fast.get(), plain.get() })
    {
        if (c.edge)
            r->preset = edgePreset();
        if (c.duckDb >= 0.0f)
            r->preset.duckDb = c.duckDb;
        r->applyParams();
    }

    const auto input = quarterPeakVoice (c.rate, c.seconds, 7);
    auto a = input, b = input;
    processBothInBlocks (*fast, *plain, a, b, c.blockSize, c.mono);

    double worst = 0.0, wetEnergy = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        // In mono the right buffers are still the input in both copies, so they add nothing to the
        // difference.
        worst = std::max ({ worst, (double) std::abs (a.left[i] - b.left[i]), (double) std::abs (a.right[i] - b.right[i]) });
        wetEnergy += std::abs ((double) b.left[i] - input.left[i]);
    }
    // Puts the largest difference into the test report, so the margin to the limit can be seen
    // even when the test passes.
    RecordProperty ("worstDifference", testing::PrintToString (worst));
    EXPECT_LE (worst, 1.0e-5);
    EXPECT_GT (wetEnergy, 1.0) << "the reverb is audible, so the comparison means something";

    // The running state agrees as well; the modulation phases to the bit.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (fast->latePhase[i], plain->latePhase[i]) << i;
        EXPECT_NEAR (fast->lateDamp[i], plain->lateDamp[i], 1.0e-5f) << i;
        // The class handles the rings in runs of samples, but must leave their write positions
        // where a write per sample would. A wrong position could otherwise show only in the next
        // block.
        EXPECT_EQ (fast->lateLines[i].writeIndex, plain->lateLines[i].writeIndex) << i;
    }
    EXPECT_EQ (fast->preDelayLine.writeIndex, plain->preDelayLine.writeIndex);
    // Starts at stage 1 because stage 0 is read straight out of the pre-delay line and the
    // computation above does not write to its lines.
    for (int s = 1; s < 4; ++s)
        EXPECT_EQ (fast->diffusers[s][0].writeIndex, plain->diffusers[s][0].writeIndex) << s;
    EXPECT_NEAR (fast->inputEnv, plain->inputEnv, 1.0e-6f);
    EXPECT_NEAR (fast->duckDbSmoothed, plain->duckDbSmoothed, 1.0e-4f);
    EXPECT_NEAR (fast->duckGain, plain->duckGain, 1.0e-6f);
    EXPECT_NEAR (fast->wetSmoothed, plain->wetSmoothed, 1.0e-7f);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, VocalReverbAgreement,
    testing::Values (AgreementCase { "HallOneMinute", 48000.0, 1, false, 60.0, 512, false, 0.35f, -1.0f },
                     AgreementCase { "Room", 48000.0, 0, false, 12.0, 480, false, 0.6f, -1.0f },
                     AgreementCase { "PlateMono", 44100.0, 2, false, 12.0, 333, true, 0.8f, -1.0f },
                     AgreementCase { "LushEchoOddBlocks", 96000.0, 3, false, 8.0, 77, false, 1.0f, -1.0f },
                     AgreementCase { "SingleSamples", 48000.0, 1, false, 3.0, 1, false, 0.5f, -1.0f },
                     AgreementCase { "LongBlocks", 48000.0, 2, false, 6.0, 4096, true, 0.5f, -1.0f },
                     AgreementCase { "HeavyDucking", 48000.0, 3, false, 8.0, 256, false, 0.7f, 40.0f },
                     AgreementCase { "NoDucking", 48000.0, 0, false, 6.0, 256, false, 0.7f, 0.0f },
                     AgreementCase { "EdgeDelays", 48000.0, 1, true, 4.0, 512, false, 0.9f, -1.0f },
                     AgreementCase { "EdgeDelaysMono", 44100.0, 3, true, 4.0, 97, true, 0.9f, -1.0f }),
    [] (const testing::TestParamInfo<AgreementCase>& info) { return std::string (info.param.name); });

// The first diffuser stage reads the pre-delay line its own delays behind the pre-delay:
// with the longest pre-delay and every diffuser delay at its ring's end, the line must
// still hold every sample read, in blocks of every size up to the longest.
TEST (VocalReverbReach, TheLongestPreDelayAndDiffuserDelaysMatchTheStraightforwardComputation)
{
    for (const int blockSize : { 4096, 333, 64 })
    {
        auto fast = prepared (48000.0, 1, 0.9f);
        auto plain = prepared (48000.0, 1, 0.9f);
        for (auto* r : { fast.get(), plain.get() })
        {
            // Both times are far longer than the rings, so applyParams cuts them down to the
            // largest values that fit. The assertions below make sure that the test really runs at
            // those limits.
            r->preset.preDelayMs = 1000.0;
            r->preset.diffusionMs = 1.0e4;
            r->applyParams();
        }
        ASSERT_EQ (fast->preDelaySamples, fast->preDelayMax);
        for (int s = 0; s < 4; ++s)
            for (int c = 1; c < 8; ++c)   // channel 0 lies in the first eighth of its stage
                ASSERT_EQ (fast->diffuserDelay[s][c], fast->diffusers[s][c].size() - 1) << s << " " << c;

        const auto input = quarterPeakVoice (48000.0, 3.0, 5);
        auto a = input, b = input;
        processBothInBlocks (*fast, *plain, a, b, blockSize, false);

        double worst = 0.0, wetEnergy = 0.0;
        for (size_t i = 0; i < a.left.size(); ++i)
        {
            worst = std::max ({ worst, (double) std::abs (a.left[i] - b.left[i]), (double) std::abs (a.right[i] - b.right[i]) });
            // Distance of the output from the input. If it stayed small the reverb would be nearly
            // silent, and two silent results would agree without proving anything.
            wetEnergy += std::abs ((double) b.left[i] - input.left[i]);
        }
        EXPECT_LE (worst, 1.0e-5) << blockSize;
        EXPECT_GT (wetEnergy, 1.0) << "the reverb is audible, so the comparison means something";
    }
}

// ---------------------------------------------------------------------------------------
// Block sizes. The network runs stage by stage over runs of samples and takes shortcuts
// on runs of whole groups of eight whose ring spans do not wrap; every sample must still
// get what it gets in any other split of the signal, to the bit, whatever the blocks.

namespace
{
struct BlockCase
{
    const char* name;
    double rate;
    int mode;
    bool edge;   // edgePreset instead of the mode's own
    bool mono;
};

class VocalReverbBlocks : public testing::TestWithParam<BlockCase> {};
} // namespace

TEST_P (VocalReverbBlocks, AnySequenceOfBlockSizesGivesTheSameOutput)
{
    const auto& c = GetParam();
    auto steady = prepared (c.rate, c.mode, 0.7f);
    // Same settings as steady; only the way the signal is cut into blocks differs, so any
    // difference in the output comes from the blocks.
    auto uneven = prepared (c.rate, c.mode, 0.7f);
    for (auto* r : { steady.get(), uneven.get() })
        if (c.edge)
        {
            r->preset = edgePreset();
            r->applyParams();
        }

    const auto input = sungVoice (c.rate, 3.0, 3);
    auto a = input, b = input;
    processInBlocks (*steady, a, 256, c.mono);

    // Sizes below, at and above a group of eight and a run, odd ones, a whole 4096.
    constexpr int sizes[] = { 1, 7, 8, 9, 63, 64, 65, 200, 4096, 3, 511, 1000, 2, 129 };
    size_t start = 0;
    for (int k = 0; start < b.left.size(); ++k)
    {
        // Goes through the sizes in a circle. One round is 6158 samples, 6 more than a multiple of
        // eight, so each new round meets the rings at other positions and the wraps fall into
        // blocks of different sizes.
        const int n = (int) std::min<size_t> ((size_t) sizes[k % std::size (sizes)], b.left.size() - start);
        uneven->process (b.left.data() + start, c.mono ? nullptr : b.right.data() + start, n);
        start += (size_t) n;
    }

    EXPECT_TRUE (bitIdentical (a.left, b.left));
    // In mono the right buffers were not processed, so comparing them would prove nothing.
    if (! c.mono)
    {
        EXPECT_TRUE (bitIdentical (a.right, b.right));
    }
    // The damping state feeds the lines and may hold a difference that has not yet reached the
    // output.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (steady->lateDamp[i], uneven->lateDamp[i]) << i;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, VocalReverbBlocks,
    testing::Values (BlockCase { "Room44k", 44100.0, 0, false, false },
                     BlockCase { "Hall48k", 48000.0, 1, false, false },
                     BlockCase { "PlateMono96k", 96000.0, 2, false, true },
                     BlockCase { "EdgeDelays48k", 48000.0, 3, true, false }),
    [] (const testing::TestParamInfo<BlockCase>& info) { return std::string (info.param.name); });
