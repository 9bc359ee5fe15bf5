// The take edit, its file and render key; the take's mixing lines; the backing-music key.
#include "TakeFixtures.h"
#include "presets/StoreFiles.h"
#include "support/FullStoredLedger.h"
#include "support/TestHome.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeEdit.h"
#include "takes/TakeStems.h"

#include <random>

using namespace taketest;

namespace
{
// Reduces the silences to (start, end) pairs, so a whole list can be compared with one EXPECT_EQ
// against a literal. Whatever else a silence carries is left out of the comparison.
std::vector<std::pair<double, double>> spans (const TakeEdit& e)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& s : e.silences)
        out.emplace_back (s.start, s.end);
    return out;
}

// Invariants every edit keeps, whatever it was read from.
void expectValid (const TakeEdit& e)
{
    // A comparison with NaN is false, so these range checks also fail on a NaN that slipped
    // through the reading, not just on values out of range.
    EXPECT_GE (e.in, 0.0);
    EXPECT_GE (e.out, 0.0);
    EXPECT_TRUE (e.fadeIn >= 0.0 && e.fadeIn <= 30.0);
    EXPECT_TRUE (e.fadeOut >= 0.0 && e.fadeOut <= 30.0);
    EXPECT_TRUE (e.targetLufs >= -30.0f && e.targetLufs <= -6.0f);
    for (float g : e.lineGainDb)
        EXPECT_TRUE (g >= -24.0f && g <= 12.0f);
    EXPECT_LE (e.silences.size(), 128u);
    EXPECT_LE (e.regions.size(), 64u);
    for (size_t i = 0; i < e.silences.size(); ++i)
    {
        // The slack of 1e-12 is for rounding: a silence stored as exactly 0.02 s long can give an
        // end - start slightly below 0.02 in doubles.
        EXPECT_GE (e.silences[i].end - e.silences[i].start, 0.02 - 1e-12);
        if (i > 0)
        {
            // Strictly greater, because silences that touch are merged into one, so two neighbours
            // have a gap between them. Regions, checked below with GE, may share a boundary.
            EXPECT_GT (e.silences[i].start, e.silences[i - 1].end);
        }
    }
    for (size_t i = 1; i < e.regions.size(); ++i)
        EXPECT_GE (e.regions[i].start, e.regions[i - 1].end);
    // Strictly rising ids mean two things at once: the list is sorted, and no note has two edits.
    for (size_t i = 1; i < e.noteEdits.size(); ++i)
        EXPECT_LT (e.noteEdits[i - 1].id, e.noteEdits[i].id);
    for (const auto& c : e.comps)
    {
        // A comp's file has to be a relative path that does not lead out of its folder.
        // ReadingClampsAndDropsBadValues feeds one path of each of the first three kinds and
        // expects all three comps to be dropped.
        EXPECT_FALSE (c.file.contains ("..") || c.file.startsWith ("/") || c.file.startsWith ("~") || c.file.isEmpty());
        EXPECT_LT (c.start, c.end);
    }
    // Written and read back, an edit stays the same edit.
    EXPECT_TRUE (TakeEdit::fromVar (e.toVar()) == e);
}
} // namespace

// Checks which keys are written and in what order, since StringArray equality depends on order. An
// edit with trim, fades, line levels and silences is written as version 2; the first note edit
// raises it to version 3.
TEST (TakeEdit, VersionTwoAndThreeKeySets)
{
    TakeEdit e;
    e.in = 1.0;
    e.fadeOut = 2.0;
    e.lineGainDb[1] = -3.0f;
    e.addSilence (4.0, 5.0);
    // All ten keys are written even where the value is still the default, as with "out" and
    // "fadeIn" here.
    EXPECT_EQ (keysOf (e.toVar()), juce::StringArray ({ "version", "in", "out", "fadeIn", "fadeOut", "lineGainDb",
                                                         "lineMuted", "normalize", "targetLufs", "silences" }));
    EXPECT_EQ ((int) e.toVar()["version"], 2);

    TakeEdit::NoteEdit n;
    n.id = 7;
    n.vibratoScale = 1.5f;
    e.setNoteEdit (n);
    const auto v3 = e.toVar();
    EXPECT_EQ ((int) v3["version"], 3);
    // One note edit brings in all three note lists, so "noteSplits" and "noteMerges" are present
    // though empty.
    EXPECT_EQ (keysOf (v3), juce::StringArray ({ "version", "in", "out", "fadeIn", "fadeOut", "lineGainDb", "lineMuted",
                                                  "normalize", "targetLufs", "silences", "noteEdits", "noteSplits", "noteMerges" }));
    // An item writes just the values that differ from neutral: of this note's fields, only the id
    // and the changed vibratoScale appear.
    EXPECT_EQ (keysOf (v3["noteEdits"][0]), juce::StringArray ({ "id", "vibratoScale" }));

    // Everything else, in the file's order.
    auto object = [] (const char* key, int value)
    {
        // The Ptr holds one reference and the returned var takes its own, so the object outlives
        // the lambda's local pointer.
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty (key, value);
        return juce::var (o.get());
    };
    e.chain = object ("a", 1);
    e.cleanup = object ("b", 2);
    e.master = object ("c", 3);
    // Music that is not an object is not written: the key list expected below has "chain",
    // "cleanup" and "master" but no "music".
    e.music = juce::var ("not an object");
    e.setRegion ({ 1.0, 2.0, -3.0f, 0.0f, 0.0f, 10.0f });
    e.setNoteTime ({ 3, 20.0f, 1.0f });
    e.addComp ({ "comp/a.wav", 48000, 1.0, 2.0, 20.0f, "Take x", true });
    EXPECT_EQ (keysOf (e.toVar()), juce::StringArray ({ "version", "in", "out", "fadeIn", "fadeOut", "lineGainDb", "lineMuted",
                                                         "normalize", "targetLufs", "silences", "noteEdits", "noteSplits",
                                                         "noteMerges", "chain", "cleanup", "regions", "master", "noteTimes", "comps" }));
    // The region was set with voiceDb -3 and echoSend 10 and zeros between them; the zero values
    // leave no key behind.
    EXPECT_EQ (keysOf (e.toVar()["regions"][0]), juce::StringArray ({ "start", "end", "voiceDb", "echoSend" }));
    EXPECT_EQ (keysOf (e.toVar()["comps"][0]), juce::StringArray ({ "file", "at", "start", "end", "fadeMs", "source", "punch" }));
    expectValid (e);
}

// Reading does not reject a file for a bad value. A number out of range is pulled to the nearest
// limit, a value of the wrong type leaves the default, and a list entry that cannot be used is
// dropped while its neighbours stay.
TEST (TakeEdit, ReadingClampsAndDropsBadValues)
{
    struct Case
    {
        const char* json;
        double in, fadeIn;
        float target;
        bool normalize;
    };
    // Where a case does not set a field, the expected value is the default: 0 for in and fadeIn,
    // -11 for the target, true for normalize. The string "2" and the bool true are not taken as
    // numbers, so they give defaults too, as does a root that is an array.
    const Case cases[] = {
        { R"({"fadeIn": 45})", 0, 30, -11, true },
        { R"({"targetLufs": -40, "normalize": false})", 0, 0, -30, false },
        { R"({"in": -3, "fadeIn": -1})", 0, 0, -11, true },
        { R"({"in": "2", "targetLufs": true})", 0, 0, -11, true },
        { R"({"in": 2.5, "targetLufs": -2})", 2.5, 0, -6, true },
        { R"([1, 2])", 0, 0, -11, true },
    };
    for (const auto& c : cases)
    {
        const auto e = TakeEdit::fromVar (juce::JSON::parse (c.json));
        EXPECT_EQ (e.in, c.in) << c.json;
        EXPECT_EQ (e.fadeIn, c.fadeIn) << c.json;
        EXPECT_EQ (e.targetLufs, c.target) << c.json;
        EXPECT_EQ (e.normalize, c.normalize) << c.json;
    }
    const auto e = TakeEdit::fromVar (juce::JSON::parse (
        R"({"lineGainDb": [30, "-40"], "lineMuted": [1], "noteEdits": [{"id": 2, "transitionInMs": -5, "pitchShiftCents": 9999},
            {"id": 1, "gainDb": "loud"}, 3], "noteSplits": [3, -1, 3, "x", 1],
            "comps": [{"file": "../other/a.wav", "start": 0, "end": 1}, {"file": "/etc/passwd", "start": 1, "end": 2},
                      {"file": "~/a.wav", "start": 2, "end": 3}, {"file": "comp/ok.wav", "start": 5, "end": 5},
                      {"file": "comp/b.wav", "start": 3, "end": 4, "fadeMs": 500, "at": 12345678901}]})"));
    // The gain 30 is over the limit of 12. The second gain is the string "-40", which is read as a
    // number here, unlike the "in": "2" above, and then clamped to -24.
    EXPECT_EQ (e.lineGainDb[0], 12.0f);
    EXPECT_EQ (e.lineGainDb[1], -24.0f);
    EXPECT_TRUE (e.lineMuted[0]);
    // The file's list has one entry; the second line keeps its default of not muted.
    EXPECT_FALSE (e.lineMuted[1]);
    ASSERT_EQ (e.noteEdits.size(), 1u);   // note 1 is neutral (a string is not a number)
    EXPECT_EQ (e.noteEdits[0].pitchShiftCents, 2400.0f);
    EXPECT_EQ (e.noteEdits[0].transitionInMs, -1.0f);
    // Five entries become three: the list is sorted, the repeated 3 is kept once, and the -1 does
    // not survive as a negative time.
    EXPECT_EQ (e.noteSplits, (std::vector<double> { 0, 1, 3 }));
    // Of five comps one is left. Three have paths that leave the folder, and "comp/ok.wav" runs
    // from 5 to 5, which is empty.
    ASSERT_EQ (e.comps.size(), 1u);
    EXPECT_EQ (e.comps[0].file, "comp/b.wav");
    EXPECT_EQ (e.comps[0].fadeMs, 200.0f);
    // The position is beyond the 32-bit range, so it has to pass through reading as a 64-bit
    // integer.
    EXPECT_EQ (e.comps[0].at, 12345678901LL);
    expectValid (e);
}

TEST (TakeEdit, Silences)
{
    using S = std::vector<std::pair<double, double>>;
    TakeEdit e;
    // 0.01 s is under the 0.02 s minimum, so nothing is added. The next silence starts before the
    // take and is cut at 0 instead of being refused.
    e.addSilence (0.5, 0.51);
    EXPECT_TRUE (e.silences.empty());
    e.addSilence (-1.0, 2.0);
    EXPECT_EQ (spans (e), (S { { 0, 2 } }));

    e = {};
    e.addSilence (2.0, 4.0);
    // Overlapping silences become their union: 2 to 4 and 1 to 3 give 1 to 4, whichever was added
    // first.
    e.addSilence (1.0, 3.0);
    EXPECT_EQ (spans (e), (S { { 1, 4 } }));
    e.addSilence (4.0, 5.0);   // touching merges
    EXPECT_EQ (spans (e), (S { { 1, 5 } }));

    struct Cut
    {
        double s, e;
        S left;
    };
    // Each cut is made in a silence from 0 to 2. The first shows that a cut may itself be shorter
    // than 0.02 s, the second that it may run past the end. In the third, the piece left over
    // would be 0 to 0.005, too short to keep, so the list ends up empty.
    for (const auto& c : { Cut { 1.0, 1.01, { { 0, 1 }, { 1.01, 2 } } }, Cut { 1.99, 3.0, { { 0, 1.99 } } }, Cut { 0.005, 2.0, {} } })
    {
        TakeEdit t;
        t.addSilence (0.0, 2.0);
        t.removeSilence (c.s, c.e);
        EXPECT_EQ (spans (t), c.left) << c.s;
    }

    // Silences of half a second with half a second between them, so none merge and the list
    // reaches its limit of 128.
    TakeEdit full;
    for (int i = 0; i < 128; ++i)
        full.addSilence (i, i + 0.5);
    ASSERT_EQ (full.silences.size(), 128u);
    // At the limit a new silence is refused; the last entry still starts at 127, so no older one
    // was pushed out for it.
    full.addSilence (200.0, 201.0);
    EXPECT_EQ (full.silences.size(), 128u);
    EXPECT_EQ (full.silences.back().start, 127.0);
    full.removeSilence (10.1, 10.2);   // a split would make 129
    // Had the split been half done, silence 10 would end at 10.1. An end of 10.5 shows that the
    // removal was refused as a whole.
    EXPECT_EQ (full.silences[10].end, 10.5);
}

TEST (TakeEdit, RegionsNotesAndComps)
{
    TakeEdit e;
    // Fills the list to its limit of 64 with regions that do not overlap. The 65th is refused and
    // the last one still starts at 63.
    for (int i = 0; i < 64; ++i)
        e.setRegion ({ (double) i, i + 0.5, -6.0f, 0.0f, 0.0f, 0.0f });
    e.setRegion ({ 100.0, 101.0, -6.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (e.regions.size(), 64u);
    EXPECT_EQ (e.regions.back().start, 63.0);

    TakeEdit r;
    // Region levels are clamped when set, not just when read: -50 becomes -24 and 20 becomes 12.
    r.setRegion ({ 0.0, 4.0, -50.0f, 20.0f, 0.0f, 0.0f });
    EXPECT_EQ (r.regions[0].voiceDb, -24.0f);
    EXPECT_EQ (r.regions[0].musicDb, 12.0f);
    // Setting a region replaces whatever lies under it. A neutral one leaves nothing in its place,
    // so 0 to 4 becomes 0 to 1 and 2 to 4, and both parts keep the old levels.
    r.setRegion ({ 1.0, 2.0, 0.0f, 0.0f, 0.0f, 0.0f });   // neutral: splits
    ASSERT_EQ (r.regions.size(), 2u);
    EXPECT_EQ (r.regions[0].end, 1.0);
    EXPECT_EQ (r.regions[1].start, 2.0);
    EXPECT_EQ (r.regions[1].voiceDb, -24.0f);

    TakeEdit n;
    TakeEdit::NoteEdit a, b;
    a.id = 5;
    a.vibratoScale = 1.5f;
    b.id = 2;
    b.gainDb = 3.0f;
    // Set in the order 5, 2 and stored in the order 2, 5: the list is kept sorted by id, not by
    // time of insertion.
    n.setNoteEdit (a);
    n.setNoteEdit (b);
    ASSERT_EQ (n.noteEdits.size(), 2u);
    EXPECT_EQ (n.noteEdits[0].id, 2);
    // An edit replaces the one with the same id. The neutral vibratoScale is 1, not 0, and a note
    // with nothing changed is not worth an entry.
    a.vibratoScale = 1.0f;   // neutral removes
    n.setNoteEdit (a);
    ASSERT_EQ (n.noteEdits.size(), 1u);
    n.setNoteTime ({ 4, 10.0f, 1.0f });
    n.setNoteTime ({ 4, 0.0f, 1.0f });
    EXPECT_TRUE (n.noteTimes.empty());

    TakeEdit c;
    c.addComp ({ "comp/a.wav", 0, 1.0, 2.0, 20.0f, "", false });
    c.addComp ({ "comp/b.wav", 0, 3.0, 4.0, 20.0f, "", false });
    c.addComp ({ "comp/c.wav", 0, 5.0, 5.0, 20.0f, "", false });
    EXPECT_EQ (c.comps.size(), 2u);
    // 1.5 to 3.5 overlaps part of each of the two comps. Both go completely; they are not trimmed
    // to 1 to 1.5 and 3.5 to 4.
    c.addComp ({ "comp/d.wav", 0, 1.5, 3.5, 20.0f, "", false });   // replaces both
    ASSERT_EQ (c.comps.size(), 1u);
    c.addComp ({ "comp/e.wav", 0, 3.5, 4.0, 20.0f, "", false });   // touching stays
    EXPECT_EQ (c.comps.size(), 2u);
    // At 3.5 one comp ends and the next begins. The later one is removed, so a comp covers its
    // start but not its end.
    c.removeCompAt (3.5);
    ASSERT_EQ (c.comps.size(), 1u);
    EXPECT_EQ (c.comps[0].file, "comp/d.wav");
}

// A take holds at most maxComps comps, which is all a file read back keeps: the one past
// it is refused (the edit unchanged) instead of being saved and lost on the next load. A
// comp that replaces those it overlaps is still taken in a full take.
TEST (TakeEdit, ACompPastTheLimitIsRefusedSoNothingIsLostOnTheNextLoad)
{
    zorvatest::ScratchFolder scratch;
    // Comp i runs from 2i to 2i + 1, with a gap of one second after it, so none replaces another
    // while the list is filled.
    TakeEdit full;
    for (int i = 0; i < TakeEdit::maxComps; ++i)
        ASSERT_TRUE (full.addComp ({ "comp/c" + juce::String (i) + ".wav", 0, 2.0 * i, 2.0 * i + 1.0, 20.0f, "Take B", false }));

    struct Case
    {
        const char* what;
        TakeEdit::Comp comp;
        bool taken;
        size_t count;
    };
    // The last comp ends at 2 * maxComps - 1, so a comp starting here touches and overlaps
    // nothing.
    const double after = 2.0 * TakeEdit::maxComps;
    // The count expected is the old count, less the comps overlapped, plus one. 0.25 to 0.75 lies
    // in comp 0, so the count stays; 0.5 to 2.5 reaches into comps 0 and 1, so it falls by one.
    // The refused cases leave it at the limit.
    const Case cases[] = {
        { "one more, overlapping none", { "comp/new.wav", 0, after, after + 1.0, 20.0f, "", false }, false, (size_t) TakeEdit::maxComps },
        { "one in place of another", { "comp/new.wav", 0, 0.25, 0.75, 20.0f, "", false }, true, (size_t) TakeEdit::maxComps },
        { "one in place of two", { "comp/new.wav", 0, 0.5, 2.5, 20.0f, "", false }, true, (size_t) TakeEdit::maxComps - 1 },
        { "an empty stretch", { "comp/new.wav", 0, 3.0, 3.0, 20.0f, "", false }, false, (size_t) TakeEdit::maxComps },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto e = full;
        EXPECT_EQ (e.addComp (c.comp), c.taken);
        EXPECT_EQ (e.comps.size(), c.count);
        if (! c.taken)
        {
            EXPECT_TRUE (e == full) << "nothing changed";
        }
        ASSERT_TRUE (e.save (scratch.folder));
        // The round trip is made for the refused cases too: what is in memory after addComp, taken
        // or not, has to be what the file gives back.
        EXPECT_TRUE (TakeEdit::load (scratch.folder) == e) << "every comp comes back";
    }
}

// A take.json of an earlier version may hold more comps than are read: those past the
// limit are told, kept as they were stored and written back by every save, so that none
// is lost; a comp removed lets the next one in at the next load.
TEST (TakeEdit, CompsPastTheLimitAreKeptAndWrittenBack)
{
    zorvatest::ScratchFolder scratch;
    const int stored = TakeEdit::maxComps + 20;
    juce::Array<juce::var> list;
    for (int i = 0; i < stored; ++i)
    {
        juce::DynamicObject::Ptr c (new juce::DynamicObject());
        c->setProperty ("file", "comp/c" + juce::String (i) + ".wav");
        c->setProperty ("at", 0);
        c->setProperty ("start", 2.0 * i);
        c->setProperty ("end", 2.0 * i + 1.0);
        c->setProperty ("fadeMs", 20.0);
        c->setProperty ("source", "Take B");
        // The last comp, far past the limit, gets a field TakeEdit does not know. It survives only
        // if the comps not read are kept as raw JSON.
        if (i == stored - 1)
            c->setProperty ("fromANewerVersion", "kept");
        list.add (c.get());
    }
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("version", 3);
    root->setProperty ("comps", list);
    writeText (scratch.folder.getChildFile ("take.json"), juce::JSON::toString (juce::var (root.get())));
    // Reads the file as plain JSON, without TakeEdit, so the checks see what is really stored and
    // not what load makes of it.
    const auto storedComps = [&]
    {
        return juce::JSON::parse (scratch.folder.getChildFile ("take.json").loadFileAsString())["comps"];
    };
    const auto original = storedComps();

    juce::StringArray refused;
    auto e = TakeEdit::load (scratch.folder, &refused);
    ASSERT_EQ (e.comps.size(), (size_t) TakeEdit::maxComps);
    EXPECT_EQ (e.compsNotRead.size(), 20);
    // All 20 comps left out share a single message, which has to name the limit.
    ASSERT_EQ (refused.size(), 1);
    EXPECT_TRUE (refused[0].contains (juce::String (TakeEdit::maxComps))) << refused[0];

    // Saved with a change elsewhere: every stored comp is there, as it was.
    e.fadeIn = 0.5;
    ASSERT_TRUE (e.save (scratch.folder));
    const auto saved = storedComps();
    ASSERT_EQ (saved.size(), stored);
    // Comps under the limit were read and are written again from the values read, so their form
    // may differ and just the file name is compared. Those past the limit must come back as the
    // same JSON text.
    for (int i = 0; i < stored; ++i)
        if (i < TakeEdit::maxComps)
        {
            EXPECT_EQ (saved[i]["file"], original[i]["file"]);
        }
        else
        {
            EXPECT_EQ (juce::JSON::toString (saved[i], true), juce::JSON::toString (original[i], true)) << i;
        }
    EXPECT_TRUE (TakeEdit::load (scratch.folder) == e);

    // One comp taken out: the first kept one is read at the next load, the rest still kept.
    e.removeCompAt (0.5);
    ASSERT_TRUE (e.save (scratch.folder));
    const auto again = TakeEdit::load (scratch.folder);
    EXPECT_EQ (again.comps.size(), (size_t) TakeEdit::maxComps);
    EXPECT_EQ (again.compsNotRead.size(), 19);
    EXPECT_EQ (again.comps.back().file, "comp/c" + juce::String (TakeEdit::maxComps) + ".wav");
    EXPECT_EQ (storedComps().size(), stored - 1);
    EXPECT_EQ (again.compsNotRead.getLast()["fromANewerVersion"].toString(), "kept");
}

// The render key is the text that tells whether a rendered voice belongs to an edit. It is empty
// when the edit asks for nothing that has to be rendered, and it must not change for settings that
// are applied without a render.
TEST (TakeEdit, RenderKey)
{
    TakeEdit e;
    EXPECT_TRUE (e.proRenderKey().isEmpty());
    e.setRegion ({ 1.0, 2.0, -6.0f, 3.0f, 0.0f, 0.0f });
    e.in = 3.0;
    e.addSilence (5.0, 6.0);
    EXPECT_TRUE (e.proRenderKey().isEmpty());   // levels, trim and silences do not render
    e.setRegion ({ 3.0, 4.0, 0.0f, 0.0f, 0.0f, 10.0f });
    const auto key = e.proRenderKey();
    // The whole text is compared because the key is later matched byte for byte, so even a changed
    // space would make existing renders unusable. The region from 1 to 2 is not listed: it has
    // levels but no sends.
    EXPECT_EQ (key, R"({"render": 1, "analysis": 1, "noteEdits": [], "noteSplits": [], "noteMerges": [], "regionSends": [[3.0, 4.0, 0.0, 10.0]]})");
    EXPECT_FALSE (key.containsChar ('\n'));

    TakeEdit n;
    n.noteSplits = { 1.25 };
    // "regionSends" is left out when no region has a send, whereas the three note lists are
    // written even when empty.
    EXPECT_EQ (n.proRenderKey(), R"({"render": 1, "analysis": 1, "noteEdits": [], "noteSplits": [1.25], "noteMerges": []})");
    auto m = n;
    m.master = juce::JSON::parse (R"({"preset": "warm"})");
    EXPECT_EQ (m.proRenderKey(), n.proRenderKey());   // the song colour is not rendered
    // The two edits share a render key but are still different edits, so the master setting does
    // count in the comparison.
    EXPECT_FALSE (m == n);
}

TEST (TakeEdit, SaveLoadRoundTripAndBrokenFiles)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    // A take without a take.json is an ordinary case and gives the default edit.
    EXPECT_TRUE (TakeEdit::load (take) == TakeEdit());

    TakeEdit e;
    e.out = 12.5;
    e.addSilence (1.0, 1.5);
    e.noteMerges = { 2.0 };
    e.addComp ({ "comp/a.wav", 96000, 2.0, 3.0, 15.0f, "Take 2024-01-01 10-00-00", false });
    // Nested numbers, a fraction and a name outside ASCII, to show that the chain passes through
    // the file unchanged although TakeEdit treats it as plain JSON.
    e.chain = juce::JSON::parse (R"({"x": [1, 2.5], "name": "Giọng"})");
    ASSERT_TRUE (e.save (take));
    const auto text = take.getChildFile ("take.json").loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (TakeEdit::load (take) == e);
    EXPECT_EQ (take.findChildFiles (juce::File::findFiles, false, "*").size(), 1);   // no temporary left

    // Empty text, cut-off text, valid JSON of the wrong kind and a syntax error all end in the
    // same default edit.
    for (auto* broken : { "", "{", "[1]", "null", "{\"in\": }" })
    {
        writeText (take.getChildFile ("take.json"), broken);
        EXPECT_TRUE (TakeEdit::load (take) == TakeEdit()) << broken;
    }
    take.getChildFile ("take.json").deleteFile();
    // A folder with the file's name cannot be read as text; load has to give the default edit here
    // as well.
    take.getChildFile ("take.json").createDirectory();
    EXPECT_TRUE (TakeEdit::load (take) == TakeEdit());
    EXPECT_FALSE (e.save (take.getChildFile ("missing")));
}

TEST (TakeEdit, DamagedFileIsKeptAsideAndNeverWrittenOver)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    const auto file = take.getChildFile ("take.json");
    storefiles::takeUnreported();   // what earlier tests left

    // Each round wraps the text in one more pair of brackets, giving 100 nested arrays. The result
    // is well-formed JSON, so the depth is the one reason to refuse it.
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep = "[" + deep + "]";
    const juce::String damaged[] = {
        R"({"version": 3, "in": 1.5, "silences": [[2.0, 3.0]], "comps": [{"file": "comp/a.wav")",   // cut short
        R"([{"in": 1.5}])",                                                                          // not an object
        "{\"in\": 1.5, \"chain\": " + deep + "}",                                                      // nested too deep
        "",
    };
    for (const auto& text : damaged)
    {
        SCOPED_TRACE (text.substring (0, 40));
        writeText (file, text);
        EXPECT_TRUE (TakeEdit::load (take) == TakeEdit());

        // The damaged text is kept beside the take, and the user is told about it.
        const auto kept = storefiles::takeUnreported();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].getFileName().startsWith ("take.json.bad-")) << kept[0].getFileName();
        EXPECT_EQ (kept[0].getParentDirectory(), take);
        EXPECT_EQ (kept[0].loadFileAsString(), text);
        EXPECT_TRUE (storefiles::keptFilesMessage (kept).contains (kept[0].getFullPathName()));

        // The next save writes a new take.json; the kept text stays as it was.
        TakeEdit e;
        // A value other than the default, so that the load below can tell the newly written file
        // from the fallback for an unreadable one.
        e.in = 2.0;
        ASSERT_TRUE (e.save (take));
        EXPECT_TRUE (TakeEdit::load (take) == e);
        EXPECT_EQ (kept[0].loadFileAsString(), text);
        EXPECT_TRUE (storefiles::takeUnreported().isEmpty());
        kept[0].deleteFile();
    }
}

// A take.json refused only because too many names were read from files lately is not
// damaged: it is not kept aside, and the empty edit standing in for it is never saved
// over it, neither by itself nor by a change made through a fresh load.
TEST (TakeEdit, AFileRefusedForNowIsNeitherKeptAsideNorWrittenOver)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    const auto file = take.getChildFile ("take.json");
    storefiles::takeUnreported();   // what earlier tests left
    // The text holds a field TakeEdit does not know and is sound JSON, so a rewrite by any path
    // would show up in the comparison at the end.
    const juce::String stored (R"({"version": 3, "in": 1.5, "fromAnotherVersion": {"x": 1}})");
    writeText (file, stored);
    // The file is written first and the ledger filled after, so from here on the refusal comes
    // from the full ledger and not from the file.
    zorvatest::fillStoredNames();

    auto edit = TakeEdit::load (take);
    EXPECT_TRUE (edit.unreadForNow);
    edit.in = 2.0;
    juce::String error;
    EXPECT_FALSE (edit.save (take, &error));
    EXPECT_EQ (error, "The take's edit cannot be read right now. Try again in a few minutes.");
    // This edit never went through load, so it does not know that the file was refused. The save
    // itself has to look at the file it would replace.
    TakeEdit fresh;
    EXPECT_FALSE (fresh.save (take, &error)) << "a save checks the file it would replace";
    EXPECT_EQ (error, "The take's edit cannot be read right now. Try again in a few minutes.");
    EXPECT_EQ (file.loadFileAsString(), stored);
    EXPECT_TRUE (storefiles::takeUnreported().isEmpty());
    EXPECT_EQ (take.getNumberOfChildFiles (juce::File::findFiles, "take.json.bad-*"), 0);
}

TEST (TakeEdit, FieldsOfANewerVersionSurviveLoadAndSave)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    const auto file = take.getChildFile ("take.json");
    const juce::String newer = R"({"version": 4, "in": 1.5, "out": 9.0, "silences": [[2.0, 3.0]],
        "breaths": [{"at": 4.25, "gainDb": -6.5}], "layerMode": "stack", "pitchMap": {"curve": [1, 2.5], "on": true}})";
    const char* unknown[] = { "breaths", "layerMode", "pitchMap" };

    struct Case
    {
        const char* change;
        std::function<void (TakeEdit&)> apply;
    };
    // The two changes lead to the two forms of the file, version 2 and version 3, so both ways of
    // writing have to carry the unknown fields along.
    const Case cases[] = {
        { "plain edit (version 2 form)", [] (TakeEdit& e) { e.addSilence (5.0, 6.0); } },
        { "with a comp (version 3 form)", [] (TakeEdit& e) { e.addComp ({ "comp/b.wav", 4800, 6.0, 7.0, 20.0f, "Take B", true }); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        writeText (file, newer);
        const auto original = juce::JSON::parse (newer);
        auto e = TakeEdit::load (take);
        EXPECT_EQ (e.in, 1.5);
        c.apply (e);
        ASSERT_TRUE (e.save (take));

        const auto saved = juce::JSON::parse (file.loadFileAsString());
        // Compared as text with 15 decimals, since two vars holding objects are equal only when
        // they hold the same object, not when the contents match.
        for (auto* name : unknown)
            EXPECT_EQ (juce::JSON::toString (saved[name], true, 15), juce::JSON::toString (original[name], true, 15)) << name;
        EXPECT_TRUE (TakeEdit::load (take) == e) << "the change is saved too";
        // Loaded and saved again, nothing changes.
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (TakeEdit::load (take).save (take));
        EXPECT_EQ (file.loadFileAsString(), text);
    }
    EXPECT_TRUE (storefiles::takeUnreported().isEmpty());
}

// A newer version's file with fields of its own inside the items this version reads:
// each item keeps them, the version stays 9, and an edit made here is saved beside them.
TEST (TakeEdit, AVersionNineFileKeepsWhatThisVersionDoesNotRead)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    const auto file = take.getChildFile ("take.json");
    const juce::String newer = R"({"version": 9, "in": 0.5, "silences": [[2.0, 3.0, {"curve": "soft"}], [4.0, 4.5]],
        "noteEdits": [{"id": 3, "pitchShiftCents": 50, "tilt": 0.25, "shape": {"k": [1, 2]}}, {"id": 5, "tilt": 0.5}],
        "regions": [{"start": 1.0, "end": 2.0, "voiceDb": -3, "widthPct": 40}, {"start": 3.0, "end": 4.0, "widthPct": 20}],
        "noteTimes": [{"id": 3, "shiftMs": 12, "anchor": "end"}, {"id": 5, "anchor": "start"}],
        "comps": [{"file": "comp/p.wav", "at": 96000, "start": 2.0, "end": 3.0, "fadeMs": 20, "source": "Take B",
                   "punch": true, "gainMatch": -1.5}]})";
    writeText (file, newer);
    auto e = TakeEdit::load (take);
    // Items whose own values are all neutral are kept for the fields this version can't read.
    ASSERT_EQ (e.noteEdits.size(), 2u);
    EXPECT_EQ (e.regions.size(), 2u);
    EXPECT_EQ (e.noteTimes.size(), 2u);
    EXPECT_EQ (e.noteEdits[0].pitchShiftCents, 50.0f);
    ASSERT_EQ (e.comps.size(), 1u);
    EXPECT_TRUE (e.comps[0].punch);

    // Saved unchanged: every value that was read is there again, in the same place.
    const auto same = [] (const juce::var& a, const juce::var& b)
    { return juce::JSON::toString (a, true, 15) == juce::JSON::toString (b, true, 15); };
    ASSERT_TRUE (e.save (take));
    auto saved = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ ((int) saved["version"], 9);
    // The unknown part of a silence is a third entry in its array; the silence without one must
    // stay a plain pair.
    EXPECT_TRUE (same (saved["silences"], juce::JSON::parse (R"([[2.0, 3.0, {"curve": "soft"}], [4.0, 4.5]])")))
        << juce::JSON::toString (saved["silences"], true);
    EXPECT_EQ ((double) saved["noteEdits"][0]["tilt"], 0.25);
    EXPECT_TRUE (same (saved["noteEdits"][0]["shape"], juce::JSON::parse (R"({"k": [1, 2]})")));
    EXPECT_EQ ((int) saved["regions"][0]["widthPct"], 40);
    EXPECT_EQ (saved["noteTimes"][0]["anchor"].toString(), "end");
    EXPECT_EQ ((double) saved["noteEdits"][1]["tilt"], 0.5);
    EXPECT_EQ ((int) saved["regions"][1]["widthPct"], 20);
    EXPECT_EQ (saved["noteTimes"][1]["anchor"].toString(), "start");
    EXPECT_EQ ((double) saved["comps"][0]["gainMatch"], -1.5);

    // An edit made here: a note of its own and a changed note keep the fields too, and a
    // new silence next to the old ones does not take theirs.
    auto note = e.noteEdits[0];
    note.gainDb = -2.0f;
    e.setNoteEdit (note);
    e.addSilence (6.0, 7.0);
    ASSERT_TRUE (e.save (take));
    saved = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ ((int) saved["version"], 9);
    EXPECT_EQ ((double) saved["noteEdits"][0]["gainDb"], -2.0);
    EXPECT_EQ ((double) saved["noteEdits"][0]["tilt"], 0.25);
    EXPECT_TRUE (same (saved["silences"], juce::JSON::parse (R"([[2.0, 3.0, {"curve": "soft"}], [4.0, 4.5], [6.0, 7.0]])")));
    EXPECT_TRUE (TakeEdit::load (take) == e);

    // A file of this version or older is written with this version's own number.
    writeText (file, R"({"version": 1, "in": 0.5})");
    ASSERT_TRUE (TakeEdit::load (take).save (take));
    // The file said 1, yet 2 is written: a version below the current ones is raised to the form
    // actually written, while a higher one, like the 9 above, is kept.
    EXPECT_EQ ((int) juce::JSON::parse (file.loadFileAsString())["version"], 2);
}

TEST (TakeEdit, MalformedJsonAlwaysGivesAValidEdit)
{
    // Mutations of a full take file: values swapped for other types, numbers for
    // extremes, entries dropped or duplicated, text cut short.
    TakeEdit base;
    // The edit has an entry in most of its lists, so that random changes can hit silences,
    // regions, notes and comps and not just the plain numbers.
    base.in = 1.0;
    base.out = 9.0;
    base.addSilence (2.0, 3.0);
    base.setRegion ({ 1.0, 2.0, -3.0f, 2.0f, 5.0f, 0.0f });
    base.noteSplits = { 1.0 };
    TakeEdit::NoteEdit n;
    n.id = 3;
    n.gainDb = 2.0f;
    base.setNoteEdit (n);
    base.setNoteTime ({ 1, 5.0f, 1.2f });
    base.addComp ({ "comp/a.wav", 5, 4.0, 5.0, 20.0f, "t", true });
    const auto text = juce::JSON::toString (base.toVar(), true, 15);

    // Wrong types, huge values, a range that ends before it starts, 0.015, which is shorter than
    // the shortest silence, and 2147483648, one more than a 32-bit int can hold.
    const juce::var replacements[] = { juce::var(), juce::var ("x"), juce::var (1e308), juce::var (-1e308), juce::var (-1),
                                       juce::var (true), juce::var (juce::Array<juce::var> { 1, "a", juce::var() }),
                                       juce::JSON::parse ("{\"start\": 5, \"end\": -2}"), juce::var (0.015), juce::var (2147483648.0) };
    // ZORVA_FUZZ_ROUNDS runs it longer (a few minutes: 400000).
    const int rounds = juce::jmax (4000, juce::SystemStats::getEnvironmentVariable ("ZORVA_FUZZ_ROUNDS", "0").getIntValue());
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random (1234);
    for (int round = 0; round < rounds; ++round)
    {
        // Parsed anew in each round, so damage from one round does not build up in the next; the
        // four changes inside a round do.
        auto v = juce::JSON::parse (text);
        for (int change = 0; change < 4; ++change)
        {
            // Pick a random object or array inside the tree and change one of its members.
            juce::var node = v;
            // Goes down at most three levels and stops early at a plain value or, one time in
            // three, by chance, so changes land at different depths. The node shares its object or
            // array with v, so a change made through it changes v.
            for (int depth = 0; depth < 3; ++depth)
            {
                juce::var next;
                if (auto* o = node.getDynamicObject(); o != nullptr && o->getProperties().size() > 0)
                    next = o->getProperties().getValueAt ((int) (random() % (unsigned) o->getProperties().size()));
                else if (auto* a = node.getArray(); a != nullptr && ! a->isEmpty())
                    next = (*a)[(int) (random() % (unsigned) a->size())];
                if (! (next.isObject() || next.isArray()) || random() % 3 == 0)
                    break;
                node = next;
            }
            const auto r = replacements[random() % std::size (replacements)].clone();   // fresh: no shared subtrees
            if (auto* o = node.getDynamicObject(); o != nullptr && o->getProperties().size() > 0)
                o->setProperty (o->getProperties().getName ((int) (random() % (unsigned) o->getProperties().size())), r);
            else if (auto* a = node.getArray(); a != nullptr && ! a->isEmpty())
            {
                // Half of the time an entry is replaced, otherwise a copy of the first is put at
                // the end. That yields repeated ids, overlapping comps and lists out of order.
                if (random() % 2 == 0)
                    a->set ((int) (random() % (unsigned) a->size()), r);
                else
                    a->add ((*a)[0].clone());
            }
        }
        auto mutated = juce::JSON::toString (v, true, 15);
        // The remainder is taken of length + 1, so the cut can fall anywhere from 0, an empty
        // text, to the full length, and the divisor is never 0.
        if (round % 5 == 0)
            mutated = mutated.substring (0, (int) (random() % (unsigned) (mutated.length() + 1)));
        const auto e = TakeEdit::fromVar (juce::JSON::parse (mutated));
        expectValid (e);
        // Stops at the first bad round and prints its text, which is enough to reproduce the
        // failure without the random sequence.
        if (HasFailure())
        {
            ADD_FAILURE() << mutated;
            return;
        }
    }
}

//==============================================================================
TEST (TakeStems, LinesOfAFolder)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    // ASSERT_TRUE leaves only the function it stands in, here the lambda, so after a failed write
    // the test itself goes on with the file missing.
    auto make = [&] (const char* name) { ASSERT_TRUE (writeWav (take.getChildFile (name), 48000.0, 2, 480, silentWave())); };

    make ("Mix.wav");
    auto s = TakeStems::find (take);
    EXPECT_EQ (s.line (0), take.getChildFile ("Mix.wav"));
    EXPECT_EQ (s.line (1), juce::File());

    make ("Vocal (processed).wav");
    s = TakeStems::find (take);
    EXPECT_EQ (s.line (0), take.getChildFile ("Mix.wav"));   // no backing: the mix

    make ("Backing.wav");
    make ("Vocal (dry).wav");
    s = TakeStems::find (take);
    EXPECT_EQ (s.line (0), take.getChildFile ("Vocal (processed).wav"));
    EXPECT_EQ (s.line (1), take.getChildFile ("Backing.wav"));
    EXPECT_EQ (s.line (-1), juce::File());
    EXPECT_EQ (s.line (2), juce::File());

    // A render cache is used only when its key is the edit's, byte for byte.
    TakeEdit edit;
    edit.noteSplits = { 1.0 };
    const auto analysis = take.getChildFile ("analysis");
    ASSERT_TRUE (writeWav (analysis.getChildFile ("Vocal (edited).wav"), 48000.0, 2, 480, silentWave()));
    auto renderJson = [&] (const juce::String& key)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("key", key);
        writeText (analysis.getChildFile ("render.json"), juce::JSON::toString (juce::var (o.get())));
    };
    // One extra space at the end is enough for the render not to be used.
    renderJson (edit.proRenderKey() + " ");
    EXPECT_FALSE (TakeStems::find (take, edit).vocalEdited);
    renderJson (edit.proRenderKey());
    s = TakeStems::find (take, edit);
    EXPECT_TRUE (s.vocalEdited);
    EXPECT_EQ (s.line (0), analysis.getChildFile ("Vocal (edited).wav"));
    // Without an edit given, find goes by the one saved in the take. None is saved yet, so the
    // render is ignored; after the save below the same call uses it.
    EXPECT_FALSE (TakeStems::find (take).vocalEdited);   // the saved edit (none) renders nothing
    ASSERT_TRUE (edit.save (take));
    EXPECT_TRUE (TakeStems::find (take).vocalEdited);

    // An empty key never uses a render, even a matching file.
    TakeEdit plain;
    // Both keys are now empty and would compare equal, so the empty key has to be ruled out before
    // comparing.
    renderJson (plain.proRenderKey());
    EXPECT_FALSE (TakeStems::find (take, plain).vocalEdited);

    // The check of `line` is made when it is called.
    renderJson (edit.proRenderKey());
    s = TakeStems::find (take, edit);
    analysis.getChildFile ("Vocal (edited).wav").deleteFile();
    // find keeps the path it chose even though the file is gone by now; line notices the missing
    // file and falls back to the mix.
    EXPECT_EQ (s.vocal, analysis.getChildFile ("Vocal (edited).wav"));
    EXPECT_EQ (s.line (0), take.getChildFile ("Mix.wav"));
}

TEST (MusicRender, KeyAndCache)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    EXPECT_TRUE (musicrender::keyFor (juce::var()).isEmpty());
    // None of these asks for a change to the music: the reduction is 0, the level of 3 is not
    // taken as a level, and an EQ name without EQ bands has no effect.
    EXPECT_TRUE (musicrender::keyFor (juce::JSON::parse (R"({"vocalReduce": 0, "levelLufs": 3, "eqName": "x"})")).isEmpty());

    const auto music = juce::JSON::parse (R"({"levelLufs": -40, "vocalReduce": 150})");
    const auto key = musicrender::keyFor (music);
    // The key is made from the values after clamping, 150 to 100 and -40 to -30, and in a fixed
    // order, although the settings name levelLufs first.
    EXPECT_EQ (key, R"({"version": 1, "music": {"vocalReduce": 100.0, "levelLufs": -30.0}})");
    // Equal settings give equal keys however they were written.
    EXPECT_EQ (musicrender::keyFor (juce::JSON::parse (R"({"vocalReduce": 100, "levelLufs": -30.0})")), key);

    // The first seven entries are plain numbers instead of bands, so those bands keep their
    // defaults. The eighth is a band with values out of range: 90000 becomes 20000, the gain 30
    // becomes 18 and the 0 is raised to 0.1.
    const auto eq = musicrender::keyFor (juce::JSON::parse (R"({"eq": [0,1,2,3,4,5,6,[4, 90000, 30, 0, true]], "eqName": "Pop"})"));
    EXPECT_TRUE (eq.contains (R"("eqName": "Pop")"));
    EXPECT_TRUE (eq.contains ("[4, 20000.0, 18.0, 0.1") && eq.contains ("true]]")) << eq;
    EXPECT_TRUE (eq.contains ("[0, 30.0, 0.0, 0.7")) << eq;   // default band kept

    // The cache matches only with its file and its key.
    ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), 48000.0, 2, 480, silentWave()));
    // The three checks add one condition at a time: no cached file, a file without a key, then
    // both. The match needs the file and a stored key equal to that of the settings.
    EXPECT_FALSE (musicrender::cacheMatches (take, music));
    ASSERT_TRUE (writeWav (musicrender::cacheFile (take), 48000.0, 2, 480, silentWave()));
    EXPECT_FALSE (musicrender::cacheMatches (take, music));
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("key", key);
    writeText (take.getChildFile ("analysis/music.json"), juce::JSON::toString (juce::var (o.get()), true));
    EXPECT_TRUE (musicrender::cacheMatches (take, music));
    // Settings that change nothing have an empty key and never match, even with a cached file
    // there.
    EXPECT_FALSE (musicrender::cacheMatches (take, juce::var()));

    TakeEdit edit;
    edit.music = music;
    const auto s = TakeStems::find (take, edit);
    EXPECT_TRUE (s.backingEdited);
    EXPECT_EQ (s.backing, musicrender::cacheFile (take));
    // The cached file and its key are still in place and still match; removing the take's own
    // backing is enough to stop the cache from being used.
    take.getChildFile ("Backing.wav").deleteFile();
    EXPECT_FALSE (TakeStems::find (take, edit).backingEdited);   // never without its stem
}
