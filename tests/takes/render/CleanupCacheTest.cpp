// The clean-up settings and statistics in their JSON form, and the cache of a take's
// cleaned dry voice: its key, when it is used and when the voice is cleaned again, its
// files, and caches that were damaged, of the wrong shape or written by two at once.
// The expected voice is always what vocalcleanup::process makes of the dry samples.
#include "../TakeFixtures.h"
#include "support/SungLine.h"
#include "support/TestHome.h"
#include "takes/TakeComp.h"
#include "takes/render/PitchAnalysis.h"
#include "takes/render/VocalCleanup.h"

#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>
#include <future>
#include <latch>
#include <limits>
#include <csignal>
#include <sys/resource.h>

using namespace taketest;
using vocalcleanup::Settings;
using vocalcleanup::Stats;

namespace
{
constexpr double rate = 48000.0;

// Both lines use the same lengths, so the WAVs of X and Y have one size. Tests that swap one for
// the other therefore show whether something besides the size is looked at.
std::vector<float> voiceX() { return zorvatest::sungLine ({ { 57.0, 0.4 }, { 0.0, 0.2 }, { 62.0, 0.4 }, { 0.0, 0.2 } }, rate); }
std::vector<float> voiceY() { return zorvatest::sungLine ({ { 60.0, 0.4 }, { 0.0, 0.2 }, { 55.0, 0.4 }, { 0.0, 0.2 } }, rate); }

// The arguments stand in the order in which the settings are written to JSON.
Settings settingsOf (float dereverb, float denoise, float breathDb, bool plosives, bool clicks)
{
    Settings s;
    s.dereverb = dereverb;
    s.denoise = denoise;
    s.breathDb = breathDb;
    s.plosives = plosives;
    s.clicks = clicks;
    return s;
}

// Three sets that differ from each other, so going from one to the next misses the cache. Of the
// three, `withBreaths` alone has a breathDb below 0 and so needs the pitch analysis.
const Settings noiseAndClicks = settingsOf (0.0f, 50.0f, 0.0f, false, true);
const Settings roomOnly = settingsOf (40.0f, 0.0f, 0.0f, false, false);
const Settings withBreaths = settingsOf (0.0f, 30.0f, -10.0f, true, false);

// Exact also for the two floats: statistics that went through clean.json must come back as the
// same values.
void expectSameStats (const Stats& a, const Stats& b)
{
    EXPECT_EQ (a.rt60, b.rt60);
    EXPECT_EQ (a.noiseDb, b.noiseDb);
    EXPECT_EQ (a.breaths, b.breaths);
    EXPECT_EQ (a.plosives, b.plosives);
    EXPECT_EQ (a.clicks, b.clicks);
}

// Sample for sample; the first difference is printed.
void expectSameVoice (const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes are asserted first because the loop reads both lists by one index.
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
}

// A digest of the bytes, to show that a file was not rewritten with other content. A missing file
// has a text of its own that no digest equals, so a file that appears or disappears is noticed
// too.
juce::String contentOf (const juce::File& f) { return f.existsAsFile() ? juce::MD5 (f).toHexString() : juce::String ("(none)"); }

// What one cleanedDry call gave.
struct Cleaned
{
    // The defaults are those of a failed call: `voice` is filled after a success alone, while the
    // other fields are copied whatever the result.
    bool ok = false;
    std::vector<float> voice;
    int channels = 0;
    double sampleRate = 0.0;
    Stats stats;
    juce::String error;
};

struct CleanupCache : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File take = scratch.folder.getChildFile ("Song 1");
    juce::File dry = take.getChildFile ("Vocal (dry).wav");
    juce::File analysis = take.getChildFile ("analysis");
    juce::File cleanWav = analysis.getChildFile ("Vocal (clean).wav");
    juce::File cleanJson = analysis.getChildFile ("clean.json");

    // The sample function refers to `x` without copying it, which works because the file is
    // finished before this returns. A failed ASSERT ends the helper and not the test that called
    // it.
    static void writeMonoWav (const juce::File& file, const std::vector<float>& x, double r)
    {
        ASSERT_TRUE (writeWav (file, r, 1, (long long) x.size(), [&] (int, long long i) { return x[(size_t) i]; }));
    }

    void writeDry (const std::vector<float>& voice, double r = rate) { writeMonoWav (dry, voice, r); }

    // Runs cleanedDry as a caller would, with a cancel answer that is the same throughout. An
    // empty `dryArgument` means the take's own dry file.
    Cleaned clean (const Settings& settings, bool cancel = false, const juce::File& dryArgument = {})
    {
        Cleaned c;
        // The buffer starts with the wrong shape, two channels of 16 samples, so a correct result
        // shows that cleanedDry sized it itself.
        juce::AudioBuffer<float> out (2, 16);
        out.clear();
        c.stats.rt60 = 123.0f;   // a mark: left as it is on failure
        c.ok = vocalcleanup::cleanedDry (take, settings, out, c.sampleRate, c.stats, c.error, [cancel] { return cancel; }, dryArgument);
        c.channels = out.getNumChannels();
        // After a failure the buffer's content means nothing, so it is not copied.
        if (c.ok && out.getNumChannels() > 0)
            c.voice.assign (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
        return c;
    }

    // What the clean-up makes of `voice`, with the analysis the breath stage would read.
    static std::vector<float> expected (std::vector<float> voice, const Settings& settings, Stats& stats, double r = rate)
    {
        // The analysis stays empty unless breaths are lowered, the same condition under which
        // cleanedDry is expected to make one. `voice` is a copy and is processed in place.
        pitchanalysis::Result analysis;
        if (settings.breathDb < 0.0f)
            analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), r, {});
        stats = {};
        EXPECT_TRUE (vocalcleanup::process (voice.data(), (int) voice.size(), r, settings, analysis, stats, {}));
        return voice;
    }

    // The cleaned voice is right, and so are its rate and stats.
    static void expectCleaned (const Cleaned& c, const std::vector<float>& dryVoice, const Settings& settings, double r = rate)
    {
        // The reference is computed from the dry samples each time and not taken from an earlier
        // result, so a cache holding the wrong voice cannot confirm itself.
        Stats stats;
        const auto voice = expected (dryVoice, settings, stats, r);
        ASSERT_TRUE (c.ok) << c.error;
        EXPECT_EQ (c.channels, 1);
        EXPECT_EQ (c.sampleRate, r);
        expectSameVoice (c.voice, voice);
        expectSameStats (c.stats, stats);
    }

    // The cache matches `settings` and holds `voice` as a mono float WAV at `r`; nothing
    // else (no temporary file) is left in the folder but the pitch analysis's files.
    void expectCache (const Settings& settings, const std::vector<float>& voice, double r = rate)
    {
        Stats stats;
        // No dry file is named here, so this asks for the cache of the take's own Vocal (dry).wav.
        // A cache made for a comped voice would not pass.
        EXPECT_TRUE (vocalcleanup::cachedStats (take, settings, stats));
        double stored = 0.0;
        const auto channels = readWav (cleanWav, &stored);
        ASSERT_EQ (channels.size(), 1u);
        EXPECT_EQ (stored, r);
        expectSameVoice (channels[0], voice);
        // The list allows the names without requiring them, as the two analysis files exist after
        // a run with breaths. Any other name, such as a temporary file that was not renamed or
        // deleted, fails.
        for (const auto& f : analysis.findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_TRUE (juce::StringArray ({ "Vocal (clean).wav", "clean.json", "notes.json", "pitch.bin" }).contains (f.getFileName()))
                << "left in the folder: " << f.getFileName();
    }

    void writeKeyFile (const juce::String& text) { writeText (cleanJson, text); }
};
} // namespace

//==============================================================================
TEST (CleanupSettings, ReadFromJsonWithinTheirRangesAndOnlyTheActiveKeysWritten)
{
    struct Case
    {
        const char* json;
        Settings read;
    };
    // Numbers are held to 0 to 100 for dereverb and denoise and to -20 to 0 dB for breaths. 1e300
    // is too large for a float, so the limit has to act on the double to give 100. Kinds are not
    // converted: juce::var could turn the text "40" into a number, yet the setting stays at its
    // default. Something that is not an object gives the defaults as well.
    const Case cases[] = {
        { "{\"dereverb\": 40, \"denoise\": 62.5, \"breathDb\": -6, \"plosives\": true, \"clicks\": true}",
          settingsOf (40.0f, 62.5f, -6.0f, true, true) },
        { "{\"denoise\": 150}", settingsOf (0.0f, 100.0f, 0.0f, false, false) },
        { "{\"breathDb\": -30}", settingsOf (0.0f, 0.0f, -20.0f, false, false) },
        { "{\"breathDb\": 3}", settingsOf (0.0f, 0.0f, 0.0f, false, false) },
        { "{\"dereverb\": -5, \"denoise\": -1}", settingsOf (0.0f, 0.0f, 0.0f, false, false) },
        { "{\"dereverb\": 1e300}", settingsOf (100.0f, 0.0f, 0.0f, false, false) },
        // Of the wrong kind: the default.
        { "{\"dereverb\": \"40\", \"denoise\": true, \"breathDb\": [-6], \"plosives\": 1, \"clicks\": \"true\"}", Settings() },
        { "{}", Settings() },
        { "[40, 50]", Settings() },
        { "\"dereverb\"", Settings() },
        { "", Settings() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto s = Settings::fromVar (juce::JSON::parse (c.json));
        EXPECT_EQ (s.dereverb, c.read.dereverb);
        EXPECT_EQ (s.denoise, c.read.denoise);
        EXPECT_EQ (s.breathDb, c.read.breathDb);
        EXPECT_EQ (s.plosives, c.read.plosives);
        EXPECT_EQ (s.clicks, c.read.clicks);
    }

    // A value that JSON text cannot hold but a var can.
    juce::DynamicObject::Ptr nan (new juce::DynamicObject());
    nan->setProperty ("denoise", std::numeric_limits<double>::quiet_NaN());
    nan->setProperty ("dereverb", std::numeric_limits<double>::infinity());
    // Infinity counts as no number and gives 0, while the finite 1e300 above gives 100. Limiting
    // alone would turn infinity into 100, and NaN compares false with both limits and could slip
    // through.
    const auto fromNan = Settings::fromVar (juce::var (nan.get()));
    EXPECT_EQ (fromNan.denoise, 0.0f);
    EXPECT_EQ (fromNan.dereverb, 0.0f);
    EXPECT_FALSE (fromNan.isActive());

    // Written: only the active keys, in their order, and a void var for none.
    const auto only = settingsOf (40.0f, 0.0f, 0.0f, false, false).toVar();
    EXPECT_EQ (keysOf (only), juce::StringArray ({ "dereverb" }));
    EXPECT_EQ ((double) only["dereverb"], 40.0);
    const auto all = settingsOf (40.0f, 62.5f, -6.0f, true, true).toVar();
    EXPECT_EQ (keysOf (all), juce::StringArray ({ "dereverb", "denoise", "breathDb", "plosives", "clicks" }));
    EXPECT_TRUE (all["plosives"].isBool());
    EXPECT_EQ ((double) all["breathDb"], -6.0);
    // The void var is what appears as "settings": null in the cache key when nothing is active.
    EXPECT_TRUE (Settings().toVar().isVoid());
    EXPECT_FALSE (Settings().isActive());

    // Each setting alone makes the settings active, and reads back as it was written.
    for (const auto& s : { settingsOf (0.5f, 0, 0, false, false), settingsOf (0, 0.5f, 0, false, false), settingsOf (0, 0, -0.5f, false, false),
                           settingsOf (0, 0, 0, true, false), settingsOf (0, 0, 0, false, true) })
    {
        EXPECT_TRUE (s.isActive());
        EXPECT_EQ (keysOf (s.toVar()).size(), 1);
        // Through text and back, as settings are stored. 0.5 has an exact binary form, so the
        // fields can be compared without a tolerance.
        const auto back = Settings::fromVar (juce::JSON::parse (juce::JSON::toString (s.toVar(), true, 15)));
        EXPECT_EQ (back.dereverb, s.dereverb);
        EXPECT_EQ (back.denoise, s.denoise);
        EXPECT_EQ (back.breathDb, s.breathDb);
        EXPECT_EQ (back.plosives, s.plosives);
        EXPECT_EQ (back.clicks, s.clicks);
    }
}

TEST (CleanupSettings, StatsAreWrittenWithAllFiveKeysInTheirOrder)
{
    // The two fractions are exact in binary, so the expected text holds no rounding digits from
    // the change of float to double.
    Stats s;
    s.rt60 = 0.75f;
    s.noiseDb = -58.5f;
    s.breaths = 4;
    s.plosives = 2;
    s.clicks = 11;
    const auto v = s.toVar();
    EXPECT_EQ (keysOf (v), juce::StringArray ({ "rt60", "noiseDb", "breaths", "plosives", "clicks" }));
    EXPECT_EQ (juce::JSON::toString (v, true, 15), "{\"rt60\": 0.75, \"noiseDb\": -58.5, \"breaths\": 4, \"plosives\": 2, \"clicks\": 11}");
    // A Stats that nobody filled in writes -1 and -200 for its two measurements. The same values
    // come back for statistics that cannot be read.
    EXPECT_EQ (juce::JSON::toString (Stats().toVar(), true, 15),
               "{\"rt60\": -1.0, \"noiseDb\": -200.0, \"breaths\": 0, \"plosives\": 0, \"clicks\": 0}");
}

//==============================================================================
TEST_F (CleanupCache, TheKeyIsOneLineOfTheDryFilesSizeAndTimeAndTheSettings)
{
    writeDry (voiceX());
    const juce::int64 time = 1700000000000;   // beyond 32 bits, as every time since 1970 is
    ASSERT_TRUE (dry.setLastModificationTime (juce::Time (time)));
    const auto size = juce::String (dry.getSize());

    // A sparse file larger than 4 GB: its size does not fit in 32 bits.
    const auto big = take.getChildFile ("big.wav");
    ASSERT_TRUE (big.create());
    // Growing a file this way adds a hole and writes no data, so the test does not need 5 GB of
    // disk. The size is above 4 294 967 296 and would be cut down in any 32-bit step.
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 5000000000ull);
    // Set after the resize, because changing the size sets a new modification time.
    ASSERT_TRUE (big.setLastModificationTime (juce::Time (time)));

    struct Case
    {
        const char* name;
        juce::File file;
        Settings settings;
        juce::String key;
    };
    // The whole text is compared, since a change in spacing or key order would make every stored
    // cache miss. A missing file and a folder both give size 0 and time 0 instead of an error.
    const Case cases[] = {
        { "every setting", dry, settingsOf (40.0f, 62.5f, -6.0f, true, true),
          "{\"version\": 1, \"dry\": " + size + ", \"dryTime\": 1700000000000, \"settings\": "
          "{\"dereverb\": 40.0, \"denoise\": 62.5, \"breathDb\": -6.0, \"plosives\": true, \"clicks\": true}}" },
        { "inactive settings", dry, Settings(), "{\"version\": 1, \"dry\": " + size + ", \"dryTime\": 1700000000000, \"settings\": null}" },
        { "no such file", take.getChildFile ("none.wav"), roomOnly,
          "{\"version\": 1, \"dry\": 0, \"dryTime\": 0, \"settings\": {\"dereverb\": 40.0}}" },
        { "a folder", take, roomOnly, "{\"version\": 1, \"dry\": 0, \"dryTime\": 0, \"settings\": {\"dereverb\": 40.0}}" },
        { "over 4 GB", big, roomOnly, "{\"version\": 1, \"dry\": 5000000000, \"dryTime\": 1700000000000, \"settings\": {\"dereverb\": 40.0}}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (vocalcleanup::keyFor (c.file, c.settings), c.key);
    }
}

TEST_F (CleanupCache, TheFirstCallWritesTheCacheAndTheNextReadsIt)
{
    const auto x = voiceX();
    writeDry (x);
    Stats none;
    // On a take without an analysis folder the lookup reports no cache, which also shows that the
    // first call below has to do the work.
    EXPECT_FALSE (vocalcleanup::cachedStats (take, noiseAndClicks, none));

    const auto first = clean (noiseAndClicks);
    expectCleaned (first, x, noiseAndClicks);
    expectCache (noiseAndClicks, first.voice);

    // "clean.json": one line (a trailing line end aside) with the key and the stats.
    auto text = cleanJson.loadFileAsString();
    // A line end after the JSON is accepted, but it has to go before the check that no other one
    // is inside.
    if (text.endsWith ("\r\n"))
        text = text.dropLastCharacters (2);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (keysOf (json), juce::StringArray ({ "key", "stats" }));
    EXPECT_EQ (json["key"].toString(), vocalcleanup::keyFor (dry, noiseAndClicks));
    EXPECT_EQ (keysOf (json["stats"]), juce::StringArray ({ "rt60", "noiseDb", "breaths", "plosives", "clicks" }));
    Stats stats;
    ASSERT_TRUE (vocalcleanup::cachedStats (take, noiseAndClicks, stats));
    expectSameStats (stats, first.stats);

    // The next call reads the cache: a voice and stats put there are what it gives.
    const std::vector<float> marked (x.size(), 0.125f);
    // The planted voice has the length and rate of the dry one, since another shape would be
    // refused. A constant 0.125 is nothing the clean-up would make of a sung line.
    writeMonoWav (cleanWav, marked, rate);
    auto v = json;
    // Copying a juce::var shares the object behind it, so this changes `json` too; it is not read
    // again after this point.
    v["stats"].getDynamicObject()->setProperty ("clicks", 77);
    writeKeyFile (juce::JSON::toString (v, true, 15));
    const auto second = clean (noiseAndClicks);
    ASSERT_TRUE (second.ok);
    expectSameVoice (second.voice, marked);
    // Both the voice and the count must be the planted ones, so neither file of the pair was
    // computed again.
    EXPECT_EQ (second.stats.clicks, 77);

    // Other settings, or the same dry file touched: cleaned again and cached anew.
    for (const auto& change : std::vector<std::function<void()>> {
             [] {},
             [this] { ASSERT_TRUE (dry.setLastModificationTime (dry.getLastModificationTime() + juce::RelativeTime::seconds (5))); } })
    {
        change();
        // In the first round the stored settings differ. In the second the cache is the one just
        // made for the same settings, so the new file time alone has to invalidate it.
        EXPECT_FALSE (vocalcleanup::cachedStats (take, roomOnly, stats));
        const auto again = clean (roomOnly);
        expectCleaned (again, x, roomOnly);
        expectCache (roomOnly, again.voice);
    }
    // A take has room for one cleaned voice: going to other settings replaced the earlier cache
    // and did not add a second.
    EXPECT_FALSE (vocalcleanup::cachedStats (take, noiseAndClicks, stats));
}

TEST_F (CleanupCache, TheCacheBelongsToTheDryFileTheCallerNames)
{
    // A comped voice in place of the take's own: the key and the voice are of that file.
    const auto comped = analysis.getChildFile ("Vocal (comp).wav");
    const auto x = voiceX(), y = voiceY();
    writeDry (x);
    writeMonoWav (comped, y, rate);
    // Both of one size: the key tells them apart by their times.
    ASSERT_TRUE (dry.setLastModificationTime (juce::Time (1600000000000)));
    const auto c = clean (roomOnly, false, comped);
    expectCleaned (c, y, roomOnly);
    Stats stats;
    EXPECT_TRUE (vocalcleanup::cachedStats (take, roomOnly, stats, comped));
    // Same take and same settings, but the question is now about the take's own dry file, for
    // which nothing has been cleaned.
    EXPECT_FALSE (vocalcleanup::cachedStats (take, roomOnly, stats));
    EXPECT_EQ (juce::JSON::parse (cleanJson)["key"].toString(), vocalcleanup::keyFor (comped, roomOnly));
}

TEST_F (CleanupCache, TwoCompArrangementsWrittenWithinOneTimeStepHaveKeysOfTheirOwn)
{
    // Two arrangements of comps give two comped voices of one size; on FAT32 or exFAT
    // both files may carry the same time. The key follows what the voice is made of.
    const auto comped = analysis.getChildFile ("Vocal (comp).wav");
    const auto compJson = analysis.getChildFile ("comp.json");
    const auto x = voiceX(), y = voiceY();
    writeDry (x);
    const juce::Time sameStep (1700000000000);
    // `voice` is a reference; the two vectors above outlive the list of arrangements.
    struct Arrangement
    {
        const std::vector<float>& voice;
        const char* compKey;
    };
    juce::StringArray keys;
    for (const Arrangement& a : { Arrangement { x, "1:2|comp/a.wav:100:0:1.000000:2.000000:20.000" },
                                  Arrangement { y, "1:2|comp/b.wav:100:0:1.000000:2.000000:20.000" } })
    {
        // The time is set after both files are in place, and it is the same in both rounds. With
        // equal sizes as well, the text in comp.json is the one thing left that can separate the
        // keys.
        writeMonoWav (comped, a.voice, rate);
        writeText (compJson, juce::String ("{\"key\":\"") + a.compKey + "\"}");
        ASSERT_TRUE (comped.setLastModificationTime (sameStep));
        keys.add (vocalcleanup::keyFor (comped, roomOnly));
        const auto c = clean (roomOnly, false, comped);
        // If the two keys were equal, the second round would return the voice cleaned from the
        // first arrangement.
        expectCleaned (c, a.voice, roomOnly);
    }
    EXPECT_NE (keys[0], keys[1]);
    EXPECT_TRUE (keys[0].contains ("comp/a.wav")) << keys[0];

    // The same arrangement written again later keeps its key (and its cache).
    ASSERT_TRUE (comped.setLastModificationTime (sameStep + juce::RelativeTime::seconds (30)));
    // The file is now 30 s newer and the key has not moved: with a comp.json beside the voice, its
    // text replaces the time in the key. keys[1] is the arrangement that is still on disk.
    EXPECT_EQ (vocalcleanup::keyFor (comped, roomOnly), keys[1]);
    Stats stats;
    EXPECT_TRUE (vocalcleanup::cachedStats (take, roomOnly, stats, comped));
}

TEST_F (CleanupCache, AKeyThatMatchesWithoutItsVoiceIsNoCache)
{
    const auto x = voiceX();
    writeDry (x);
    const auto first = clean (roomOnly);
    ASSERT_TRUE (first.ok);

    struct Case
    {
        const char* name;
        std::function<void()> damage;
    };
    // In both cases clean.json stays complete and correct, so its key still matches. What is
    // missing is a regular file behind it.
    const Case cases[] = {
        { "no Vocal (clean).wav", [this] { ASSERT_TRUE (cleanWav.deleteFile()); } },
        { "a folder named Vocal (clean).wav", [this]
          {
              ASSERT_TRUE (cleanWav.deleteFile());
              ASSERT_TRUE (cleanWav.createDirectory());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto keyText = cleanJson.loadFileAsString();
        c.damage();
        Stats stats;
        // A value the lookup must leave alone when it reports no cache.
        stats.clicks = 9;
        EXPECT_FALSE (vocalcleanup::cachedStats (take, roomOnly, stats));
        EXPECT_EQ (stats.clicks, 9);   // untouched
        EXPECT_EQ (cleanJson.loadFileAsString(), keyText);

        // Cleaned again; a folder in the way of the voice leaves no cache.
        const auto again = clean (roomOnly);
        expectCleaned (again, x, roomOnly);
        // After the missing file the voice is written again, so both sides are true. A folder in
        // its place cannot be replaced by a file: the caller still gets the voice, but both sides
        // are false.
        EXPECT_EQ (vocalcleanup::cachedStats (take, roomOnly, stats), cleanWav.existsAsFile());
        // Clears whichever of the two is there, so the next call can store a complete cache. The
        // next case starts from that one.
        cleanWav.deleteRecursively();
        ASSERT_TRUE (clean (roomOnly).ok);
        expectCache (roomOnly, again.voice);
    }
}

TEST_F (CleanupCache, ACancelGivesItsErrorAndLeavesAnOlderCacheAsItWas)
{
    writeDry (voiceX());
    const auto first = clean (roomOnly);
    ASSERT_TRUE (first.ok);
    const auto wav = contentOf (cleanWav), json = contentOf (cleanJson);

    // One set with the pitch analysis and one without, so the cancel is met on both ways through
    // cleanedDry.
    for (const auto& settings : { noiseAndClicks, withBreaths })
    {
        // Other samples are put in place first, so the old cache cannot answer the call and the
        // cancel has something to interrupt.
        writeDry (voiceY());
        const auto c = clean (settings, true);
        EXPECT_FALSE (c.ok);
        EXPECT_EQ (c.error, "Cancelled");
        EXPECT_EQ (c.stats.rt60, 123.0f);   // untouched
        EXPECT_EQ (contentOf (cleanWav), wav);
        EXPECT_EQ (contentOf (cleanJson), json);
        // The files of the pitch analysis must be missing as well: a cancelled call does not leave
        // an analysis behind.
        for (const auto& f : analysis.findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_TRUE (f == cleanWav || f == cleanJson) << "written: " << f.getFileName();
    }
}

TEST_F (CleanupCache, ThePitchAnalysisIsMadeOnlyWhenBreathsAreLowered)
{
    const auto x = voiceX();
    writeDry (x);
    const auto pitchFile = analysis.getChildFile ("pitch.bin"), notesFile = analysis.getChildFile ("notes.json");

    // Breaths off: nothing analysed, though no analysis is cached.
    const auto off = clean (settingsOf (60.0f, 60.0f, 0.0f, true, true));
    expectCleaned (off, x, settingsOf (60.0f, 60.0f, 0.0f, true, true));
    EXPECT_FALSE (pitchFile.exists());
    EXPECT_FALSE (notesFile.exists());

    // Breaths lowered: the analysis is made (and cached) and the breath stage reads it.
    const auto on = clean (withBreaths);
    expectCleaned (on, x, withBreaths);
    // The two files are a by-product of the breath stage and stay beside the cleaned voice, which
    // is why expectCache tolerates them.
    EXPECT_TRUE (pitchFile.existsAsFile());
    EXPECT_TRUE (notesFile.existsAsFile());
    expectCache (withBreaths, on.voice);
}

TEST_F (CleanupCache, StereoFilesAreReadAsTheirFirstChannel)
{
    const auto x = voiceX(), y = voiceY();
    // The right channel holds another melody, so a reader that averaged both channels, or took the
    // wrong one, would give a different voice.
    ASSERT_TRUE (writeWav (dry, rate, 2, (long long) x.size(), [&] (int ch, long long i) { return (ch == 0 ? x : y)[(size_t) i]; }));
    const auto c = clean (noiseAndClicks);
    expectCleaned (c, x, noiseAndClicks);

    // A stereo cached voice of the right shape: its first channel.
    const std::vector<float> left (x.size(), 0.25f), right (x.size(), -0.5f);
    ASSERT_TRUE (writeWav (cleanWav, rate, 2, (long long) x.size(), [&] (int ch, long long i) { return (ch == 0 ? left : right)[(size_t) i]; }));
    const auto cached = clean (noiseAndClicks);
    ASSERT_TRUE (cached.ok);
    EXPECT_EQ (cached.channels, 1);
    expectSameVoice (cached.voice, left);
}

TEST_F (CleanupCache, ACachedVoiceOfAnotherLengthOrRateIsCleanedAgain)
{
    const auto x = voiceX();
    writeDry (x);
    const auto first = clean (noiseAndClicks);
    ASSERT_TRUE (first.ok);
    const auto keyText = cleanJson.loadFileAsString();
    const auto n = x.size();

    struct Case
    {
        const char* name;
        std::function<void()> write;
    };
    // Every voice written here is a constant 0.25, so its use would show at once. A mono float
    // sample takes 4 bytes, so cutting 4 * (n / 2) bytes removes half of the samples while the
    // header still announces n. The length in the header is therefore not proof that the samples
    // are there.
    const Case cases[] = {
        { "one sample shorter", [&] { writeMonoWav (cleanWav, std::vector<float> (n - 1, 0.25f), rate); } },
        { "one sample longer", [&] { writeMonoWav (cleanWav, std::vector<float> (n + 1, 0.25f), rate); } },
        { "a second long", [&] { writeMonoWav (cleanWav, std::vector<float> (48000, 0.25f), rate); } },
        { "another rate", [&] { writeMonoWav (cleanWav, std::vector<float> (n, 0.25f), 44100.0); } },
        { "no samples", [&] { writeMonoWav (cleanWav, {}, rate); } },
        { "not audio", [&] { writeText (cleanWav, "RIFF, but no wave in it"); } },
        // A power cut after the rename but before the bytes: the header counts them all.
        { "cut off in its samples", [&]
          {
              writeMonoWav (cleanWav, std::vector<float> (n, 0.25f), rate);
              juce::MemoryBlock bytes;
              ASSERT_TRUE (cleanWav.loadFileAsData (bytes));
              ASSERT_TRUE (cleanWav.replaceWithData (bytes.getData(), bytes.getSize() - 4 * (n / 2)));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.write();
        // The matching key goes back in after the damage, so the voice file is all that is wrong.
        writeKeyFile (keyText);
        Stats stats;
        // The lookup of statistics does not open the voice, so it still says yes. The check of
        // length, rate and completeness belongs to cleanedDry, which has to clean again despite
        // the match.
        ASSERT_TRUE (vocalcleanup::cachedStats (take, noiseAndClicks, stats));   // the key alone matches
        const auto again = clean (noiseAndClicks);
        expectCleaned (again, x, noiseAndClicks);
        expectCache (noiseAndClicks, again.voice);
    }
}

TEST_F (CleanupCache, AnAnalysisPathThatIsAFileStillGivesTheVoiceAndCachesNothing)
{
    const auto x = voiceX();
    writeDry (x);
    // With a file in the way the analysis folder cannot be created, so nothing can be stored. That
    // costs the cache and not the result.
    writeText (analysis, "not a folder");
    // With breaths the pitch analysis has no place for its own files either, and its result must
    // still reach the breath stage.
    for (const auto& settings : { noiseAndClicks, withBreaths })
    {
        const auto c = clean (settings);
        expectCleaned (c, x, settings);
        EXPECT_TRUE (analysis.existsAsFile());
        EXPECT_EQ (analysis.loadFileAsString(), "not a folder");
        Stats stats;
        EXPECT_FALSE (vocalcleanup::cachedStats (take, settings, stats));
    }
    // Searches the subfolders too, so a cache written to some other place in the take would be
    // found.
    for (const auto& f : take.findChildFiles (juce::File::findFilesAndDirectories, true))
        EXPECT_TRUE (f == dry || f == analysis) << "written: " << f.getFullPathName();
}

TEST_F (CleanupCache, ADryFileThatCannotBeReadGivesItsErrorAndWritesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    // The cases cover a missing path, one that is not a file, one without a readable header and
    // one that is valid but empty. All of them end in the same message.
    const Case cases[] = {
        { "no such file", [] {} },
        { "a folder", [this] { ASSERT_TRUE (dry.createDirectory()); } },
        { "not audio", [this] { writeText (dry, "RIFF, but no wave in it"); } },
        { "no samples", [this] { writeDry ({}); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty take folder, as a file or folder left under the dry name
        // would get in the way of the next one.
        take.deleteRecursively();
        ASSERT_TRUE (take.createDirectory());
        c.make();
        for (const auto& settings : { noiseAndClicks, withBreaths })
        {
            const auto result = clean (settings);
            EXPECT_FALSE (result.ok);
            EXPECT_EQ (result.error, "This take has no readable Vocal (dry).wav");
            EXPECT_EQ (result.stats.rt60, 123.0f);
            // Not even the folder may be created, so the dry file has to be read before anything
            // is prepared for the cache.
            EXPECT_FALSE (analysis.exists());
        }
    }
}

TEST_F (CleanupCache, TwoThreadsCleaningOneTakeBothGetTheVoiceAndLeaveAValidCache)
{
    const auto x = voiceX();
    writeDry (x);
    // Each round with other settings, so both threads find no cache; with breaths the
    // pitch analysis, which takes the take folder's lock too, runs in both.
    for (const auto& settings : { noiseAndClicks, roomOnly, withBreaths, settingsOf (20.0f, 20.0f, 0.0f, true, true) })
    {
        // Both threads wait here until the other has arrived, which makes it likely that they look
        // for the cache at the same moment. Started one after the other, the second might simply
        // read what the first wrote.
        std::latch start (2);
        const auto run = [&]
        {
            start.arrive_and_wait();
            return clean (settings);
        };
        auto a = std::async (std::launch::async, run);
        auto b = std::async (std::launch::async, run);
        // Both results are collected before the round ends, because the threads use `start` and
        // `settings` by reference.
        const auto ra = a.get(), rb = b.get();
        expectCleaned (ra, x, settings);
        expectCleaned (rb, x, settings);
        expectCache (settings, ra.voice);
        Stats stats;
        ASSERT_TRUE (vocalcleanup::cachedStats (take, settings, stats));
        // Whichever thread stored its files last, the voice and the statistics on disk must belong
        // together. Both threads computed the same values, so one result is enough to compare
        // with.
        expectSameStats (stats, ra.stats);
    }
}

TEST_F (CleanupCache, AnotherWritersTemporaryFileIsLeftAlone)
{
    // Each writer writes a temporary file of its own: one of a fixed name would be
    // deleted and written over by a second render of the take while the first writes it.
    const auto x = voiceX();
    writeDry (x);
    const auto others = analysis.getChildFile ("Vocal (clean).tmp.wav");
    writeText (others, "another render's voice, half written");
    const auto c = clean (noiseAndClicks);
    expectCleaned (c, x, noiseAndClicks);
    EXPECT_EQ (others.loadFileAsString(), "another render's voice, half written");
    // Removed before the final check, which accepts no name outside its list.
    ASSERT_TRUE (others.deleteFile());
    expectCache (noiseAndClicks, c.voice);
}

TEST_F (CleanupCache, TheCacheIsLookedAtAndReplacedUnderTheTakeFolderLock)
{
    // The comped voice is replaced under the same lock: while another holds it, the
    // cache is neither read nor written.
    const auto x = voiceX();
    writeDry (x);
    // Taken from takecomp, as the lock has to be the one that guards the comped voice of this take
    // and not a separate one for the clean-up.
    const auto lock = takecomp::folderLock (take);
    // Cold (cleaned and cached), then warm (read from the cache).
    for (const bool warm : { false, true })
    {
        SCOPED_TRACE (warm ? "warm" : "cold");
        // The second round depends on the first: it is warm because the cold call stored a cache.
        ASSERT_EQ (cleanJson.existsAsFile(), warm);
        lock->lock();
        // The call runs on a thread of its own, so this one can hold the lock and watch it wait.
        auto pending = std::async (std::launch::async, [this] { return clean (roomOnly); });
        // A timeout means the call has not finished after 300 ms. In the warm round that shows
        // that even a plain read of the cache waits for the lock.
        EXPECT_EQ (pending.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);
        EXPECT_EQ (cleanJson.existsAsFile(), warm);
        // This has to come before get(): the pending call needs the lock, and waiting for its
        // result while holding it would block both threads for good.
        lock->unlock();
        const auto result = pending.get();
        expectCleaned (result, x, roomOnly);
        expectCache (roomOnly, result.voice);
    }
}

TEST_F (CleanupCache, ADiskThatFillsWhileTheVoiceIsWrittenLeavesTheOlderCacheAndNoShortOne)
{
    const auto x = voiceX();
    writeDry (x);
    const auto older = clean (roomOnly);
    ASSERT_TRUE (older.ok);
    const auto wav = contentOf (cleanWav), json = contentOf (cleanJson);
    // Every cleaned voice of this take has this size: the file size limit stops the new
    // one at its last byte, as a full disk would.
    const auto fullSize = (rlim_t) cleanWav.getSize();

    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write that
    // passes the limit fails with an error, which is the behaviour to be tested.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Just the soft limit is lowered; the hard one keeps its value, so the process may raise the
    // limit again afterwards.
    tight.rlim_cur = fullSize - 1;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
    const auto c = clean (noiseAndClicks);
    // Limit and handler apply to the whole process, so both are put back before the checks and not
    // at the end, where a failed ASSERT would skip them.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    // The voice is complete in memory although it could not be stored, so the call still succeeds.
    expectCleaned (c, x, noiseAndClicks);
    Stats stats;
    EXPECT_FALSE (vocalcleanup::cachedStats (take, noiseAndClicks, stats));
    EXPECT_TRUE (vocalcleanup::cachedStats (take, roomOnly, stats));
    // The old pair must be intact byte for byte. That works when the new voice goes to another
    // file first and takes the old one's place once it is complete.
    EXPECT_EQ (contentOf (cleanWav), wav);
    EXPECT_EQ (contentOf (cleanJson), json);
    expectCache (roomOnly, older.voice);
}

TEST_F (CleanupCache, AVoiceOfADryFileReplacedWhileItWasCleanedIsNotCached)
{
    // While one call cleans the first dry voice, the file is replaced by another, which
    // a second call cleans and caches: the first call's voice must not replace that cache.
    const auto x = voiceX(), y = voiceY();
    writeDry (x);
    // The replacement has the same size, so it must have another time to get another key. This one
    // lies well in the past, while the new file carries the time of its writing.
    ASSERT_TRUE (dry.setLastModificationTime (juce::Time (1600000000000)));
    bool replaced = false;
    Cleaned inner;
    juce::AudioBuffer<float> out;
    double outRate = 0.0;
    Stats stats;
    juce::String error;
    // The cancel question serves as a hook into the middle of the work: it is asked while the
    // outer call runs, and what it does there happens between the reading of the dry voice and the
    // storing of the result.
    const bool ok = vocalcleanup::cleanedDry (take, noiseAndClicks, out, outRate, stats, error, [&]
    {
        if (! replaced)
        {
            // The question can be asked many times, and the swap must happen once.
            replaced = true;
            writeDry (y);
            inner = clean (noiseAndClicks);
        }
        return false;
    });
    ASSERT_TRUE (replaced);
    ASSERT_TRUE (ok) << error;
    expectCleaned (inner, y, noiseAndClicks);
    Stats want;
    // The outer call gives the voice of the samples it started with, although the file behind them
    // has changed since.
    expectSameVoice (std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples()),
                     expected (x, noiseAndClicks, want));
    // The inner call stored its cache first and the outer one finished later. Before storing, the
    // outer call has to find that the dry file no longer has the key it began with.
    expectCache (noiseAndClicks, inner.voice);
}

TEST_F (CleanupCache, ADamagedKeyFileIsNoCache)
{
    const auto x = voiceX();
    writeDry (x);
    ASSERT_TRUE (clean (roomOnly).ok);
    const auto good = cleanJson.loadFileAsString();
    const auto key = vocalcleanup::keyFor (dry, roomOnly);
    // The key is itself JSON text full of quotes; written out as a JSON string, they are escaped
    // and it can stand inside another object.
    const auto quoted = juce::JSON::toString (key);

    // A null text means that it is built in the loop, as 10,000 brackets are too long to write
    // here. The second case carries the right key, so a reader that compares the key before
    // looking at the depth has to cope with it as well.
    const char* cases[][2] = {
        { "nested 10,000 deep", nullptr },
        { "nested 10,000 deep in the stats", nullptr },
        { "the key as a number", "{\"key\": 1, \"stats\": {}}" },
        { "another key", "{\"key\": \"{}\", \"stats\": {}}" },
        { "no key", "{\"stats\": {}}" },
        { "an array", "[1, 2, 3]" },
        { "not JSON", "key = yes" },
        { "empty", "" },
        { "broken UTF-8", "{\"key\": \"\xff\xfe\", \"stats\": {}}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c[0]);
        juce::String text;
        if (c[1] != nullptr)
            text = c[1];
        else if (juce::String (c[0]).endsWith ("stats"))
            text = "{\"key\": " + quoted + ", \"stats\": " + juce::String::repeatedString ("[", 10000) + juce::String::repeatedString ("]", 10000) + "}";
        else
            text = juce::String::repeatedString ("[", 10000) + juce::String::repeatedString ("]", 10000);
        writeKeyFile (text);
        Stats stats;
        stats.clicks = 9;
        EXPECT_FALSE (vocalcleanup::cachedStats (take, roomOnly, stats));
        EXPECT_EQ (stats.clicks, 9);
        const auto again = clean (roomOnly);
        expectCleaned (again, x, roomOnly);
        // Compared as text with the first cache: the same voice cleaned with the same settings
        // must write the same file again.
        EXPECT_EQ (cleanJson.loadFileAsString(), good);
    }
}

TEST_F (CleanupCache, StatisticsOutOfTheirRangeReadAsTheirInitialValues)
{
    writeDry (voiceX());
    ASSERT_TRUE (clean (roomOnly).ok);
    const auto quoted = juce::JSON::toString (vocalcleanup::keyFor (dry, roomOnly));

    struct Case
    {
        // Raw JSON for the "stats" value, followed by what each field must read as.
        const char* stats;  // the "stats" value in clean.json
        float rt60, noiseDb;
        std::int32_t breaths, plosives, clicks;
    };
    // The limits show in pairs: an rt60 of 60 is kept while 61 and 0 are not, and a noiseDb of 0
    // and -200 is kept while 5 and -250 are not. Counts must be whole, not negative and fit in 32
    // bits, so 2147483647 stays while 3e10 and 2.5 become 0. A number written as text, a boolean
    // and a null are not converted, and a missing field reads as its initial value.
    const Case cases[] = {
        { "{\"rt60\": 0.8, \"noiseDb\": -45.5, \"breaths\": 3, \"plosives\": 2, \"clicks\": 7}", 0.8f, -45.5f, 3, 2, 7 },
        { "{\"rt60\": -1, \"noiseDb\": -200, \"breaths\": 0, \"plosives\": 0, \"clicks\": 2147483647}", -1.0f, -200.0f, 0, 0, 2147483647 },
        { "{\"rt60\": 60, \"noiseDb\": 0}", 60.0f, 0.0f, 0, 0, 0 },
        { "{\"rt60\": 1e999, \"noiseDb\": -1e999, \"breaths\": 1e999}", -1.0f, -200.0f, 0, 0, 0 },
        { "{\"rt60\": 0, \"noiseDb\": 5, \"breaths\": -3, \"plosives\": 2.5, \"clicks\": 3e10}", -1.0f, -200.0f, 0, 0, 0 },
        { "{\"rt60\": -5, \"noiseDb\": -250, \"breaths\": \"4\", \"plosives\": true, \"clicks\": null}", -1.0f, -200.0f, 0, 0, 0 },
        { "{\"rt60\": 61, \"noiseDb\": \"-40\", \"breaths\": [4], \"plosives\": {}, \"clicks\": -0.5}", -1.0f, -200.0f, 0, 0, 0 },
        { "{}", -1.0f, -200.0f, 0, 0, 0 },
        { "[0.8, -45.5, 3, 2, 7]", -1.0f, -200.0f, 0, 0, 0 },
        { "null", -1.0f, -200.0f, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stats);
        writeKeyFile ("{\"key\": " + quoted + ", \"stats\": " + c.stats + "}");
        Stats want;
        want.rt60 = c.rt60;
        want.noiseDb = c.noiseDb;
        want.breaths = c.breaths;
        want.plosives = c.plosives;
        want.clicks = c.clicks;
        Stats stats;
        // Set to 9 to show that a count missing from the file is reset and does not keep what the
        // caller had in it.
        stats.clicks = 9;
        // Statistics that make no sense do not spoil the cache: its key and voice are still good,
        // so the lookup succeeds and the fields in question fall back.
        ASSERT_TRUE (vocalcleanup::cachedStats (take, roomOnly, stats));
        expectSameStats (stats, want);
        // cleanedDry reads the same.
        const auto cached = clean (roomOnly);
        ASSERT_TRUE (cached.ok);
        // Both ways to the statistics have to apply the same limits, or the values shown would
        // depend on which one was asked.
        expectSameStats (cached.stats, want);
    }
}
