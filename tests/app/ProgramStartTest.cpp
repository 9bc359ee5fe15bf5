// The real program started as a user's desktop starts it: a running sound server, ALSA's
// default device sent to that server by the user's .asoundrc, a fresh home without any
// saved set-up, and a default microphone that either delivers nothing (a stalled USB or
// Bluetooth microphone) or delivers sound and then stops while it is open. Each start
// must live a minute and end cleanly through the quit path, leaving the sound server as
// it found it. The starts run on a private PulseAudio server and, where PipeWire is
// installed, on a private PipeWire server through its PulseAudio protocol.
#include <gtest/gtest.h>
#include "DesktopWindows.h"
#include "RunningApp.h"
#include "support/PrivatePipeWireServer.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"
#include <chrono>
#include <cstdlib>
#include <vector>

using pulsetest::waitUntil;

namespace
{
constexpr int livesSeconds = 60;

enum class ServerKind { pulseAudio, pipeWire };

struct StartCase
{
    ServerKind server;
    int start;   // 1..5: odd starts have the stalled microphone, even ones the live one, as the desktop check does
};

std::string nameOf (const StartCase& c)
{
    return std::string (c.server == ServerKind::pulseAudio ? "PulseAudio_" : "PipeWire_") + std::to_string (c.start);
}

std::string caseName (const ::testing::TestParamInfo<StartCase>& info) { return nameOf (info.param); }

void PrintTo (const StartCase& c, std::ostream* out) { *out << nameOf (c); }

// A recording on the server, as pactl lists it.
struct Recording
{
    juce::String source;   // the source's index
    juce::String pid;      // the recording process
};

std::vector<Recording> recordingsIn (const juce::String& listing)
{
    std::vector<Recording> found;
    for (auto& raw : juce::StringArray::fromLines (listing))
    {
        const auto line = raw.trim();
        auto quoted = [&line] { return line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false); };
        if (line.startsWith ("Source Output #"))
            found.emplace_back();
        else if (found.empty())
            continue;
        else if (line.startsWith ("Source:"))
            found.back().source = line.fromFirstOccurrenceOf (":", false, false).trim();
        else if (line.startsWith ("application.process.id ="))
            found.back().pid = quoted();
    }
    return found;
}

// What the start needs of a sound server, over the two private servers.
class SoundServer
{
public:
    virtual ~SoundServer() = default;
    virtual juce::String pactl (const juce::StringArray& arguments) const = 0;
    virtual juce::String log() const = 0;
    // A default microphone named "stalled" that delivers nothing.
    virtual bool addStalledSource (const juce::File& folder) = 0;
    // A default microphone named "live" that delivers a tone until it is suspended.
    virtual bool addLiveSource() = 0;

    // True when that process records from that source (PipeWire lists a stream it is
    // still making too).
    bool records (int pid, const juce::String& source) const
    {
        juce::String index;
        for (auto& line : juce::StringArray::fromLines (pactl ({ "list", "short", "sources" })))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() > 1 && fields[1] == source)
                index = fields[0];
        }
        for (auto& r : recordingsIn (pactl ({ "list", "source-outputs" })))
            if (index.isNotEmpty() && r.source == index && r.pid == juce::String (pid))
                return true;
        return false;
    }
};

class PulseAudioServer : public SoundServer
{
public:
    explicit PulseAudioServer (std::unique_ptr<pulsetest::PrivatePulseServer> s) : server (std::move (s)) {}
    juce::String pactl (const juce::StringArray& arguments) const override { return server->pactl (arguments); }
    juce::String log() const override { return server->log(); }

    // A pipe (the module makes it) nobody writes to.
    bool addStalledSource (const juce::File& folder) override
    {
        const auto fifo = folder.getChildFile ("stalled.fifo");
        return server->pactl ({ "load-module", "module-pipe-source", "source_name=stalled",
                                "file=" + fifo.getFullPathName(), "format=s16le", "rate=48000", "channels=1",
                                "source_properties=device.description=Stalled" }).isNotEmpty();
    }

    bool addLiveSource() override
    {
        return server->pactl ({ "load-module", "module-sine-source", "source_name=live", "rate=48000",
                                "frequency=330" }).isNotEmpty();
    }

private:
    std::unique_ptr<pulsetest::PrivatePulseServer> server;
};

// On PipeWire a pipe source nobody writes to delivers silence in real time, so the
// stalled microphone is a source whose client stops answering instead.
class PipeWireServer : public SoundServer
{
public:
    explicit PipeWireServer (std::unique_ptr<pipewiretest::PrivatePipeWireServer> s) : server (std::move (s)) {}
    juce::String pactl (const juce::StringArray& arguments) const override { return server->pactl (arguments); }
    juce::String log() const override { return server->log(); }
    bool addStalledSource (const juce::File&) override { return server->addStalledSource ("stalled", "Stalled"); }
    bool addLiveSource() override { return server->addToneSource ("live", "Live"); }

private:
    std::unique_ptr<pipewiretest::PrivatePipeWireServer> server;
};

class ProgramStart : public ::testing::TestWithParam<StartCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().server == ServerKind::pulseAudio)
        {
            // These starts are the suite's check of the program on a real server: they fail without it.
            if (! pulsetest::serverProgramAvailable())
                FAIL() << "pulseaudio, pacat and pactl are not installed; `make test` installs them (scripts/setup.sh)";
            auto pulse = std::make_unique<pulsetest::PrivatePulseServer> (std::vector<pulsetest::PrivatePulseServer::Sink> {
                { "zorva_test_a", "Test Output A" }, { "zorva_test_b", "Test Output B" } });
            ASSERT_TRUE (pulse->isRunning()) << "the private pulseaudio did not start:\n" << pulse->log();
            server = std::make_unique<PulseAudioServer> (std::move (pulse));
        }
        else
        {
            if (const auto missing = pipewiretest::missingPrograms(); missing.isNotEmpty())
                GTEST_SKIP() << "PipeWire is not installed (pipewire, pipewire-pulse, wireplumber); missing: " << missing;
            auto pipewire = std::make_unique<pipewiretest::PrivatePipeWireServer> ("zorva_test_a", "Test Output A");
            ASSERT_TRUE (pipewire->isRunning()) << "the private PipeWire server did not start:\n" << pipewire->log();
            server = std::make_unique<PipeWireServer> (std::move (pipewire));
        }
    }

    void TearDown() override { server.reset(); }

    bool stalledMicrophone() const { return GetParam().start % 2 == 1; }

    std::unique_ptr<SoundServer> server;
};

juce::Array<juce::File> journalsIn (const juce::File& home)
{
    return home.getChildFile (".local/share/Zorva Studio").findChildFiles (juce::File::findFiles, false, "sound-server-*.journal");
}

// A fresh home as on a desktop with PulseAudio or PipeWire: ALSA's "default" is the sound server.
juce::File desktopHome (const zorvatest::ScratchFolder& scratch)
{
    const auto home = scratch.folder.getChildFile ("home");
    home.createDirectory();
    home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    return home;
}

// Whether the program's main window shows within 30 s; if not, the report holds where its threads were.
::testing::AssertionResult mainWindowShows (zorvatest::RunningApp& app)
{
    zorvatest::DesktopWindows desktop;
    const bool shown = desktop.isOpen() && waitUntil ([&]
    {
        for (auto& w : desktop.topWindows())
            if (w.pid == app.pid && w.viewable)
                return true;
        return false;
    }, 30000);
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the main window never showed; where its threads were:\n" << app.threadStacks();
}
}

TEST_P (ProgramStart, LivesAMinuteAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    const auto home = desktopHome (scratch);

    const auto source = stalledMicrophone() ? juce::String ("stalled") : juce::String ("live");
    ASSERT_TRUE (stalledMicrophone() ? server->addStalledSource (scratch.folder) : server->addLiveSource())
        << "the " << source << " microphone could not be made:\n" << server->log();
    server->pactl ({ "set-default-source", source });

    const auto output = scratch.folder.getChildFile ("program.log");
    const auto started = std::chrono::steady_clock::now();
    zorvatest::RunningApp app (home, output);
    ASSERT_GT (app.pid, 0);

    // The start-up time to a shown main window, for the report.
    EXPECT_TRUE (mainWindowShows (app));
    const auto startMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    RecordProperty ("startupMs", (int) startMs);
    std::printf ("start-up to a shown main window: %lld ms (%s microphone)\n", (long long) startMs,
                 stalledMicrophone() ? "stalled" : "live");

    EXPECT_TRUE (waitUntil ([&] { return server->records (app.pid, source); }, 20000))
        << "the program never opened the default microphone \"" << source << "\"";
    // A microphone that does not answer holds up neither the start nor the output.
    EXPECT_TRUE (waitUntil ([&] { return server->pactl ({ "list", "sink-inputs" }).contains ("application.process.id = \"" + juce::String (app.pid) + "\""); }, 20000))
        << "the program plays nothing:\n" << server->pactl ({ "list", "sink-inputs" });

    // A live microphone stops delivering while it is open, then comes back.
    const auto deadline = started + std::chrono::seconds (livesSeconds);
    bool suspended = false, resumed = false;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const int status = app.exitStatusNow();
        ASSERT_LT (status, 0) << "the program ended by itself with status " << status << " after "
                              << std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now() - started).count()
                              << " s; its output:\n" << output.loadFileAsString();
        const auto lived = std::chrono::steady_clock::now() - started;
        if (! stalledMicrophone() && ! suspended && lived > std::chrono::seconds (20))
        {
            server->pactl ({ "suspend-source", "live", "1" });
            suspended = true;
        }
        if (suspended && ! resumed && lived > std::chrono::seconds (40))
        {
            server->pactl ({ "suspend-source", "live", "0" });
            resumed = true;
        }
        juce::Thread::sleep (250);
    }

    ::kill (app.pid, SIGTERM);
    juce::String stacks;
    const int status = app.waitForExit (20000, [&] { stacks = app.threadStacks(); });
    const auto log = output.loadFileAsString();
    EXPECT_EQ (status, 0) << "its output:\n" << log << "\nwhere its threads were when it was killed:\n" << stacks;
    EXPECT_FALSE (log.contains ("killing thread by force")) << log;
    EXPECT_TRUE (journalsIn (home).isEmpty()) << "the sound-server journal was left behind";
    // Nothing of the program is left on the server.
    EXPECT_FALSE (server->pactl ({ "list", "short", "sinks" }).contains ("zorva_music_tap_"));
    EXPECT_TRUE (server->pactl ({ "list", "short", "source-outputs" }).trim().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Starts, ProgramStart,
                          ::testing::Values (StartCase { ServerKind::pulseAudio, 1 }, StartCase { ServerKind::pulseAudio, 2 },
                                             StartCase { ServerKind::pulseAudio, 3 }, StartCase { ServerKind::pulseAudio, 4 },
                                             StartCase { ServerKind::pulseAudio, 5 }, StartCase { ServerKind::pipeWire, 1 },
                                             StartCase { ServerKind::pipeWire, 2 }, StartCase { ServerKind::pipeWire, 3 },
                                             StartCase { ServerKind::pipeWire, 4 }, StartCase { ServerKind::pipeWire, 5 }),
                          caseName);

// A sound server that is there but does not answer at start (one held up by a stalled
// device): the window still shows, nothing waits on ALSA's way into that server, and the
// devices open once the server answers.
TEST (ProgramLateServer, TheWindowShowsAndTheDevicesOpenOnceTheServerAnswers)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    if (! pulsetest::serverProgramAvailable())
        FAIL() << "pulseaudio, pacat and pactl are not installed; `make test` installs them (scripts/setup.sh)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    const auto home = desktopHome (scratch);

    const auto socketFile = scratch.folder.getChildFile ("server");
    auto silent = std::make_unique<pulsetest::SilentSocket> (socketFile);
    ASSERT_TRUE (silent->isListening());
    zorvatest::ScopedVariable address ("PULSE_SERVER", "unix:" + socketFile.getFullPathName());

    const auto output = scratch.folder.getChildFile ("program.log");
    zorvatest::RunningApp app (home, output);
    ASSERT_GT (app.pid, 0);

    EXPECT_TRUE (mainWindowShows (app));

    // The server answers: its socket now leads to a real one with a microphone.
    pulsetest::PrivatePulseServer server (std::vector<pulsetest::PrivatePulseServer::Sink> { { "zorva_test_a", "Test Output A" } });
    ASSERT_TRUE (server.isRunning()) << server.log();
    ASSERT_FALSE (server.pactl ({ "load-module", "module-sine-source", "source_name=live", "rate=48000", "frequency=330" }).isEmpty());
    server.pactl ({ "set-default-source", "live" });
    silent.reset();
    ASSERT_TRUE (juce::File (server.address().fromFirstOccurrenceOf ("unix:", false, false)).createSymbolicLink (socketFile, true));

    EXPECT_TRUE (waitUntil ([&]
    {
        return server.pactl ({ "list", "short", "source-outputs" }).trim().isNotEmpty()
            && server.pactl ({ "list", "short", "sink-inputs" }).trim().isNotEmpty();
    }, 30000)) << "the program never opened the server's devices";

    ::kill (app.pid, SIGTERM);
    juce::String stacks;
    const int status = app.waitForExit (20000, [&] { stacks = app.threadStacks(); });
    EXPECT_EQ (status, 0) << "its output:\n" << output.loadFileAsString() << "\nwhere its threads were when it was killed:\n" << stacks;
}
