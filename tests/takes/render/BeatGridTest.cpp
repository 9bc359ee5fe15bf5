// The beat grid of a take's backing: the grid found on click backings, its time shifted
// by the recorded dry lead, the "beats.json" cache (its layout and key, when it is used,
// and files that must not be trusted), takes without a usable backing, and snapping.
#include "../TakeFixtures.h"
#include "support/TestHome.h"
#include "takes/render/BeatGrid.h"

#include <cmath>
#include <iomanip>
#include <random>

using namespace taketest;
using timestretch::Beats;

namespace
{
// A click track: every beat a 30 ms burst of a decaying 1.5 kHz tone, from `offset` s.
Wave clicks (double bpm, double rate, double offset = 0.25, float sign = 1.0f)
{
    // The parameters are captured by value because the returned function outlives this call. The
    // channel is ignored, so every channel gets the same samples.
    return [=] (int, long long i)
    {
        const double t = (double) i / rate - offset;
        if (t < 0.0)
            return 0.0f;
        const double beat = 60.0 / bpm;
        // Time since the latest click. At 120 BPM and t = 1.01 s, floor (1.01 / 0.5) is 2, so 1.01
        // - 2 * 0.5 leaves 0.01 s.
        const double since = t - std::floor (t / beat) * beat;
        // 30 ms are five time constants of the 6 ms decay, so the tone has fallen to below 1 % of
        // its start and the cut makes no second click.
        if (since >= 0.03)
            return 0.0f;
        return sign * (float) (0.8 * std::exp (-since / 0.006) * std::sin (twoPi * 1500.0 * since));
    };
}

// All three fields must be at zero; a grid without beats that still carried a tempo would not pass
// as empty.
bool isEmpty (const Beats& b) { return b.times.empty() && b.period == 0.0 && b.confidence == 0.0f; }

// Bit-exact on purpose: a grid tracked again from the same samples has to repeat itself. The sizes
// are asserted first, as the loop indexes both lists.
void expectSame (const Beats& a, const Beats& b)
{
    ASSERT_EQ (a.times.size(), b.times.size());
    for (size_t i = 0; i < a.times.size(); ++i)
        ASSERT_EQ (a.times[i], b.times[i]) << std::setprecision (17) << "beat " << i;
    EXPECT_EQ (a.period, b.period);
    EXPECT_EQ (a.confidence, b.confidence);
}

// The members are initialised in the order they are declared, and each path is built from one
// above it, so their order matters. None of these paths is created here.
struct BeatGrid : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File take = scratch.folder.getChildFile ("Song 1");
    juce::File backing = take.getChildFile ("Backing.wav");
    juce::File cache = take.getChildFile ("analysis").getChildFile ("beats.json");

    void writeBacking (double bpm, double rate = 48000.0, double seconds = 12.0, int channels = 2)
    {
        ASSERT_TRUE (writeWav (backing, rate, channels, (long long) (seconds * rate), clicks (bpm, rate)));
    }

    // Size and modification time are read at the moment of the call, so it must come after the
    // last write or touch of the backing. A lead of 480 gives "1:<size>:<milliseconds>:480".
    juce::String expectedKey (int lead) const
    {
        return "1:" + juce::String (backing.getSize()) + ":" + juce::String (backing.getLastModificationTime().toMilliseconds())
               + ":" + juce::String (lead);
    }

    // The file is read afresh on each call, so a check made after beatsFor sees what that call
    // left on disk.
    juce::var cacheJson() const { return juce::JSON::parse (cache.loadFileAsString()); }
};
} // namespace

TEST_F (BeatGrid, ClickBackingsGiveTheirTempoAndBeatsOnTheClicks)
{
    struct Case
    {
        double bpm, rate;
        int channels;
    };
    for (const auto c : { Case { 90.0, 48000.0, 2 }, Case { 120.0, 48000.0, 2 }, Case { 100.0, 48000.0, 1 },
                          Case { 120.0, 44100.0, 2 }, Case { 120.0, 96000.0, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM at " << c.rate << " Hz, " << c.channels << " channels");
        // The first two cases write files of the same size, and just their modification times
        // would tell the keys apart. Deleting the cache makes sure that each case is really
        // tracked.
        cache.deleteFile();
        const double seconds = 16.0, beat = 60.0 / c.bpm;
        writeBacking (c.bpm, c.rate, seconds, c.channels);
        const auto grid = timestretch::beatsFor (take);

        EXPECT_NEAR (grid.period, beat, 0.01 * beat);
        EXPECT_GE (grid.confidence, 0.35f);
        EXPECT_LE (grid.confidence, 1.0f);
        // The grid reaches back to the first beat at or after 0 s and ends before the
        // last whole tracked block.
        ASSERT_FALSE (grid.times.empty());
        // The clicks start at 0.25 s. At 120 BPM the first beat must lie in 0 to 0.5 s and the
        // last one between 15.0 and 16 s, which catches a grid that begins late or stops early.
        EXPECT_GE (grid.times.front(), 0.0);
        EXPECT_LT (grid.times.front(), beat);
        EXPECT_LT (grid.times.back(), seconds);
        EXPECT_GT (grid.times.back(), seconds - 0.5 - beat);
        for (size_t i = 0; i < grid.times.size(); ++i)
        {
            const double t = grid.times[i];
            if (i > 0)
            {
                ASSERT_NEAR (t - grid.times[i - 1], beat, 0.05 * beat) << "beat " << i;
            }
            // Signed distance to the nearest click. With a beat of 0.5 s and t = 1.26, round (1.01
            // / 0.5) is 2, so 0.01 s remains; a beat 10 ms early would give -0.01.
            const double fromClick = t - 0.25 - std::round ((t - 0.25) / beat) * beat;
            EXPECT_LT (std::abs (fromClick), 0.03) << "beat " << i << " at " << t;
        }
    }
}

// A band (a kick on every beat, a noise snare on the off beats, a bass that changes note
// each bar) for a minute: the tracker's latest beat moves back and forth by a frame, also
// across the ends of its blocks, and every beat must still be laid once.
TEST_F (BeatGrid, ABandBackingHasEveryBeatOnce)
{
    const double rate = 44100.0, seconds = 60.0, beat = 0.5;
    // A fixed seed, so the snare noise and with it the tracked beats are the same on each run.
    std::minstd_rand random (3);
    // `phase` and `random` carry over from one sample to the next, so this wave has to be asked
    // for its samples once each and in order. That is why the backing is written with one channel.
    double phase = 0.0;
    const Wave band = [&] (int, long long k)
    {
        const double t = std::fmod ((double) k / rate, beat);
        const long long beats = (long long) ((double) k / rate / beat);
        // The drum's pitch starts at 50 + 300 = 350 Hz and falls quickly. At 0.15 s the decay has
        // reached about 2 % of its start, so the cut is barely audible.
        const double kick = t < 0.15 ? 0.6 * std::exp (-t / 0.04) * std::sin (twoPi * (50.0 * t + 300.0 * t * std::exp (-t / 0.03))) : 0.0;
        // Noise is drawn for every sample, also outside the snare, so the random sequence depends
        // on the sample number alone.
        const double noise = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        const double snare = beats % 2 == 1 && t < 0.1 ? 0.3 * std::exp (-t / 0.03) * noise : 0.0;
        // The bar number times five, modulo 12, gives semitones above 55 Hz: 0, 5, 10, 3 for the
        // first four bars. Adding up the phase instead of computing it from the time keeps the
        // wave continuous when the note changes; a jump there would sound like an extra beat.
        phase += twoPi * 55.0 * std::pow (2.0, (double) ((beats / 4) * 5 % 12) / 12.0) / rate;
        return (float) (kick + snare + 0.2 * std::sin (phase));
    };
    ASSERT_TRUE (writeWav (backing, rate, 1, (long long) (seconds * rate), band));

    const auto grid = timestretch::beatsFor (take);
    EXPECT_NEAR (grid.period, beat, 0.01 * beat);
    // A minute at half a second per beat holds about 120 beats, so 100 leaves room at both ends
    // and still rules out a grid that covers just part of the song.
    ASSERT_GT (grid.times.size(), 100u);
    // A beat laid twice would give a gap near 0 and a lost one a gap near 1 s. Both fall outside
    // the 0.45 to 0.55 s allowed here.
    for (size_t i = 1; i < grid.times.size(); ++i)
        ASSERT_NEAR (grid.times[i] - grid.times[i - 1], beat, 0.1 * beat) << "beat " << i << " at " << grid.times[i];
}

TEST_F (BeatGrid, ATakeWithoutAUsableBackingHasAnEmptyGridAndWritesNothing)
{
    // One round for each state of the backing. The cache must still be missing after every one of
    // them, so a failure is not remembered, and the empty grid must leave a time unsnapped.
    const auto check = [this] (const char* what)
    {
        SCOPED_TRACE (what);
        const auto grid = timestretch::beatsFor (take);
        EXPECT_TRUE (isEmpty (grid));
        EXPECT_FALSE (cache.exists());
        EXPECT_EQ (timestretch::snap (grid, 1.23, 4), 1.23);
    };
    // The take folder exists from here on, so the missing backing is the reason for the first
    // empty grid and not a missing take.
    take.createDirectory();
    check ("no Backing.wav");
    ASSERT_TRUE (backing.createDirectory());
    check ("Backing.wav is a folder");
    // The folder has to go before a file of the same name can be written in its place.
    ASSERT_TRUE (backing.deleteRecursively());
    writeText (backing, "not audio");
    check ("Backing.wav is not audio");
    ASSERT_TRUE (writeWav (backing, 48000.0, 2, 0, silentWave()));
    check ("Backing.wav has no samples");
    // At 1 Hz, 200 000 samples would be 2.4 billion at the tracking rate.
    ASSERT_TRUE (writeWav (backing, 1.0, 1, 200000, clicks (60.0, 1.0)));
    // 2.4 billion is more than the 2 147 483 647 that a 32-bit int can count, so the length has to
    // be judged before samples are converted or counted in an int.
    check ("Backing.wav far too long at the tracking rate");
}

TEST_F (BeatGrid, TheCacheIsWrittenWithItsKeyAndReusedUntilTheBackingIsTouched)
{
    writeBacking (120.0);
    const auto fresh = timestretch::beatsFor (take);
    ASSERT_FALSE (fresh.times.empty());

    // "beats.json": its keys in order, multi-line with CR LF, the grid as computed.
    const auto text = cache.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs removed, a line feed that is left over must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto json = cacheJson();
    EXPECT_EQ (keysOf (json), juce::StringArray ({ "key", "times", "period", "confidence" }));
    EXPECT_EQ (json["key"].toString(), expectedKey (0));
    // Equal sizes are asserted before times[3] is read from both lists. The times are compared
    // with a tolerance because they went through decimal text.
    ASSERT_EQ (json["times"].size(), (int) fresh.times.size());
    EXPECT_NEAR ((double) json["times"][3], fresh.times[3], 1e-12);
    EXPECT_NEAR ((double) json["period"], fresh.period, 1e-12);
    EXPECT_EQ ((float) (double) json["confidence"], fresh.confidence);

    // An unchanged backing: the cached grid is what comes back, whatever it holds.
    const auto planted = "{\"key\": \"" + expectedKey (0) + "\", \"times\": [1, 2.5, 4, 5.5, 7], \"period\": 1.5, \"confidence\": 0.25}";
    // The planted values cannot come from this backing: its period is near 0.5 s and not 1.5. If
    // they come back, the file was read and nothing was tracked.
    writeText (cache, planted);
    const auto reused = timestretch::beatsFor (take);
    EXPECT_EQ (reused.times, (std::vector<double> { 1.0, 2.5, 4.0, 5.5, 7.0 }));
    EXPECT_EQ (reused.period, 1.5);
    EXPECT_EQ (reused.confidence, 0.25f);
    // Using the cache must not rewrite it. The planted text is a single line, so even the same
    // values saved again would differ.
    EXPECT_EQ (cache.loadFileAsString(), planted);

    // Touched: a new modification time gives a new key, and the grid is found again.
    ASSERT_TRUE (backing.setLastModificationTime (backing.getLastModificationTime() + juce::RelativeTime::seconds (5.0)));
    // The step of 5 s is larger than the time resolution of coarse file systems, so the key surely
    // changes. The samples did not, and the new grid must equal the first one exactly.
    expectSame (timestretch::beatsFor (take), fresh);
    EXPECT_EQ (cacheJson()["key"].toString(), expectedKey (0));
    EXPECT_EQ (cacheJson()["times"].size(), (int) fresh.times.size());

    // A recording with another dry lead: a new key as well.
    writeText (cache, "{\"key\": \"" + expectedKey (0) + "\", \"times\": [1, 2, 3, 4], \"period\": 1, \"confidence\": 1}");
    writeText (take.getChildFile ("recording.json"), "{\"start\": {\"latency\": {\"dryLeadSamples\": 480}}}");
    // Four planted beats stand against about 24 for 12 s at 120 BPM, so the count shows that the
    // cache with lead 0 was passed over once recording.json gave a lead of 480.
    EXPECT_EQ (timestretch::beatsFor (take).times.size(), fresh.times.size());
    EXPECT_EQ (cacheJson()["key"].toString(), expectedKey (480));
}

TEST_F (BeatGrid, TheDryLeadOfTheRecordingMovesEveryBeatEarlier)
{
    writeBacking (120.0);
    const auto unshifted = timestretch::beatsFor (take);
    ASSERT_FALSE (unshifted.times.empty());

    struct Case
    {
        // `recording` is the full text of recording.json, and `lead` the number of samples that
        // must end up in the key and in the shift.
        const char* recording;
        int lead;
    };
    // At 48 kHz a lead of 4800 samples moves the beats 0.1 s earlier and one of 2400 moves them
    // 0.05 s. Where both "start" and "end" state a latency, "end" wins. A recording that names no
    // lead, or is not JSON, means 0 and does not fail the call.
    const Case cases[] = {
        { "{\"start\": {\"latency\": {\"dryLeadSamples\": 4800}}}", 4800 },
        // An "end" without "latency" leaves the lead of "start".
        { "{\"start\": {\"latency\": {\"dryLeadSamples\": 4800}}, \"end\": {\"params\": {\"BYPASS\": 0}}}", 4800 },
        { "{\"start\": {\"latency\": {\"dryLeadSamples\": 4800}}, \"end\": {\"latency\": {\"dryLeadSamples\": 2400}}}", 2400 },
        { "{\"start\": {\"params\": {}}}", 0 },
        { "not json", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.recording);
        writeText (take.getChildFile ("recording.json"), c.recording);
        const auto grid = timestretch::beatsFor (take);
        // The key proves which lead was read, the times below prove that it was applied. The first
        // two cases share a lead and so a key.
        EXPECT_EQ (cacheJson()["key"].toString(), expectedKey (c.lead));
        ASSERT_EQ (grid.times.size(), unshifted.times.size());
        for (size_t i = 0; i < grid.times.size(); ++i)
            ASSERT_NEAR (grid.times[i], unshifted.times[i] - c.lead / 48000.0, 1e-12) << "beat " << i;
        // A shift leaves the distance between beats alone, so the period must be exactly the
        // unshifted one.
        EXPECT_EQ (grid.period, unshifted.period);
    }
}

TEST_F (BeatGrid, ChannelsAreAveragedBeforeTracking)
{
    // Clicks on the right channel alone are found; clicks cancelled by their inverse on
    // the other channel leave nothing to track, and that empty grid is cached.
    ASSERT_TRUE (writeWav (backing, 48000.0, 2, 12 * 48000, [] (int ch, long long i)
    {
        return ch == 1 ? clicks (100.0, 48000.0) (ch, i) : 0.0f;
    }));
    // 100 BPM is a beat of 0.6 s, with 1 % allowed. Averaging halves the level of these clicks,
    // which must not hide them; reading the left channel alone would find silence.
    EXPECT_NEAR (timestretch::beatsFor (take).period, 0.6, 0.006);

    ASSERT_TRUE (writeWav (backing, 48000.0, 2, 12 * 48000, [] (int ch, long long i)
    {
        return clicks (100.0, 48000.0, 0.25, ch == 0 ? 1.0f : -1.0f) (ch, i);
    }));
    // The second file has the size of the first. Without a clearly later time, both writes could
    // fall into one time step and the grid cached above would be returned.
    ASSERT_TRUE (backing.setLastModificationTime (backing.getLastModificationTime() + juce::RelativeTime::seconds (5.0)));
    EXPECT_TRUE (isEmpty (timestretch::beatsFor (take)));
    const auto json = cacheJson();
    EXPECT_EQ (json["key"].toString(), expectedKey (0));
    // An empty list with a valid key is a result in its own right, unlike a backing that cannot be
    // read, which leaves no file.
    EXPECT_EQ (json["times"].size(), 0);
    EXPECT_EQ ((double) json["period"], 0.0);
}

TEST_F (BeatGrid, CacheFilesThatCannotBeTrustedAreFoundAgainAndRewritten)
{
    writeBacking (120.0);
    const auto fresh = timestretch::beatsFor (take);
    ASSERT_FALSE (fresh.times.empty());
    // The key in its JSON quotes, ready to be set into the texts below. It stays valid for the
    // whole test because the backing is not written again.
    const auto key = "\"" + expectedKey (0) + "\"";

    // A parser that calls itself for each bracket could run out of stack on this text, so the
    // depth has to be limited or checked before parsing.
    juce::String deep;
    for (int i = 0; i < 10000; ++i)
        deep << "[";
    for (int i = 0; i < 10000; ++i)
        deep << "]";

    struct Case
    {
        const char* what;
        juce::String text;
    };
    // The three values are pasted in as raw JSON, so a case can supply a wrong type or a token
    // that is not JSON at all. The key is the right one, which leaves the value under test as the
    // sole reason to reject the file.
    const auto with = [&] (const char* times, const char* period, const char* confidence)
    {
        return "{\"key\": " + key + ", \"times\": " + times + ", \"period\": " + period + ", \"confidence\": " + confidence + "}";
    };
    // Most types here would convert quietly: juce::var turns "2" into 2 and true into 1, so the
    // kind of each value has to be checked before it is read. 1e999 is beyond a double and becomes
    // infinite. Dropping nine characters ends the text in the middle of the word confidence. The
    // planted lists have four times at most, far fewer than the real grid.
    const Case cases[] = {
        { "unsorted times", with ("[1, 3, 2, 4]", "1", "0.5") },
        { "a repeated time", with ("[1, 2, 2, 3]", "1", "0.5") },
        { "NaN", with ("[1, NaN, 3, 4]", "1", "0.5") },
        { "an infinite time", with ("[1, 2, 3, 1e999]", "1", "0.5") },
        { "a string time", with ("[1, \"2\", 3, 4]", "1", "0.5") },
        { "a null time", with ("[1, null, 3, 4]", "1", "0.5") },
        { "times not a list", with ("\"1 2 3 4\"", "1", "0.5") },
        { "a negative period", with ("[1, 2, 3, 4]", "-1", "0.5") },
        { "an infinite period", with ("[1, 2, 3, 4]", "1e999", "0.5") },
        { "a string period", with ("[1, 2, 3, 4]", "\"1\"", "0.5") },
        { "a boolean period", with ("[1, 2, 3, 4]", "true", "0.5") },
        { "confidence above 1", with ("[1, 2, 3, 4]", "1", "1.5") },
        { "confidence below 0", with ("[1, 2, 3, 4]", "1", "-0.1") },
        { "no times", "{\"key\": " + key + ", \"period\": 1, \"confidence\": 0.5}" },
        { "no period", "{\"key\": " + key + ", \"times\": [1, 2, 3, 4], \"confidence\": 0.5}" },
        { "no confidence", "{\"key\": " + key + ", \"times\": [1, 2, 3, 4], \"period\": 1}" },
        { "a key of another backing", "{\"key\": \"1:1:1:0\", \"times\": [1, 2, 3, 4], \"period\": 1, \"confidence\": 0.5}" },
        { "a key that is not a string", "{\"key\": 1, \"times\": [1, 2, 3, 4], \"period\": 1, \"confidence\": 0.5}" },
        { "a list at the top", "[" + key + ", [1, 2, 3, 4], 1, 0.5]" },
        { "cut short", with ("[1, 2, 3, 4]", "1", "0.5").dropLastCharacters (9) },
        { "nested 10,000 deep", "{\"key\": " + key + ", \"times\": " + deep + ", \"period\": 1, \"confidence\": 0.5}" },
        { "empty", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each round overwrites the good cache that the round before left behind, so the cases do
        // not depend on their order.
        writeText (cache, c.text);
        expectSame (timestretch::beatsFor (take), fresh);
        const auto json = cacheJson();
        EXPECT_EQ (json["key"].toString(), expectedKey (0));
        EXPECT_EQ (json["times"].size(), (int) fresh.times.size());
    }

    // What the grid can hold is trusted: no tempo, no beats, confidence at either end,
    // whole-number times.
    const std::pair<const char*, Beats> trusted[] = {
        { "[]", Beats { {}, 0.0, 0.0f } },
        { "[0, 1, 2, 3]", Beats { { 0.0, 1.0, 2.0, 3.0 }, 1.0, 1.0f } },
        { "[-0.25, 0.5]", Beats { { -0.25, 0.5 }, 0.75, 0.0f } },
    };
    // These grids differ from the tracked one, so getting them back shows that the file was
    // accepted. Their numbers have exact binary forms and survive the way through text, as the
    // exact comparison needs. A negative time is allowed, since a dry lead can move a beat before
    // 0.
    for (const auto& [times, expected] : trusted)
    {
        SCOPED_TRACE (times);
        writeText (cache, "{\"key\": " + key + ", \"times\": " + times + ", \"period\": " + juce::String (expected.period)
                              + ", \"confidence\": " + juce::String (expected.confidence) + "}");
        expectSame (timestretch::beatsFor (take), expected);
    }
}

TEST (BeatSnap, MovesOntoTheNearestSubdivisionBetweenTheBeatsAround)
{
    // Both lists state a period of 0.5, but in `uneven` the third beat comes 0.1 s late. A snap
    // that used the period and not the real gap would differ there.
    const Beats even { { 1.0, 1.5, 2.0, 2.5 }, 0.5, 0.9f };
    const Beats uneven { { 1.0, 1.5, 2.1, 2.5 }, 0.5, 0.9f };
    struct Case
    {
        const Beats* beats;
        double t;
        int subdivisions;
        double expected;
    };
    // The step is the gap between the two beats around t, divided by the subdivisions. For 1.06 in
    // quarters it is 0.125: 0.06 / 0.125 = 0.48 rounds to 0 and gives 1.0, while 1.07 gives 0.56
    // and so 1.125. For 1.9 in `uneven` the step is 0.6 / 2 = 0.3, and 0.4 / 0.3 rounds to 1,
    // which gives 1.8; a step from the period would give 2.0. Outside the beats, or without
    // positive subdivisions, the time comes back unchanged.
    const Case cases[] = {
        { &even, 1.06, 4, 1.0 },
        { &even, 1.07, 4, 1.125 },
        { &even, 1.0625, 4, 1.125 },   // a half step goes up
        { &even, 1.49, 4, 1.5 },
        { &even, 1.0, 4, 1.0 },
        { &even, 2.3, 1, 2.5 },
        { &even, 2.2, 1, 2.0 },
        { &even, 1.7, 3, 1.0 + 0.5 + 1.0 / 6.0 },
        { &even, 0.9, 4, 0.9 },        // before the first beat
        { &even, 2.5, 4, 2.5 },        // on the last beat
        { &even, 3.1, 4, 3.1 },        // after it
        { &even, 1.06, 0, 1.06 },      // no subdivisions
        { &even, 1.06, -2, 1.06 },
        { &uneven, 1.9, 2, 1.8 },      // the step is that of the beats around, not the period
    };
    for (const auto& c : cases)
        EXPECT_NEAR (timestretch::snap (*c.beats, c.t, c.subdivisions), c.expected, 1e-12)
            << c.t << " in " << c.subdivisions << " subdivisions";

    // The same time snaps to 1.0 in `even`, which has four beats. With three it stays as it is, so
    // a grid this short is not used for snapping.
    const Beats three { { 1.0, 1.5, 2.0 }, 0.5, 0.9f };
    EXPECT_EQ (timestretch::snap (three, 1.06, 4), 1.06);
    // Enough beats but a period of 0: a grid without a tempo leaves the time alone too.
    const Beats noTempo { { 1.0, 1.5, 2.0, 2.5 }, 0.0, 0.9f };
    EXPECT_EQ (timestretch::snap (noTempo, 1.06, 4), 1.06);
    EXPECT_EQ (timestretch::snap (Beats {}, 1.06, 4), 1.06);
}
