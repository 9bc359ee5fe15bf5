/*
 * Drives a processor by hand, with no audio running. The tests set parameters or push entries into
 * the score ring, call runScoring(), then read the outcome from getSingScore(). Score settings
 * take another path: setScoreSettings() updates a revision counter and the shared settings store,
 * and both must stay untouched when nothing changed.
 */
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "dsp/ParameterTable.h"

namespace
{
void setPlain (CalvaneAudioProcessor& p, const char* id, float value)
{
    // The host-facing setter takes a normalised 0 to 1 value, so a plain one such as key 9 is
    // converted through the parameter's own range first.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
}

TEST (Scoring, SetScoreSettingsStoresChangesOnly)
{
    CalvaneAudioProcessor p;
    const int revision = p.getScoreSettingsRevision();

    karaoke::ScoreSettings same = p.getScoreSettings();
    // The marker replaces the stored text, so a needless write by the next call would show.
    sharedsettings::setValue ("scoreSettings", "marker");
    p.setScoreSettings (same);
    EXPECT_EQ (p.getScoreSettingsRevision(), revision);
    EXPECT_EQ (sharedsettings::open()->getValue ("scoreSettings"), "marker");

    auto changed = same;
    changed.strictness = 7;
    changed.enabled = true;
    p.setScoreSettings (changed);
    EXPECT_EQ (p.getScoreSettingsRevision(), revision + 1);
    EXPECT_EQ (p.getScoreSettings().strictness, 7);
    // The settings keep the 7 as given, while the scorer's own strictness reads 2.
    EXPECT_EQ (p.getSingScore().strictness, 2);
    const auto stored = sharedsettings::open()->getValue ("scoreSettings");
    EXPECT_FALSE (stored.containsChar ('\n'));
    EXPECT_EQ (karaoke::ScoreSettings::fromJson (stored), changed);

    p.setScoreSettings (changed);
    EXPECT_EQ (p.getScoreSettingsRevision(), revision + 1);
}

TEST (Scoring, NoteMaskFollowsTheKey)
{
    struct Case { int key, scale, mask; };
    // Bit n stands for pitch class n, with C as 0. 0xAB5 sets bits 0, 2, 4, 5, 7, 9 and 11, the C
    // major scale; 0xBF5 adds 6 and 8, the raised sixth and seventh of A minor. -1 has every bit
    // set, so no note is left out.
    for (auto c : { Case { 0, 0, 0xAB5 }, Case { 2, 5, -1 }, Case { 9, 1, 0xBF5 }, Case { 9, 6, 0xBF5 }, Case { 0, 2, -1 } })
    {
        CalvaneAudioProcessor p;
        setPlain (p, paramid::aiKey, 0.0f);
        setPlain (p, paramid::key, (float) c.key);
        setPlain (p, paramid::scale, (float) c.scale);
        p.runScoring();
        EXPECT_EQ (p.getSingScore().noteMask, c.mask) << c.key << " " << c.scale;
    }
}

TEST (Scoring, RingEntriesReachTheScorerUnlessHeld)
{
    CalvaneAudioProcessor p;
    for (int i = 0; i < 50; ++i)
        p.getScoreRing().push ({ 60.0f, 60.0f, -20.0f, 0.01f });
    p.runScoring();
    EXPECT_NEAR (p.getSingScore().clock, 0.5f, 1e-4f);
    EXPECT_NEAR (p.getSingScore().voicedTime, 0.5f, 1e-4f);

    p.setScoringHold (true);
    for (int i = 0; i < 50; ++i)
        p.getScoreRing().push ({ 60.0f, 60.0f, -20.0f, 0.01f });
    // While held, the ring is still drained but its entries are dropped: the clock stays at 50 *
    // 0.01 = 0.5 s instead of reaching 1.0.
    p.runScoring();
    EXPECT_NEAR (p.getSingScore().clock, 0.5f, 1e-4f);
    EXPECT_EQ (p.getScoreRing().fifo.getNumReady(), 0);

    // The tempo tracker heard silence for the scorer's first half second.
    EXPECT_NEAR (p.getBeatTracker().positionSeconds, 0.5, 1e-3);
}
