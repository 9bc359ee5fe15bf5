/*
 * Runs ThumbCache against a local HTTP server that answers with good, missing, broken, stalled or
 * oversized pictures. A get returns what is cached and otherwise starts a download, whose result
 * arrives while waitFor pumps messages and lands in images or failures. The remaining checks cover
 * which image is dropped when the cache is full and how quickly a cache goes away with a download
 * still open. Servers are declared before the caches that hold references to them, so they outlive
 * them.
 */
#include "../../karaoke/KaraokePanelFixture.h"
#include "support/LocalHttpServer.h"
#include "support/MediaFixtures.h"

using karaoketest::waitFor;

namespace
{
juce::MemoryBlock pngBytes()
{
    // The 32 px width is what the loading test looks for to know that this picture was decoded.
    juce::Image image (juce::Image::RGB, 32, 18, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

int requestsOf (const zorvatest::LocalHttpServer& server, const juce::String& path)
{
    // Matches part of the request text, so callers pass the id between slashes to count one
    // picture's requests.
    int n = 0;
    for (const auto& r : server.requests())
        n += r.contains (path) ? 1 : 0;
    return n;
}
}

TEST (KaraokeThumbnails, ImagesLoadAndFailuresStopAfterThreeTries)
{
    zorvatest::LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());
    zorvatest::LocalHttpServer::Answer good;
    good.body = pngBytes();
    server.answer ("/vi/good/mqdefault.jpg", good);
    server.answer ("/vi/bad/mqdefault.jpg", 404, "missing");
    // A successful answer that does not decode must count as a failure just like the 404.
    server.answer ("/vi/junk/mqdefault.jpg", 200, "not an image");

    ThumbCache cache;
    cache.addressFor = [&] (const juce::String& id) { return karaoke::page::thumbnailAddress (server.base(), id); };
    int loaded = 0;
    cache.onLoaded = [&] { ++loaded; };

    // The first get has nothing to show yet; it returns an invalid image and starts the download.
    EXPECT_FALSE (cache.get ("good").isValid());
    ASSERT_TRUE (waitFor ([&] { return cache.images.count ("good") == 1; }));
    EXPECT_EQ (cache.get ("good").getWidth(), 32);

    for (const juce::String id : { "bad", "junk" })
    {
        // Six paints with room for three tries: paints 0, 1 and 2 wait for failure 1, 2 and 3,
        // while for paints 3 to 5 the condition already holds. A fourth try would show in the
        // counts below.
        for (int paint = 0; paint < 6; ++paint)
        {
            cache.get (id);
            waitFor ([&] { return cache.failures[id] > juce::jmin (paint, 2); }, 5000);
        }
        EXPECT_EQ (cache.failures[id], 3) << id;
        EXPECT_EQ (requestsOf (server, "/vi/" + id + "/"), 3) << id;
    }
    EXPECT_EQ (requestsOf (server, "/vi/good/"), 1);
    // One good load and two times three failures make 7, so onLoaded also fires when a download
    // fails.
    EXPECT_GE (loaded, 7);
}

TEST (KaraokeThumbnails, TheCacheKeepsTheRecentlyPaintedImages)
{
    ThumbCache cache;
    cache.addressFor = [] (const juce::String&) { return juce::String(); };
    juce::Image image (juce::Image::RGB, 4, 4, true);
    // Fills the cache to its limit through finished, without any download, v0 being the oldest.
    for (int i = 0; i < ThumbCache::maxImages; ++i)
        cache.finished ("v" + juce::String (i), image);
    cache.get ("v0");   // painted again: now the most recent
    cache.finished ("extra", image);
    EXPECT_EQ ((int) cache.images.size(), ThumbCache::maxImages);
    EXPECT_EQ (cache.images.count ("v0"), 1u);
    // Since v0 was just used, v1 is the least recently used and makes room for the new image.
    EXPECT_EQ (cache.images.count ("v1"), 0u);
    EXPECT_EQ (cache.images.count ("extra"), 1u);
}

TEST (KaraokeThumbnails, DestructionDuringADownloadDoesNotWaitForIt)
{
    zorvatest::LocalHttpServer server;
    zorvatest::LocalHttpServer::Answer hang;
    hang.body.append ("x", 1);
    // One byte of a promised 100000 is sent and then nothing, which leaves the client waiting in
    // the middle of the body.
    hang.declaredLength = 100000;
    hang.hang = true;
    server.answer ("/vi/slow/mqdefault.jpg", hang);
    auto cache = std::make_unique<ThumbCache>();
    cache->addressFor = [&] (const juce::String& id) { return karaoke::page::thumbnailAddress (server.base(), id); };
    cache->get ("slow");
    ASSERT_TRUE (waitFor ([&] { return requestsOf (server, "/vi/slow/") == 1; }));
    // Gives the download time to get from its request to reading the body before the cache is
    // destroyed.
    zorvatest::pumpMessages (100);
    const auto start = juce::Time::getMillisecondCounter();
    cache.reset();
    // The download is cancelled, not waited for to its 8 s time-out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 7000u);
    // Messages still queued from the download are delivered here, with the cache already gone.
    zorvatest::pumpMessages (50);
}

TEST (KaraokeThumbnails, APictureClaimingAHugeSizeIsRefusedAndADrippingServerIsLeftAtTheEnd)
{
    zorvatest::LocalHttpServer server (true);
    // A real PNG whose header says 30000 x 30000: decoded, gigabytes.
    const auto huge = zorvatest::pngClaiming (30000, 30000);
    zorvatest::LocalHttpServer::Answer hugeAnswer;
    hugeAnswer.body = huge;
    server.answer ("/vi/huge/mqdefault.jpg", hugeAnswer);
    // A server that drips a picture a few bytes at a time, for minutes.
    zorvatest::LocalHttpServer::Answer drip;
    drip.body = pngBytes();
    // Zero bytes after the real PNG make the body long enough for the drip to be still running
    // when the cache is reset.
    drip.body.setSize (drip.body.getSize() + 60000, true);
    drip.dripMs = 4;
    server.answer ("/vi/drip/mqdefault.jpg", drip);

    auto cache = std::make_unique<ThumbCache>();
    cache->addressFor = [&] (const juce::String& id) { return karaoke::page::thumbnailAddress (server.base(), id); };
    cache->get ("huge");
    ASSERT_TRUE (waitFor ([&] { return cache->failures["huge"] == 1; }));
    // The refusal is counted as a failed try, and no image is kept for the id.
    EXPECT_EQ (cache->images.count ("huge"), 0u);

    cache->get ("drip");
    ASSERT_TRUE (waitFor ([&] { return requestsOf (server, "/vi/drip/") == 1; }));
    cache.reset();
    // The request was cancelled and its job returned: the pool killed nothing.
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return server.clientsLeftEarly() == 1; }));
    zorvatest::pumpMessages (50);
}
