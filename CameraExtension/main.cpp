// zorva-camera: writes Zorva Studio's picture to the v4l2loopback camera "Zorva Camera",
// or a dark card while the studio sends none. One runs per user; SIGTERM ends it.
#include "HelperLoop.h"
#include "V4l2Output.h"
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <syslog.h>
#include <unistd.h>

#ifndef ZORVA_VERSION
 #define ZORVA_VERSION "0.0.0"
#endif

namespace
{
void logLine (const juce::String& line)
{
    syslog (LOG_INFO, "%s", line.toRawUTF8());
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
}

void printVersion()
{
    namespace w = zvcam::vcamwire;
    std::printf ("zorva-camera %s\n", ZORVA_VERSION);
    std::printf ("manufacturer: %s\ndevice: %s %s\n", w::providerManufacturer, w::cameraName, w::deviceIdentifier);
    std::printf ("source stream: %s %s\nsink stream: %s %s\n", w::sourceStreamName, w::sourceStreamIdentifier,
                 w::sinkStreamName, w::sinkStreamIdentifier);
    for (int i = 0; i < w::formatCount; ++i)
        std::printf ("format %d: %d x %d, 1/%d s\n", i, w::formats[i].width, w::formats[i].height, w::framesPerSecond);
    std::printf ("queue %d, required %d\n", w::queueSize, w::buffersRequired);
}
}

int main (int argc, char** argv)
{
    juce::File folder;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--version")
        {
            printVersion();
            return 0;
        }
        if (arg == "--folder" && i + 1 < argc)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else
        {
            std::fprintf (stderr, "usage: zorva-camera [--version] [--folder FOLDER]\n");
            return 2;
        }
    }
    // The studio starts it and goes on; the helper lives in a session of its own. A process
    // group leader (as the studio's launcher makes it) cannot start one, so it forks first.
    if (::setsid() < 0)
    {
        const pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child > 0)
            return 0;
        ::setsid();
    }
    openlog ("zorva-camera", LOG_PID, LOG_USER);
    if (folder == juce::File())
        folder = zvcam::vcamwire::defaultFolder();

    // One helper per user: the lock is held for the life of the process.
    const auto lockPath = folder.getChildFile (zvcam::vcamwire::lockName).getFullPathName();
    const int lock = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock (lock, LOCK_EX | LOCK_NB) != 0)
    {
        logLine ("[Zorva Camera] another zorva-camera runs already; this one ends");
        return 1;
    }

    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGHUP);
    sigprocmask (SIG_BLOCK, &signals, nullptr);
    ::signal (SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd (-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    zorvacam::V4l2Output output;
    int status = 0;
    {
        zorvacam::HelperLoop loop (output, folder.getChildFile (zvcam::vcamwire::socketName), ZORVA_VERSION, logLine, (uint32_t) ::getuid());
        if (auto problem = loop.server().listen(); problem.isNotEmpty())
        {
            logLine ("[Zorva Camera] " + problem);
            status = 1;
        }
        else
        {
            logLine ("[Zorva Camera] zorva-camera " ZORVA_VERSION " runs");
            loop.run (signalFd);
        }
    }
    // The loop's end closed the node and removed the socket.
    logLine ("[Zorva Camera] zorva-camera ends");
    closelog();
    return status;
}
