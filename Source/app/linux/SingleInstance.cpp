/*
 * Lets one copy of the application run per user and lock name, and lets later launches ask that
 * copy to show itself. An exclusive file lock decides who is first; a Unix socket beside it
 * carries the request. The first copy answers on a listener thread and passes the request to the
 * message thread, while a later one connects, sends a line and waits for the reply. Lock, socket
 * and thread are given up together, in a fixed order, by release() or when the guard is destroyed.
 */
#include "app/linux/SingleInstance.h"
#include <juce_events/juce_events.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <pthread.h>

namespace singleinstance
{
namespace
{
// Both messages end in a newline, which is where readLine() stops, so neither side has to close
// its end to mark the end of a message.
constexpr char showRequest[] = "show\n";
constexpr char answer[] = "ok\n";

// The user id at the other end of a connected Unix socket, or -1.
long peerUser (int fd)
{
    ucred cred {};
    socklen_t size = sizeof (cred);
    // The kernel supplies these credentials, so the other process cannot simply claim a user id in
    // its message.
    if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof (cred))
        return -1;
    return (long) cred.uid;
}

bool fillAddress (sockaddr_un& address, const juce::File& socketFile)
{
    const auto path = socketFile.getFullPathName().toStdString();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    // The terminating zero needs a place as well: Linux has 108 bytes here, so a path of 107 bytes
    // fits and one of 108 is refused instead of being cut short.
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads up to a newline (or `capacity` bytes) within the time limit.
std::string readLine (int fd, size_t capacity, int timeoutMs)
{
    std::string line;
    // One deadline covers the whole line, so a peer that sends a byte now and then cannot stretch
    // the wait. On a timeout, error or closed connection the part read so far is returned, and the
    // callers' exact comparison rejects it.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (line.size() < capacity && (line.empty() || line.back() != '\n'))
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        pollfd p { fd, POLLIN, 0 };
        if (poll (&p, 1, (int) (deadline - now)) <= 0)
            break;
        char c = 0;
        if (read (fd, &c, 1) != 1)
            break;
        line.push_back (c);
    }
    return line;
}

bool writeAll (int fd, const char* text)
{
    const size_t size = std::strlen (text);
    // MSG_NOSIGNAL turns a vanished peer into an error result; otherwise SIGPIPE could end the
    // application. A partial send counts as failure.
    return send (fd, text, size, MSG_NOSIGNAL) == (ssize_t) size;
}

// Makes sure the folder exists, belongs to this user, is not a link, and is closed to
// everyone else. False (with the reason) when it cannot be made so.
bool preparePrivateFolder (const juce::File& folder, juce::String& problem)
{
    folder.createDirectory();
    const auto path = folder.getFullPathName().toStdString();
    struct stat info {};
    // lstat looks at the path itself, so a link to a folder fails the test too. This check also
    // covers a failed createDirectory above.
    if (lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
    {
        problem = "no folder for the instance lock at " + folder.getFullPathName();
        return false;
    }
    if (info.st_uid != geteuid())
    {
        problem = "the folder " + folder.getFullPathName() + " belongs to another user";
        return false;
    }
    // The mask picks the group and other bits: mode 0755 leaves 055 and is tightened to 0700,
    // while 0700 leaves 0 and needs no change.
    if ((info.st_mode & 077) != 0 && chmod (path.c_str(), 0700) != 0)
    {
        problem = "the folder " + folder.getFullPathName() + " cannot be made private";
        return false;
    }
    return true;
}
}

struct Guard::Impl
{
    juce::File lockFile, socketFile;
    // -1 marks a descriptor that is not open; release() and closeListener() rely on it to be
    // callable more than once.
    int lockFd = -1, listenFd = -1;
    int wakePipe[2] { -1, -1 };
    std::thread listener;
    bool claimed = false;
    Claim outcome = Claim::unavailable;
    juce::String problem;
    std::function<void()> onShowRequest;

    // Runs before the members are destroyed, so the listener is joined by then; destroying a
    // joinable std::thread would terminate the program.
    ~Impl() { release(); }

    Claim claim (int answerWaitMs)
    {
        if (! preparePrivateFolder (lockFile.getParentDirectory(), problem))
            return Claim::unavailable;

        // Close-on-exec matters here: a child process that inherited the descriptor would keep the
        // lock held after this copy has ended.
        lockFd = open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0)
        {
            problem = "the instance lock " + lockFile.getFullPathName() + " cannot be opened: " + juce::String (std::strerror (errno));
            return Claim::unavailable;
        }

        // A negative wait counts as 0, and the loop still tries once. With 250 ms and connections
        // that fail at once, tries come at about 0, 100, 200 and 300 ms. A slow reply inside
        // askToShow() can add to that.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, answerWaitMs);
        for (;;)
        {
            // The lock belongs to the open file and not to the file's existence, so a lock file
            // left by a crashed copy does not block the next launch.
            if (flock (lockFd, LOCK_EX | LOCK_NB) == 0)
                return becomeFirst();
            if (askToShow())
                return Claim::handedOver;
            if (juce::Time::getMillisecondCounter() >= deadline)
                break;
            juce::Thread::sleep (100);   // the first copy is still starting or just ending
        }
        problem = "another copy holds " + lockFile.getFullPathName() + " but does not answer";
        return Claim::busy;
    }

    // A later launch: connect, check the listener is this user's, send the request.
    bool askToShow() const
    {
        sockaddr_un address;
        if (! fillAddress (address, socketFile))
            return false;
        const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // The chain stops at the first failure, so the request is sent only once the listener is
        // known to run as this user.
        bool shown = connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                     && peerUser (fd) == (long) geteuid()
                     && writeAll (fd, showRequest)
                     && readLine (fd, 8, 3000) == answer;
        close (fd);
        return shown;
    }

    // Called only with the lock held. It returns first even when the socket cannot be made,
    // because the lock alone decides that; problem then says why later launches get no answer.
    Claim becomeFirst()
    {
        // Holding the lock, any socket left at the path is a dead copy's.
        unlink (socketFile.getFullPathName().toRawUTF8());
        sockaddr_un address;
        if (! fillAddress (address, socketFile))
        {
            problem = "the socket path " + socketFile.getFullPathName() + " is too long; later launches cannot reach this one";
            return Claim::first;
        }
        listenFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
            || chmod (address.sun_path, 0600) != 0 || ::listen (listenFd, 8) != 0 || pipe2 (wakePipe, O_CLOEXEC) != 0)
        {
            // The error text is taken before closeListener(), whose own calls could overwrite
            // errno.
            problem = "the socket " + socketFile.getFullPathName() + " cannot be made: " + juce::String (std::strerror (errno));
            closeListener();
            return Claim::first;
        }
        // Started last, when socket and wake pipe are both ready. Linux limits thread names to 15
        // characters, and this one has 14.
        listener = std::thread ([this] { pthread_setname_np (pthread_self(), "Instance guard"); serve(); });
        return Claim::first;
    }

    void serve()
    {
        for (;;)
        {
            pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            // There is no timeout, so a byte in the wake pipe is what ends an idle wait. The pipe
            // is checked first, so shutting down wins over a waiting connection.
            if (poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            const int fd = accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Only this user's launches may raise the window; anything else is ignored.
            if (peerUser (fd) == (long) geteuid() && readLine (fd, 16, 2000) == showRequest)
            {
                // The handler is copied, then the copy is moved to the message thread, which
                // leaves the original for the next request. The answer below therefore means that
                // the request was queued, not that the window is already up.
                if (auto handler = onShowRequest)
                    juce::MessageManager::callAsync (std::move (handler));
                writeAll (fd, answer);
            }
            close (fd);
        }
    }

    void closeListener()
    {
        // The thread is woken and joined before its descriptors are closed, so it never polls a
        // number that has been closed or reused.
        if (listener.joinable())
        {
            const char wake = 1;
            juce::ignoreUnused (write (wakePipe[1], &wake, 1));
            listener.join();
        }
        for (int* fd : { &listenFd, &wakePipe[0], &wakePipe[1] })
            if (*fd >= 0)
            {
                close (*fd);
                *fd = -1;
            }
    }

    void release()
    {
        if (lockFd < 0)
            return;
        // Only the first copy removes the socket; a launch that gave up must leave the running
        // copy's socket in place.
        if (outcome == Claim::first)
        {
            closeListener();
            // The socket goes before the lock, so it never removes a later first copy's.
            unlink (socketFile.getFullPathName().toRawUTF8());
        }
        // Closing the descriptor also drops the lock, and the -1 makes a repeated release() do
        // nothing.
        close (lockFd);
        lockFd = -1;
    }
};

// Only works out the two paths; nothing on disk is touched until claim().
Guard::Guard (const juce::File& folder, const juce::String& name) : impl (std::make_unique<Impl>())
{
    impl->lockFile = folder.getChildFile (name + ".lock");
    impl->socketFile = folder.getChildFile (name + ".sock");
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
Guard::~Guard() = default;

Claim Guard::claim (std::function<void()> onShowRequest, int answerWaitMs)
{
    // A guard claims once. Later calls return the first outcome, even after release(), and their
    // handler is not used.
    if (impl->claimed)
        return impl->outcome;
    impl->claimed = true;
    impl->onShowRequest = std::move (onShowRequest);
    // The outcome has to be stored before release() runs, as release() uses it to decide whether
    // the socket is this copy's to remove.
    impl->outcome = impl->claim (answerWaitMs);
    if (impl->outcome != Claim::first)
        impl->release();
    return impl->outcome;
}

juce::String Guard::problem() const { return impl->problem; }

void Guard::release() { impl->release(); }

// Hashing the full path gives each settings file its own instance name, and keeps that name short
// and free of path separators, which helps the socket path fit.
juce::String nameFor (const juce::File& settingsFile)
{
    return "instance-" + juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
}
}
