// Feedback suppressor: growing and steady tones get notches of the right depth and
// width, deepen in steps and are released after a quiet minute; the sung voice, the
// music reference and the ring-out test leave the notches alone; fixed notches are
// handed over safely; the switch fades; process never allocates.
#include <gtest/gtest.h>

#include "dsp/FeedbackSuppressor.h"
#include "support/AllocCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using vocaldsp::FeedbackSuppressor;
using Notch = FeedbackSuppressor::Notch;
using Notches = std::array<Notch, FeedbackSuppressor::numSlots>;
using FixedSet = std::array<Notch, FeedbackSuppressor::numFixed>;

constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int hop = FeedbackSuppressor::hopSize;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

double amplitudeOfDb (double db) { return std::pow (10.0, db / 20.0); }

// One sample of a signal, by sample index. May keep state: it is called in order.
using Signal = std::function<float (std::int64_t)>;

Signal silence() { return [] (std::int64_t) { return 0.0f; }; }

Signal sine (double rate, double hz, double db)
{
    const double a = amplitudeOfDb (db);
    return [=] (std::int64_t n) { return (float) (a * std::sin (twoPi * hz * (double) n / rate)); };
}

// A sine that starts at startDb and grows by dbPerHop every 1024 samples, up to capDb.
Signal growingSine (double rate, double hz, double startDb, double dbPerHop, double capDb = -6.0)
{
    return [=] (std::int64_t n) {
        const double db = std::min (startDb + dbPerHop * (double) n / hop, capDb);
        return (float) (amplitudeOfDb (db) * std::sin (twoPi * hz * (double) n / rate));
    };
}

// Deterministic white noise, uniform, with the given rms in dB.
Signal noise (double db, std::uint32_t seed = 1)
{
    const double a = amplitudeOfDb (db) * std::sqrt (3.0);
    return [a, state = seed * 2654435761u + 1u] (std::int64_t) mutable {
        state = state * 1664525u + 1013904223u;
        return (float) (a * ((double) (state >> 8) / 8388608.0 - 1.0));
    };
}

Signal sum (std::vector<Signal> parts)
{
    return [parts] (std::int64_t n) {
        float x = 0.0f;
        for (auto& p : parts)
            x += p (n);
        return x;
    };
}

// A sung voice: harmonics up to the top of the band, falling at 6 dB per octave, 5.5 Hz
// vibrato of 0.35 semitones, notes of 0.5 s gliding into each other, phrases of eight
// notes (4 s) ending in a breath, and a little breath noise. Each phrase starts on its
// first note. pitchAt gives the sung pitch, as the pitch detector reports it.
struct SungVoice
{
    double rate;
    double phase = 0.0;
    std::uint32_t state = 12345u;

    double pitchAt (std::int64_t n) const
    {
        static const double melody[] = { 57, 60, 62, 64, 62, 60, 59, 57, 55, 57, 60, 64, 67, 65, 64, 62 };
        const double t = (double) n / rate;
        const int note = (int) (t / 0.5);
        const double into = t - note * 0.5;
        const double from = melody[(note + 15) % 16], to = melody[note % 16];
        const double glide = note % 8 == 0 ? 1.0 : std::min (1.0, into / 0.08);
        const double midi = from + (to - from) * glide * glide * (3.0 - 2.0 * glide)
                            + 0.35 * std::min (1.0, into / 0.3) * std::sin (twoPi * 5.5 * t);
        return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
    }

    float operator() (std::int64_t n)
    {
        const double hz = pitchAt (n);
        phase = std::fmod (phase + twoPi * hz / rate, twoPi);
        double tone = 0.0;
        for (int h = 1; hz * h < 0.45 * rate; ++h)
            tone += std::sin (h * phase) / h;
        const double intoPhrase = std::fmod ((double) n / rate, 4.0);
        double envelope = std::min (1.0, intoPhrase / 0.15);
        if (intoPhrase > 3.4)
            envelope *= std::max (0.0, (3.6 - intoPhrase) / 0.2);
        state = state * 1664525u + 1013904223u;
        const double breath = ((double) (state >> 8) / 16777216.0 - 0.5) * 0.002;
        return (float) (0.1 * envelope * tone + breath);
    }
};

// A suppressor fed block by block, with the sample clock of its input.
struct Rig
{
    explicit Rig (double prepareRate = 48000.0, bool enable = true)
    {
        fs.enabled = enable;
        fs.prepare (prepareRate);
    }

    // Runs n samples of mic (and of the music reference, when given) in one block.
    // Returns the input; the output is in `out`.
    const std::vector<float>& run (int n, const Signal& mic, const Signal& reference = {})
    {
        in.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = mic (clock + i);
        if (reference)
        {
            music.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
                music[(size_t) i] = reference (clock + i);
            fs.feedReference (music.data(), n);
        }
        out = in;
        fs.process (out.data(), n);
        clock += n;
        return in;
    }

    // The signal with its time starting at the current clock.
    Signal startingNow (const Signal& s) const
    {
        return [s, t0 = clock] (std::int64_t n) { return s (n - t0); };
    }

    // Lets a steady signal fill the analysis ring, then clears the peak tracks, as if
    // the signal had always been there: a tone switched on in silence looks like growth.
    void fillWith (const Signal& mic, const Signal& reference = {})
    {
        for (int h = 0; h < 4; ++h)
            run (hop, mic, reference);
        fs.resetAdaptive = true;
    }

    // Runs whole hops (one analysis each) until stop() is true or maxHops have run;
    // returns the number of hops run.
    int runUntil (int maxHops, const Signal& mic, const std::function<bool()>& stop, const Signal& reference = {})
    {
        for (int h = 1; h <= maxHops; ++h)
        {
            run (hop, mic, reference);
            if (stop())
                return h;
        }
        return maxHops;
    }

    void runSeconds (double seconds, const Signal& mic, const Signal& reference = {})
    {
        const auto total = (std::int64_t) std::llround (seconds * rateOfClock);
        for (std::int64_t done = 0; done < total; done += hop)
            run ((int) std::min<std::int64_t> (hop, total - done), mic, reference);
    }

    Notches notches (int* activeCount = nullptr) const
    {
        Notches n;
        const int count = fs.snapshot (n);
        if (activeCount != nullptr)
            *activeCount = count;
        return n;
    }

    int activeNotches() const
    {
        int count = 0;
        notches (&count);
        return count;
    }

    void handOver (const FixedSet& fixed)
    {
        const juce::SpinLock::ScopedLockType lock (fs.pendingLock);
        fs.pendingFixed = fixed;
        fs.pendingFixedReady = true;
    }

    FeedbackSuppressor fs;
    double rateOfClock = 48000.0;
    std::int64_t clock = 0;
    std::vector<float> in, out, music;
    juce::ScopedNoDenormals noDenormals;
};

Notch fixedNotch (float hz, float depthDb, float widthOct = 0.1f, bool active = true)
{
    return { hz, depthDb, widthOct, true, active };
}

// Four records for the hand-over; the ones not given are empty.
FixedSet fixedSet (Notch a = {}, Notch b = {}, Notch c = {}, Notch d = {})
{
    return { a, b, c, d };
}

// Level of the output relative to the input over the last n samples, in dB.
double gainDb (const std::vector<float>& in, const std::vector<float>& out, size_t n)
{
    double si = 0.0, so = 0.0;
    for (size_t i = in.size() - std::min (n, in.size()); i < in.size(); ++i)
    {
        si += (double) in[i] * in[i];
        so += (double) out[i] * out[i];
    }
    return 10.0 * std::log10 (so / si);
}
} // namespace

// ---------------------------------------------------------------------------------------
// The published table.

TEST (FeedbackSuppressorTable, IsEmptyWhenBuiltAndAfterEveryPrepare)
{
    auto expectEmpty = [] (const FeedbackSuppressor& fs, const std::string& when) {
        Notches n;
        EXPECT_EQ (fs.snapshot (n), 0) << when;
        for (int i = 0; i < FeedbackSuppressor::numSlots; ++i)
        {
            EXPECT_EQ (n[(size_t) i].hz, 0.0f) << when << ", slot " << i;
            EXPECT_EQ (n[(size_t) i].depthDb, 0.0f) << when << ", slot " << i;
            EXPECT_EQ (n[(size_t) i].widthOct, 0.1f) << when << ", slot " << i;
            EXPECT_EQ (n[(size_t) i].fixed, i < 4) << when << ", slot " << i;
            EXPECT_FALSE (n[(size_t) i].active) << when << ", slot " << i;
        }
    };

    FeedbackSuppressor built;
    expectEmpty (built, "built");

    Rig rig;
    expectEmpty (rig.fs, "prepared");

    // Fill it: one fixed notch and one adaptive notch from a howl.
    rig.handOver (fixedSet (fixedNotch (3000.0f, -9.0f), {}, {}, {}));
    rig.runUntil (60, growingSine (48000.0, 1000.0, -90.0, 5.0), [&] { return rig.fs.detectionCount.load() > 0; });
    ASSERT_EQ (rig.activeNotches(), 2);

    // A new hand-over waits while the rate changes; prepare must keep it.
    rig.handOver (fixedSet (fixedNotch (2000.0f, -6.0f), {}, {}, {}));
    rig.fs.prepare (44100.0);
    expectEmpty (rig.fs, "prepared again");
    EXPECT_TRUE (rig.fs.pendingFixedReady);
    EXPECT_EQ (rig.fs.detectionCount.load(), 1) << "prepare keeps the detection outputs";

    rig.run (0, silence());
    const auto n = rig.notches();
    EXPECT_TRUE (n[0].active);
    EXPECT_EQ (n[0].hz, 2000.0f);
}

// ---------------------------------------------------------------------------------------
// Growth: a tone that grows in silence is notched on its first detection, with a depth
// that follows how fast it grows.

struct GrowthCase
{
    double prepareRate;   // what prepare is given
    double signalRate;    // the rate it works at
    double dbPerHop;      // growth of the tone per 1024 samples
    float depthDb;        // depth of the first notch
};

class FeedbackSuppressorGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P (FeedbackSuppressorGrowth, NotchesTheFirstDetection)
{
    const auto& c = GetParam();
    Rig rig (c.prepareRate);
    const double startDb = -90.0;
    const int hops = rig.runUntil (200, growingSine (c.signalRate, 1000.0, startDb, c.dbPerHop),
                                   [&] { return rig.fs.detectionCount.load() > 0; });
    ASSERT_EQ (rig.fs.detectionCount.load(), 1);
    EXPECT_TRUE (rig.fs.detectionFlag.load());

    // Found while still weak: a peak reads -60 dB or more, about two hops behind the
    // newest samples; waiting for persistence would take at least five more hops.
    const double levelNow = startDb + c.dbPerHop * hops;
    EXPECT_LT (levelNow, -60.0 + 3.5 * c.dbPerHop) << "detected after " << hops << " hops";

    int active = 0;
    const auto n = rig.notches (&active);
    ASSERT_EQ (active, 1);
    const auto& notch = n[4];
    EXPECT_TRUE (notch.active);
    EXPECT_FALSE (notch.fixed);
    EXPECT_EQ (notch.depthDb, c.depthDb);
    EXPECT_FLOAT_EQ (notch.widthOct, 0.1f);
    EXPECT_EQ (notch.hz, rig.fs.lastDetectionHz.load());
    const double binHz = c.signalRate / 4096.0;
    EXPECT_NEAR (notch.hz, 1000.0, 0.1 * binHz) << "the interpolated frequency, not the bin's";
}

INSTANTIATE_TEST_SUITE_P (FeedbackSuppressor, FeedbackSuppressorGrowth,
                          testing::Values (GrowthCase { 48000.0, 48000.0, 5.0, -12.0f },    // severity 2
                                           GrowthCase { 48000.0, 48000.0, 3.5, -9.0f },     // severity 1
                                           GrowthCase { 48000.0, 48000.0, 2.5, -6.0f },     // severity 0
                                           GrowthCase { 44100.0, 44100.0, 5.0, -12.0f },
                                           GrowthCase { 96000.0, 96000.0, 5.0, -12.0f },
                                           GrowthCase { 0.0, 48000.0, 5.0, -12.0f },        // no rate: 48 kHz
                                           GrowthCase { -1.0, 48000.0, 5.0, -12.0f },
                                           GrowthCase { 8000.0, 48000.0, 5.0, -12.0f },
                                           GrowthCase { (double) notANumber, 48000.0, 5.0, -12.0f }));

// A howl on a notch that is already there deepens it by 3 dB more for each step of
// severity, and narrows it; a fixed notch keeps its frequency.
struct DeepenCase
{
    double dbPerHop;
    float depthDb;
};

class FeedbackSuppressorDeepen : public testing::TestWithParam<DeepenCase> {};

TEST_P (FeedbackSuppressorDeepen, ByTheSeverityOfTheGrowth)
{
    const auto& c = GetParam();
    Rig rig;
    rig.handOver (fixedSet (fixedNotch (1000.0f, -3.0f)));
    rig.runUntil (200, growingSine (48000.0, 1000.0, -90.0, c.dbPerHop), [&] { return rig.fs.detectionCount.load() > 0; });
    ASSERT_EQ (rig.fs.detectionCount.load(), 1);
    int active = 0;
    const auto n = rig.notches (&active);
    EXPECT_EQ (active, 1) << "no new notch";
    EXPECT_EQ (n[0].depthDb, c.depthDb);
    EXPECT_FLOAT_EQ (n[0].widthOct, 0.085f);
    EXPECT_EQ (n[0].hz, 1000.0f);
}

INSTANTIATE_TEST_SUITE_P (FeedbackSuppressor, FeedbackSuppressorDeepen,
                          testing::Values (DeepenCase { 5.0, -12.0f }, DeepenCase { 3.5, -9.0f }, DeepenCase { 2.5, -6.0f }));

// ---------------------------------------------------------------------------------------
// Persistence: a steady prominent tone is notched after P matched analyses, then
// deepened by 3 dB and narrowed by 0.85 at each later detection, down to -18 dB and
// 0.05 octave.

struct PersistenceCase
{
    float sensitivity;
    int firstDetectionHop;   // the number of analyses that must match
};

class FeedbackSuppressorPersistence : public testing::TestWithParam<PersistenceCase> {};

TEST_P (FeedbackSuppressorPersistence, DetectsAfterTheMatchCountAndDeepensInSteps)
{
    const auto& c = GetParam();
    Rig rig;
    rig.fs.sensitivity = c.sensitivity;
    const auto tone = sum ({ sine (48000.0, 1000.0, -20.0), noise (-90.0) });

    struct Step
    {
        float depthDb, widthOct;
    };
    const Step steps[] = { { -6.0f, 0.1f }, { -9.0f, 0.085f }, { -12.0f, 0.07225f }, { -15.0f, 0.0614125f },
                           { -18.0f, 0.0522006f }, { -18.0f, 0.05f }, { -18.0f, 0.05f } };

    // The next analysis is the first that matches the tone.
    rig.fillWith (tone);
    ASSERT_EQ (rig.fs.detectionCount.load(), 0);

    int hopNow = 0, lastDetectionHop = 0;
    float firstHz = 0.0f;
    for (int k = 0; k < (int) std::size (steps); ++k)
    {
        const int before = rig.fs.detectionCount.load();
        const int took = rig.runUntil (200, tone, [&] { return rig.fs.detectionCount.load() > before; });
        hopNow += took;
        ASSERT_EQ (rig.fs.detectionCount.load(), before + 1) << "detection " << k + 1;
        if (k == 0)
            EXPECT_EQ (hopNow, c.firstDetectionHop);
        else
            EXPECT_GE (hopNow - lastDetectionHop, 3) << "detection " << k + 1;
        lastDetectionHop = hopNow;

        int active = 0;
        const auto n = rig.notches (&active);
        ASSERT_EQ (active, 1) << "detection " << k + 1 << " deepens the same notch";
        ASSERT_TRUE (n[4].active);
        EXPECT_FLOAT_EQ (n[4].depthDb, steps[k].depthDb) << "detection " << k + 1;
        EXPECT_NEAR (n[4].widthOct, steps[k].widthOct, 1e-6f) << "detection " << k + 1;
        if (k == 0)
            firstHz = n[4].hz;
        EXPECT_NEAR (n[4].hz, firstHz, 0.05f * 48000.0f / 4096.0f);
    }

    // Behind the deepest notch the tone is 18 dB down.
    rig.runSeconds (0.2, tone);
    EXPECT_NEAR (gainDb (rig.in, rig.out, 512), -18.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P (FeedbackSuppressor, FeedbackSuppressorPersistence,
                          testing::Values (PersistenceCase { 0.5f, 5 }, PersistenceCase { 0.25f, 6 },
                                           PersistenceCase { 0.75f, 4 }));

// ---------------------------------------------------------------------------------------
// What must not be notched: the sung voice and the music from the speakers.

TEST (FeedbackSuppressorVoice, SungVoiceIsNotNotchedARingInItIs)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        Rig rig (rate);
        rig.rateOfClock = rate;
        SungVoice voice { rate };
        // From 13 s on a ring at 2650 Hz builds up within 50 ms and stays.
        const Signal ring = sine (rate, 2650.0, -30.0);
        const Signal mic = [&] (std::int64_t n) {
            const double rise = std::clamp (((double) n / rate - 13.0) / 0.05, 0.0, 1.0);
            return voice (n) + (float) (rise * ring (n));
        };
        auto sing = [&] (double seconds) {
            while (rig.clock < (std::int64_t) (seconds * rate))
            {
                rig.fs.voiceDetected = true;
                rig.fs.voiceHz = (float) voice.pitchAt (rig.clock);
                rig.run (hop, mic);
            }
        };

        sing (12.0);
        EXPECT_EQ (rig.fs.detectionCount.load(), 0) << rate << " Hz, last at " << rig.fs.lastDetectionHz.load();
        EXPECT_EQ (rig.activeNotches(), 0) << rate << " Hz";

        // The ring is found while the singing goes on, and only the ring.
        sing (17.0);
        int active = 0;
        const auto n = rig.notches (&active);
        EXPECT_GE (active, 1) << rate << " Hz";
        for (const auto& notch : n)
        {
            if (notch.active)
            {
                EXPECT_NEAR (notch.hz, 2650.0f, 10.0f) << rate << " Hz";
            }
        }
    }
}

// A steady pure tone at or near a harmonic of the sung pitch.
struct PitchHintCase
{
    const char* name;
    bool voiceDetected;
    float voiceHz;
    double toneHz;
    bool notched;
};

class FeedbackSuppressorPitchHint : public testing::TestWithParam<PitchHintCase> {};

TEST_P (FeedbackSuppressorPitchHint, SparesHarmonicsOfTheSungPitch)
{
    const auto& c = GetParam();
    Rig rig;
    rig.fs.voiceDetected = c.voiceDetected;
    rig.fs.voiceHz = c.voiceHz;
    const Signal tone = sum ({ sine (48000.0, c.toneHz, -20.0), noise (-90.0) });
    rig.fillWith (tone);
    rig.runSeconds (2.0, tone);
    EXPECT_EQ (rig.activeNotches() > 0, c.notched) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    FeedbackSuppressor, FeedbackSuppressorPitchHint,
    testing::Values (PitchHintCase { "third harmonic", true, 440.0f, 1320.0, false },
                     PitchHintCase { "15 cents above it", true, 440.0f, 1320.0 * std::pow (2.0, 15.0 / 1200.0), false },
                     PitchHintCase { "40 cents above it", true, 440.0f, 1320.0 * std::pow (2.0, 40.0 / 1200.0), true },
                     PitchHintCase { "fundamental", true, 440.0f, 440.0, false },
                     PitchHintCase { "no pitch", false, 440.0f, 1320.0, true },
                     PitchHintCase { "pitch of 50 Hz or less", true, 44.0f, 1320.0, true }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

// Steady partials, equal in level, without a pitch hint.
struct PartialsCase
{
    std::vector<double> hz;
    bool notched;
};

class FeedbackSuppressorPartials : public testing::TestWithParam<PartialsCase> {};

TEST_P (FeedbackSuppressorPartials, HarmonicPeaksAreNotFeedback)
{
    const auto& c = GetParam();
    std::vector<Signal> parts { noise (-90.0) };
    for (double hz : c.hz)
        parts.push_back (sine (48000.0, hz, -26.0));
    Rig rig;
    rig.fillWith (sum (parts));
    rig.runSeconds (3.0, sum (parts));
    EXPECT_EQ (rig.activeNotches() > 0, c.notched);
}

INSTANTIATE_TEST_SUITE_P (FeedbackSuppressor, FeedbackSuppressorPartials,
                          testing::Values (PartialsCase { { 300.0, 600.0, 900.0 }, false },
                                           PartialsCase { { 250.0, 500.0, 750.0, 1000.0 }, false },
                                           PartialsCase { { 900.0 }, true },
                                           PartialsCase { { 710.0, 1130.0 }, true }));

// Music from the speakers reaches the microphone 5 ms late and 6 dB down; the chunk
// path feeds the same music to the suppressor as its reference.
struct MusicCase
{
    const char* name;
    bool growing;
    bool reference;
    bool notched;
};

class FeedbackSuppressorMusic : public testing::TestWithParam<MusicCase> {};

TEST_P (FeedbackSuppressorMusic, MusicInTheReferenceIsNotNotched)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    auto chord = [&] (double db) {
        std::vector<Signal> notes;
        for (double hz : { 440.0, 554.37, 659.26 })
            notes.push_back (c.growing ? growingSine (rate, hz, db - 60.0, 5.0, db) : sine (rate, hz, db));
        return sum (notes);
    };
    const Signal music = chord (-14.0);
    const Signal heard = chord (-20.0);
    const int delay = 240;
    const Signal mic = [&, quiet = noise (-90.0)] (std::int64_t n) mutable {
        return (n >= delay ? heard (n - delay) : 0.0f) + quiet (n);
    };

    Rig rig;
    const Signal reference = c.reference ? music : Signal {};
    if (! c.growing)
        rig.fillWith (mic, reference);
    rig.runSeconds (4.0, mic, reference);
    EXPECT_EQ (rig.activeNotches() > 0, c.notched) << c.name;
    if (! c.notched)
    {
        EXPECT_EQ (rig.fs.detectionCount.load(), 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (FeedbackSuppressor, FeedbackSuppressorMusic,
                          testing::Values (MusicCase { "steady chord, reference", false, true, false },
                                           MusicCase { "steady chord, no reference", false, false, true },
                                           MusicCase { "swelling chord, reference", true, true, false },
                                           MusicCase { "swelling chord, no reference", true, false, true }),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (FeedbackSuppressorMusic, StaleReferenceIsNotConsulted)
{
    // The music stops reaching the suppressor (speaker mode off) while a tone goes on:
    // after 4096 samples without a reference the tone is judged on its own.
    Rig rig;
    const Signal tone = sum ({ sine (48000.0, 660.0, -20.0), noise (-90.0) });
    rig.runSeconds (2.0, tone, sine (48000.0, 660.0, -14.0));
    ASSERT_EQ (rig.activeNotches(), 0);
    rig.runSeconds (2.0, tone);
    EXPECT_EQ (rig.activeNotches(), 1);
}

// ---------------------------------------------------------------------------------------
// Ring-out test mode: detections are reported, notches are left alone.

TEST (FeedbackSuppressorHowlTest, ReportsDetectionsAndChangesNoNotch)
{
    // Without notches the output stays the input, sample for sample.
    {
        Rig rig;
        rig.fs.howlTest = true;
        bool identical = true;
        for (int h = 0; h < 40; ++h)
        {
            rig.run (hop, growingSine (48000.0, 1000.0, -90.0, 5.0));
            identical = identical && rig.in == rig.out;
        }
        EXPECT_TRUE (identical);
        EXPECT_TRUE (rig.fs.detectionFlag.exchange (false));
        EXPECT_GE (rig.fs.detectionCount.load(), 1);
        EXPECT_NEAR (rig.fs.lastDetectionHz.load(), 1000.0f, 1.0f);
        EXPECT_EQ (rig.activeNotches(), 0);
    }

    // A fixed notch on the howling frequency is not deepened either (it would be outside
    // the test).
    for (bool howlTest : { true, false })
    {
        Rig rig;
        rig.fs.howlTest = howlTest;
        rig.handOver (fixedSet (fixedNotch (1000.0f, -6.0f), {}, {}, {}));
        rig.runSeconds (1.0, growingSine (48000.0, 1000.0, -90.0, 5.0));
        ASSERT_GE (rig.fs.detectionCount.load(), 1);
        int active = 0;
        const auto n = rig.notches (&active);
        if (howlTest)
        {
            EXPECT_EQ (active, 1);
            EXPECT_EQ (n[0].depthDb, -6.0f);
            EXPECT_EQ (n[0].widthOct, 0.1f);
        }
        else
        {
            EXPECT_LT (n[0].depthDb, -6.0f) << "control: outside the test the fixed notch deepens";
            EXPECT_EQ (n[0].hz, 1000.0f) << "a fixed notch keeps its frequency";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Placement and release of the adaptive notches.

TEST (FeedbackSuppressorPlacement, NinthHowlReplacesTheShallowestNotch)
{
    Rig rig;
    // Eight howls one after another; the fourth grows slowly and gets only -6 dB.
    const double hz[] = { 500.0, 620.0, 770.0, 950.0, 1180.0, 1460.0, 1810.0, 2240.0, 2780.0 };
    for (int k = 0; k < 9; ++k)
    {
        const int before = rig.fs.detectionCount.load();
        const double growth = k == 3 ? 2.5 : 5.0;
        rig.runUntil (100, rig.startingNow (growingSine (48000.0, hz[k], -90.0, growth)),
                      [&] { return rig.fs.detectionCount.load() > before; });
        ASSERT_EQ (rig.fs.detectionCount.load(), before + 1) << "howl " << k + 1;
        for (int h = 0; h < 10; ++h)
            rig.run (hop, noise (-90.0));   // the howl is gone; its peak track dies away
        ASSERT_EQ (rig.fs.detectionCount.load(), before + 1) << "howl " << k + 1;
    }

    int active = 0;
    const auto n = rig.notches (&active);
    EXPECT_EQ (active, 8);
    for (int k = 0; k < 8; ++k)
    {
        const auto& slot = n[(size_t) (4 + k)];
        const double expectedHz = k == 3 ? hz[8] : hz[k];
        EXPECT_TRUE (slot.active) << "slot " << 4 + k;
        EXPECT_NEAR (slot.hz, expectedHz, 2.0) << "slot " << 4 + k;
        EXPECT_EQ (slot.depthDb, -12.0f) << "slot " << 4 + k;
    }
}

TEST (FeedbackSuppressorRelease, AdaptiveNotchRelaxesAfterAMinuteFixedNotchStays)
{
    Rig rig;
    rig.handOver (fixedSet ({}, fixedNotch (3000.0f, -9.0f), {}, {}));
    const Signal tone = sum ({ sine (48000.0, 1000.0, -20.0), noise (-90.0) });
    rig.runUntil (400, tone, [&] { return rig.notches()[4].depthDb == -18.0f; });
    ASSERT_EQ (rig.notches()[4].depthDb, -18.0f);

    // The tone stops; the quiet begins at the last detection.
    const Signal quiet = noise (-90.0);
    const int detections = rig.fs.detectionCount.load();
    std::int64_t lastDetection = rig.fs.getSampleCount();
    for (int h = 0; h < 20; ++h)
    {
        rig.run (hop, quiet);
        if (rig.fs.detectionCount.load() != detections)
            FAIL() << "no detection after the tone stops";
    }

    auto runTo = [&] (double secondsAfterLastDetection) {
        const auto target = lastDetection + (std::int64_t) (secondsAfterLastDetection * 48000.0);
        while (rig.fs.getSampleCount() + hop <= target)
            rig.run (hop, quiet);
    };

    runTo (60.0);
    EXPECT_EQ (rig.notches()[4].depthDb, -18.0f) << "held for a minute";
    runTo (60.0 + 45.0);
    EXPECT_NEAR (rig.notches()[4].depthDb, -9.0f, 0.05f) << "0.2 dB per second";
    EXPECT_TRUE (rig.notches()[4].active);
    runTo (60.0 + 89.0);
    EXPECT_TRUE (rig.notches()[4].active);
    runTo (60.0 + 91.0);
    int active = 0;
    const auto n = rig.notches (&active);
    EXPECT_FALSE (n[4].active);
    EXPECT_EQ (n[4].depthDb, 0.0f);
    EXPECT_EQ (active, 1);
    EXPECT_TRUE (n[1].active) << "fixed notches are never released";
    EXPECT_EQ (n[1].depthDb, -9.0f);

    // The released filter has faded out: a tone there passes untouched.
    rig.runSeconds (0.1, sine (48000.0, 1000.0, -40.0));
    EXPECT_NEAR (gainDb (rig.in, rig.out, 1024), 0.0, 0.05);
}

TEST (FeedbackSuppressorReset, ClearsAdaptiveNotchesAndTracksKeepsFixed)
{
    Rig rig;
    rig.handOver (fixedSet ({}, {}, fixedNotch (3000.0f, -9.0f), {}));
    rig.runUntil (60, growingSine (48000.0, 1000.0, -90.0, 5.0), [&] { return rig.fs.detectionCount.load() > 0; });
    ASSERT_EQ (rig.activeNotches(), 2);

    rig.fs.resetAdaptive = true;
    rig.run (0, silence());   // an empty block takes the request
    EXPECT_FALSE (rig.fs.resetAdaptive.load());
    int active = 0;
    const auto n = rig.notches (&active);
    EXPECT_EQ (active, 1);
    EXPECT_TRUE (n[2].active);
    EXPECT_FALSE (n[4].active);
    EXPECT_EQ (n[4].depthDb, 0.0f);

    // The tracks went too: a steady tone needs its full count of matches again.
    const auto tone = sum ({ sine (48000.0, 1500.0, -20.0), noise (-90.0) });
    rig.runUntil (4, tone, [] { return false; });
    rig.fs.resetAdaptive = true;
    const int hops = rig.runUntil (50, tone, [&] { return rig.activeNotches() > 1; });
    EXPECT_EQ (hops, 5);
}

// ---------------------------------------------------------------------------------------
// Fixed notches handed over by the processor.

struct FixedCase
{
    const char* name;
    Notch given;
    bool active;
    float hz, depthDb, widthOct;
};

class FeedbackSuppressorFixed : public testing::TestWithParam<FixedCase> {};

TEST_P (FeedbackSuppressorFixed, AreCheckedAndLimited)
{
    const auto& c = GetParam();
    Rig rig;
    rig.handOver (fixedSet (c.given, {}, {}, {}));
    rig.run (64, silence());
    EXPECT_FALSE (rig.fs.pendingFixedReady);
    int active = 0;
    const auto n = rig.notches (&active);
    EXPECT_EQ (active, c.active ? 1 : 0) << c.name;
    EXPECT_EQ (n[0].active, c.active) << c.name;
    EXPECT_TRUE (n[0].fixed) << c.name;
    EXPECT_EQ (n[0].hz, c.hz) << c.name;
    EXPECT_EQ (n[0].depthDb, c.depthDb) << c.name;
    EXPECT_EQ (n[0].widthOct, c.widthOct) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    FeedbackSuppressor, FeedbackSuppressorFixed,
    testing::Values (FixedCase { "in range", fixedNotch (1000.0f, -9.0f, 0.08f), true, 1000.0f, -9.0f, 0.08f },
                     FixedCase { "too deep, too wide", fixedNotch (1000.0f, -30.0f, 0.3f), true, 1000.0f, -18.0f, 0.1f },
                     FixedCase { "too narrow", fixedNotch (1000.0f, -6.0f, 0.02f), true, 1000.0f, -6.0f, 0.05f },
                     FixedCase { "no frequency", fixedNotch (0.0f, -6.0f), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "negative frequency", fixedNotch (-50.0f, -6.0f), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "no depth", fixedNotch (1000.0f, 0.0f), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "boost", fixedNotch (1000.0f, 6.0f), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "not active", fixedNotch (1000.0f, -6.0f, 0.1f, false), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "frequency not a number", fixedNotch (notANumber, -6.0f), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "infinite frequency", fixedNotch (infinite, -6.0f), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "depth not a number", fixedNotch (1000.0f, notANumber), false, 0.0f, 0.0f, 0.1f },
                     FixedCase { "width not a number", fixedNotch (1000.0f, -6.0f, notANumber), true, 1000.0f, -6.0f, 0.1f }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

struct AttenuationCase
{
    double hz;
    double gainDb;
    double tolerance;
};

class FeedbackSuppressorFixedFilter : public testing::TestWithParam<AttenuationCase> {};

TEST_P (FeedbackSuppressorFixedFilter, CutsByItsDepthAtTheCentreOnly)
{
    const auto& c = GetParam();
    Rig rig;
    rig.fs.howlTest = true;   // the steady test tone must not move the notches
    rig.handOver (fixedSet (fixedNotch (1000.0f, -12.0f), {}, fixedNotch (2500.0f, -6.0f, 0.05f), {}));
    rig.runSeconds (0.5, sine (48000.0, c.hz, -20.0));
    EXPECT_NEAR (gainDb (rig.in, rig.out, 4800), c.gainDb, c.tolerance) << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (FeedbackSuppressor, FeedbackSuppressorFixedFilter,
                          testing::Values (AttenuationCase { 1000.0, -12.0, 0.05 }, AttenuationCase { 2500.0, -6.0, 0.05 },
                                           AttenuationCase { 1600.0, 0.0, 0.3 }, AttenuationCase { 300.0, 0.0, 0.1 },
                                           AttenuationCase { 8000.0, 0.0, 0.1 }));

TEST (FeedbackSuppressorFixedHandOver, BusyLockDefersAndLaterEntriesReplace)
{
    Rig rig;
    rig.handOver (fixedSet (fixedNotch (1000.0f, -9.0f), fixedNotch (2000.0f, -6.0f), {}, {}));
    {
        // The message thread is in the middle of a copy: the audio thread must not wait.
        const juce::SpinLock::ScopedLockType busy (rig.fs.pendingLock);
        rig.run (hop, silence());
        EXPECT_EQ (rig.activeNotches(), 0);
        EXPECT_TRUE (rig.fs.pendingFixedReady);
    }
    rig.run (hop, silence());
    EXPECT_EQ (rig.activeNotches(), 2);

    // Clearing: four empty records. The old frequency stays while the filter fades out.
    rig.handOver (fixedSet());
    rig.run (hop, silence());
    int active = 0;
    const auto n = rig.notches (&active);
    EXPECT_EQ (active, 0);
    EXPECT_EQ (n[0].hz, 1000.0f);
    EXPECT_EQ (n[0].depthDb, 0.0f);

    rig.fs.howlTest = true;
    rig.runSeconds (0.2, sine (48000.0, 1000.0, -20.0));
    EXPECT_NEAR (gainDb (rig.in, rig.out, 1024), 0.0, 0.02) << "the cleared notch no longer cuts";
}

// ---------------------------------------------------------------------------------------
// The switch.

TEST (FeedbackSuppressorSwitch, OffFromTheStartPassesEverythingAndCountsNothing)
{
    Rig rig (48000.0, false);
    rig.handOver (fixedSet (fixedNotch (1000.0f, -18.0f), {}, {}, {}));
    bool identical = true;
    for (int h = 0; h < 60; ++h)
    {
        rig.run (hop, growingSine (48000.0, 1000.0, -90.0, 5.0));
        identical = identical && rig.in == rig.out;
    }
    EXPECT_TRUE (identical);
    EXPECT_EQ (rig.fs.getSampleCount(), 0);
    EXPECT_EQ (rig.fs.detectionCount.load(), 0) << "no analysis while off";
    EXPECT_EQ (rig.activeNotches(), 1) << "fixed notches are still taken";
}

TEST (FeedbackSuppressorSwitch, FadesLinearlyOverTwentyMilliseconds)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        // Two suppressors with a deep notch on a steady tone; one is switched off. While
        // it fades its output moves linearly from the notched to the dry signal.
        Rig on (rate), off (rate);
        on.rateOfClock = off.rateOfClock = rate;
        for (auto* r : { &on, &off })
        {
            r->fs.howlTest = true;
            r->handOver (fixedSet (fixedNotch (1000.0f, -18.0f), {}, {}, {}));
            r->runSeconds (0.3, sine (rate, 1000.0, -6.0));
        }
        ASSERT_EQ (on.out, off.out);

        off.fs.enabled = false;
        const int fadeLength = (int) std::lround (0.02 * rate);
        const int n = fadeLength + 200;
        on.run (n, sine (rate, 1000.0, -6.0));
        off.run (n, sine (rate, 1000.0, -6.0));
        const std::int64_t countAfterFade = off.fs.getSampleCount();
        for (int i = 0; i < n; ++i)
        {
            const double share = std::max (0.0, 1.0 - (i + 1) / (double) fadeLength);
            const double expected = off.in[(size_t) i] + (on.out[(size_t) i] - off.in[(size_t) i]) * share;
            ASSERT_NEAR (off.out[(size_t) i], expected, 2e-5) << rate << " Hz, sample " << i;
        }
        for (int i = fadeLength + 2; i < n; ++i)
            ASSERT_EQ (off.out[(size_t) i], off.in[(size_t) i]) << rate << " Hz, sample " << i;

        off.run (hop, sine (rate, 1000.0, -6.0));
        EXPECT_EQ (off.in, off.out);
        EXPECT_EQ (off.fs.getSampleCount(), countAfterFade) << "nothing moves once faded out";

        // Back on: the notch fades in over the same time, without a jump at the start.
        off.fs.enabled = true;
        off.run (fadeLength, sine (rate, 1000.0, -6.0));
        for (int i = 0; i < fadeLength; ++i)
            ASSERT_LE (std::abs (off.out[(size_t) i] - off.in[(size_t) i]), 1.1 * (i + 1) / fadeLength)
                << rate << " Hz, sample " << i;
        off.run ((int) (0.1 * rate), sine (rate, 1000.0, -6.0));
        EXPECT_NEAR (gainDb (off.in, off.out, 2048), -18.0, 0.1);
    }
}

// ---------------------------------------------------------------------------------------
// Robustness and real-time safety.

TEST (FeedbackSuppressorBlocks, BlockSizeDoesNotChangeTheResult)
{
    const auto mic = [] {
        SungVoice voice { 48000.0 };
        return sum ({ [voice] (std::int64_t n) mutable { return voice (n); },
                      growingSine (48000.0, 2200.0, -80.0, 2.0, -20.0), sine (48000.0, 1300.0, -30.0) });
    };
    Rig whole, pieces;
    const Signal a = mic(), b = mic();
    std::vector<float> outWhole, outPieces;
    const int sizes[] = { 1, 7, 160, 333, 1024, 2048, 31, 4000 };
    for (int i = 0; whole.clock < 48000 * 4; ++i)
    {
        whole.run (hop, a);
        outWhole.insert (outWhole.end(), whole.out.begin(), whole.out.end());
    }
    for (int i = 0; pieces.clock < whole.clock; ++i)
    {
        pieces.run ((int) std::min<std::int64_t> (sizes[i % 8], whole.clock - pieces.clock), b);
        outPieces.insert (outPieces.end(), pieces.out.begin(), pieces.out.end());
    }
    ASSERT_GT (whole.fs.detectionCount.load(), 0);
    EXPECT_EQ (whole.fs.detectionCount.load(), pieces.fs.detectionCount.load());
    EXPECT_TRUE (outWhole == outPieces);
    const auto nw = whole.notches(), np = pieces.notches();
    for (int i = 0; i < FeedbackSuppressor::numSlots; ++i)
    {
        EXPECT_EQ (nw[(size_t) i].hz, np[(size_t) i].hz);
        EXPECT_EQ (nw[(size_t) i].depthDb, np[(size_t) i].depthDb);
    }
}

TEST (FeedbackSuppressorRobustness, BadInputDoesNotBreakIt)
{
    // Before prepare: nothing to filter with, the block passes.
    {
        FeedbackSuppressor fs;
        fs.enabled = true;
        std::vector<float> x (256, 0.25f);
        fs.process (x.data(), (int) x.size());
        fs.feedReference (x.data(), (int) x.size());
        EXPECT_EQ (x, std::vector<float> (256, 0.25f));
    }

    Rig rig;
    rig.fs.process (nullptr, 512);
    rig.fs.process (rig.out.data(), -5);
    rig.fs.feedReference (nullptr, 100);
    EXPECT_EQ (rig.fs.getSampleCount(), 0);

    // Sensitivity out of its range or not a number.
    for (float s : { notANumber, -3.0f, 7.0f })
    {
        rig.fs.sensitivity = s;
        rig.runSeconds (0.2, sum ({ sine (48000.0, 700.0, -20.0), noise (-90.0) }));
    }
    rig.fs.sensitivity = 0.5f;

    // A sample that is not a number passes through the notches once and is gone.
    rig.fs.howlTest = true;
    rig.handOver (fixedSet (fixedNotch (1000.0f, -12.0f), {}, {}, {}));
    rig.runSeconds (0.2, sine (48000.0, 500.0, -20.0));
    rig.run (hop, [] (std::int64_t n) { return n % 300 == 0 ? notANumber : 0.1f; });
    rig.runSeconds (1.0, sine (48000.0, 500.0, -20.0));
    bool finite = true;
    for (float v : rig.out)
        finite = finite && std::isfinite (v);
    EXPECT_TRUE (finite);
    EXPECT_NEAR (gainDb (rig.in, rig.out, 4800), 0.0, 0.5);
}

TEST (FeedbackSuppressorRealTime, ProcessNeverAllocates)
{
    Rig rig;
    rig.fs.sensitivity = 0.8f;
    SungVoice voice { 48000.0 };
    const Signal mic = sum ({ [&] (std::int64_t n) { return voice (n); }, growingSine (48000.0, 2200.0, -80.0, 3.0, -20.0),
                              sine (48000.0, 1300.0, -30.0), sine (48000.0, 5100.0, -35.0) });
    const Signal music = sum ({ sine (48000.0, 330.0, -20.0), sine (48000.0, 415.0, -22.0) });
    std::vector<float> micBlock (480), musicBlock (480);
    std::int64_t n = 0;

    zorvatest::AllocCounter allocations;
    for (int b = 0; b < 600; ++b)
    {
        for (size_t i = 0; i < micBlock.size(); ++i, ++n)
        {
            micBlock[i] = mic (n);
            musicBlock[i] = music (n);
        }
        if (b == 100)
            rig.handOver (fixedSet (fixedNotch (1000.0f, -9.0f), {}, {}, {}));
        if (b == 300)
            rig.fs.resetAdaptive = true;
        if (b == 450)
            rig.fs.enabled = false;
        if (b == 500)
            rig.fs.enabled = true;
        rig.fs.voiceDetected = b % 3 != 0;
        rig.fs.voiceHz = (float) voice.pitchAt (n);
        rig.fs.feedReference (musicBlock.data(), (int) musicBlock.size());
        rig.fs.process (micBlock.data(), (int) micBlock.size());
    }
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_GT (rig.fs.detectionCount.load(), 0) << "the run went through detections";
}
