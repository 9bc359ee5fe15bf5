// The real program started as a user's desktop starts it: a running sound server, ALSA's
// default device sent to that server by the user's .asoundrc, a fresh home without any
// saved set-up, and a default microphone that either delivers nothing (a stalled USB or
// Bluetooth microphone) or delivers sound and then stops while it is open. Each start
// must live a minute and end cleanly through the quit path, leaving the sound server as
// it found it.
#include <gtest/gtest.h>
#include "DesktopWindows.h"
#include "RunningApp.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"
#include <chrono>
#include <cstdlib>

using pulsetest::waitUntil;

namespace
{
constexpr int livesSeconds = 60;

// Odd starts have the stalled microphone, even ones the live one, as the desktop check does.
class ProgramStart : public pulsetest::PrivatePulseTest,
                     public ::testing::WithParamInterface<int>
{
protected:
    bool stalledMicrophone() const { return GetParam() % 2 == 1; }

    // A source that delivers nothing: a pipe (the module makes it) nobody writes to.
    void addStalledSource (const juce::File& folder)
    {
        const auto fifo = folder.getChildFile ("stalled.fifo");
        ASSERT_TRUE (server->pactl ({ "load-module", "module-pipe-source", "source_name=stalled",
                                      "file=" + fifo.getFullPathName(), "format=s16le", "rate=48000", "channels=1",
                                      "source_properties=device.description=Stalled" }).isNotEmpty())
            << server->log();
        server->pactl ({ "set-default-source", "stalled" });
    }

    // A source that delivers a tone until it is suspended.
    void addLiveSource()
    {
        ASSERT_TRUE (server->pactl ({ "load-module", "module-sine-source", "source_name=live", "rate=48000",
                                      "frequency=330" }).isNotEmpty())
            << server->log();
        server->pactl ({ "set-default-source", "live" });
    }

    // True when the program's record stream is on that source.
    bool recordsFrom (const juce::String& source) const
    {
        const auto sources = server->pactl ({ "list", "short", "sources" });
        juce::String index;
        for (auto& line : juce::StringArray::fromLines (sources))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() > 1 && fields[1] == source)
                index = fields[0];
        }
        for (auto& line : juce::StringArray::fromLines (server->pactl ({ "list", "short", "source-outputs" })))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (index.isNotEmpty() && fields.size() > 1 && fields[1] == index)
                return true;
        }
        return false;
    }
};

juce::Array<juce::File> journalsIn (const juce::File& home)
{
    return home.getChildFile (".local/share/Zorva Studio").findChildFiles (juce::File::findFiles, false, "sound-server-*.journal");
}
}

TEST_P (ProgramStart, LivesAMinuteAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    const auto home = scratch.folder.getChildFile ("home");
    home.createDirectory();
    // As on a desktop with PulseAudio or PipeWire: ALSA's "default" is the sound server.
    home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type pulse }\nctl.!default { type pulse }\n");

    if (stalledMicrophone())
        addStalledSource (scratch.folder);
    else
        addLiveSource();
    if (HasFatalFailure())
        return;

    const auto output = scratch.folder.getChildFile ("program.log");
    const auto started = std::chrono::steady_clock::now();
    zorvatest::RunningApp app (home, output);
    ASSERT_GT (app.pid, 0);

    // The start-up time to a shown main window, for the report.
    zorvatest::DesktopWindows desktop;
    const bool shown = desktop.isOpen() && waitUntil ([&]
    {
        for (auto& w : desktop.topWindows())
            if (w.pid == app.pid && w.viewable)
                return true;
        return false;
    }, 30000);
    EXPECT_TRUE (shown) << "the main window never showed";
    const auto startMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    RecordProperty ("startupMs", (int) startMs);
    std::printf ("start-up to a shown main window: %lld ms (%s microphone)\n", (long long) startMs,
                 stalledMicrophone() ? "stalled" : "live");

    const auto source = stalledMicrophone() ? juce::String ("stalled") : juce::String ("live");
    EXPECT_TRUE (waitUntil ([&] { return recordsFrom (source); }, 20000))
        << "the program never opened the default microphone \"" << source << "\"";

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
    const int status = app.waitForExit (20000);
    const auto log = output.loadFileAsString();
    EXPECT_EQ (status, 0) << "its output:\n" << log;
    EXPECT_FALSE (log.contains ("killing thread by force")) << log;
    EXPECT_TRUE (journalsIn (home).isEmpty()) << "the sound-server journal was left behind";
    // Nothing of the program is left on the server.
    EXPECT_FALSE (server->pactl ({ "list", "short", "sinks" }).contains ("zorva_music_tap_"));
    EXPECT_TRUE (server->pactl ({ "list", "short", "source-outputs" }).trim().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Starts, ProgramStart, ::testing::Range (1, 6));
