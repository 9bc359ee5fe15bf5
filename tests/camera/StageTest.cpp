// The stage's building blocks: layouts, venues and shots, the director's moves and
// clamps, the beat clock's taps and music detection, and the audience's rules.
#include <gtest/gtest.h>

#include "camera/Stage.h"

#include <cmath>
#include <tuple>

namespace
{
using namespace zvcam;
using namespace zvcam::stage;

Director directorWithShots (Orientation o = Orientation::portrait)
{
    Director d;
    d.shots = defaultShots (o);
    return d;
}
}

TEST (StageLayout, SeatsVenuesAndShots)
{
    const auto& portrait = layout (Orientation::portrait);
    ASSERT_EQ (portrait.seats.size(), 12u);
    EXPECT_EQ (portrait.backCount, 7);
    EXPECT_STREQ (portrait.seats[3].id, "B4");
    EXPECT_FLOAT_EQ (portrait.seats[3].x, 0.5f);
    const float backX[] = { -0.06f, 0.1266667f, 0.3133333f, 0.5f, 0.6866667f, 0.8733333f, 1.06f };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_NEAR (portrait.seats[(size_t) i].x, backX[i], 1e-6);
        EXPECT_EQ (portrait.seats[(size_t) i].y, 0.8f);
        EXPECT_EQ (portrait.seats[(size_t) i].scale, 0.8f);
        EXPECT_EQ (portrait.seats[(size_t) i].row, 0);
    }
    EXPECT_STREQ (portrait.seats[7].id, "A1");
    EXPECT_NEAR (portrait.seats[7].x, -0.04f, 1e-6);
    EXPECT_NEAR (portrait.seats[11].x, 1.04f, 1e-6);
    EXPECT_EQ (portrait.seats[11].y, 0.93f);
    EXPECT_EQ (portrait.seats[11].row, 1);

    const auto& landscape = layout (Orientation::landscape);
    EXPECT_EQ (landscape.seats.size(), 19u);
    EXPECT_EQ (landscape.backCount, 11);
    EXPECT_STREQ (landscape.seats[10].id, "B11");
    EXPECT_STREQ (landscape.seats[18].id, "A8");
    EXPECT_EQ (landscape.crowdRect[0], -0.04f);
    EXPECT_EQ (&layout (Orientation::landscape), &landscape);   // built once

    EXPECT_EQ (juce::String (presetFor ("tea").id), "tea");
    EXPECT_EQ (presetFor ("fest").palette[0], 0x01030cu);
    EXPECT_EQ (&presetFor ("stage.tea"), &presets().front());   // not an id: the first venue

    const auto shots = defaultShots (Orientation::landscape);
    ASSERT_EQ (shots.size(), 5u);
    EXPECT_EQ (shots[1].id, "led");
    EXPECT_FLOAT_EQ (shots[1].center.y, 0.33f);
    EXPECT_FLOAT_EQ (defaultShots (Orientation::portrait)[3].center.x, 0.4f);
    EXPECT_FLOAT_EQ (shots[3].roll, -1.7f);
    EXPECT_EQ (Director::shotName ("crowd"), "Over the audience");
    EXPECT_EQ (Director::shotName ("balcony"), "balcony");
}

TEST (StageDirector, TweensAreClampedToTheZoomCentreAndRollLimits)
{
    struct Case { Pose target; float maxZoom, zoomLimit; Pose expected; };
    const Case cases[] = {
        { { 0.8f, { 0.5f, 0.5f }, 0.0f }, 1.5f, 1.5f, { 1.0f, { 0.5f, 0.5f }, 0.0f } },
        { { 3.0f, { 0.5f, 0.5f }, 0.0f }, 1.2f, 1.5f, { 1.2f, { 0.5f, 0.5f }, 0.0f } },
        { { 1.4f, { 0.5f, 0.5f }, 0.0f }, 1.5f, 1.2f, { 1.2f, { 0.5f, 0.5f }, 0.0f } },
        { { 1.0f, { 0.9f, 0.1f }, 0.2f }, 1.5f, 1.5f, { 1.0f, { 0.62f, 0.38f }, 0.06f } },
        // At zoom 1.25 the margin is 0.5 - 0.4 + 0.12 = 0.22.
        { { 1.25f, { 0.0f, 1.0f }, -0.3f }, 1.5f, 1.5f, { 1.25f, { 0.28f, 0.72f }, -0.06f } },
    };
    for (const auto& c : cases)
    {
        Director d = directorWithShots();
        d.maxZoom = c.maxZoom;
        d.zoomLimit = c.zoomLimit;
        d.pose.punch = 0.7f;
        d.tweenTo (c.target, 0.0, 1.0, "x", 2);
        EXPECT_FLOAT_EQ (d.pose.zoom, c.expected.zoom);
        EXPECT_NEAR (d.pose.center.x, c.expected.center.x, 1e-6);
        EXPECT_NEAR (d.pose.center.y, c.expected.center.y, 1e-6);
        EXPECT_FLOAT_EQ (d.pose.roll, c.expected.roll);
        EXPECT_EQ (d.pose.punch, 0.7f);   // moves never change the punch
        EXPECT_EQ (d.shotLabel, "Over the audience");
    }

    // A tween eases in and out: half way in time is half way in pose.
    Director d = directorWithShots();
    d.mode = DirectorMode::manual;
    d.tweenTo ({ 1.4f, { 0.5f, 0.4f }, 0.0f }, 2.0, 10.0, "Push in", 1);
    d.update (11.0);
    EXPECT_NEAR (d.pose.zoom, 1.2f, 1e-6);
    EXPECT_NEAR (d.pose.center.y, 0.45f, 1e-6);
    d.update (12.0);
    EXPECT_FALSE (d.tweening);
    EXPECT_EQ (d.label, "");
    EXPECT_EQ (d.shotIndex, 1);
    EXPECT_EQ (d.shotLabel, "Close on the LED");
    EXPECT_FLOAT_EQ (d.shownZoom, 1.4f);
}

TEST (StageDirector, MovesByHandAndTheirTargets)
{
    // Cuts: a move by hand holds the automatic camera for 8 s; every cut cancels a return.
    Director d = directorWithShots();
    d.returnAt = 20.0;
    d.holdUntil = 3.0;
    d.cut (2, 10.0, false);
    EXPECT_EQ (d.returnAt, -1.0);
    EXPECT_EQ (d.holdUntil, 3.0);
    EXPECT_FLOAT_EQ (d.pose.zoom, 1.2f);
    d.cut (7, 10.0, true);                          // no such shot: the neutral pose
    EXPECT_EQ (d.holdUntil, 18.0);
    EXPECT_EQ (d.pose.zoom, 1.0f);
    EXPECT_EQ (d.shotLabel, "");

    // From shot 0 the cut move picks shots 1, 4, 3, 2 as the moves are counted.
    for (const auto& [count, shot] : { std::pair { 0, 1 }, std::pair { 1, 4 }, std::pair { 2, 3 }, std::pair { 3, 2 } })
    {
        d.shotIndex = 0;
        d.moveCount = count;
        d.run (Move::cut, 1.0, false);
        EXPECT_EQ (d.shotIndex, shot);
        EXPECT_EQ (d.label, "Cut");
        EXPECT_FALSE (d.tweening);
    }

    struct Case { const char* what; float fromX; Move move; std::vector<StageShot> shots; float x, y, zoom; double duration; const char* label; int shot; };
    const auto shots = defaultShots (Orientation::portrait);
    const std::vector<StageShot> noLed { { "wide", 1.0f, { 0.5f, 0.5f }, 0 }, { "close", 1.3f, { 0.5f, 0.45f }, 0 } };
    const Case cases[] = {
        { "pan from the middle", 0.5f, Move::pan, shots, 0.61f, 0.45f, 1.16f, 5.0, "Pan", -1 },
        { "pan from the right", 0.6f, Move::pan, shots, 0.39f, 0.45f, 1.16f, 5.0, "Pan", -1 },
        { "push in", 0.5f, Move::pushIn, shots, 0.5f, 0.37f, 1.34f, 3.2, "Push in", 1 },
        { "push in without a LED shot", 0.5f, Move::pushIn, noLed, 0.5f, 0.45f, 1.3f, 3.2, "Push in", 1 },
        { "pull out", 0.5f, Move::pullOut, shots, 0.5f, 0.5f, 1.0f, 3.2, "Pull out", 0 },
        { "push in without shots", 0.5f, Move::pushIn, {}, 0.5f, 0.5f, 1.0f, 3.2, "Push in", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Director m;
        m.shots = c.shots;
        m.pose.center.x = c.fromX;
        m.returnAt = 30.0;
        m.run (c.move, 10.0, true);
        EXPECT_TRUE (m.tweening);
        EXPECT_NEAR (m.to.center.x, c.x, 1e-6);
        EXPECT_NEAR (m.to.center.y, c.y, 1e-6);
        EXPECT_FLOAT_EQ (m.to.zoom, c.zoom);
        EXPECT_EQ (m.tweenDuration, c.duration);
        EXPECT_EQ (m.label, c.label);
        EXPECT_EQ (m.shotIndex, c.shot);
        EXPECT_EQ (m.holdUntil, 18.0);
        EXPECT_EQ (m.returnAt, -1.0);
    }

    Director empty;
    empty.run (Move::cut, 1.0, false);
    EXPECT_EQ (empty.moveCount, 0);
    empty.run (Move::punch, 1.0, false);
    EXPECT_EQ (empty.pose.punch, 1.0f);
    empty.update (1.0);
    empty.update (1.1);
    EXPECT_NEAR (empty.pose.punch, 0.65f, 1e-5);   // 3.5 a second
}

TEST (StageDirector, FollowsGiftsAndReturns)
{
    // Still mode, or following off: nothing moves.
    for (const bool still : { true, false })
    {
        Director d = directorWithShots();
        d.mode = still ? DirectorMode::still : DirectorMode::manual;
        d.followEvents = still;
        d.follow ({ 0.2f, 0.93f }, true, 5.0);
        EXPECT_FALSE (d.tweening);
        EXPECT_EQ (d.holdUntil, -1.0);
    }

    Director d = directorWithShots();
    d.mode = DirectorMode::manual;
    d.follow ({ 0.2f, 0.93f }, true, 5.0);
    EXPECT_TRUE (d.tweening);
    EXPECT_FLOAT_EQ (d.to.zoom, 1.32f);
    EXPECT_FLOAT_EQ (d.to.center.x, 0.38f);
    EXPECT_FLOAT_EQ (d.to.center.y, 0.74f);
    EXPECT_EQ (d.tweenDuration, 1.4);
    EXPECT_EQ (d.holdUntil, 10.0);
    EXPECT_NEAR (d.returnAt, 9.6, 1e-9);
    d.update (5.0);
    d.update (6.5);
    EXPECT_FALSE (d.tweening);
    EXPECT_EQ (d.label, "Follows the event");   // stays until the next move
    d.update (9.6);
    EXPECT_TRUE (d.tweening);
    EXPECT_EQ (d.label, "Pull out");
    EXPECT_EQ (d.tweenDuration, 2.5);
    EXPECT_EQ (d.returnAt, -1.0);

    Director small = directorWithShots();
    small.mode = DirectorMode::beat;
    small.maxZoom = 1.1f;
    small.follow ({ 0.9f, 0.8f }, false, 5.0);
    EXPECT_FLOAT_EQ (small.to.zoom, 1.1f);
    EXPECT_FLOAT_EQ (small.to.center.x, 0.6f);
    EXPECT_EQ (small.holdUntil, 9.0);
    EXPECT_EQ (small.returnAt, -1.0);
}

TEST (StageDirector, AutomaticAndBeatModes)
{
    // Auto: the first due time only schedules the next move, 7 to 11 s later.
    Director first = directorWithShots();
    first.mode = DirectorMode::automatic;
    first.update (1.0);
    EXPECT_FALSE (first.tweening);
    EXPECT_EQ (first.moveCount, 1);
    EXPECT_GE (first.nextAutoAt, 8.0);
    EXPECT_LE (first.nextAutoAt, 12.0);

    // Without a previous choice, move counts 0 to 3 give push in, pan, cut, pull out.
    const char* labels[] = { "Push in", "Pan", "Cut", "Pull out" };
    for (int k = 0; k < 4; ++k)
    {
        Director d = directorWithShots();
        d.mode = DirectorMode::automatic;
        d.moveCount = k;
        d.nextAutoAt = 0.5;
        d.update (1.0);
        EXPECT_EQ (d.label, labels[k]) << k;
        EXPECT_EQ (d.holdUntil, -1.0);   // not by hand
    }

    // On the beat, bars per move 1: beat 3 to 4 punches (with beat lights) and pushes in.
    Director d = directorWithShots();
    d.mode = DirectorMode::beat;
    d.barsPerMove = 1;
    d.onBeat (3, true, 1.5);
    EXPECT_EQ (d.pose.punch, 0.0f);
    d.onBeat (4, true, 2.0);
    EXPECT_EQ (d.pose.punch, 0.35f);
    EXPECT_EQ (d.label, "Push in");
    EXPECT_EQ (d.moveCount, 1);

    // Two bars per move: beat 4 only punches, beat 8 moves; a hold or a tween skips it.
    for (const auto& [holdUntil, tweening, moves] : { std::tuple { -1.0, false, 1 }, std::tuple { 9.0, false, 0 }, std::tuple { -1.0, true, 0 } })
    {
        Director b = directorWithShots();
        b.mode = DirectorMode::beat;
        b.barsPerMove = 2;
        b.onBeat (3, false, 1.5);
        b.onBeat (4, false, 2.0);
        EXPECT_EQ (b.moveCount, 0);
        EXPECT_EQ (b.pose.punch, 0.0f);   // no beat lights
        b.holdUntil = holdUntil;
        b.tweening = tweening;
        b.onBeat (8, false, 4.0);
        EXPECT_EQ (b.moveCount, moves);
    }

    // Other modes ignore the beat; so does a beat that goes back.
    Director manual = directorWithShots();
    manual.mode = DirectorMode::manual;
    manual.onBeat (3, true, 1.5);
    manual.onBeat (4, true, 2.0);
    EXPECT_EQ (manual.pose.punch, 0.0f);
    d.onBeat (0, true, 3.0);
    EXPECT_EQ (d.moveCount, 1);
}

TEST (StageDirector, StillModeReturnsToTheFirstShotAfterTheHold)
{
    Director d = directorWithShots();
    d.cut (1, 10.0, true);
    d.update (17.0);
    EXPECT_FALSE (d.tweening);       // held until 18
    d.update (18.5);
    EXPECT_TRUE (d.tweening);
    EXPECT_EQ (d.tweenDuration, 1.5);
    EXPECT_EQ (d.shotIndex, 0);
    d.update (20.5);
    EXPECT_EQ (d.pose.zoom, 1.0f);
    d.update (21.0);
    EXPECT_FALSE (d.tweening);       // neutral: stays
}

TEST (StageBeatClock, Taps)
{
    BeatClock c;
    c.tap (10.0);
    c.tap (10.5);
    EXPECT_FLOAT_EQ (c.bpm, 120.0f);
    EXPECT_EQ (c.anchor, 10.5);
    c.tap (10.6);                    // three taps 0.3 s apart on average
    EXPECT_NEAR (c.bpm, 200.0f, 1e-3);
    c.tap (10.65);                   // 277 a minute: the tempo's limit
    EXPECT_FLOAT_EQ (c.bpm, 220.0f);
    c.tap (10.7);                    // 0.175 s apart: too fast to count, the anchor still moves
    c.tap (10.75);
    c.tap (10.8);
    EXPECT_EQ (c.taps.size(), 5u);
    EXPECT_FLOAT_EQ (c.bpm, 220.0f);
    EXPECT_EQ (c.anchor, 10.8);

    BeatClock slow;
    slow.tap (0.0);
    slow.tap (1.9);
    EXPECT_FLOAT_EQ (slow.bpm, 40.0f);
    slow.tap (4.0);                  // a pause of more than 2 s starts a new series
    EXPECT_EQ (slow.taps.size(), 1u);
    EXPECT_EQ (slow.anchor, 1.9);

    BeatClock quick;
    quick.tap (0.0);
    quick.tap (0.1);
    EXPECT_FLOAT_EQ (quick.bpm, 96.0f);
    EXPECT_EQ (quick.anchor, 0.1);
}

TEST (StageBeatClock, LocksOnAPulsingLevelAndLetsGo)
{
    // A level pulse every 15 frames (0.5 s) at 30 frames a second.
    BeatClock c;
    int lastPulse = -1;
    int f = 0;
    for (; f < 157; ++f)
    {
        const bool pulse = f % 15 == 0;
        if (pulse)
            lastPulse = f;
        c.feedLevel ((f + 0.5) / 30.0, pulse ? 0.5f : 0.05f);
    }
    // The first analysis with 150 entries has run.
    ASSERT_TRUE (c.locked);
    EXPECT_NEAR (c.musicBpm, 120.0f, 0.1f);
    EXPECT_NEAR (c.anchor, lastPulse / 30.0, 1e-9);
    EXPECT_FLOAT_EQ (c.tempo(), c.musicBpm);
    c.useMusic = false;
    EXPECT_FLOAT_EQ (c.tempo(), 96.0f);
    c.useMusic = true;

    // Steady sound with no rise (and no analysis meanwhile): after 4 s the lock is let go.
    const double lastRise = c.lastRise;
    c.nextAnalysis = 1e9;
    for (; (f + 0.5) / 30.0 - lastRise <= 4.0; ++f)
    {
        c.feedLevel ((f + 0.5) / 30.0, 0.05f);
        EXPECT_TRUE (c.locked) << f;
    }
    c.feedLevel ((f + 0.5) / 30.0, 0.05f);
    EXPECT_FALSE (c.locked);
    ++f;

    // More than 2 s between calls restarts the history.
    const double t = (f + 0.5) / 30.0;
    EXPECT_GT (c.onsets.size(), 100u);
    c.feedLevel (t + 2.1, 0.05f);
    EXPECT_EQ (c.onsets.size(), 1u);
    EXPECT_EQ (c.historyStart, t + 2.1);

    // Frames skipped add zeros; a frame already seen keeps the larger onset.
    BeatClock g;
    g.feedLevel (0.01, 0.125f);
    g.feedLevel (0.11, 0.375f);      // frame 3: two skipped
    EXPECT_EQ (std::vector<float> (g.onsets.begin(), g.onsets.end()), (std::vector<float> { 0.125f, 0.0f, 0.0f, 0.25f }));
    g.feedLevel (0.12, 0.25f);       // still frame 3
    EXPECT_EQ (g.onsets.back(), 0.25f);
    g.feedLevel (0.05, 0.9f);        // older than the history: unchanged
    EXPECT_EQ (g.onsets.size(), 4u);
    EXPECT_EQ (g.lastFrame, 3);
}

TEST (StageAudience, OccupancyGuestsAndBursts)
{
    Audience a;
    a.configure (Orientation::portrait, 0.0f);
    ASSERT_EQ (a.people.size(), 12u);
    EXPECT_EQ (a.frontStart, 7);
    for (const auto& p : a.people)
        EXPECT_FALSE (p.occupied);
    a.configure (Orientation::portrait, 1.0f);
    for (size_t i = 0; i < a.people.size(); ++i)
    {
        const auto& p = a.people[i];
        EXPECT_TRUE (p.occupied);
        EXPECT_EQ (p.seed, (int) i);
        EXPECT_EQ (p.seatedAt, -99.0);
        EXPECT_EQ (p.x, a.seats[i].x);
        EXPECT_GE (p.reactThreshold, 0.3f);
        EXPECT_LT (p.reactThreshold, 0.75f);
    }

    // The same occupancy fills the same seats; a change below 0.0001 changes nothing.
    a.configure (Orientation::portrait, 0.5f);
    const auto half = a.people;
    a.people[0].phase = 99.0f;
    a.configure (Orientation::portrait, 0.50005f);
    EXPECT_EQ (a.people[0].phase, 99.0f);
    a.configure (Orientation::portrait, 0.6f);
    a.configure (Orientation::portrait, 0.5f);
    for (size_t i = 0; i < half.size(); ++i)
        EXPECT_EQ (a.people[i].occupied, half[i].occupied);

    // A seat gift: the free seat nearest the middle; the guest walks in from the nearer side.
    a.configure (Orientation::portrait, 0.0f);
    const auto r = a.apply (StageAction::seat, "Lan", 5.0, WhenFull::rotate);
    EXPECT_EQ (r.action, StageAction::seat);
    EXPECT_EQ (r.seat, 3);                       // B4, at 0.5
    EXPECT_FALSE (r.cheered);
    const auto& guest = a.people[3];
    EXPECT_TRUE (guest.occupied && guest.guest && guest.hasStick);
    EXPECT_EQ (guest.name, "Lan");
    EXPECT_EQ (guest.seed, 21);
    EXPECT_EQ (guest.seatedAt, 5.0);
    EXPECT_EQ (guest.x, a.seats[3].x < 0.5f ? -0.12f : 1.12f);
    EXPECT_EQ (a.excitement, 1.0f);
    EXPECT_EQ (a.apply (StageAction::seat, "Mai", 6.0, WhenFull::rotate).seat, 9);   // A3, also at 0.5

    // Seated guests keep their seats whatever the occupancy.
    a.configure (Orientation::portrait, 1.0f);
    a.configure (Orientation::portrait, 0.0f);
    EXPECT_EQ (a.people[3].name, "Lan");
    EXPECT_TRUE (a.people[3].occupied);

    // A full hall: rotate evicts the built-in person of the smallest index among the central
    // seats first, then the earliest guest; cheer makes it a cheer.
    Audience full;
    full.configure (Orientation::portrait, 1.0f);
    EXPECT_EQ (full.apply (StageAction::seat, "1", 1.0, WhenFull::rotate).seat, 1);
    EXPECT_EQ (full.apply (StageAction::seat, "2", 2.0, WhenFull::rotate).seat, 2);
    for (double t = 3.0; t < 9.0; t += 1.0)
        full.apply (StageAction::seat, "n", t, WhenFull::rotate);   // seats 3, 4, 5, 8, 9, 10
    EXPECT_EQ (full.apply (StageAction::seat, "late", 10.0, WhenFull::rotate).seat, 1);   // the earliest guest
    const auto cheered = full.apply (StageAction::seat, "x", 11.0, WhenFull::cheer);
    EXPECT_EQ (cheered.action, StageAction::cheer);
    EXPECT_EQ (cheered.seat, -1);
    EXPECT_TRUE (cheered.cheered);

    // A VIP: the front row only, never the outer seats; the rest of the row stands.
    Audience hall;
    hall.configure (Orientation::portrait, 1.0f);
    const auto vip = hall.apply (StageAction::vip, "Boss", 20.0, WhenFull::rotate);
    EXPECT_EQ (vip.seat, 8);                     // A2 (x 0.23): the first of the central front seats
    EXPECT_TRUE (hall.people[8].vip);
    for (int i = 7; i < 12; ++i)
        if (i != 8)
        {
            EXPECT_GE (hall.people[(size_t) i].standUntil, 22.5) << i;
            EXPECT_LE (hall.people[(size_t) i].standUntil, 24.0) << i;
        }
    EXPECT_EQ (hall.people[0].standUntil, -1.0);
    for (int i = 0; i < 6; ++i)
    {
        const auto next = hall.apply (StageAction::vip, "v", 21.0 + i, WhenFull::rotate);
        EXPECT_NE (next.seat, 7);
        EXPECT_NE (next.seat, 11);
    }
    EXPECT_TRUE (hall.apply (StageAction::vip, "v", 30.0, WhenFull::rotate).cheered);   // VIPs are never evicted

    // Bursts: at most four, the oldest dropped.
    Audience b;
    for (int i = 0; i < 5; ++i)
        b.apply (i % 2 == 0 ? StageAction::cheer : StageAction::confetti, {}, (double) i, WhenFull::rotate);
    ASSERT_EQ (b.bursts.size(), 4u);
    EXPECT_EQ (b.bursts.front().t, 1.0);
    EXPECT_EQ (b.bursts.front().kind, 1);
    EXPECT_EQ (b.bursts.back().kind, 2);
    for (const auto& burst : b.bursts)
        EXPECT_TRUE (burst.seed >= 0.0f && burst.seed < 100.0f);
    // With no seats a seat gift is a cheer.
    EXPECT_TRUE (b.apply (StageAction::seat, "n", 6.0, WhenFull::rotate).cheered);
}
