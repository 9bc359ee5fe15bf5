/*
 * Checks how a scoring session turns the scorer's events into shouts, captured moments and live
 * figures. A test pushes events into the processor's scorer and polls; the poll drains the queue
 * and answers with shouts and a flash text, while the session keeps the last shout, the combo and
 * the moment cards. Live results and invented demo events depend on the session's clock, which the
 * fixture replaces, so for them time passes only when a test adds to it.
 */
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "karaoke/ScoreSession.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "app/PluginProcessor.h"

using karaokescore::ScoreSession;
using Event = vocaldsp::SingScore::Event;

namespace
{
Event phrase (int grade, int streak)
{
    Event e;
    e.kind = 0;
    e.grade = grade;
    e.streak = streak;
    return e;
}

Event highNote (float pitch)
{
    Event e;
    e.kind = 1;
    e.pitch = pitch;
    return e;
}

// A session over its own processor with a clock the test moves.
struct Fixture
{
    Fixture()
    {
        // Demo mode is switched off so that it cannot add invented events to the ones a test
        // pushes.
        session.demo = false;
        session.clockMs = [this] { return now; };
    }

    // The default time of 65.9 s is what the moment cards show as 1:05, with the fraction cut off.
    ScoreSession::Poll pollWith (std::initializer_list<Event> events, bool enabled = true, double songTime = 65.9)
    {
        for (const auto& e : events)
            processor.getSingScore().pushEvent (e);
        return session.poll (enabled, "tinh_nghich", { "Lan", "Song" }, songTime);
    }

    CalvaneAudioProcessor processor;
    std::unique_ptr<KaraokeHost> host = makeKaraokeHost (processor);
    ScoreSession session { *host };
    double now = 10000.0;
};
}

// A phrase with a streak of 5, 10 or 15 becomes a combo with a card, whether its grade is 2 or 3.
// Streaks of 4 and 6 fall back to the shout for the grade, and a streak of 0 makes no combo
// although 5 divides it. A high note gets a card too.
TEST (ScoreSession, EventsBecomeShoutsLabelsAndMoments)
{
    // Labels and flashes are shown in the user's language: English keys plus a count.
    struct Case
    {
        Event event;
        const char* kind;
        const char* label;
        const char* count;
        int moment;   // card kind, -1 for none
        const char* flash;
    };
    const Case cases[] = {
        { highNote (72.0f), "high", "High note", "", 2, "Moment captured: high note" },
        { phrase (3, 5), "combo", "Combo", " x5", 1, "Moment captured: combo" },
        { phrase (2, 10), "combo", "Combo", " x10", 1, "Moment captured: combo" },
        { phrase (3, 15), "combo", "Combo", " x15", 1, "Moment captured: combo" },
        { phrase (3, 4), "perfect", "Perfect", "", -1, "" },
        { phrase (2, 6), "good", "Great", "", -1, "" },
        { phrase (1, 0), "ok", "Okay", "", -1, "" },
        { phrase (0, 0), "miss", "Missed", "", -1, "" },
        { phrase (7, 0), "perfect", "Missed", "", -1, "" },   // out-of-range grades: clamped kind, "Missed" label
        { phrase (-2, 0), "miss", "Missed", "", -1, "" },
    };
    for (const auto& c : cases)
    {
        Fixture f;
        const auto poll = f.pollWith ({ c.event });
        ASSERT_EQ (poll.shouts.size(), 1u) << c.label;
        EXPECT_EQ (poll.shouts[0].kind, c.kind);
        EXPECT_EQ (poll.shouts[0].label, TRANS (c.label) + c.count);
        EXPECT_TRUE (poll.shouts[0].text.isNotEmpty());
        EXPECT_EQ (f.session.lastText, poll.shouts[0].text);
        EXPECT_EQ (poll.flash, *c.flash == 0 ? juce::String() : TRANS (c.flash) + (c.moment == 1 ? c.count : ""));
        ASSERT_EQ (f.session.moments.size(), c.moment < 0 ? 0u : 1u) << c.label;
        if (c.moment >= 0)
        {
            const auto& card = f.session.moments[0];
            EXPECT_EQ ((int) card.kind, c.moment);
            EXPECT_EQ (card.time, "1:05");
            EXPECT_EQ (card.note, c.moment == 2 ? "C5" : "");
            EXPECT_EQ (card.combo, c.moment == 1 ? c.event.streak : 0);
            EXPECT_EQ (card.song, "Song");
            EXPECT_EQ (card.singer, "Lan");
            EXPECT_EQ (card.trail.size(), 140u);
            EXPECT_EQ (card.pitch, -1.0f);
            EXPECT_EQ (card.total, 0.0f);
        }
    }
}

TEST (ScoreSession, MomentsKeepTheSixNewestAndEmptyRemarksMakeNoShout)
{
    Fixture f;
    // Pitches 60 to 67 make eight cards; the first two are dropped, so 62 (D4) is the oldest left
    // and 67 (G4) the newest.
    for (int i = 0; i < 8; ++i)
        f.pollWith ({ highNote (60.0f + (float) i) });
    ASSERT_EQ (f.session.moments.size(), 6u);
    EXPECT_EQ (f.session.moments.front().note, "D4");
    EXPECT_EQ (f.session.moments.back().note, "G4");

    // Without any remark lines the moment is still captured and flashed.
    f.session.comments.banks.clear();
    const auto lastText = f.session.lastText;
    const auto poll = f.pollWith ({ phrase (3, 10) });
    EXPECT_TRUE (poll.shouts.empty());
    EXPECT_EQ (poll.flash, TRANS ("Moment captured: combo") + " x10");
    EXPECT_EQ (f.session.moments.back().kind, karaoke::ScoreCardData::comboMoment);
    EXPECT_EQ (f.session.lastText, lastText);
    EXPECT_EQ (f.session.combo, 10);
}

TEST (ScoreSession, ADisabledPollDrainsEventsForGood)
{
    Fixture f;
    // A disabled poll still empties the queue, so switching scoring on later does not replay old
    // events.
    const auto off = f.pollWith ({ phrase (3, 1), highNote (70.0f) }, false);
    EXPECT_TRUE (off.shouts.empty());
    EXPECT_TRUE (off.flash.isEmpty());
    EXPECT_TRUE (f.processor.getSingScore().events.empty());
    const auto on = f.pollWith ({});
    EXPECT_TRUE (on.shouts.empty());
    EXPECT_TRUE (f.session.moments.empty());

    // Several events in one poll: shouts in order, the later flash wins.
    const auto many = f.pollWith ({ phrase (3, 5), phrase (1, 0), highNote (69.0f) });
    ASSERT_EQ (many.shouts.size(), 3u);
    EXPECT_EQ (many.shouts[1].kind, "ok");
    EXPECT_EQ (many.flash, TRANS ("Moment captured: high note"));
}

TEST (ScoreSession, LiveEvaluatesAtMostEveryQuarterSecond)
{
    Fixture f;
    auto& scorer = f.processor.getSingScore();
    vocaldsp::SingScore::Note n;
    n.pitch = n.correctedPitch = 60.0f;
    n.duration = 0.5f;
    scorer.notes.push_back (n);
    EXPECT_EQ (f.session.live().notes, 1);
    scorer.notes.push_back (n);
    // 249 ms after the last evaluation the cached result with one note comes back; at exactly 250
    // ms the scorer is read again.
    f.now += 249.0;
    EXPECT_EQ (f.session.live().notes, 1);
    f.now += 1.0;
    EXPECT_EQ (f.session.live().notes, 2);

    f.session.songStarted();
    EXPECT_EQ (f.session.liveResult.notes, 0);
    EXPECT_EQ (f.session.liveResult.timing, -1.0f);
    EXPECT_EQ (f.session.liveResult.melody, -1.0f);
    // Back at 0, so the next live call evaluates at once instead of waiting out the 250 ms.
    EXPECT_EQ (f.session.lastLiveMs, 0.0);
}

TEST (ScoreSession, TrailCellsNeedHalfTheirEntriesVoiced)
{
    Fixture f;
    auto& p = f.processor;
    auto* tuning = p.parameters.getParameter (paramid::tuningOffset);
    // The setter takes a normalised value, so the offset of 20 is converted first; the trail then
    // comes out 0.2 semitones lower.
    tuning->setValueNotifyingHost (tuning->convertTo0to1 (20.0f));

    // Oldest first from the write position: entry k of the history holds a pattern where
    // every group of four has voiced entries as given.
    const int write = 100;
    p.tuneScopeWrite = write;
    // The history is a ring of 1024, so entry 924 wraps round to index 0: (100 + 924) % 1024.
    auto entry = [&p, write] (int k) -> float& { return p.tuneScope[(size_t) ((write + k) % 1024)][0]; };
    for (int k = 0; k < 1024; ++k)
    {
        const int group = k / 4, within = k % 4;
        const int voiced = group % 3 == 0 ? 2 : group % 3 == 1 ? 1 : 3;   // 2, 1, 3 of 4
        entry (k) = within < voiced ? 60.0f + (float) within : 0.0f;
    }
    // 256 cells over 1024 entries take four each, averaged over the voiced ones only. Cell 0 has
    // 60 and 61, mean 60.5, and less 0.2 gives 60.3; cell 2 has 60, 61 and 62 and gives 60.8. Cell
    // 255 repeats the pattern of cell 0, since 255 % 3 is 0.
    const auto cells = f.session.trail (256);
    ASSERT_EQ (cells.size(), 256u);
    EXPECT_NEAR (cells[0], 60.5f - 0.2f, 1e-4f);   // exactly half voiced: drawn
    EXPECT_EQ (cells[1], 0.0f);                     // one voiced entry fewer: silent
    EXPECT_NEAR (cells[2], 61.0f - 0.2f, 1e-4f);
    EXPECT_NEAR (cells[255], 60.5f - 0.2f, 1e-4f);

    // The count is clamped to 1 at the bottom and to one cell per history entry at the top.
    EXPECT_EQ (f.session.trail (0).size(), 1u);
    EXPECT_EQ (f.session.trail (5000).size(), 1024u);
}

TEST (ScoreSession, DemoModeNeedsExactlyOne)
{
    for (auto [value, on] : { std::pair { "1", true }, { "true", false }, { "1 ", false }, { " 1", false }, { "", false }, { "0", false } })
        EXPECT_EQ (ScoreSession::isDemoValue (value), on) << "'" << value << "'";
}

TEST (ScoreSession, DemoInventsEventsFiguresAndTrail)
{
    Fixture f;
    f.session.demo = true;
    const auto first = f.pollWith ({});
    EXPECT_TRUE (first.shouts.size() == 1 || ! f.session.moments.empty());
    // The test fixes only the range of the wait, 2.6 to 3.8 s, so the steps below read the due
    // time instead of assuming it.
    EXPECT_GE (f.session.nextDemoMs, f.now + 2600.0);
    EXPECT_LT (f.session.nextDemoMs, f.now + 3800.0);

    const double next = f.session.nextDemoMs;
    f.now = next - 1.0;
    EXPECT_TRUE (f.pollWith ({}).shouts.empty());
    // Neither an early poll nor a disabled one may move the due time; the next event comes once
    // the clock reaches it.
    EXPECT_FALSE (f.session.poll (false, "tinh_nghich", {}, 0.0).shouts.size() > 0);
    EXPECT_EQ (f.session.nextDemoMs, next);
    f.now = next;
    f.pollWith ({});
    EXPECT_GT (f.session.nextDemoMs, next);

    // Once a shout exists the live total swings between 78 and 90.
    f.session.lastText = "x";
    for (int i = 0; i < 20; ++i)
    {
        f.now += 1700.0;
        const auto live = f.session.live();
        EXPECT_GE (live.total, 78.0f);
        EXPECT_LE (live.total, 90.0f);
        EXPECT_GE (live.phrases, 1);
        EXPECT_EQ (live.grade, vocaldsp::SingScore::gradeForTotal (live.total));
    }

    // The invented trail: a scale figure around E4 with a gap every 3 s.
    int silent = 0;
    for (float v : f.session.trail (240))
    {
        // Exactly 0 marks a silent cell, so it is left out of the pitch range; fewer than 60 of
        // the 240 cells, a quarter, may be silent.
        silent += v == 0.0f ? 1 : 0;
        if (v != 0.0f)
        {
            EXPECT_GE (v, 63.8f);
            EXPECT_LE (v, 73.2f);
        }
    }
    EXPECT_GT (silent, 0);
    EXPECT_LT (silent, 60);
}

TEST (ScoreSession, ResultCardAndSongTimes)
{
    Fixture f;
    vocaldsp::SingScore::Result r;
    r.total = 80.0f;
    r.grade = 2;
    r.bestCombo = 7;
    r.pitch = 91.0f;
    r.stability = 85.0f;
    struct Case
    {
        float tuned;
        int gain;
    };
    // The gain is rounded with halves going to the even number and does not fall below 0: 82.5 -
    // 80 = 2.5 gives 2, 83.5 - 80 = 3.5 gives 4, and 77 - 80 = -3 gives 0.
    for (auto c : { Case { 80.4f, 0 }, Case { 80.6f, 1 }, Case { 82.5f, 2 }, Case { 83.5f, 4 }, Case { 77.0f, 0 } })
    {
        r.tunedTotal = c.tuned;
        const auto card = f.session.resultCard (r, "well sung", { "Lan", "Song" });
        EXPECT_EQ (card.gain, c.gain) << c.tuned;
        EXPECT_EQ (card.kind, karaoke::ScoreCardData::result);
        EXPECT_EQ (card.combo, 7);
        EXPECT_EQ (card.pitch, 91.0f);
        EXPECT_EQ (card.remark, "well sung");
        EXPECT_TRUE (card.time.isEmpty());
        EXPECT_EQ (card.date, juce::Time::getCurrentTime().formatted ("%d/%m/%Y"));
    }

    struct TimeCase
    {
        double seconds;
        const char* text;
    };
    // Minutes have no leading zero and seconds have two digits, cut rather than rounded. Negative
    // times and NaN both read 0:00; converting NaN to an integer is undefined in C++, so it has to
    // be caught before that.
    for (auto c : { TimeCase { 65.9, "1:05" }, TimeCase { -3.0, "0:00" }, TimeCase { 7.0, "0:07" }, TimeCase { 720.0, "12:00" },
                    TimeCase { std::nan (""), "0:00" } })
        EXPECT_EQ (ScoreSession::songTimeText (c.seconds), c.text) << c.seconds;
}
