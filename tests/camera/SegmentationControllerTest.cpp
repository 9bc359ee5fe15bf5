// The person segmentation controller on a clock the test moves: the tier search and its
// lowering at each boundary, quiet search in auto mode, failures, smoothing, the
// one-second statistics, the watchdog, destruction during a hung call, and no model.
#include <gtest/gtest.h>

#include "camera/linux/LinuxCaps.h"
#include "support/FakePersonSegmenter.h"

#include <chrono>
#include <thread>

namespace
{
using namespace zvcam;
using zorvatest::SegmenterScript;
using Step = SegmenterScript::Segment;
using Prepare = SegmenterScript::Prepare;

Step timed (double ms)
{
    Step s;
    s.ms = ms;
    return s;
}

template <typename Condition>
bool eventually (Condition&& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return condition();
}

struct SegControl : ::testing::Test
{
    std::shared_ptr<SegmenterScript> script = std::make_shared<SegmenterScript>();
    std::unique_ptr<SegmentationController> c;
    int offered = 0;

    void TearDown() override
    {
        script->release();
        c.reset();
    }

    void start (PersonQuality quality = PersonQuality::accurate)
    {
        c = zorvatest::makeScriptedController (script);
        c->start (quality);
    }

    // Offers frames one at a time, each once the worker has taken the one before.
    void feed (int n = 1, double captureMs = 0.0)
    {
        for (int i = 0; i < n; ++i)
        {
            c->offer ({ {}, captureMs });
            ASSERT_TRUE (script->waitForCalls (++offered)) << "the worker took no frame";
        }
    }

    // Lets the worker finish what it was given: the next call hangs until resumed, so
    // everything before it has been worked through.
    void settle (double ms = 10.0)
    {
        script->hold();
        Step hang = timed (ms);
        hang.hang = true;
        script->add (hang);
        feed();
    }

    bool reaches (SegState state, int tier)
    {
        return eventually ([&] { const auto s = c->stats(); return s.state == state && s.tier == (SegTier) tier; });
    }

    std::vector<int> prepared()
    {
        const std::lock_guard<std::mutex> lock (script->mutex);
        return script->prepared;
    }
};
}

TEST_F (SegControl, FindsTheStartingTier)
{
    struct Case
    {
        const char* what;
        std::set<int> tiers;
        PersonQuality quality;
        std::vector<Prepare> prepares;
        SegState state;
        int tier;
        std::vector<int> prepared;
        const char* note;
    };
    const Case cases[] = {
        { "no tier", {}, PersonQuality::accurate, {}, SegState::failed, 0, {}, "no usable quality" },
        { "fast, with only balanced and accurate", { 2, 3 }, PersonQuality::fast, {}, SegState::failed, 0, {}, "no usable quality" },
        { "accurate and balanced fail to load", { 1, 2, 3 }, PersonQuality::accurate, { { false, "a" }, { false, "b" } },
          SegState::measuring, 1, { 3, 2, 1 }, "" },
        { "every tier fails to load", { 1, 2, 3 }, PersonQuality::accurate, { { false, "a" }, { false, "b" }, { false, "no memory" } },
          SegState::failed, 0, { 3, 2, 1 }, "model failed to load: no memory" },
        { "fails without a text", { 1 }, PersonQuality::fast, { { false, "" } }, SegState::failed, 0, { 1 }, "model failed to load: " },
        { "balanced", { 1, 2, 3 }, PersonQuality::balanced, {}, SegState::measuring, 2, { 2 }, "" },
        { "auto starts at accurate", { 1, 2, 3 }, PersonQuality::automatic, {}, SegState::measuring, 3, { 3 }, "" },
        { "an unsupported start goes down", { 1, 2 }, PersonQuality::accurate, {}, SegState::measuring, 2, { 2 }, "" },
        { "an unsupported tier below is skipped", { 1, 3 }, PersonQuality::accurate, { { false, "x" } }, SegState::measuring, 1, { 3, 1 }, "" },
        // A model that throws when asked what it offers offers nothing (and the worker
        // does not take the program down with it).
        { "asking throws", { 1, 2, 3 }, PersonQuality::accurate, {}, SegState::failed, 0, {}, "no usable quality" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        script = std::make_shared<SegmenterScript>();
        script->tiers = k.tiers;
        script->supportsThrows = juce::String (k.what) == "asking throws";
        script->prepares.assign (k.prepares.begin(), k.prepares.end());
        start (k.quality);
        ASSERT_TRUE (reaches (k.state, k.tier));
        const auto s = c->stats();
        EXPECT_EQ (s.note, juce::String (k.note));
        EXPECT_EQ (s.events, s.state == SegState::failed ? 1 : 0);
        EXPECT_EQ (s.reason, s.state == SegState::failed ? SegReason::error : SegReason::none);
        EXPECT_EQ (prepared(), k.prepared);
        EXPECT_EQ (c->latestMask(), nullptr);
        c.reset();
    }
}

TEST_F (SegControl, StartsOnceAndNeverWithoutAModel)
{
    start();
    c->start (PersonQuality::fast);
    ASSERT_TRUE (reaches (SegState::measuring, 3));
    c->start (PersonQuality::fast);
    EXPECT_EQ (prepared(), std::vector<int> { 3 });

    // No model: unavailable from the start, and nothing ever runs.
    {
        SegmentationController none (nullptr);
        none.start (PersonQuality::automatic);
        none.offer ({});
        none.watchdog();
        EXPECT_EQ (none.stats().state, SegState::unavailable);
        EXPECT_EQ (none.latestMask(), nullptr);
    }
    // The capability notes follow whether the segmenter can run here.
    EXPECT_TRUE (linuxcaps::make ({ true, "CPU compositor, 4 threads", true, "Linux Test" }).personSegmentation);
    EXPECT_FALSE (linuxcaps::make ({ true, "CPU compositor, 4 threads", true, "Linux Test", "this processor lacks the instructions XNNPACK needs" })
                      .personSegmentation);
}

TEST_F (SegControl, ThreeSlowMasksInARowLowerTheTierBeforeAnyMedian)
{
    start();
    script->add (timed (200), 2);   // the first two masks of a tier are not timed
    script->add (timed (60));
    script->add (timed (60));
    script->add (timed (20));       // breaks the streak
    script->add (timed (60));
    script->add (timed (60));
    feed (7);
    settle (60.0);                  // the third in a row, once it returns
    EXPECT_EQ (c->stats().state, SegState::measuring);
    EXPECT_EQ (c->stats().events, 0);
    script->release();
    ASSERT_TRUE (reaches (SegState::measuring, 2));
    const auto s = c->stats();
    EXPECT_EQ (s.note, "too slow at accurate");
    EXPECT_EQ (s.reason, SegReason::lowered);
    EXPECT_EQ (s.events, 1);
    EXPECT_EQ (prepared(), (std::vector<int> { 3, 2 }));
    EXPECT_NE (c->latestMask(), nullptr);   // the last mask stays shown while the tier changes
}

TEST_F (SegControl, TheMedianOfEightDecidesTheTier)
{
    // Sorted, index 4 is the median: at the target the tier holds, above it it is lowered.
    for (const double median : { 26.0, 26.1 })
    {
        SCOPED_TRACE (median);
        script = std::make_shared<SegmenterScript>();
        offered = 0;
        start();
        script->add (timed (10), 2);
        for (double ms : { 30.0, 10.0, 10.0, median, 30.0, 10.0, 30.0, 10.0 })
            script->add (timed (ms));
        feed (10);
        if (median == 26.0)
        {
            ASSERT_TRUE (reaches (SegState::running, 3));
            EXPECT_EQ (c->stats().events, 0);
        }
        else
        {
            ASSERT_TRUE (reaches (SegState::measuring, 2));
            EXPECT_EQ (c->stats().note, "too slow at accurate");
        }
        script->release();
        c.reset();
    }
}

TEST_F (SegControl, TheSteadyAverageOfThirtyLowersTheTier)
{
    for (const double mean : { 33.8, 33.9 })
    {
        SCOPED_TRACE (mean);
        script = std::make_shared<SegmenterScript>();
        offered = 0;
        start (PersonQuality::balanced);
        script->add (timed (20), 10);
        feed (10);
        ASSERT_TRUE (reaches (SegState::running, 2));
        script->add (timed (mean), 30);
        feed (30);
        if (mean == 33.8)
        {
            settle();
            EXPECT_EQ (c->stats().state, SegState::running);
            EXPECT_EQ (c->stats().events, 0);
        }
        else
        {
            ASSERT_TRUE (reaches (SegState::measuring, 1));
            EXPECT_EQ (c->stats().note, "too slow at balanced");
            EXPECT_EQ (c->stats().events, 1);
        }
        script->release();
        c.reset();
    }
}

TEST_F (SegControl, TooSlowAtTheFastestTierGivesUp)
{
    start (PersonQuality::fast);
    script->add (timed (40), 10);   // the fastest tier's target is 50 ms
    feed (10);
    ASSERT_TRUE (reaches (SegState::running, 1));
    script->add (timed (50.5), 30);
    feed (30);
    ASSERT_TRUE (reaches (SegState::tooSlow, 0));
    const auto s = c->stats();
    EXPECT_EQ (s.note, "too slow on this computer even at the fastest quality");
    EXPECT_EQ (s.reason, SegReason::tooSlowAtFastest);
    EXPECT_EQ (s.events, 1);
    EXPECT_EQ (c->latestMask(), nullptr);
    c->offer ({});
    c.reset();   // the worker had ended: the frame was never taken
    EXPECT_EQ (script->segmentCalls, 40);
}

TEST_F (SegControl, AutoQualitySearchesQuietlyThenTells)
{
    // A slow computer: accurate and balanced are left without a note, fast settles.
    start (PersonQuality::automatic);
    script->add (timed (200), 5);
    feed (5);
    ASSERT_TRUE (reaches (SegState::measuring, 2));
    script->add (timed (200), 5);
    feed (5);
    ASSERT_TRUE (reaches (SegState::measuring, 1));
    script->add (timed (40), 10);
    feed (10);
    ASSERT_TRUE (reaches (SegState::running, 1));
    EXPECT_EQ (c->stats().events, 0);
    EXPECT_EQ (c->stats().note, "");
    EXPECT_EQ (prepared(), (std::vector<int> { 3, 2, 1 }));

    // Once settled, giving up is told.
    script->add (timed (60), 30);
    feed (30);
    ASSERT_TRUE (reaches (SegState::tooSlow, 0));
    EXPECT_EQ (c->stats().events, 1);
    c.reset();

    // A computer that settles at accurate and later slows down: that lowering is told.
    script = std::make_shared<SegmenterScript>();
    offered = 0;
    start (PersonQuality::automatic);
    script->add (timed (20), 10);
    feed (10);
    ASSERT_TRUE (reaches (SegState::running, 3));
    script->add (timed (40), 30);
    feed (30);
    ASSERT_TRUE (reaches (SegState::measuring, 2));
    EXPECT_EQ (c->stats().note, "too slow at accurate");
    EXPECT_EQ (c->stats().events, 1);
}

TEST_F (SegControl, ThreeFailedCallsInARowEndTheWorker)
{
    Step ok = timed (10);
    Step refused = timed (10);
    refused.result = false;
    Step refusedWithText = refused;
    refusedWithText.error = "Vision: empty mask";
    Step short1 = timed (10);
    short1.shortBy = 1;
    Step noWidth = timed (10);
    noWidth.width = 0;
    Step threw = timed (10);
    threw.throws = Step::Throw::standard;
    Step threwOther = timed (10);
    threwOther.throws = Step::Throw::other;

    struct Case
    {
        std::vector<Step> steps;
        const char* note;   // empty: still measuring
    };
    const Case cases[] = {
        { { refused, refused, ok, refused, refused }, "" },   // the count starts again after each mask
        { { short1, short1, short1 }, "the model returned no mask" },
        { { refused, noWidth, refused }, "the model returned no mask" },
        { { ok, refusedWithText, refusedWithText, refusedWithText }, "Vision: empty mask" },
        { { refused, refused, threw }, "exception: model crashed" },
        { { threwOther, threwOther, threwOther }, "unknown exception" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.note);
        script = std::make_shared<SegmenterScript>();
        offered = 0;
        start();
        for (const auto& s : k.steps)
            script->add (s);
        feed ((int) k.steps.size());
        if (juce::String (k.note).isEmpty())
        {
            settle();
            EXPECT_EQ (c->stats().state, SegState::measuring);
            ASSERT_NE (c->latestMask(), nullptr);
            EXPECT_EQ (c->latestMask()->seq, 1u);
        }
        else
        {
            ASSERT_TRUE (reaches (SegState::failed, 0));
            EXPECT_EQ (c->stats().note, juce::String (k.note));
            EXPECT_EQ (c->stats().reason, SegReason::error);
            EXPECT_EQ (c->stats().events, 1);
            EXPECT_EQ (c->latestMask(), nullptr);
        }
        script->release();
        c.reset();
    }
}

TEST_F (SegControl, MasksAreSmoothedAgainstThePreviousOneOfTheSameSize)
{
    start();
    struct Mask { int width, height; uint8_t value; uint8_t shown; };
    const Mask masks[] = {
        { 2, 2, 0, 0 },        // the first is published as it is
        { 2, 2, 255, 191 },    // 255 x 192 / 256 = 191.25
        { 3, 1, 255, 255 },    // another size: unsmoothed
        { 3, 1, 0, 154 },      // 255 - 101.6, truncated to 101
        { 3, 1, 155, 155 },    // a difference of one: one step
        { 3, 1, 157, 156 },    // 2 x 192 = 384 is past 255: 384 / 256 = 1
        { 3, 1, 153, 155 },    // -3 x 102 = -306 is past -255: -306 / 256 = -1
        { 3, 1, 155, 155 },    // equal: unchanged
    };
    uint64_t seq = 0;
    for (const auto& m : masks)
    {
        SCOPED_TRACE ((int) m.shown);
        Step s = timed (10);
        s.width = m.width;
        s.height = m.height;
        s.value = m.value;
        script->add (s);
        feed (1, 100.0 * (double) (seq + 1));
        ++seq;
        ASSERT_TRUE (eventually ([&] { auto l = c->latestMask(); return l != nullptr && l->seq == seq; }));
        const auto latest = c->latestMask();
        EXPECT_EQ (latest->width, m.width);
        EXPECT_EQ (latest->alpha, std::vector<uint8_t> ((size_t) (m.width * m.height), m.shown));
        EXPECT_EQ (latest->captureMs, 100.0 * (double) seq);
    }
}

TEST_F (SegControl, StatisticsCoverTheMasksOfTheLastSecond)
{
    start();
    ASSERT_TRUE (reaches (SegState::measuring, 3));
    EXPECT_EQ (c->stats().masksPerSecond, 0.0f);
    EXPECT_EQ (c->stats().avgMs, 0.0f);

    // The clock starts at 1000 and the prepare takes 5 ms: masks are published at 1015,
    // 1035 and 1065.
    for (double ms : { 10.0, 20.0, 30.0 })
        script->add (timed (ms));
    feed (3);
    ASSERT_TRUE (eventually ([&] { auto l = c->latestMask(); return l != nullptr && l->seq == 3; }));
    struct Look { double at; float count, avg, max; };
    for (const auto& look : { Look { 1065.0, 3, 20, 30 }, Look { 2015.0, 3, 20, 30 },   // exactly a second old still counts
                              Look { 2015.5, 2, 25, 30 }, Look { 3065.5, 0, 0, 0 } })
    {
        SCOPED_TRACE (look.at);
        script->clock->ms = look.at;
        const auto s = c->stats();
        EXPECT_EQ (s.masksPerSecond, look.count);
        EXPECT_FLOAT_EQ (s.avgMs, look.avg);
        EXPECT_FLOAT_EQ (s.maxMs, look.max);
    }
}

TEST_F (SegControl, TheWatchdogGivesUpOnACallPastItsLimit)
{
    start();
    script->add (timed (10));
    feed();
    ASSERT_TRUE (eventually ([&] { return c->latestMask() != nullptr; }));
    // The second call hangs; it began at 1015.
    script->hold();
    Step hang = timed (10);
    hang.hang = true;
    script->add (hang);
    feed();
    script->clock->advance (2000.0);
    c->watchdog();
    EXPECT_EQ (c->stats().state, SegState::measuring);   // exactly at the limit
    script->clock->advance (0.75);
    c->watchdog();
    auto s = c->stats();
    EXPECT_EQ (s.state, SegState::failed);
    EXPECT_EQ (s.tier, SegTier::accurate);               // kept
    EXPECT_EQ (s.reason, SegReason::stoppedAnswering);
    EXPECT_EQ (s.note, "Fake AI stopped answering (2000 ms)");
    EXPECT_EQ (s.events, 1);
    EXPECT_EQ (c->latestMask(), nullptr);
    c->watchdog();
    EXPECT_EQ (c->stats().events, 1);

    // The hung call returns at last: its mask is dropped and the record left alone.
    script->release();
    ASSERT_TRUE (script->waitFor ([&] { return script->segmentReturns == 2; }));
    c.reset();
    EXPECT_TRUE (script->waitFor ([&] { return script->destroyed; }));
}

TEST_F (SegControl, ThePrepareLimitIsTwentySeconds)
{
    script->hold();
    script->prepares.push_back ({ true, "", 5.0, true });
    start();
    ASSERT_TRUE (script->waitFor ([&] { return script->prepared.size() == 1; }));
    script->clock->advance (20000.0);
    c->watchdog();
    EXPECT_EQ (c->stats().state, SegState::preparing);
    script->clock->advance (1.0);
    c->watchdog();
    EXPECT_EQ (c->stats().state, SegState::failed);
    EXPECT_EQ (c->stats().note, "Fake AI stopped answering (20001 ms)");
    script->release();
}

TEST_F (SegControl, ANewerFrameReplacesAnUnreadOne)
{
    script->hold();
    script->prepares.push_back ({ true, "", 5.0, true });
    start();
    ASSERT_TRUE (script->waitFor ([&] { return script->prepared.size() == 1; }));
    c->offer ({ {}, 1.0 });
    c->offer ({ {}, 2.0 });
    script->release();
    ASSERT_TRUE (eventually ([&] { return c->latestMask() != nullptr; }));
    EXPECT_EQ (c->latestMask()->captureMs, 2.0);
    EXPECT_EQ (script->segmentCalls, 1);
}

TEST_F (SegControl, DestroyingAControllerWhoseModelHangsReturns)
{
    start();
    script->hold();
    Step hang;
    hang.hang = true;
    script->add (hang);
    feed();

    // The destructor waits a quarter of a second for the worker, then leaves it; the
    // worker keeps the model (and its record) alive until its call returns.
    const auto before = std::chrono::steady_clock::now();
    c.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (5));
    EXPECT_FALSE (script->destroyed);
    script->release();
    EXPECT_TRUE (script->waitFor ([&] { return script->destroyed; }));
}
