/*
 * Runs a separate pulseaudio process for a test, with pacat processes as its playing applications
 * and pactl as its control tool. The server's constructor writes a start-up script, builds a
 * filtered environment, spawns the process and polls its socket; after that each pactl call and
 * player reaches it through address(). The fixtures add a second layer: server first, then the
 * program's own connection, taken down in the reverse order. Child processes are ended and reaped
 * by one shared helper, which treats a pid of zero or less as nothing to do.
 */
#include "support/PrivatePulseServer.h"
#include "routing/linux/PulseServer.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "support/TiedSpawn.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pulsetest
{
namespace
{
bool onPath (const char* program)
{
    const char* path = std::getenv ("PATH");
    // Without a PATH nothing counts as installed; no default folders are tried. Empty entries are
    // skipped too, since they would turn into a path from the root.
    if (path == nullptr)
        return false;
    for (auto& dir : juce::StringArray::fromTokens (path, ":", ""))
        if (dir.isNotEmpty() && access ((dir + "/" + program).toRawUTF8(), X_OK) == 0)
            return true;
    return false;
}

// Starts a program with an argument vector (never a shell), its output to the log file;
// it ends with the test program.
int spawn (const juce::StringArray& arguments, const juce::File& logFile, char* const* environment)
{
    std::vector<std::string> argv;
    for (auto& a : arguments)
        argv.push_back (a.toStdString());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    const auto log = logFile.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Has to follow the opening of descriptor 1: standard error becomes a copy of it, so both
    // streams land in the same log. The log is opened for appending, so that several players can
    // share players.log.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    const int child = zorvatest::spawnTiedToTest (argv, &actions, environment);
    posix_spawn_file_actions_destroy (&actions);
    return child;
}

// True just once for a process: the waitpid that notices the end also reaps it, and a later call
// gets -1, which is not the pid. The caller therefore has to forget the pid after a true result.
bool exited (int pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == pid;
}

// Sends the signal, then polls every 10 ms until the child is reaped, and turns to SIGKILL once
// graceMs has passed. It blocks for as long as that takes.
void stop (int pid, int signal, int graceMs)
{
    if (pid <= 0)
        return;
    ::kill (pid, signal);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) graceMs;
    int status = 0;
    // Zero means the child still runs. The loop ends on the pid (reaped here) and also on -1, so a
    // child that was reaped earlier, as Player::isRunning() may do, costs no waiting.
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (pid, SIGKILL);
            // This wait has no time limit; it leaves no zombie behind, and SIGKILL cannot be
            // ignored.
            waitpid (pid, &status, 0);
            return;
        }
        usleep (10000);
    }
}

// A module argument in single quotes; the test's own names contain none.
juce::String quoted (const juce::String& value)
{
    jassert (! value.containsAnyOf ("'\"\\"));
    return "'" + value + "'";
}
}

bool serverProgramAvailable() { return onPath ("pulseaudio") && onPath ("pacat") && onPath ("pactl"); }

PrivatePulseServer::PrivatePulseServer (const std::vector<Sink>& sinks)
{
    // The socket path must fit a sockaddr_un, so the folder sits directly in /tmp.
    folder = juce::File ("/tmp").getNonexistentChildFile ("zorva-pulse-" + juce::String (getpid()), {}, false);
    folder.createDirectory();
    auto runtime = folder.getChildFile ("runtime");
    runtime.createDirectory();
    // Only the user may enter the runtime folder, which XDG_RUNTIME_DIR and PULSE_RUNTIME_PATH
    // name below. The clients' socket is not in it but one level up, in the scratch folder itself.
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    juce::String script;
    for (auto& sink : sinks)
        script << "load-module module-null-sink rate=48000 channels=2 sink_name=" << sink.name
               << " sink_properties=" << quoted ("device.description=\"" + sink.description + "\"") << "\n";
    // With no sinks there is no first one to name, and front() of an empty vector is undefined.
    if (! sinks.empty())
        script << "set-default-sink " << sinks.front().name << "\n";
    // The socket comes last: once it accepts clients, the sinks are there.
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket="
           << folder.getChildFile ("native").getFullPathName() << "\n";
    // The server is started with -n, which skips its default script, and -F with this one, so the
    // modules loaded at start are the ones written above.
    auto scriptFile = folder.getChildFile ("test.pa");
    scriptFile.replaceWithText (script);

    // The server's own home, so it reads and writes nothing of the user's.
    std::vector<std::string> environment;
    // Copies the test's environment without the entries that lead to the user's home, desktop
    // session or sound server; the PULSE_ prefix covers PULSE_SERVER as well. They are dropped
    // before the private values are added, because with two entries of one name a program usually
    // sees the first.
    for (char** e = environ; *e != nullptr; ++e)
    {
        const juce::String entry (*e);
        const auto key = entry.upToFirstOccurrenceOf ("=", false, false);
        if (key == "HOME" || key.startsWith ("XDG_") || key.startsWith ("PULSE_") || key == "DISPLAY"
            || key == "DBUS_SESSION_BUS_ADDRESS")
            continue;
        environment.push_back (*e);
    }
    environment.push_back ("HOME=" + folder.getFullPathName().toStdString());
    environment.push_back ("XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString());
    environment.push_back ("XDG_CONFIG_HOME=" + folder.getChildFile ("config").getFullPathName().toStdString());
    environment.push_back ("PULSE_RUNTIME_PATH=" + runtime.getFullPathName().toStdString());
    environment.push_back ("PULSE_STATE_PATH=" + folder.getChildFile ("state").getFullPathName().toStdString());
    // These pointers lead into the strings of environment, so nothing may be added to or changed
    // in that vector from here until the spawn. The list ends with a null pointer, as exec
    // requires.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // Real-time priority, as a desktop's server has it (through rtkit); a process that
    // may not have it runs the server at normal priority.
    serverPid = spawn ({ "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", scriptFile.getFullPathName(),
                         "--use-pid-file=no", "--system=no", "--realtime=yes", "--high-priority=yes",
                         "--log-target=stderr" },
                       folder.getChildFile ("server.log"), envp.data());
    if (serverPid <= 0)
        return;

    // Waits up to 15 s, looking every 20 ms, and gives up early when the process ends, for
    // instance because of an error in the script.
    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (exited (serverPid))
        {
            // The pid has been reaped and the system may give it to another process; -1 keeps
            // stop, freeze and thaw from signalling that one.
            serverPid = -1;
            return;
        }
        if (socketAccepts (folder.getChildFile ("native")))
        {
            running = true;
            break;
        }
        juce::Thread::sleep (20);
    }
    // After a timeout the process may still be alive, so serverPid is kept for the destructor to
    // end it. PULSE_SERVER is set only for a server that accepts clients.
    if (! running)
        return;

    serverVariable.set (address());
}

PrivatePulseServer::~PrivatePulseServer()
{
    // A frozen server does not act on SIGTERM until it is continued, so one that was never thawed
    // is ended by SIGKILL after the 5 s.
    stop (serverPid, SIGTERM, 5000);
    // A server that was killed leaves its socket behind, which deleteRecursively skips.
    unlink (folder.getChildFile ("native").getFullPathName().toRawUTF8());
    folder.deleteRecursively();
}

bool PrivatePulseServer::isRunning() const { return running; }
juce::String PrivatePulseServer::address() const { return "unix:" + folder.getChildFile ("native").getFullPathName(); }
juce::String PrivatePulseServer::log() const { return folder.getChildFile ("server.log").loadFileAsString(); }

void PrivatePulseServer::kill()
{
    stop (serverPid, SIGKILL, 5000);
    // Makes the destructor's stop, and any later freeze or thaw, do nothing.
    serverPid = -1;
}

// The :: is needed: inside the class the plain name kill means the member function.
void PrivatePulseServer::freeze() { if (serverPid > 0) ::kill (serverPid, SIGSTOP); }
void PrivatePulseServer::thaw() { if (serverPid > 0) ::kill (serverPid, SIGCONT); }

juce::String PrivatePulseServer::pactl (const juce::StringArray& arguments) const
{
    return runPactl (address(), arguments);
}

std::unique_ptr<PrivatePulseServer::Player> PrivatePulseServer::playTone (const juce::String& sink, double frequency,
                                                                           float amplitude, const juce::String& appName,
                                                                           double seconds)
{
    // The whole tone is computed beforehand: the default 20 s give 960000 frames, at two floats
    // each 7680000 bytes.
    const int frames = (int) (seconds * 48000.0);
    juce::MemoryBlock samples ((size_t) frames * 2 * sizeof (float));
    auto* out = static_cast<float*> (samples.getData());
    // Both channels get the same sample. At 1000 Hz one period takes 48 frames, so frame 12 holds
    // the peak, equal to amplitude.
    for (int i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 48000.0);
    // Each tone gets a file of its own, so a second one does not overwrite what an earlier pacat
    // is still reading. The files go with the scratch folder.
    auto file = folder.getNonexistentChildFile ("tone", ".raw", false);
    file.replaceWithData (samples.getData(), samples.getSize());

    return play (sink, file, 2, appName, appName + " tone", {});
}

std::unique_ptr<PrivatePulseServer::Player> PrivatePulseServer::playFile (const juce::String& sink, const juce::File& samples,
                                                                           int channels, const juce::String& appName,
                                                                           const juce::String& binary)
{
    return play (sink, samples, channels, appName, appName + " " + samples.getFileNameWithoutExtension(), binary);
}

std::unique_ptr<PrivatePulseServer::Player> PrivatePulseServer::play (const juce::String& sink, const juce::File& samples,
                                                                       int channels, const juce::String& appName,
                                                                       const juce::String& streamName, const juce::String& binary)
{
    // The server is named explicitly, so the player reaches this one whatever PULSE_SERVER says in
    // the environ it inherits.
    juce::StringArray arguments { "pacat", "--server=" + address(), "--playback", "--raw", "--device=" + sink,
                                  "--rate=48000", "--channels=" + juce::String (channels), "--format=float32le",
                                  "--latency-msec=100", "--client-name=" + appName, "--stream-name=" + streamName };
    if (binary.isNotEmpty())
        arguments.addArray ({ "--property=application.name=" + appName, "--property=application.process.binary=" + binary });
    arguments.add (samples.getFullPathName());
    auto player = std::make_unique<Player>();
    player->child = spawn (arguments, folder.getChildFile ("players.log"), environ);
    return player;
}

PrivatePulseServer::Player::~Player() { stop (child, SIGTERM, 3000); }

bool PrivatePulseServer::Player::isRunning() const
{
    // A child that has ended but is not reaped still answers signal 0, so waitpid decides: zero
    // means running. When it finds the child ended it also reaps it, although the method is const.
    return child > 0 && ::kill (child, 0) == 0 && waitpid (child, nullptr, WNOHANG) == 0;
}

int PrivatePulseServer::streamOfProcess (int pid, int timeoutMs) const
{
    int found = -1;
    waitUntil ([&]
    {
        // A failed pactl gives an empty string, which parses to no array, so that round just
        // counts as not found. A stream without the process id property reads as 0 and matches no
        // real pid.
        auto parsed = juce::JSON::parse (pactl ({ "--format=json", "list", "sink-inputs" }));
        if (auto* list = parsed.getArray())
            for (auto& entry : *list)
                if (entry["properties"]["application.process.id"].toString().getIntValue() == pid)
                {
                    found = (int) entry["index"];
                    return true;
                }
        return false;
    }, timeoutMs);
    return found;
}

void PrivatePulseTest::SetUp()
{
    if (! serverProgramAvailable())
        FAIL() << "pulseaudio, pacat and pactl are not installed; `make test` installs them (scripts/setup.sh)";
    server = std::make_unique<PrivatePulseServer> (std::vector<PrivatePulseServer::Sink> {
        { "zorva_test_a", "Test Output A" }, { "zorva_test_b", "Test Output B" } });
    ASSERT_TRUE (server->isRunning()) << "the private pulseaudio did not start:\n" << server->log();
}

void PrivatePulseTest::TearDown() { server.reset(); }

void ConnectedPulseTest::SetUp()
{
    PrivatePulseTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before connecting to a server that may not exist.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Finds the private server through PULSE_SERVER, which the base SetUp has set by now. The
    // connection is shared only after it has proved good.
    pulse = soundserver::connectPulse();
    ASSERT_TRUE (pulse->isConnected()) << pulse->getError();
    if (share)
        soundserver::setSharedForTests (pulse);
}

void ConnectedPulseTest::TearDown()
{
    // The shared connection is withdrawn first, then released, and only then does the server end,
    // so the connection never outlives its server here. This also runs after a failed SetUp, when
    // pulse may be null.
    if (share)
        soundserver::setSharedForTests (nullptr);
    pulse.reset();
    PrivatePulseTest::TearDown();
}

SilentSocket::SilentSocket (const juce::File& socketFile) : file (socketFile)
{
    const auto path = file.getFullPathName().toStdString();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because the closing zero needs a byte: Linux has 108, so the
    // longest path is 107. The fd then stays -1 and isListening() is false.
    if (path.size() >= sizeof (address.sun_path))
        return;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    fd = socket (AF_UNIX, SOCK_STREAM, 0);
    // A long backlog: a program makes several connections, none of them accepted.
    if (fd >= 0 && (bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || listen (fd, 64) != 0))
    {
        close (fd);
        fd = -1;
    }
}

SilentSocket::~SilentSocket()
{
    if (fd >= 0)
        close (fd);
    // Closing a unix socket leaves its file in place, and a later bind to the same path would fail
    // on it.
    unlink (file.getFullPathName().toRawUTF8());
}

// Makes a real connection and drops it without sending anything. A socket file whose server has
// died refuses it and gives false; a SilentSocket gives true, so true does not mean that the
// server answers.
bool socketAccepts (const juce::File& socketFile)
{
    const auto path = socketFile.getFullPathName().toStdString();
    sockaddr_un address {};
    if (path.size() >= sizeof (address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    close (fd);
    return ok;
}

juce::String runPactl (const juce::String& address, const juce::StringArray& arguments)
{
    juce::StringArray command { "pactl", "--server=" + address };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Read to the end before waiting, since a pactl with more output than the pipe holds would
    // otherwise never finish. Only standard output is captured, so messages on standard error
    // cannot spoil the JSON.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    // Commands that print nothing, such as set-default-sink, give an empty string on success as
    // well, so empty proves a failure only where output is expected.
    return process.getExitCode() == 0 ? output : juce::String();
}


}

namespace zorvatest
{
// Device managers made by tests offer JUCE's JACK type, which asks libjack for a server;
// asked once before the tests (support/TestMain.cpp), libjack prints nothing when none runs.
void quietSoundServerLibraries()
{
    soundserver::PulseAudioDeviceType::jackServerRuns();
}
}
