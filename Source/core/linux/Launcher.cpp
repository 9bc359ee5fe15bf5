#include "core/linux/Launcher.h"
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>
#include <vector>

extern char** environ;

namespace platform
{
namespace
{
Runner& testRunner()
{
    static Runner runner;
    return runner;
}

// Starts the program in its own process group with a clean signal mask; a small
// thread waits for it so that no zombie process is left behind.
bool spawnDetached (const juce::StringArray& argv)
{
    if (argv.isEmpty() || argv[0].isEmpty())
        return false;

    std::vector<std::string> storage;
    storage.reserve ((size_t) argv.size());
    for (auto& a : argv)
        storage.push_back (a.toStdString());
    std::vector<char*> args;
    for (auto& s : storage)
        args.push_back (s.data());
    args.push_back (nullptr);

    pid_t pid = 0;
    posix_spawnattr_t attr;
    posix_spawnattr_init (&attr);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attr, &none);
    posix_spawnattr_setpgroup (&attr, 0);
    int rc = posix_spawnp (&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy (&attr);
    if (rc != 0)
        return false;

    std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
    return true;
}

bool run (const juce::StringArray& argv)
{
    if (auto& r = testRunner())
        return r (argv);
    return spawnDetached (argv);
}

bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    // A dotted IPv4 address in 127.0.0.0/8, and nothing that merely starts like one.
    auto parts = juce::StringArray::fromTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}
}

bool launch (const juce::StringArray& argv) { return run (argv); }

bool isOpenableUrl (const juce::String& url)
{
    auto lower = url.trim().toLowerCase();
    if (url.containsAnyOf ("\r\n") || url.trim() != url)
        return false;
    if (lower.startsWith ("mailto:"))
        return lower.length() > 7;
    if (lower.startsWith ("https://"))
        return lower.length() > 8;
    if (lower.startsWith ("http://"))
    {
        auto rest = lower.substring (7);
        auto hostPort = rest.upToFirstOccurrenceOf ("/", false, false);
        auto host = hostPort.startsWithChar ('[') ? hostPort.upToFirstOccurrenceOf ("]", true, false)
                                                  : hostPort.upToFirstOccurrenceOf (":", false, false);
        return isLoopbackHost (host);
    }
    return false;
}

bool openUrl (const juce::String& url)
{
    if (! isOpenableUrl (url))
        return false;
    return run ({ "xdg-open", url });
}

bool openFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    return run ({ "xdg-open", folder.getFullPathName() });
}

bool revealFile (const juce::File& file)
{
    if (! file.exists())
        return false;
    auto uri = juce::URL (file).toString (false);
    juce::StringArray showItems { "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                  "--type=method_call", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:" };
    auto folder = file.isDirectory() ? file : file.getParentDirectory();

    if (testRunner())
        return run (showItems) || openFolder (folder);

    // Ask the file manager to select the file; when no file manager answers on
    // the session bus, open the folder instead. Done off the calling thread.
    std::thread ([showItems, folder]
    {
        juce::ChildProcess dbus;
        bool shown = dbus.start (showItems, 0) && dbus.waitForProcessToFinish (3000) && dbus.getExitCode() == 0;
        if (! shown)
            spawnDetached ({ "xdg-open", folder.getFullPathName() });
    }).detach();
    return true;
}

bool relaunchSelf (const juce::StringArray& arguments)
{
    auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray argv { exe.getFullPathName() };
    argv.addArray (arguments);
    return run (argv);
}

void setRunnerForTests (Runner runner) { testRunner() = std::move (runner); }
}
