#include <gtest/gtest.h>
#include "karaoke/KaraokeLibrary.h"
#include "core/compat/JsonText.h"
#include "support/TestHome.h"

using karaoke::Library;
using karaoke::MarkerType;
using karaoke::ScoreRecord;
using karaoke::Song;

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

// A library read from a document given as JSON text (no file involved).
Library read (const juce::String& json)
{
    Library library ({});
    library.fromVar (juce::JSON::parse (json));
    return library;
}

// A library holding one song read from the given song object's members.
Song readSong (const juce::String& members)
{
    auto library = read ("{\"version\": 2, \"songs\": [{\"videoId\": \"abc\", " + members + "}]}");
    EXPECT_EQ (library.songs.size(), 1u) << members;
    return library.songs.empty() ? Song() : library.songs.front();
}
}

TEST (KaraokeLibrary, SongFieldsAreConvertedAndClamped)
{
    struct Case
    {
        const char* members;
        int transpose, originalKey, originalScale;
    };
    for (auto c : { Case { "\"transpose\": 15, \"originalKey\": 14", 12, 11, 0 },
                    Case { "\"transpose\": -20, \"originalKey\": -3", -12, -1, 0 },
                    Case { "\"transpose\": \"4\"", 4, -1, 0 },               // a number stored as text
                    Case { "\"transpose\": \"four\", \"originalScale\": 9", 0, -1, 9 },
                    Case { "\"transpose\": 2.9, \"originalKey\": 1e300", 2, 11, 0 } })
    {
        const auto song = readSong (c.members);
        EXPECT_EQ (song.transpose, c.transpose) << c.members;
        EXPECT_EQ (song.originalKey, c.originalKey) << c.members;
        EXPECT_EQ (song.originalScale, c.originalScale) << c.members;
    }
}

TEST (KaraokeLibrary, MelodyRangesOutsideTheVoiceAreDropped)
{
    struct Case
    {
        const char* members;
        float low, high;
    };
    for (auto c : { Case { "\"melodyLow\": 10, \"melodyHigh\": 70, \"melodySeconds\": 30", 0, 0 },
                    Case { "\"melodyLow\": 70, \"melodyHigh\": 60, \"melodySeconds\": 30", 0, 0 },
                    Case { "\"melodyLow\": 60, \"melodyHigh\": 110, \"melodySeconds\": 30", 0, 0 },
                    Case { "\"melodyLow\": 12, \"melodyHigh\": 108, \"melodySeconds\": 30", 12, 108 } })
    {
        const auto song = readSong (c.members);
        EXPECT_EQ (song.melodyLow, c.low) << c.members;
        EXPECT_EQ (song.melodyHigh, c.high) << c.members;
        EXPECT_EQ (song.melodySeconds, c.low == 0 ? 0.0f : 30.0f) << c.members;
    }

    // A song whose only data was such a range is not written again.
    auto library = read ("{\"songs\": [{\"videoId\": \"abc\", \"melodyLow\": 10, \"melodyHigh\": 70}]}");
    EXPECT_EQ (library.toVar()["songs"].size(), 0);
}

TEST (KaraokeLibrary, SongsWithRepeatedEmptyOrUnsafeIdsAreSkipped)
{
    auto library = read (u (R"({"songs": [
        {"videoId": "dQw4w9WgXcQ", "title": "first"},
        {"videoId": "dQw4w9WgXcQ", "title": "second"},
        {"videoId": "DQW4W9WGXCQ", "title": "other case"},
        {"title": "no id"},
        {"videoId": ""},
        {"videoId": "../../etc/passwd"},
        {"videoId": "abc?x=1"},
        {"videoId": "abcdefghijklmnopqrstuvwxyz0123456"},
        "not an object",
        {"videoId": "a_b-c"}],
      "queue": [{"videoId": "q1", "duration": "61.5"}, {"videoId": ""}, {"videoId": "a/b"}, {"videoId": "q1"}]})"));

    ASSERT_EQ (library.songs.size(), 3u);
    EXPECT_EQ (library.songs[0].title, "first");
    EXPECT_EQ (library.songs[1].videoId, "DQW4W9WGXCQ");
    EXPECT_EQ (library.songs[2].videoId, "a_b-c");
    ASSERT_EQ (library.queue.size(), 2u);
    EXPECT_EQ (library.queue[0].duration, 61.5);
    EXPECT_EQ (library.queue[1].videoId, "q1");
}

TEST (KaraokeLibrary, ScoresAndMarkersReadByTheirRules)
{
    const auto song = readSong (R"("scores": [{"singer": "s1", "total": 120, "grade": 9, "at": "1700000000000"},
                                              {"total": -4}, 7],
                                   "markers": [{"t": 30, "type": 2},
                                               {"t": 10, "type": 0, "value": 9},
                                               {"t": 10, "type": 0, "value": 0},
                                               {"t": -2, "type": 3, "value": 1000},
                                               {"t": 5, "type": 7},
                                               {"t": 6},
                                               {"t": 10, "type": 1, "value": 0.1}])");
    ASSERT_EQ (song.scores.size(), 3u);
    EXPECT_EQ (song.scores[0].total, 100.0f);
    EXPECT_EQ (song.scores[0].grade, 5);
    EXPECT_EQ (song.scores[0].at, 1700000000000LL);
    EXPECT_EQ (song.scores[1].total, 0.0f);
    EXPECT_EQ (song.scores[2].singer, "");   // not an object: a record of defaults

    struct Expected
    {
        double t;
        MarkerType type;
        float value;
    };
    const Expected expected[] = { { 0.0, MarkerType::BigReverb, 300.0f },
                                  { 10.0, MarkerType::KeyChange, 6.0f },
                                  { 10.0, MarkerType::KeyChange, 0.0f },
                                  { 10.0, MarkerType::VibratoEnding, 0.5f },
                                  { 30.0, MarkerType::Lofi, 40.0f } };
    ASSERT_EQ (song.markers.size(), std::size (expected));
    for (size_t i = 0; i < song.markers.size(); ++i)
    {
        EXPECT_EQ (song.markers[i].t, expected[i].t) << i;
        EXPECT_EQ (song.markers[i].type, expected[i].type) << i;
        EXPECT_EQ (song.markers[i].value, expected[i].value) << i;
    }
}

TEST (KaraokeLibrary, PageOptionsSearchHistoryAndVersion)
{
    auto clamped = read (R"({"version": 2, "page": {"sideWidth": 100, "listView": 5, "playerOnly": false}})");
    EXPECT_EQ (clamped.page.sideWidth, 240);
    EXPECT_EQ (clamped.page.listView, 2);
    EXPECT_FALSE (clamped.page.playerOnly);
    EXPECT_TRUE (clamped.page.hideMasthead);
    EXPECT_EQ (read (R"({"version": 2, "page": {"sideWidth": 5000}})").page.sideWidth, 1200);

    // Older files (version 1 or none) always read the list view as 1.
    EXPECT_EQ (read (R"({"version": 1, "page": {"listView": 0}})").page.listView, 1);
    EXPECT_EQ (read (R"({"page": {"listView": 2}})").page.listView, 1);
    const auto notObject = read (R"({"version": 2, "page": [1, 2], "searchHistory": "x"})");
    EXPECT_EQ (notObject.page.listView, 1);
    EXPECT_EQ (notObject.page.sideWidth, 360);

    juce::StringArray stored;
    stored.add ("   ");
    for (int i = 0; i < 25; ++i)
        stored.add ("  song " + juce::String (i) + " ");
    juce::Array<juce::var> list;
    for (const auto& s : stored)
        list.add (s);
    auto document = juce::JSON::parse ("{}");
    document.getDynamicObject()->setProperty ("searchHistory", list);
    Library library ({});
    library.fromVar (document);
    ASSERT_EQ (library.searchHistory.size(), 20);
    EXPECT_EQ (library.searchHistory[0], "song 0");
    EXPECT_EQ (library.searchHistory[19], "song 19");
}

TEST (KaraokeLibrary, WriteRulesRoundingAndFilter)
{
    Library library ({});
    library.getOrCreate ("played");                         // nothing worth keeping
    auto& song = library.getOrCreate ("kept");
    song.melodyLow = 55.236f;
    song.melodyHigh = 72.004f;
    song.melodySeconds = 41.6f;
    song.scores = { { "a", "A", 87.25f, 2, 5 }, { "a", "A", 87.26f, 2, 4 } };
    auto& keyed = library.getOrCreate ("keyed");
    keyed.originalKey = 0;

    const auto songs = library.toVar()["songs"];
    ASSERT_EQ (songs.size(), 2);
    EXPECT_EQ (songs[0]["videoId"].toString(), "kept");
    EXPECT_EQ ((double) songs[0]["melodyLow"], 55.24);
    EXPECT_EQ ((double) songs[0]["melodyHigh"], 72.0);
    EXPECT_TRUE (songs[0]["melodySeconds"].isInt());
    EXPECT_EQ ((int) songs[0]["melodySeconds"], 42);
    EXPECT_EQ ((double) songs[0]["scores"][0]["total"], 87.2);   // halves to even
    EXPECT_EQ ((double) songs[0]["scores"][1]["total"], 87.3);
    EXPECT_FALSE (songs[0].hasProperty ("markers"));
    EXPECT_FALSE (songs[0].hasProperty ("singerTranspose"));
    EXPECT_FALSE (songs[1].hasProperty ("melodyLow"));
    EXPECT_FALSE (songs[1].hasProperty ("scores"));
}

TEST (KaraokeLibrary, EmptyLibraryFileText)
{
    Library library ({});
    const auto text = jsontext::write (library.toVar(), jsontext::Layout::multiLine);
    EXPECT_EQ (text, "{\r\n  \"version\": 2,\r\n  \"songs\": [],\r\n  \"queue\": [],\r\n  \"page\": {\r\n"
                     "    \"hideMasthead\": true,\r\n    \"hideRelated\": true,\r\n    \"hideComments\": true,\r\n"
                     "    \"playerOnly\": true,\r\n    \"sideHidden\": false,\r\n    \"listView\": 1,\r\n"
                     "    \"sideWidth\": 360,\r\n    \"timelineCollapsed\": false\r\n  },\r\n  \"searchHistory\": []\r\n}");
}

TEST (KaraokeLibrary, SavedFileReadsBackIdentically)
{
    zorvatest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("lib/KaraokeLibrary.json");
    Library library (file);
    auto& song = library.getOrCreate ("vid_1");
    song.title = u ("B\xc3\xa0i ca s\xe1\xbb\x91 m\xe1\xbb\x99t \xf0\x9f\x8e\xa4");   // Vietnamese and an emoji
    song.channel = "Channel";
    song.duration = 214.5;
    song.transpose = -3;
    song.saved = true;
    song.savedAt = 1700000000123LL;
    song.singerTranspose[u ("\xc3\xa9")] = 2;
    song.singerTranspose["z"] = -1;
    song.singerTranspose["a"] = 4;
    karaoke::insertMarker (song.markers, { 12.5, MarkerType::Harmony, 20.0f });
    karaoke::insertMarker (song.markers, { 3.0, MarkerType::KeyChange, -2.0f });
    song.addScore ({ "a", "Anh", 91.5f, 3, 1700000000999LL });
    library.queue.push_back ({ "q-2", "Queued", "C", 99.0 });
    library.page.sideWidth = 500;
    library.page.listView = 0;
    library.rememberSearch ("bolero");
    ASSERT_TRUE (library.save());

    const auto bytes = file.loadFileAsString();
    EXPECT_TRUE (bytes.contains ("\r\n"));
    EXPECT_FALSE (bytes.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (bytes.contains (song.title));   // plain UTF-8, not \u escapes
    EXPECT_LT (bytes.indexOf ("\"a\""), bytes.indexOf ("\"z\""));
    EXPECT_LT (bytes.indexOf ("\"z\""), bytes.indexOf (u ("\"\xc3\xa9\"")));   // UTF-8 byte order

    Library again (file);
    EXPECT_EQ (again.load(), juce::File());
    EXPECT_EQ (jsontext::write (again.toVar(), jsontext::Layout::multiLine),
               jsontext::write (library.toVar(), jsontext::Layout::multiLine));
    ASSERT_NE (again.find ("vid_1"), nullptr);
    EXPECT_EQ (again.find ("vid_1")->title, song.title);
    EXPECT_EQ (again.page.listView, 0);
}

TEST (KaraokeLibrary, DamagedFileIsKeptAsideAndNeverOverwritten)
{
    for (const char* content : { "{\"version\": 2, \"songs\": [{\"videoId\": \"ab", "[1, 2, 3]", "", "\xff\xfe{" })
    {
        zorvatest::ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("KaraokeLibrary.json");
        const juce::MemoryBlock original (content, strlen (content));
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.write (original.getData(), original.getSize());
        }

        Library library (file);
        const auto aside = library.load();
        EXPECT_TRUE (library.songs.empty()) << content;
        ASSERT_TRUE (aside.existsAsFile()) << content;
        EXPECT_TRUE (aside.getFileName().startsWith ("KaraokeLibrary.json.bad-"));
        juce::MemoryBlock kept;
        aside.loadFileAsData (kept);
        EXPECT_EQ (kept, original) << content;

        library.getOrCreate ("new").saved = true;
        EXPECT_TRUE (library.save());
        kept.reset();
        aside.loadFileAsData (kept);
        EXPECT_EQ (kept, original) << content;
        EXPECT_EQ (Library (file).load(), juce::File());
    }

    // A missing file or a folder in its place is simply an empty library.
    zorvatest::ScratchFolder scratch;
    EXPECT_EQ (Library (scratch.folder.getChildFile ("none.json")).load(), juce::File());
    EXPECT_EQ (Library (scratch.folder).load(), juce::File());
}

TEST (KaraokeLibrary, AddScoreKeepsTheTenNewestAndEverySingersBest)
{
    // One singer, 15 records newest first; the 14th newest (index 13) is the best.
    auto songWithHistory = []
    {
        Song song;
        for (int i = 0; i < 15; ++i)
            song.scores.push_back ({ "s", "S", i == 13 ? 95.0f : 70.0f, 1, 1000 - i });
        return song;
    };
    struct Case
    {
        float total;
        bool newBest;
        size_t kept;
        float bestAfter;
    };
    for (auto c : { Case { 80.0f, false, 11, 95.0f }, Case { 95.0f, false, 10, 95.0f }, Case { 96.0f, true, 10, 96.0f } })
    {
        auto song = songWithHistory();
        EXPECT_EQ (song.addScore ({ "s", "S", c.total, 2, 2000 }), c.newBest) << c.total;
        EXPECT_EQ (song.scores.size(), c.kept) << c.total;
        EXPECT_EQ (song.scores.front().at, 2000);
        float best = 0;
        for (const auto& r : song.scores)
            best = std::max (best, r.total);
        EXPECT_EQ (best, c.bestAfter);
    }

    // With several singers every singer's best survives behind the ten newest.
    Song song;
    song.addScore ({ "a", "A", 99.0f, 5, 1 });
    song.addScore ({ "b", "B", 60.0f, 0, 2 });
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (song.addScore ({ "c", "C", 50.0f + (float) i, 0, 10 + i }));   // each one higher
    EXPECT_FALSE (song.addScore ({ "a", "A", 98.0f, 5, 50 }));
    EXPECT_TRUE (song.addScore ({ "b", "B", 61.0f, 0, 100 }));
    // Newest first: b61, a98, c61 .. c54 (the ten), then a's best 99; b60 and c50..c53 go.
    ASSERT_EQ (song.scores.size(), 11u);
    EXPECT_EQ (song.scores[0].total, 61.0f);
    EXPECT_EQ (song.scores[9].total, 54.0f);
    EXPECT_EQ (song.scores[10].singer, "a");
    EXPECT_EQ (song.scores[10].total, 99.0f);
}

TEST (KaraokeLibrary, FindByTakeName)
{
    Library library ({});
    auto add = [&library] (const char* id, const juce::String& title, juce::int64 scoredAt)
    {
        auto& song = library.getOrCreate (id);
        song.title = title;
        if (scoredAt > 0)
            song.scores.push_back ({ "s", "S", 80.0f, 2, scoredAt });
    };
    add ("one", "My Song", 0);
    add ("live", "My Song (live)", 0);
    add ("slash", "AC/DC: Back", 0);
    add ("old", "Twice", 100);
    add ("new", "twice", 200);
    add ("tie1", "Tie", 50);
    add ("tie2", "Tie", 50);
    add ("long", juce::String::repeatedString ("x", 90) + " tail", 0);

    struct Case
    {
        juce::String take;
        const char* id;
    };
    for (const auto& c : { Case { "My Song (2)", "one" }, Case { "  my song  ", "one" }, Case { "My Song ()", "one" },
                           Case { "My Song (live)", "live" }, Case { juce::File::createLegalFileName ("AC/DC: Back"), "slash" },
                           Case { "AC/DC: Back", nullptr }, Case { "Twice (3)", "new" }, Case { "Tie", "tie1" },
                           Case { juce::String::repeatedString ("x", 80), "long" }, Case { "Nothing", nullptr } })
    {
        const auto* found = library.findByTakeName (c.take);
        if (c.id == nullptr)
            EXPECT_EQ (found, nullptr) << c.take;
        else
        {
            ASSERT_NE (found, nullptr) << c.take;
            EXPECT_EQ (found->videoId, c.id) << c.take;
        }
    }
}

TEST (KaraokeLibrary, SearchHistorySavedSongsAndStableAddresses)
{
    Library library ({});
    library.searchHistory.addArray ({ "bolero", "rock" });
    library.rememberSearch ("  Bolero ");
    library.rememberSearch ("   ");
    EXPECT_EQ (library.searchHistory, juce::StringArray ({ "Bolero", "rock" }));
    for (int i = 0; i < 25; ++i)
        library.rememberSearch ("q" + juce::String (i));
    EXPECT_EQ (library.searchHistory.size(), 20);
    EXPECT_EQ (library.searchHistory[0], "q24");
    EXPECT_EQ (library.searchHistory[19], "q5");

    auto& first = library.getOrCreate ("first");
    for (int i = 0; i < 1000; ++i)
        library.getOrCreate ("s" + juce::String (i));
    EXPECT_EQ (&first, library.find ("first"));
    EXPECT_EQ (&library.getOrCreate ("first"), &first);
    EXPECT_EQ (library.find ("FIRST"), nullptr);

    library.find ("s3")->saved = true;
    library.find ("s3")->savedAt = 10;
    library.find ("s1")->saved = true;
    library.find ("s1")->savedAt = 20;
    library.find ("s2")->saved = true;
    library.find ("s2")->savedAt = 10;
    const auto saved = library.savedSongs();
    ASSERT_EQ (saved.size(), 3u);
    EXPECT_EQ (saved[0]->videoId, "s1");
    EXPECT_EQ (saved[1]->videoId, "s2");   // same millisecond: library order
    EXPECT_EQ (saved[2]->videoId, "s3");
}

TEST (KaraokeLibrary, DamagedDocumentsNeverCrashOrBreakTheRules)
{
    Library library ({});
    auto& song = library.getOrCreate ("abc");
    song.title = "T";
    song.saved = true;
    song.melodyLow = 50.0f;
    song.melodyHigh = 70.0f;
    song.singerTranspose["s"] = 3;
    song.addScore ({ "s", "S", 80.0f, 2, 9 });
    karaoke::insertMarker (song.markers, { 3.0, MarkerType::Lofi, 10.0f });
    library.queue.push_back ({ "q", "Q", "C", 3.0 });
    library.rememberSearch ("x");
    const auto good = jsontext::write (library.toVar(), jsontext::Layout::multiLine);

    juce::Random random (17);
    for (int round = 0; round < 1500; ++round)
    {
        auto bytes = std::string (good.toRawUTF8());
        for (int e = 0, edits = 1 + random.nextInt (4); e < edits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.size());
            if (random.nextBool())
                bytes[at] = "0123456789-.e\"{}[],:tn "[random.nextInt (24)];
            else
                bytes.erase (at, 1 + (size_t) random.nextInt (6));
        }
        Library damaged ({});
        damaged.fromVar (jsontext::parseUntrusted (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())));
        for (const auto& s : damaged.songs)
        {
            ASSERT_TRUE (karaoke::isValidVideoId (s.videoId));
            ASSERT_TRUE (s.transpose >= -12 && s.transpose <= 12);
            ASSERT_TRUE (s.originalKey >= -1 && s.originalKey <= 11);
            ASSERT_TRUE (s.melodyHigh == 0.0f || (s.melodyLow >= 12.0f && s.melodyLow < s.melodyHigh && s.melodyHigh <= 108.0f));
            for (size_t i = 1; i < s.markers.size(); ++i)
                ASSERT_LE (s.markers[i - 1].t, s.markers[i].t);
            for (const auto& r : s.scores)
                ASSERT_TRUE (r.total >= 0.0f && r.total <= 100.0f && r.grade >= 0 && r.grade <= 5);
        }
        ASSERT_TRUE (damaged.page.sideWidth >= 240 && damaged.page.sideWidth <= 1200);
        ASSERT_LE (damaged.searchHistory.size(), 20);
    }
}
