// The sound library: the catalogue, the user's order, pins and hidden sounds, the
// state file, and fetching and installing packs from a server of the test's own.
#include "LibraryFixtures.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "pads/PkCatalog.h"
#include "pads/PkLibrary.h"
#include "pads/PkLibraryWork.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"

#include <sys/stat.h>

using namespace padtest;

namespace
{
// Keeps the order of the items, so a comparison checks the order as well as the content.
juce::StringArray idsOf (const std::vector<const PkLibrary::Item*>& items)
{
    juce::StringArray out;
    for (auto* i : items)
        out.add (i->id);
    return out;
}

// A catalogue whose text nests 200 000 arrays deep (200 KB): a JSON reader without a
// depth limit runs out of stack on it.
juce::String deeplyNested (juce::int64 version)
{
    // The brackets are not closed, so a reader has to go down through the levels before it can
    // find the text broken. The version is the caller's, so a test can make the text look newer
    // than the catalogue in force.
    return "{\"version\":" + juce::String (version) + ",\"items\":[],\"extra\":" + juce::String::repeatedString ("[", 200000);
}

// Starts each test from an empty data folder, as on a first start, and with no server address, so
// a library made here has nowhere to fetch from. A test that needs files in the folder must write
// them before it creates its PkLibrary, which reads them when it is built.
struct Library : ::testing::Test
{
    void SetUp() override
    {
        paths::dataFolder().deleteRecursively();
        paths::dataFolder().createDirectory();
        sharedsettings::setValue ("apiBase", "");
    }
    // The settings outlive the test, so the server address is cleared again for the tests that
    // follow.
    void TearDown() override { sharedsettings::setValue ("apiBase", ""); }

    juce::File stateFile() const { return PkLibrary::folder().getChildFile ("state.xml"); }
};
}

TEST_F (Library, AFirstStartHasTheBuiltInCatalogue)
{
    PkLibrary lib;
    // This version lies below v0, so the catalogues made by the fixtures count as newer than the
    // built-in one.
    EXPECT_EQ (lib.getCatalogVersion(), 1792661305);
    ASSERT_EQ (lib.getGroups().size(), 3u);
    EXPECT_EQ (lib.getAllItems().size(), 63u);
    const auto sfx = lib.getItems ("sfx", false);
    ASSERT_EQ (sfx.size(), 21u);
    EXPECT_EQ (sfx[0]->id, "cuoi-d-ong");
    EXPECT_EQ (sfx[11]->name, juce::String::fromUTF8 ("VỖ TAY"));
    for (auto* item : sfx)
    {
        // Built-in sounds need no download: they are available and current although the data
        // folder was empty a moment ago.
        EXPECT_TRUE (lib.isBuiltIn (item->id) && lib.isAvailable (item->id) && lib.isCurrent (*item)) << item->id;
        juce::String error;
        auto sound = lib.loadSample (item->id, error);
        ASSERT_NE (sound, nullptr) << item->id << error;
        // The decoded length, frames divided by sample rate, must agree with the catalogue's
        // seconds within 0.02 s, which is 882 frames at 44100 Hz.
        EXPECT_NEAR (sound->buffer.getNumSamples() / sound->sampleRate, item->seconds, 0.02) << item->id;
    }
    ASSERT_EQ (lib.packsFor ("music").size(), 1u);
    EXPECT_EQ (lib.packsFor ("music")[0]->id, "music-1");
    EXPECT_EQ (lib.packsFor ("music")[0]->bytes, 15601173);
    // The "sfx" group is built in and has no pack to download, unlike "music".
    EXPECT_TRUE (lib.packsFor ("sfx").empty());
    // Creating the library has already written the state file, with nothing hidden and one Order
    // element for each of the three groups.
    auto state = juce::XmlDocument::parse (stateFile());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getChildByName ("Hidden")->getAllSubText(), "");
    int orders = 0;
    for (auto* e : state->getChildWithTagNameIterator ("Order"))
        orders += e != nullptr ? 1 : 0;
    EXPECT_EQ (orders, 3);
}

TEST_F (Library, CataloguesApplyOnlyWhenNewerValidAndSafe)
{
    PkLibrary lib;
    // The pack's zip is empty because this test downloads nothing; it needs just the entries in
    // the catalogue.
    const auto good = catalogue (10, "", { { "music-1", "music", { "song-a", "song-b" }, {} } });
    ASSERT_TRUE (lib.applyCatalog (good));
    EXPECT_EQ (lib.getCatalogVersion(), v0 + 10);
    EXPECT_EQ (lib.getGroups().size(), 3u);
    // Version 10 is in force now, and an equal version is not newer.
    EXPECT_FALSE (lib.applyCatalog (good));   // same version

    auto itemsAsObject = catalogue (11, "", {});
    // The version is newer and the rest is well formed, so the wrong type of "items" is the one
    // reason left to refuse it.
    itemsAsObject.getDynamicObject()->setProperty ("items", object ({}));
    EXPECT_FALSE (lib.applyCatalog (itemsAsObject));

    // Ids become file and folder names: anything but [A-Za-z0-9_-]{1,64} refuses the catalogue.
    juce::StringArray badIds { "../x", "a/b", "", "x y" };
    // One character more than the 64 that an id may have.
    badIds.add (juce::String::repeatedString ("a", 65));
    for (auto& bad : badIds)
    {
        SCOPED_TRACE (bad.toStdString());
        // The bad id is tried as a sound's id and then as a pack's id, since both become names on
        // disk. Version 12 can be used for each attempt because a refused catalogue leaves version
        // 10 in force.
        EXPECT_FALSE (lib.applyCatalog (catalogue (12, "", { PackSpec ("music-1", "music", juce::StringArray (bad), {}) })));
        EXPECT_FALSE (lib.applyCatalog (catalogue (12, "", { PackSpec (bad, "music", juce::StringArray ("ok"), {}) })));
    }
    // An id written as a number is its text, but 1e999 has none that the cached copy can
    // hold (it is written as null): refused now, not at the next start from the cache.
    const auto numbered = juce::JSON::toString (catalogue (12, "", {})).replace ("\"id\": \"sfx\"", "\"id\": 1e999");
    // The replacement depends on how JUCE spaces its JSON. If it matched nothing, the catalogue
    // would be valid and the refusal below would test nothing.
    ASSERT_TRUE (numbered.contains ("1e999"));
    const auto parsed = pkcatalog::parse (numbered.toRawUTF8(), numbered.getNumBytesAsUTF8());
    EXPECT_FALSE (lib.applyCatalog (parsed));
    // Takes the same route as the cache: written as text, parsed and read again. The number does
    // not survive as an id, so this copy is refused too.
    const auto cached = juce::JSON::toString (parsed);
    pkcatalog::Contents again;
    EXPECT_FALSE (pkcatalog::read (pkcatalog::parse (cached.toRawUTF8(), cached.getNumBytesAsUTF8()), again));

    // After the refusals the library is as the first catalogue left it: its version, its two songs
    // in order and its one pack.
    EXPECT_EQ (lib.getCatalogVersion(), v0 + 10);
    EXPECT_EQ (idsOf (lib.getItems ("music", false)), juce::StringArray ({ "song-a", "song-b" }));
    ASSERT_EQ (lib.packsFor ("music").size(), 1u);
    EXPECT_EQ (lib.packsFor ("music")[0]->id, "music-1");
    // A sound that the catalogue lists is not available until its pack is installed. Loading it
    // gives null and a message for the user.
    EXPECT_FALSE (lib.isAvailable ("song-a"));
    juce::String error;
    EXPECT_EQ (lib.loadSample ("song-a", error), nullptr);
    EXPECT_EQ (error, "This sound is not downloaded yet");
}

TEST_F (Library, ACachedCatalogueTooDeeplyNestedIsRefused)
{
    const auto cached = PkLibrary::folder().getChildFile ("catalog.json");
    // SetUp removed the library's folder with the data folder, so it is made again before the
    // cache file is written.
    ASSERT_TRUE (PkLibrary::folder().createDirectory());
    // The version is above the built-in one, so age is not what keeps this catalogue from being
    // used.
    ASSERT_TRUE (cached.replaceWithText (deeplyNested (v0 + 5)));
    PkLibrary lib;   // the built-in catalogue
    EXPECT_EQ (lib.getCatalogVersion(), 1792661305);
    EXPECT_EQ (lib.getAllItems().size(), 63u);
    EXPECT_EQ (lib.getItems ("sfx", false).size(), 21u);
}

TEST_F (Library, OrderPinsAndHiddenSoundsAreKeptAcrossRestarts)
{
    // The catalogue as a fetch leaves it in the cache, newer than the built-in one.
    auto cache = [] (const juce::var& c) { paths::replaceFileAtomically (PkLibrary::folder().getChildFile ("catalog.json"), juce::JSON::toString (c)); };
    cache (catalogue (10, "", { PackSpec ("music-1", "music", { "a", "b", "c", "d" }, {}) }));
    {
        PkLibrary lib;
        EXPECT_EQ (lib.getCatalogVersion(), v0 + 10);
        // Pinning moves the sound to the front of its group: a, b, c, d becomes c, a, b, d.
        lib.setPinned ("c", true);
        EXPECT_EQ (idsOf (lib.getItems ("music", false)), juce::StringArray ({ "c", "a", "b", "d" }));
        lib.moveItem ("a", -1);   // pinned items never swap with unpinned ones
        EXPECT_EQ (idsOf (lib.getItems ("music", false)), juce::StringArray ({ "c", "a", "b", "d" }));
        // Hiding the same sound twice counts once, as hiddenCount shows below.
        lib.setHidden ("b", true);
        lib.setHidden ("b", true);
        // Just the sign of the step matters. In c, a, b, d the next visible sound after a is d, so
        // a goes behind d and passes the hidden b on the way: c, b, d, a.
        lib.moveItem ("a", 5);    // one place, over the hidden neighbour
        EXPECT_EQ (lib.getOrder ("music"), juce::StringArray ({ "c", "b", "d", "a" }));
        EXPECT_EQ (idsOf (lib.getItems ("music", false)), juce::StringArray ({ "c", "d", "a" }));
        EXPECT_EQ (lib.hiddenCount ("music"), 1);
        // Unpinning does not undo the move to the front, so c keeps its first place.
        lib.setPinned ("c", false);   // stays where it is
        EXPECT_EQ (lib.getOrder ("music")[0], "c");
    }
    // The first library is gone by now, so the next one can learn the order and the hidden sounds
    // only from the state file. The newer catalogue adds e, which the saved order does not
    // contain.
    cache (catalogue (11, "", { PackSpec ("music-1", "music", { "a", "b", "c", "d", "e" }, {}) }));
    {
        PkLibrary lib;   // a restart with a newer catalogue: the order kept, new sounds at the end
        EXPECT_EQ (lib.getOrder ("music"), juce::StringArray ({ "c", "b", "d", "a", "e" }));
        EXPECT_TRUE (lib.isHidden ("b"));
        lib.showAllHidden ("music");
        EXPECT_FALSE (lib.isHidden ("b"));
    }

    // Unsafe or blank tokens in the file are dropped; a later Order of a group wins.
    stateFile().replaceWithText ("<?xml version=\"1.0\"?><PkLibrary><Hidden>a,, b,../x,c</Hidden><Pinned>d</Pinned><New/>"
                                 "<Order group=\"music\">a,b</Order><Order group=\"music\">e,d</Order>"
                                 "<Order group=\"../up\">a</Order><Installed id=\"zz\" group=\"music\"/></PkLibrary>");
    PkLibrary lib;
    EXPECT_TRUE (lib.isHidden ("a"));
    EXPECT_TRUE (lib.isHidden ("c"));
    EXPECT_FALSE (lib.isHidden ("../x"));
    EXPECT_TRUE (lib.isPinned ("d"));
    // The second Order gives e, d, and the sounds it leaves out follow in catalogue order: a, b,
    // c. The pinned d stays second, so reading a pin from the file does not move the sound to the
    // front.
    EXPECT_EQ (lib.getOrder ("music"), juce::StringArray ({ "e", "d", "a", "b", "c" }));
    // The file is read again after the library was created: loading has also written the state
    // back without the dropped entries.
    EXPECT_FALSE (stateFile().loadFileAsString().contains ("../"));
    EXPECT_FALSE (stateFile().loadFileAsString().contains ("zz"));   // its file does not exist
    // This file was readable XML, so there is nothing to tell the user.
    EXPECT_EQ (lib.takeStartupNotice(), "");
}

TEST_F (Library, AnUnreadableStateFileIsKeptAside)
{
    PkLibrary::folder().createDirectory();
    // The elements are left open, so the text does not parse as XML, but it still holds a word by
    // which to recognise the user's data.
    stateFile().replaceWithText ("<PkLibrary><Pinned>mine");
    PkLibrary lib;
    juce::Array<juce::File> aside;
    // The old file is moved to a name that starts with "state.xml.bad-", so what the user had can
    // still be found.
    PkLibrary::folder().findChildFiles (aside, juce::File::findFiles, false, "state.xml.bad-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_TRUE (aside[0].loadFileAsString().contains ("mine"));
    EXPECT_TRUE (lib.takeStartupNotice().contains (aside[0].getFileName()));
    // The notice is handed out once; the first call has taken it.
    EXPECT_EQ (lib.takeStartupNotice(), "");
}

// A state nested past any real one (JUCE's XML reader recurses once per level) and FIFOs
// in place of the cached catalogue or the state (no writer will ever come) are passed
// over at once: the built-in catalogue serves and the state starts afresh.
TEST_F (Library, FifosAndADeeplyNestedStateAreRefusedAtOnce)
{
    ASSERT_TRUE (PkLibrary::folder().createDirectory());
    const auto cached = PkLibrary::folder().getChildFile ("catalog.json");
    // Opening a FIFO for reading normally waits for a writer, so a library that opened this as an
    // ordinary file would hang at start.
    ASSERT_EQ (::mkfifo (cached.getFullPathName().toRawUTF8(), 0600), 0);
    stateFile().replaceWithText ("<PkLibrary>" + juce::String::repeatedString ("<Pinned>", 100000));
    {
        // The temporary library is made and destroyed inside the guarded call, so its start and
        // its end both have to finish without blocking.
        const auto notice = zorvatest::unblocked ("the library over a FIFO catalogue", [] { return PkLibrary().takeStartupNotice(); });
        EXPECT_TRUE (notice.contains ("state.xml.bad-")) << notice;
    }
    // The first library left a fresh state file here, and mkfifo fails if the path exists.
    stateFile().deleteFile();
    ASSERT_EQ (::mkfifo (stateFile().getFullPathName().toRawUTF8(), 0600), 0);
    const auto version = zorvatest::unblocked ("the library over a FIFO state", [] { return PkLibrary().getCatalogVersion(); });
    EXPECT_EQ (version, 1792661305);
}

TEST_F (Library, AddressesTheLibraryMayFetch)
{
    // Plain http is accepted for this machine alone, other hosts need https. The host is what
    // counts: text before an @ is user information, and a name that merely begins with the
    // loopback address is another host. Other schemes, relative paths and empty text are refused.
    const std::pair<const char*, bool> cases[] = {
        { "https://media.example.com/x.zip", true }, { "http://127.0.0.1:8080/x", true },
        { "http://localhost/x", true },              { "http://[::1]:9/x", true },
        { "http://media.example.com/x.zip", false }, { "file:///etc/passwd", false },
        { "ftp://example.com/x", false },            { "http://127.0.0.1@evil.com/x", false },
        { "packs/x.zip", false },                    { "", false },
        { "http://127.0.0.1.evil.com/x", false },
    };
    for (auto& [url, ok] : cases)
        EXPECT_EQ (PkLibrary::isAllowedAddress (url), ok) << url;
}

//==============================================================================
namespace
{
// A library with a server of the test's own as the maker's API and media host.
struct LibraryServer : Library
{
    // Declared before the library, so the server is destroyed after it.
    zorvatest::LocalHttpServer server;
    std::unique_ptr<PkLibrary> lib;

    void SetUp() override
    {
        Library::SetUp();
        ASSERT_TRUE (server.isRunning());
        // The address is in the settings before the library is built, so it is there from the
        // library's first moment.
        sharedsettings::setValue ("apiBase", server.base());
        lib = std::make_unique<PkLibrary>();
    }

    void TearDown() override
    {
        // The library ends first, while its server still runs and before the base class clears the
        // address.
        lib.reset();
        Library::TearDown();
    }

    // The catalogue's baseUrl. A pack's key is appended to it, so "packs/music-1.zip" is requested
    // at /media/packs/music-1.zip, the path that serve() answers.
    juce::String media() const { return server.base() + "/media/"; }

    void serve (const PackSpec& p) { serveBytes ("/media/packs/" + p.id + ".zip", p.zip); }
    void serveBytes (const juce::String& path, const juce::MemoryBlock& bytes)
    {
        zorvatest::LocalHttpServer::Answer a;
        a.body = bytes;
        server.answer (path, a);
    }

    // Downloads a group and waits until the result is collected; its error text.
    juce::String download (const juce::String& group)
    {
        lib->download (group);
        // The messages have to be pumped for the result to be collected. 300 rounds of 50 ms allow
        // about 15 seconds, after which the check below reports a download that is still running.
        for (int i = 0; i < 300 && lib->isDownloading (group); ++i)
            zorvatest::pumpMessages (50);
        EXPECT_FALSE (lib->isDownloading (group));
        return lib->downloadError (group);
    }

    void fetchCatalogue()
    {
        lib->refreshCatalog();
        for (int i = 0; i < 200 && lib->isFetching(); ++i)
            zorvatest::pumpMessages (50);
        // One more round after the fetch has ended, for messages that it left behind.
        zorvatest::pumpMessages (50);
    }

    // A first good install of the "music" pack, the state the bad cases must keep.
    PackSpec installGoodMusic()
    {
        // The two songs have different tones, 300 and 500 Hz, so their files differ from each
        // other and from the ones the bad cases offer.
        PackSpec good { "music-1", "music", { "song-a", "song-b" },
                        zipOf ({ { "song-a.ogg", soundBytes (300) }, { "song-b.ogg", soundBytes (500) } }) };
        serve (good);
        EXPECT_TRUE (lib->applyCatalog (catalogue (10, media(), { good })));
        EXPECT_EQ (download ("music"), "");
        return good;
    }

    // Everything in the data folder's parent outside "PkLibrary", with sizes.
    static juce::StringArray outside()
    {
        juce::StringArray out;
        auto root = paths::dataFolder().getParentDirectory();
        // Each entry is a relative path and a size, so a file that is added, removed or resized
        // outside the library's folder changes the list. QuickControls.xml is left out of the
        // comparison.
        for (auto& e : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            if (! e.getFile().isAChildOf (PkLibrary::folder()) && e.getFile() != PkLibrary::folder()
                && e.getFile().getFileName() != "QuickControls.xml")
                out.add (e.getFile().getRelativePathFrom (root) + ":" + juce::String (e.getFileSize()));
        // Sorted, because the order in which a folder is listed is not fixed.
        out.sort (false);
        return out;
    }
};
}

TEST_F (LibraryServer, WithoutAnApiBaseNothingIsRequested)
{
    // The library was built with a server address, so clearing it here shows that the address is
    // looked up when a request is about to be made.
    sharedsettings::setValue ("apiBase", "");
    PackSpec pack { "music-1", "music", { "song-a" }, zipOf ({ { "song-a.ogg", soundBytes (300) } }) };
    serve (pack);
    lib->applyCatalog (catalogue (10, media(), { pack }));
    lib->refreshCatalog();
    EXPECT_FALSE (lib->isFetching());
    lib->download ("music");
    EXPECT_FALSE (lib->isDownloading ("music"));
    EXPECT_EQ (lib->downloadError ("music"), "No server is set up in this copy for the sound library - everything else works without it");
    // Gives a request that was started by mistake time to reach the server before the list is
    // checked.
    zorvatest::pumpMessages (200);
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (LibraryServer, TheCatalogueIsFetchedCachedAndPacksInstalled)
{
    // The zip holds one entry that the pack does not list, extra.txt, which must not reach the
    // items folder.
    PackSpec pack { "music-1", "music", { "song-a", "song-b" },
                    zipOf ({ { "song-a.ogg", soundBytes (300) }, { "song-b.ogg", soundBytes (500) }, { "extra.txt", soundBytes (1) } }) };
    serve (pack);
    // The server's answer holds the catalogue under "catalog", not at the top level.
    const auto wrapped = object ({ { "catalog", catalogue (20, media(), { pack }) } });
    server.answer ("/api/v1/public/pk-library", 200, juce::JSON::toString (wrapped));
    fetchCatalogue();
    EXPECT_EQ (server.requests(), juce::StringArray ({ "/api/v1/public/pk-library" }));
    EXPECT_EQ (lib->getCatalogVersion(), v0 + 20);
    const auto cached = PkLibrary::folder().getChildFile ("catalog.json");
    ASSERT_TRUE (cached.existsAsFile());
    EXPECT_TRUE (cached.loadFileAsString().contains ("\r\n"));

    // The same version again is not written again.
    cached.setLastModificationTime (juce::Time (2001, 1, 1, 0, 0));
    fetchCatalogue();
    EXPECT_EQ (cached.getLastModificationTime().getYear(), 2001);

    ASSERT_EQ (download ("music"), "");
    EXPECT_TRUE (lib->isAvailable ("song-a"));
    EXPECT_TRUE (lib->isNew ("song-b"));
    // packsFor lists what is still to be downloaded, so it is empty once both songs are installed
    // and current.
    EXPECT_TRUE (lib->packsFor ("music").empty());
    EXPECT_FALSE (PkLibrary::folder().getChildFile ("staging-music").exists());
    EXPECT_FALSE (PkLibrary::folder().getChildFile ("items/extra.txt").exists());
    juce::String error;
    EXPECT_NE (lib->loadSample ("song-a", error), nullptr) << error;

    // The callback writes to these locals while messages are pumped. The separate flag tells a
    // call with a null sample from no call at all.
    SfxEngine::SamplePtr async;
    bool called = false;
    lib->loadSampleAsync ("song-b", [&] (SfxEngine::SamplePtr s) { async = s; called = true; });
    for (int i = 0; i < 1000 && ! called; ++i)   // up to 20 s on a busy machine
        zorvatest::pumpMessages (20);
    EXPECT_NE (async, nullptr);

    // A restart keeps what was installed, from the cached catalogue.
    lib.reset();
    // The second library has just the files to go by: the version comes from the cached catalogue,
    // and the installed digests still match it.
    lib = std::make_unique<PkLibrary>();
    EXPECT_EQ (lib->getCatalogVersion(), v0 + 20);
    EXPECT_TRUE (lib->isAvailable ("song-a"));
    EXPECT_TRUE (lib->isCurrent (*lib->findItem ("song-a")));

    // Removing a group deletes its sound files and also clears the mark for new sounds.
    lib->removeDownloaded ("music");
    EXPECT_FALSE (lib->isAvailable ("song-a"));
    EXPECT_FALSE (lib->itemFile ("song-a").exists());
    EXPECT_FALSE (lib->isNew ("song-b"));
}

// Runs a table of failing downloads over one good install. After each case the old sound, the
// folder tree outside the library and the absence of a staging folder are checked.
TEST_F (LibraryServer, BadAnswersLeaveEverythingAsItWas)
{
    const auto good = installGoodMusic();
    // Kept as the reference: the installed file must have this same content after each failed
    // update.
    const auto soundA = lib->itemFile ("song-a").loadFileAsString();
    const auto before = outside();

    zorvatest::ScratchFolder scratch;
    auto link = scratch.folder.getChildFile ("link.ogg");
    // The zip gets an entry that is a symbolic link to a file outside the library, under the name
    // of a listed sound.
    juce::File ("/etc/hostname").createSymbolicLink (link, true);
    juce::ZipFile::Builder linkZip;
    linkZip.addFile (link, 0, "song-a.ogg");
    juce::MemoryBlock linkBytes;
    {
        juce::MemoryOutputStream out (linkBytes, false);
        linkZip.writeToStream (out, nullptr);
    }
    // One byte over the limit for a sound. The block is all zeros, so at compression 9 the zip
    // stays small and the size shows only when the entry is unpacked.
    juce::MemoryBlock huge ((size_t) pklib::maxSoundBytes + 1, true);

    const auto twoSongs = juce::StringArray ({ "song-a", "song-b" });
    auto zipWith = [] (std::vector<std::pair<juce::String, juce::MemoryBlock>> entries) { return zipOf (entries); };
    // These tones differ from the installed 300 and 500 Hz, so a pack that got through by mistake
    // would change the content of song-a.
    const auto goodZip = zipWith ({ { "song-a.ogg", soundBytes (700) }, { "song-b.ogg", soundBytes (900) } });

    struct Case
    {
        const char* what;
        std::vector<PackSpec> packs;
        // Empty means the test's own media address.
        juce::String baseUrl;
        // Runs after the packs are served and can replace the good answer on the same path; empty
        // when the pack itself carries the defect.
        std::function<void (LibraryServer&)> serveIt;
        const char* error;
    };
    auto served = [] (juce::String path, zorvatest::LocalHttpServer::Answer a)
    {
        // Path and answer are captured by value, since the function is kept in the table and
        // called later.
        return [path, a] (LibraryServer& t) { t.server.answer (path, a); };
    };
    zorvatest::LocalHttpServer::Answer shortAnswer, endless, missing, redirect;
    shortAnswer.body = goodZip;
    // The server sends one byte less than the size the catalogue declares for the pack.
    shortAnswer.body.setSize (goodZip.getSize() - 1);
    endless.endless = true;
    missing.status = 404;
    redirect.status = 302;
    redirect.location = "http://media.example.com/packs/music-1.zip";

    const juce::String packPath = "/media/packs/music-1.zip";
    const Case cases[] = {
        { "file address", { { "music-1", "music", twoSongs, goodZip } }, "file:///tmp/", {}, "The Zorva server did not answer - try again later" },
        { "plain http elsewhere", { { "music-1", "music", twoSongs, goodZip } }, "http://media.example.com/", {}, "The Zorva server did not answer - try again later" },
        { "redirect elsewhere", { { "music-1", "music", twoSongs, goodZip } }, "", served (packPath, redirect), "The Zorva server did not answer - try again later" },
        { "status 404", { { "music-1", "music", twoSongs, goodZip } }, "", served (packPath, missing), "The Zorva server is not answering right now - try again later" },
        { "one byte short", { { "music-1", "music", twoSongs, goodZip } }, "", served (packPath, shortAnswer), "The download was interrupted - try again" },
        { "never ends", { { "music-1", "music", twoSongs, goodZip } }, "", served (packPath, endless), "The download was interrupted - try again" },
        { "wrong digest", { { "music-1", "music", twoSongs, goodZip, -1, juce::String::repeatedString ("0", 64) } }, "", {}, "The download was interrupted - try again" },
        { "declared too large", { { "music-1", "music", twoSongs, goodZip, PkLibrary::maxPackBytes + 1 } }, "", {}, "This sound pack is too large to download" },
        { "traversal name", { { "music-1", "music", twoSongs, zipWith ({ { "../song-a.ogg", soundBytes (1) }, { "../../evil.ogg", soundBytes (1) } }) } }, "", {}, "Could not unpack the sounds" },
        { "link entry", { { "music-1", "music", twoSongs, linkBytes } }, "", {}, "Could not unpack the sounds" },
        { "oversized entry", { { "music-1", "music", twoSongs, zipOf ({ { "song-a.ogg", huge } }, 9) } }, "", {}, "Could not unpack the sounds" },
        { "second pack fails", { { "music-1", "music", { "song-a" }, zipWith ({ { "song-a.ogg", soundBytes (700) } }) },
                                 { "music-2", "music", { "song-b" }, zipWith ({ { "nothing.ogg", soundBytes (1) } }) } },
          "", {}, "Could not unpack the sounds" },
    };

    // Raised before each use, so the first case gets 101 and the twelfth 112. A version that was
    // not newer would be refused, and the case would test the catalogue of the one before it.
    juce::int64 version = 100;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto& p : c.packs)
            serve (p);
        if (c.serveIt)
            c.serveIt (*this);
        const auto base = c.baseUrl.isNotEmpty() ? c.baseUrl : media();
        ++version;
        // The version is also part of the items' digests, such as "v101song-a", so the installed
        // songs count as outdated and the group has something to download.
        ASSERT_TRUE (lib->applyCatalog (catalogue (version, base, c.packs, "v" + juce::String (version))));
        EXPECT_EQ (download ("music"), c.error);
        // In the last case the first pack is good and contains song-a, yet the old file must stay:
        // the sounds of a group are put in place only when its packs have all succeeded.
        EXPECT_EQ (lib->itemFile ("song-a").loadFileAsString(), soundA);
        EXPECT_FALSE (PkLibrary::folder().getChildFile ("staging-music").exists());
        EXPECT_EQ (outside(), before);
        // The old sound is kept but remains outdated, so a failed update is not taken for a
        // finished one.
        EXPECT_FALSE (lib->isCurrent (*lib->findItem ("song-a")));
        // Takes the answer away again, so the next case meets just what it serves itself.
        server.answer (packPath, missing);
    }

    // Catalogue answers that are not applied: unsafe ids, an error status, no end.
    const auto versionBefore = lib->getCatalogVersion();
    for (auto answer : { juce::String ("unsafe"), juce::String ("404"), juce::String ("endless"), juce::String ("deep") })
    {
        SCOPED_TRACE (answer);
        // The version offered here is v0 + 999, above the v0 + 112 that the table left in force,
        // so age is not the reason for these refusals.
        if (answer == "deep")
            server.answer ("/api/v1/public/pk-library", 200, deeplyNested (v0 + 999));
        else if (answer == "unsafe")
            server.answer ("/api/v1/public/pk-library", 200,
                           juce::JSON::toString (catalogue (999, media(), { { "../..", "music", { "x" }, goodZip } })));
        else if (answer == "404")
            server.answer ("/api/v1/public/pk-library", 404, juce::JSON::toString (catalogue (999, media(), {})));
        else
            server.answer ("/api/v1/public/pk-library", endless);
        fetchCatalogue();
        EXPECT_EQ (lib->getCatalogVersion(), versionBefore);
        // The refused answers must not reach the cached copy either, where the next start would
        // read them.
        EXPECT_FALSE (PkLibrary::folder().getChildFile ("catalog.json").loadFileAsString().contains ("999"));
    }
    EXPECT_EQ (outside(), before);
    juce::ignoreUnused (good);
}

TEST_F (LibraryServer, AnotherPacksSoundInAZipIsNotInstalled)
{
    // The zip contains meme-x, which the catalogue lists under another pack. Only sounds that
    // belong to the pack being installed are taken from it.
    PackSpec music { "music-1", "music", { "song-a" },
                     zipOf ({ { "song-a.ogg", soundBytes (300) }, { "meme-x.ogg", soundBytes (400) } }) };
    PackSpec meme { "meme-1", "meme", { "meme-x" }, zipOf ({ { "meme-x.ogg", soundBytes (400) } }) };
    serve (music);
    serve (meme);
    lib->applyCatalog (catalogue (10, media(), { music, meme }));
    EXPECT_EQ (download ("music"), "");
    EXPECT_TRUE (lib->isAvailable ("song-a"));
    EXPECT_FALSE (lib->isAvailable ("meme-x"));

    // Cancelling a running download leaves no error and no staging folder.
    zorvatest::LocalHttpServer::Answer slow;
    slow.body = juce::MemoryBlock (1000, true);
    // The declared length equals the catalogue's size for the pack, so the size gives no reason to
    // refuse it. The server then sends 1000 bytes and hangs, which keeps the download running
    // until it is cancelled.
    slow.declaredLength = (juce::int64) meme.zip.getSize();
    slow.hang = true;
    server.answer ("/media/packs/meme-1.zip", slow);
    lib->download ("meme");
    zorvatest::pumpMessages (200);
    EXPECT_TRUE (lib->isDownloading ("meme"));
    lib->cancelDownload ("meme");
    // No messages are pumped after the cancel: the download has ended and its staging folder is
    // gone by the time cancelDownload returns.
    EXPECT_FALSE (lib->isDownloading ("meme"));
    EXPECT_EQ (lib->downloadError ("meme"), "");
    EXPECT_FALSE (PkLibrary::folder().getChildFile ("staging-meme").exists());
}

TEST_F (LibraryServer, EndingTheLibraryNeverWaitsOnAStalledServer)
{
    // Each case: the server takes the request and never answers; the work is ended by
    // destroying what owns it, promptly, and leaves what was there before untouched.
    const auto good = installGoodMusic();
    const auto catalogueFile = PkLibrary::folder().getChildFile ("catalog.json");
    // A marker in place of the cached catalogue: any write by the library would replace it. It is
    // not a usable catalogue, so a library created later in this test starts from the built-in
    // one.
    catalogueFile.replaceWithText ("{\"kept\": true}");
    const auto installedFile = lib->itemFile ("song-a");
    const auto installedSize = installedFile.getSize();
    // The size is zero for a missing file, so without this check the comparison of sizes below
    // could pass with no sound installed.
    ASSERT_GT (installedSize, 0);

    zorvatest::LocalHttpServer::Answer stalled;
    stalled.silent = true;
    server.answer ("/api/v1/public/pk-library", stalled);
    server.answer ("/media/packs/music-2.zip", stalled);
    // Offers song-a again in another pack. Together with the digest prefix "v2" below, this makes
    // the installed song outdated, so there is something to download.
    PackSpec next { "music-2", "music", { "song-a" }, zipOf ({ { "song-a.ogg", soundBytes (700) } }) };

    struct Case
    {
        const char* name;
        const char* path;
        // start sets the work going, end stops it by destroying the library or cancelling the
        // download; only end is timed.
        std::function<void (LibraryServer&)> start, end;
    };
    const Case cases[] = {
        { "catalogue, library destroyed", "/api/v1/public/pk-library",
          [] (LibraryServer& t) { t.lib->refreshCatalog(); }, [] (LibraryServer& t) { t.lib.reset(); } },
        { "pack, library destroyed", "/media/packs/music-2.zip",
          [] (LibraryServer& t) { t.lib->download ("music"); }, [] (LibraryServer& t) { t.lib.reset(); } },
        { "pack, download cancelled", "/media/packs/music-2.zip",
          [] (LibraryServer& t) { t.lib->download ("music"); }, [] (LibraryServer& t) { t.lib->cancelDownload ("music"); } },
    };
    for (const auto& c : cases)
    {
        // The cases that destroy the library leave the pointer empty, so a new one is made. It
        // starts below version 30, so the same catalogue applies again.
        if (lib == nullptr)
            lib = std::make_unique<PkLibrary>();
        ASSERT_TRUE (lib->applyCatalog (catalogue (30, media(), { next }, "v2"))) << c.name;
        // The server's list grows over the cases, so the count before the start is also the index
        // of the request that this case makes.
        const int before = server.requests().size();
        c.start (*this);
        // The clock must not start before the server has the request; otherwise the case could end
        // work that was not yet waiting on the network.
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return server.requests().size() > before; }, 10000)) << c.name;
        EXPECT_EQ (server.requests()[before], c.path) << c.name;
        zorvatest::pumpMessages (200);
        const auto started = juce::Time::getMillisecondCounter();
        c.end (*this);
        // A quit never waits on the network; the bound leaves room for a loaded machine.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u) << c.name;
        // A late result of the ended work would arrive here, before the cached catalogue, the
        // installed sound and the staging folder are checked.
        zorvatest::pumpMessages (50);
        EXPECT_EQ (catalogueFile.loadFileAsString(), "{\"kept\": true}") << c.name;
        EXPECT_EQ (installedFile.getSize(), installedSize) << c.name;
        EXPECT_FALSE (PkLibrary::folder().getChildFile ("staging-music").exists()) << c.name;
    }
    juce::ignoreUnused (good);
    // The library of later tests starts without these sounds and this catalogue.
    lib.reset();
    PkLibrary::folder().deleteRecursively();
}
