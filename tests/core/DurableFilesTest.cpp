// What "saved" means for the program's own files: the atomic writer puts the bytes on the
// disk before the rename and the folder after it; the settings file is written by it, in
// JUCE's own layout, keeps its last good copy and falls back to it; a full disk fails a
// save and leaves the earlier file whole; the clean-up of temporaries never follows a link
// and removes only the program's own part files.
#include <gtest/gtest.h>
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "support/SmallDisk.h"
#include "support/TestHome.h"

#include <mutex>
#include <unistd.h>

namespace
{
// Records the files and folders written out to the disk while it lives.
struct SyncRecorder
{
    SyncRecorder (std::function<void (const juce::File&)> also = {})
    {
        paths::setSyncObserver ([this, also] (const juce::File& f)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                synced.add (f);
            }
            if (also)
                also (f);
        });
    }
    ~SyncRecorder() { paths::setSyncObserver ({}); }

    juce::Array<juce::File> list()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return synced;
    }

    std::mutex mutex;
    juce::Array<juce::File> synced;
};

juce::PropertiesFile::Options optionsWithoutTimer()
{
    auto o = paths::settingsOptions();
    o.millisecondsBeforeSaving = -1;
    return o;
}

// Every key and value of a settings file as JUCE reads it.
juce::StringPairArray readWithJuce (const juce::File& file)
{
    juce::PropertiesFile plain (file, optionsWithoutTimer());
    EXPECT_TRUE (plain.isValidFile()) << file.getFullPathName();
    return plain.getAllProperties();
}

// Values of every kind the program stores: XML (the sound set-up), JSON, Vietnamese
// text, characters XML escapes, an empty value and a long one.
const std::pair<const char*, juce::String> storedValues[] = {
    { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Loa &amp; tai nghe\"/>" },
    { "assistant", "{\"provider\":\"gemini\",\"models\":[1,2]}" },
    { "recentTitle", juce::String::fromUTF8 ("Bài hát \"số 1\" <mới> & cũ") },
    { "empty", "" },
    { "long", juce::String::repeatedString ("abc", 4000) },
    { "windowX", "120" },
};
} // namespace

TEST (AtomicWriter, BytesReachTheDiskBeforeTheRenameAndTheFolderAfter)
{
    zorvatest::ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("store.json");
    ASSERT_TRUE (target.replaceWithText ("old"));
    juce::StringArray seen;
    SyncRecorder recorder ([&] (const juce::File& f) { seen.add (f.getFileName() + " " + target.loadFileAsString()); });
    ASSERT_TRUE (paths::replaceFileAtomically (target, juce::String ("new")));

    const auto synced = recorder.list();
    ASSERT_EQ (synced.size(), 2);
    // The temporary beside the target, while the target still held the old bytes; then
    // the folder, once the rename was done.
    EXPECT_EQ (synced[0].getParentDirectory(), scratch.folder);
    EXPECT_TRUE (leftovers::isTemporaryName (synced[0].getFileName())) << synced[0].getFileName();
    EXPECT_TRUE (seen[0].endsWith (" old")) << seen[0];
    EXPECT_EQ (synced[1], scratch.folder);
    EXPECT_EQ (seen[1], scratch.folder.getFileName() + " new");
}

// A finished file takes its name as the exports' files do: its bytes on the disk first,
// then the rename, then the folder; a folder made for it is written out in its parent.
TEST (AtomicWriter, APlacedFileIsOnTheDiskUnderItsNameBeforeItReturns)
{
    zorvatest::ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile ("take/comp");
    juce::StringArray seen;
    {
        SyncRecorder recorder ([&] (const juce::File& f) { seen.add (f.getFileName()); });
        ASSERT_TRUE (paths::createFolderDurably (folder));
    }
    // Each new folder's name, in the folder that holds it.
    EXPECT_EQ (seen.joinIntoString (", "), scratch.folder.getFileName() + ", take");

    const auto part = folder.getChildFile (".phrase.wav.part");
    const auto target = folder.getChildFile ("phrase.wav");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (part.replaceWithText ("new"));
    seen.clear();
    bool renamed = false;
    SyncRecorder placing ([&] (const juce::File& f) { seen.add (f.getFileName() + " " + target.loadFileAsString()); });
    ASSERT_TRUE (paths::placeFile (part, target, &renamed));
    EXPECT_TRUE (renamed);
    EXPECT_EQ (seen.joinIntoString (", "), ".phrase.wav.part old, comp new");
    EXPECT_FALSE (part.exists());

    // A rename that can't be made leaves the file where it was and says so.
    ASSERT_TRUE (part.replaceWithText ("again"));
    EXPECT_FALSE (paths::placeFile (part, scratch.folder.getChildFile ("missing/phrase.wav"), &renamed));
    EXPECT_FALSE (renamed);
    EXPECT_EQ (part.loadFileAsString(), "again");
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST (SettingsFile, WritesJuceLayoutAndARoundTripKeepsEveryKey)
{
    zorvatest::ScratchFolder scratch;
    const auto ours = scratch.folder.getChildFile ("ours.settings");
    const auto theirs = scratch.folder.getChildFile ("theirs.settings");
    {
        sharedsettings::SettingsFile file (ours, optionsWithoutTimer());
        juce::PropertiesFile plain (theirs, optionsWithoutTimer());
        for (const auto& [key, value] : storedValues)
        {
            file.setValue (key, value);
            plain.setValue (key, value);
        }
        ASSERT_TRUE (file.save());
        ASSERT_TRUE (plain.save());
    }
    // Byte for byte what JUCE's own writer gives: settings files of earlier versions and
    // of this one read the same.
    EXPECT_EQ (ours.loadFileAsString(), theirs.loadFileAsString());

    const auto back = readWithJuce (ours);
    EXPECT_EQ (back.size(), (int) std::size (storedValues));
    sharedsettings::SettingsFile reread (theirs, optionsWithoutTimer());
    for (const auto& [key, value] : storedValues)
    {
        EXPECT_EQ (back[key], value) << key;
        EXPECT_EQ (reread.getValue (key), value) << key;
    }
    EXPECT_FALSE (reread.cameFromLastGoodCopy());
}

TEST (SettingsFile, EachSaveKeepsTheFileItReplacesAsTheLastGoodCopy)
{
    zorvatest::ScratchFolder scratch;
    const auto path = scratch.folder.getChildFile ("Zorva Studio.settings");
    const auto copy = sharedsettings::SettingsFile::lastGoodCopyOf (path);
    EXPECT_EQ (copy.getFileName(), "Zorva Studio.settings.bak");

    sharedsettings::SettingsFile file (path, optionsWithoutTimer());
    file.setValue ("theme", "1");
    ASSERT_TRUE (file.save());
    EXPECT_FALSE (copy.exists()) << "nothing was there to keep";
    file.setValue ("theme", "2");
    ASSERT_TRUE (file.save());
    EXPECT_EQ (readWithJuce (copy)["theme"], "1");
    EXPECT_EQ (readWithJuce (path)["theme"], "2");

    // A main file that does not parse is kept aside at the next save, not replaced, and
    // the last good copy stays the readable one.
    ASSERT_TRUE (path.replaceWithText ("<PROPERTIES><VALUE name=\"theme\""));
    file.setValue ("theme", "3");
    ASSERT_TRUE (file.save());
    EXPECT_EQ (readWithJuce (path)["theme"], "3");
    EXPECT_EQ (readWithJuce (copy)["theme"], "1");
    const auto aside = scratch.folder.findChildFiles (juce::File::findFiles, false, "Zorva Studio.settings.bad-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "<PROPERTIES><VALUE name=\"theme\"");
}

TEST (SettingsFile, AFileThatDoesNotParseIsReadFromTheLastGoodCopy)
{
    zorvatest::ScratchFolder scratch;
    const auto path = scratch.folder.getChildFile ("Zorva Studio.settings");
    {
        sharedsettings::SettingsFile file (path, optionsWithoutTimer());
        for (const auto& [key, value] : storedValues)
            file.setValue (key, value);
        ASSERT_TRUE (file.save());
        file.setValue ("windowX", "300");
        ASSERT_TRUE (file.save());
    }
    const auto good = path.loadFileAsString();
    struct Case { const char* name; juce::String content; };
    const Case cases[] = {
        { "cut off by a full disk", good.substring (0, good.length() / 2) },
        { "empty after a power cut", {} },
        { "zeros", juce::String::repeatedString (" ", 4096) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (path.replaceWithText (c.content));
        sharedsettings::SettingsFile file (path, optionsWithoutTimer());
        EXPECT_TRUE (file.cameFromLastGoodCopy());
        for (const auto& [key, value] : storedValues)
            EXPECT_EQ (file.getValue (key), value) << key;   // the copy holds the save before the last
        EXPECT_FALSE (file.needsToBeSaved()) << "reading the copy changes nothing on the disk";
    }
    // Neither file readable: an empty set, as before.
    ASSERT_TRUE (sharedsettings::SettingsFile::lastGoodCopyOf (path).replaceWithText ("junk"));
    sharedsettings::SettingsFile none (path, optionsWithoutTimer());
    EXPECT_FALSE (none.cameFromLastGoodCopy());
    EXPECT_EQ (none.getAllProperties().size(), 0);
}

TEST (SettingsFile, AFullDiskFailsTheSaveAndLeavesTheEarlierFileWhole)
{
    zorvatest::ScratchFolder scratch;
    zorvatest::SmallDisk disk (scratch.folder.getChildFile ("disk"), 64);
    if (! disk.mounted)
        GTEST_SKIP() << disk.reason;
    const auto path = disk.folder.getChildFile ("Zorva Studio.settings");
    {
        sharedsettings::SettingsFile file (path, optionsWithoutTimer());
        file.setValue ("audioSetup", storedValues[0].second);
        file.setValue ("theme", "4");
        ASSERT_TRUE (file.save());
    }
    const auto before = path.loadFileAsString();
    // One page free: the save's write comes out short, which JUCE's own writer ignores.
    disk.fill (4096);

    {
        sharedsettings::SettingsFile file (path, optionsWithoutTimer());
        file.setValue ("notes", juce::String::repeatedString ("x", 6000));
        SyncRecorder recorder;
        EXPECT_FALSE (file.save());
        EXPECT_TRUE (file.needsToBeSaved()) << "the change is still to be saved";
        EXPECT_FALSE (recorder.list().contains (disk.folder)) << "nothing was renamed";
        // Destroyed with the change unsaved: the last try fails the same way, and JUCE's
        // own writer, which would leave a cut-off file, never runs.
    }
    EXPECT_EQ (path.loadFileAsString(), before);
    EXPECT_EQ (readWithJuce (path)["theme"], "4");
    for (const auto& f : disk.folder.findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_TRUE (f == path || f.getFileName() == "filler") << f.getFileName() << " left behind";

    // A change saved by the timer goes through the same writer.
    {
        auto o = paths::settingsOptions();
        o.millisecondsBeforeSaving = 1;
        sharedsettings::SettingsFile file (path, o);
        file.setValue ("notes", juce::String::repeatedString ("y", 6000));
        zorvatest::pumpMessages (50);
    }
    EXPECT_EQ (path.loadFileAsString(), before);

    // Room again: the save goes through.
    disk.folder.getChildFile ("filler").deleteFile();
    sharedsettings::SettingsFile file (path, optionsWithoutTimer());
    file.setValue ("theme", "5");
    EXPECT_TRUE (file.save());
    EXPECT_EQ (readWithJuce (path)["theme"], "5");
    EXPECT_EQ (readWithJuce (sharedsettings::SettingsFile::lastGoodCopyOf (path))["theme"], "4");
}

TEST (Leftovers, OnlyTheProgramsOwnPartFilesAreTemporaries)
{
    struct Case { const char* name; bool temporary; };
    const Case cases[] = {
        { "Song.wav.part", true },
        { "Song - Zorva 2026-01-02.mp3.part", true },
        { "Take.m4a.part", true },
        { "Video.mp4.part", true },
        { ".Vocal (dry).wav.part", true },     // a saved copy's hidden part file
        { ".Vocal (dry).wav.part2", true },    // the same when that name was taken
        { "movie.mkv.part", false },           // another program's
        { "download.zip.part", false },
        { "Song.part", false },
        { ".wav.part", false },
        { "Song.wav.part.txt", false },
        { "Song.wav", false },
        { ".Song_temp1a2b.settings", true },   // JUCE's temporary beside a target
    };
    for (const auto& c : cases)
        EXPECT_EQ (leftovers::isTemporaryName (c.name), c.temporary) << c.name;
}

TEST (Leftovers, TheCleanUpNeverFollowsALink)
{
    zorvatest::ScratchFolder scratch;
    const auto longAgo = leftovers::processStart() - juce::RelativeTime::hours (3);
    const auto stale = [&] (const juce::File& f)
    {
        ASSERT_TRUE (f.replaceWithText ("x"));
        ASSERT_TRUE (f.setLastModificationTime (longAgo));
    };
    // Another program's folder, linked in as a take's "Exports".
    const auto elsewhere = scratch.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto foreign = elsewhere.getChildFile ("movie.mkv.part");
    const auto likeOurs = elsewhere.getChildFile ("Take.wav.part");
    stale (foreign);
    stale (likeOurs);
    const auto take = scratch.folder.getChildFile ("Take");
    ASSERT_TRUE (take.createDirectory());
    const auto exports = take.getChildFile ("Exports");
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), exports.getFullPathName().toRawUTF8()), 0);
    // A link named like a part file, to a file outside.
    const auto linkedFile = take.getChildFile ("Mix.wav.part");
    ASSERT_EQ (::symlink (likeOurs.getFullPathName().toRawUTF8(), linkedFile.getFullPathName().toRawUTF8()), 0);
    const auto own = take.getChildFile ("Mix.mp3.part");
    stale (own);

    EXPECT_EQ (leftovers::removeStale (exports), 0);
    EXPECT_EQ (leftovers::removeStale (take), 1);
    EXPECT_TRUE (foreign.existsAsFile());
    EXPECT_TRUE (likeOurs.existsAsFile());
    EXPECT_TRUE (linkedFile.isSymbolicLink());
    EXPECT_FALSE (own.exists());
}
