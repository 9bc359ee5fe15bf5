// The voice extras: the take's choices read from its chain var, region sends in samples,
// the post stage (exciter, doubler, echo and reverb sends) and the harmony voice.
#include "takes/render/VoiceExtras.h"
#include "../../support/AllocCounter.h"
#include "../../support/SungLine.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;
constexpr std::uint16_t cMajor = (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11);

juce::var chainOf (const char* json) { return juce::JSON::parse (juce::String (json)); }

// Runs a Post over left/right in blocks of `block` from absolute sample `from`.
void runPost (voiceextras::Post& post, std::vector<float>& left, std::vector<float>& right, long long from, int block = 480)
{
    for (long long p = from; p < (long long) left.size(); p += block)
    {
        const int n = (int) std::min<long long> (block, (long long) left.size() - p);
        post.process (left.data() + p, right.data() + p, n, p);
    }
}
} // namespace

TEST (VoiceExtras, SettingsFromTheChainAreClampedAndFinite)
{
    const struct
    {
        const char* json;
        float doubler, exciter;
        int harmony;
        float mix;
    } cases[] = {
        { "null", 0, 0, 0, 50 },
        { "[1, 2]", 0, 0, 0, 50 },
        { "{}", 0, 0, 0, 50 },
        { R"({"X_DOUBLER": 30, "X_EXCITER": 12.5, "X_HARMONY": 4, "X_HARMONY_MIX": 70})", 30, 12.5f, 4, 70 },
        { R"({"X_HARMONY": 7, "X_HARMONY_MIX": 120})", 0, 0, 5, 100 },
        { R"({"X_HARMONY": 2.7})", 0, 0, 2, 50 },
        // Clamped before the integer conversion: these must not overflow it.
        { R"({"X_HARMONY": 1e300})", 0, 0, 5, 50 },
        { R"({"X_HARMONY": -1e300})", 0, 0, 0, 50 },
        { R"({"X_HARMONY": 9007199254740993})", 0, 0, 5, 50 },
        // Not a finite number: missing.
        { R"({"X_HARMONY": 1e999, "X_HARMONY_MIX": 1e999, "X_DOUBLER": -1e999})", 0, 0, 0, 50 },
        { R"({"X_DOUBLER": "50", "X_EXCITER": [1], "X_HARMONY_MIX": {}})", 0, 0, 0, 50 },
        { R"({"X_DOUBLER": 250, "X_EXCITER": -5, "X_HARMONY_MIX": -1})", 100, 0, 0, 0 },
        { R"({"X_DOUBLER": true, "X_HARMONY": true})", 1, 0, 1, 50 },
    };
    for (const auto& c : cases)
    {
        const auto s = voiceextras::Settings::fromChain (chainOf (c.json));
        EXPECT_FLOAT_EQ (s.doubler, c.doubler) << c.json;
        EXPECT_FLOAT_EQ (s.exciter, c.exciter) << c.json;
        EXPECT_EQ (s.harmony, c.harmony) << c.json;
        EXPECT_FLOAT_EQ (s.harmonyMix, c.mix) << c.json;
    }
    auto withNaN = chainOf ("{}");
    withNaN.getDynamicObject()->setProperty ("X_HARMONY_MIX", std::numeric_limits<double>::quiet_NaN());
    withNaN.getDynamicObject()->setProperty ("X_HARMONY", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ (voiceextras::Settings::fromChain (withNaN).harmonyMix, 50.0f);
    EXPECT_EQ (voiceextras::Settings::fromChain (withNaN).harmony, 0);
}

TEST (VoiceExtras, SendsKeepTheRegionOrderAndSkipRegionsWithoutSends)
{
    TakeEdit edit;
    edit.setRegion ({ 5.0, 5.5, 0.0f, 0.0f, 0.0f, 25.0f });
    edit.setRegion ({ 3.0, 4.0, -3.0f, 2.0f, 0.0f, 0.0f });   // level only: no send
    edit.setRegion ({ 1.00001, 2.0, 0.0f, 0.0f, 50.0f, 0.0f });
    edit.setRegion ({ 7.0, 8.25, 0.0f, 0.0f, 100.0f, 10.0f });
    ASSERT_EQ (edit.regions.size(), 4u);

    const auto sends = voiceextras::sendsOf (edit, 44100.0);
    const std::vector<voiceextras::Send> expected {
        { std::llround (1.00001 * 44100.0), 88200, 0.5f, 0.0f },
        { 220500, 242550, 0.0f, 0.25f },
        { 308700, 363825, 1.0f, 0.1f },
    };
    EXPECT_EQ (sends, expected);

    // A hand-edited end far beyond any take stays a valid (huge) sample position.
    TakeEdit far;
    far.setRegion ({ 1.0, 1.0e300, 0.0f, 0.0f, 20.0f, 0.0f });
    const auto farSends = voiceextras::sendsOf (far, rate);
    ASSERT_EQ (farSends.size(), 1u);
    EXPECT_EQ (farSends[0].start, 48000);
    EXPECT_GT (farSends[0].end, 1'000'000'000'000'000LL);

    TakeEdit levelsOnly;
    levelsOnly.setRegion ({ 1.0, 2.0, 6.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_TRUE (voiceextras::sendsOf (levelsOnly, rate).empty());
    EXPECT_TRUE (voiceextras::sendsOf (TakeEdit(), rate).empty());
}

TEST (VoiceExtras, APostWithNothingOnLeavesBlocksUnchanged)
{
    voiceextras::Post post;
    post.prepare (rate, voiceextras::Settings::fromChain ({}), {}, 12345);
    EXPECT_FALSE (post.isActive());
    auto left = zorvatest::sungLine ({ { 60, 0.3 }, { 64, 0.3 } }, rate);
    auto right = left;
    std::reverse (right.begin(), right.end());
    const auto left0 = left, right0 = right;
    runPost (post, left, right, 0);
    EXPECT_EQ (left, left0);
    EXPECT_EQ (right, right0);

    // An unprepared Post does nothing either.
    voiceextras::Post fresh;
    EXPECT_FALSE (fresh.isActive());
    fresh.process (left.data(), right.data(), 480, 0);
    EXPECT_EQ (left, left0);
}

TEST (VoiceExtras, TheDoublerAddsHalfTheDelayedMonoAtTheTakePosition)
{
    // A click on the left channel only: its mono is 0.5, so each side gets 0.25 of it back,
    // the left about 18 ms later, the right about 26 ms later, both wandering with the
    // absolute time in the take (the block start), not with the time since prepare.
    for (const long long takeStart : { 0LL, 480000LL, 1234567LL })
    {
        voiceextras::Settings settings;
        settings.doubler = 100.0f;
        voiceextras::Post post;
        post.prepare (rate, settings, {}, takeStart);
        ASSERT_TRUE (post.isActive());

        const int length = 9600, click = 1000;
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        left[(size_t) click] = 1.0f;
        for (int p = 0; p < length; p += 480)
            post.process (left.data() + p, right.data() + p, 480, takeStart + p);

        EXPECT_FLOAT_EQ (left[(size_t) click], 1.0f);
        for (int side = 0; side < 2; ++side)
        {
            const auto& out = side == 0 ? left : right;
            double sum = 0.0, moment = 0.0;
            for (int i = click + 1; i < length; ++i)
            {
                sum += out[(size_t) i];
                moment += out[(size_t) i] * (double) (i - click);
            }
            // The delay the tap has when it passes the click.
            const double t = (double) (takeStart + click) / rate + (side == 0 ? 0.018 : 0.026);
            const double wander = side == 0 ? 0.6 * std::sin (2 * pi * 0.23 * t) + 0.4 * std::sin (2 * pi * 0.37 * t)
                                            : 0.6 * std::sin (2 * pi * 0.29 * t) + 0.4 * std::sin (2 * pi * 0.41 * t + 1.3);
            const double expectedMs = wander * 2.5 + (side == 0 ? 18.0 : 26.0);
            EXPECT_NEAR (sum, 0.25, 0.002) << side << " at " << takeStart;
            EXPECT_NEAR (moment / sum / rate * 1000.0, expectedMs, 0.05) << side << " at " << takeStart;
        }
    }
}

TEST (VoiceExtras, SendsFadeInAndOutAroundTheirRegions)
{
    // Echo sends read back from the echo's first return: with both channels at 1, the left
    // channel 375 ms later is 1 + 0.7 × the echo weight, until the feedback comes back
    // round after three delays.
    const int delay = (int) std::llround (0.375 * rate), fade = (int) std::llround (0.02 * rate);
    const int half = fade / 2;
    const voiceextras::Send shortSend { 9600, 10080, 0.0f, 0.8f };     // 10 ms, under a fade
    const voiceextras::Send longSend { 14400, 28800, 0.0f, 0.5f };      // 300 ms
    voiceextras::Post post;
    post.prepare (rate, {}, { shortSend, longSend }, 0);
    ASSERT_TRUE (post.isActive());

    std::vector<float> left ((size_t) (3 * delay), 1.0f), right ((size_t) (3 * delay), 1.0f);
    runPost (post, left, right, 0, 256);
    const auto weight = [&] (long long p) { return (left[(size_t) (p + delay)] - 1.0f) / 0.7f; };

    // The short send: a raised-cosine bump peaking at its value in its middle.
    const double middle = (shortSend.start + shortSend.end) / 2.0, length = (double) (shortSend.end - shortSend.start);
    EXPECT_NEAR (weight ((long long) middle), 0.8, 1e-5);
    for (const double u : { -500.0, -480.0, -300.0, -120.0, 0.0, 60.0, 240.0, 479.0, 480.0, 700.0 })
    {
        const double expected = std::abs (u) >= length ? 0.0 : 0.8 * (0.5 + 0.5 * std::cos (pi * u / length));
        EXPECT_NEAR (weight ((long long) (middle + u)), expected, 1e-5) << u;
    }

    // The long send: a fade of one fade length centred on each edge.
    const struct
    {
        long long p;
        double expected;
    } points[] = {
        { longSend.start - half - 1, 0.0 },  { longSend.start - half, 0.0 },  { longSend.start, 0.25 },
        { longSend.start + half, 0.5 },      { longSend.start + fade, 0.5 },  { 20000, 0.5 },
        { longSend.end - half, 0.5 },        { longSend.end, 0.25 },          { longSend.end + half, 0.0 },
        { longSend.end + fade, 0.0 },
    };
    for (const auto& point : points)
        EXPECT_NEAR (weight (point.p), point.expected, 1e-5) << point.p;
    // Nothing before the sends, and the right channel only hears the feedback later.
    EXPECT_FLOAT_EQ (left[(size_t) delay + 100], 1.0f);
    EXPECT_FLOAT_EQ (right[(size_t) delay + 20000], 1.0f);
}

TEST (VoiceExtras, AReverbSendAddsOnlyTheWetSignal)
{
    // A click under a reverb send: the pre-delay keeps the wet signal away from the click,
    // so the click passes as it was (the reverb's own dry part taken back out), and a tail
    // follows it.
    const int click = 24000;
    voiceextras::Post post;
    post.prepare (rate, {}, { { 0, 96000, 1.0f, 0.0f } }, 0);
    std::vector<float> left (96000, 0.0f), right (96000, 0.0f);
    left[click] = 0.5f;
    right[click] = -0.25f;
    runPost (post, left, right, 0);

    EXPECT_NEAR (left[click], 0.5f, 1e-6);
    EXPECT_NEAR (right[click], -0.25f, 1e-6);
    for (int i = 0; i < click; ++i)
        ASSERT_EQ (left[(size_t) i], 0.0f) << i;
    double tail = 0.0;
    for (int i = click + 1; i < click + 48000; ++i)
        tail += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
    EXPECT_GT (tail, 1e-4);
}

TEST (VoiceExtras, APostStartedInsideTheTakeMatchesOneStartedAtZero)
{
    // The input is silent before the start, as a render of a stretch sees it. Everything
    // on: exciter, doubler, a reverb and echo send across the start and one after it.
    voiceextras::Settings settings;
    settings.doubler = 60.0f;
    settings.exciter = 70.0f;
    const std::vector<voiceextras::Send> sends { { 100000, 200000, 0.7f, 0.4f }, { 250000, 260000, 0.3f, 0.9f } };
    const long long start = 3 * 48000 + 123;
    auto voice = zorvatest::sungLine ({ { 0, 3.1 }, { 62, 0.8 }, { 66, 0.8 }, { 69, 1.0 }, { 0, 0.6 } }, rate);
    std::fill (voice.begin(), voice.begin() + start, 0.0f);

    auto fromZeroLeft = voice, fromZeroRight = voice;
    for (auto& v : fromZeroRight)
        v *= 0.7f;
    auto insideLeft = fromZeroLeft, insideRight = fromZeroRight;

    voiceextras::Post fromZero, inside;
    fromZero.prepare (rate, settings, sends, 0);
    inside.prepare (rate, settings, sends, start);
    runPost (fromZero, fromZeroLeft, fromZeroRight, 0, 480);
    {
        // The blocks themselves allocate nothing, with every stage on.
        zorvatest::AllocCounter allocations;
        runPost (inside, insideLeft, insideRight, start, 480);
        EXPECT_EQ (allocations.count(), 0);
    }

    float worst = 0.0f;
    double energy = 0.0;
    for (size_t i = (size_t) start; i < voice.size(); ++i)
    {
        worst = std::max ({ worst, std::abs (fromZeroLeft[i] - insideLeft[i]), std::abs (fromZeroRight[i] - insideRight[i]) });
        energy += std::abs (fromZeroLeft[i] - voice[i]);
    }
    EXPECT_LE (worst, 1e-6f);
    EXPECT_GT (energy, 1.0);   // the effects did change the voice
}

TEST (VoiceExtras, HarmonyTargetsFollowTheKey)
{
    const auto note = [] (float centre, std::int32_t id = 1000)
    {
        pitchanalysis::Note n;
        n.id = id;
        n.start = id / 1000.0;
        n.end = n.start + 0.5;
        n.centerMidi = centre;
        return n;
    };
    const notemodel::Grid major { cMajor, 0.0f }, chromatic { 4095, 0.0f }, empty { 0, 0.0f }, sharp { cMajor, 0.3f };
    TakeEdit none;
    TakeEdit shifted;   // the note sung as E, shifted up a tone to F sharp
    shifted.setNoteEdit ({ 1000, 200.0f, 0.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f });
    TakeEdit corrected;   // 63.4 pulled fully onto its grid pitch E
    corrected.setNoteEdit ({ 1000, 0.0f, 100.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f });

    const struct
    {
        float centre;
        const TakeEdit& edit;
        const notemodel::Grid& grid;
        int kind, expected;
        const char* what;
    } cases[] = {
        { 64.0f, none, major, 0, 67, "third above E in C major: G" },
        { 64.0f, none, chromatic, 0, 68, "third above E, chromatic: G sharp" },
        { 64.0f, none, empty, 0, 68, "an empty mask is chromatic" },
        { 60.2f, none, major, 0, 64, "third above C: E" },
        { 71.0f, none, major, 1, 77, "fifth above B: F (F sharp is out of the key)" },
        { 60.0f, none, major, 1, 67, "fifth above C: G" },
        { 60.0f, none, major, 2, 57, "third below C: A" },
        { 64.0f, none, major, 2, 60, "third below E: C (C sharp is out)" },
        { 64.0f, none, major, 3, 52, "octave below" },
        { 64.0f, none, major, 4, 76, "octave above" },
        { 64.0f, none, major, 7, 64, "another kind: unison" },
        { 64.0f, shifted, major, 0, 69, "third above the edited F sharp: A" },
        { 63.4f, corrected, major, 4, 76, "octave above the corrected E" },
        { 63.4f, none, major, 4, 75, "octave above the sung D sharp" },
        { 64.3f, none, sharp, 0, 67, "counted from the tuning offset" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (voiceextras::harmonyTarget (note (c.centre), c.edit, c.grid, c.kind), c.expected) << c.what;
}

namespace
{
// A sung line of three notes with rests, its analysis and the pitch the harmony of each
// sung note should have.
struct SungTake
{
    std::vector<float> voice;
    pitchanalysis::Result analysis;

    SungTake()
        : voice (zorvatest::sungLine ({ { 64, 0.8 }, { 0, 0.4 }, { 67, 0.8 }, { 0, 0.4 }, { 60, 0.8 }, { 0, 0.4 } },
                                      rate, 0.1))
    {
        analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    }

    // For each sung note, the centre of the analysed harmony note in the same place minus
    // the wanted pitch, in cents; a missing note gives a large error.
    std::vector<double> errorsCents (const std::vector<float>& harmony, const std::vector<double>& wanted) const
    {
        const auto found = pitchanalysis::analyse (harmony.data(), (int) harmony.size(), rate, {});
        std::vector<double> errors;
        for (size_t k = 0; k < analysis.notes.size() && k < wanted.size(); ++k)
        {
            const auto& sung = analysis.notes[k];
            double best = 1.0e9, longest = 0.0;
            for (const auto& h : found.notes)
            {
                const double overlap = std::min (h.end, sung.end) - std::max (h.start, sung.start);
                if (overlap > longest)
                {
                    longest = overlap;
                    best = 100.0 * ((double) h.centerMidi - wanted[k]);
                }
            }
            errors.push_back (best);
        }
        return errors;
    }
};
} // namespace

TEST (VoiceExtras, TheHarmonyVoiceSingsItsIntervalAndIsGatedToTheNotes)
{
    const SungTake take;
    ASSERT_EQ (take.analysis.notes.size(), 3u);
    const notemodel::Grid grid { cMajor, 0.0f };
    const struct
    {
        int kind;
        std::vector<double> wanted;
        const char* what;
    } cases[] = {
        { 0, { 67, 71, 64 }, "third above" },
        { 3, { 52, 55, 48 }, "octave below, in two passes" },
        { 1, { 71, 74, 67 }, "fifth above" },
    };
    const auto n = (int) take.voice.size();
    for (const auto& c : cases)
    {
        std::vector<float> harmony ((size_t) n, 1.0f);
        ASSERT_TRUE (voiceextras::renderHarmonyVoice (take.voice.data(), harmony.data(), n, rate, take.analysis, TakeEdit(),
                                                      grid, c.kind, {}))
            << c.what;
        const auto errors = take.errorsCents (harmony, c.wanted);
        ASSERT_EQ (errors.size(), 3u);
        for (size_t k = 0; k < errors.size(); ++k)
            EXPECT_LT (std::abs (errors[k]), 30.0) << c.what << ", note " << k;

        // Silent more than 12 ms away from every note, sounding inside them.
        const auto ramp = (long long) (0.012 * rate);
        for (int i = 0; i < n; ++i)
        {
            bool near = false;
            for (const auto& note : take.analysis.notes)
                near = near || (i > std::llround (note.start * rate) - ramp && i < std::llround (note.end * rate) + ramp);
            if (! near)
            {
                ASSERT_EQ (harmony[(size_t) i], 0.0f) << c.what << " at " << i;
            }
        }
        for (const auto& note : take.analysis.notes)
        {
            double power = 0.0;
            for (auto i = std::llround (note.start * rate); i < std::llround (note.end * rate); ++i)
                power += (double) harmony[(size_t) i] * harmony[(size_t) i];
            EXPECT_GT (power, 1.0) << c.what;
        }
    }
}

// Rendered in the dry voice's own memory, the harmony voice is the one rendered into a
// separate buffer, in one pass and in two.
TEST (VoiceExtras, TheHarmonyVoiceRenderedInPlaceIsTheSameVoice)
{
    const SungTake take;
    const auto n = (int) take.voice.size();
    const notemodel::Grid grid { cMajor, 0.0f };
    for (const int kind : { 0, 3 })
    {
        std::vector<float> apart ((size_t) n);
        ASSERT_TRUE (voiceextras::renderHarmonyVoice (take.voice.data(), apart.data(), n, rate, take.analysis, TakeEdit(),
                                                      grid, kind, {}));
        auto inPlace = take.voice;
        ASSERT_TRUE (voiceextras::renderHarmonyVoice (inPlace.data(), inPlace.data(), n, rate, take.analysis, TakeEdit(),
                                                      grid, kind, {}));
        EXPECT_EQ (inPlace, apart) << kind;
    }
}

TEST (VoiceExtras, AHarmonyRenderStopsWhenCancelled)
{
    const SungTake take;
    const auto n = (int) take.voice.size();
    std::vector<float> harmony ((size_t) n);
    const notemodel::Grid grid { cMajor, 0.0f };
    for (const int kind : { 0, 3 })
        EXPECT_FALSE (voiceextras::renderHarmonyVoice (take.voice.data(), harmony.data(), n, rate, take.analysis, TakeEdit(),
                                                       grid, kind, [] { return true; }))
            << kind;
    // Cancelled only once the first pass is done: the second analysis sees it.
    int asked = 0;
    const auto late = [&asked] { return ++asked > 3; };
    EXPECT_FALSE (voiceextras::renderHarmonyVoice (take.voice.data(), harmony.data(), n, rate, take.analysis, TakeEdit(),
                                                   grid, 3, late));
}
