// The recent takes the video maker offers, and the safe naming, renaming and deleting
// of take folders.
#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeServices.h"
#include "core/Paths.h"
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// With an empty `file` the folder is left bare, so a test can put something else into it. The
// pause comes after the writing, which places the next call's folder at least 20 ms later than
// this one.
juce::File takeWith (const juce::File& root, const juce::String& name, const juce::String& file)
{
    auto folder = root.getChildFile (name);
    folder.createDirectory();
    if (file.isNotEmpty())
        folder.getChildFile (file).replaceWithText ("RIFF");
    // Clock steps between takes, so their times differ on every file system.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return folder;
}
}

TEST (TakeServices, RecentTakesAreTheNewestFoldersWithAudio)
{
    zorvatest::ScratchFolder scratch;
    // The override is shared state that outlives the scratch folder object, so the last line of
    // the test clears it again. The folder it names is not created yet; the first check depends on
    // that.
    SessionRecorder::setRecordingsFolderOverride (scratch.folder.getChildFile ("Recordings"));
    EXPECT_TRUE (video::recentTakes (3).isEmpty()) << "no recordings folder yet";

    // The takes are laid where the getter points, so the override is exercised by the setup as
    // well as by recentTakes.
    const auto root = SessionRecorder::getDefaultRecordingsFolder();
    const auto a = takeWith (root, "Take A", "Mix.wav");
    takeWith (root, "No audio", "notes.txt");
    const auto b = takeWith (root, ".Dotted take", "Vocal (processed).wav");   // not playable alone: no backing
    const auto c = takeWith (root, "Take C", "Mix.wav");
    auto mixFolder = takeWith (root, "Folder mix", "");
    mixFolder.getChildFile ("Mix.wav").createDirectory();   // a folder named like the file
    const auto d = takeWith (root, ".Hidden take", "Mix.wav");
    root.getChildFile ("Mix.wav").replaceWithText ("a file beside the takes");

    // By creation the order is a, c, d, so the newest first gives d, c, a. The limit of 10 is
    // larger than the three that qualify and pads nothing. A leading dot does not exclude a
    // folder, since d has one too; b is missing because it holds a vocal but no mix. The folder
    // named Mix.wav and the file lying directly in the root do not count either.
    EXPECT_EQ (video::recentTakes (10), (juce::Array<juce::File> { d, c, a }));
    EXPECT_EQ (video::recentTakes (1), (juce::Array<juce::File> { d }));
    EXPECT_TRUE (video::recentTakes (0).isEmpty());
    // Saving into an older take does not make it newer, where the file system keeps birth times.
    struct statx info {};
    // A successful statx is not enough: the kernel sets the STATX_BTIME bit in the mask when the
    // file system supplied a birth time. Where it did not, the check below is skipped.
    if (::statx (AT_FDCWD, a.getFullPathName().toRawUTF8(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0)
    {
        // Adding an entry to a folder updates the folder's modification time. Sorted by that time,
        // the two newest would now be a and d; sorted by birth time they remain d and c.
        a.getChildFile ("take.json").replaceWithText ("{}");
        EXPECT_EQ (video::recentTakes (2), (juce::Array<juce::File> { d, c }));
    }
    juce::ignoreUnused (b);
    // An empty File takes the place of the scratch path, so that tests run later in this process
    // do not look for recordings inside it.
    SessionRecorder::setRecordingsFolderOverride ({});
}

TEST (TakeServices, SafeNamesNeverHideOrLeaveTheFolder)
{
    struct Case
    {
        // One name as typed, the length limit passed with it, and the folder name that must come
        // out. An empty `out` means that nothing usable is left of the input.
        juce::String in;
        int max;
        juce::String out;
    };
    // Dots, spaces and tildes go from the start as one mixed run, so "~ .~ballad" gives "ballad",
    // while a tilde in the middle stays. A leading one matters because juce::File reads such a
    // path as the home folder. Reserved and control characters are dropped, not replaced. The
    // repeated text has 120 characters; 80 of them are 26 groups of three plus "ab", so the cut
    // ends on a letter. "end" is a literal of its own because "\x01end" would take the e as
    // another hex digit.
    const Case cases[] = {
        { "  Song  ", 80, "Song" },
        { "..", 80, "" },
        { ".", 80, "" },
        { "...name...", 80, "name" },
        { ". . x . .", 80, "x" },
        { "a/b\\c:d*e?f\"g<h>i|j", 80, "abcdefghij" },
        { juce::String ("line\nbreak\x01") + "end", 80, "linebreakend" },
        { juce::String::repeatedString ("ab ", 40), 80, juce::String::repeatedString ("ab ", 40).substring (0, 80).trim() },
        { juce::CharPointer_UTF8 ("B\xc3\xa0i h\xc3\xa1t"), 80, juce::CharPointer_UTF8 ("B\xc3\xa0i h\xc3\xa1t") },
        { "", 80, "" },
        { "~", 80, "" },
        { "~root", 80, "root" },
        { "~ .~ballad", 80, "ballad" },
        { "Live ~ acoustic", 80, "Live ~ acoustic" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (takefolder::safeName (c.in, c.max), c.out) << c.in;
}

TEST (TakeServices, RenameNeverReplacesAndDeleteFollowsNoLinks)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder.getChildFile ("Take");
    take.getChildFile ("sub").createDirectory();
    take.getChildFile ("Mix.wav").replaceWithText ("mix");

    // An empty folder or a file at the target is never replaced.
    const auto emptyFolder = scratch.folder.getChildFile ("Empty");
    emptyFolder.createDirectory();
    const auto file = scratch.folder.getChildFile ("File");
    file.replaceWithText ("keep");
    // An empty folder is the telling case: POSIX rename() puts a folder in the place of an empty
    // one without an error, so the refusal cannot be left to that call. A folder renamed onto a
    // file fails there by itself.
    EXPECT_FALSE (paths::renameFolder (take, emptyFolder));
    EXPECT_FALSE (paths::renameFolder (take, file));
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (file.loadFileAsString(), "keep");
    // Both refusals must leave the source complete as well, since the rename that succeeds below
    // uses the same take.
    EXPECT_TRUE (take.getChildFile ("Mix.wav").existsAsFile());

    const auto renamed = scratch.folder.getChildFile ("Renamed");
    EXPECT_TRUE (paths::renameFolder (take, renamed));
    EXPECT_TRUE (renamed.getChildFile ("sub").isDirectory());
    EXPECT_FALSE (paths::renameFolder (take, renamed)) << "gone";
    // Source and target are one existing path here. The rule against replacing a target would
    // refuse it if the two were not compared first.
    EXPECT_TRUE (paths::renameFolder (renamed, renamed)) << "the same name counts as done";

    // Deleting removes a link inside the take, not what it points to.
    const auto outside = scratch.folder.getChildFile ("Outside");
    outside.createDirectory();
    ASSERT_TRUE (outside.getChildFile ("precious.txt").replaceWithText ("keep"));
    // A link to a folder is the dangerous kind: a recursive delete that follows it would empty
    // Outside before removing the link.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), renamed.getChildFile ("link").getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (takefolder::deleteFolder (renamed));
    EXPECT_FALSE (renamed.exists());
    EXPECT_TRUE (outside.getChildFile ("precious.txt").existsAsFile());
    // The pattern matches names that begin with a dot, so Empty and Outside do not disturb the
    // count. A take that was moved to a hidden name for deletion and then left there would show
    // up.
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findDirectories, false, ".*").size(), 0) << "nothing left aside";
    // A missing folder counts as success, so deleting the same take twice reports no error.
    EXPECT_TRUE (takefolder::deleteFolder (renamed)) << "already gone";
}

namespace
{
// Names may contain subfolders, since the parent of each file is created first. Calling it again
// for the same folder adds files to it; with an empty list nothing is created, not even the
// folder.
juce::File folderHolding (const juce::File& folder, const juce::StringArray& files)
{
    for (const auto& name : files)
    {
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("RIFF");
    }
    return folder;
}

// The destination goes into the link as plain text and need not exist. A relative one is resolved
// from the folder that holds the link, not from the working directory. A failed ASSERT leaves this
// helper, and the calling test goes on.
void link (const juce::String& destination, const juce::File& at)
{
    at.getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (destination.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}
} // namespace

TEST (TakeServices, NoTargetInsideATakeWhereverItLies)
{
    zorvatest::ScratchFolder scratch;
    const auto root = scratch.folder;
    // Just "Recordings" is the current recordings folder. The other takes below lie outside it, so
    // they have to be recognised by what they contain and not by where they are.
    SessionRecorder::setRecordingsFolderOverride (root.getChildFile ("Recordings"));
    const juce::StringArray stems { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" };
    auto takeFiles = stems;
    takeFiles.add ("recording.json");

    const auto source = folderHolding (root.getChildFile ("Recordings/Song 1"), takeFiles);
    folderHolding (source, { "Exports/Song 1 (old).wav" });
    const auto earlier = folderHolding (root.getChildFile ("Old recordings/Song 0"), takeFiles);
    folderHolding (earlier, { "analysis/Vocal (edited).wav", "Exports/Song 0.wav" });
    // A single stem would not mark this folder as a take; its take.json does. The next folder is
    // the reverse: no notes at all, but two files with stem names.
    const auto copy = folderHolding (root.getChildFile ("Other disk/Backup/Song 1 (copy)"), { "Backing.wav", "take.json" });
    const auto onlyStems = folderHolding (root.getChildFile ("Other disk/Stems only"), { "Backing.wav", "Vocal (dry).wav" });
    const auto music = folderHolding (root.getChildFile ("Music"), { "song.wav", "Mix.wav" });
    const auto stemNamed = folderHolding (root.getChildFile ("Beats"), { "Backing.wav" });
    const auto takeNamed = folderHolding (root.getChildFile ("Song 1 2026-12-30 10-00-00"), { "notes.txt", "take.wav" });
    // Notes that are a link leading nowhere still mark a take; a stem that is a link to a
    // take does not make a take of the user's folder.
    const auto linkedNotes = folderHolding (root.getChildFile ("Other disk/Linked notes"), { "Mix.wav" });
    // An existence check that follows links reports this file as missing, so the link itself has
    // to be noticed for the folder to count as a take.
    link ("/nowhere/recording.json", linkedNotes.getChildFile ("recording.json"));
    const auto linkedStem = root.getChildFile ("Linked stem");
    link (earlier.getChildFile ("Backing.wav").getFullPathName(), linkedStem.getChildFile ("Backing.wav"));
    link (earlier.getFullPathName(), music.getChildFile ("Into the old take"));
    // The target file does not exist, but the folder it would be created in is a take. Writing
    // through this link would put a new file there, so the link must be resolved even though it
    // dangles.
    link ("Old recordings/Song 0/new.wav", root.getChildFile ("Dangling.wav"));
    link ("Loop.wav", root.getChildFile ("Loop.wav"));

    struct Case
    {
        // `what` is printed when a case fails, and `refused` is the result expected from
        // isPartOfATake for `target`.
        const char* what;
        juce::File target;
        bool refused;
    };
    // Exports is open in the source take and closed in every other take tested: "Exports/Song
    // 1.wav" passes for the source, while "Exports/Song 0.wav" is refused because the folder above
    // it is a take. One stem name among the user's own WAVs is not enough to refuse. "Other disk"
    // has takes below it but is none itself, so a file directly in it is allowed. The link that
    // leads to itself has no final place to judge, and is refused.
    const Case cases[] = {
        { "a stem of the source take", source.getChildFile ("Backing.wav"), true },
        { "the source take's own Exports", source.getChildFile ("Exports/Song 1.wav"), false },
        { "a stem of a take in an earlier recordings folder", earlier.getChildFile ("Vocal (dry).wav"), true },
        { "a new name in that take", earlier.getChildFile ("Song 0 mix.wav"), true },
        { "a cache of that take", earlier.getChildFile ("analysis/Vocal (edited).wav"), true },
        { "that take's exports", earlier.getChildFile ("Exports/Song 0.wav"), true },
        { "a take copied to another disk", copy.getChildFile ("Backing.wav"), true },
        { "a take of stems alone", onlyStems.getChildFile ("Mix.wav"), true },
        { "a take whose notes are a dangling link", linkedNotes.getChildFile ("Mix.wav"), true },
        { "a plain folder with WAVs, one named Mix.wav", music.getChildFile ("Song 1.wav"), false },
        { "over the user's own Mix.wav there", music.getChildFile ("Mix.wav"), false },
        { "a folder with one WAV named like a stem", stemNamed.getChildFile ("Vocal (dry).wav"), false },
        { "a folder named like a take", takeNamed.getChildFile ("Backing.wav"), false },
        { "beside a link to a take's stem", linkedStem.getChildFile ("Mix.wav"), false },
        { "through a linked folder into a take", music.getChildFile ("Into the old take/Backing.wav"), true },
        { "a dangling link into a take", root.getChildFile ("Dangling.wav"), true },
        { "a link that leads to itself", root.getChildFile ("Loop.wav"), true },
        { "a new file on another disk", root.getChildFile ("Other disk/Song 1.wav"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (takefolder::isPartOfATake (source, { source.getChildFile ("Mix.wav") }, c.target), c.refused) << c.what;
    SessionRecorder::setRecordingsFolderOverride ({});
}
