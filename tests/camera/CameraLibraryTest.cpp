// The scene library's catalogue: what it accepts (nothing past the JSON gate), the cache
// (never a FIFO), the check against a server of the test's own, and which local file
// belongs to an item.
#include "LibraryFixtures.h"
#include "camera/CameraLibraryWork.h"
#include "BinaryData.h"
#include "support/Unblocked.h"

#include <sys/stat.h>

using namespace librarytest;

namespace
{
// Holds no library of its own: tests construct theirs over folder, with an empty base where the
// server must play no part and through make() where it is asked.
struct LibraryCatalogue : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File folder = scratch.folder.getChildFile ("Library");
    Site site;

    std::unique_ptr<CameraLibrary> make() { return std::make_unique<CameraLibrary> (folder, site.server.base()); }

    // Runs one check to its end.
    static void check (CameraLibrary& lib)
    {
        // refreshCatalog must have set the state to checking by the time it returns. The result is
        // applied through the message loop, hence the pumping. An ASSERT failing here leaves check
        // but not the calling test.
        lib.refreshCatalog();
        ASSERT_EQ (lib.catalogState, CameraLibrary::checking);
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return lib.catalogState != CameraLibrary::checking; }, 20000));
    }

    // A one-item catalogue whose only variant is the media given.
    juce::var withMedia (const juce::var& media, const juce::String& id = "bg.one") const
    {
        // With a single variant in a single item, the number of items kept tells whether the media
        // was accepted.
        return catalogue (1, "", { object ({ { "id", id }, { "variants", object ({ { "portrait", media } }) } }) });
    }
};

// A catalogue of the version that passes every check except that one of its members is
// an object with `members` members, more than the JSON gate takes.
juce::String withWideObject (const juce::String& catalogueJson, int members)
{
    // Two members turn a text ending in "}" into one ending in ,"x":{"k0":0,"k1":0}}. The last
    // brace of the catalogue is cut off and written again after the new member, so the text stays
    // well-formed JSON and only the member count can be refused.
    juce::String wide = "{";
    for (int i = 0; i < members; ++i)
        wide << (i > 0 ? "," : "") << "\"k" << i << "\":0";
    return catalogueJson.upToLastOccurrenceOf ("}", false, false) + ",\"x\":" + wide + "}}";
}

// Keeps the catalogue's order and any repeats, so comparing the lists tests both.
juce::StringArray idsOf (const std::vector<CameraLibrary::Item>& items)
{
    juce::StringArray out;
    for (auto& i : items)
        out.add (i.id);
    return out;
}
}

TEST (LibraryIds, ValidIdTable)
{
    // An id becomes a folder name, so separators, spaces, a leading dot and ".." are out. The
    // length ends at 64: 64 letters pass and 65 fail. "#basic" must fail because the pack uses it
    // as its key, which no item may share.
    const struct
    {
        juce::String id;
        bool valid;
    } cases[] = {
        { "bg.beach", true },       { "fg.heart-2", true },       { "a", true },
        { juce::String::repeatedString ("a", 64), true },         { juce::String::repeatedString ("a", 65), false },
        { "", false },              { "Bg.beach", false },        { ".hidden", false },
        { "a..b", false },          { "..", false },              { "a/b", false },
        { "a\\b", false },          { "a b", false },             { "a_b", false },
        { "#basic", false },        { juce::String::fromUTF8 ("cà-phê"), false },
    };
    for (auto& c : cases)
        EXPECT_EQ (CameraLibrary::validId (c.id), c.valid) << c.id;
    // The slash cannot occur in a valid id, so the key splits in one way and two different items
    // cannot share one.
    EXPECT_EQ (CameraLibrary::jobKey ("bg.beach", "portrait"), "bg.beach/portrait");
}

TEST_F (LibraryCatalogue, MediaAndItemsAreKeptOnlyWhenValid)
{
    // "ab" 32 times gives the 64 hexadecimal digits of a SHA-256 digest.
    const auto sha = juce::String::repeatedString ("ab", 32);
    // The parameters are vars so that a case can pass the wrong type, such as the size as text.
    auto media = [&] (juce::var key, juce::var digest, juce::var bytes)
    { return object ({ { "key", key }, { "sha256", digest }, { "bytes", bytes } }); };
    // The upper bound is 200 x 1024 x 1024 = 209715200 bytes, still accepted; one more is refused.
    // A whole double counts as a size because JSON numbers may arrive that way, while text does
    // not.
    const struct
    {
        const char* what;
        juce::var media;
        bool kept;
    } cases[] = {
        { "plain", media ("a/b.mp4", sha, 10), true },
        { "upper-case digest", media ("a.mp4", sha.toUpperCase(), 10), true },
        { "200 MiB", media ("a.mp4", sha, (juce::int64) 209715200), true },
        { "bytes as a whole double", media ("a.mp4", sha, 10.0), true },
        { "size 0", media ("a.mp4", sha, 0), false },
        { "negative size", media ("a.mp4", sha, -1), false },
        { "a byte above 200 MiB", media ("a.mp4", sha, (juce::int64) 209715201), false },
        { "size 1e30", media ("a.mp4", sha, 1.0e30), false },
        { "size as text", media ("a.mp4", sha, "10"), false },
        { "63 digits", media ("a.mp4", sha.substring (1), 10), false },
        { "not hexadecimal", media ("a.mp4", sha.replaceCharacter ('a', 'g'), 10), false },
        { "empty key", media ("", sha, 10), false },
        { "key from the root", media ("/etc/a.mp4", sha, 10), false },
        { "key with a backslash", media ("a\\b.mp4", sha, 10), false },
        { "key going up", media ("a/../../b.mp4", sha, 10), false },
        { "not an object", juce::var ("a.mp4"), false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CameraLibrary lib (folder, {});
        // The catalogue is accepted even when its media is not. A bad variant is dropped, and an
        // item left without variants is dropped with it.
        EXPECT_TRUE (lib.applyCatalog (withMedia (c.media)));
        ASSERT_EQ (lib.items.size(), c.kept ? 1u : 0u);
        if (c.kept)
        {
            // The expected digest is lower case for the upper-case input as well, so digests are
            // stored in lower case and can be compared as plain text later.
            EXPECT_EQ (lib.items[0].variants.at ("portrait").sha256, sha);
        }
    }

    // Item ids and variant names name folders and files.
    const auto good = media ("a.mp4", sha, 10);
    CameraLibrary lib (folder, {});
    juce::Array<juce::var> list;
    // Three invalid ids and one valid id given twice: of the five entries one is kept, as ids must
    // be unique to name one folder each.
    for (auto* id : { "Bg.upper", ".dot", "a..b", "bg.first", "bg.first" })
        list.add (object ({ { "id", id }, { "name", id }, { "variants", object ({ { "portrait", good } }) } }));
    list.add (object ({ { "id", juce::String::repeatedString ("b", 65) }, { "variants", object ({ { "portrait", good } }) } }));
    // Both variant names are refused, one for its path and one for its capital letter, so the item
    // has no variant left and is dropped though its media is good.
    list.add (object ({ { "id", "bg.badvariant" }, { "variants", object ({ { "../x", good }, { "Portrait", good } }) } }));
    // A list where an object of variants belongs counts as no variants.
    list.add (object ({ { "id", "bg.novariants" }, { "variants", juce::Array<juce::var>() } }));
    // A size of 0 makes the thumbnail invalid and "bad" has no digest. Both are dropped by
    // themselves and the item stays with its one good variant.
    list.add (object ({ { "id", "fg.sticker" }, { "kind", "sticker" }, { "basic", true }, { "thumb", media ("t.png", sha, 0) },
                        { "variants", object ({ { "image", good }, { "bad", media ("x", "", 1) } }) } }));
    // The kind is compared exactly: "Sticker" with a capital is no sticker, but the item is still
    // kept.
    list.add (object ({ { "id", "fg.notsticker" }, { "kind", "Sticker" }, { "thumb", good }, { "variants", object ({ { "image", good } }) } }));
    list.add ("not an item");
    auto c = catalogue (3, "https://cdn.example/", list);
    // The second group is a bare number and is still counted below, unlike items, where an entry
    // that is not an object is dropped.
    c.getDynamicObject()->setProperty ("groups", juce::Array<juce::var> { object ({ { "id", "Any Id" }, { "name", "X" } }), 5 });
    ASSERT_TRUE (lib.applyCatalog (c));
    EXPECT_EQ (idsOf (lib.items), juce::StringArray ({ "bg.first", "fg.sticker", "fg.notsticker" }));
    EXPECT_EQ (lib.items[0].name, "bg.first");
    EXPECT_TRUE (lib.items[1].sticker && lib.items[1].basic);
    EXPECT_EQ (lib.items[1].variants.size(), 1u);
    EXPECT_TRUE (lib.items[1].thumb.key.isEmpty());
    EXPECT_FALSE (lib.items[2].sticker || lib.items[2].basic);
    EXPECT_EQ (lib.items[2].thumb.key, "a.mp4");
    ASSERT_EQ (lib.groups.size(), 2u);   // groups are taken as they come
    EXPECT_EQ (lib.groups[0].id, "Any Id");
    EXPECT_EQ (lib.baseUrl, "https://cdn.example/");
    EXPECT_EQ (lib.version, 3);
}

TEST_F (LibraryCatalogue, OnlyANewerCatalogueWithAListOfItemsReplacesTheCurrentOne)
{
    CameraLibrary lib (folder, {});
    // The version is removed from an otherwise good catalogue, so the test shows what its absence
    // alone does. A library without a catalogue stands at -1, which makes 0 newer.
    auto noVersion = site.catalogue (0);
    noVersion.getDynamicObject()->removeProperty ("version");
    EXPECT_TRUE (lib.applyCatalog (noVersion));   // reads as 0, above "none"
    EXPECT_EQ (lib.version, 0);
    EXPECT_EQ (lib.items.size(), 2u);
    // Version 0 is now in use, and an equal version is not newer.
    EXPECT_FALSE (lib.applyCatalog (noVersion));
    EXPECT_TRUE (lib.applyCatalog (site.catalogue (5)));
    EXPECT_FALSE (lib.applyCatalog (site.catalogue (5)));
    EXPECT_FALSE (lib.applyCatalog (site.catalogue (4)));
    // Version 9 would be newer than 5, so this can only be refused for the shape of its items.
    auto itemsAsObject = site.catalogue (9);
    itemsAsObject.getDynamicObject()->setProperty ("items", object ({}));
    EXPECT_FALSE (lib.applyCatalog (itemsAsObject));
    EXPECT_FALSE (lib.applyCatalog (juce::var()));
    EXPECT_EQ (lib.version, 5);
    auto huge = catalogue (0, "", {});
    // 1e30 is beyond a 64-bit integer, whose highest value is about 9.22e18. It must be held at
    // the top and not wrap round to something low or negative.
    huge.getDynamicObject()->setProperty ("version", 1.0e30);
    EXPECT_TRUE (lib.applyCatalog (huge));   // held at the top of the range
    EXPECT_GT (lib.version, (juce::int64) 9e18);
    // An empty list is a valid list: it replaces the items in use with none, unlike a list of the
    // wrong type.
    EXPECT_TRUE (lib.items.empty());
}

TEST_F (LibraryCatalogue, FileNamesComeFromTheDigestAndAPlainExtension)
{
    CameraLibrary lib (folder, {});
    // 16 distinct digits and 48 zeros make 64, so the names below show exactly which part of the
    // digest is used.
    const auto sha = juce::String ("0123456789abcdef") + juce::String::repeatedString ("0", 48);
    // The extension is what follows the last dot, in lower case, or the whole key if it has no
    // dot: "video" gives ".video". If that is too long or holds other signs, "bin" stands in, so
    // "dir.v2/video" yields "v2/video", which has a slash, and ends as ".bin". Five letters still
    // pass and six do not.
    const struct
    {
        const char* key;
        const char* name;
    } cases[] = {
        { "bg/beach.MP4", "portrait-0123456789abcdef.mp4" },
        { "a.jpeg", "portrait-0123456789abcdef.jpeg" },
        { "a.abcdef", "portrait-0123456789abcdef.bin" },
        { "a.m-p4", "portrait-0123456789abcdef.bin" },
        { "video", "portrait-0123456789abcdef.video" },
        { "dir/video", "portrait-0123456789abcdef.bin" },
        { "dir.v2/video", "portrait-0123456789abcdef.bin" },
        { "a.", "portrait-0123456789abcdef." },
    };
    for (auto& c : cases)
    {
        CameraLibrary::Media m;
        m.key = c.key;
        m.sha256 = sha;
        EXPECT_EQ (lib.currentFile ("bg.a", "portrait", m), folder.getChildFile ("bg.a").getChildFile (c.name)) << c.key;
    }
    CameraLibrary::Media m;
    m.key = "a.mp4";
    m.sha256 = sha;
    // An invalid id, variant or digest gives an empty File and not a path. Each of the three
    // becomes part of the path, so each is checked here, whatever applyCatalog has let through.
    EXPECT_EQ (lib.currentFile ("..", "portrait", m), juce::File());
    EXPECT_EQ (lib.currentFile ("bg.a", "../x", m), juce::File());
    // The digest supplies the file name, so one with "../" in it could lead out of the item
    // folder.
    m.sha256 = "../../../../../etc/x";
    EXPECT_EQ (lib.currentFile ("bg.a", "portrait", m), juce::File());
}

TEST_F (LibraryCatalogue, LocalFilesAnswerForTheirItemAndOrientation)
{
    CameraLibrary lib (folder, {});
    ASSERT_TRUE (lib.applyCatalog (site.catalogue (1)));
    // A reference into lib.items, good until the next applyCatalog replaces them. The files needed
    // after that are worked out beforehand.
    const auto& bg = lib.items[0];
    const auto landscapeFile = lib.currentFile ("bg.beach", "landscape", bg.variants.at ("landscape"));
    const auto portraitFile = lib.currentFile ("bg.beach", "portrait", bg.variants.at ("portrait"));
    EXPECT_EQ (lib.variantFor ("bg.beach", Orientation::portrait), "portrait");
    EXPECT_EQ (lib.variantFor ("fg.heart", Orientation::landscape), "image");
    EXPECT_EQ (lib.variantFor ("fg.unknown", Orientation::portrait), "image");   // not listed: by its id
    EXPECT_EQ (lib.variantFor ("bg.unknown", Orientation::landscape), "landscape");
    // Nothing is on disk yet, and that is answered with an empty File and not with the path the
    // file would have.
    EXPECT_EQ (lib.fileFor ("bg.beach", Orientation::portrait), juce::File());

    // Only the landscape file: shown in portrait too, but portrait is not downloaded.
    ASSERT_TRUE (landscapeFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (landscapeFile.replaceWithData (site.landscape.bytes.getData(), site.landscape.bytes.getSize()));
    EXPECT_TRUE (lib.isDownloaded ("bg.beach", Orientation::landscape));
    EXPECT_FALSE (lib.isDownloaded ("bg.beach", Orientation::portrait));
    EXPECT_EQ (lib.fileFor ("bg.beach", Orientation::portrait), landscapeFile);
    EXPECT_EQ (lib.fileFor ("bg.beach", Orientation::landscape), landscapeFile);

    // An older portrait copy is shown until the current one is there; part files and
    // names of other variants never count.
    const auto older = portraitFile.getSiblingFile ("portrait-ffffffffffffffff.mp4");
    // Once an older portrait exists it goes before the landscape file: the right orientation
    // counts for more than the current content.
    ASSERT_TRUE (older.replaceWithText ("old"));
    // Both names begin with "portrait-", so a search by prefix alone would take the part file or
    // the other variant for a portrait.
    ASSERT_TRUE (portraitFile.getSiblingFile ("portrait-0000000000000000.mp4.1a2b.part").replaceWithText ("part"));
    ASSERT_TRUE (portraitFile.getSiblingFile ("portrait-hd-0000000000000000.mp4").replaceWithText ("other variant"));
    EXPECT_FALSE (lib.isDownloaded ("bg.beach", Orientation::portrait));
    EXPECT_EQ (lib.fileFor ("bg.beach", Orientation::portrait), older);
    EXPECT_EQ (lib.newestLocal ("bg.beach", "portrait"), older);
    // newestLocal goes by modification time, and files written in the same moment could tie.
    // Setting this one back an hour settles which is newer.
    older.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    // The content is not that of the catalogue, yet the file is used: a present file is known by
    // its name, and size and digest are checked while downloading.
    ASSERT_TRUE (portraitFile.replaceWithText ("current"));
    EXPECT_EQ (lib.fileFor ("bg.beach", Orientation::portrait), portraitFile);
    EXPECT_EQ (lib.newestLocal ("bg.beach", "portrait"), portraitFile);
    EXPECT_EQ (lib.newestLocal ("..", "portrait"), juce::File());

    // A folder in the current file's place is no file.
    const auto heartFile = lib.currentFile ("fg.heart", "image", lib.items[1].variants.at ("image"));
    // A folder has the exact name of the current file, so checking for mere existence would take
    // the sticker as downloaded.
    ASSERT_TRUE (heartFile.createDirectory());
    EXPECT_FALSE (lib.isDownloaded ("fg.heart", Orientation::portrait));
    EXPECT_EQ (lib.fileFor ("fg.heart", Orientation::portrait), juce::File());

    // Thumbnails, and an item the next catalogue drops: never downloaded, its newest
    // files still shown.
    const auto thumb = lib.currentFile ("bg.beach", "thumb", bg.thumb);
    ASSERT_TRUE (thumb.replaceWithText ("thumb"));
    EXPECT_EQ (lib.thumbnailFor ("bg.beach"), thumb);
    // The newer catalogue lists nothing. From here on the files are found by variant name in the
    // item's folder, as there is no digest to name the current one.
    ASSERT_TRUE (lib.applyCatalog (catalogue (2, "", {})));
    EXPECT_FALSE (lib.isDownloaded ("bg.beach", Orientation::landscape));
    EXPECT_EQ (lib.fileFor ("bg.beach", Orientation::landscape), landscapeFile);
    EXPECT_EQ (lib.thumbnailFor ("bg.beach"), thumb);
    EXPECT_EQ (lib.fileFor ("..", Orientation::landscape), juce::File());
}

TEST_F (LibraryCatalogue, LibraryFilesAreKnownBySizeAndDigest)
{
    CameraLibrary lib (folder, {});
    ASSERT_TRUE (lib.applyCatalog (site.catalogue (1)));
    // The file lies outside the library folder under a name of its own, so nothing but its content
    // can identify it.
    const auto file = scratch.folder.getChildFile ("mine.mp4");
    // The case of equal size differs from the portrait in its bytes alone, so a match on size is
    // not enough. Thumbnails are listed in the catalogue too but do not count.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool isLibrary;
    } cases[] = {
        { "a variant", site.portrait.bytes, true },
        { "a sticker", site.heart.bytes, true },
        { "a thumbnail", site.bgThumb.bytes, false },
        { "the same size, other bytes", asset ("x", (int) site.portrait.bytes.getSize(), 99).bytes, false },
        { "empty", {}, false },
    };
    for (auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (lib.isLibraryFile (file), c.isLibrary) << c.what;
    }
    // A file that cannot be read is no library file and no error.
    EXPECT_FALSE (lib.isLibraryFile (scratch.folder.getChildFile ("missing")));
}

TEST_F (LibraryCatalogue, TheBasicPackIsTheFirstTwelveMarkedElseTheFirstTwelve)
{
    for (bool marked : { true, false })
    {
        SCOPED_TRACE (marked ? "20 marked" : "none marked");
        juce::Array<juce::var> list;
        // Marking the indexes that 3 does not divide leaves 20 of 30 marked, more than the pack
        // takes, with gaps that show whether order is kept.
        for (int i = 0; i < 30; ++i)
            list.add (item ("bg.i" + juce::String (i), { { "portrait", &site.portrait } }, nullptr, false, marked && i % 3 != 0 && i < 30));
        CameraLibrary lib (folder, {});
        ASSERT_TRUE (lib.applyCatalog (catalogue (1, "", list)));
        const auto basic = lib.basicItems();
        ASSERT_EQ (basic.size(), 12u);
        // The marked indexes are 1, 2, 4, 5, 7, 8 and so on. For i = 3 the formula gives 3 / 2 * 3
        // + 1 + 1 = 5, and for the last, i = 11, it gives 5 * 3 + 1 + 1 = 17. Without marks the
        // index is i itself.
        for (size_t i = 0; i < basic.size(); ++i)
            EXPECT_EQ (basic[i]->id, "bg.i" + juce::String (marked ? (int) (i / 2 * 3 + 1 + i % 2) : (int) i));
    }
    CameraLibrary empty (folder, {});
    EXPECT_TRUE (empty.basicItems().empty());
    // An empty pack is not a downloaded one; a plain "all of its items are present" would be true
    // for no items.
    EXPECT_FALSE (empty.isBasicDownloaded (Orientation::portrait));
}

TEST_F (LibraryCatalogue, TheCacheIsReadAtConstructionUnlessUnusable)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto cache = folder.getChildFile ("catalog.json");
    // A cache is held to the same bounds as an answer from the server. The text of 8 MiB fills the
    // base address alone, so the JSON round it goes over the limit. The last two cases differ by
    // one member: the bound itself passes, one more does not.
    const struct
    {
        const char* what;
        juce::String text;
        juce::int64 version;
    } cases[] = {
        { "a catalogue", json (site.catalogue (7)), 7 },
        { "not JSON", "{\"version\": 7, \"items\": [", -1 },
        { "no items", "{\"version\": 7}", -1 },
        { "negative version", json (catalogue (-3, "", {})), -1 },
        { "nested too deep", "{\"version\":7,\"items\":[],\"x\":" + juce::String::repeatedString ("[", 100000) + "}", -1 },
        { "larger than 8 MiB", json (catalogue (7, juce::String::repeatedString ("x", 8 * 1024 * 1024), {})), -1 },
        { "an object of many members", withWideObject (json (site.catalogue (7)), jsontext::maxMembers + 1), -1 },
        { "an object of members at the bound", withWideObject (json (site.catalogue (7)), jsontext::maxMembers), 7 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (cache.replaceWithText (c.text));
        CameraLibrary lib (folder, {});
        // -1 means that no catalogue is in use. An unusable cache leaves the library as on a first
        // start, with the state idle and not failed.
        EXPECT_EQ (lib.version, c.version);
        EXPECT_EQ (lib.catalogState, CameraLibrary::idle);
    }
    // A FIFO in the cache's place (no writer will ever come) is passed over at once.
    cache.deleteFile();
    // Opening a FIFO for reading normally blocks until a writer opens it, which would hang the
    // constructor. The construction therefore runs under a helper that guards against a hang.
    ASSERT_EQ (::mkfifo (cache.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (zorvatest::unblocked ("the library over a FIFO cache", [&] { return CameraLibrary (folder, {}).version; }), -1);
    cache.deleteFile();
    // A folder in the cache's place is no readable file either and is treated like a missing
    // cache.
    ASSERT_TRUE (cache.createDirectory());
    EXPECT_EQ (CameraLibrary (folder, {}).version, -1);
    EXPECT_EQ (site.server.requestCount(), 0);   // construction asks nothing
}

TEST_F (LibraryCatalogue, PartFilesOfAnEarlierRunAreDeletedAtConstruction)
{
    const auto item = folder.getChildFile ("bg.beach");
    ASSERT_TRUE (item.createDirectory());
    // One finished file and two part files of different variants: the clean-up goes by the ending
    // and must leave the finished one.
    for (auto* name : { "portrait-0123456789abcdef.mp4", "portrait-0123456789abcdef.mp4.5f3a.part", "thumb-0000000000000000.jpg.1.part" })
        ASSERT_TRUE (item.getChildFile (name).replaceWithText ("x"));
    // Outside the item folders nothing is touched, and a link is not followed.
    zorvatest::ScratchFolder elsewhere;
    ASSERT_TRUE (elsewhere.folder.getChildFile ("keep.part").replaceWithText ("x"));
    // "bg.link" would pass as an item folder by its name, so only the fact that it is a link keeps
    // the files behind it from being deleted.
    ASSERT_TRUE (elsewhere.folder.createSymbolicLink (folder.getChildFile ("bg.link"), true));
    ASSERT_TRUE (folder.getChildFile ("top.part").replaceWithText ("x"));
    CameraLibrary lib (folder, {});
    EXPECT_EQ (filesBelow (item), juce::StringArray ({ "portrait-0123456789abcdef.mp4" }));
    EXPECT_TRUE (elsewhere.folder.getChildFile ("keep.part").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("top.part").existsAsFile());
}

TEST_F (LibraryCatalogue, WritableFolderCheck)
{
    CameraLibrary lib (folder, {});
    // The check creates the library folder if it is missing and removes its trial file afterwards,
    // as the next two lines show.
    EXPECT_EQ (lib.checkWritable(), "");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (folder.getChildFile (".write-test").exists());
    // The parent is a plain file, so the folder cannot be created. This fails for any user, even
    // one whom file permissions would not stop.
    const auto blocked = scratch.folder.getChildFile ("file").getChildFile ("Library");
    ASSERT_TRUE (blocked.getParentDirectory().replaceWithText ("a file where a folder should be"));
    EXPECT_EQ (CameraLibrary (blocked, {}).checkWritable(), "Could not write to the Zorva folder (" + blocked.getFullPathName() + ")");
}

TEST_F (LibraryCatalogue, WithoutAnApiBaseNothingIsAsked)
{
    CameraLibrary lib (folder, "");
    ChangeCounter changes;
    lib.addChangeListener (&changes);
    EXPECT_EQ (lib.catalogUrl, "");
    lib.refreshCatalog();
    // The state is failed as soon as refreshCatalog returns, without passing through checking, so
    // there is one change and no thread to wait for.
    EXPECT_EQ (lib.catalogState, CameraLibrary::failed);
    EXPECT_EQ (lib.catalogError, "No server is set up in this copy for the online scene library - everything else works without it");
    lib.dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (site.server.requestCount(), 0);
    // Spaces round the base and its trailing slash are removed before the path is added; otherwise
    // the address would hold a double slash.
    EXPECT_EQ (CameraLibrary (folder, " https://api.example/ ").catalogUrl, "https://api.example/api/v1/public/camera-library");
    // changes is declared after lib and so destroyed first; the library must not keep a pointer to
    // it.
    lib.removeChangeListener (&changes);
}

TEST_F (LibraryCatalogue, ACheckAppliesCachesAndRecordsANewerCatalogue)
{
    auto lib = make();
    ChangeCounter changes;
    lib->addChangeListener (&changes);
    // Before the first check the time is the default one, which stands for "not checked yet".
    EXPECT_EQ (lib->lastChecked(), juce::Time());

    // The server wraps the catalogue; the cache keeps the inner object.
    site.server.answer ("/api/v1/public/camera-library", 200, json (object ({ { "catalog", site.catalogue (3) } })));
    check (*lib);
    EXPECT_EQ (lib->catalogState, CameraLibrary::updated);
    EXPECT_EQ (lib->catalogError, "");
    EXPECT_EQ (lib->version, 3);
    EXPECT_EQ (lib->items.size(), 2u);
    EXPECT_EQ (site.server.requests(), juce::StringArray ("/api/v1/public/camera-library"));
    const auto cache = folder.getChildFile ("catalog.json");
    // Kept as raw text, to show later that an unchanged catalogue does not cause the file to be
    // written again.
    const auto cachedText = cache.loadFileAsString();
    EXPECT_TRUE (cachedText.contains ("\r\n"));
    // The cached text is laid out over several lines, so both sides are parsed and written the
    // same way before they are compared. This also shows that the wrapper around the catalogue was
    // taken off.
    EXPECT_EQ (json (jsontext::parseUntrusted (cachedText)), json (site.catalogue (3)));
    const auto checkedFile = folder.getChildFile ("catalog.checked");
    EXPECT_TRUE (juce::Time::fromISO8601 (checkedFile.loadFileAsString()).toMilliseconds() > 0);
    EXPECT_FALSE (checkedFile.loadFileAsString().endsWithChar ('\n'));
    // The time of the last check is the file's modification time, not the text inside it. That is
    // why the loop below can move it by touching the file.
    EXPECT_EQ (lib->lastChecked(), checkedFile.getLastModificationTime());

    // The same version, and a lower one: up to date, the cache untouched, the check recorded.
    for (juce::int64 v : { 3, 2 })
    {
        const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
        // Both files are set back two hours, so a rewrite would show. The cache must stay within 2
        // seconds of that time, while the check file must move to now, about 120 minutes later and
        // so past the 100 asked for.
        checkedFile.setLastModificationTime (past);
        cache.setLastModificationTime (past);
        site.publish (site.catalogue (v));
        check (*lib);
        EXPECT_EQ (lib->catalogState, CameraLibrary::upToDate);
        EXPECT_EQ (lib->version, 3);
        EXPECT_EQ (cache.loadFileAsString(), cachedText);
        EXPECT_LT (std::abs ((cache.getLastModificationTime() - past).inSeconds()), 2.0);   // untouched
        EXPECT_GT ((lib->lastChecked() - past).inMinutes(), 100.0);                       // rewritten
    }
    lib->dispatchPendingMessages();
    // Three checks, each with a start and an end. The two that found nothing new announce
    // themselves as well, since the state shown to the user still changes.
    EXPECT_EQ (changes.count, 6);   // a start and an end for each check
    lib->removeChangeListener (&changes);

    // A restart reads the cache.
    lib.reset();
    EXPECT_EQ (make()->version, 3);
}

TEST_F (LibraryCatalogue, AFailedCheckKeepsTheCatalogueInUse)
{
    auto lib = make();
    site.publish (site.catalogue (5));
    check (*lib);
    ASSERT_EQ (lib->version, 5);
    const auto cache = folder.getChildFile ("catalog.json").loadFileAsString();
    const juce::String unreachable = "The Zorva server did not answer - try again later";
    const juce::String damaged = "The library list from the server is damaged - try again later";
    Answer oversize;
    // One byte over the limit. This answer states its length, so it can be refused before the body
    // is read; the chunked copy below can be refused only while reading.
    oversize.body.setSize ((size_t) CameraLibrary::maxCatalogBytes + 1, true);
    Answer unannounced = oversize;
    unannounced.chunked = true;
    Answer shortBody = Answer (zorvatest::LocalHttpServer::text (200, json (site.catalogue (9))));
    // Cut after 40 bytes, the text is no complete JSON, so it counts as damaged and not as a
    // server that did not answer.
    shortBody.cutAfter = 40;
    Answer closed;
    closed.closeBeforeStatus = true;
    // Several failing answers carry a good catalogue of version 9, newer than the 5 in use. If the
    // status were ignored it would be applied and the version check would show it. Even 201 fails.
    const struct
    {
        const char* what;
        Answer answer;
        juce::String error;
    } cases[] = {
        { "401", zorvatest::LocalHttpServer::text (401, "no"), "The Zorva server refused this download" },
        { "403", zorvatest::LocalHttpServer::text (403, "no"), "The Zorva server refused this download" },
        { "404", zorvatest::LocalHttpServer::text (404, "no"), "The scene library was not found on the server - the built-in scenes still work" },
        { "429", zorvatest::LocalHttpServer::text (429, "no"), "Too many downloads right now - try again in a few minutes" },
        { "500", zorvatest::LocalHttpServer::text (500, json (site.catalogue (9))), "The Zorva server is not answering right now - try again later" },
        { "201", zorvatest::LocalHttpServer::text (201, json (site.catalogue (9))), "The Zorva server is not answering right now - try again later" },
        { "closed before an answer", closed, unreachable },
        { "not JSON", zorvatest::LocalHttpServer::text (200, "<html>hello</html>"), damaged },
        { "no items", zorvatest::LocalHttpServer::text (200, "{\"version\": 9}"), damaged },
        { "nested too deep", zorvatest::LocalHttpServer::text (200, "{\"version\":9,\"items\":[],\"x\":" + juce::String::repeatedString ("[", 100000) + "}"), damaged },
        { "an object of many members", zorvatest::LocalHttpServer::text (200, withWideObject (json (site.catalogue (9)), jsontext::maxMembers + 1)), damaged },
        { "larger than 8 MiB", oversize, damaged },
        { "larger than 8 MiB, unannounced", unannounced, damaged },
        { "cut short", shortBody, damaged },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        site.server.answer ("/api/v1/public/camera-library", c.answer);
        check (*lib);
        EXPECT_EQ (lib->catalogState, CameraLibrary::failed);
        EXPECT_EQ (lib->catalogError, c.error);
        // Version, items and cache are checked after each case, so a failed check may change the
        // state and the error but not the catalogue in memory or on disk.
        EXPECT_EQ (lib->version, 5);
        EXPECT_EQ (lib->items.size(), 2u);
        EXPECT_EQ (folder.getChildFile ("catalog.json").loadFileAsString(), cache);
    }
    // A server that is gone.
    site.server.stop();
    // This comes last because the stopped server can answer no further case. A refused connection
    // gives the same text as one closed before the status.
    check (*lib);
    EXPECT_EQ (lib->catalogError, unreachable);
    EXPECT_EQ (lib->version, 5);
}

TEST_F (LibraryCatalogue, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    auto lib = make();
    const juce::String path = "/api/v1/public/camera-library";
    // The catalogue address answers with `redirects` redirects in a row, the last to the target.
    auto chain = [&] (int redirects, const juce::String& target)
    {
        // With two redirects the path leads to "?hop=1" and that to the target. With six, the path
        // and hops 1 to 5 answer in turn before the target would be reached.
        for (int i = 0; i < redirects; ++i)
        {
            Answer a;
            a.status = 302;
            a.location = i + 1 == redirects ? target : path + "?hop=" + juce::String (i + 1);
            site.server.answer (i == 0 ? path : path + "?hop=" + juce::String (i), a);
        }
    };
    const juce::String unreachable = "The Zorva server did not answer - try again later";
    const struct
    {
        const char* what;
        int redirects;
        juce::String target;
        juce::String error;
    } cases[] = {
        { "to plain http on another host", 1, "http://10.1.2.3/catalog", unreachable },
        { "to a file", 1, "file:///etc/passwd", unreachable },
        { "with a user part", 1, "http://127.0.0.1@10.1.2.3/catalog", unreachable },
        { "six in a row", 6, site.server.base() + "/catalog", "The Zorva server is not answering right now - try again later" },
        { "five in a row", 5, site.server.base() + "/catalog", "" },
    };
    // The target would give a good catalogue, so with six redirects it is the limit of five that
    // ends the check and not a missing page.
    site.server.answer ("/catalog", 200, json (site.catalogue (1)));
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        chain (c.redirects, c.target);
        check (*lib);
        EXPECT_EQ (lib->catalogError, c.error);
        EXPECT_EQ (lib->version, c.error.isEmpty() ? 1 : -1);
    }
    // What reached the server is either a hop of the chain or the final target; no refused address
    // was turned into a request here.
    for (auto& p : site.server.requests())
        EXPECT_TRUE (p.startsWith (path) || p == "/catalog") << p;
}

TEST_F (LibraryCatalogue, ASecondRefreshWhileOneRunsChangesNothing)
{
    Answer late = zorvatest::LocalHttpServer::text (200, json (site.catalogue (2)));
    late.delayMs = 400;
    site.server.answer ("/api/v1/public/camera-library", late);
    auto lib = make();
    ChangeCounter changes;
    lib->addChangeListener (&changes);
    lib->refreshCatalog();
    // Delivers the start message of the first check now, so that a change from the second call
    // would be counted separately.
    lib->dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);
    lib->refreshCatalog();
    lib->dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (lib->catalogState, CameraLibrary::checking);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return lib->catalogState != CameraLibrary::checking; }, 20000));
    EXPECT_EQ (lib->catalogState, CameraLibrary::updated);
    // One request for two calls: the second was not put off until after the first but dropped.
    EXPECT_EQ (site.server.requestCount(), 1);
    lib->removeChangeListener (&changes);
}

TEST_F (LibraryCatalogue, AFolderThatCannotBeWrittenFailsTheCheckButKeepsTheNewCatalogue)
{
    // The parent is a plain file, so neither the cache nor the record of the check can be written.
    const auto blocked = scratch.folder.getChildFile ("file").getChildFile ("Library");
    ASSERT_TRUE (blocked.getParentDirectory().replaceWithText ("a file where a folder should be"));
    CameraLibrary lib (blocked, site.server.base());
    site.publish (site.catalogue (4));
    check (lib);
    EXPECT_EQ (lib.catalogState, CameraLibrary::failed);
    EXPECT_EQ (lib.catalogError, "Could not write to the Zorva folder (" + blocked.getFullPathName() + ")");
    // The catalogue is in use for this run though it could not be saved; the failed state tells
    // the user about the folder, not about the list.
    EXPECT_EQ (lib.version, 4);
}

TEST_F (LibraryCatalogue, DestroyingTheLibraryEndsAHeldCheckAtOnce)
{
    Answer held = zorvatest::LocalHttpServer::text (200, "{\"version\": 1, \"items\": [");
    // The length promised is far more than is sent, and the connection is held, so the client goes
    // on waiting for the rest.
    held.declaredLength = 100000;
    held.hang = true;
    site.server.answer ("/api/v1/public/camera-library", held);
    auto lib = make();
    lib->refreshCatalog();
    // Waits without pumping until the server has the request, so that the destructor meets a
    // transfer under way.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return site.server.requestCount() == 1; }, 10000));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    lib.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    // The part of the catalogue that arrived must not be stored as a cache.
    EXPECT_FALSE (folder.getChildFile ("catalog.json").exists());
}

TEST_F (LibraryCatalogue, AStalledServerEndsTheCheck)
{
    // Part of the catalogue, then nothing: the transfer's own time limit ends the check.
    Answer stalled = zorvatest::LocalHttpServer::text (200, json (site.catalogue (9)));
    stalled.cutAfter = 20;
    stalled.hang = true;
    site.server.answer ("/api/v1/public/camera-library", stalled);
    auto lib = make();
    // check waits at most 20 seconds, so the transfer's own limit has to end it sooner or the test
    // fails.
    check (*lib);
    EXPECT_EQ (lib->catalogState, CameraLibrary::failed);
    // A connection that stays open but silent reads as a server that did not answer, whereas a
    // body that is cut off reads as a damaged list.
    EXPECT_EQ (lib->catalogError, "The Zorva server did not answer - try again later");
    EXPECT_EQ (lib->version, -1);
}

TEST (LibraryTexts, ServerTextsAreTranslated)
{
    const auto table = juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize);
    juce::StringArray english;
    // These texts are collected before a translation is set, so they are the English originals.
    // statusText translates at the time of the call, which is why it is called again below.
    for (int status : { 0, 401, 404, 429, 500 })
        english.add (zvcam::library::statusText (status));
    english.add ("The library list from the server is damaged - try again later");
    english.add ("The download was interrupted - try again");
    english.add ("Could not write to the Zorva folder");
    // JUCE takes ownership of the object passed in, so it is not deleted here. The mapping holds
    // for the whole process until it is replaced.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (table, false));
    juce::StringArray vietnamese;
    for (int status : { 0, 401, 404, 429, 500 })
        vietnamese.add (zvcam::library::statusText (status));
    // The first five entries came from statusText, so the plain texts are at 5, 6 and 7 and are
    // translated directly.
    for (int i = 5; i < english.size(); ++i)
        vietnamese.add (juce::translate (english[i]));
    // Removed before the comparison, so that later tests in the same process see English texts
    // again.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // translate returns its input when the table has no entry, so an equal pair means that a
    // translation is missing.
    for (int i = 0; i < english.size(); ++i)
        EXPECT_NE (vietnamese[i], english[i]);
}
