// The live voice chain: pitch correction, harmony, voice effects, dynamics, EQ,
// echo, reverbs and the per-block read-outs.
#include <gtest/gtest.h>

#include "dsp/PitchDetector.h"
#include "dsp/VoiceChain.h"
#include "support/AllocCounter.h"
#include "support/SungLine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using vocaldsp::VoiceChain;
using Params = VoiceChain::Params;
using Info = VoiceChain::Info;
constexpr double twoPi = 6.283185307179586476925286766559;

constexpr std::uint16_t cMajor = 0xAB5;
constexpr std::uint16_t onlyC = 0x001;

double midiToHz (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }
double hzToMidi (double hz) { return 12.0 * std::log2 (hz / 440.0) + 69.0; }

VoiceChain::EqBands flatBands() { return Params {}.eqBands; }

// Every stage after the voices transparent: no compressor, de-esser, echo or
// reverb; the gate always open; no correction.
Params quiet()
{
    Params p;
    p.tuneOn = false;
    p.compAmount = 0.0f;
    p.deEssAmount = 0.0f;
    p.reverbMix = 0.0f;
    p.reverbShortMix = 0.0f;
    p.echoMix = 0.0f;
    p.gateThresholdDb = -120.0f;
    return p;
}

// Hard correction: instant retune, no humanize, no vibrato kept, full amount.
Params hardTune (std::uint16_t mask)
{
    auto p = quiet();
    p.tuneOn = true;
    p.tuneMode = 2;
    p.tuneAmount = 100.0f;
    p.retuneMs = 0.0f;
    p.humanize = 0.0f;
    p.vibrato = 0.0f;
    p.flexTune = 0.0f;
    p.noteMask = mask;
    return p;
}

// Every stage in use.
Params everythingOn()
{
    Params p;
    p.tuneAmount = 80.0f;
    p.noteMask = cMajor;
    p.voiceFxMode = 10;
    p.harmonyOn = true;
    p.harmonyMix = 60.0f;
    p.compAmount = 60.0f;
    for (int b = 0; b < 6; ++b)
        p.eqBands[(size_t) b] = vocaldsp::ParametricEq::defaultBand (b);
    p.deEssAmount = 60.0f;
    p.reverbMix = 35.0f;
    p.reverbShortMix = 15.0f;
    p.echoMix = 20.0f;
    p.reverbMode = 1;
    return p;
}

using Note = zorvatest::SungNote;

using zorvatest::sungLine;

std::vector<float> steadyTone (double hz, double rate, double seconds, int harmonics = 10, double amp = 0.2)
{
    return sungLine ({ { hzToMidi (hz), seconds } }, rate, 0.0, harmonics, amp);
}

// A prepared chain and a driver that feeds a signal through it block by block.
struct Rig
{
    std::unique_ptr<VoiceChain> chain = std::make_unique<VoiceChain>();
    double rate;

    explicit Rig (double r = 48000.0, const VoiceChain::EqBands& bands = flatBands()) : rate (r)
    {
        chain->prepare (r, bands);
    }

    // Runs x through the chain in blocks of `block` samples. `change` may alter the
    // parameters before each block (given the block's first sample index).
    std::vector<float> run (const std::vector<float>& x, Params p, int block,
                            std::vector<Info>* infos = nullptr, std::vector<float>* right = nullptr,
                            const std::function<void (Params&, size_t)>& change = {},
                            vocaldsp::SpectrumTap* tap = nullptr)
    {
        std::vector<float> left (x.size());
        if (right != nullptr)
            right->assign (x.size(), 0.0f);
        for (size_t start = 0; start < x.size(); start += (size_t) block)
        {
            const int n = (int) std::min<size_t> ((size_t) block, x.size() - start);
            if (change)
                change (p, start);
            Info info;
            chain->process (x.data() + start, left.data() + start,
                            right != nullptr ? right->data() + start : nullptr, n, p, info, tap);
            if (infos != nullptr)
                infos->push_back (info);
        }
        return left;
    }
};

// Median of the pitch (MIDI) that an independent detector finds in y over output
// samples [from, to): only analyses whose whole frame lies inside count.
double medianMidi (const std::vector<float>& y, double rate, size_t from, size_t to)
{
    vocaldsp::PitchDetector d;
    d.prepare (rate);
    const size_t frame = (size_t) vocaldsp::PitchDetector::frameSize * (size_t) (rate > 60000 ? 2 : 1);
    std::vector<double> found;
    for (size_t i = 0; i < std::min (to, y.size()); ++i)
    {
        d.feed (y[i]);
        if (i >= from + frame && d.hopCounter == 0 && d.decimationCounter == 0 && d.latest.voiced)
            found.push_back (hzToMidi (d.latest.hz));
    }
    if (found.empty())
        return 0.0;
    std::nth_element (found.begin(), found.begin() + (long) found.size() / 2, found.end());
    return found[found.size() / 2];
}

// Power of y[from, to) at one frequency (Goertzel), per sample.
double powerAt (const std::vector<float>& y, double hz, double rate, size_t from, size_t to)
{
    const double c = 2.0 * std::cos (twoPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double s = y[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (double) (to - from);
}

// Largest second difference of y from sample `from` on: small for a smooth voice,
// about the size of the jump at a click.
float largestKink (const std::vector<float>& y, size_t from)
{
    float kink = 0.0f;
    for (size_t i = std::max<size_t> (from, 2); i < y.size(); ++i)
        kink = std::max (kink, std::abs (y[i] - 2.0f * y[i - 1] + y[i - 2]));
    return kink;
}

// Makes the pitch detector report a given result for the next small block: the
// block is too short to complete an analysis, so the chain reads this one.
void injectPitch (VoiceChain& chain, float hz, float confidence = 0.98f)
{
    chain.detector.hopCounter = 0;
    chain.detector.latest = { hz, hz > 0.0f ? confidence : 0.0f, hz > 0.0f };
}

// One short block with an injected pitch; returns the read-outs.
Info blockWithPitch (VoiceChain& chain, float hz, const Params& p, int n = 32)
{
    static std::vector<float> in (4096, 0.0f), out (4096, 0.0f);
    injectPitch (chain, hz);
    Info info;
    chain.process (in.data(), out.data(), nullptr, n, p, info, nullptr);
    return info;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Pitch correction on a sung line.

struct ScaleCase
{
    const char* name;
    std::uint16_t mask;
    std::vector<double> sung;     // held notes, MIDI
    std::vector<double> expected; // where the correction must put them
    float retuneMs, humanize, vibrato;
    double rate;
};

class VoiceChainCorrection : public ::testing::TestWithParam<ScaleCase> {};

TEST_P (VoiceChainCorrection, OffKeyVoiceComesOutOnTheNotesOfTheScale)
{
    const auto& c = GetParam();
    Rig rig (c.rate);
    auto p = hardTune (c.mask);
    p.retuneMs = c.retuneMs;
    p.humanize = c.humanize;
    p.vibrato = c.vibrato;

    const double noteSeconds = 0.9;
    std::vector<Note> line;
    for (double m : c.sung)
        line.push_back ({ m, noteSeconds });
    const auto x = sungLine (line, c.rate);
    const auto y = rig.run (x, p, 256);

    const auto latency = (size_t) rig.chain->voiceShifter.grainLength;
    for (size_t k = 0; k < c.sung.size(); ++k)
    {
        const auto from = (size_t) ((k * noteSeconds + 0.35) * c.rate) + latency;
        const auto to = (size_t) ((k + 1) * noteSeconds * c.rate) + latency;
        const double before = medianMidi (x, c.rate, from - latency, to - latency);
        const double after = medianMidi (y, c.rate, from, to);
        EXPECT_NEAR (before, c.sung[k], 0.05) << c.name << " note " << k << " (input)";
        EXPECT_NEAR (after, c.expected[k], 0.15) << c.name << " note " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Scales, VoiceChainCorrection,
    ::testing::Values (
        // C major: E + 30 c, F# + 60 c (nearer G), B + 80 c (nearer C), D - 35 c.
        ScaleCase { "CMajorHard", cMajor, { 64.3, 66.6, 59.8, 61.65 }, { 64, 67, 60, 62 }, 0.0f, 0.0f, 0.0f, 48000.0 },
        // The natural settings: 40 ms retune, humanize 20, all vibrato kept.
        ScaleCase { "CMajorNatural", cMajor, { 64.3, 66.6, 59.8 }, { 64, 67, 60 }, 40.0f, 20.0f, 100.0f, 48000.0 },
        // An empty mask allows every note.
        ScaleCase { "EmptyMask", 0, { 61.3, 63.7, 57.2 }, { 61, 64, 57 }, 0.0f, 0.0f, 0.0f, 48000.0 },
        // A mask of one pitch class pulls every note to the nearest C.
        ScaleCase { "OnlyC", onlyC, { 64.3, 67.2, 57.5 }, { 60, 72, 60 }, 0.0f, 0.0f, 0.0f, 48000.0 },
        ScaleCase { "CMajor44k", cMajor, { 64.3, 66.6 }, { 64, 67 }, 0.0f, 0.0f, 0.0f, 44100.0 },
        ScaleCase { "CMajor96k", cMajor, { 64.3, 66.6 }, { 64, 67 }, 0.0f, 0.0f, 0.0f, 96000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The target note of one block, for a pitch placed exactly on a MIDI number.
struct TargetCase
{
    const char* name;
    double sungMidi;
    std::uint16_t mask;
    float retuneMs;
    float tuningOffset;
    double target;           // expected info.targetNote
};

class VoiceChainTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P (VoiceChainTarget, NearestAllowedNote)
{
    const auto& c = GetParam();
    Rig rig;
    auto p = hardTune (c.mask);
    p.retuneMs = c.retuneMs;
    p.tuningOffset = c.tuningOffset;
    const auto info = blockWithPitch (*rig.chain, (float) midiToHz (c.sungMidi), p);
    EXPECT_NEAR (info.targetNote, c.target, 1e-4);
    EXPECT_NEAR (info.noteMidi, c.sungMidi, 1e-4);
    if (c.retuneMs < 1.5f)
    {
        // Instant retune: the whole correction in the first block.
        EXPECT_NEAR (info.appliedCents, 100.0 * (c.target - c.sungMidi), 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Notes, VoiceChainTarget,
    ::testing::Values (
        // A exactly between G and B: the lower note wins.
        TargetCase { "TieGoesDown", 69.0, 0x880, 0.0f, 0.0f, 67.0 },
        TargetCase { "TieGoesDownOctaveUp", 81.0, 0x880, 0.0f, 0.0f, 79.0 },
        // With a slower retune a clearly sung note outside the scale is kept.
        TargetCase { "OffScaleNoteKept", 69.0, 0x880, 40.0f, 0.0f, 69.0 },
        TargetCase { "OffScaleNoteNotKeptWhenOff", 69.3, 0x880, 40.0f, 0.0f, 71.0 },
        // The target includes the tuning offset.
        TargetCase { "TuningOffset", 57.0, 0, 0.0f, 0.3f, 57.3 },
        TargetCase { "TuningOffsetNegative", 57.0, cMajor, 0.0f, -0.4f, 56.6 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VoiceChainCorrectionState, CorrectionOffGivesNoCorrection)
{
    struct Case
    {
        const char* name;
        std::function<void (Params&)> set;
    };
    const Case cases[] = {
        { "tuneOn off", [] (Params& p) { p.tuneOn = false; } },
        { "mode Off", [] (Params& p) { p.tuneMode = 3; } },
        { "amount 1", [] (Params& p) { p.tuneAmount = 1.0f; } },
        { "bypass", [] (Params& p) { p.bypass = true; } },
        { "muted", [] (Params& p) { p.muted = true; } },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto p = hardTune (cMajor);
        c.set (p);
        for (int b = 0; b < 5; ++b)
        {
            const auto info = blockWithPitch (*rig.chain, (float) midiToHz (64.3), p);
            EXPECT_EQ (info.appliedCents, 0.0f) << c.name;
            EXPECT_EQ (info.targetNote, 0.0f) << c.name;
            EXPECT_NEAR (info.noteMidi, 64.3, 1e-3) << c.name;
        }
        EXPECT_FALSE (rig.chain->voiceShifter.active) << c.name;
    }
}

TEST (VoiceChainCorrectionState, LostPitchHoldsTheLastCorrectionFor15ms)
{
    Rig rig;
    const auto p = hardTune (cMajor);
    Info info;
    for (int b = 0; b < 10; ++b)
        info = blockWithPitch (*rig.chain, (float) midiToHz (64.3), p);
    const float held = info.appliedCents;
    ASSERT_NEAR (held, -30.0f, 0.05f);

    // Blocks of 32 samples are 0.667 ms: 15 ms cover 23 of them.
    int heldBlocks = 0;
    for (int b = 0; b < 40; ++b)
    {
        info = blockWithPitch (*rig.chain, 0.0f, p);
        EXPECT_EQ (info.targetNote, 0.0f);
        EXPECT_EQ (info.pitchHz, 0.0f);
        if (info.appliedCents != 0.0f)
        {
            EXPECT_EQ (info.appliedCents, held);
            EXPECT_EQ (b, heldBlocks) << "the hold must be one unbroken run";
            ++heldBlocks;
        }
    }
    EXPECT_EQ (heldBlocks, 23);

    // After the hold the lead ratio glides back to 1 (5 ms per-block smoother).
    for (int b = 0; b < 100; ++b)
        blockWithPitch (*rig.chain, 0.0f, p);
    EXPECT_NEAR (rig.chain->smoothedRatio, 1.0f, 1e-4f);
}

// ---------------------------------------------------------------------------------------
// The octave guard.

TEST (VoiceChainOctaveGuard, OctaveSizedJumpsAreHeldForThreeBlocks)
{
    struct Case
    {
        double jumpSemitones;
        int heldBlocks;   // blocks that keep the old pitch
    };
    const Case cases[] = { { 12.0, 3 }, { -12.0, 3 }, { 9.5, 3 }, { 14.5, 3 }, { 7.0, 0 }, { -5.0, 0 }, { 1.5, 0 } };
    for (const auto& c : cases)
    {
        Rig rig;
        const auto p = quiet();
        const float from = 220.0f;
        const auto to = (float) (from * std::pow (2.0, c.jumpSemitones / 12.0));
        for (int b = 0; b < 3; ++b)
            EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, from, p).pitchHz, from);

        for (int b = 0; b < c.heldBlocks; ++b)
            EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, to, p).pitchHz, from) << c.jumpSemitones << " block " << b;
        EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, to, p).pitchHz, to) << c.jumpSemitones;
        EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, to, p).pitchHz, to) << c.jumpSemitones;
    }
}

TEST (VoiceChainOctaveGuard, InterruptedJumpStartsCountingAgain)
{
    Rig rig;
    const auto p = quiet();
    blockWithPitch (*rig.chain, 220.0f, p);
    blockWithPitch (*rig.chain, 440.0f, p);
    blockWithPitch (*rig.chain, 440.0f, p);
    EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, 220.0f, p).pitchHz, 220.0f);
    for (int b = 0; b < 3; ++b)
        EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, 440.0f, p).pitchHz, 220.0f);
    EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, 440.0f, p).pitchHz, 440.0f);

    // Losing the pitch forgets it: the next pitch is taken as it comes.
    EXPECT_EQ (blockWithPitch (*rig.chain, 0.0f, p).pitchHz, 0.0f);
    EXPECT_FLOAT_EQ (blockWithPitch (*rig.chain, 220.0f, p).pitchHz, 220.0f);
}

TEST (VoiceChainOctaveGuard, SmallMovesAreAveragedGeometrically)
{
    Rig rig;
    const auto p = quiet();
    blockWithPitch (*rig.chain, 220.0f, p);
    const auto info = blockWithPitch (*rig.chain, 226.0f, p);   // under a semitone
    EXPECT_NEAR (info.pitchHz, std::sqrt (220.0 * 226.0), 1e-3);
    EXPECT_NEAR (info.noteMidi, hzToMidi (std::sqrt (220.0 * 226.0)), 1e-4);
}

// ---------------------------------------------------------------------------------------
// Harmony.

struct HarmonyCase
{
    const char* name;
    int voice;
    std::uint16_t mask;
    double sung;        // MIDI, in tune
    int harmony;        // expected harmony note
    int other;          // the interval's other choice, -1 when there is none
};

class VoiceChainHarmony : public ::testing::TestWithParam<HarmonyCase> {};

TEST_P (VoiceChainHarmony, IntervalFollowsTheScale)
{
    const auto& c = GetParam();
    Rig rig;
    auto p = hardTune (c.mask);
    p.harmonyOn = true;
    p.harmonyVoice = c.voice;
    p.harmonyMix = 100.0f;

    const double seconds = 1.2;
    const auto x = steadyTone (midiToHz (c.sung), rig.rate, seconds, 10, 0.2);
    std::vector<Info> infos;
    const auto y = rig.run (x, p, 256, &infos);

    EXPECT_EQ (rig.chain->harmonyNote, (int) c.sung);
    const double applied = infos.back().appliedCents;
    EXPECT_NEAR (rig.chain->harmonyRatio, std::pow (2.0, (applied / 100.0 + c.harmony - c.sung) / 12.0), 1e-3);

    if (c.other >= 0)
    {
        // The harmony voice sounds at its note, not at the interval's other choice.
        const auto from = (size_t) (0.5 * rig.rate), to = y.size();
        const double wanted = powerAt (y, midiToHz (c.harmony), rig.rate, from, to);
        const double otherPower = powerAt (y, midiToHz (c.other), rig.rate, from, to);
        EXPECT_GT (wanted, 20.0 * otherPower) << c.name;
        EXPECT_GT (wanted, 1e-4) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Voices, VoiceChainHarmony,
    ::testing::Values (
        // In C major on E the major third G sharp is out of the scale: G is used.
        HarmonyCase { "ThirdUpOnEInCMajor", 0, cMajor, 64, 67, 68 },
        HarmonyCase { "ThirdUpOnCInCMajor", 0, cMajor, 60, 64, 63 },
        HarmonyCase { "ThirdUpEmptyMask", 0, 0, 64, 68, 67 },
        HarmonyCase { "FifthUpOnBInCMajor", 1, cMajor, 59, 65, 66 },
        HarmonyCase { "FifthUpOnCInCMajor", 1, cMajor, 60, 67, 66 },
        HarmonyCase { "ThirdDownOnEInCMajor", 2, cMajor, 64, 60, 61 },
        HarmonyCase { "ThirdDownOnCInCMajor", 2, cMajor, 60, 57, 56 },
        HarmonyCase { "OctaveDown", 3, cMajor, 64, 52, -1 },
        HarmonyCase { "OctaveUp", 4, cMajor, 64, 76, -1 },
        HarmonyCase { "UnknownVoiceIsUnison", 9, cMajor, 64, 64, -1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VoiceChainHarmonyLifecycle, StopsOnlyAfterFadingAndRestartsClean)
{
    Rig rig;
    auto p = hardTune (cMajor);
    p.harmonyOn = true;
    const auto x = steadyTone (midiToHz (64), rig.rate, 0.5);
    rig.run (x, p, 256);
    EXPECT_TRUE (rig.chain->harmonyActive);
    EXPECT_GT (rig.chain->harmonyGain, 0.3f);

    p.harmonyOn = false;
    const auto oneBlock = std::vector<float> (x.begin(), x.begin() + 256);
    rig.run (oneBlock, p, 256);
    EXPECT_TRUE (rig.chain->harmonyActive) << "still fading out";
    EXPECT_EQ (rig.chain->harmonyNote, -1);
    rig.run (x, p, 256);
    EXPECT_FALSE (rig.chain->harmonyActive);
    EXPECT_LT (rig.chain->harmonyGain, 0.0001f);

    // Switched on again the harmony shifter starts from empty rings.
    rig.chain->harmonyShifter.output[0] = 1.0f;
    p.harmonyOn = true;
    rig.run (std::vector<float> (64, 0.0f), p, 64);
    EXPECT_TRUE (rig.chain->harmonyActive);
    EXPECT_EQ (rig.chain->harmonyShifter.output[0], 0.0f);
}

// ---------------------------------------------------------------------------------------
// Paths that leave the voice alone.

TEST (VoiceChainPaths, WithoutCorrectionTheVoiceIsOnlyDelayedByTheGrain)
{
    struct Case
    {
        const char* name;
        std::function<void (Params&)> set;
    };
    const Case cases[] = {
        { "tune off", [] (Params& p) { p.tuneOn = false; } },
        { "tune mode Off", [] (Params& p) { p.tuneOn = true; p.tuneMode = 3; } },
        { "effect without filters", [] (Params& p) { p.voiceFxMode = 2; } },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto p = quiet();
        c.set (p);
        const auto x = sungLine ({ { 62.3, 0.4 }, { 65.6, 0.4 } }, rig.rate);
        std::vector<float> right;
        const auto y = rig.run (x, p, 300, nullptr, &right);
        const auto n = (size_t) rig.chain->voiceShifter.grainLength;
        ASSERT_EQ (n, 720u);
        for (size_t i = 0; i < y.size(); ++i)
        {
            const float expected = i >= n ? x[i - n] : 0.0f;
            ASSERT_NEAR (y[i], expected, 1e-6f) << c.name << " sample " << i;
            ASSERT_EQ (right[i], y[i]) << c.name;
        }
    }
}

TEST (VoiceChainPaths, BypassKeepsOnlyTheGateAndTheMicrophoneGain)
{
    // Everything on, with an EQ that boosts and cuts: bypassed, after the EQ's
    // and the echo's fade-outs, the output is the delayed input times the gain.
    auto bands = flatBands();
    for (int b = 0; b < 6; ++b)
        bands[(size_t) b] = vocaldsp::ParametricEq::defaultBand (b);
    Rig rig (48000.0, bands);
    auto p = everythingOn();
    p.bypass = true;
    p.micGain = 0.7f;
    p.gateThresholdDb = -120.0f;

    const auto x = sungLine ({ { 62.3, 0.8 }, { 65.6, 0.8 } }, rig.rate);
    std::vector<Info> infos;
    std::vector<float> right;
    const auto y = rig.run (x, p, 256, &infos, &right);
    const auto n = (size_t) rig.chain->voiceShifter.grainLength;
    for (size_t i = (size_t) (0.8 * rig.rate); i < y.size(); ++i)
    {
        ASSERT_NEAR (y[i], 0.7f * x[i - n], 1e-5f) << i;
        ASSERT_NEAR (right[i], y[i], 1e-6f) << i;
    }
    for (const auto& info : infos)
    {
        EXPECT_EQ (info.appliedCents, 0.0f);
        EXPECT_EQ (info.compReductionDb, 0.0f);
        EXPECT_EQ (info.deEssReductionDb, 0.0f);
    }
    EXPECT_FALSE (rig.chain->harmonyActive);
    EXPECT_EQ (rig.chain->fxMode, 0);
}

TEST (VoiceChainPaths, PrepareTreatsLowRatesAs48k)
{
    for (double rate : { 8000.0, 0.0, -1.0, std::nan ("") })
    {
        VoiceChain chain;
        chain.prepare (rate, flatBands());
        EXPECT_EQ (chain.sampleRate, 48000.0) << rate;
        EXPECT_EQ (chain.voiceShifter.grainLength, 720) << rate;
        EXPECT_EQ (chain.echoLeft.size(), 72000u) << rate;
    }
    VoiceChain chain;
    chain.prepare (96000.0, flatBands());
    EXPECT_EQ (chain.voiceShifter.grainLength, 1440);
    EXPECT_EQ (chain.echoRight.size(), 144000u);
}

TEST (VoiceChainPaths, InputHighPassIsDesignedByPrepare)
{
    VoiceChain chain;
    EXPECT_FALSE (chain.inputHighPass.active);
    chain.prepare (48000.0, flatBands());
    ASSERT_TRUE (chain.inputHighPass.active);

    // 2nd-order high-pass at 65 Hz, Q 0.707: -3 dB at 65 Hz, -12 dB per octave below.
    const auto& f = chain.inputHighPass;
    const auto gainDb = [&] (double hz) {
        const double w = twoPi * hz / 48000.0;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        const auto h = ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2)
                     / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
        return 20.0 * std::log10 (std::abs (h));
    };
    EXPECT_NEAR (gainDb (65.0), -3.01, 0.05);
    EXPECT_NEAR (gainDb (16.25), -24.1, 0.2);   // two octaves below
    EXPECT_NEAR (gainDb (2000.0), 0.0, 0.02);
    EXPECT_EQ (f.s1, 0.0f);
    EXPECT_EQ (f.s2, 0.0f);
}

TEST (VoiceChainPaths, NothingToProcessReportsWithoutTouchingTheBuffers)
{
    VoiceChain chain;
    std::vector<float> in (64, 0.25f), out (64, -1.0f);
    Info info;
    info.appliedCents = 5.0f;
    chain.process (in.data(), out.data(), nullptr, 0, quiet(), info, nullptr);
    EXPECT_EQ (info.appliedCents, 0.0f);
    EXPECT_EQ (out[0], -1.0f);

    // Before prepare the voice passes through untouched rather than crashing.
    chain.process (in.data(), out.data(), nullptr, 64, everythingOn(), info, nullptr);
    EXPECT_EQ (out, in);
}

// ---------------------------------------------------------------------------------------
// Voice effects.

TEST (VoiceChainEffects, PitchEffectsShiftTheVoice)
{
    struct Case
    {
        int mode;
        double semitones;
    };
    for (const auto& c : { Case { 6, 3.5 }, Case { 7, 7.0 }, Case { 8, -3.0 }, Case { 10, -5.0 } })
    {
        Rig rig;
        auto p = quiet();
        p.voiceFxMode = c.mode;
        const auto x = steadyTone (220.0, rig.rate, 1.0, 10, 0.2);
        const auto y = rig.run (x, p, 256);
        if (c.mode == 10)   // Monster's filters and growl blur the pitch; check the shifter instead
            EXPECT_NEAR (rig.chain->voiceShifter.ratio, std::pow (2.0, c.semitones / 12.0), 1e-4);
        else
            EXPECT_NEAR (medianMidi (y, rig.rate, y.size() / 2, y.size()), hzToMidi (220.0) + c.semitones, 0.15)
                << "mode " << c.mode;
        EXPECT_TRUE (rig.chain->voiceShifter.active);
    }
}

TEST (VoiceChainEffects, FilterChangeLoadsTheNewDesignOnce)
{
    Rig rig;
    auto p = quiet();
    p.voiceFxMode = 4;
    const auto x = steadyTone (220.0, rig.rate, 0.3);
    rig.run (x, p, 256);
    EXPECT_EQ (rig.chain->fxMode, 4);

    p.voiceFxMode = 10;
    rig.run (x, p, 256);
    ASSERT_EQ (rig.chain->fxMode, 10);

    // Monster's high-pass: 80 Hz, Q 0.707.
    const double c = std::tan (3.14159265358979323846 * 80.0 / 48000.0);
    const double norm = 1.0 / (1.0 + c / 0.707 + c * c);
    EXPECT_NEAR (rig.chain->fxHighPass.b0, norm, 1e-6);
    EXPECT_NEAR (rig.chain->fxHighPass.a2, norm * (1.0 - c / 0.707 + c * c), 1e-6);

    // Staying on the effect never loads the coefficients again.
    const float marker = rig.chain->fxHighPass.b0 * 1.00001f;
    rig.chain->fxHighPass.b0 = marker;
    rig.run (x, p, 256);
    EXPECT_EQ (rig.chain->fxHighPass.b0, marker);

    // Leaving the filtered effects fades them out and unloads them.
    p.voiceFxMode = 0;
    rig.run (x, p, 256);
    EXPECT_EQ (rig.chain->fxMode, 0);
}

TEST (VoiceChainEffects, RemixTurnsMarkSmoothingOff)
{
    Rig rig;
    auto p = quiet();
    p.retuneMs = 40.0f;
    blockWithPitch (*rig.chain, 220.0f, p);
    EXPECT_TRUE (rig.chain->voiceShifter.smoothMarks);
    p.voiceFxMode = 5;
    blockWithPitch (*rig.chain, 220.0f, p);
    EXPECT_FALSE (rig.chain->voiceShifter.smoothMarks);
    p.voiceFxMode = 0;
    p.retuneMs = 2.0f;
    blockWithPitch (*rig.chain, 220.0f, p);
    EXPECT_FALSE (rig.chain->voiceShifter.smoothMarks);
}

// ---------------------------------------------------------------------------------------
// Switching never clicks: the largest sample-to-sample step while a setting is
// switched back and forth stays within that of the two settings held steady.

struct SwitchCase
{
    const char* name;
    std::function<void (Params&)> off;
    std::function<void (Params&)> on;
};

class VoiceChainSwitching : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (VoiceChainSwitching, SwitchingDoesNotClick)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    // A soft, off-key voice (three harmonics) so that a jump would stand out.
    // The rest lets echo and reverb tails ring on their own.
    const auto x = sungLine ({ { 64.35, 1.0 }, { 0.0, 0.4 }, { 66.6, 0.8 } }, rate, 0.1, 3, 0.25);
    const auto settle = (size_t) (0.3 * rate);

    auto base = hardTune (cMajor);
    base.retuneMs = 20.0f;
    base.tuneOn = false;
    auto a = base, b = base;
    c.off (a);
    c.on (b);

    const float steadyA = largestKink (Rig().run (x, a, 256), settle);
    const float steadyB = largestKink (Rig().run (x, b, 256), settle);

    Rig rig;
    const auto toggled = rig.run (x, a, 256, nullptr, nullptr, [&] (Params& p, size_t start) {
        p = ((start / 7200) % 2 == 0) ? a : b;   // every 150 ms
    });
    const float switching = largestKink (toggled, settle);
    EXPECT_LE (switching, 1.1f * std::max (steadyA, steadyB) + 0.0005f)
        << c.name << ": steady " << steadyA << " / " << steadyB;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, VoiceChainSwitching,
    ::testing::Values (
        SwitchCase { "Correction", [] (Params& p) { p.tuneOn = false; }, [] (Params& p) { p.tuneOn = true; } },
        SwitchCase { "NaturalCorrection",
                     [] (Params& p) { p.tuneAmount = 80.0f; p.retuneMs = 40.0f; p.humanize = 20.0f; p.vibrato = 100.0f; },
                     [] (Params& p) { p.tuneAmount = 80.0f; p.retuneMs = 40.0f; p.humanize = 20.0f; p.vibrato = 100.0f; p.tuneOn = true; } },
        SwitchCase { "Harmony", [] (Params& p) { p.harmonyOn = false; }, [] (Params& p) { p.harmonyOn = true; } },
        SwitchCase { "Chipmunk", [] (Params& p) { p.voiceFxMode = 0; }, [] (Params& p) { p.voiceFxMode = 7; } },
        SwitchCase { "Lofi", [] (Params& p) { p.voiceFxMode = 0; }, [] (Params& p) { p.voiceFxMode = 4; } },
        SwitchCase { "MegaphoneToMonster", [] (Params& p) { p.voiceFxMode = 9; }, [] (Params& p) { p.voiceFxMode = 10; } },
        SwitchCase { "Compressor", [] (Params& p) { p.compAmount = 0.0f; }, [] (Params& p) { p.compAmount = 90.0f; p.compThresholdDb = -30.0f; } },
        SwitchCase { "Echo", [] (Params& p) { p.echoMix = 60.0f; p.echoOn = false; }, [] (Params& p) { p.echoMix = 60.0f; p.echoOn = true; } },
        SwitchCase { "Reverb", [] (Params& p) { p.reverbMix = 80.0f; p.reverbOn = false; }, [] (Params& p) { p.reverbMix = 80.0f; p.reverbOn = true; } },
        SwitchCase { "BypassEverything",
                     [] (Params& p) { p = everythingOn(); p.echoMix = 60.0f; },
                     [] (Params& p) { p = everythingOn(); p.echoMix = 60.0f; p.bypass = true; } },
        SwitchCase { "BypassEq",
                     [] (Params& p) { for (int b = 0; b < 6; ++b) p.eqBands[(size_t) b] = vocaldsp::ParametricEq::defaultBand (b); },
                     [] (Params& p) { for (int b = 0; b < 6; ++b) p.eqBands[(size_t) b] = vocaldsp::ParametricEq::defaultBand (b); p.bypass = true; } },
        SwitchCase { "BypassEcho", [] (Params& p) { p.echoMix = 60.0f; }, [] (Params& p) { p.echoMix = 60.0f; p.bypass = true; } },
        SwitchCase { "BypassHarmony", [] (Params& p) { p.harmonyOn = true; }, [] (Params& p) { p.harmonyOn = true; p.bypass = true; } }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------
// Echo.

TEST (VoiceChainEcho, PingPongsWithCrossFeedback)
{
    Rig rig;
    auto p = quiet();
    p.echoMix = 50.0f;
    std::vector<float> x ((size_t) (1.2 * rig.rate), 0.0f);
    x[1000] = 0.5f;
    std::vector<float> right;
    const auto left = rig.run (x, p, 512, nullptr, &right);

    const size_t at = 1000 + 720;   // the impulse, after the lead voice's delay
    const size_t l = (size_t) (0.32 * rig.rate), r = (size_t) (0.35 * rig.rate);
    const float g = 0.42f * 0.5f;
    EXPECT_NEAR (left[at], 0.5f, 1e-6f);
    EXPECT_NEAR (right[at], 0.5f, 1e-6f);
    EXPECT_NEAR (left[at + l], g * 0.5f, 1e-6f);
    EXPECT_NEAR (right[at + r], g * 0.5f, 1e-6f);
    // Each side's echo feeds the other line: right 350 + left 320 ms, and so on.
    EXPECT_NEAR (left[at + l + r], g * 0.36f * 0.5f, 1e-6f);
    EXPECT_NEAR (right[at + r + l], g * 0.36f * 0.5f, 1e-6f);
    // Nothing in between.
    for (size_t i = at + 1; i < at + l; ++i)
        ASSERT_EQ (left[i], 0.0f) << i;
}

TEST (VoiceChainEcho, PlateAndLushEchoBringTheirOwnEcho)
{
    // An echo of a reverb mode equals the plain echo at the same amount.
    struct Case
    {
        int reverbMode;
        float reverbMix;
        float sameAsEchoMix;   // 0: no echo at all
    };
    const Case cases[] = { { 3, 35.0f, 35.0f * 0.55f }, { 2, 40.0f, 40.0f * 0.25f }, { 1, 35.0f, 0.0f }, { 0, 35.0f, 0.0f } };
    const auto x = sungLine ({ { 62.0, 0.3 } }, 48000.0);
    std::vector<float> burst (x);
    burst.resize ((size_t) (1.0 * 48000.0), 0.0f);

    for (const auto& c : cases)
    {
        auto p = quiet();
        p.reverbMode = c.reverbMode;
        p.reverbMix = c.reverbMix;
        p.echoMix = 0.0f;
        auto same = p;
        same.echoMix = c.sameAsEchoMix;
        same.echoOn = c.sameAsEchoMix > 0.0f;

        const auto y = Rig().run (burst, p, 256);
        const auto reference = Rig().run (burst, same, 256);
        double worst = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            worst = std::max (worst, (double) std::abs (y[i] - reference[i]));
        EXPECT_LT (worst, 1e-5) << "reverb mode " << c.reverbMode;
    }
}

TEST (VoiceChainEcho, SwitchedOnAgainItEchoesNoOldSound)
{
    Rig rig;
    auto p = quiet();
    p.echoMix = 50.0f;
    std::vector<float> x ((size_t) (0.3 * rig.rate), 0.0f);
    std::fill (x.begin() + 2000, x.begin() + 6000, 0.5f);
    rig.run (x, p, 256);

    // Echo off long enough to go quiet, then on again over silence.
    p.echoOn = false;
    rig.run (std::vector<float> ((size_t) rig.rate, 0.0f), p, 256);
    p.echoOn = true;
    const auto y = rig.run (std::vector<float> ((size_t) rig.rate, 0.0f), p, 256);
    for (float v : y)
        ASSERT_EQ (v, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Read-outs and the spectrum tap.

TEST (VoiceChainInfo, ReadOutsFollowTheSignalAndTheSettings)
{
    const double rate = 48000.0;
    const auto tone = steadyTone (220.0, rate, 0.6, 10, 0.5);
    const std::vector<float> silence ((size_t) (2.0 * rate), 0.0f);

    {   // Sung pitch, with the compressor, the reverbs' ducking and the gate.
        Rig rig;
        auto p = everythingOn();
        p.voiceFxMode = 0;
        p.tuneOn = false;
        p.compThresholdDb = -30.0f;
        std::vector<Info> infos;
        rig.run (tone, p, 512, &infos);
        const auto& last = infos.back();
        EXPECT_NEAR (last.pitchHz, 220.0f, 0.5f);
        EXPECT_NEAR (last.noteMidi, 57.0f, 0.03f);
        EXPECT_EQ (last.appliedCents, 0.0f);
        EXPECT_EQ (last.targetNote, 0.0f);
        EXPECT_EQ (last.gateLevel, rig.chain->gate.gateGain);
        EXPECT_GT (last.gateLevel, 0.99f);
        EXPECT_GT (last.compReductionDb, 3.0f);
        EXPECT_EQ (last.compReductionDb, rig.chain->compressor.compGrDb);
        EXPECT_GT (last.reverbDuckDb, 3.0f);
        EXPECT_EQ (last.reverbDuckDb, std::max (rig.chain->shortReverb.duckDbSmoothed,
                                                rig.chain->modeReverb.duckDbSmoothed));

        infos.clear();
        rig.run (silence, p, 512, &infos);
        EXPECT_EQ (infos.back().pitchHz, 0.0f);
        EXPECT_EQ (infos.back().noteMidi, 0.0f);
        EXPECT_NEAR (infos.back().gateLevel, 0.01f, 0.002f);   // closed at the -40 dB range
        EXPECT_LT (infos.back().reverbDuckDb, infos.front().reverbDuckDb);
    }
    {   // The compressor switched off or bypassed reports no reduction.
        for (const auto& set : { std::function<void (Params&)> ([] (Params& p) { p.compAmount = 1.0f; }),
                                 std::function<void (Params&)> ([] (Params& p) { p.bypass = true; }) })
        {
            Rig rig;
            auto p = everythingOn();
            p.compThresholdDb = -30.0f;
            set (p);
            std::vector<Info> infos;
            rig.run (tone, p, 512, &infos);
            for (const auto& info : infos)
                EXPECT_EQ (info.compReductionDb, 0.0f);
        }
    }
    {   // Correction: the applied cents and the target with the tuning offset.
        Rig rig;
        auto p = hardTune (0);
        p.tuningOffset = 0.25f;
        std::vector<Info> infos;
        rig.run (tone, p, 512, &infos);
        EXPECT_NEAR (infos.back().targetNote, 57.25f, 1e-4f);
        EXPECT_NEAR (infos.back().appliedCents, 25.0f, 1.0f);
    }
}

TEST (VoiceChainInfo, DeEsserReportsItsLargestReduction)
{
    // Hiss with a little low voice: the high part dominates.
    std::vector<float> x ((size_t) (0.5 * 48000.0));
    std::uint32_t seed = 7;
    for (size_t i = 0; i < x.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.3f * ((float) (seed >> 8) / 16777216.0f - 0.5f) + 0.05f * (float) std::sin (twoPi * 150.0 * (double) i / 48000.0);
    }
    struct Case
    {
        float amount;
        bool bypass;
        bool reduces;
    };
    for (const auto& c : { Case { 100.0f, false, true }, Case { 0.0f, false, false }, Case { 100.0f, true, false } })
    {
        Rig rig;
        auto p = quiet();
        p.deEssAmount = c.amount;
        p.bypass = c.bypass;
        std::vector<Info> infos;
        rig.run (x, p, 512, &infos);
        float largest = 0.0f;
        for (const auto& info : infos)
            largest = std::max (largest, info.deEssReductionDb);
        if (c.reduces)
        {
            EXPECT_GT (largest, 3.0f);
            EXPECT_LE (largest, 14.0f);
            EXPECT_EQ (infos.back().deEssReductionDb, rig.chain->deEsser.deEssPeakDb);
        }
        else
            EXPECT_EQ (largest, 0.0f) << c.amount << " " << c.bypass;
    }
}

TEST (VoiceChainInfo, SpectrumTapHoldsTheVoiceAfterTheEq)
{
    Rig rig;
    auto p = quiet();
    p.eqBands[2] = { vocaldsp::ParametricEq::bell, 800.0f, 9.0f, 1.0f, true };
    p.deEssAmount = 100.0f;   // after the tap: what the tap holds is before it
    // A voice with hiss, so that the de-esser after the tap has work to do.
    auto x = sungLine ({ { 62.0, 0.5 } }, rig.rate, 0.1, 10, 0.3);
    std::uint32_t seed = 3;
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v += 0.08f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
    }

    auto tap = std::make_unique<vocaldsp::SpectrumTap>();
    tap->writePosition = 4000;
    std::vector<float> out (x.size());
    Rig plain;
    auto noDeEss = p;
    noDeEss.deEssAmount = 0.0f;
    const auto reference = plain.run (x, noDeEss, 1000);

    size_t written = 0;
    for (size_t start = 0; start < x.size(); start += 1000)
    {
        const int n = (int) std::min<size_t> (1000, x.size() - start);
        Info info;
        rig.chain->process (x.data() + start, out.data() + start, nullptr, n, p, info, tap.get());
        written += (size_t) n;
        ASSERT_EQ (tap->writePosition.load(), (int) ((4000 + written) % 4096));
    }
    // The newest 4096 samples sit behind the write position, oldest first.
    for (int d = 0; d < 4096; ++d)
    {
        const auto slot = (size_t) ((tap->writePosition.load() + d) % 4096);
        ASSERT_EQ (tap->ring[slot], reference[x.size() - 4096 + (size_t) d]) << d;
    }
    // The de-esser did act on the output itself.
    EXPECT_NE (out, reference);

    // A block longer than the ring leaves its newest samples.
    std::vector<float> longIn (5000, 0.1f), longOut (5000);
    Info info;
    tap->writePosition = 10;
    rig.chain->process (longIn.data(), longOut.data(), nullptr, 5000, p, info, tap.get());
    EXPECT_EQ (tap->writePosition.load(), (10 + 5000) % 4096);
}

// ---------------------------------------------------------------------------------------
// Real-time safety.

TEST (VoiceChainRealTime, ProcessNeverAllocates)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        Rig rig (rate);
        auto tap = std::make_unique<vocaldsp::SpectrumTap>();
        auto x = sungLine ({ { 60.3, 0.7 }, { 64.6, 0.7 }, { 0.0, 0.3 }, { 67.2, 0.7 } }, rate);
        std::vector<float> left (x.size()), right (x.size());
        const int sizes[] = { 1, 7, 64, 128, 255, 256, 480, 512, 1024, 4096, 33, 3000, 2 };

        zorvatest::AllocCounter allocations;
        auto p = everythingOn();
        size_t start = 0;
        for (int block = 0; start < x.size(); ++block)
        {
            const int n = (int) std::min<size_t> ((size_t) sizes[block % 13], x.size() - start);
            // Move every switch around while running.
            p.reverbMode = block % 4;
            p.voiceFxMode = (block / 3) % 11;
            p.harmonyOn = (block / 5) % 2 == 0;
            p.harmonyVoice = block % 5;
            p.bypass = block % 17 == 16;
            p.echoOn = (block / 7) % 2 == 0;
            rig.chain->pendingModulationSamples = block % 9 == 0 ? 1000 : 0;
            Info info;
            // The owner's input filter first, as the live and offline paths run it.
            rig.chain->runInputHighPass (x.data() + start, n);
            rig.chain->process (x.data() + start, left.data() + start, block % 2 ? right.data() + start : nullptr,
                                n, p, info, tap.get());
            start += (size_t) n;
        }
        EXPECT_EQ (allocations.count(), 0) << rate;
    }
}

TEST (VoiceChainRealTime, PendingModulationAdvancesBothReverbsOnce)
{
    Rig moved, reference;
    auto p = everythingOn();
    moved.chain->pendingModulationSamples = 12345;
    const std::vector<float> block (64, 0.0f);
    moved.run (block, p, 64);
    EXPECT_EQ (moved.chain->pendingModulationSamples, 0);

    reference.chain->shortReverb.advanceModulation (12345);
    reference.chain->modeReverb.mode = 1;
    reference.chain->modeReverb.advanceModulation (12345);
    reference.run (block, p, 64);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (moved.chain->shortReverb.latePhase[i], reference.chain->shortReverb.latePhase[i]);
        EXPECT_EQ (moved.chain->modeReverb.latePhase[i], reference.chain->modeReverb.latePhase[i]);
    }
}
