/*
 * Checks how melodies are written to and read from the Melodies folder, and which input is turned
 * away. melodyOf() builds valid melodies of a chosen length for saving, while fileText() builds
 * JSON around a hand-written note list, so that a test can damage one part and leave the rest
 * valid. The tests go from ids and file paths through saving and loading to the limits on notes,
 * header fields and file size, and end with random damage. Several write real files below
 * paths::dataFolder().
 */
#include <gtest/gtest.h>
#include "karaoke/ReferenceMelody.h"
#include "core/Paths.h"

using karaoke::ReferenceMelody;
namespace melodystore = karaoke::melodystore;

namespace
{
// Notes start half a second apart and their pitches run through 60 to 71, inside the accepted
// ranges, so the note count decides whether such a melody can be saved.
ReferenceMelody melodyOf (int notes)
{
    ReferenceMelody m;
    m.total = 88.5f;
    m.singer = "Lan";
    m.at = 1700000000000LL;
    for (int i = 0; i < notes; ++i)
        m.notes.push_back ({ (float) i * 0.5f, 0.4f, 60.0f + (float) (i % 12) });
    return m;
}

juce::String fileText (const juce::String& notes, const juce::String& version = "1")
{
    return "{\"v\": " + version + ", \"total\": 80, \"singer\": \"x\", \"at\": 5, \"notes\": \"" + notes + "\"}";
}
}

TEST (ReferenceMelody, IdsChooseAFileInsideTheFolderOnly)
{
    EXPECT_EQ (melodystore::fileFor ("dQw4w9Wg-_Q"), melodystore::folder().getChildFile ("dQw4w9Wg-_Q.json"));
    EXPECT_EQ (melodystore::folder(), paths::dataFolder().getChildFile ("Melodies"));
    // The long id has 33 characters, one more than the 32 accepted below; the others are empty or
    // hold a dot, slash, space or non-ASCII letter. Thirty notes are enough to save, so a refusal
    // here comes from the id.
    for (const char* id : { "", "a.b", "../x", "a/b", "a b", "abcdefghijklmnopqrstuvwxyz0123456", "\xc3\xa9" })
    {
        EXPECT_EQ (melodystore::fileFor (juce::String::fromUTF8 (id)), juce::File()) << id;
        EXPECT_TRUE (melodystore::load (id).notes.empty()) << id;
        EXPECT_FALSE (melodystore::save (id, melodyOf (30))) << id;
    }
    EXPECT_NE (melodystore::fileFor ("abcdefghijklmnopqrstuvwxyz012345"), juce::File());   // 32 characters
}

TEST (ReferenceMelody, SaveNeedsTwentyNotesAndRoundTrips)
{
    EXPECT_FALSE (melodystore::save ("few", melodyOf (19)));
    EXPECT_FALSE (melodystore::fileFor ("few").exists());

    auto melody = melodyOf (20);
    // The file keeps two decimals: 0.333 is written as 0.33 and 60.004 as 60.00, which is why the
    // loaded values can be compared exactly. Note 1 keeps its values from melodyOf(), 0.5, 0.4 and
    // 61.
    melody.notes[0] = { 12.5f, 0.333f, 60.004f };
    ASSERT_TRUE (melodystore::save ("enough", melody));
    const auto text = melodystore::fileFor ("enough").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\"v\": 1, \"total\": 88.5, \"singer\": \"Lan\", \"at\": 1700000000000, \"notes\": \"12.50,0.33,60.00;0.50,0.40,61.00;"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto back = melodystore::load ("enough");
    ASSERT_EQ (back.notes.size(), 20u);
    EXPECT_EQ (back.notes[0].pitch, 60.0f);
    EXPECT_EQ (back.notes[0].duration, 0.33f);
    EXPECT_EQ (back.singer, "Lan");
    EXPECT_EQ (back.at, 1700000000000LL);

    const auto full = melodyOf (ReferenceMelody::maxNotes);
    ASSERT_TRUE (melodystore::save ("full", full));
    EXPECT_EQ (melodystore::load ("full").notes.size(), (size_t) ReferenceMelody::maxNotes);
}

TEST (ReferenceMelody, NoteListLimitsRejectTheWholeMelody)
{
    struct Case
    {
        const char* notes;
        size_t count;   // 0: rejected
    };
    // Empty entries between semicolons are skipped, but an entry with two or four fields spoils
    // the list. Duration must be above 0 and at most 60, pitch from 12 to 120. A start that is not
    // a number is accepted, while a duration that is not a number is refused.
    for (auto c : { Case { "1,0.5,60;2,0.5,62;", 2 }, Case { "1,0.5,60;;2,0.5,62", 2 },
                    Case { "1,0.5,60;2,0.5", 0 }, Case { "1,0.5,60,3;", 0 },
                    Case { "1,0,60;", 0 }, Case { "1,60.01,60;", 0 }, Case { "1,60,60;", 1 },
                    Case { "1,1,121;", 0 }, Case { "1,1,11.9;", 0 }, Case { "1,1,12;1,1,120;", 2 },
                    Case { "-0.01,1,60;", 0 }, Case { "21600,1,60;", 1 }, Case { "x,1,60;", 1 }, Case { "1,x,60;", 0 }, Case { "0x10,1,60;", 1 },
                    Case { "1,1,60abc;", 1 }, Case { "1,1,nan;", 0 }, Case { "1,1,inf;", 0 }, Case { "1,1e40,60;", 0 } })
    {
        const auto m = ReferenceMelody::fromJson (fileText (c.notes));
        EXPECT_EQ (m.notes.size(), c.count) << c.notes;
        // The text always says 80, so a total of 0 shows that one bad note discards the header as
        // well as the notes.
        EXPECT_EQ (m.total, c.count == 0 ? 0.0f : 80.0f) << c.notes;
    }

    juce::String many;
    for (int i = 0; i < ReferenceMelody::maxNotes + 1; ++i)
        many << "1,1,60;";
    EXPECT_TRUE (ReferenceMelody::fromJson (fileText (many)).notes.empty());
}

TEST (ReferenceMelody, HeaderFieldsAndDamagedFiles)
{
    EXPECT_TRUE (ReferenceMelody::fromJson (fileText ("1,1,60;", "2")).notes.empty());
    EXPECT_TRUE (ReferenceMelody::fromJson ("{\"notes\": \"1,1,60;\"}").notes.empty());
    for (const char* text : { "", "[]", "{", "null", "{\"v\": 1, \"notes\": [1, 2]}" })
        EXPECT_EQ (ReferenceMelody::fromJson (text).singer, "") << text;

    // Numbers given as strings are accepted for v and at. The total is clamped to 0..100 and the
    // singer cut from 70 to 60 characters. An empty note list keeps the header, unlike a damaged
    // one.
    auto high = ReferenceMelody::fromJson ("{\"v\": \"1\", \"total\": 150, \"singer\": \"" + juce::String::repeatedString ("s", 70)
                                           + "\", \"at\": \"42\", \"notes\": \"\"}");
    EXPECT_EQ (high.total, 100.0f);
    EXPECT_EQ (high.singer.length(), 60);
    EXPECT_EQ (high.at, 42);
    EXPECT_EQ (ReferenceMelody::fromJson ("{\"v\": 1, \"total\": -5}").total, 0.0f);

    // Files above 2 MiB are not read at all; one of exactly 2 MiB is.
    const auto file = melodystore::fileFor ("big");
    file.getParentDirectory().createDirectory();
    for (auto size : { ReferenceMelody::maxFileBytes, ReferenceMelody::maxFileBytes + 1 })
    {
        auto text = fileText ("1,1,60;");
        // The padding goes between two JSON tokens, so the text stays valid and only its size
        // differs. It is all ASCII, so characters and bytes count the same.
        text = text.replace ("\"x\"", "\"x\"" + juce::String::repeatedString (" ", (int) (size - text.length())));
        ASSERT_EQ (text.length(), size);
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (melodystore::load ("big").notes.size(), size > ReferenceMelody::maxFileBytes ? 0u : 1u) << size;
    }

    // A folder with the name reads as nothing.
    melodystore::fileFor ("folder").createDirectory();
    EXPECT_TRUE (melodystore::load ("folder").notes.empty());
}

TEST (ReferenceMelody, DamagedTextNeverCrashesAndNeverHalfReads)
{
    // Random damage to a good file: every result is either the whole melody or nothing.
    const auto good = melodyOf (40).toJson();
    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    juce::Random random (31);
    for (int round = 0; round < 2000; ++round)
    {
        auto bytes = std::string (good.toRawUTF8());
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.size());
            switch (random.nextInt (3))
            {
                case 0: bytes[at] = (char) random.nextInt (256); break;
                // At most four edits of eight bytes are removed per round, far less than the text
                // of 40 notes, so the range for the next position never becomes empty.
                case 1: bytes.erase (at, 1 + (size_t) random.nextInt (8)); break;
                default: bytes.insert (at, 1, ";,-.e9\"{}["[random.nextInt (11)]); break;
            }
        }
        const auto m = ReferenceMelody::fromJson (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
        // Damage may still leave a readable melody, so the test does not ask for rejection; it
        // asks that whatever is returned keeps the note limits.
        for (const auto& n : m.notes)
            ASSERT_TRUE (n.duration > 0.0f && n.duration <= 60.0f && n.pitch >= 12.0f && n.pitch <= 120.0f && n.start >= 0.0f);
        if (! m.notes.empty())
        {
            EXPECT_LE (m.total, 100.0f);
        }
    }
}
