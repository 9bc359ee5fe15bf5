// The preview player with render driven by the test, standing in for the audio thread.
#include "TakeFixtures.h"
#include "support/TestHome.h"
#include "takes/TakePlayer.h"
#include "takes/TakeStems.h"

#include <atomic>
#include <thread>

using namespace taketest;

namespace
{
// Loads small generated wave files into a TakePlayer and checks the buffers that render() fills,
// using signals whose samples reveal the level or the file position they came from. Most tests
// call render() on the test thread; the last two call it on a second thread while the test thread
// plays, pauses and seeks, and they pass results back through atomics. The order is prepare, load,
// then play and render. Tests that check sound call waitForReadAhead() beforehand, because the
// file is read in the background and a render that overtakes the reader has no audio to deliver.
constexpr double rate = 48000.0;

// Waits (generously) until the reader thread has read `samples` ahead.
bool waitForReadAhead (const TakePlayer& player, int samples)
{
    for (int i = 0; i < 10000; ++i)
    {
        // Polls about once a millisecond for at least 10 s. With no source loaded it runs the full
        // time and returns false, so callers wrap it in ASSERT_TRUE and stop before checking
        // samples that were not ready.
        if (player.currentSource() != nullptr && player.currentSource()->bufferedAhead() >= samples)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

struct PlayerTest : ::testing::Test
{
    // Must stay the first member: the two files below build their paths from scratch.folder in
    // their initialisers, and reverse destruction ends the player before the folder object.
    zorvatest::ScratchFolder scratch;
    TakePlayer player;
    // One second whose sample i is i / 48000 (left) and its negative (right).
    juce::File ramp = scratch.folder.getChildFile ("ramp.wav");
    // A constant 0.5, so a rendered sample divided by 0.5 is the gain that was applied.
    juce::File level = scratch.folder.getChildFile ("level.wav");

    void SetUp() override
    {
        // A sample names its own frame: frame 24000 holds 0.5 on the left and -0.5 on the right,
        // which also exposes swapped channels. A failed ASSERT here makes GoogleTest skip the test
        // body.
        ASSERT_TRUE (writeWav (ramp, rate, 2, 48000, [] (int ch, long long i) { return (ch == 0 ? 1.0f : -1.0f) * (float) i / 48000.0f; }));
        ASSERT_TRUE (writeWav (level, rate, 2, 48000, [] (int, long long) { return 0.5f; }));
    }
};
} // namespace

TEST_F (PlayerTest, PrepareAndNothingToRender)
{
    // 7.0 is a marker no test file contains; finding it afterwards proves that a render returning
    // false left the buffers alone.
    std::vector<float> l (64, 7.0f), r (64, 7.0f);
    EXPECT_FALSE (player.render (l.data(), r.data(), 64, true)) << "before prepare";
    // A rate of 0 falls back to 48000 and a block size of 16 is raised to 32.
    player.prepare (0.0, 16);
    EXPECT_EQ (player.getSampleRate(), 48000.0);
    EXPECT_EQ (player.getBlockSize(), 32);
    EXPECT_FALSE (player.render (l.data(), r.data(), 64, true)) << "nothing loaded";
    EXPECT_EQ (l[0], 7.0f);
    EXPECT_EQ (r[63], 7.0f);
    player.play();
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (PlayerTest, VolumeMovesLinearlyOver30Milliseconds)
{
    player.prepare (rate, 256);
    ASSERT_TRUE (player.load (level));
    EXPECT_EQ (player.loadedPath, level.getFullPathName());
    EXPECT_EQ (player.mixedLines, 0);
    player.play();
    ASSERT_TRUE (waitForReadAhead (player, 8192));
    std::vector<float> l (2048), r (2048);
    ASSERT_TRUE (player.render (l.data(), r.data(), 256, true));
    EXPECT_EQ (l[0], 0.5f) << "a file plays unchanged";
    player.volumeDb.store (-40.0f);
    ASSERT_TRUE (player.render (l.data(), r.data(), 2048, true));
    // -40 dB is a gain of 0.01 and 30 ms is 1440 samples at 48 kHz. Sample i has already taken i +
    // 1 steps, so sample 719 has gain 1 - 0.99 * 720 / 1440 = 0.505 and reads 0.2525; sample 1439
    // is the first at the full 0.01, giving 0.005.
    const float step = (0.01f - 1.0f) / 1440.0f;
    for (int i : { 0, 719, 1438 })
        EXPECT_NEAR (l[(size_t) i], 0.5f * (1.0f + step * (float) (i + 1)), 1e-4f) << i;
    EXPECT_NEAR (l[1439], 0.005f, 1e-6f);
    EXPECT_NEAR (l[2047], 0.005f, 1e-6f);
    EXPECT_EQ (r[2047], l[2047]);
}

TEST_F (PlayerTest, PlayNearTheEndAndPositions)
{
    player.prepare (rate, 256);
    ASSERT_TRUE (player.load (ramp));
    EXPECT_DOUBLE_EQ (player.getLengthSeconds(), 1.0);

    // Positions outside the file are clamped to its ends: -3 becomes 0 and 99 becomes the length,
    // 1.0.
    player.setPosition (-3.0);
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    player.setPosition (99.0);
    EXPECT_EQ (player.getPositionSeconds(), 1.0);

    player.setPosition (1.0 - 0.005);
    player.play();
    EXPECT_EQ (player.getPositionSeconds(), 0.0) << "0.005 s before the end starts again";
    player.pause();

    player.setPosition (1.0 - 0.02);
    player.play();
    // 0.98 s is frame 47040, but the trip through seconds may land one frame off. The checks below
    // therefore use the frame the player reports, not 47040.
    const auto from = (long long) std::llround (player.getPositionSeconds() * rate);
    EXPECT_NEAR ((double) from, 47040.0, 1.0);
    ASSERT_TRUE (waitForReadAhead (player, 1024));
    std::vector<float> l (2048, 7.0f), r (2048, 7.0f);
    ASSERT_TRUE (player.render (l.data(), r.data(), 2048, true));
    EXPECT_NEAR (l[0], (float) from / 48000.0f, 1e-6f);
    EXPECT_NEAR (r[10], -(float) (from + 10) / 48000.0f, 1e-6f);
    // About 960 frames are left, so the 2048-frame render crosses the end. Five frames past it the
    // buffer must hold 0, not the 7.0 marker: the rest of the block is cleared, not skipped.
    EXPECT_EQ (l[(size_t) (48000 - from) + 5], 0.0f);
    EXPECT_FALSE (player.isPlaying()) << "the end stops the preview";
    EXPECT_EQ (player.getPositionSeconds(), 1.0);
    EXPECT_FALSE (player.render (l.data(), r.data(), 256, true));
}

TEST_F (PlayerTest, InaudibleAdvancesSilently)
{
    player.prepare (rate, 256);
    ASSERT_TRUE (player.load (ramp));
    player.play();
    ASSERT_TRUE (waitForReadAhead (player, 4096));
    std::vector<float> l (1000, 7.0f), r (1000, 7.0f);
    // With the last argument false nothing is written and the result is false, yet the position
    // moves on by 1000 frames. The audible render that follows must start at frame 1000, as if the
    // skipped part had been heard.
    EXPECT_FALSE (player.render (l.data(), r.data(), 1000, false));
    EXPECT_EQ (l[0], 7.0f);
    EXPECT_EQ (r[999], 7.0f);
    EXPECT_EQ (player.getPositionSeconds(), 1000.0 / rate);
    EXPECT_TRUE (player.isPlaying());
    ASSERT_TRUE (player.render (l.data(), r.data(), 10, true));
    EXPECT_NEAR (l[0], 1000.0f / 48000.0f, 1e-6f);
}

TEST_F (PlayerTest, AnUndecodableBackingLeavesThePlayerEmpty)
{
    player.prepare (rate, 256);
    // A good file is loaded first so that the failed loadTake() below has something to clear; the
    // old source must not stay playable.
    ASSERT_TRUE (player.load (ramp));
    const auto take = scratch.folder.getChildFile ("Take 2026-01-01 10-00-00");
    ASSERT_TRUE (writeWav (take.getChildFile ("Vocal (processed).wav"), rate, 2, 4800, silentWave()));
    writeText (take.getChildFile ("Backing.wav"), "RIFF but not a wave file at all");
    EXPECT_FALSE (player.loadTake (TakeStems::find (take)));
    EXPECT_TRUE (player.loadedPath.isEmpty());
    EXPECT_EQ (player.currentSource(), nullptr);
    std::vector<float> l (64, 7.0f), r (64, 7.0f);
    player.play();
    EXPECT_FALSE (player.render (l.data(), r.data(), 64, true));

    // Once the backing can be decoded, the same folder loads: two lines are mixed, and loadedPath
    // is the take's folder instead of a single file.
    ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), rate, 2, 4800, silentWave()));
    EXPECT_TRUE (player.loadTake (TakeStems::find (take)));
    EXPECT_EQ (player.mixedLines, 2);
    EXPECT_EQ (player.loadedPath, take.getFullPathName());
}

TEST_F (PlayerTest, PauseWaitsForTheAudioThreadAndPlaysAtAnotherRate)
{
    // The file is at 48000 Hz and the player at 44100, so the blocks pass through rate conversion.
    player.prepare (44100.0, 256);
    ASSERT_TRUE (player.load (level));
    player.play();
    ASSERT_TRUE (waitForReadAhead (player, 8192));

    std::atomic<bool> quit { false }, paused { false }, soundedAfterPause { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> middle { 0.0f };
    // Until join() use EXPECT, not ASSERT: an ASSERT returns from the test, and destroying a
    // std::thread that is still joinable calls std::terminate.
    std::thread audio ([&]
    {
        std::vector<float> l (256), r (256);
        while (! quit.load())
        {
            // Read before render(), since a block already under way when pause() was called may
            // sound legitimately. If the flag is set here, pause() has returned and this block
            // must be silent.
            const bool wasPaused = paused.load();
            if (player.render (l.data(), r.data(), 256, true))
            {
                if (wasPaused)
                    soundedAfterPause.store (true);
                middle.store (l[128]);
            }
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });
    for (int i = 0; i < 10000 && blocks.load() < 20; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    player.pause();
    paused.store (true);
    const int seen = blocks.load();
    for (int i = 0; i < 10000 && blocks.load() < seen + 20; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    quit.store (true);
    audio.join();
    EXPECT_FALSE (soundedAfterPause.load());
    EXPECT_NEAR (middle.load(), 0.5f, 1e-3f) << "rate conversion keeps the level";
    EXPECT_GT (player.getPositionSeconds(), 0.0);
    EXPECT_LT (player.getPositionSeconds(), 1.0);
}

// The message thread plays, pauses at once and seeks, over and over, while another
// thread runs the audio callback without pause. Each seek taken while paused must be
// where the next play starts, and every sounding block must be one unbroken stretch
// of the file: a seek taken on the message thread while a block still read the source
// would lose the seek, skip or replay audio, or leave the ring stuck.
TEST_F (PlayerTest, PlayPauseAndSeekAgainstARunningAudioThread)
{
    // Ten seconds whose sample i holds (i + 1) / 2^20 exactly, on both channels.
    constexpr double step = 1.0 / 1048576.0;
    // Counting from 1 keeps 0 free to mean silence. The largest value, 480000 / 2^20, is about
    // 0.46, and a float holds these steps without rounding.
    const auto counting = scratch.folder.getChildFile ("counting.wav");
    ASSERT_TRUE (writeWav (counting, rate, 2, 480000, [] (int, long long i) { return (float) ((double) (i + 1) * step); }));
    player.prepare (rate, 256);
    ASSERT_TRUE (player.load (counting));
    ASSERT_TRUE (waitForReadAhead (player, 8192));

    std::atomic<bool> quit { false };
    // Where each stretch of sound began, in order (a read-ahead that falls behind ends
    // a stretch too); `starts` publishes how many are written.
    std::vector<long long> startLog (1 << 16, -1);
    std::atomic<int> starts { 0 }, broken { 0 };
    std::thread audio ([&]
    {
        std::vector<float> l (256), r (256);
        long long next = -1;   // the index that continues the last sounding block
        while (! quit.load (std::memory_order_relaxed))
        {
            // Cleared on each pass because render() can return false without touching the buffers,
            // which would leave the last block's samples to be taken for new sound.
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            const bool sounded = player.render (l.data(), r.data(), 256, true) && l[0] != 0.0f;
            if (! sounded)
            {
                next = -1;
                continue;
            }
            // Turns a sample back into its frame: frame 1000 holds 1001 / 2^20, dividing by step
            // gives 1001, and 1 is taken off.
            const auto first = std::llround (l[0] / step) - 1;
            int n = 0;
            for (; n < 256 && l[(size_t) n] != 0.0f; ++n)
                if (std::llround (l[(size_t) n] / step) - 1 != first + n || r[(size_t) n] != l[(size_t) n])
                {
                    broken.fetch_add (1);
                    break;
                }
            for (int j = n; j < 256; ++j)
                if (l[(size_t) j] != 0.0f)
                {
                    broken.fetch_add (1);   // sound after the silence of a read-ahead not caught up
                    break;
                }
            if (next < 0)
            {
                const int count = starts.load (std::memory_order_relaxed);
                if (count < (int) startLog.size())
                {
                    // The entry is written before the count is released. The test thread acquires
                    // the count before it reads the entry, so it can't see a slot that is still
                    // being filled. The log has its full size from the start and is not moved by
                    // growth.
                    startLog[(size_t) count] = first;
                    starts.store (count + 1, std::memory_order_release);
                }
            }
            else if (first != next)
                broken.fetch_add (1);
            // Counts just the frames that sounded: a block from frame 1000 with 200 sounding
            // frames must be followed by 1200, unless a silent block comes between and resets next
            // to -1.
            next = first + n;
        }
    });

    int missed = 0, misplaced = 0;
    // A round that stays silent costs at least 1 s of waiting, so the loop gives up after five bad
    // rounds instead of running all 1500.
    for (int k = 0; k < 1500 && missed + misplaced < 5; ++k)
    {
        player.play();
        player.pause();
        // Spreads the seeks over the file: 1000, 8919, 16838 and so on, wrapping at 300000. The
        // highest possible target, 300999, leaves more than 3.7 s of audio, so the end of the file
        // stays out of play.
        const long long wanted = 1000 + (k * 7919LL) % 300000;
        // The extra half frame aims at the middle of the wanted frame, so rounding in the division
        // can't tip the seek into the frame before.
        player.setPosition (((double) wanted + 0.5) / rate);
        const int before = starts.load();
        player.play();
        bool started = false;
        for (int i = 0; i < 4000 && ! started; ++i)
        {
            started = starts.load (std::memory_order_acquire) > before;
            if (! started)
                std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
        if (! started)
            ++missed;
        else if (startLog[(size_t) before] != wanted)
        {
            ++misplaced;
            ADD_FAILURE() << "round " << k << " started at " << startLog[(size_t) before] << ", not " << wanted;
        }
        player.pause();
    }
    quit.store (true);
    audio.join();
    EXPECT_EQ (missed, 0) << "plays after a seek that never sounded";
    EXPECT_EQ (misplaced, 0) << "plays that did not start where the seek put them";
    EXPECT_EQ (broken.load(), 0) << "sounding blocks that were not one unbroken stretch";
}
