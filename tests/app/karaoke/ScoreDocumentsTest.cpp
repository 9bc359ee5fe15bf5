/*
 * Checks the exact JSON that the overlay server sends for a running song, a finished song and the
 * idle screen. The tests set a processor's scorer, key status and pitch history by hand, build a
 * document from the session and read it as a value or as the sent text, so field order, number
 * format and nulls are covered too. Live figures are cached against the session's clock, which the
 * fixture replaces, so a changed scorer shows up only after the clock has moved on.
 */
#include <gtest/gtest.h>
#include "karaoke/ScoreDocuments.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreSession.h"
#include "app/PluginProcessor.h"
#include "dsp/Scales.h"

using karaokescore::ScoreSession;

namespace
{
// The text the overlay server sends for a document.
juce::String sent (const juce::var& document)
{
    // Writes the document on one line with up to 15 decimals; the string comparisons below depend
    // on exactly this spacing.
    return juce::JSON::toString (document, true, 15);
}

// The session refers to the host, which is made from the processor, so the three must stay
// declared in this order. The clock lambda captures this, so a fixture has to stay where it was
// built.
struct Fixture
{
    Fixture()
    {
        session.demo = false;
        session.clockMs = [this] { return now; };
        session.songStarted();
    }

    // The defaults test the rounding: 83.46 goes out as 83.5 with one decimal, and 214.5 as 214
    // because halves round to the even number.
    juce::var state (const juce::var& record = {}, double t = 83.46, double duration = 214.5)
    {
        return karaokescore::overlayState (session, *host, "Song", "Lan", record, t, duration);
    }

    CalvaneAudioProcessor processor;
    std::unique_ptr<KaraokeHost> host = makeKaraokeHost (processor);
    ScoreSession session { *host };
    double now = 5000.0;
};
}

TEST (ScoreDocuments, ActiveStateRightAfterASongStarts)
{
    Fixture f;
    juce::String zeros;
    for (int i = 0; i < 80; ++i)
        zeros << (i == 0 ? "" : ", ") << "0";
    EXPECT_EQ (sent (f.state()),
               "{\"active\": true, \"song\": \"Song\", \"singer\": \"Lan\", \"score\": null, \"grade\": \"C\", "
               "\"gradeIndex\": 0, \"combo\": 0, \"phrases\": 0, \"key\": \"\", \"trail\": [" + zeros + "], "
               "\"lanes\": [], \"last\": null, \"record\": null, \"t\": 83.5, \"dur\": 214}");

    // A live total above 0 shows no score until a phrase has closed.
    auto& scorer = f.processor.getSingScore();
    vocaldsp::SingScore::Note n;
    n.pitch = n.correctedPitch = 60.0f;
    n.duration = 0.5f;
    scorer.notes.push_back (n);
    // The step of 250 ms lets the session evaluate the scorer again; after a smaller one it would
    // answer from the cached result.
    f.now += 250.0;
    EXPECT_TRUE (f.state()["score"].isVoid());
    EXPECT_GT (f.session.liveResult.total, 0.0f);

    // Then the score is a whole number; a record passes through.
    scorer.gradeCounts[2] = 1;
    f.now += 250.0;
    auto record = karaokescore::makeObject ({ { "best", 91 }, { "holder", "Binh" } });
    const auto text = sent (f.state (record, 12.0, 200.0));
    EXPECT_TRUE (text.contains ("\"score\": " + juce::String (juce::roundToInt (f.session.liveResult.total)) + ", \"grade\"")) << text;
    EXPECT_TRUE (text.contains ("\"phrases\": 1,"));
    EXPECT_TRUE (text.contains ("\"record\": {\"best\": 91, \"holder\": \"Binh\"}, \"t\": 12, \"dur\": 200}")) << text;
}

TEST (ScoreDocuments, KeyLanesTrailAndLastShout)
{
    Fixture f;
    f.processor.getKeyStatus().state = 2;
    f.processor.getKeyStatus().key = 0;
    f.processor.getKeyStatus().scale = 0;
    // Each history entry gets the same pitch, so all 80 cells average to 64.236 wherever the write
    // position stands.
    for (auto& entry : f.processor.tuneScope)
        entry[0] = 64.236f;
    f.session.lastKind = "good";
    f.session.lastLabel = "Great";
    f.session.lastText = juce::String::fromUTF8 ("Hay qu\xc3\xa1");

    const auto doc = f.state();
    EXPECT_EQ (doc["key"].toString(), "C Major");
    const auto* lanes = doc["lanes"].getArray();
    ASSERT_NE (lanes, nullptr);
    ASSERT_EQ (lanes->size(), 36);   // seven notes in each of five octaves, plus C7
    const int start[] = { 36, 38, 40, 41, 43 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) (*lanes)[i], start[i]);
    EXPECT_EQ ((int) (*lanes)[34], 95);
    EXPECT_EQ ((int) (*lanes)[35], 96);
    EXPECT_TRUE ((*lanes)[0].isInt());

    // Trail values go out rounded to two decimals (the writer may print the nearest
    // double of 64.24 with more digits; a reader gets 64.24 back).
    const auto text = sent (doc);
    const auto trail = juce::JSON::parse (text)["trail"];
    ASSERT_EQ (trail.size(), 80);
    EXPECT_EQ ((double) trail[0], 64.24);
    EXPECT_EQ ((double) trail[79], 64.24);
    EXPECT_TRUE (text.contains ("\"last\": {\"kind\": \"good\", \"label\": \"Great\", \"text\": "));

    // Key names follow the note modulo 12 and the scale's name.
    struct Case
    {
        int key, scale;
        const char* name;
    };
    // -1 wraps to 11, B, and 13 to 1, C#, so a key below 0 or above 11 still gets a name.
    for (auto c : { Case { 0, 0, "C Major" }, Case { -1, 1, "B Minor" }, Case { 13, 6, "C# Harmonic Minor" },
                    Case { 9, 4, "A Minor Pentatonic" }, Case { 2, 9, "D Custom" }, Case { 4, 2, "E Chromatic" } })
        EXPECT_EQ (vocaldsp::scales::keyAndScaleName (c.key, c.scale), c.name);
}

TEST (ScoreDocuments, ResultAndIdleDocuments)
{
    vocaldsp::SingScore::Result r;
    r.total = 87.5f;
    r.grade = 2;
    r.bestCombo = 6;
    r.tunedTotal = 87.9f;
    r.pitch = 90.5f;
    r.stability = 81.49f;
    r.expression = 77.5f;
    r.coverage = 100.0f;
    r.timing = -1.0f;
    r.melody = 0.4f;
    // Halves go to the even neighbour: 87.5 gives 88 and 77.5 gives 78, but 90.5 gives 90. The
    // unmeasured timing stays -1, and autotune is the rounded gain of 87.9 over 87.5, which is 0.
    EXPECT_EQ (sent (karaokescore::overlayResult (r, "Nice", true, "Song", "Lan")),
               "{\"total\": 88, \"grade\": \"A\", \"gradeIndex\": 2, \"remark\": \"Nice\", \"combo\": 6, \"autotune\": 0, "
               "\"newBest\": true, \"song\": \"Song\", \"singer\": \"Lan\", \"metrics\": {\"pitch\": 90, \"stability\": 81, "
               "\"expression\": 78, \"coverage\": 100, \"timing\": -1, \"melody\": 0}}");

    // 90.6 less 87.5 is 3.1, sent as 3.
    r.tunedTotal = 90.6f;
    r.timing = 55.5f;
    const auto text = sent (karaokescore::overlayResult (r, "", false, "", ""));
    EXPECT_TRUE (text.contains ("\"autotune\": 3,"));
    EXPECT_TRUE (text.contains ("\"timing\": 56,"));

    EXPECT_EQ (sent (karaokescore::idleState()), "{\"active\": false}");
}
