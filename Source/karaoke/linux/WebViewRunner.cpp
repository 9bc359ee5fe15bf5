/*
 * Runs the web view helper as a child process and exchanges JSON lines with it over two pipes, one
 * to its standard input and one from its standard output. launch() creates the process and
 * awaitReady() reads its first line; after that each command goes out through sendLine() with a
 * fresh id. command() then reads until the reply with that id arrives, while post() leaves reading
 * to whoever calls nextMessage(). All reading shares one unlocked buffer, so only one thread may
 * read at a time. quit() or endNow() must reap the process before another can be launched.
 */
#include "karaoke/linux/WebViewRunner.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

// Handed to the helper unchanged, so it sees the same DISPLAY that launch() checks.
extern char** environ;

namespace karaoke
{
WebViewRunner::WebViewRunner (juce::File helperProgram, int w, int h)
    : helper (std::move (helperProgram)), width (w), height (h)
{
}

// With a helper that does not respond this can block for seconds, since quit() waits first for a
// reply and then for the exit.
WebViewRunner::~WebViewRunner()
{
    quit();
}

juce::File WebViewRunner::defaultHelper()
{
    return paths::helperProgram ("zorva-webview");
}

void WebViewRunner::setArguments (const juce::StringArray& arguments)
{
    extraArguments = arguments;
}

bool WebViewRunner::start (int timeoutMs)
{
    // A launched helper counts as started here, even when its ready line has not been read yet.
    if (isRunning())
        return true;
    return launch() && awaitReady (timeoutMs);
}

bool WebViewRunner::launch()
{
    if (isRunning())
        return true;
    if (! helper.existsAsFile())
    {
        error = juce::translate ("The web view helper is missing");
        return false;
    }
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        error = juce::translate ("No display for the web view");
        return false;
    }

    // Close-on-exec keeps these descriptors out of every program started from here. The copies
    // made by dup2 below lose the flag, so the helper keeps just its standard input and output.
    int in[2], out[2];
    if (::pipe2 (in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2 (out, O_CLOEXEC) != 0)
    {
        ::close (in[0]);
        ::close (in[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);

    const auto path = helper.getFullPathName().toStdString();
    std::vector<std::string> words { path };
    if (extraArguments.isEmpty())
        words.insert (words.end(), { "--run", "--width", std::to_string (width), "--height", std::to_string (height) });
    for (const auto& a : extraArguments)
        words.push_back (a.toStdString());
    // The pointers refer to the strings inside words, which must not grow or change until the
    // spawn is done.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    pid_t child = -1;
    // posix_spawn returns the error number itself. The path is used as given, without a search
    // through PATH.
    const int rc = ::posix_spawn (&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (in[0]);
    ::close (out[1]);
    if (rc != 0)
    {
        ::close (in[1]);
        ::close (out[0]);
        error = juce::translate ("The web view helper could not start");
        return false;
    }
    pid = child;
    toHelper = in[1];
    fromHelper = out[0];

    // State of an earlier helper is reset, or awaitReady() would take the old ready line for the
    // new one.
    ended = false;
    ready = juce::var();
    return true;
}

bool WebViewRunner::awaitReady (int timeoutMs)
{
    if (pid <= 0)
        return false;
    if (ready.isObject())
        return true;
    // The ready line is awaited in short slices so that an abandoned start ends soon.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (! ready.isObject() && ! ended && ! abandoned)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        // The ready line carries id 0, which no command uses because nextId starts at 1. With 250
        // ms left this waits 100 ms, with 40 ms left just 40.
        ready = readReply (0, (int) juce::jmin ((juce::uint32) 100, deadline - now));
    }
    if (abandoned)
    {
        error = juce::translate ("The web view helper could not start");
        endNow();
        return false;
    }
    if (! (bool) ready.getProperty ("ready", false))
    {
        error = juce::translate ("The web view helper did not start (no display?)");
        quit();
        return false;
    }
    return true;
}

// Tells whether a process is still held, not whether it is alive: a helper that exits by itself
// keeps its pid here until quit() or endNow() reaps it.
bool WebViewRunner::isRunning() const
{
    return pid > 0;
}

bool WebViewRunner::sendLine (const juce::String& line)
{
    // A helper that died must not take this process with it: SIGPIPE is held back for
    // this thread while writing, and a pending one is consumed.
    sigset_t pipeSignal, previous;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);

    const auto bytes = line.toStdString() + "\n";
    // A pipe may take only part of a long line, so writing goes on from the bytes already
    // accepted.
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size())
    {
        const auto n = ::write (toHelper, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = false;
            if (errno == EPIPE)
            {
                // The zero time-out takes the pending signal without waiting. It has to go before
                // the old mask returns, or it would be delivered then.
                const timespec none {};
                sigtimedwait (&pipeSignal, nullptr, &none);
            }
            break;
        }
        done += (size_t) n;
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    return ok;
}

juce::var WebViewRunner::nextMessage (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        // Lines already buffered are served before the clock is checked, so a time-out of 0 still
        // returns a waiting message. One read may bring several lines; the rest stay in pending
        // for the next call.
        for (auto newline = pending.find ('\n'); newline != std::string::npos; newline = pending.find ('\n'))
        {
            const auto line = pending.substr (0, newline);
            pending.erase (0, newline + 1);
            if (line.size() > maxLineBytes)
                continue;
            // The helper passes on what pages send: its lines are read as a service's text,
            // whose names count against the services' ledger, not the stored files'.
            const auto message = jsontext::parseOutside (jsontext::fromUtf8Bytes (line.data(), line.size()));
            if (message.isObject())
                return message;
        }
        // A line that outgrows the limit is dropped up to its end.
        if (pending.size() > maxLineBytes)
            pending.clear();
        const auto now = juce::Time::getMillisecondCounter();
        if (fromHelper < 0 || now >= deadline)
            return {};
        pollfd pfd { fromHelper, POLLIN, 0 };
        // A time-out or an interrupted poll goes back to the top, where the deadline decides.
        if (::poll (&pfd, 1, (int) (deadline - now)) <= 0)
            continue;
        char chunk[65536];
        const auto n = ::read (fromHelper, chunk, sizeof (chunk));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes means the helper's end of the pipe is closed.
        if (n <= 0)
        {
            error = juce::translate ("The web view helper stopped");
            ended = true;
            return {};
        }
        pending.append (chunk, (size_t) n);
    }
}

// Drops every message that is not the awaited reply: while waiting for id 3, page events and a
// late reply to id 2 are lost. A message without an id counts as -2 and never matches.
juce::var WebViewRunner::readReply (juce::int64 id, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline || ended)
            return {};
        const auto reply = nextMessage ((int) (deadline - now));
        if (reply.isObject() && (juce::int64) reply.getProperty ("id", -2) == id)
            return reply;
    }
}

bool WebViewRunner::post (juce::DynamicObject::Ptr cmd)
{
    if (! isRunning())
        return false;
    cmd->setProperty ("id", nextId++);
    // Success means the line was written, not that the helper carried it out.
    return sendLine (juce::JSON::toString (juce::var (cmd.get()), true));
}

juce::var WebViewRunner::command (juce::DynamicObject::Ptr cmd, int timeoutMs)
{
    if (! isRunning())
        return {};
    const auto id = nextId++;
    cmd->setProperty ("id", id);
    if (! sendLine (juce::JSON::toString (juce::var (cmd.get()), true)))
        return {};
    const auto reply = readReply (id, timeoutMs);
    if (reply.isObject() && ! (bool) reply.getProperty ("ok", false))
        error = reply.getProperty ("error", "").toString();
    return reply;
}

bool WebViewRunner::load (const juce::String& url, int timeoutMs)
{
    juce::DynamicObject::Ptr c (new juce::DynamicObject());
    c->setProperty ("cmd", "load");
    c->setProperty ("url", url);
    // After a time-out the reply is void and getProperty gives the default, so the result is
    // false. The page may still go on loading.
    return (bool) command (c, timeoutMs).getProperty ("ok", false);
}

juce::var WebViewRunner::evaluate (const juce::String& script, int timeoutMs)
{
    juce::DynamicObject::Ptr c (new juce::DynamicObject());
    c->setProperty ("cmd", "eval");
    c->setProperty ("script", script);
    const auto reply = command (c, timeoutMs);
    return (bool) reply.getProperty ("ok", false) ? reply.getProperty ("result", {}) : juce::var();
}

bool WebViewRunner::snapshot (const juce::File& png, int timeoutMs)
{
    juce::DynamicObject::Ptr c (new juce::DynamicObject());
    c->setProperty ("cmd", "snapshot");
    // The helper refuses relative paths.
    c->setProperty ("path", png.getFullPathName());
    return (bool) command (c, timeoutMs).getProperty ("ok", false);
}

// The helper refuses a side below 50 or above 8000.
bool WebViewRunner::resize (int w, int h)
{
    juce::DynamicObject::Ptr c (new juce::DynamicObject());
    c->setProperty ("cmd", "resize");
    c->setProperty ("width", w);
    c->setProperty ("height", h);
    return (bool) command (c, 5000).getProperty ("ok", false);
}

void WebViewRunner::endNow()
{
    if (pid <= 0)
        return;
    ::close (toHelper);
    toHelper = -1;
    ::kill (pid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be ignored, so this wait needs no time limit; it is repeated only when a
    // signal interrupts it.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    ::close (fromHelper);
    fromHelper = -1;
    pid = -1;
    ended = true;
}

void WebViewRunner::quit()
{
    if (pid <= 0)
        return;
    juce::DynamicObject::Ptr c (new juce::DynamicObject());
    c->setProperty ("cmd", "quit");
    // If the helper is already gone the write fails and this returns without waiting.
    command (c, 2000);
    ::close (toHelper); // end of input also makes the helper quit
    toHelper = -1;

    int status = 0;
    // Gives the helper up to 100 x 20 ms, about two seconds, to exit by itself.
    for (int i = 0; i < 100 && ::waitpid (pid, &status, WNOHANG) == 0; ++i)
        juce::Thread::sleep (20);
    // Zero means it still runs. If the loop above has reaped it, waitpid gives -1 and nothing is
    // killed.
    if (::waitpid (pid, &status, WNOHANG) == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    ::close (fromHelper);
    fromHelper = -1;
    pid = -1;
}
}
