/*
 * Checks the comment bank built into the program, the merging of user lines into it, and the
 * choice and filling of a line. A new ScoreComments already holds five styles; addBank() and
 * loadUserBank() add to them, pick() draws a line for a style and key, and fill() replaces its
 * placeholders. The remark tests at the end run these steps together through forResult(),
 * forEvent() and forChallenge(). Picks are random, so tests either repeat them, compare with every
 * line of a key, or use keys that have a single line.
 */
#include <gtest/gtest.h>
#include "karaoke/ScoreComments.h"
#include "BinaryData.h"
#include <set>

using karaoke::ScoreComments;
using Result = vocaldsp::SingScore::Result;

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }

// A bank with one style and one key holding the given lines.
juce::var bankOf (const juce::String& style, const juce::String& key, const juce::StringArray& lines)
{
    juce::Array<juce::var> list;
    for (const auto& l : lines)
        list.add (l);
    auto* linesObj = new juce::DynamicObject();
    linesObj->setProperty (key, list);
    auto* styleObj = new juce::DynamicObject();
    styleObj->setProperty ("id", style);
    styleObj->setProperty ("lines", juce::var (linesObj));
    auto* bank = new juce::DynamicObject();
    bank->setProperty ("styles", juce::Array<juce::var> { juce::var (styleObj) });
    return juce::var (bank);
}

// Removes the user's bank file when the test ends, also when an ASSERT leaves it early; otherwise
// the file would remain for later tests that load it.
struct UserBank
{
    ~UserBank() { ScoreComments::userBankFile().deleteFile(); }
};
} // namespace

TEST (ScoreComments, EmbeddedBankFollowsItsRules)
{
    // The raw JSON is parsed here for its version and its about text only; the checks further down
    // use the bank as ScoreComments has loaded it.
    const auto bank = parse (juce::String::fromUTF8 (BinaryData::comments_vi_json, BinaryData::comments_vi_jsonSize));
    EXPECT_EQ ((int) bank["version"], 1);
    EXPECT_TRUE (bank["about"].toString().contains ("ScoreComments.json"));

    ScoreComments comments;
    const char* ids[] = { "binh_thuong", "tinh_nghich", "ba_dao", "fan_cuong", "giam_khao" };
    // This one is an ASSERT because the loop below indexes the styles. Their order matters: the
    // first style lends its lines to the others.
    ASSERT_EQ (comments.styles.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (comments.styles[(size_t) i].id, ids[i]);
    EXPECT_EQ (comments.styles[1].name, u ("Tinh nghịch"));
    EXPECT_EQ (comments.styles[4].description, u ("Nhận xét kiểu ban giám khảo, thẳng thắn và chuyên môn"));

    // The three lists name the placeholders a line may use, depending on where it is shown. A live
    // line cannot ask for the score, and only a challenge line may name the best score and its
    // holder.
    const juce::StringArray resultVars { "{score}", "{grade}", "{gain}", "{longest}", "{singer}", "{song}", "{combo}" };
    const juce::StringArray liveVars { "{singer}", "{song}", "{combo}" };
    const juce::StringArray challengeVars { "{best}", "{holder}", "{singer}", "{song}", "{combo}" };
    // counts follows the order of ids, one number per style. mustUse names a placeholder that
    // every line of that key has to contain, or is null if there is none.
    struct Row { const char* key; int counts[5]; const char* mustUse; };
    const Row rows[] = {
        { "result.sss", { 3, 11, 3, 3, 2 }, nullptr }, { "result.ss", { 3, 13, 3, 3, 2 }, nullptr },
        { "result.s", { 3, 15, 3, 3, 2 }, nullptr }, { "result.a", { 3, 17, 3, 3, 2 }, nullptr },
        { "result.b", { 3, 19, 3, 3, 2 }, nullptr }, { "result.c", { 3, 20, 5, 3, 3 }, nullptr },
        { "trait.flat", { 2, 5, 2, 1, 1 }, nullptr }, { "trait.sharp", { 2, 5, 2, 1, 1 }, nullptr },
        { "trait.unsteady", { 2, 5, 2, 1, 1 }, nullptr }, { "trait.wrong_notes", { 2, 5, 2, 1, 1 }, nullptr },
        { "trait.little", { 2, 5, 2, 1, 1 }, nullptr }, { "trait.vibrato", { 2, 5, 1, 1, 1 }, nullptr },
        { "trait.long_note", { 2, 5, 1, 1, 1 }, "{longest}" }, { "trait.autotune", { 2, 5, 2, 1, 1 }, "{gain}" },
        { "trait.no_key", { 1, 1, 1, 1, 1 }, nullptr },
        { "phrase.perfect", { 3, 3, 3, 3, 3 }, nullptr }, { "phrase.good", { 3, 3, 3, 3, 3 }, nullptr },
        { "phrase.ok", { 3, 3, 3, 3, 3 }, nullptr }, { "phrase.miss", { 3, 3, 3, 3, 3 }, nullptr },
        { "combo", { 2, 2, 2, 2, 1 }, "{combo}" }, { "highnote", { 2, 2, 2, 2, 1 }, nullptr },
        { "notscored", { 1, 1, 1, 1, 1 }, nullptr },
        { "challenge.other", { 3, 6, 4, 3, 3 }, "{holder}" }, { "challenge.self", { 3, 4, 3, 3, 3 }, "{best}" },
    };
    int total = 0;
    for (int s = 0; s < 5; ++s)
    {
        const auto& keys = comments.banks[ids[s]];
        // The number of keys is compared before the lookups below, because [] adds a missing key
        // to the map and would hide the gap.
        EXPECT_EQ (keys.size(), std::size (rows)) << ids[s];
        for (const auto& row : rows)
        {
            const juce::String key (row.key);
            const auto& lines = comments.banks[ids[s]][key];
            EXPECT_EQ (lines.size(), row.counts[s]) << ids[s] << " " << row.key;
            const auto& allowed = key.startsWith ("challenge") ? challengeVars
                                : key.startsWith ("phrase") || key == "combo" || key == "highnote" ? liveVars : resultVars;
            std::set<juce::String> seen;
            for (const auto& line : lines)
            {
                ++total;
                EXPECT_TRUE (seen.insert (line).second) << line;
                // Phrase lines get a much tighter limit than the others, 22 characters instead of
                // 73, and at most four words.
                EXPECT_LE (line.length(), key.startsWith ("phrase") ? 22 : 73) << line;
                if (key.startsWith ("phrase"))
                {
                    EXPECT_LE (juce::StringArray::fromTokens (line, " ", {}).size(), 4) << line;
                }
                if (row.mustUse != nullptr)
                {
                    EXPECT_TRUE (line.contains (row.mustUse)) << line;
                }
                // Steps from one opening brace to the next; substring (1) drops the brace just
                // handled, or the loop would find it again. For "{singer}: {combo}" it checks
                // {singer} and then {combo}. A brace that is never closed yields the whole rest of
                // the line, which is not in the list and fails.
                for (auto rest = line.fromFirstOccurrenceOf ("{", true, false); rest.isNotEmpty();
                     rest = rest.substring (1).fromFirstOccurrenceOf ("{", true, false))
                    EXPECT_TRUE (allowed.contains (rest.upToFirstOccurrenceOf ("}", true, false))) << line;
            }
        }
    }
    // This is the sum of all counts in the table, so a line added to the bank has to be entered in
    // its row and here.
    EXPECT_EQ (total, 373);
}

TEST (ScoreComments, RecentLinesAreNotRepeated)
{
    // One round could pass by luck, since the picks are random; thirty fresh banks make a repeat
    // within the first three very likely to show.
    for (int round = 0; round < 30; ++round)
    {
        ScoreComments fresh;
        fresh.addBank (bankOf ("three", "k", { "a", "b", "c" }));
        std::set<juce::String> three;
        for (int i = 0; i < 3; ++i)
            three.insert (fresh.pick ("three", "k"));
        EXPECT_EQ (three.size(), 3u);
        // By the fourth pick all three lines are recent. A line must come back all the same, so
        // the ban on repeats gives way when nothing else is left.
        EXPECT_TRUE (juce::StringArray ({ "a", "b", "c" }).contains (fresh.pick ("three", "k")));
    }

    ScoreComments comments;
    juce::StringArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.add ("line " + juce::String (i));
    comments.addBank (bankOf ("many", "k", twenty));

    std::vector<juce::String> picks;
    for (int i = 0; i < 400; ++i)
        picks.push_back (comments.pick ("many", "k"));
    // Each window of 13 picks in a row must hold 13 different lines, which means that a pick
    // differs from the 12 before it. With 20 lines at least 8 remain to choose from, so the ban
    // never has to give way here.
    for (size_t i = 0; i + 13 <= picks.size(); ++i)
        EXPECT_EQ (std::set<juce::String> (picks.begin() + (long) i, picks.begin() + (long) i + 13).size(), 13u) << i;
    EXPECT_EQ (comments.recent.size(), 12u);
}

TEST (ScoreComments, UnknownStylesAndMissingKeysBorrowTheFirstStyle)
{
    ScoreComments comments;
    // The new style has a single key, so any other key has to come from the first style, and an
    // unknown style is treated the same way. A key that the first style lacks too gives an empty
    // string.
    comments.addBank (bankOf ("mine", "phrase.good", { u ("của tôi") }));
    const auto& polite = comments.banks["binh_thuong"]["notscored"];
    EXPECT_TRUE (polite.contains (comments.pick ("nobody", "notscored")));
    EXPECT_TRUE (polite.contains (comments.pick ("mine", "notscored")));
    EXPECT_EQ (comments.pick ("mine", "phrase.good"), u ("của tôi"));
    EXPECT_EQ (comments.pick ("mine", "no.such.key"), "");
    EXPECT_EQ (comments.styles.back().id, "mine");
    // A style without a name shows its id instead.
    EXPECT_EQ (comments.styles.back().name, "mine");
}

TEST (ScoreComments, MergingUserLines)
{
    ScoreComments comments;
    // This has to be a copy, because addBank() changes the list it comes from.
    const auto builtIn = comments.banks["tinh_nghich"]["result.c"][0];
    const auto longLine = juce::String::repeatedString ("x", 300);
    // Ids are trimmed before they are compared, so "  tinh_nghich " extends the built-in style.
    // Its four lines are a duplicate, a blank, one that is too long and a number. Quotes in the
    // built-in line are escaped to keep the JSON valid.
    comments.addBank (parse ("{\"styles\":[{\"id\":\"  tinh_nghich \",\"name\":\"Other\",\"lines\":{\"result.c\":[\""
                             + builtIn.replace ("\"", "\\\"") + "\",\"   \",\"" + longLine + "\",42]}},"
                             "{\"id\":\"\",\"lines\":{\"x\":[\"skipped\"]}},{\"id\":\"nolines\",\"lines\":[]},"
                             "{\"id\":\" new \",\"name\":\"First\",\"description\":\"d\",\"lines\":{\"combo\":[\"c1\"],\"bad\":\"nope\"}},"
                             "{\"id\":\"new\",\"name\":\"Second\",\"lines\":{\"combo\":[\"c2\",\"c1\"]}}]}"));
    const auto& lines = comments.banks["tinh_nghich"]["result.c"];
    // Of the four lines two are kept: 20 built-in lines plus the long one, cut from 300 to 240
    // characters, plus 42 as text make 22. New lines go to the end.
    EXPECT_EQ (lines.size(), 22);
    int copies = 0;
    for (const auto& l : lines)
        copies += l == builtIn;
    EXPECT_EQ (copies, 1);
    EXPECT_EQ (lines[20], juce::String::repeatedString ("x", 240));
    EXPECT_EQ (lines[21], "42");
    EXPECT_EQ (comments.styles[1].name, u ("Tinh nghịch"));
    // Only "new" is added to the five. An empty id is skipped, and so is a style whose lines are
    // not an object. The second entry for "new" merges into the first, which keeps its name and
    // gains just c2.
    ASSERT_EQ (comments.styles.size(), 6u);
    EXPECT_EQ (comments.styles[5].id, "new");
    EXPECT_EQ (comments.styles[5].name, "First");
    EXPECT_EQ (comments.banks["new"]["combo"], juce::StringArray ({ "c1", "c2" }));
    // count() is used since [] would create the very entry that must not exist.
    EXPECT_EQ (comments.banks.count ("nolines"), 0u);
    EXPECT_FALSE (comments.addBank (parse ("{\"styles\":{}}")));
    EXPECT_FALSE (comments.addBank (parse ("[1]")));
}

TEST (ScoreComments, UserFileIsReadUpToItsSizeLimit)
{
    UserBank cleanup;
    const auto file = ScoreComments::userBankFile();
    file.getParentDirectory().createDirectory();
    const juce::String head = "{\"styles\":[{\"id\":\"mine\",\"lines\":{\"combo\":[\"from file\"]}}]}";
    // The limit itself is still accepted and one byte more is not. Spaces after the JSON change
    // the size without changing its meaning, so only the size can decide the result.
    for (const auto& [size, read] : { std::pair { (int) ScoreComments::maxUserBankBytes, true }, { (int) ScoreComments::maxUserBankBytes + 1, false } })
    {
        file.replaceWithText (head + juce::String::repeatedString (" ", size - head.length()));
        ASSERT_EQ (file.getSize(), size);
        ScoreComments comments;
        comments.loadUserBank();
        EXPECT_EQ (comments.banks.count ("mine"), read ? 1u : 0u) << size;
    }
    // Broken or empty text must leave the five built-in styles as they were.
    for (const auto* text : { "{broken", "" })
    {
        file.replaceWithText (text);
        ScoreComments comments;
        comments.loadUserBank();
        EXPECT_EQ (comments.styles.size(), 5u);
    }
    file.deleteFile();
    // A folder under the file's name must be ignored like a damaged file.
    file.createDirectory();
    ScoreComments comments;
    comments.loadUserBank();
    EXPECT_EQ (comments.styles.size(), 5u);
    file.deleteRecursively();
}

TEST (ScoreComments, TraitChoice)
{
    // Cases give the gain from tuning rather than the tuned score, so tunedTotal is worked out
    // from it: a total of 70 with a gain of 12 makes 82.
    auto result = [] (bool key, float total, float coverage, float offKey, float offset, float stability, float gain,
                      float longest = 0, int vibrato = 0)
    {
        Result r;
        r.valid = true;
        r.hasKey = key;
        r.total = total;
        r.coverage = coverage;
        r.offKeyShare = offKey;
        r.meanOffsetCents = offset;
        r.stability = stability;
        r.tunedTotal = total + gain;
        r.longestNote = longest;
        r.vibratoNotes = vibrato;
        return r;
    };
    struct Case { Result r; const char* trait; };
    // Several conditions hold at once in many cases, so the order of choice is tested too. Below
    // 78 the faults come first: no key, little singing, wrong notes, then flat or sharp from 15
    // cents, unsteady below 60, and last a gain of at least 12. From 78 up the praise comes first:
    // a note of 4 seconds, then 3 vibrato notes, then a gain of at least 8, and only then flat or
    // sharp. Low stability no longer matters there.
    const Case cases[] = {
        { result (false, 77.9f, 40, 0, 0, 90, 0), "trait.no_key" },
        { result (true, 77.9f, 40, 0, 0, 90, 0), "trait.little" },
        { result (true, 70, 60, 0.3f, -20, 50, 20), "trait.wrong_notes" },
        { result (true, 70, 60, 0.25f, -15, 50, 20), "trait.flat" },
        { result (true, 70, 60, 0.1f, 15, 50, 20), "trait.sharp" },
        { result (true, 70, 60, 0.1f, 14, 59, 20), "trait.unsteady" },
        { result (true, 70, 60, 0.1f, 14, 60, 12), "trait.autotune" },
        { result (true, 70, 60, 0.1f, 14, 60, 11.9f), "" },
        { result (true, 78, 10, 0.9f, 0, 0, 0, 4.0f, 5), "trait.long_note" },
        { result (true, 78, 90, 0, 0, 90, 9, 3.9f, 3), "trait.vibrato" },
        { result (true, 90, 90, 0, -30, 90, 8, 1, 2), "trait.autotune" },
        { result (true, 90, 90, 0, -15, 90, 7, 1, 2), "trait.flat" },
        { result (true, 90, 90, 0, 15, 90, 7, 1, 2), "trait.sharp" },
        { result (true, 90, 90, 0, 0, 10, 7, 1, 2), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScoreComments::traitFor (c.r), c.trait) << c.r.total << " " << c.r.meanOffsetCents;
}

TEST (ScoreComments, FillingPlaceholders)
{
    Result r;
    r.total = 86.6f;
    r.grade = 9;
    r.tunedTotal = 90.6f;
    r.longestNote = 4.56f;
    const auto line = juce::String ("{score}/{grade}/{gain}/{longest}/{singer}/{song}/{combo}/{best}/{Score}");
    // 86.6 is shown as 87, the gain is 90.6 - 86.6 = 4, and 4.56 seconds becomes 4.6. {best} stays
    // because it belongs to challenges, and {Score} because names are matched with their case.
    EXPECT_EQ (ScoreComments::fill (line, &r, { "Lan", u ("Bài ca") }, 0), u ("87/SSS/4/4.6/Lan/Bài ca/0/{best}/{Score}"));
    // Without a result the four placeholders that need one stay as they are. An empty singer
    // becomes a general form of address, while an empty song leaves nothing.
    EXPECT_EQ (ScoreComments::fill (line, nullptr, {}, 7), u ("{score}/{grade}/{gain}/{longest}/bạn//7/{best}/{Score}"));
    // The tuned score is now below the total, 80 against 86.6, and the gain is shown as 0 instead
    // of a negative number.
    r.tunedTotal = 80.0f;
    EXPECT_EQ (ScoreComments::fill ("{gain} {singer}{singer}", &r, { "A", {} }, 0), "0 AA");
    // Grades outside the range are clamped to the lowest or highest key, so a lookup always gets a
    // key that exists.
    EXPECT_EQ (ScoreComments::gradeKey (-3), "result.c");
    EXPECT_EQ (ScoreComments::gradeKey (3), "result.s");
    EXPECT_EQ (ScoreComments::gradeKey (8), "result.sss");
    EXPECT_STREQ (vocaldsp::SingScore::gradeName (4), "SS");
}

TEST (ScoreComments, RemarksForResultsEventsAndChallenges)
{
    ScoreComments comments;
    // Tells whether the text can come from one of the key's lines. Only the part before the first
    // placeholder is compared, since the rest has been filled in.
    auto in = [&] (const char* key, const juce::String& text, const juce::String& style = "giam_khao")
    {
        for (const auto& line : comments.banks[style][key])
            if (text.startsWith (line.upToFirstOccurrenceOf ("{", false, false)))
                return true;
        return false;
    };

    // A default Result is not valid, so the remark must come from "notscored". That key has one
    // line in this style, which makes the random pick certain.
    Result notScored;
    const auto remark = comments.forResult ("giam_khao", notScored, { "Lan", {} });
    EXPECT_EQ (remark, comments.banks["giam_khao"]["notscored"][0]);

    Result good;
    good.valid = good.hasKey = true;
    good.total = 91.0f;
    good.grade = 3;
    good.tunedTotal = 91.0f;
    good.longestNote = 5.0f;
    // 91 points and a 5-second note select "trait.long_note", whose line is added after the remark
    // for the grade. This style has one line for that trait, so the ending is known although the
    // start is random.
    const auto withTrait = comments.forResult ("giam_khao", good, { "Lan", {} });
    EXPECT_TRUE (withTrait.endsWith (u (" Nhận xét: ngân 5.0 giây, hơi thở được kiểm soát tốt."))) << withTrait;

    struct EventCase { int kind, grade, streak; const char* key; };
    // A streak of 5 or 10 brings the combo line in place of the phrase line, while 4, 6 and 0 do
    // not. Grades 9 and -1 fall to the nearest phrase key. Kind 1 gives the high note line even at
    // a streak of 10.
    const EventCase events[] = {
        { 0, 2, 4, "phrase.good" }, { 0, 2, 5, "combo" }, { 0, 2, 6, "phrase.good" }, { 0, 2, 10, "combo" },
        { 0, 9, 1, "phrase.perfect" }, { 0, -1, 0, "phrase.miss" }, { 0, 1, 0, "phrase.ok" }, { 1, 3, 10, "highnote" },
    };
    for (const auto& e : events)
    {
        vocaldsp::SingScore::Event event;
        event.kind = e.kind;
        event.grade = e.grade;
        event.streak = e.streak;
        const auto text = comments.forEvent ("giam_khao", event, { "Lan", {} });
        EXPECT_TRUE (in (e.key, text)) << e.key << " " << text;
        if (juce::String (e.key) == "combo")
        {
            EXPECT_TRUE (text.contains (juce::String (e.streak)));
        }
    }

    // The best score is rounded, 91.5 to 92, and an empty holder is replaced by a general name.
    // With the flag set to true, as in the last check, the line comes from "challenge.self".
    const auto challenge = comments.forChallenge ("giam_khao", 91.5f, {}, false, {});
    EXPECT_TRUE (challenge.contains ("92")) << challenge;
    EXPECT_TRUE (challenge.contains (u ("Người hát trước"))) << challenge;
    EXPECT_TRUE (in ("challenge.self", comments.forChallenge ("giam_khao", 80.0f, "Lan", true, {})));
}
