#include "support/PrivatePipeWireServer.h"
#include "support/PrivatePulseServer.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

extern char** environ;

namespace pipewiretest
{
namespace
{
// The full path of a program on PATH, empty when it is not there.
juce::String findProgram (const juce::String& program)
{
    const char* path = std::getenv ("PATH");
    for (auto& dir : juce::StringArray::fromTokens (path != nullptr ? path : "/usr/bin:/bin", ":", ""))
        if (dir.isNotEmpty() && access ((dir + "/" + program).toRawUTF8(), X_OK) == 0)
            return dir + "/" + program;
    return {};
}

bool hasEnded (int pid)
{
    return pid <= 0 || waitpid (pid, nullptr, WNOHANG) == pid;
}

// SIGTERM (and SIGCONT, for a stopped one), then SIGKILL when it has not ended within graceMs.
void endProcess (int pid, int graceMs)
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    ::kill (pid, SIGCONT);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) graceMs;
    while (waitpid (pid, nullptr, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            return;
        }
        usleep (10000);
    }
}

const char* const programs[] = { "pipewire", "pipewire-pulse", "wireplumber", "pw-cli", "pw-loopback", "pactl", "dbus-daemon" };
}

juce::String missingPrograms()
{
    juce::StringArray missing;
    for (auto* p : programs)
        if (findProgram (p).isEmpty())
            missing.add (p);
    return missing.joinIntoString (", ");
}

PrivatePipeWireServer::PrivatePipeWireServer (const juce::String& sinkName, const juce::String& sinkDescription)
{
    // The sockets' paths must fit a sockaddr_un, so the folder sits directly in /tmp. It is
    // the runtime folder of every process, so it is the user's alone.
    folder = juce::File ("/tmp").getNonexistentChildFile ("zorva-pw-" + juce::String (getpid()), {}, false);
    folder.createDirectory();
    chmod (folder.getFullPathName().toRawUTF8(), 0700);
    for (auto* sub : { "home", "config", "state", "data", "cache" })
        folder.getChildFile (sub).createDirectory();

    // The session manager watches no device of the machine: the test makes its own.
    auto wireplumber = folder.getChildFile ("config/wireplumber");
    wireplumber.getChildFile ("main.lua.d").createDirectory();
    wireplumber.getChildFile ("main.lua.d/51-zorva-test.lua")
        .replaceWithText ("alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n");
    wireplumber.getChildFile ("bluetooth.lua.d").createDirectory();
    wireplumber.getChildFile ("bluetooth.lua.d/51-zorva-test.lua").replaceWithText ("bluez_monitor.enabled = false\n");
    // The tone source of addToneSource, which the stock configuration does not name.
    auto pipewireConf = folder.getChildFile ("config/pipewire/pipewire.conf.d");
    pipewireConf.createDirectory();
    pipewireConf.getChildFile ("50-zorva-test.conf")
        .replaceWithText ("context.spa-libs = {\n    audiotestsrc = audiotestsrc/libspa-audiotestsrc\n}\n");

    const auto bus = folder.getChildFile ("bus");
    for (char** e = environ; *e != nullptr; ++e)
    {
        const juce::String entry (*e);
        const auto key = entry.upToFirstOccurrenceOf ("=", false, false);
        if (key == "HOME" || key.startsWith ("XDG_") || key.startsWith ("PULSE_") || key.startsWith ("PIPEWIRE_")
            || key.startsWith ("WIREPLUMBER_") || key.startsWith ("SPA_") || key.startsWith ("JACK_")
            || key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "DBUS_SESSION_BUS_ADDRESS")
            continue;
        environment.push_back (*e);
    }
    auto set = [this] (const char* name, const juce::String& value) { environment.push_back (std::string (name) + "=" + value.toStdString()); };
    set ("HOME", folder.getChildFile ("home").getFullPathName());
    set ("XDG_RUNTIME_DIR", folder.getFullPathName());
    set ("PIPEWIRE_RUNTIME_DIR", folder.getFullPathName());
    set ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName());
    set ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName());
    set ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName());
    set ("XDG_CACHE_HOME", folder.getChildFile ("cache").getFullPathName());
    set ("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.getFullPathName());

    auto waitFor = [this] (const std::function<bool()>& ready, int pid)
    {
        return pulsetest::waitUntil ([&] { return ready() || hasEnded (pid); }, 15000) && ! hasEnded (pid);
    };
    const int busPid = start ("dbus-daemon", { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus.getFullPathName() });
    if (! waitFor ([&] { return pulsetest::socketAccepts (bus); }, busPid))
        return;
    const int pipewirePid = start ("pipewire", { "pipewire" });
    if (! waitFor ([&] { return pulsetest::socketAccepts (folder.getChildFile ("pipewire-0")); }, pipewirePid))
        return;
    const int managerPid = start ("wireplumber", { "wireplumber" });
    const int pulsePid = start ("pipewire-pulse", { "pipewire-pulse" });
    if (! waitFor ([&] { return pulsetest::socketAccepts (folder.getChildFile ("pulse/native")); }, pulsePid))
        return;

    if (pactl ({ "load-module", "module-null-sink", "rate=48000", "channels=2", "sink_name=" + sinkName,
                 "sink_properties=device.description='" + sinkDescription + "'" }).isEmpty())
        return;
    // Once the session manager has made it the default, it is up too.
    pactl ({ "set-default-sink", sinkName });
    running = waitFor ([&] { return pactl ({ "info" }).contains ("Default Sink: " + sinkName + "\n"); }, managerPid);
    if (! running)
        return;

    serverVariable.set (address());
}

PrivatePipeWireServer::~PrivatePipeWireServer()
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        endProcess (*it, 5000);
    folder.deleteRecursively();
}

// Starts a program of the server in the private environment, its output to a log file. It is
// told to die with the test process (PR_SET_PDEATHSIG), so no server outlives a test that
// crashed or was killed.
int PrivatePipeWireServer::start (const juce::String& logName, const juce::StringArray& arguments)
{
    const auto program = findProgram (arguments[0]).toStdString();
    if (program.empty())
        return -1;
    std::vector<std::string> text;
    for (auto& a : arguments)
        text.push_back (a.toStdString());
    std::vector<char*> argv, envp;
    for (auto& t : text)
        argv.push_back (t.data());
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    const auto logPath = folder.getChildFile (logName + ".log").getFullPathName().toStdString();
    const pid_t parent = getpid();

    // Only async-signal-safe calls between fork and exec: everything is prepared above.
    const pid_t child = fork();
    if (child == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit (127);
        const int in = open ("/dev/null", O_RDONLY);
        const int out = open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0)
            _exit (127);
        dup2 (in, 0);
        dup2 (out, 1);
        dup2 (out, 2);
        close_range (3, ~0u, 0);
        execve (program.c_str(), argv.data(), envp.data());
        _exit (127);
    }
    if (child > 0)
        children.push_back ((int) child);
    return (int) child;
}

bool PrivatePipeWireServer::runToEnd (const juce::String& logName, const juce::StringArray& arguments, int timeoutMs)
{
    const int pid = start (logName, arguments);
    if (pid <= 0)
        return false;
    int status = 0;
    const bool ended = pulsetest::waitUntil ([&] { return waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs);
    children.erase (std::remove (children.begin(), children.end(), pid), children.end());
    if (! ended)
    {
        endProcess (pid, 1000);
        return false;
    }
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool PrivatePipeWireServer::isRunning() const { return running; }
juce::String PrivatePipeWireServer::address() const { return "unix:" + folder.getChildFile ("pulse/native").getFullPathName(); }

juce::String PrivatePipeWireServer::log() const
{
    juce::String text;
    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.log"))
        text << "--- " << file.getFileNameWithoutExtension() << ":\n" << file.loadFileAsString() << "\n";
    return text;
}

juce::String PrivatePipeWireServer::pactl (const juce::StringArray& arguments) const
{
    return pulsetest::runPactl (address(), arguments);
}

bool PrivatePipeWireServer::listsSource (const juce::String& name) const
{
    for (auto& line : juce::StringArray::fromLines (pactl ({ "list", "short", "sources" })))
        if (juce::StringArray::fromTokens (line, "\t", "")[1] == name)
            return true;
    return false;
}

bool PrivatePipeWireServer::addToneSource (const juce::String& name, const juce::String& description)
{
    // The node lingers after pw-cli has gone, as a device's node would stay.
    runToEnd ("pw-cli", { "pw-cli", "create-node", "adapter",
                          "{ factory.name=audiotestsrc node.name=" + name + " node.description=\"" + description
                              + "\" media.class=Audio/Source object.linger=true audio.rate=48000 }" }, 10000);
    return pulsetest::waitUntil ([&] { return listsSource (name); }, 10000);
}

bool PrivatePipeWireServer::addStalledSource (const juce::String& name, const juce::String& description)
{
    const int pid = start ("pw-loopback", { "pw-loopback",
                                            "--capture-props=media.class=Audio/Sink node.name=" + name + "_input node.description=\""
                                                + description + " input\"",
                                            "--playback-props=media.class=Audio/Source node.name=" + name + " node.description=\""
                                                + description + "\"" });
    if (pid <= 0 || ! pulsetest::waitUntil ([&] { return listsSource (name) || hasEnded (pid); }, 10000) || hasEnded (pid))
        return false;
    // Stopped while the server still waits on it to finish setting up its nodes, the
    // client holds the whole pulse server (pactl itself gets no answer), not only its
    // source: then it is let go on, and stopped again once the server answers.
    auto serverAnswers = [this] { return runToEnd ("pactl", { "pactl", "info" }, 5000); };
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (::kill (pid, SIGSTOP) != 0)
            return false;
        if (serverAnswers())
        {
            stoppedChildren.push_back (pid);
            return true;
        }
        ::kill (pid, SIGCONT);
        pulsetest::waitUntil (serverAnswers, 20000);
    }
    return false;
}
}
