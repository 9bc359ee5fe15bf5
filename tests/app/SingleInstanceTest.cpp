// One running copy per settings file: the lock, the request to show the window, stale
// leftovers of a dead copy, a holder that does not answer, and strangers on the socket.
#include <gtest/gtest.h>
#include "app/linux/SingleInstance.h"
#include "support/TestHome.h"
#include <juce_events/juce_events.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cstring>

using singleinstance::Claim;
using singleinstance::Guard;

namespace
{
// Runs the message loop until the count reaches `wanted` (or a generous time passes).
bool pumpUntilCount (const std::atomic<int>& count, int wanted)
{
    for (int waited = 0; waited < 10000 && count.load() < wanted; waited += 20)
        zorvatest::pumpMessages (20);
    return count.load() >= wanted;
}

// Connects to the socket as a foreign client would and sends raw bytes.
void sendRaw (const juce::File& socketFile, const std::string& bytes)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = socketFile.getFullPathName().toStdString();
    ASSERT_LT (path.size(), sizeof (address.sun_path));
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    juce::ignoreUnused (send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    close (fd);
}
}

TEST (SingleInstance, LaterLaunchesAskTheFirstToShowItsWindow)
{
    zorvatest::ScratchFolder scratch;
    auto folder = scratch.folder.getChildFile ("run");
    std::atomic<int> shown { 0 };

    Guard first (folder, "instance-test");
    ASSERT_EQ (first.claim ([&] { ++shown; }), Claim::first) << first.problem();
    EXPECT_TRUE (first.problem().isEmpty());
    // The folder is closed to other users, and so is the socket.
    struct stat info {};
    ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u);
    ASSERT_EQ (stat (folder.getChildFile ("instance-test.sock").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u);

    for (int launch = 1; launch <= 2; ++launch)
    {
        bool laterRan = false;
        Guard later (folder, "instance-test");
        EXPECT_EQ (later.claim ([&] { laterRan = true; }), Claim::handedOver);
        EXPECT_TRUE (pumpUntilCount (shown, launch));
        EXPECT_FALSE (laterRan);
    }

    // Another settings file is another program: its own name, its own lock.
    Guard other (folder, "instance-other");
    EXPECT_EQ (other.claim ({}), Claim::first);
    EXPECT_NE (singleinstance::nameFor (juce::File ("/a/Zorva Studio.settings")),
               singleinstance::nameFor (juce::File ("/b/Zorva Studio.settings")));
    EXPECT_EQ (singleinstance::nameFor (juce::File ("/a/Zorva Studio.settings")),
               singleinstance::nameFor (juce::File ("/a/Zorva Studio.settings")));
}

TEST (SingleInstance, ADeadCopysLeftoversDoNotBlockTheNextStart)
{
    zorvatest::ScratchFolder scratch;
    auto folder = scratch.folder.getChildFile ("run");
    {
        Guard gone (folder, "instance-test");
        ASSERT_EQ (gone.claim ({}), Claim::first);
        gone.release();
    }
    // A killed copy leaves the lock file and its socket file behind.
    folder.getChildFile ("instance-test.lock").create();
    folder.getChildFile ("instance-test.sock").replaceWithText ("stale");

    std::atomic<int> shown { 0 };
    Guard next (folder, "instance-test");
    ASSERT_EQ (next.claim ([&] { ++shown; }), Claim::first) << next.problem();
    Guard later (folder, "instance-test");
    EXPECT_EQ (later.claim ({}), Claim::handedOver);
    EXPECT_TRUE (pumpUntilCount (shown, 1));
}

TEST (SingleInstance, AHolderThatDoesNotAnswerIsNeverJoinedByASecondCopy)
{
    zorvatest::ScratchFolder scratch;
    auto folder = scratch.folder.getChildFile ("run");
    folder.createDirectory();
    const int fd = open (folder.getChildFile ("instance-test.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (flock (fd, LOCK_EX | LOCK_NB), 0);

    Guard later (folder, "instance-test");
    EXPECT_EQ (later.claim ({}, 300), Claim::busy);
    EXPECT_TRUE (later.problem().contains ("does not answer")) << later.problem();

    // Once the holder has gone, the next launch is the first.
    close (fd);
    Guard next (folder, "instance-test");
    EXPECT_EQ (next.claim ({}, 300), Claim::first);
}

TEST (SingleInstance, OnlyTheShowRequestShowsTheWindow)
{
    zorvatest::ScratchFolder scratch;
    auto folder = scratch.folder.getChildFile ("run");
    std::atomic<int> shown { 0 };
    Guard first (folder, "instance-test");
    ASSERT_EQ (first.claim ([&] { ++shown; }), Claim::first);

    const auto socketFile = folder.getChildFile ("instance-test.sock");
    for (std::string junk : { std::string(), std::string ("hello\n"), std::string (4096, 'x'), std::string ("show") })
        sendRaw (socketFile, junk);
    zorvatest::pumpMessages (200);
    EXPECT_EQ (shown.load(), 0);

    // The listener still serves a real launch afterwards.
    Guard later (folder, "instance-test");
    EXPECT_EQ (later.claim ({}), Claim::handedOver);
    EXPECT_TRUE (pumpUntilCount (shown, 1));
}

TEST (SingleInstance, AFolderOfAnotherUserIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    zorvatest::ScratchFolder scratch;
    auto folder = scratch.folder.getChildFile ("run");
    folder.createDirectory();
    ASSERT_EQ (chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    Guard guard (folder, "instance-test");
    EXPECT_EQ (guard.claim ({}), Claim::unavailable);
    EXPECT_TRUE (guard.problem().contains ("another user")) << guard.problem();
    EXPECT_FALSE (folder.getChildFile ("instance-test.lock").exists());
}
