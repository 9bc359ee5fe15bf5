// The live page's picture cache: its bounds on pictures and bytes, least recently asked
// for out first, and a file read again once its size or time has changed.
#include "support/TestHome.h"
#include "live/PictureCache.h"
#include "live/ThumbQueue.h"
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace
{
using zvlive::PictureCache;

struct PictureCacheTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    int changes = 0;
    std::mutex readsLock;
    std::map<juce::String, int> reads;   // per file name, counted on the queue's thread
    // After what its jobs use, so it ends before them.
    zvlive::ThumbQueue queue { "Live thumbs" };
    std::unique_ptr<PictureCache> cache;

    void make (PictureCache::Limits limits)
    {
        cache = std::make_unique<PictureCache> (queue, [this] { ++changes; }, limits);
    }

    juce::File file (const juce::String& name)
    {
        const auto f = scratch.folder.getChildFile (name);
        if (! f.existsAsFile())
        {
            EXPECT_TRUE (f.replaceWithText (name));
            // A whole second, which a file's time can be set back to exactly.
            EXPECT_TRUE (f.setLastModificationTime (juce::Time ((juce::Time::currentTimeMillis() / 1000 - 60) * 1000)));
        }
        return f;
    }

    int readsOf (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (readsLock);
        return reads[name];
    }

    // The decoder: a picture of the given size whose width grows by one at each read of
    // the file, so a test tells a new read from a kept picture.
    PictureCache::Decode decoder (const juce::File& f, int width, int height)
    {
        return [this, name = f.getFileName(), width, height] (const std::function<bool()>&) {
            int n = 0;
            {
                const std::lock_guard<std::mutex> guard (readsLock);
                n = ++reads[name];
            }
            return juce::Image (juce::Image::ARGB, width + n - 1, height, true);
        };
    }

    PictureCache::Picture ask (const juce::File& f, int width = 10, int height = 10)
    {
        return cache->get (f.getFileName(), f, decoder (f, width, height));
    }

    // Asks until the picture is there (the first answer is the placeholder).
    juce::Image read (const juce::File& f, int width = 10, int height = 10)
    {
        PictureCache::Picture got;
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { got = ask (f, width, height); return got.picture.isValid(); }, 20000))
            << f.getFileName();
        return got.picture;
    }
};
}

TEST_F (PictureCacheTest, KeepsAtMostItsNumberOfPicturesTheLeastRecentlyAskedForGoingFirst)
{
    make ({ 3, juce::int64 (1) << 30 });
    const auto a = file ("a"), b = file ("b"), c = file ("c"), d = file ("d");
    EXPECT_FALSE (ask (a).picture.isValid()) << "the placeholder first";
    EXPECT_FALSE (ask (a).failed);
    read (a);
    read (b);
    read (c);
    EXPECT_TRUE (ask (a).picture.isValid()) << "a is now the most recently asked for";
    read (d);
    EXPECT_EQ (cache->count(), 3);
    EXPECT_EQ (changes, 4);

    EXPECT_FALSE (ask (b).picture.isValid()) << "b was the least recently asked for";
    read (b);
    EXPECT_EQ (readsOf ("b"), 2);
    EXPECT_TRUE (ask (a).picture.isValid()) << "c went for b, a stayed";
    EXPECT_TRUE (ask (d).picture.isValid());
    EXPECT_FALSE (ask (c).picture.isValid());
    EXPECT_EQ (readsOf ("a"), 1);
    EXPECT_EQ (readsOf ("d"), 1);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! cache->anyPending(); }, 20000));
}

TEST_F (PictureCacheTest, KeepsAtMostItsBytesAndTheNewestPictureEvenWhenItAloneIsMore)
{
    const juce::int64 tenByTen = 10 * 10 * 4;
    make ({ 100, 3 * tenByTen });
    const auto a = file ("a"), b = file ("b"), c = file ("c"), d = file ("d"), big = file ("big");
    for (const auto& f : { a, b, c })
        read (f);
    EXPECT_EQ (cache->bytes(), 3 * tenByTen);
    read (d);
    EXPECT_EQ (cache->count(), 3);
    EXPECT_EQ (cache->bytes(), 3 * tenByTen);
    EXPECT_TRUE (ask (b).picture.isValid());
    EXPECT_FALSE (ask (a).picture.isValid()) << "the oldest went";

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! cache->anyPending(); }, 20000));
    read (big, 40, 40);
    EXPECT_EQ (cache->count(), 1);
    EXPECT_EQ (cache->bytes(), 40 * 40 * 4);
    EXPECT_TRUE (ask (big, 40, 40).picture.isValid()) << "kept, not read again and again";
    EXPECT_EQ (readsOf ("big"), 1);
}

TEST_F (PictureCacheTest, AFileWhoseSizeOrTimeChangedIsReadAgain)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> change;
    };
    const std::vector<Case> cases {
        { "longer, same time", [] (const juce::File& f) {
              const auto time = f.getLastModificationTime();
              ASSERT_TRUE (f.appendText ("more"));
              ASSERT_TRUE (f.setLastModificationTime (time));
          } },
        { "same bytes, later time", [] (const juce::File& f) {
              ASSERT_TRUE (f.setLastModificationTime (f.getLastModificationTime() + juce::RelativeTime::seconds (5)));
          } },
    };
    make ({});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = file (c.name);
        EXPECT_EQ (read (f).getWidth(), 10);
        EXPECT_EQ (ask (f).picture.getWidth(), 10) << "unchanged: kept";
        EXPECT_EQ (readsOf (c.name), 1);

        c.change (f);
        EXPECT_FALSE (ask (f).picture.isValid()) << "the old picture is no longer shown";
        EXPECT_EQ (read (f).getWidth(), 11) << "read again";
        EXPECT_EQ (readsOf (c.name), 2);
    }
    EXPECT_EQ (cache->count(), 2) << "one entry a file";
}
