// The scene library's downloads against a server of the test's own: progress, files
// checked against the catalogue before they take their names, batches, cancelling, the
// signed-address resolver, and nothing written outside the library folder.
#include "LibraryFixtures.h"
#include "camera/CameraLibraryWork.h"
#include "core/MakerSettings.h"
#include "core/SharedSettings.h"
#include "camera/SceneStore.h"
#include <atomic>
#include <thread>

using namespace librarytest;

namespace
{
// Expected wherever no usable answer or address is had: a redirect the rule refuses, no resolver
// for signed media, a resolver that gives neither address nor reason, or a refused address.
const juce::String unreachable = "The Zorva server did not answer - try again later";
// Expected when the API base is empty, for single downloads, the basic pack and the catalogue
// check alike.
const juce::String noServer = "No server is set up in this copy for the online scene library - everything else works without it";
// One text covers a body that is too long, too short or cut, and a body of the right size with the
// wrong digest, so the cases that expect it differ in what the server sends and not in what the
// user reads.
const juce::String interrupted = "The download was interrupted - try again";

// Members are built in the order they are declared, so folder can use scratch, and destroyed in
// reverse, so changes would go before lib. TearDown therefore detaches the counter and destroys
// lib itself while both still exist.
struct LibraryDownloads : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File folder = scratch.folder.getChildFile ("Library");
    Site site;
    std::unique_ptr<CameraLibrary> lib;
    ChangeCounter changes;

    // Tests start from a library with catalogue 1 applied and an empty folder. A test that needs
    // another catalogue calls open again, which builds a new library over the same folder.
    void SetUp() override { open (site.catalogue (1)); }
    void TearDown() override
    {
        // lib is null here when a test has destroyed it to time the closing or to use a library of
        // its own. Such a test must detach the counter itself before the reset.
        if (lib != nullptr)
            lib->removeChangeListener (&changes);
        // The library goes before the folder is searched, because some tests leave a held download
        // running. Its destructor ends the download and removes the part file, which the loops
        // below would otherwise report.
        lib.reset();
        // Whatever happened, the library wrote only into its own folder.
        for (auto& f : scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            EXPECT_TRUE (f == folder || f.getFileName() == "outside") << f.getFullPathName();
        // A part file a test plants by hand is reported here too, so the test must delete it
        // before it ends.
        for (auto& f : filesBelow (folder))
            EXPECT_FALSE (f.endsWith (".part")) << f;
    }

    // A void catalogue gives a library with none applied. The ASSERT inside returns from open
    // alone, so after a refused catalogue the calling test still runs on, with the failure
    // recorded. The change count is not reset by opening again.
    void open (const juce::var& catalogue)
    {
        if (lib != nullptr)
            lib->removeChangeListener (&changes);
        // The old library is destroyed first. With the assignment alone the new one would be
        // constructed, and would clear part files from the folder, while the old one was still
        // alive and perhaps writing there.
        lib.reset();
        lib = std::make_unique<CameraLibrary> (folder, site.server.base());
        lib->addChangeListener (&changes);
        if (! catalogue.isVoid())
        {
            ASSERT_TRUE (lib->applyCatalog (catalogue));
        }
    }

    // Returns a reference into lib->items, so it holds only until another catalogue is applied or
    // lib is replaced. A wrong id throws, which ends the test as a failure instead of comparing
    // against an empty item.
    const CameraLibrary::Item& entry (const juce::String& id) const
    {
        for (auto& i : lib->items)
            if (i.id == id)
                return i;
        throw std::runtime_error ("no such item");
    }

    // Gives the path the applied catalogue calls for, whether or not the file exists. The
    // thumbnail is a field of its own and not one of the variants, hence the choice; a variant the
    // item lacks makes at() throw.
    juce::File fileOf (const juce::String& id, const juce::String& variant) const
    {
        const auto& i = entry (id);
        return lib->currentFile (id, variant, variant == "thumb" ? i.thumb : i.variants.at (variant));
    }

    // Pumps until no request of the key runs.
    bool finished (const juce::String& id, Orientation o)
    {
        // Pumping is needed because the library collects an ended request through the message
        // loop; without it isDownloading stays true. The result is true after a failed request as
        // well, so callers look at the error or the file next.
        return zorvatest::pumpUntil ([&] { return ! lib->isDownloading (id, o); }, 20000);
    }

    static juce::MemoryBlock read (const juce::File& f)
    {
        juce::MemoryBlock b;
        // A missing file leaves the block empty, so a comparison with the expected bytes fails
        // without a separate check that the file exists.
        f.loadFileAsData (b);
        return b;
    }

    // Paths are relative to the library folder, such as "bg.beach/portrait-....mp4.....part",
    // which lets a test check both the item folder and the name.
    juce::StringArray partFiles() const
    {
        juce::StringArray out;
        for (auto& f : filesBelow (folder))
            if (f.endsWith (".part"))
                out.add (f);
        return out;
    }
};
}

TEST_F (LibraryDownloads, AnItemDownloadsWithProgressIntoItsVerifiedFile)
{
    // Chunked, so the length is known only from the catalogue.
    Answer chunked = body (site.portrait.bytes);
    chunked.chunked = true;
    site.server.answer ("/media/" + site.portrait.key, chunked);
    lib->download ("bg.beach", Orientation::portrait);
    // Nothing has been pumped yet, so the request counts as running even if its transfer is
    // already over. Requests are kept by item and variant: landscape of the same item stays idle.
    EXPECT_TRUE (lib->isDownloading ("bg.beach", Orientation::portrait));
    EXPECT_FALSE (lib->isDownloading ("bg.beach", Orientation::landscape));
    EXPECT_GE (lib->getDownloadProgress ("bg.beach", Orientation::portrait), 0.0f);
    EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), "");

    // The thread's progress, read without letting the library collect the request.
    std::vector<float> seen;
    // waitUntil does not run the message loop, so the value stays at 1.0 once reached. Pumping
    // here could collect the request between two reads, and the value would drop to -1 before 1.0
    // was seen.
    ASSERT_TRUE (zorvatest::waitUntil ([&]
    {
        seen.push_back (lib->getDownloadProgress ("bg.beach", Orientation::portrait));
        return seen.back() == 1.0f;
    }, 20000));
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
    // -1 means that no request exists, as distinct from 0, which is a running request without any
    // bytes yet.
    EXPECT_EQ (lib->getDownloadProgress ("bg.beach", Orientation::portrait), -1.0f);
    EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), "");

    const auto file = fileOf ("bg.beach", "portrait");
    // The name is the variant, the first 16 digits of the digest and the extension of the key. A
    // digest beginning 0123456789abcdef gives "portrait-0123456789abcdef.mp4", so new content gets
    // a new name.
    EXPECT_EQ (file.getFileName(), "portrait-" + site.portrait.sha().substring (0, 16) + ".mp4");
    EXPECT_EQ (read (file), site.portrait.bytes);
    EXPECT_TRUE (lib->isDownloaded ("bg.beach", Orientation::portrait));
    EXPECT_EQ (lib->fileFor ("bg.beach", Orientation::portrait), file);
    EXPECT_EQ (site.mediaRequests(), juce::StringArray (site.portrait.key));
    EXPECT_EQ (changes.count, 2);   // started, ended

    // Present: nothing starts and nobody is told; nor for an item or variant the
    // catalogue lacks.
    lib->download ("bg.beach", Orientation::portrait);
    lib->download ("bg.missing", Orientation::portrait);
    // The new item has a landscape file only, so asking for portrait finds no variant to fetch.
    // The counter is carried over to this library and must still stand at 2.
    open (catalogue (2, site.baseUrl(), { item ("bg.only", { { "landscape", &site.landscape } }) }));
    lib->download ("bg.only", Orientation::portrait);
    EXPECT_FALSE (lib->isDownloading ("bg.only", Orientation::portrait));
    // Change messages are delivered later by the message loop. Forcing out any that wait makes an
    // unwanted one show in the count below.
    lib->dispatchPendingMessages();
    EXPECT_EQ (changes.count, 2);
    EXPECT_EQ (site.mediaRequests().size(), 1);
}

TEST_F (LibraryDownloads, ASecondRequestOfARunningItemIsDropped)
{
    Answer held = body (site.portrait.bytes);
    held.cutAfter = 1000;
    held.hang = true;
    site.server.answer ("/media/" + site.portrait.key, held);
    lib->download ("bg.beach", Orientation::portrait);
    // The second call is made once the server has the first request, so it certainly meets a
    // transfer in progress. The server sends 1000 bytes and then holds the connection, so the
    // transfer cannot finish in between.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return site.mediaRequests().size() == 1; }, 10000));
    lib->download ("bg.beach", Orientation::portrait);
    EXPECT_TRUE (lib->isDownloading ("bg.beach", Orientation::portrait));
    lib->dispatchPendingMessages();
    // The one change is the start of the first request; the dropped one announces nothing. The
    // held transfer is still running when the test ends, and is stopped by the reset in TearDown.
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (site.mediaRequests().size(), 1);
}

TEST_F (LibraryDownloads, OnlyAFileOfTheCatalogueSizeAndDigestTakesItsName)
{
    // An older version of the variant is on disk and stays through every failure.
    const auto target = fileOf ("bg.beach", "portrait");
    // The same variant under another digest. The name does not match the catalogue, so the item
    // counts as not downloaded, yet fileFor can still offer this file.
    const auto older = target.getSiblingFile ("portrait-ffffffffffffffff.mp4");
    ASSERT_TRUE (older.getParentDirectory().createDirectory());
    ASSERT_TRUE (older.replaceWithText ("the version before"));

    const auto& bytes = site.portrait.bytes;
    // One byte more, one byte fewer, and the same length with other content, so that size and
    // digest are tested apart.
    juce::MemoryBlock longer (bytes), shorter (bytes.getData(), bytes.getSize() - 1), other (bytes);
    longer.append ("!", 1);
    // Flipping the lowest bit of one byte leaves the size right, so nothing but the digest can
    // tell this body from the real one.
    other[100] = (char) (other[100] ^ 1);
    Answer unannounced = body (longer);
    // A chunked answer carries no length, so the extra byte shows only while the body is read and
    // not from the headers.
    unannounced.chunked = true;
    Answer cut = body (bytes);
    cut.cutAfter = 30000;
    Answer missing = zorvatest::LocalHttpServer::text (404, "gone");
    Answer refused = zorvatest::LocalHttpServer::text (403, "no");
    Answer busy = zorvatest::LocalHttpServer::text (429, "slow down");
    // The long page is the body of an error answer. It must end up neither in a file nor in the
    // message shown.
    Answer broken = zorvatest::LocalHttpServer::text (503, juce::String::repeatedString ("x", 100000));
    Answer elsewhere;
    elsewhere.status = 302;
    elsewhere.location = "http://10.1.2.3/media/file.mp4";
    const struct
    {
        const char* what;
        Answer answer;
        juce::String error;
    } cases[] = {
        { "a byte too many", body (longer), interrupted },
        { "a byte too many, unannounced", unannounced, interrupted },
        { "a byte too few", body (shorter), interrupted },
        { "cut short", cut, interrupted },
        { "another digest", body (other), interrupted },
        { "404", missing, "This item is no longer on the server - check for library updates" },
        { "403", refused, "The Zorva server refused this download" },
        { "429", busy, "Too many downloads right now - try again in a few minutes" },
        { "503 with a long page", broken, "The Zorva server is not answering right now - try again later" },
        { "a redirect to plain http elsewhere", elsewhere, unreachable },
    };
    // The cases share one item and one address, with the answer replaced each time. None of them
    // may leave the target behind, or the next download call would find the file present and start
    // nothing.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        site.server.answer ("/media/" + site.portrait.key, c.answer);
        lib->download ("bg.beach", Orientation::portrait);
        ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
        EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), c.error);
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (older.loadFileAsString(), "the version before");
        // With the current file missing, fileFor falls back to the older copy, so a failed update
        // does not take a working scene away.
        EXPECT_EQ (lib->fileFor ("bg.beach", Orientation::portrait), older);
        EXPECT_TRUE (partFiles().isEmpty());
    }
    // One request per case, ten for ten: a failed download is not repeated by itself, and the
    // redirect target is not asked for.
    EXPECT_EQ (site.server.requests().size(), (int) std::size (cases));   // the redirect was not followed

    // The next request clears the error; a good file then replaces the old version.
    site.server.answer ("/media/" + site.portrait.key, body (bytes));
    lib->download ("bg.beach", Orientation::portrait);
    // Read before any pumping: the old error is cleared when the request starts, not when it ends.
    EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), "");
    ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
    EXPECT_EQ (read (target), bytes);
    // The older copy goes only now that a checked file has taken the target name; through the ten
    // failures it had to stay.
    EXPECT_FALSE (older.exists());
}

TEST_F (LibraryDownloads, ANewVersionLeavesOneFileOfItsVariant)
{
    const auto itemFolder = folder.getChildFile ("bg.beach");
    ASSERT_TRUE (itemFolder.createDirectory());
    // Neighbours that must survive: other variants, a part file, a file that is no variant at all,
    // and "portrait-hd-", which begins with "portrait-" but belongs to another variant. A match on
    // the prefix alone would delete that last one.
    const juce::StringArray others { "landscape-0000000000000000.mp4", "thumb-0000000000000000.jpg",
                                     "portrait-1111111111111111.mp4.77.part", "portrait-hd-2222222222222222.mp4", "notes.txt" };
    for (auto& name : others)
        ASSERT_TRUE (itemFolder.getChildFile (name).replaceWithText ("keep"));
    // Two outdated portraits, one with another extension: both must go, so the clean-up cannot
    // look for the new file's extension alone.
    ASSERT_TRUE (itemFolder.getChildFile ("portrait-3333333333333333.mp4").replaceWithText ("old"));
    ASSERT_TRUE (itemFolder.getChildFile ("portrait-4444444444444444.mov").replaceWithText ("older"));

    lib->download ("bg.beach", Orientation::portrait);
    ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
    auto expected = others;
    expected.add (fileOf ("bg.beach", "portrait").getFileName());
    // The comparison of string arrays depends on order, so the expected names are sorted, with
    // case taken into account, to match the listing.
    expected.sort (false);
    EXPECT_EQ (filesBelow (itemFolder), expected);
    // The part file was planted after the library was constructed, so the clean-up at construction
    // did not see it. TearDown would report it if it stayed.
    itemFolder.getChildFile ("portrait-1111111111111111.mp4.77.part").deleteFile();
}

TEST_F (LibraryDownloads, ABatchStopsAtItsFirstFailure)
{
    // Three basic items; the second one's file is gone from the server.
    const auto a = asset ("a.png", 2000, 10), b = asset ("b.png", 2000, 11), c = asset ("c.png", 2000, 12);
    site.server.answer ("/media/a.png", body (a.bytes));
    site.server.answer ("/media/c.png", body (c.bytes));
    // None of the items has a thumbnail, so a request beyond the three images could not be
    // explained by one.
    open (catalogue (2, site.baseUrl(), { item ("fg.a", { { "image", &a } }, nullptr, true, true),
                                          item ("fg.b", { { "image", &b } }, nullptr, true, true),
                                          item ("fg.c", { { "image", &c } }, nullptr, true, true) }));
    // Three files of 2000 bytes, with none on disk yet.
    EXPECT_EQ (lib->basicBytesToDownload (Orientation::portrait), 6000);
    lib->downloadBasic (Orientation::portrait);
    EXPECT_FALSE (lib->isDownloading ("fg.a", Orientation::portrait));   // the pack's key is "#basic"
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return lib->getBasicProgress() < 0.0f; }, 20000));
    EXPECT_EQ (lib->getBasicError(), "This item is no longer on the server - check for library updates");
    EXPECT_EQ (read (fileOf ("fg.a", "image")), a.bytes);
    EXPECT_FALSE (fileOf ("fg.b", "image").exists());
    EXPECT_FALSE (fileOf ("fg.c", "image").exists());
    // The server has a good answer for c.png, so its absence from the requests shows that the
    // batch ended at b and did not just fail again.
    EXPECT_EQ (site.mediaRequests(), juce::StringArray ({ "a.png", "b.png" }));
    // The file fetched before the failure is kept, so 6000 - 2000 = 4000 bytes are left and
    // another try need not fetch fg.a again.
    EXPECT_EQ (lib->basicBytesToDownload (Orientation::portrait), 4000);
    EXPECT_FALSE (lib->isBasicDownloaded (Orientation::portrait));
}

TEST_F (LibraryDownloads, TheBasicPackAndTheThumbnails)
{
    // Two basic files, the second a while late: the pack's progress stops between them.
    Answer late = body (site.landscape.bytes);
    late.delayMs = 600;
    site.server.answer ("/media/" + site.landscape.key, late);
    // The pack for landscape is the landscape variant of the scene plus the sticker's single
    // image; the portrait file is not counted.
    EXPECT_EQ (lib->basicBytesToDownload (Orientation::landscape), (juce::int64) (site.landscape.bytes.getSize() + site.heart.bytes.getSize()));
    lib->downloadBasic (Orientation::landscape);
    std::vector<float> seen;
    // As with a single item, the progress is read without pumping, so that 1.0 can be seen before
    // the pack is collected.
    ASSERT_TRUE (zorvatest::waitUntil ([&]
    {
        seen.push_back (lib->getBasicProgress());
        return seen.back() == 1.0f;
    }, 20000));
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    // The delay of 600 ms before the first file gives polling time to meet values below the end.
    // At least one must lie above 0 and at most at 0.99, so the progress cannot jump from 0
    // straight to 1.
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (float p) { return p > 0.0f && p <= 0.99f; }));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return lib->getBasicProgress() < 0.0f; }, 20000));
    EXPECT_EQ (lib->getBasicError(), "");
    EXPECT_TRUE (lib->isBasicDownloaded (Orientation::landscape));
    EXPECT_FALSE (lib->isBasicDownloaded (Orientation::portrait));
    EXPECT_EQ (lib->basicBytesToDownload (Orientation::landscape), 0);
    EXPECT_TRUE (lib->isDownloaded ("fg.heart", Orientation::portrait));   // a sticker serves both

    // Every missing thumbnail in one request.
    lib->downloadThumbnails();
    // The wait is on the files themselves. thumbnailFor gives a path that exists only once the
    // download has been checked and renamed.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return lib->thumbnailFor ("fg.heart").existsAsFile()
                                                      && lib->thumbnailFor ("bg.beach").existsAsFile(); }, 20000));
    EXPECT_EQ (read (lib->thumbnailFor ("bg.beach")), site.bgThumb.bytes);
    EXPECT_EQ (lib->thumbnailFor ("bg.beach").getFileName(), "thumb-" + site.bgThumb.sha().substring (0, 16) + ".jpg");
    // Exact order and no repeats: the two files of the pack first, then the two thumbnails in
    // catalogue order.
    EXPECT_EQ (site.mediaRequests(), juce::StringArray (site.landscape.key, site.heart.key, site.bgThumb.key, site.heartThumb.key));
}

TEST_F (LibraryDownloads, CancellingOrClosingMidBodyEndsAtOnceAndLeavesNoPartFile)
{
    // The first 64 KiB block arrives, then the server holds the connection open.
    Answer held = body (site.portrait.bytes);
    held.cutAfter = 66000;
    held.hang = true;
    site.server.answer ("/media/" + site.portrait.key, held);
    const auto target = fileOf ("bg.beach", "portrait");
    auto partExists = [&] { return partFiles().size() == 1; };

    // cancelBasic with nothing running says nothing.
    lib->cancelBasic();
    lib->dispatchPendingMessages();
    // Zero also shows that applying the catalogue in SetUp announced nothing, so the counts below
    // belong to the pack alone.
    EXPECT_EQ (changes.count, 0);

    lib->downloadBasic (Orientation::portrait);
    lib->dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);
    // Both conditions are needed: the part file may exist before the first block is counted, and
    // the cancel is meant to strike in the middle of a body.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return partExists() && lib->getBasicProgress() > 0.0f; }, 10000));
    // A part file lies beside its target and starts with the target's full name, followed by a
    // dot, something of its own and ".part".
    EXPECT_TRUE (partFiles()[0].endsWith (".part") && partFiles()[0].startsWith ("bg.beach/" + target.getFileName() + "."));
    auto started = juce::Time::getMillisecondCounterHiRes();
    lib->cancelBasic();
    // The server would hold the connection open, so a quick return means that the cancel itself
    // broke off the read. Nothing is pumped before the next checks, so the part file must be gone
    // when cancelBasic returns.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_EQ (lib->getBasicProgress(), -1.0f);
    EXPECT_TRUE (partFiles().isEmpty());
    EXPECT_FALSE (target.exists());
    lib->dispatchPendingMessages();
    EXPECT_EQ (changes.count, 2);
    // Gives a late message from the cancelled request the chance to arrive; it must not turn the
    // cancel into an error.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (lib->getBasicError(), "");   // a cancelled request keeps no error

    // Closing the library in the middle of two downloads.
    lib->download ("bg.beach", Orientation::portrait);
    Answer heldToo = body (site.heart.bytes);
    heldToo.cutAfter = 100;
    heldToo.hang = true;
    site.server.answer ("/media/" + site.heart.key, heldToo);
    lib->download ("fg.heart", Orientation::portrait);
    // Both transfers must have a part file open before the library is closed, so the destructor
    // has two running requests to end and two files to remove.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return partFiles().size() == 2; }, 10000));
    started = juce::Time::getMillisecondCounterHiRes();
    // The counter has to be detached while lib still exists; TearDown then finds a null pointer
    // and skips this.
    lib->removeChangeListener (&changes);
    lib.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_TRUE (partFiles().isEmpty());
    EXPECT_FALSE (target.exists());
}

TEST_F (LibraryDownloads, SignedMediaAskTheResolverForTheirAddress)
{
    // Marks the media as signed, which makes the library ask resolveSignedUrl for the address
    // instead of joining baseUrl and key.
    auto signedMedia = [] (const Asset& a)
    {
        auto m = a.media();
        m.getDynamicObject()->setProperty ("signed", true);
        return m;
    };
    auto c = catalogue (2, site.baseUrl(), {});
    auto bg = item ("bg.beach", { { "portrait", &site.portrait } });
    bg.getProperty ("variants", {}).getDynamicObject()->setProperty ("portrait", signedMedia (site.portrait));
    // getProperty returns a var that shares the array with the catalogue, so the item added here
    // lands in c itself.
    c.getProperty ("items", {}).getArray()->add (bg);
    open (c);
    site.server.answer ("/signed/portrait?token=1", body (site.portrait.bytes));

    // An empty error means that the download succeeds. That case must come last: once the file is
    // there, download starts nothing and a later resolver would not be asked.
    const struct
    {
        const char* what;
        zvcam::CameraLibrary::SignedUrlResolver resolver;
        juce::String error;
    } cases[] = {
        { "no resolver", nullptr, unreachable },
        { "no address, no reason", [] (auto&, auto&, auto&, auto&) { return juce::String(); }, unreachable },
        { "no address, a reason", [] (auto&, auto&, juce::String& e, auto&) { e = "The Zorva server refused the download (expired)"; return juce::String(); },
          "The Zorva server refused the download (expired)" },
        { "an address the rule refuses", [] (auto&, auto&, auto&, auto&) { return juce::String ("http://10.1.2.3/signed"); }, unreachable },
        { "a file address", [] (auto&, auto&, auto&, auto&) { return juce::String ("file:///etc/passwd"); }, unreachable },
        { "a good address", [this] (const juce::String& id, const juce::String& variant, auto&, auto&)
          { return id == "bg.beach" && variant == "portrait" ? site.server.base() + "/signed/portrait?token=1" : juce::String(); }, "" },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        lib->resolveSignedUrl = k.resolver;
        lib->download ("bg.beach", Orientation::portrait);
        ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
        EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), k.error);
    }
    EXPECT_EQ (read (fileOf ("bg.beach", "portrait")), site.portrait.bytes);
    EXPECT_EQ (site.server.requests(), juce::StringArray ("/signed/portrait?token=1"));   // never baseUrl + key
}

TEST_F (LibraryDownloads, AResolverStillAskingWhenTheLibraryClosesIsEndedByTheDownloadsSwitch)
{
    auto c = catalogue (2, site.baseUrl(), {});
    auto bg = item ("bg.beach", { { "portrait", &site.portrait } });
    auto media = site.portrait.media();
    media.getDynamicObject()->setProperty ("signed", true);
    bg.getProperty ("variants", {}).getDynamicObject()->setProperty ("portrait", media);
    c.getProperty ("items", {}).getArray()->add (bg);
    open (c);

    // A resolver that waits on its server for as long as the switch it was given stays up.
    std::atomic<bool> asking { false }, ended { false };
    // Runs on the download's thread and captures the test's locals by reference. That holds
    // because lib.reset() below waits for the thread, so the locals outlive the call.
    lib->resolveSignedUrl = [&] (const juce::String&, const juce::String&, juce::String& error, checkedfetch::Cancel& cancel) {
        asking = true;
        while (! cancel.isCancelled())
            std::this_thread::yield();
        error = "cancelled";
        ended = true;
        return juce::String();
    };
    lib->download ("bg.beach", Orientation::portrait);
    // The library may close only once the resolver is inside its loop; closing earlier could end
    // the request before the resolver was called at all.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return asking.load(); }));
    lib->removeChangeListener (&changes);
    lib.reset();   // returns once the thread has: the switch reached the resolver
    // The resolver sets this as it leaves the loop, so it is true only if the switch was raised
    // while the library closed. Otherwise the loop would go on and the reset would not return.
    EXPECT_TRUE (ended.load());
    EXPECT_TRUE (site.server.requests().isEmpty());
}

TEST_F (LibraryDownloads, AMediaAddressOfItsOwnIsUsedOnlyOverHttpsOnTheCatalogueHost)
{
    // Builds a catalogue whose one item has a portrait with both a key and an address of its own,
    // so the library has to choose between them.
    auto withUrl = [&] (const juce::String& url)
    {
        auto m = site.portrait.media();
        m.getDynamicObject()->setProperty ("url", url);
        auto bg = item ("bg.beach", {});
        bg.getProperty ("variants", {}).getDynamicObject()->setProperty ("portrait", m);
        return catalogue (2, site.baseUrl(), { bg });
    };
    const auto port = juce::String (site.server.getPort());
    // usesBase is true where the address is passed over and the file comes from baseUrl and key as
    // usual. A refused address is thus no error: the download still succeeds.
    const struct
    {
        const char* what;
        juce::String url;
        bool usesBase;
    } cases[] = {
        { "plain http on the same host", "http://127.0.0.1:" + port + "/other/file.mp4", true },
        { "https on another host", "https://cdn.example/file.mp4", true },
        { "a file", "file:///etc/passwd", true },
        // Nothing listens on port 1: the address is tried and refused at once.
        { "https on the catalogue's host", "https://127.0.0.1:1/other/file.mp4", false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open (withUrl (c.url));
        const int before = site.mediaRequests().size();
        lib->download ("bg.beach", Orientation::portrait);
        ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
        // The request list grows over the whole test, so the difference is taken for each case.
        EXPECT_EQ (site.mediaRequests().size() - before, c.usesBase ? 1 : 0);
        EXPECT_EQ (lib->isDownloaded ("bg.beach", Orientation::portrait), c.usesBase);   // no TLS on the test server
        // Without this the next case would find the file present, since the digest and so the name
        // are the same, and no request would be made.
        fileOf ("bg.beach", "portrait").deleteFile();
    }
    // The plain http case points at this very server, so following it would have left an "/other"
    // entry here.
    for (auto& p : site.server.requests())
        EXPECT_FALSE (p.startsWith ("/other")) << p;
}

TEST_F (LibraryDownloads, WithoutAnApiBaseDownloadsFailAtOnce)
{
    lib->removeChangeListener (&changes);
    lib = std::make_unique<CameraLibrary> (folder, "");
    lib->addChangeListener (&changes);
    ASSERT_TRUE (lib->applyCatalog (site.catalogue (1)));
    lib->download ("bg.beach", Orientation::portrait);
    lib->dispatchPendingMessages();
    // One change and not two: without a base there is no start to announce, just the failure, and
    // it is known when download returns. No waiting for a thread is needed.
    EXPECT_EQ (changes.count, 1);
    lib->downloadBasic (Orientation::portrait);
    lib->dispatchPendingMessages();
    EXPECT_EQ (changes.count, 2);
    EXPECT_FALSE (lib->isDownloading ("bg.beach", Orientation::portrait));
    EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), noServer);
    EXPECT_EQ (lib->getBasicError(), noServer);
    EXPECT_EQ (site.server.requestCount(), 0);
}

TEST_F (LibraryDownloads, AnItemFolderThatCannotBeMadeIsReported)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("bg.beach").replaceWithText ("a file where the item folder goes"));
    lib->download ("bg.beach", Orientation::portrait);
    ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
    // The message names the item folder that could not be made, not the library folder above it.
    EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait),
               "Could not write to the Zorva folder (" + folder.getChildFile ("bg.beach").getFullPathName() + ")");
    // The folder is prepared before the server is asked, so nothing is fetched that could not be
    // stored.
    EXPECT_EQ (site.server.requestCount(), 0);

    // An item folder that is a link leads elsewhere: refused the same way.
    folder.getChildFile ("bg.beach").deleteFile();
    // "outside" is the one name besides the library folder that TearDown accepts in the scratch
    // folder.
    const auto outside = scratch.folder.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("bg.beach"), true));
    lib->download ("bg.beach", Orientation::portrait);
    ASSERT_TRUE (finished ("bg.beach", Orientation::portrait));
    EXPECT_TRUE (lib->getDownloadError ("bg.beach", Orientation::portrait).startsWith ("Could not write to the Zorva folder ("));
    // The count is taken at the link's destination, where a download that followed the link would
    // have left a file or a part file.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    folder.getChildFile ("bg.beach").deleteFile();
}

// A new user's first start with the maker's server set in the settings: the catalogue is
// fetched and cached, the basic pack comes down with progress, a newer catalogue's file
// replaces the old one, and the next start reads the cache. With no server set, nothing
// is asked.
TEST_F (LibraryDownloads, ANewUserWithTheMakersServer)
{
    // The fixture's library has its server passed in. This test needs one that takes the server
    // from the settings, so the first one is closed.
    lib->removeChangeListener (&changes);
    lib.reset();
    const auto libraryFolder = zvcam::scenestore::cameraFolder().getChildFile ("Library");
    // This folder lies under cameraFolder and not in the scratch folder, so the test empties it at
    // the start and again at the end.
    libraryFolder.deleteRecursively();
    sharedsettings::setValue (makersettings::apiBaseKey, site.server.base());
    // Clears the setting on leaving the test, also when an ASSERT returns early; other tests of
    // the same process would otherwise inherit this server's address.
    struct Reset
    {
        ~Reset() { sharedsettings::setValue (makersettings::apiBaseKey, ""); }
    } reset;

    site.publish (site.catalogue (1));
    auto first = std::make_unique<CameraLibrary> (libraryFolder);
    EXPECT_EQ (first->version, -1);
    first->refreshCatalog();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return first->catalogState != CameraLibrary::checking; }, 20000));
    EXPECT_EQ (first->catalogState, CameraLibrary::updated);
    EXPECT_TRUE (libraryFolder.getChildFile ("catalog.json").existsAsFile());

    first->downloadBasic (Orientation::portrait);
    float most = 0.0f;
    ASSERT_TRUE (zorvatest::pumpUntil ([&]
    {
        // Pumping collects the pack, after which the progress is -1, so the highest value is kept
        // to show that it rose above 0 at some time.
        most = std::max (most, first->getBasicProgress());
        return first->getBasicProgress() < 0.0f;
    }, 20000));
    EXPECT_GT (most, 0.0f);
    EXPECT_TRUE (first->isBasicDownloaded (Orientation::portrait));
    first->downloadThumbnails();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return first->thumbnailFor ("bg.beach").existsAsFile(); }, 20000));

    // The maker publishes a new portrait file.
    const auto newer = asset ("bg/beach-portrait-2.mp4", 71000, 21);
    site.server.answer ("/media/" + newer.key, body (newer.bytes));
    auto v2 = catalogue (2, site.baseUrl(), { item ("bg.beach", { { "portrait", &newer }, { "landscape", &site.landscape } }, &site.bgThumb),
                                              item ("fg.heart", { { "image", &site.heart } }, &site.heartThumb, true) });
    site.publish (v2);
    first->refreshCatalog();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return first->catalogState != CameraLibrary::checking; }, 20000));
    EXPECT_EQ (first->catalogState, CameraLibrary::updated);
    // The first portrait file is still on disk, but the new digest asks for another name, so the
    // item counts as not downloaded.
    EXPECT_FALSE (first->isDownloaded ("bg.beach", Orientation::portrait));
    first->download ("bg.beach", Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! first->isDownloading ("bg.beach", Orientation::portrait); }, 20000));
    juce::StringArray portraits;
    for (auto& f : filesBelow (libraryFolder.getChildFile ("bg.beach")))
        if (f.startsWith ("portrait-"))
            portraits.add (f);
    EXPECT_EQ (portraits, juce::StringArray ("portrait-" + newer.sha().substring (0, 16) + ".mp4"));
    first.reset();

    // The next start reads the cache and asks nothing.
    const int asked = site.server.requestCount();
    // Built without a call of refreshCatalog: version, items and downloaded files must all come
    // from the folder.
    CameraLibrary again (libraryFolder);
    EXPECT_EQ (again.version, 2);
    EXPECT_TRUE (again.isDownloaded ("bg.beach", Orientation::portrait));
    EXPECT_TRUE (again.isBasicDownloaded (Orientation::portrait));
    // A request made in the background would not show at once, so the loop runs for a while before
    // the count is compared.
    zorvatest::pumpMessages (100);
    EXPECT_EQ (site.server.requestCount(), asked);

    // No server in the settings: nothing is ever asked.
    sharedsettings::setValue (makersettings::apiBaseKey, "");
    CameraLibrary offline (libraryFolder);
    offline.refreshCatalog();
    // Landscape was not fetched above, so this is a real request and not one dropped because the
    // file is present.
    offline.download ("bg.beach", Orientation::landscape);
    EXPECT_EQ (offline.catalogError, noServer);
    EXPECT_EQ (offline.getDownloadError ("bg.beach", Orientation::landscape), noServer);
    EXPECT_EQ (site.server.requestCount(), asked);
    libraryFolder.deleteRecursively();
}

TEST_F (LibraryDownloads, AnItemAskedForWhileTheBasicPackFetchesItArrivesOnce)
{
    // The first request of the beach's portrait file is held until a second request of
    // the same file comes (or a while passes), so both runs reach the one item folder
    // at the same moment, whichever of them started first.
    const struct
    {
        const char* name;
        bool basicFirst;
    } orders[] = { { "the pack, then the item", true }, { "the item, then the pack", false } };

    for (auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        folder.deleteRecursively();
        open (site.catalogue (1));
        const auto path = "/media/" + site.portrait.key;
        std::atomic<int> asked { 0 };
        juce::WaitableEvent release;
        // The first request for the file waits and a second one would set it free, so two
        // transfers of the same file would overlap. Other files, such as the sticker's, pass
        // without being counted.
        site.server.onRequest ([&] (const zorvatest::LocalHttpServer::Request& r)
        {
            if (r.target != path)
                return;
            if (++asked == 1)
                release.wait (10000);
            else
                release.signal();
        });
        const int before = site.mediaRequests().size();

        // Both starters are std::function because the choice between them below needs one common
        // type, and two lambdas have two.
        std::function<void()> startPack = [&] { lib->downloadBasic (Orientation::portrait); };
        std::function<void()> startItem = [&] { lib->download ("bg.beach", Orientation::portrait); };
        (order.basicFirst ? startPack : startItem)();
        // The second run starts once the first one's request has reached the server, which fixes
        // the order the case is named after.
        ASSERT_TRUE (zorvatest::waitUntil ([&] { return asked.load() == 1; }, 10000));
        (order.basicFirst ? startItem : startPack)();
        // The result is not checked: when the file is fetched once, as expected, no second request
        // comes and this runs its full 1.5 seconds. The signal after it then frees the held
        // request.
        zorvatest::waitUntil ([&] { return asked.load() >= 2; }, 1500);
        release.signal();

        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! lib->isDownloading ("bg.beach", Orientation::portrait)
                                                          && lib->getBasicProgress() < 0.0f; }, 20000));
        // The handler refers to locals of this pass, so it is taken out before they are destroyed.
        site.server.onRequest (nullptr);
        EXPECT_EQ (lib->getDownloadError ("bg.beach", Orientation::portrait), "");
        EXPECT_EQ (lib->getBasicError(), "");
        EXPECT_TRUE (lib->isDownloaded ("bg.beach", Orientation::portrait));
        EXPECT_TRUE (lib->isBasicDownloaded (Orientation::portrait));
        EXPECT_EQ (read (fileOf ("bg.beach", "portrait")), site.portrait.bytes);
        // The file was fetched once, by whichever run asked first.
        const auto requests = site.mediaRequests();
        int fetched = 0;
        // Counts from the number noted before this pass, since the request list still holds those
        // of the pass before.
        for (int i = before; i < requests.size(); ++i)
            fetched += requests[i] == site.portrait.key ? 1 : 0;
        EXPECT_EQ (fetched, 1);
        // The exact listing rules out a leftover part file or a second copy from the run that came
        // later.
        EXPECT_EQ (filesBelow (folder.getChildFile ("bg.beach")), juce::StringArray ("portrait-" + site.portrait.sha().substring (0, 16) + ".mp4"));
    }
}
