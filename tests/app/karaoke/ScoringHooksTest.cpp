#include <gtest/gtest.h>
#include "app/PluginProcessor.h"

// What the karaoke window and the score hub ask of the processor when a song starts.
TEST (ScoringHooks, ANewSongStartsTheScorerAfreshWithoutTheBacklog)
{
    CalvaneAudioProcessor p;
    EXPECT_FALSE (p.isWindowScoring());
    p.getSingScore().strictness = 2;
    for (int i = 0; i < 300; ++i)
        p.getScoreRing().push ({ 60.0f, 60.0f, -20.0f, 0.01f });
    p.runScoring();
    ASSERT_GT (p.getSingScore().clock, 2.0f);
    p.getSingScore().referenceNotes = { { 1.0f, 1.0f, 60.0f } };
    p.getSingScore().songFirst = 3.0;

    // Pitch waiting from before the song is skipped, not scored into the new song.
    for (int i = 0; i < 100; ++i)
        p.getScoreRing().push ({ 62.0f, 62.0f, -20.0f, 0.01f });
    p.skipScoreBacklog();
    p.restartScoring();
    EXPECT_EQ (p.getSingScore().clock, 0.0f);
    EXPECT_TRUE (p.getSingScore().notes.empty());
    EXPECT_TRUE (p.getSingScore().referenceNotes.empty());
    EXPECT_EQ (p.getSingScore().songFirst, -1.0);
    EXPECT_EQ (p.getSingScore().voicedTime, 0.0f);
    EXPECT_EQ (p.getSingScore().strictness, 2);
    EXPECT_EQ (p.getScoringClock(), 0.0f);
    p.runScoring();
    EXPECT_EQ (p.getSingScore().clock, 0.0f);

    // The skip also works across the ring's wrap.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 5000; ++i)
            p.getScoreRing().push ({ 62.0f, 62.0f, -20.0f, 0.001f });
        p.skipScoreBacklog();
        EXPECT_EQ (p.getScoreRing().fifo.getNumReady(), 0);
    }
}
