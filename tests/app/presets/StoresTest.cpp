/*
 * Checks the files that keep user presets, favourites and voice profiles, through the real load
 * and change calls on their default paths. Changes are read back with load, and some checks also
 * look at the raw text or the modification time to see what was written or that nothing was. The
 * damage tests plant bad text, call a store, then look for a ".bad-" neighbour and for its entry
 * in takeUnreported. That list of kept files is shared by the stores and emptied by reading it, so
 * tests that count its entries drain it before they start.
 */
#include <gtest/gtest.h>
#include "PresetFixtures.h"
#include "dsp/ParameterTable.h"
#include "presets/PresetFavourites.h"
#include "presets/StoreFiles.h"
#include "presets/UserPresets.h"
#include "presets/VoiceProfiles.h"
#include "support/FullStoredLedger.h"
#include "support/PermissionsHold.h"
#include "support/TestHome.h"

using presettest::FreshFile;

namespace
{
// Lets a test spell out preset values inline. A repeated id keeps the last number, because set
// replaces an existing entry.
juce::NamedValueSet values (std::initializer_list<std::pair<const char*, double>> list)
{
    juce::NamedValueSet set;
    for (const auto& [id, v] : list)
        set.set (id, v);
    return set;
}

// Finds the copies moved aside for this store only: the pattern starts with the full file name, so
// "voice_profiles.json" matches "voice_profiles.json.bad-1" but not the copies of another store in
// the same folder.
juce::Array<juce::File> keptFiles (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".bad-*");
}
}

TEST (UserPresets, CleanNameRules)
{
    struct Case { const char* in; const char* out; };
    // Runs of white space become one space, the ends are trimmed and 24 characters are kept. The
    // third case has 23 letters and then a space as its 24th character, so the cut leaves a
    // trailing space that must go too, giving 23.
    for (const auto& c : { Case { " Ballad   night\t\n", "Ballad night" },
                           Case { "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx" },
                           Case { "abcdefghijklmnopqrstuvw xyz", "abcdefghijklmnopqrstuvw" },
                           Case { " \t\r\n ", "" } })
        EXPECT_EQ (userpresets::cleanName (c.in), juce::String (c.out)) << c.in;
    // Length counts Unicode characters. This name has 19 of them but takes 31 bytes in UTF-8, so a
    // limit of 24 counted in bytes would cut it.
    EXPECT_EQ (userpresets::cleanName (juce::String::fromUTF8 ("Giọng ấm 🎤🎤 của Mai")).length(), 19);
}

TEST (UserPresets, StoreRenameRemove)
{
    FreshFile fresh (userpresets::defaultFile());
    const auto& file = fresh.file;

    // A name that is empty once cleaned is refused before anything is written, so not even an
    // empty store file appears.
    EXPECT_FALSE (userpresets::store ({ " \t\n", values ({ { paramid::autotuneAmount, 1 } }) }, file));
    EXPECT_FALSE (file.exists());

    const auto vietnamese = juce::String::fromUTF8 ("Giọng ấm 🎤");
    ASSERT_TRUE (userpresets::store ({ vietnamese, values ({ { paramid::reverbMix, 0.1 } }) }, file));
    ASSERT_TRUE (userpresets::store ({ "Ballad", values ({ { paramid::autotuneAmount, 40 } }) }, file));
    // Names match without regard to case. This call replaces "Ballad" in its place, with the new
    // spelling and the value 60, so the list stays at two entries.
    ASSERT_TRUE (userpresets::store ({ "BALLAD", values ({ { paramid::autotuneAmount, 60 } }) }, file));

    auto list = userpresets::load (file);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].name, vietnamese);
    // Values come back at float precision: 0.1 is read as 0.1f, which differs from the double 0.1,
    // hence the cast on the expected side.
    EXPECT_EQ ((double) list[0].values[paramid::reverbMix], (double) 0.1f);
    EXPECT_EQ (list[1].name, "BALLAD");
    EXPECT_EQ ((double) list[1].values[paramid::autotuneAmount], 60.0);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains (vietnamese)) << "names are written as UTF-8, not escaped";
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{\r\n  \"version\": 1,"));

    // A preset may be renamed to another casing of its own name, as it does not clash with itself.
    // Clashing with a different preset is refused, and the upper-cased Vietnamese name shows that
    // the comparison folds accented letters as well.
    EXPECT_TRUE (userpresets::rename ("ballad", "Ballad", file));
    EXPECT_FALSE (userpresets::rename ("Ballad", vietnamese.toUpperCase(), file));
    EXPECT_FALSE (userpresets::rename ("Nope", "Other", file));
    EXPECT_FALSE (userpresets::rename ("Ballad", "  ", file));
    EXPECT_EQ (userpresets::load (file)[1].name, "Ballad");

    // A removal that finds nothing must not rewrite the file, which the unchanged modification
    // time shows.
    const auto before = file.getLastModificationTime();
    EXPECT_FALSE (userpresets::remove ("Nope", file));
    EXPECT_EQ (file.getLastModificationTime(), before);
    EXPECT_TRUE (userpresets::remove ("BALLAD", file));
    EXPECT_EQ (userpresets::load (file).size(), 1u);

    ASSERT_TRUE (userpresets::save ({}, file));
    EXPECT_TRUE (userpresets::load (file).empty());
}

TEST (UserPresets, ReadingRules)
{
    FreshFile fresh (userpresets::defaultFile());
    fresh.file.getParentDirectory().createDirectory();
    fresh.file.replaceWithText (R"({"presets": [
        {"name": "Ballad", "values": {"A": 0.1, "B": true, "C": false, "D": "12", "E": null, "F": [1]}},
        {"name": "ballad", "values": {"A": 5}},
        {"name": "  ", "values": {}},
        {"name": "No values"}]})");
    // Two of the four entries survive: "ballad" repeats an earlier name and loses to it, and the
    // blank name is dropped. In the first entry numbers and booleans are kept, true as 1 and false
    // as 0, while the string, the null and the array are skipped, leaving 3 values. An entry
    // without "values" is still a preset, with none.
    const auto list = userpresets::load (fresh.file);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ ((double) list[0].values["A"], (double) 0.1f);
    EXPECT_EQ ((double) list[0].values["B"], 1.0);
    EXPECT_EQ ((double) list[0].values["C"], 0.0);
    EXPECT_EQ (list[0].values.size(), 3);
    EXPECT_EQ (list[1].values.size(), 0);
}

// A store file that exists but is not of its form is moved aside, reported once and
// never overwritten; the next write starts a fresh file.
TEST (StoreFiles, DamagedFilesAreKeptAsideNotOverwritten)
{
    // The change is a full read and write of the store, so the damaged text is met on the path
    // that could overwrite it.
    struct Case
    {
        const char* what;
        juce::File file;
        std::function<bool()> change;
    };
    // Both stores get all four texts: unparsable, a list at the top, and a wrong type under either
    // key. Text meant for one store lacks the key of the other, so a missing key counts as damage
    // too.
    const juce::String damaged[] = { "{ not json", "[1, 2]", R"({"presets": {}})", R"({"favorites": 3})" };

    for (const auto& text : damaged)
    {
        for (const auto& c : { Case { "user presets", userpresets::defaultFile(),
                                      [] { return userpresets::store ({ "A", {} }, userpresets::defaultFile()); } },
                               Case { "favourites", presetfavs::defaultFile(),
                                      [] { return presetfavs::toggle ("zorva:Bolero", presetfavs::defaultFile()); } } })
        {
            FreshFile fresh (c.file);
            // Entries left by earlier tests or rounds would spoil the count of one below.
            juce::ignoreUnused (storefiles::takeUnreported());
            c.file.getParentDirectory().createDirectory();
            c.file.replaceWithText (text);
            c.change();
            const auto kept = keptFiles (c.file);
            ASSERT_EQ (kept.size(), 1) << c.what << " " << text;
            EXPECT_EQ (kept[0].loadFileAsString(), text) << "the damaged text is kept as it was";
            const auto reported = storefiles::takeUnreported();
            ASSERT_EQ (reported.size(), 1);
            EXPECT_EQ (reported[0], kept[0]);
            EXPECT_TRUE (storefiles::takeUnreported().isEmpty()) << "told once";
            EXPECT_TRUE (c.file.existsAsFile());
        }
    }
}

TEST (StoreFiles, WritesAreRefusedWhileTheDamagedFileCannotBeMoved)
{
    FreshFile fresh (userpresets::defaultFile());
    auto folder = fresh.file.getParentDirectory();
    folder.createDirectory();
    fresh.file.replaceWithText ("garbage");
    folder.setReadOnly (true);   // the rename aside fails
    {
        const zorvatest::PermissionsHold hold;   // root too is refused by the folder
        EXPECT_TRUE (hold.holds());
        // While the move aside fails, load gives an empty list, but a write built on that list
        // would destroy the only copy of the text. Store therefore has to fail as well.
        EXPECT_TRUE (userpresets::load (fresh.file).empty());
        EXPECT_FALSE (userpresets::store ({ "A", {} }, fresh.file));
    }
    folder.setReadOnly (false);
    EXPECT_EQ (fresh.file.loadFileAsString(), "garbage");
    // Once the folder can be written again the same call succeeds, with the damaged file moved
    // aside first.
    EXPECT_TRUE (userpresets::store ({ "A", {} }, fresh.file));
    EXPECT_EQ (keptFiles (fresh.file).size(), 1);
    juce::ignoreUnused (storefiles::takeUnreported());
}

// A store file refused only because too many names were read from files lately is not
// damaged: it is neither kept aside nor reported, and no write puts what the store holds
// in its place (the defaults it was given) over it.
TEST (StoreFiles, AFileRefusedForNowIsLeftInPlace)
{
    FreshFile fresh (userpresets::defaultFile());
    fresh.file.getParentDirectory().createDirectory();
    const juce::String stored (R"({"presets": [], "fromAnotherVersion": 1})");
    ASSERT_TRUE (fresh.file.replaceWithText (stored));
    juce::ignoreUnused (storefiles::takeUnreported());
    // Filled only after the file is in place. The text has the store's form, so the empty load
    // below comes from the refusal and not from damage.
    zorvatest::fillStoredNames();

    EXPECT_TRUE (userpresets::load (fresh.file).empty());
    EXPECT_FALSE (userpresets::store ({ "A", {} }, fresh.file));
    EXPECT_EQ (fresh.file.loadFileAsString(), stored);
    EXPECT_TRUE (keptFiles (fresh.file).isEmpty());
    EXPECT_TRUE (storefiles::takeUnreported().isEmpty());
}

TEST (VoiceProfiles, UnreadableFileIsReportedAndToldOnce)
{
    FreshFile fresh (voiceprofiles::defaultFile());
    juce::ignoreUnused (storefiles::takeUnreported());
    fresh.file.getParentDirectory().createDirectory();
    fresh.file.replaceWithText ("{\"singers\": [");

    // Load fills this in with the path of the copy it moved aside, and leaves it untouched when
    // the file reads well, as the second half checks with "none".
    juce::File kept;
    const auto store = voiceprofiles::load (fresh.file, &kept);
    EXPECT_TRUE (store.singers.empty());
    ASSERT_TRUE (kept.existsAsFile());
    EXPECT_TRUE (kept.getFileName().startsWith ("voice_profiles.json.bad-"));
    EXPECT_EQ (kept.loadFileAsString(), "{\"singers\": [");

    // The user's message is built from the drained list, so it has to carry the full path of the
    // copy, and a second drain finds nothing left to tell.
    const auto message = storefiles::keptFilesMessage (storefiles::takeUnreported());
    EXPECT_TRUE (message.contains (kept.getFullPathName()));
    EXPECT_TRUE (storefiles::takeUnreported().isEmpty());

    // A readable file is not reported.
    voiceprofiles::Store good;
    good.singers.push_back ({ "a1", juce::String::fromUTF8 ("Mai 🎤"), { 50, 70 }, { 55, 65 }, 0 });
    good.main = "a1";
    ASSERT_TRUE (voiceprofiles::save (good, fresh.file));
    juce::File none;
    EXPECT_EQ (voiceprofiles::load (fresh.file, &none).singers[0].name, juce::String::fromUTF8 ("Mai 🎤"));
    EXPECT_EQ (none, juce::File());
    EXPECT_TRUE (storefiles::takeUnreported().isEmpty());
}

TEST (Favourites, ToggleRenameRemove)
{
    FreshFile fresh (presetfavs::defaultFile());
    const auto& file = fresh.file;
    EXPECT_TRUE (presetfavs::toggle ("zorva:Bolero", file));
    EXPECT_TRUE (presetfavs::toggle ("user:Ballad", file));
    EXPECT_TRUE (presetfavs::toggle ("musiceq:laptop", file));
    EXPECT_TRUE (presetfavs::toggle ("user:Bolero", file));
    // Toggle returns whether the entry is now a favourite. Ids match without regard to case, so
    // this removes "zorva:Bolero". "user:Bolero" stays, because the prefix is part of the id, and
    // the rest keep the order in which they were added.
    EXPECT_FALSE (presetfavs::toggle ("ZORVA:bolero", file));
    EXPECT_EQ (presetfavs::load (file), juce::StringArray ({ "user:Ballad", "musiceq:laptop", "user:Bolero" }));

    EXPECT_TRUE (presetfavs::renameUser ("ballad", "Night", file));
    EXPECT_EQ (presetfavs::load (file)[0], "user:Night");
    // The new name meets the existing "user:Bolero". The two merge into one entry that keeps its
    // own place and spelling, and the renamed one disappears from the front of the list.
    EXPECT_TRUE (presetfavs::renameUser ("Night", "bolero", file));
    EXPECT_EQ (presetfavs::load (file), juce::StringArray ({ "musiceq:laptop", "user:Bolero" }));

    // Calls that match nothing return false and leave the file unwritten.
    const auto before = file.getLastModificationTime();
    EXPECT_FALSE (presetfavs::renameUser ("Never", "X", file));
    EXPECT_FALSE (presetfavs::removeUser ("Never", file));
    EXPECT_EQ (file.getLastModificationTime(), before);
    EXPECT_TRUE (presetfavs::removeUser ("BOLERO", file));
    EXPECT_EQ (presetfavs::load (file), juce::StringArray ({ "musiceq:laptop" }));

    // Reading tidies a list edited by hand: "USER:a" repeats the first entry, the empty one is
    // dropped, spaces at the ends are trimmed and the number 5 becomes the text "5".
    file.replaceWithText (R"({"favorites": ["user:A", "USER:a", "", "  zorva:Ca Hue  ", 5]})");
    EXPECT_EQ (presetfavs::load (file), juce::StringArray ({ "user:A", "zorva:Ca Hue", "5" }));
}
