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
    SessionRecorder::setRecordingsFolderOverride (scratch.folder.getChildFile ("Recordings"));
    EXPECT_TRUE (video::recentTakes (3).isEmpty()) << "no recordings folder yet";

    const auto root = SessionRecorder::getDefaultRecordingsFolder();
    const auto a = takeWith (root, "Take A", "Mix.wav");
    takeWith (root, "No audio", "notes.txt");
    const auto b = takeWith (root, ".Dotted take", "Vocal (processed).wav");   // not playable alone: no backing
    const auto c = takeWith (root, "Take C", "Mix.wav");
    auto mixFolder = takeWith (root, "Folder mix", "");
    mixFolder.getChildFile ("Mix.wav").createDirectory();   // a folder named like the file
    const auto d = takeWith (root, ".Hidden take", "Mix.wav");
    root.getChildFile ("Mix.wav").replaceWithText ("a file beside the takes");

    EXPECT_EQ (video::recentTakes (10), (juce::Array<juce::File> { d, c, a }));
    EXPECT_EQ (video::recentTakes (1), (juce::Array<juce::File> { d }));
    EXPECT_TRUE (video::recentTakes (0).isEmpty());
    // Saving into an older take does not make it newer, where the file system keeps birth times.
    struct statx info {};
    if (::statx (AT_FDCWD, a.getFullPathName().toRawUTF8(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0)
    {
        a.getChildFile ("take.json").replaceWithText ("{}");
        EXPECT_EQ (video::recentTakes (2), (juce::Array<juce::File> { d, c }));
    }
    juce::ignoreUnused (b);
    SessionRecorder::setRecordingsFolderOverride ({});
}

TEST (TakeServices, SafeNamesNeverHideOrLeaveTheFolder)
{
    struct Case
    {
        juce::String in;
        int max;
        juce::String out;
    };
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
    EXPECT_FALSE (paths::renameFolder (take, emptyFolder));
    EXPECT_FALSE (paths::renameFolder (take, file));
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (file.loadFileAsString(), "keep");
    EXPECT_TRUE (take.getChildFile ("Mix.wav").existsAsFile());

    const auto renamed = scratch.folder.getChildFile ("Renamed");
    EXPECT_TRUE (paths::renameFolder (take, renamed));
    EXPECT_TRUE (renamed.getChildFile ("sub").isDirectory());
    EXPECT_FALSE (paths::renameFolder (take, renamed)) << "gone";
    EXPECT_TRUE (paths::renameFolder (renamed, renamed)) << "the same name counts as done";

    // Deleting removes a link inside the take, not what it points to.
    const auto outside = scratch.folder.getChildFile ("Outside");
    outside.createDirectory();
    ASSERT_TRUE (outside.getChildFile ("precious.txt").replaceWithText ("keep"));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), renamed.getChildFile ("link").getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (takefolder::deleteFolder (renamed));
    EXPECT_FALSE (renamed.exists());
    EXPECT_TRUE (outside.getChildFile ("precious.txt").existsAsFile());
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findDirectories, false, ".*").size(), 0) << "nothing left aside";
    EXPECT_TRUE (takefolder::deleteFolder (renamed)) << "already gone";
}
