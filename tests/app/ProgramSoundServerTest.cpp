// The real program against a private sound server: what it moves while capturing the
// backing music, and what the server looks like after the program was killed in the
// middle of a capture, then started again and ended.
#include <gtest/gtest.h>
#include "RunningApp.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"
#include <cstdlib>

using pulsetest::waitUntil;

namespace
{
class ProgramSoundServer : public pulsetest::PrivatePulseTest
{
protected:
    // The sink the stream plays into now, from the server's own listing.
    juce::String sinkOfStream (int stream) const
    {
        const auto inputs = server->pactl ({ "list", "short", "sink-inputs" });
        const auto sinks = server->pactl ({ "list", "short", "sinks" });
        for (auto& line : juce::StringArray::fromLines (inputs))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() > 1 && fields[0].getIntValue() == stream)
                for (auto& sinkLine : juce::StringArray::fromLines (sinks))
                {
                    auto sinkFields = juce::StringArray::fromTokens (sinkLine, "\t", "");
                    if (sinkFields.size() > 1 && sinkFields[0] == fields[1])
                        return sinkFields[1];
                }
        }
        return {};
    }

    int countTapSinks() const
    {
        int n = 0;
        for (auto& line : juce::StringArray::fromLines (server->pactl ({ "list", "short", "sinks" })))
            if (line.contains ("zorva_music_tap_"))
                ++n;
        return n;
    }
};
}

// The program captures the whole system except itself from its first start: the other
// application's stream goes into the program's tap sink. Killed there, the program
// leaves the stream behind; the next start puts it back before it taps again, and an
// orderly end gives it back too.
TEST_F (ProgramSoundServer, AKilledCaptureIsPutBackAtTheNextStart)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;

    // A microphone of its own: without one the program records the monitor of the sink
    // the music plays into, and rightly leaves music that feeds its own input untapped,
    // so the stream would leave the tap sink as soon as the microphone opened.
    server->pactl ({ "load-module", "module-null-source", "source_name=zorva_test_mic", "rate=48000" });
    server->pactl ({ "set-default-source", "zorva_test_mic" });
    auto player = server->playTone ("zorva_test_a", 440.0, 0.3f, "Music Player", 60.0);
    const int stream = server->streamOfProcess (player->pid());
    ASSERT_GE (stream, 0);

    zorvatest::ScratchFolder scratch;
    {
        zorvatest::RunningApp first (scratch.folder);
        ASSERT_GT (first.pid, 0);
        ASSERT_TRUE (waitUntil ([&] { return sinkOfStream (stream).startsWith ("zorva_music_tap_"); }, 30000))
            << "the program never took the other application's stream";
        ::kill (first.pid, SIGKILL);
        EXPECT_EQ (first.waitForExit (20000), 128 + SIGKILL);
    }
    // As the crash left it: the stream is still in the dead program's tap sink.
    ASSERT_TRUE (sinkOfStream (stream).startsWith ("zorva_music_tap_"));
    const auto deadTapSink = sinkOfStream (stream);

    {
        zorvatest::RunningApp second (scratch.folder);
        ASSERT_GT (second.pid, 0);
        // The dead program's sink goes away and the new program taps the stream afresh.
        EXPECT_TRUE (waitUntil ([&] { return ! server->pactl ({ "list", "short", "sinks" }).contains (deadTapSink); }, 30000));
        EXPECT_TRUE (waitUntil ([&] { auto s = sinkOfStream (stream); return s.startsWith ("zorva_music_tap_") && s != deadTapSink; }, 30000));
        EXPECT_EQ (countTapSinks(), 1);

        ::kill (second.pid, SIGTERM);
        EXPECT_EQ (second.waitForExit (20000), 0);
    }

    // The server is as it was before the program first started.
    EXPECT_EQ (sinkOfStream (stream), "zorva_test_a");
    EXPECT_EQ (countTapSinks(), 0);
    EXPECT_TRUE (player->isRunning());
    EXPECT_TRUE (server->pactl ({ "get-default-sink" }).contains ("zorva_test_a"));
}
