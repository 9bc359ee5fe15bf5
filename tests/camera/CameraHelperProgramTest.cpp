// The zorva-camera program itself: what --version prints, its start on a computer without
// the camera node (the command logged once, the studio's HELLO answered), one instance per
// user, and SIGTERM.
#include <gtest/gtest.h>
#include "VcamFixtures.h"
#include "support/TiedSpawn.h"
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZORVA_CAMERA_HELPER_EXE
 #define ZORVA_CAMERA_HELPER_EXE "zorva-camera"
#endif

namespace wire = zvcam::vcamwire;

namespace
{
// The helper started with its folder and its output in a file; waited for at the end.
struct Helper
{
    Helper (const juce::File& folder, const juce::File& out, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { ZORVA_CAMERA_HELPER_EXE };
        if (extra.empty())
            extra = { "--folder", folder.getFullPathName().toStdString() };
        args.insert (args.end(), extra.begin(), extra.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        pid = zorvatest::spawnTiedToTest (args, &actions, environ);
        posix_spawn_file_actions_destroy (&actions);
    }
    ~Helper()
    {
        if (pid > 0 && ! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }
    // The exit status within the time, or nothing while it runs.
    std::optional<int> waitFor (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < until)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                ended = true;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            juce::Thread::sleep (10);
        }
        return std::nullopt;
    }
    int pid = -1;
    bool ended = false;
};
}

TEST (CameraHelperProgram, VersionNamesTheBuildAndTheCamera)
{
    vcamtest::Folder f;
    const auto out = f.scratch.folder.getChildFile ("version.txt");
    Helper helper (f.scratch.folder, out, { "--version" });
    ASSERT_EQ (helper.waitFor (10000), 0);
    const auto text = out.loadFileAsString();
    EXPECT_TRUE (text.startsWith (juce::String ("zorva-camera ") + ZORVA_VERSION + "\n"));
    for (const char* part : { "Zorva Camera 5A4F5256-4143-414D-4552-410000000101", "Zorva Camera.Video 5A4F5256-4143-414D-4552-410000000102",
                              "Zorva Camera.Sink 5A4F5256-4143-414D-4552-410000000103", "format 0: 1080 x 1920, 1/30 s",
                              "format 1: 1920 x 1080, 1/30 s", "queue 2, required 1", "manufacturer: Zorva Studio" })
        EXPECT_TRUE (text.contains (part)) << part;
}

TEST (CameraHelperProgram, RunsWithoutTheNodeOncePerUserUntilSigterm)
{
    if (zvcam::vcamwire::cameraNode (zvcam::vcamwire::videoNodes (juce::File ("/"))) >= 0)
        GTEST_SKIP() << "this computer has a \"Zorva Camera\" node";
    vcamtest::Folder f;
    const auto out = f.scratch.folder.getChildFile ("helper.txt");
    Helper helper (f.scratch.folder, out);
    ASSERT_GT (helper.pid, 0);
    const auto socket = f.scratch.folder.getChildFile (wire::socketName);
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return socket.exists(); }, 20000));

    // The studio's HELLO is answered with the build, a format and the sealed slots.
    int fd = -1;
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return (fd = wire::connectTo (socket)) >= 0; }, 20000));
    ASSERT_TRUE (wire::sendMessage (fd, wire::makeHello()));
    pollfd p { fd, POLLIN, 0 };
    ASSERT_GT (::poll (&p, 1, 10000), 0);
    auto reply = wire::receiveMessage (fd);
    ASSERT_TRUE (reply && ! reply->closed);
    EXPECT_EQ (wire::checkMessage (&reply->message, reply->size, wire::Kind::helloReply), "");
    EXPECT_STREQ (reply->message.build, ZORVA_VERSION);
    EXPECT_TRUE (wire::isSealedSharedMemory (reply->fd));
    ::close (reply->fd);
    ::close (fd);

    // A second one ends at once and says why.
    const auto secondOut = f.scratch.folder.getChildFile ("second.txt");
    Helper second (f.scratch.folder, secondOut);
    EXPECT_EQ (second.waitFor (10000), 1);
    EXPECT_TRUE (secondOut.loadFileAsString().contains ("another zorva-camera runs already"));

    // Over two seconds without the node, the command is logged once.
    juce::Thread::sleep (2100);
    const auto log = out.loadFileAsString();
    const auto lines = juce::StringArray::fromLines (log);
    const auto nodes = wire::videoNodes (juce::File ("/"));
    const bool loaded = juce::File ("/sys/module/v4l2loopback").isDirectory();
    EXPECT_TRUE (lines.contains ("[Zorva Camera] no \"Zorva Camera\" node; load the camera module: "
                                 + wire::loadCommand (wire::freeNodeNumber (nodes), loaded))) << log;
    EXPECT_EQ (log.indexOf ("load the camera module"), log.lastIndexOf ("load the camera module")) << log;

    // SIGTERM ends it cleanly and leaves no socket.
    ::kill (helper.pid, SIGTERM);
    EXPECT_EQ (helper.waitFor (20000), 0);
    EXPECT_FALSE (socket.exists());
    EXPECT_TRUE (out.loadFileAsString().contains ("[Zorva Camera] zorva-camera ends"));
}
