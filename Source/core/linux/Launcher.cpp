#include "core/linux/Launcher.h"
#include "core/RegularFile.h"
#include "core/CheckedFetch.h"
#include <spawn.h>
#include <sys/wait.h>
#include <cctype>
#include <csignal>
#include <thread>
#include <vector>
#include <pthread.h>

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

    std::thread ([pid] { pthread_setname_np (pthread_self(), "Child reaper"); int status = 0; waitpid (pid, &status, 0); }).detach();
    return true;
}

bool run (const juce::StringArray& argv)
{
    if (auto& r = testRunner())
        return r (argv);
    return spawnDetached (argv);
}

// The fields of a mail link the mail program may fill in; anything else ("attach",
// "to", headers) is dropped, so that a link cannot attach a file or add recipients
// that the page does not show.
bool isAllowedMailField (const juce::String& name)
{
    for (auto allowed : { "subject", "body", "cc", "bcc" })
        if (name.equalsIgnoreCase (allowed))
            return true;
    return false;
}

// A mailto: link keeping only its address and the allowed fields.
juce::String safeMailLink (const juce::String& url)
{
    const auto address = url.upToFirstOccurrenceOf ("?", false, false);
    const auto query = url.fromFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    juce::StringArray kept;
    for (auto& field : juce::StringArray::fromTokens (query, "&", ""))
        if (isAllowedMailField (field.upToFirstOccurrenceOf ("=", false, false)))
            kept.add (field);
    return kept.isEmpty() ? address : address + "?" + kept.joinIntoString ("&");
}

// A file: URI for the path with every byte outside the unreserved set percent-encoded,
// so that no separator a receiving parser knows (",", " ", "#", "?") remains in it.
juce::String fileUri (const juce::File& file)
{
    return "file://" + platform::percentEncode (file.getFullPathName(), true);
}
}

bool launch (const juce::StringArray& argv) { return run (argv); }

juce::String percentEncode (const juce::String& text, bool keepSlashes)
{
    static const char* hex = "0123456789ABCDEF";
    juce::String encoded;
    for (auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8()); *p != 0; ++p)
    {
        const auto c = *p;
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlashes && c == '/');
        if (unreserved)
            encoded += (char) c;
        else
            encoded << '%' << hex[c >> 4] << hex[c & 15];
    }
    return encoded;
}

bool isOpenableUrl (const juce::String& url)
{
    for (auto c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;   // no spaces, line breaks or control characters anywhere
    const auto lower = url.toLowerCase();
    if (lower.startsWith ("mailto:"))
        return lower.length() > 7;
    if (lower.startsWith ("https:"))
        return checkedfetch::hostOf (url).isNotEmpty();
    if (lower.startsWith ("http:"))
        return checkedfetch::isLoopbackHost (checkedfetch::hostOf (url));
    return false;
}

bool openUrl (const juce::String& url)
{
    if (! isOpenableUrl (url))
        return false;
    if (url.startsWithIgnoreCase ("mailto:"))
        return run ({ "xdg-open", safeMailLink (url) });
    return run ({ "xdg-open", url });
}

bool openFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    return run ({ "xdg-open", folder.getFullPathName() });
}

namespace
{
// The folders of an XDG list: the variable's colon-separated paths, else the fallback.
juce::StringArray xdgDirs (const char* variable, const juce::String& fallback)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (value.isEmpty())
        value = fallback;
    juce::StringArray dirs;
    dirs.addTokens (value, ":", {});
    dirs.removeEmptyStrings();
    return dirs;
}

// The desktop files that a list file names for folders.
juce::StringArray folderHandlersIn (const juce::File& list)
{
    juce::StringArray handlers, lines;
    // Only a regular file within the limit: a FIFO in its place would block for good.
    lines.addLines (regularfile::readText (list, 4 * 1024 * 1024));
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (! trimmed.startsWith ("inode/directory="))
            continue;
        juce::StringArray names;
        names.addTokens (trimmed.fromFirstOccurrenceOf ("=", false, false), ";", {});
        for (auto& name : names)
            if (name.trim().endsWith (".desktop"))
                handlers.addIfNotAlreadyThere (name.trim());
    }
    return handlers;
}
} // namespace

bool hasFileManager()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    auto configDirs = xdgDirs ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
    configDirs.addArray (xdgDirs ("XDG_CONFIG_DIRS", "/etc/xdg"));
    auto dataDirs = xdgDirs ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());
    dataDirs.addArray (xdgDirs ("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));

    juce::StringArray handlers;
    for (const auto& dir : configDirs)
        handlers.addArray (folderHandlersIn (juce::File (dir).getChildFile ("mimeapps.list")));
    for (const auto& dir : dataDirs)
        for (const char* name : { "mimeapps.list", "defaults.list", "mimeinfo.cache" })
            handlers.addArray (folderHandlersIn (juce::File (dir).getChildFile ("applications").getChildFile (name)));

    for (const auto& handler : handlers)
        for (const auto& dir : dataDirs)
        {
            // "org-kde-dolphin.desktop" may live as applications/org/kde/dolphin.desktop.
            const auto applications = juce::File (dir).getChildFile ("applications");
            if (applications.getChildFile (handler).existsAsFile()
                || applications.getChildFile (handler.replaceCharacter ('-', '/')).existsAsFile())
                return true;
        }
    return false;
}

bool revealFile (const juce::File& file)
{
    if (! file.exists())
        return false;
    // dbus-send splits array items at commas; the encoded URI holds none.
    juce::StringArray showItems { "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                  "--type=method_call", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUri (file), "string:" };
    auto folder = file.isDirectory() ? file : file.getParentDirectory();

    if (testRunner())
        return run (showItems) || openFolder (folder);

    // Ask the file manager to select the file; when no file manager answers on
    // the session bus, open the folder instead. Done off the calling thread.
    std::thread ([showItems, folder]
    {
        pthread_setname_np (pthread_self(), "Show in folder");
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
