#include "InputMethodServers.h"
#include "../../ui/X11TestServer.h"
#include "support/PrivatePulseServer.h"
#include "support/TiedSpawn.h"
#include <atomic>
#include <iostream>
#include <memory>
#include <thread>
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

extern char** environ;

namespace imtest
{
namespace
{
bool onPath (const juce::String& program)
{
    const char* path = std::getenv ("PATH");
    for (auto dir : juce::StringArray::fromTokens (path != nullptr ? path : "/usr/bin:/bin", ":", ""))
        if (juce::File (dir).getChildFile (program).existsAsFile())
            return true;
    return false;
}

void stop (int& pid)
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    int status = 0;
    if (! pulsetest::waitUntil ([&] { return waitpid (pid, &status, WNOHANG) != 0; }, 5000))
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
    pid = -1;
}

// The environment of the servers: the test's own, with a home of the desktop's.
std::map<std::string, std::string> overrides;

std::vector<std::string> environmentWithOverrides()
{
    std::map<std::string, std::string> values;
    for (char** e = environ; *e != nullptr; ++e)
    {
        std::string entry (*e);
        auto eq = entry.find ('=');
        if (eq != std::string::npos)
            values[entry.substr (0, eq)] = entry.substr (eq + 1);
    }
    for (auto& [k, v] : overrides)
        values[k] = v;
    std::vector<std::string> result;
    for (auto& [k, v] : values)
        result.push_back (k + "=" + v);
    return result;
}
}

const char* nameOf (Server server) { return server == Server::ibus ? "ibus" : "fcitx5"; }

juce::String missingPrograms (Server server)
{
    juce::StringArray needed { "Xvfb", "dbus-daemon", "xdotool" };
    if (server == Server::ibus)
        needed.addArray ({ "ibus-daemon", "ibus" });
    else
        needed.add ("fcitx5");
    juce::StringArray missing;
    for (auto& p : needed)
        if (! onPath (p))
            missing.add (p);
    if (server == Server::ibus && ! juce::File ("/usr/libexec/ibus-engine-unikey").existsAsFile())
        missing.add ("ibus-unikey");
    if (server == Server::fcitx5 && ! juce::File ("/usr/share/fcitx5/inputmethod/unikey.conf").existsAsFile())
        missing.add ("fcitx5-unikey");
    return missing.joinIntoString (", ");
}

// The program's windows stay connected to the display until JUCE shuts down after the
// tests, so the display ends when the test program does (a display that vanishes under an
// open connection ends the program with an I/O error).
static std::vector<std::unique_ptr<x11test::PrivateServer>> displaysToEnd;

Desktop::Desktop()
{
    folder = juce::File::createTempFile ("zorva-im");
    folder.createDirectory();
    auto home = folder.getChildFile ("home");
    home.getChildFile (".config").createDirectory();
    // Servers of tests running side by side keep their sockets and locks apart.
    auto runtime = folder.getChildFile ("runtime");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    overrides = { { "HOME", home.getFullPathName().toStdString() },
                  { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() },
                  { "XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toStdString() },
                  { "XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toStdString() },
                  { "XDG_RUNTIME_DIR", runtime.getFullPathName().toStdString() },
                  { "GSETTINGS_BACKEND", "keyfile" },
                  { "NO_AT_BRIDGE", "1" } };

    if (! startDisplay())
    {
        problem = "Xvfb did not start";
        return;
    }

    if (! startBus())
        problem = "dbus-daemon did not start: " + log();
}

// The session bus, a new one each time (its socket is named after the try).
bool Desktop::startBus()
{
    stop (busPid);
    auto socket = folder.getChildFile ("bus-" + juce::String (++buses));
    auto address = "unix:path=" + socket.getFullPathName();
    busPid = spawn ({ "dbus-daemon", "--session", "--nofork", "--address=" + address }, "dbus.log");
    if (busPid <= 0 || ! pulsetest::waitUntil ([&] { return socket.exists(); }, 15000))
        return false;
    overrides["DBUS_SESSION_BUS_ADDRESS"] = address.toStdString();
    return true;
}

bool Desktop::startDisplay()
{
    if (display != nullptr)
        displaysToEnd.push_back (std::move (display));
    display = std::make_unique<x11test::PrivateServer>();
    displayName = display->name();
    if (displayName.isEmpty())
        return false;
    overrides["DISPLAY"] = displayName.toStdString();
    ::setenv ("DISPLAY", displayName.toRawUTF8(), 1);
    return true;
}

// Asked on a thread of its own: a display that takes the connection and then never
// answers would otherwise hold the test until its time-out.
bool Desktop::displayAnswers() const
{
    if (displayName.isEmpty())
        return false;
    auto answer = std::make_shared<std::atomic<int>> (0);   // 0 waiting, 1 answered, 2 refused
    std::thread ([name = displayName.toStdString(), answer]
    {
        auto* connection = XOpenDisplay (name.c_str());
        if (connection != nullptr)
        {
            XSync (connection, False);
            XCloseDisplay (connection);
        }
        answer->store (connection != nullptr ? 1 : 2);
    }).detach();
    pulsetest::waitUntil ([&] { return answer->load() != 0; }, 5000);
    return answer->load() == 1;
}


Desktop::~Desktop()
{
    stop (toolPid);
    stop (imPid);
    stop (busPid);
    if (display != nullptr)
        displaysToEnd.push_back (std::move (display));
    overrides.clear();
    folder.deleteRecursively();
}

void Desktop::write (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

int Desktop::spawn (const juce::StringArray& arguments, const juce::String& logName)
{
    auto env = environmentWithOverrides();
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::vector<std::string> args;
    for (auto& a : arguments)
        args.push_back (a.toStdString());

    auto logPath = folder.getChildFile (logName).getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    // The servers end with the test program, even when that is killed.
    const int child = zorvatest::spawnTiedToTest (args, &actions, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return child;
}

void Desktop::waitFinished (int pid)
{
    if (pid <= 0)
        return;
    int status = 0;
    if (! pulsetest::waitUntil ([&] { return waitpid (pid, &status, WNOHANG) != 0; }, 15000))
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
}

bool Desktop::inputMethodListed() const
{
    if (displayName.isEmpty() || serverAtom.isEmpty())
        return false;
    auto* display = XOpenDisplay (displayName.toRawUTF8());
    if (display == nullptr)
        return false;
    auto wanted = XInternAtom (display, serverAtom.toRawUTF8(), False);
    bool listed = false;
    for (auto value : x11test::readLongs (display, DefaultRootWindow (display), "XIM_SERVERS"))
        listed = listed || (Atom) value == wanted;
    listed = listed && XGetSelectionOwner (display, wanted) != None;
    XCloseDisplay (display);
    return listed;
}

bool Desktop::startInputMethod (Server server, Method method)
{
    if (! problem.isEmpty())
        return false;
    auto config = juce::File (juce::String (overrides["XDG_CONFIG_HOME"]));
    juce::StringArray command;
    if (server == Server::ibus)
    {
        // The engine's settings through GLib's key-file back end, read when it starts.
        write (config.getChildFile ("glib-2.0/settings/keyfile"),
               juce::String ("[org/freedesktop/ibus/engine/unikey]\ninput-method='") + (method == Method::vni ? "vni" : "telex") + "'\n");
        serverAtom = "@server=ibus";
        ::setenv ("XMODIFIERS", "@im=ibus", 1);
        command = { "ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable" };
    }
    else
    {
        auto fcitx = config.getChildFile ("fcitx5");
        write (fcitx.getChildFile ("profile"), "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=unikey\n\n"
                                               "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                               "[Groups/0/Items/1]\nName=unikey\nLayout=\n\n"
                                               "[GroupOrder]\n0=Default\n");
        // Every new input context starts with Unikey switched on.
        write (fcitx.getChildFile ("config"), "[Behavior]\nActiveByDefault=True\nShareInputState=All\n");
        write (fcitx.getChildFile ("conf/unikey.conf"), juce::String ("InputMethod=") + (method == Method::vni ? "VNI" : "Telex") + "\n");
        serverAtom = "@server=fcitx";
        ::setenv ("XMODIFIERS", "@im=fcitx", 1);
        command = { "fcitx5", "--verbose=xim=5,xcb=5", "--disable=wayland,waylandim,kimpanel,notificationitem,classicui,clipboard,emoji,"
                              "quickphrase,unicode,spell,imselector,fcitx4frontend,ibusfrontend,dbusfrontend" };
    }

    // Now and then a server comes up without its XIM server: it gets three chances.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        stop (imPid);
        // Now and then, on a busy machine, fcitx5 runs with all its add-ons and never
        // offers XIM on that display and bus, however long it is given or however often
        // it is restarted there: a try after the first gets a display and a bus of its own.
        const bool answers = displayAnswers();
        if (attempt > 0 || ! answers)
        {
            if (! answers)
                notes << "display " << displayName << " did not answer before try " << (attempt + 1) << "; ";
            if (! startDisplay() || ! startBus())
                break;
        }
        imPid = spawn (command, juce::String (nameOf (server)) + ".log");
        if (imPid <= 0)
            break;
        if (server == Server::ibus)
        {
            // The daemon answers once its bus is up; then Unikey becomes the engine of every
            // context. (The command also tries to set the keyboard layout with setxkbmap,
            // which may be missing: the engine it names afterwards counts, not its exit status.)
            auto named = folder.getChildFile ("engine.txt");
            bool engineSet = pulsetest::waitUntil ([&]
            {
                waitFinished (spawn ({ "ibus", "engine", "Unikey" }, "ibus-engine.log"));
                named.deleteFile();
                waitFinished (spawn ({ "ibus", "engine" }, named.getFileName()));
                return named.loadFileAsString().contains ("\nUnikey") || named.loadFileAsString().startsWith ("Unikey");
            }, 15000);
            if (! engineSet)
                continue;
        }
        // A machine loaded by the rest of the suite may need longer than a quiet one for the
        // server's add-ons: each try waits longer than the one before.
        if (pulsetest::waitUntil ([this] { return inputMethodListed(); }, 15000 * (attempt + 1)))
        {
            if (attempt > 0)
                std::cerr << nameOf (server) << " served XIM on try " << (attempt + 1) << "; " << notes << log() << std::endl;
            return true;
        }
        notes << "try " << (attempt + 1) << " offered no XIM; ";
    }
    juce::String seen = "the display does not answer";
    if (displayAnswers())
        if (auto* x = XOpenDisplay (displayName.toRawUTF8()))
        {
            // What the display holds: the listed servers and the owner of ours.
            juce::StringArray listed;
            for (auto value : x11test::readLongs (x, DefaultRootWindow (x), "XIM_SERVERS"))
                if (auto* name = XGetAtomName (x, (Atom) value))
                {
                    listed.add (name);
                    XFree (name);
                }
            const auto owner = XGetSelectionOwner (x, XInternAtom (x, serverAtom.toRawUTF8(), False));
            seen = "XIM_SERVERS [" + listed.joinIntoString (", ") + "], owner of " + serverAtom + ": "
                   + juce::String::toHexString ((juce::int64) owner) + ", server process "
                   + (imPid > 0 && ::kill (imPid, 0) == 0 ? "running" : "gone");
            XCloseDisplay (x);
        }
    problem = juce::String (nameOf (server)) + " did not serve XIM with Unikey (" + notes + seen + "): " + log();
    return false;
}

void Desktop::signalInputMethod (int signal)
{
    if (imPid <= 0)
        return;
    // The server's processes: its own and, level by level, their children.
    // (IBus has the session bus start its portal on the daemon's behalf: the bus's
    // children count too.)
    std::vector<int> family { imPid };
    const int bus = busPid;
    for (size_t next = 0; next < family.size(); ++next)
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            if (pid <= 0)
                continue;
            // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            const auto parent = fields.size() > 1 ? fields[1].getIntValue() : -1;
            if ((parent == family[next] || (next == 0 && bus > 0 && parent == bus)) && pid != bus)
                family.push_back (pid);
        }
    for (auto pid : family)
        ::kill (pid, signal);
}

void Desktop::stopInputMethod()
{
    stop (imPid);
}

void Desktop::type (const juce::String& text)
{
    waitForTool();
    toolPid = spawn ({ "xdotool", "type", "--delay", "40", "--", text }, "xdotool.log");
}

void Desktop::keys (const juce::StringArray& names)
{
    waitForTool();
    juce::StringArray args { "xdotool", "key", "--delay", "40" };
    args.addArray (names);
    toolPid = spawn (args, "xdotool.log");
}

// The keys of the last call go out first.
void Desktop::waitForTool()
{
    waitFinished (toolPid);
    toolPid = -1;
}

bool Desktop::finished()
{
    if (toolPid <= 0)
        return true;
    int status = 0;
    if (waitpid (toolPid, &status, WNOHANG) == 0)
        return false;
    toolPid = -1;
    return true;
}

juce::String Desktop::log() const
{
    juce::String text;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.log"))
    {
        // The start of a server's log says which add-ons it loaded, its end what it did last.
        const auto whole = f.loadFileAsString();
        text << "--- " << f.getFileName() << "\n";
        if (whole.length() <= 5000)
            text << whole << "\n";
        else
            text << whole.substring (0, 2500) << "\n[...]\n" << whole.getLastCharacters (2500) << "\n";
    }
    return text;
}
}
