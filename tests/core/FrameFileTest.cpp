// A long sound kept on disk: frames written in any order from several threads read back
// where they were put, a read past what was written fails, the file is hidden beside the
// one it was made for, counts as a leftover there, and goes with its object.
#include <gtest/gtest.h>
#include "core/FrameFile.h"
#include "core/Leftovers.h"
#include "support/TestHome.h"

#include <atomic>
#include <thread>
#include <vector>

TEST (FrameFile, FramesWrittenFromSeveralThreadsReadBackWhereTheyWerePut)
{
    zorvatest::ScratchFolder scratch;
    const auto beside = scratch.folder.getChildFile ("sub").getChildFile ("Vocal (edited).harmony");
    juce::File made;
    {
        FrameFile frames (beside, 2);
        ASSERT_TRUE (frames.opened());
        made = frames.file();
        EXPECT_TRUE (made.existsAsFile());
        EXPECT_EQ (made.getParentDirectory(), beside.getParentDirectory());
        EXPECT_TRUE (made.getFileName().startsWithChar ('.'));
        EXPECT_TRUE (leftovers::isTemporaryName (made.getFileName()));

        // Four threads write interleaved pieces of 70,000 frames (more than one of the
        // file's internal pieces), the last piece first.
        constexpr int piece = 70000, pieces = 8;
        const auto value = [] (int channel, juce::int64 frame) { return (float) (frame * 2 + channel) * 0.25f; };
        std::vector<std::thread> writers;
        std::atomic<int> failed { 0 };
        for (int t = 0; t < 4; ++t)
            writers.emplace_back ([&, t]
            {
                for (int p = pieces - 1 - t; p >= 0; p -= 4)
                {
                    std::vector<float> l (piece), r (piece);
                    for (int k = 0; k < piece; ++k)
                    {
                        l[(size_t) k] = value (0, (juce::int64) p * piece + k);
                        r[(size_t) k] = value (1, (juce::int64) p * piece + k);
                    }
                    const float* channels[] = { l.data(), r.data() };
                    failed += frames.write ((juce::int64) p * piece, channels, piece) ? 0 : 1;
                }
            });
        for (auto& w : writers)
            w.join();
        EXPECT_EQ (failed.load(), 0);
        EXPECT_EQ (made.getSize(), (juce::int64) piece * pieces * 2 * (juce::int64) sizeof (float));

        std::vector<float> l (1000), r (1000);
        float* channels[] = { l.data(), r.data() };
        for (const juce::int64 at : { (juce::int64) 0, (juce::int64) piece - 500, (juce::int64) piece * pieces - 1000 })
        {
            ASSERT_TRUE (frames.read (at, channels, 1000)) << at;
            for (int k = 0; k < 1000; ++k)
            {
                ASSERT_EQ (l[(size_t) k], value (0, at + k)) << at + k;
                ASSERT_EQ (r[(size_t) k], value (1, at + k)) << at + k;
            }
        }
        EXPECT_FALSE (frames.read ((juce::int64) piece * pieces - 10, channels, 20));
    }
    EXPECT_FALSE (made.exists());
}

TEST (FrameFile, AFolderThatCannotBeMadeGivesNoFile)
{
    zorvatest::ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile ("Exports");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));
    FrameFile frames (blocker.getChildFile ("out.sound"), 2);
    EXPECT_FALSE (frames.opened());
    const float zero = 0.0f;
    const float* channels[] = { &zero, &zero };
    EXPECT_FALSE (frames.write (0, channels, 1));
}
