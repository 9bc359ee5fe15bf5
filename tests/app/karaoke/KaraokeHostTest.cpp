// The application's karaoke host answers from, and writes to, the processor members the
// karaoke area used directly before: a host call that reached the wrong member (or only
// one of a pair) would go unseen by the window tests, which read the processor back.
#include <gtest/gtest.h>
#include "karaoke/KaraokeHost.h"
#include "app/hosts/KaraokeHost.h"
#include "app/PluginProcessor.h"

TEST (KaraokeHost, ReadsTheProcessorsLockFreeState)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);

    // The music level is the larger of the two meters, whichever side it is on.
    struct Level { float left, right, level; };
    for (const auto& c : { Level { 0.3f, 0.1f, 0.3f }, Level { 0.05f, 0.4f, 0.4f }, Level { 0.0f, 0.0f, 0.0f } })
    {
        p.musicMeterLeft = c.left;
        p.musicMeterRight = c.right;
        EXPECT_EQ (host->musicLevel(), c.level) << c.left << " " << c.right;
    }

    p.getKeyStatus().state = 2;
    p.getKeyStatus().key = 9;
    p.getKeyStatus().scale = 6;
    p.getKeyStatus().confidence = 0.75f;
    const auto key = host->detectedKey();
    EXPECT_EQ (key.state, 2);
    EXPECT_EQ (key.key, 9);
    EXPECT_EQ (key.scale, 6);
    EXPECT_EQ (key.confidence, 0.75f);

    p.getKeyAdvice().shown = true;
    p.getKeyAdvice().shift = -3;
    EXPECT_TRUE (host->advice().shown);
    EXPECT_EQ (host->advice().shift, -3);

    for (const bool on : { true, false })
    {
        p.musicMuted = on;
        p.transposeAvailable = ! on;
        EXPECT_EQ (host->musicMuted(), on);
        EXPECT_EQ (host->transposeAvailable(), ! on);
    }
}

TEST (KaraokeHost, WritesWhatTheKaraokeWindowTellsTheProcessor)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);

    host->setWindowFeedsMusic (true);
    EXPECT_TRUE (p.karaokeWindow.load());
    EXPECT_TRUE (host->windowFeedsMusic());
    host->setPageTapMethod (2);
    EXPECT_EQ (p.getPageTapMethod(), 2);
    host->setPagePacketMaxGapMs (41.5f);
    EXPECT_EQ (p.getPagePacketMaxGapMs(), 41.5f);
    EXPECT_EQ (host->pagePacketMaxGapMs(), 41.5f);

    // The song clock: a position at a time, then invalid without touching the position.
    host->setSongClock (83.5, 12345.0);
    EXPECT_TRUE (p.getSongClock().valid);
    EXPECT_EQ (p.getSongClock().seconds, 83.5);
    EXPECT_EQ (p.getSongClock().atMs, 12345.0);
    host->clearSongClock();
    EXPECT_FALSE (p.getSongClock().valid);
    EXPECT_EQ (p.getSongClock().seconds, 83.5);

    host->setScoringHold (true);
    host->setWindowScoring (true);
    EXPECT_TRUE (p.isScoringHeld());
    EXPECT_TRUE (p.isWindowScoring());
    EXPECT_TRUE (host->windowScoring());

    host->setAdviceSong ("abc", { 55.0f, 70.0f }, 4);
    EXPECT_EQ (p.getKaraokeSong().id, "abc");
    EXPECT_EQ (host->adviceSongId(), "abc");
    EXPECT_EQ (p.getKaraokeSong().melody.low, 55.0f);
    EXPECT_EQ (p.getKaraokeSong().melody.high, 70.0f);
    EXPECT_EQ (p.getKaraokeSong().key, 4);
}

TEST (KaraokeHost, PitchHistoryStartsAtTheWritePosition)
{
    CalvaneAudioProcessor p;
    const auto host = makeKaraokeHost (p);
    for (int i = 0; i < CalvaneAudioProcessor::tuneScopeSize; ++i)
        p.tuneScope[(size_t) i] = { (float) i, -1.0f, -2.0f };   // only the first column is the sung pitch

    // Any write count, negative or past the end, starts the history at its slot.
    for (const int write : { 0, 1000, 1024 + 7, -3 })
    {
        p.tuneScopeWrite = write;
        const int start = ((write % 1024) + 1024) % 1024;
        std::array<float, KaraokeHost::pitchHistorySize> history {};
        host->pitchHistory (history);
        EXPECT_EQ (history.front(), (float) start) << write;
        EXPECT_EQ (history.back(), (float) ((start + 1023) % 1024)) << write;
        EXPECT_EQ (history[5], (float) ((start + 5) % 1024)) << write;
    }
}
