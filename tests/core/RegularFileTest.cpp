// Reading files named by a take folder or a stored document: only regular files are read,
// a FIFO without a writer is refused at once (it would block the open forever), and so
// are devices, folders and files over the size limit; the temporary files that killed
// runs left are removed once stale, and a live writer's file is kept.
#include <gtest/gtest.h>
#include "core/Leftovers.h"
#include "core/RegularFile.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"

#include <sys/stat.h>
#include <unistd.h>

TEST (RegularFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    zorvatest::ScratchFolder scratch;
    const auto plain = scratch.folder.getChildFile ("take.json");
    ASSERT_TRUE (plain.replaceWithText ("{\"fadeIn\": 0.5}"));
    const auto fifo = scratch.folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToPlain = scratch.folder.getChildFile ("link.json");
    ASSERT_EQ (::symlink (plain.getFullPathName().toRawUTF8(), linkToPlain.getFullPathName().toRawUTF8()), 0);
    const auto linkToFifo = scratch.folder.getChildFile ("link to pipe.json");
    ASSERT_EQ (::symlink (fifo.getFullPathName().toRawUTF8(), linkToFifo.getFullPathName().toRawUTF8()), 0);
    const auto folder = scratch.folder.getChildFile ("a folder.json");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* name;
        juce::File file;
        juce::int64 limit;
        bool read, other;
    };
    const Case cases[] = {
        { "a regular file", plain, 1000, true, false },
        { "one byte over the limit", plain, plain.getSize() - 1, false, false },
        { "exactly at the limit", plain, plain.getSize(), true, false },
        { "a FIFO without a writer", fifo, 1000, false, true },
        { "a link to a regular file", linkToPlain, 1000, true, false },
        { "a link to a FIFO", linkToFifo, 1000, false, true },
        { "a folder", folder, 1000, false, false },
        { "nothing there", scratch.folder.getChildFile ("missing.json"), 1000, false, false },
        { "a device", juce::File ("/dev/zero"), 1000, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock bytes;
        const bool read = zorvatest::unblocked (c.name, [&] { return regularfile::read (c.file, c.limit, bytes); });
        EXPECT_EQ (read, c.read);
        EXPECT_EQ (bytes.toString(), c.read ? juce::String ("{\"fadeIn\": 0.5}") : juce::String());
        const bool opened = zorvatest::unblocked (c.name, [&] { return regularfile::openInput (c.file) != nullptr; });
        EXPECT_EQ (opened, c.read || (c.limit < plain.getSize() && c.file == plain)) << "the stream has no limit";
        EXPECT_EQ (regularfile::isOtherThanRegular (c.file), c.other);
    }

    // The stream reads, seeks and ends like a file's.
    auto in = regularfile::openInput (plain);
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->getTotalLength(), plain.getSize());
    EXPECT_EQ (in->readString(), "{\"fadeIn\": 0.5}");
    EXPECT_TRUE (in->isExhausted());
    ASSERT_TRUE (in->setPosition (2));
    char two[2] {};
    EXPECT_EQ (in->read (two, 2), 2);
    EXPECT_EQ (juce::String (two, 2), "fa");
    EXPECT_EQ (in->getPosition(), 4);
}

TEST (Leftovers, StaleTemporaryFilesGoAndEverythingElseStays)
{
    zorvatest::ScratchFolder scratch;
    const auto& folder = scratch.folder;
    const auto longAgo = leftovers::processStart() - juce::RelativeTime::hours (3);
    struct Case
    {
        const char* name;
        bool old, goes;
    };
    const Case cases[] = {
        { ".take_temp1a2b3c4d.json", true, true },
        { ".video_tempdeadbeef.json", true, true },
        { ".Vocal (edited)_temp7f00aa12.wav", true, true },
        { ".Vocal (comp)_temp12ab2.wav", true, true },
        { "Song - Zorva 2026-01-02.mp4.part", true, true },
        { "Take.mp3.part", true, true },
        { ".take_temp1a2b3c4e.json", false, false },      // written now: a live writer's
        { "Take.m4a.part", false, false },
        { "take.json", true, false },
        { "notes_temp1234.txt", true, false },             // not hidden: the user's
        { ".hidden", true, false },
        { ".take_tempnothex.json", true, false },
        { ".part", true, false },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("x"));
        if (c.old)
        {
            ASSERT_TRUE (file.setLastModificationTime (longAgo));
        }
    }
    // A folder named like a leftover is no file to remove.
    const auto sub = folder.getChildFile (".x_temp12.wav");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (sub.setLastModificationTime (longAgo));

    EXPECT_EQ (leftovers::removeStale (folder), 6);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
    EXPECT_TRUE (sub.isDirectory());
    EXPECT_EQ (leftovers::removeStale (folder.getChildFile ("missing")), 0);
    EXPECT_LE (leftovers::processStart(), juce::Time::getCurrentTime());
}
