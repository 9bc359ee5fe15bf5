// The block driver: chunking, the load figure and the ten-second load histogram.
#include "RealtimeFixture.h"

#include "core/AudioHealthMeter.h"

using namespace rtest;

namespace
{
// Records `count` blocks of the given load, `spacing` seconds apart from `start`;
// returns the time after the last one.
double recordBlocks (AudioHealthMeter& meter, double start, int count, float load, double spacing = 0.01)
{
    for (int i = 0; i < count; ++i)
        meter.record (start + i * spacing, load, 0.005);
    return start + count * spacing;
}
}

TEST (AudioHealthMeter, LoadsFallIntoHalfPercentBuckets)
{
    struct Case { float load; int bucket; };
    for (auto c : { Case { 0.5f, 1 }, Case { 0.49f, 0 }, Case { 0.0f, 0 }, Case { 10.2f, 20 },
                    Case { 199.4f, 398 }, Case { 199.5f, 399 }, Case { 250.0f, 399 } })
    {
        AudioHealthMeter meter;
        meter.record (100.0, c.load, 0.00533);
        const auto& w = meter.windows[(size_t) meter.current.load()];
        EXPECT_EQ (w.buckets[(size_t) c.bucket].load(), 1) << c.load;
        EXPECT_EQ (w.blocks.load(), 1);
        // The true value survives in the extremes even beyond the top bucket.
        EXPECT_FLOAT_EQ (w.maxLoad.load(), c.load);
        EXPECT_FLOAT_EQ (w.minLoad.load(), c.load);
        EXPECT_NEAR (meter.deadlineMs.load(), 5.33f, 1.0e-4f);
    }
}

TEST (AudioHealthMeter, NinetyNinthPercentileFollowsTheCount)
{
    // 1000 blocks at 10 % and some at 80 %. With 10 the 1000th block (the ceiling of
    // 1010 x 0.99) is a 10 % one; with 20 the 1010th is an 80 % one, whose bucket
    // top (80.5) is limited to the largest load.
    struct Case { int high; float p99; };
    for (auto c : { Case { 10, 10.5f }, Case { 20, 80.0f }, Case { 0, 10.0f } })
    {
        AudioHealthMeter meter;
        double t = recordBlocks (meter, 50.0, 1000, 10.0f, 0.005);
        t = recordBlocks (meter, t, c.high, 80.0f, 0.005);
        const auto s = meter.read (t);
        EXPECT_EQ (s.blocks, 1000 + c.high);
        EXPECT_FLOAT_EQ (s.loadP99Pct, c.p99) << c.high;
        EXPECT_FLOAT_EQ (s.loadMinPct, 10.0f);
        EXPECT_FLOAT_EQ (s.loadMaxPct, c.high > 0 ? 80.0f : 10.0f);
    }
}

TEST (AudioHealthMeter, WindowsAgeOutAfterTenSeconds)
{
    AudioHealthMeter meter;
    // Twelve seconds of blocks, 100 per second.
    const double end = recordBlocks (meter, 1000.0, 1200, 20.0f);
    const double lastStart = meter.windows[(size_t) meter.current.load()].startSeconds.load();

    // Just under a second after processing stopped, the nine windows that opened
    // less than ten seconds before still count.
    const auto later = meter.read (end + 0.995);
    EXPECT_NEAR (later.blocks, 900, 1);
    EXPECT_GT (later.windowSeconds, 9.0);
    EXPECT_LT (later.windowSeconds, 10.0);

    // Ten seconds after the last window opened, nothing counts any more.
    const auto gone = meter.read (lastStart + 10.0);
    EXPECT_EQ (gone.blocks, 0);
    EXPECT_EQ (gone.loadP99Pct, 0.0f);
    EXPECT_EQ (gone.windowSeconds, 0.0);
}

TEST (AudioHealthMeter, ClockSteppingBackOpensANewWindowAndOverloadsAreCounted)
{
    AudioHealthMeter meter;
    meter.overloadsTotal.store (3);
    meter.overloadsWatched.store (true);
    meter.record (500.0, 5.0f, 0.01);
    const int first = meter.current.load();

    meter.overloadsTotal.store (5);
    meter.record (499.0, 5.0f, 0.01);   // earlier than the window's start
    EXPECT_NE (meter.current.load(), first);
    EXPECT_EQ (meter.windows[(size_t) meter.current.load()].overloadsAtStart.load(), 5);

    meter.overloadsTotal.store (9);
    const auto s = meter.read (500.5);
    EXPECT_EQ (s.blocks, 2);
    EXPECT_EQ (s.overloadsTotal, 9);
    EXPECT_EQ (s.overloadsInWindow, 4);   // since the earliest window (opened at 499 with 5)
    EXPECT_TRUE (s.overloadsWatched);

    // Nothing recorded: only the copied fields are set.
    AudioHealthMeter empty;
    empty.overloadsTotal.store (2);
    const auto e = empty.read (10.0);
    EXPECT_EQ (e.blocks, 0);
    EXPECT_EQ (e.overloadsTotal, 2);
    EXPECT_EQ (e.overloadsInWindow, 0);
}

TEST (AudioHealthMeter, LoadFigureSettlesAtOneAndAHalfTimesTheLoadPlusSix)
{
    struct Case { float load; float settles; };
    for (auto c : { Case { 0.0f, 6.0f }, Case { 50.0f, 81.0f }, Case { 100.0f, 99.0f }, Case { 1.0f, 7.5f } })
    {
        float figure = 8.0f;
        for (int i = 0; i < 400; ++i)
            figure = CalvaneAudioProcessor::nextCpuLoadFigure (figure, c.load);
        EXPECT_NEAR (figure, c.settles, 1.0e-3f) << c.load;
    }
    // One step moves a tenth of the way.
    EXPECT_FLOAT_EQ (CalvaneAudioProcessor::nextCpuLoadFigure (8.0f, 0.0f), 0.9f * 8.0f + 0.1f * 6.0f);
}

//==============================================================================
using BlockDriver = RealtimeFixture;

TEST_F (BlockDriver, BlocksAreCutIntoChunksOfAtMost4096)
{
    prepare();
    struct Case { int n; std::vector<int> chunks; };
    for (const auto& c : { Case { 4096, { 4096 } }, Case { 4097, { 4096, 1 } }, Case { 10000, { 4096, 4096, 1808 } },
                           Case { 1, { 1 } }, Case { 8192, { 4096, 4096 } } })
    {
        takeScores();
        block (c.n, sine (220.0, 0.2f));
        // Every chunk leaves exactly one score entry with its own duration.
        const auto scores = takeScores();
        ASSERT_EQ (scores.size(), c.chunks.size()) << c.n;
        for (size_t i = 0; i < scores.size(); ++i)
            EXPECT_FLOAT_EQ (scores[i].seconds, (float) (c.chunks[i] / 48000.0)) << c.n;
    }
}

TEST_F (BlockDriver, EmptyBlocksOnlyCount)
{
    prepare();
    block (256, sine (220.0, 0.2f));
    const int counted = p->blockCounter.load();
    const float figure = p->getCpuLoadFigure();
    const int current = p->getAudioHealthMeter().current.load();
    const int blocks = p->getAudioHealthMeter().windows[(size_t) current].blocks.load();
    takeScores();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    EXPECT_EQ (p->blockCounter.load(), counted + 1);
    EXPECT_EQ (p->getCpuLoadFigure(), figure);
    EXPECT_EQ (p->getAudioHealthMeter().current.load(), current);
    EXPECT_EQ (p->getAudioHealthMeter().windows[(size_t) current].blocks.load(), blocks);
    EXPECT_TRUE (takeScores().empty());

    // A real block moves the figure and is counted by the meter.
    block (256, sine (220.0, 0.2f));
    EXPECT_NE (p->getCpuLoadFigure(), figure);
    EXPECT_NEAR (p->getAudioHealthMeter().deadlineMs.load(), 256.0f / 48.0f, 1.0e-3f);
}

TEST_F (BlockDriver, BlocksBeforeThePreparationAreSilent)
{
    auto b = block (512, sine (220.0, 0.5f));
    EXPECT_EQ (b.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (b.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_EQ (p->blockCounter.load(), 1);

    prepare();
    run (0.5, 512, sine (220.0, 0.5f));
    EXPECT_GT (block (512, sine (220.0, 0.5f)).getMagnitude (0, 0, 512), 0.01f);
}
