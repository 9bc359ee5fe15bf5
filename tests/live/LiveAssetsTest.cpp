// The live context's assets against a scene library served by a local server: a
// background picked before its download, failed downloads, picture layers, My videos,
// thumbnails of the user's files; the download-address request; and the notices of a
// catalogue check.
#include "LiveRig.h"
#include "LiveLibrary.h"
#include "core/CheckedFetch.h"
#include "core/PictureFile.h"
#include <sys/stat.h>
#include <thread>

using livetest::LiveRig;
using namespace librarytest;

namespace
{
// Fixture for the tests that need a whole context. The site is both the API server and the host of
// the media files, so a test first decides what it serves and only then makes the context, whose
// first catalogue fetch already depends on those answers.
struct LiveAssets : LiveRig
{
    Site site;

    void SetUp() override
    {
        // The rig's own set-up goes first, so that the site's address is what stands in apiBase
        // afterwards, whatever the rig did before. Each context made later is meant to talk to
        // this server.
        LiveRig::SetUp();
        apiBase = site.server.base();
    }

    // The context, once its first catalogue fetch has been applied.
    void makeWithCatalogue (const juce::var& c)
    {
        // Published before the context exists, so that its very first fetch finds this catalogue.
        // The tests pass version 1 here, which is what the wait below looks for.
        site.publish (c);
        make();
        // Two conditions, because the library having a version is not yet the context having dealt
        // with it: the status the context has seen must have moved on from 1 as well. A timeout
        // fails the test but returns only from this helper, so the caller's next lines still run.
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->version >= 1 && live->catalogStatusSeen != 1; }, 20000));
    }

    std::vector<NotificationCenter::Item> notes() const
    {
        return centre.visibleItems (NotificationCenter::Filter::all, true);
    }

    // Writes an opaque orange picture of exactly w by h, replacing any file of that name, and
    // hands the file back so that a call can stand inside an expression.
    static juce::File writePng (const juce::File& file, int w, int h)
    {
        juce::Image picture (juce::Image::ARGB, w, h, true);
        picture.clear (picture.getBounds(), juce::Colours::orange);
        // juce::FileOutputStream goes on at the end of an existing file. Without the delete, a
        // second picture would land behind the first one's bytes and a reader would still find the
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
        return file;
    }
};

// Fixture for the address request alone: just a server, with no context, library or message loop
// around it. The tests call zvlive::downloadAddress directly and look at its result and its error
// text.
struct LiveDownloadAddress : ::testing::Test
{
    zorvatest::LocalHttpServer server;
};
}

TEST_F (LiveAssets, APendingBackgroundAppliesAfterItsDownloadAndIsSavedOnTheTimer)
{
    makeWithCatalogue (livetest::catalogue (site, 1));
    const auto before = live->activeScene().background.assetId;
    // Accepted although the file is not there yet. The id waits in pendingBackground and the scene
    // keeps its old background, while sceneChosen is set at once and not only when the download
    // ends.
    EXPECT_TRUE (live->useBackground ("bg.beach"));
    EXPECT_EQ (live->pendingBackground, "bg.beach");
    EXPECT_EQ (live->activeScene().background.assetId, before);
    EXPECT_TRUE (live->settings.sceneChosen);

    // An empty pendingBackground means only that the wait is over: it is emptied after a failed
    // download too, as the next test shows. The scene, the library and the engine are therefore
    // checked one by one below.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->pendingBackground.isEmpty(); }, 20000));
    EXPECT_EQ (live->activeScene().background.assetId, "bg.beach");
    EXPECT_TRUE (live->library->isDownloaded ("bg.beach", zvcam::Orientation::portrait));
    EXPECT_EQ (live->engine->appliedScene().background.assetId, "bg.beach");
    // Moves the rig's clock on by 900 so that the delayed save falls due without the test sitting
    // through the time. Only after sceneDirty has dropped is the file on disk worth reading.
    livetest::clockMs() += 900;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! live->sceneDirty; }, 20000));
    EXPECT_EQ (scenesOnDisk()[0].background.assetId, "bg.beach");
    EXPECT_EQ (toastsTitled ("Could not download the scene"), 0);
}

TEST_F (LiveAssets, AFailedDownloadOfThePendingBackgroundIsToldOnce)
{
    // Set before the context is made, so that no attempt at the portrait file can succeed. The
    // catalogue itself still arrives; only the media file is missing.
    site.server.answer ("/media/" + site.portrait.key, 404, "gone");
    makeWithCatalogue (livetest::catalogue (site, 1));
    live->useBackground ("bg.beach");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->pendingBackground.isEmpty(); }, 20000));
    // Lets the context run on after the failure, so that a repeated toast would have shown up
    // before the count is taken.
    tick (0, 300);
    EXPECT_EQ (toastsTitled ("Could not download the scene"), 1);
    // The failed choice leaves the scene with the background it started with.
    EXPECT_EQ (live->activeScene().background.assetId, "bg.rice-field");
}

TEST_F (LiveAssets, PictureLayersStopAtFifteenAndTakeTheirPlaceByKind)
{
    makeWithCatalogue (livetest::catalogue (site, 1));
    const auto picture = writePng (scratch.folder.getChildFile ("me.png"), 8, 8);
    // Three refusals: a file that does not exist, a folder, and a text file name that this test
    // never writes either. A refusal must leave the layer list empty, not add a layer without a
    // picture.
    EXPECT_FALSE (live->addImageFile (scratch.folder.getChildFile ("none.png"), false));
    EXPECT_FALSE (live->addImageFile (scratch.folder, false));
    EXPECT_FALSE (live->addImageFile (scratch.folder.getChildFile ("notes.txt"), false));
    EXPECT_TRUE (live->activeScene().foreground.empty());

    EXPECT_TRUE (live->addImageFile (picture, true));
    // A reference into the layer list. It is read out completely before the next layer is added,
    // because growing the list may move its elements.
    const auto& backdrop = live->activeScene().foreground.back();
    EXPECT_TRUE (backdrop.behind);
    EXPECT_FLOAT_EQ (backdrop.y, 0.78f);
    EXPECT_FLOAT_EQ (backdrop.scale, 0.9f);
    EXPECT_TRUE (live->addSticker ("fg.heart", -1));
    const auto& sticker = live->activeScene().foreground.back();
    // The same list holds both kinds. The flag passed to addImageFile put the picture behind,
    // large and higher up (y 0.78, scale 0.9); a sticker goes in front, small and near the bottom
    // edge (y 0.97, scale 0.3).
    EXPECT_FALSE (sticker.behind);
    EXPECT_FLOAT_EQ (sticker.y, 0.97f);
    EXPECT_FLOAT_EQ (sticker.scale, 0.3f);
    // Adding a sticker starts its download by itself. Either state is right, since a small file
    // from a local server may already have arrived by the time this line asks.
    EXPECT_TRUE (live->library->isDownloading ("fg.heart", zvcam::Orientation::portrait)
                 || live->library->isDownloaded ("fg.heart", zvcam::Orientation::portrait));

    // The backdrop and the first sticker make two layers, so this adds twelve more. The same
    // sticker may be used again and again; the loop ends only because additions below the limit
    // are accepted.
    while (live->activeScene().foreground.size() < 14)
        live->addSticker ("fg.heart", 0);
    EXPECT_TRUE (live->addSticker ("fg.heart", 0)) << "the fifteenth";
    EXPECT_EQ (toastsTitled ("Up to 15 picture layers"), 0);
    // The sixteenth is turned away: false comes back, the list stays at 15 and the toast appears
    // for the first time. The fifteenth, just above, must not have raised it.
    EXPECT_FALSE (live->addSticker ("fg.heart", 0));
    EXPECT_EQ (live->activeScene().foreground.size(), 15u);
    EXPECT_EQ (toastsTitled ("Up to 15 picture layers"), 1);
}

TEST_F (LiveAssets, MyVideosKeepOneEntryAndRefuseLibraryFiles)
{
    makeWithCatalogue (livetest::catalogue (site, 1));
    // A name outside ASCII, which has to survive the settings file, the asset id and the displayed
    // name. The bytes go through CharPointer_UTF8 because a plain char literal handed to
    // juce::String is expected to be ASCII.
    const auto video = scratch.folder.getChildFile (juce::CharPointer_UTF8 ("Bu\xe1\xbb\x95i di\xe1\xbb\x85n.mp4"));
    // The content does not matter for the list: the entry is taken without the file being a
    // playable video.
    ASSERT_TRUE (video.replaceWithText ("not really a video"));
    live->addMyMedia (video);
    live->addMyMedia (video);
    // The second call adds no second entry, yet the user is told both times, hence two toasts for
    // one path.
    EXPECT_EQ (live->settings.myMedia, juce::StringArray (video.getFullPathName()));
    EXPECT_EQ (toastsTitled ("Added to My videos"), 2);
    // Adding a video also makes it the background, under an id made of "file:" and the full path.
    // Its displayed name is the file name without folder and extension.
    EXPECT_EQ (live->activeScene().background.assetId, "file:" + video.getFullPathName());
    EXPECT_EQ (live->assetName (live->activeScene().background.assetId), juce::String (juce::CharPointer_UTF8 ("Bu\xe1\xbb\x95i di\xe1\xbb\x85n")));
    EXPECT_EQ (liveJson()["myMedia"][0].toString(), video.getFullPathName());

    live->library->download ("bg.beach", zvcam::Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->isDownloaded ("bg.beach", zvcam::Orientation::portrait); }, 20000));
    // The library's own copy on disk is refused by where it lies, so the test has to download it
    // first to get a real path. The refusal has its own toast and leaves the list at one entry.
    live->addMyMedia (live->library->fileFor ("bg.beach", zvcam::Orientation::portrait));
    EXPECT_EQ (toastsTitled ("This is a Zorva library scene"), 1);
    EXPECT_EQ (live->settings.myMedia.size(), 1);

    live->addMyMedia (scratch.folder);   // a folder: nothing
    EXPECT_EQ (live->settings.myMedia.size(), 1);
}

TEST_F (LiveAssets, ThumbnailsOfOwnFilesComeLaterAtMostThumbHigh)
{
    makeWithCatalogue (livetest::catalogue (site, 1));
    const auto big = writePng (scratch.folder.getChildFile ("big.png"), 400, 600);
    const auto small = writePng (scratch.folder.getChildFile ("small.png"), 40, 30);
    const auto video = scratch.folder.getChildFile ("clip.mp4");
    ASSERT_TRUE (video.replaceWithText ("x"));
    const auto fifo = scratch.folder.getChildFile ("pipe.png");
    // A FIFO with a picture's name and no writer: an ordinary open for reading would block until
    // someone opened the other end. It stands among the cases to show that such a file does not
    // stop the ones queued with it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        int width, height;   // 0: invalid
    };
    // The big picture shrinks to a height of 216 with its proportions kept: 216 / 600 is 0.36, and
    // 400 times 0.36 is 144. The small one is already below that height and is not enlarged.
    const std::vector<Case> cases { { big, 144, 216 }, { small, 40, 30 }, { video, 0, 0 }, { fifo, 0, 0 },
                                    { scratch.folder.getChildFile ("missing.png"), 0, 0 } };
    // This first round of calls is what orders the thumbnails. Each returns an invalid image at
    // once, for good files and bad ones alike, so an invalid image alone does not say that a file
    // has failed.
    for (const auto& c : cases)
        EXPECT_FALSE (live->thumbnail ("file:" + c.file.getFullPathName()).isValid()) << "not made yet";
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! live->pictures->anyPending(); }, 20000)) << "a FIFO never holds the thread";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto thumb = live->thumbnail ("file:" + c.file.getFullPathName());
        EXPECT_EQ (thumb.isValid(), c.width > 0);
        if (thumb.isValid())
        {
            EXPECT_EQ (thumb.getWidth(), c.width);
            EXPECT_EQ (thumb.getHeight(), c.height);
        }
    }
    // The loop above asked for every file a second time. Nothing may be pending after it, or the
    // bad files would be read anew at each repaint.
    EXPECT_FALSE (live->pictures->anyPending()) << "a file that gave no picture is not tried again";

    // Library items: the thumbnail once it is there, else nothing.
    EXPECT_FALSE (live->thumbnail ("bg.beach").isValid());
    EXPECT_FALSE (live->thumbnail ("").isValid());
    EXPECT_EQ (live->assetName (""), "None");
    // The catalogue's name wins where there is one; made from the id, the name would have been
    // "Beach".
    EXPECT_EQ (live->assetName ("bg.beach"), "BG.BEACH");
    // An item of no catalogue here is named from its id, never shown as the id itself.
    EXPECT_EQ (live->assetName ("bg.rice-field"), "Rice field");
    // The part up to the dot is dropped, hyphens become spaces and the first letter is raised:
    // bg.rice-field gives "Rice field" and bg.unknown gives "Unknown". An id without a dot, such
    // as plain, is only capitalised.
    EXPECT_EQ (live->assetName ("bg.unknown"), "Unknown");
    EXPECT_EQ (live->assetName ("plain"), "Plain");
    // A built-in scene by its name.
    EXPECT_EQ (live->assetName ("builtin:sea"), "Blue sea");
}

//==============================================================================
TEST_F (LiveAssets, ACheckTheUserAsksForIsToldAndNewScenesAreAnnouncedOnce)
{
    makeWithCatalogue (livetest::catalogue (site, 1));
    EXPECT_EQ (toastsTitled ("Could not load the scene library"), 0);
    EXPECT_EQ (toastsTitled ("Scene library updated"), 0) << "a fetch nobody asked for is quiet";

    // Unchanged: "up to date", no notification.
    live->checkLibraryUpdate();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return toastsTitled ("Scene library is up to date") == 1; }, 20000));
    // The body counts all items of the catalogue, stickers included: two here, and five once three
    // have been added below.
    EXPECT_EQ (bodyOf ("Scene library is up to date"), "2 items");
    EXPECT_TRUE (notes().empty());

    // Two new scenes and a new sticker: one notification naming the scenes.
    auto next = livetest::catalogue (site, 2);
    // A juce::var shares its array by reference count, so adding through this pointer changes next
    // itself, which is then published.
    auto* items = next["items"].getArray();
    items->add (item ("bg.night", { { "portrait", &site.portrait } }));
    items->add (item ("bg.rain", { { "portrait", &site.portrait } }));
    // The sticker counts towards the "5 items" of the toast but not towards the notification,
    // which speaks of two new scenes and names only those.
    items->add (item ("fg.star", { { "image", &site.heart } }, nullptr, true));
    site.publish (next);
    live->checkLibraryUpdate();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return toastsTitled ("Scene library updated") == 1; }, 20000));
    EXPECT_EQ (bodyOf ("Scene library updated"), "5 items");
    const auto posted = notes();
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].id, "local:library:2");
    EXPECT_EQ (posted[0].icon, "library");
    EXPECT_EQ (posted[0].title, "The scene library has 2 new scenes");
    EXPECT_EQ (posted[0].body, "BG.NIGHT, BG.RAIN");
    EXPECT_EQ (posted[0].cta_label, "Open the library");
    EXPECT_EQ (posted[0].cta_action, "open_library");

    // A check nobody asked for that fails says nothing.
    site.server.answer ("/api/v1/public/camera-library", 500, "down");
    // The number of toasts so far. Comparing the total, not one title, catches any message the
    // silent failure might raise.
    const auto told = toasts.size();
    live->library->refreshCatalog();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->catalogState == zvcam::CameraLibrary::failed; }, 20000));
    tick (0, 200);
    EXPECT_EQ (toasts.size(), told);
    // The same failure, this time asked for through checkLibraryUpdate, is told. The difference
    // lies in who started the fetch, not in what went wrong.
    live->checkLibraryUpdate();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return toastsTitled ("Could not load the scene library") == 1; }, 20000));
}

//==============================================================================
TEST_F (LiveDownloadAddress, OnlyAnAddressThatTravelsSafelyIsTaken)
{
    // The fixed beginning of each refusal. In brackets follows the server's own reason if the body
    // has one under "error", else the HTTP status. A 200 whose address is not acceptable therefore
    // reads "(200)".
    const juce::String refused = "The Zorva server refused the download";
    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        juce::String result, error;
    };
    const std::vector<Case> cases {
        { "200 and https", 200, "{\"url\": \"https://cdn.example.org/a.mp4?sig=1\"}", "https://cdn.example.org/a.mp4?sig=1", "" },
        { "200 and http to this computer", 200, "{\"url\": \"http://127.0.0.1:9/a.mp4\"}", "http://127.0.0.1:9/a.mp4", "" },
        { "200 and plain http elsewhere", 200, "{\"url\": \"http://example.org/a.mp4?sig=1\"}", "", refused + " (200)" },
        { "a scheme that only begins like one", 200, "{\"url\": \"httpx://example.org/a\"}", "", refused + " (200)" },
        { "403 with a reason", 403, "{\"error\": \"gone\"}", "", refused + " (gone)" },
        { "500 without a reason", 500, "oops", "", refused + " (500)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.answer ("/api/v1/camera-library/download", c.status, c.body);
        // Fresh for each case, so that the empty error expected after a success cannot hide a text
        // left by the case before.
        juce::String error;
        EXPECT_EQ (zvlive::downloadAddress (server.base(), "bg.beach", "portrait", error), c.result);
        EXPECT_EQ (error, c.error);
    }
    // What was asked.
    zorvatest::LocalHttpServer::Request seen;
    server.onRequest ([&] (const zorvatest::LocalHttpServer::Request& r) { seen = r; });
    juce::String error;
    // The server still gives the last case's 500. That does not matter here, as only the request
    // it received is looked at; "landscape" differs from the cases above, so the variant is seen
    // to be passed on.
    zvlive::downloadAddress (server.base(), "bg.beach", "landscape", error);
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return seen.method.isNotEmpty(); }, 20000));
    EXPECT_EQ (seen.method, "POST");
    EXPECT_EQ (seen.target, "/api/v1/camera-library/download");
    EXPECT_TRUE (seen.header ("Content-Type").startsWith ("application/json"));
    // The request carries a JSON object with the item's id and the variant, read back through the
    // parser and not compared as text, so the order of the fields is free.
    const auto sent = jsontext::parseUntrusted (seen.bodyText());
    EXPECT_EQ (sent["id"].toString(), "bg.beach");
    EXPECT_EQ (sent["variant"].toString(), "landscape");
}

TEST_F (LiveDownloadAddress, NoServerAndNoBaseAreToldApart)
{
    // Taken while the server still runs. After the stop it is a well-formed address at which
    // nobody answers, as opposed to the second case, which has no address at all.
    const auto base = server.base();
    server.stop();
    const struct
    {
        juce::String base, error;
    } cases[] = {
        { base, "The Zorva server did not answer - try again later" },
        { {}, "No server is set up in this copy for the online scene library - everything else works without it" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.base);
        juce::String error;
        // The 2000 is a short deadline, so that a server that is gone cannot hold the test for
        // long.
        EXPECT_EQ (zvlive::downloadAddress (c.base, "bg.beach", "portrait", error, 2000), "");
        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (error.containsIgnoreCase ("internet"));
    }
}

// A server that drips its answer, a few hundred bytes a second: fast enough for curl's
// own low-speed limit never to strike, so only a deadline or a cancel ends the call.
static zorvatest::LocalHttpServer::Answer drippingAnswer()
{
    // The padding stands between the value and the closing brace, where JSON allows it. The
    // complete answer would thus yield a valid address, and an empty result proves that the call
    // ended before the end.
    auto a = zorvatest::LocalHttpServer::text (200, "{\"url\": \"https://cdn.example.org/a.mp4\"" + juce::String::repeatedString (" ", 60000) + "}");
    a.dripMs = 4;
    return a;
}

TEST_F (LiveDownloadAddress, ADrippingServerIsLeftAtTheDeadlineOrAtACancel)
{
    const juce::String noConnection = "The Zorva server did not answer - try again later";
    server.answer ("/api/v1/camera-library/download", drippingAnswer());

    // The deadline: the whole answer would take minutes.
    juce::String error;
    // A deadline of 1500 ms against an answer that takes minutes. The part that did arrive already
    // contains the whole URL, yet it must not be used.
    EXPECT_EQ (zvlive::downloadAddress (server.base(), "bg.beach", "portrait", error, 1500), "");
    EXPECT_EQ (error, noConnection);
    // Waited for, because the server notices only some time after the call has returned that its
    // client has gone.
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return server.clientsLeftEarly() == 1; }));

    // The cancel, thrown from another thread while the answer drips; the deadline is far.
    checkedfetch::Cancel cancel;
    // The starting text "unset" makes sure that the empty address found later was put there by the
    // call.
    juce::String address = "unset", cancelledError;
    std::thread call ([&] { address = zvlive::downloadAddress (server.base(), "bg.beach", "portrait", cancelledError, 600000, &cancel); });
    // The deadline call was the first request. Waiting for the second one makes the cancel strike
    // while an answer is under way and not before the call has begun.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return server.requestCount() == 2; }));
    cancel.cancel();
    // The call's thread writes address and cancelledError, so they may be read only after the
    // join. A cancel leaves the same error text as a deadline.
    call.join();
    EXPECT_EQ (address, "");
    EXPECT_EQ (cancelledError, noConnection);
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return server.clientsLeftEarly() == 2; }));

    // A switch already thrown sends nothing.
    juce::String again;
    // The switch stays thrown once used. The call returns empty before any request goes out, which
    // is why the count is still 2.
    EXPECT_EQ (zvlive::downloadAddress (server.base(), "bg.beach", "portrait", again, 600000, &cancel), "");
    EXPECT_EQ (server.requestCount(), 2);
}

TEST_F (LiveAssets, ClosingThePageWhileTheServerDripsTheSignedAddressEndsTheDownload)
{
    // The beach background's portrait file is signed: its address is asked of the
    // maker's server, which drips the answer.
    auto c = livetest::catalogue (site, 1);
    // The loop variable refers into the catalogue's own array and the variant's object is shared,
    // so the property lands in c. It has to be set before makeWithCatalogue publishes c.
    for (auto& item : *c.getProperty ("items", {}).getArray())
        if (item["id"].toString() == "bg.beach")
            item.getProperty ("variants", {})["portrait"].getDynamicObject()->setProperty ("signed", true);
    site.server.answer ("/api/v1/camera-library/download", drippingAnswer());
    makeWithCatalogue (c);
    live->library->download ("bg.beach", zvcam::Orientation::portrait);
    // The context must go while the address is being asked for. Without this wait it could close
    // before the request was sent, and the server would have no client to lose.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return site.server.requests().contains ("/api/v1/camera-library/download"); }, 20000));
    ASSERT_TRUE (live->library->isDownloading ("bg.beach", zvcam::Orientation::portrait));

    // The download's thread was asked to stop, its request to the server ended and the
    // thread returned: nothing was killed, and the program goes on.
    live.reset();
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return site.server.clientsLeftEarly() == 1; }));
    // Without the signed address the file itself is never requested.
    EXPECT_FALSE (site.mediaRequests().contains (site.portrait.key));
    // A new context on the same rig must not find the item still marked as downloading.
    make();
    EXPECT_FALSE (live->library->isDownloading ("bg.beach", zvcam::Orientation::portrait));
}

TEST_F (LiveAssets, AThumbnailOfOwnFileFollowsTheFileWhenItChanges)
{
    makeWithCatalogue (livetest::catalogue (site, 1));
    const auto file = writePng (scratch.folder.getChildFile ("mine.png"), 40, 30);
    const auto id = "file:" + file.getFullPathName();
    juce::Image thumb;
    // The first call orders the thumbnail and the later ones collect it, so the condition itself
    // keeps asking and leaves the last answer in thumb.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { thumb = live->thumbnail (id); return thumb.isValid(); }, 20000));
    EXPECT_EQ (thumb.getWidth(), 40);

    // Same path and so the same id, but other measures. Only a cache that looks at more than the
    // path can notice the change; the wait below allows for old or empty answers until the new
    // picture is there.
    writePng (file, 60, 20);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { thumb = live->thumbnail (id); return thumb.getWidth() == 60; }, 20000))
        << "the picture of the file as it was is not kept";
    EXPECT_EQ (thumb.getHeight(), 20);
}

TEST_F (LiveAssets, AThumbnailStillBeingMadeWhenTheContextGoesIsDropped)
{
    // Atomic because the reader sets them on the thumbnail thread while the test looks at them
    // from its own.
    std::atomic<bool> started { false }, onItsThread { false }, finished { false };
    // A slow reader of pictures, on the thumbnail thread.
    auto slow = [&] (const juce::File&) {
        onItsThread = juce::Thread::getCurrentThread() != nullptr
                   && juce::Thread::getCurrentThread()->getThreadName() == "Live thumbs";
        started = true;
        // Long enough for the context to be destroyed while the picture is being read. started is
        // set before the sleep and finished after it, so the test can tell the middle from the
        // end.
        juce::Thread::sleep (400);
        finished = true;
        return juce::Image (juce::Image::ARGB, 4, 4, true);
    };
    site.publish (livetest::catalogue (site, 1));
    // Built by hand and not through make(), in order to put in its own picture reader. The toast
    // seam does nothing, so this test cannot count toasts.
    zvlive::LiveContextSeams seams;
    seams.engine.makeBackend = [] { return zvcam::makeTestVideoBackend ({ 16, 16, 30.0, true, 1 }); };
    seams.engine.threads = false;
    seams.loadPicture = slow;
    seams.toast = [] (auto, auto&, auto&) {};
    seams.cameraFolder = cameraFolder;
    live = std::make_unique<zvlive::LiveContext> (std::make_unique<livetest::FakeHost> (centre, apiBase), lookAndFeel, seams);
    const auto picture = writePng (scratch.folder.getChildFile ("p.png"), 8, 8);
    EXPECT_FALSE (live->thumbnail ("file:" + picture.getFullPathName()).isValid());
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return started.load(); }, 20000));
    // The context waits for the picture being read to end, and kills nothing.
    live.reset();
    // Read straight after the reset, with no wait: it can be true only if the destructor stayed
    // until the reader had returned.
    EXPECT_TRUE (finished);
    EXPECT_TRUE (onItsThread);
    zorvatest::pumpMessages (600);   // the result, posted after the context went, finds it gone
}

TEST_F (LiveAssets, AnOutsidePictureIsReadOffTheMessageThreadBehindItsPlaceholder)
{
    // A reader held until the test lets it go: meanwhile the message thread's timer goes on
    // ticking and the screen gets the placeholder; then the picture, or the failure.
    std::atomic<bool> release { false }, started { false }, onItsThread { true };
    struct LetGo
    {
        std::atomic<bool>& release;
        // A failed ASSERT leaves the test early with the reader still looping. The context is a
        // member of the fixture and outlives this local, and its destruction waits for a running
        // read, so without the release here it would never end.
        ~LetGo() { release = true; }   // before the context goes, whatever failed
    } letGo { release };
    auto held = [&] (const juce::File& file) {
        onItsThread = onItsThread && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        started = true;
        while (! release)
            juce::Thread::sleep (2);
        // Once let go, the real loader does the work, so the sizes and the failure checked below
        // are its own.
        return picturefile::loadPicture (file);
    };
    zvlive::LiveContextSeams seams;
    seams.engine.makeBackend = [] { return zvcam::makeTestVideoBackend ({ 16, 16, 30.0, true, 1 }); };
    seams.engine.threads = false;
    seams.loadPicture = held;
    seams.toast = [] (auto, auto&, auto&) {};
    seams.cameraFolder = cameraFolder;
    live = std::make_unique<zvlive::LiveContext> (std::make_unique<livetest::FakeHost> (centre, apiBase), lookAndFeel, seams);
    const auto photo = writePng (scratch.folder.getChildFile ("photo.png"), 400, 200);
    const auto damaged = scratch.folder.getChildFile ("damaged.png");
    ASSERT_TRUE (damaged.replaceWithText ("\x89PNG and then nothing"));

    // JUCE runs timer callbacks on the message thread, so a rising count shows that this thread is
    // free while the reader is held.
    struct Ticks final : juce::Timer
    {
        int count = 0;
        void timerCallback() override { ++count; }
    } ticks;
    ticks.startTimer (5);
    const auto first = live->pictureLater (photo, 0);
    EXPECT_FALSE (first.picture.isValid());
    // Neither a picture nor a failure: that is the placeholder state. A caller may draw an error
    // only when failed is set, not whenever the picture is invalid.
    EXPECT_FALSE (first.failed);
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return started.load(); }, 20000));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ticks.count >= 5; }, 20000)) << "the message thread waited for the reader";
    EXPECT_FALSE (live->pictureLater (photo, 0).picture.isValid()) << "still the placeholder while it is read";
    // The damaged file is asked for while the reader is still held by the photo, so nothing is
    // known about it yet and it must not count as failed.
    EXPECT_FALSE (live->pictureLater (damaged, 0).failed);

    release = true;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->pictureLater (photo, 0).picture.isValid(); }, 20000));
    // A width of 0 asks for the picture at its own size, here 400 wide.
    EXPECT_EQ (live->pictureLater (photo, 0).picture.getWidth(), 400);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->pictureLater (damaged, 0).failed; }, 20000));
    EXPECT_FALSE (live->pictureLater (damaged, 0).picture.isValid());
    // The setups' small copies are read the same way, at their width.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->pictureLater (photo, 128).picture.isValid(); }, 20000));
    EXPECT_EQ (live->pictureLater (photo, 128).picture.getWidth(), 128);
    EXPECT_EQ (live->pictureLater (photo, 128).picture.getHeight(), 64);
    EXPECT_TRUE (onItsThread);
}
