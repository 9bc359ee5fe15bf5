// The first frame of the real program, started in a home with one take on a private sound
// server: the window paints its frame and header, saying that it is starting, before the
// sound devices are opened, and the start-up then finishes behind that frame. The program
// holds its work after the first frame until the test lets it go (ZORVA_TEST_HOLD_START),
// so the window is read while that work is still to come; the report's start-up marks say
// what had happened by the first frame, and the test judges their order, never a time.
#include <gtest/gtest.h>
#include "ProgramSession.h"
#include "support/MakeTake.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <optional>

using zorvatest::waitFor;

namespace
{
// The start-up marks of the report, in order.
juce::StringArray marksIn (const juce::File& report)
{
    juce::StringArray steps;
    for (const auto& line : zorvatest::ProgramReport::linesOf (report))
        if (line.t[0] == "startup" && line.t.size() == 3)
            steps.add (line.t[1]);
    return steps;
}

bool reportSays (const juce::File& report, const juce::String& line)
{
    return juce::StringArray::fromLines (report.loadFileAsString()).contains (line);
}

// The rest of the report's line that begins with the word, or none.
std::optional<juce::String> reportLine (const juce::File& report, const juce::String& word)
{
    for (const auto& line : juce::StringArray::fromLines (report.loadFileAsString()))
        if (line.startsWith (word + " "))
            return line.substring (word.length() + 1);
    return std::nullopt;
}

// Whether the report's device line names no device that is not open: "Starting the sound..."
// while the device manager has none open, else the type and input of the one it has.
bool namesTheOpenDevice (const juce::File& report)
{
    const auto line = reportLine (report, "deviceline");
    if (! line.has_value())
        return false;
    if (line->startsWith ("0 "))
        return ! reportLine (report, "deviceopen").has_value()
            && (*line == "0 Starting the sound..." || *line == juce::String::fromUTF8 ("0 Đang khởi động âm thanh..."));
    const auto open = reportLine (report, "deviceopen");
    if (! line->startsWith ("1 ") || ! open.has_value())
        return false;
    const auto first = line->substring (2).upToFirstOccurrenceOf (" | ", false, false);
    return open->endsWith (": ") ? first.startsWith (*open) : first == *open;
}

// The share of the picture's pixels that are black (all three channels under 8).
double blackShare (const juce::Image& picture)
{
    if (! picture.isValid() || picture.getWidth() * picture.getHeight() == 0)
        return 1.0;
    int black = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            black += c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8 ? 1 : 0;
        }
    return (double) black / (picture.getWidth() * picture.getHeight());
}
}

class ProgramFirstFrame : public pulsetest::PrivatePulseTest
{
};

TEST_F (ProgramFirstFrame, TheStudioIsPaintedBeforeItsSoundDevicesOpen)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";

    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    const auto recordings = scratch.folder.getChildFile ("Documents/Zorva Studio/Recordings");
    juce::String error;
    const auto take = maketake::makeTake (recordings, { maketake::Song::sungLine, 15, 4.0, 0.0 }, error);
    ASSERT_TRUE (take.isDirectory()) << error;

    const auto hold = scratch.folder.getChildFile ("go");
    setenv ("ZORVA_TEST_HOLD_START", hold.getFullPathName().toRawUTF8(), 1);
    zorvatest::ProgramSession session (scratch.folder);
    const auto problem = session.start (zorvatest::ProgramSession::useTestOutputs);
    unsetenv ("ZORVA_TEST_HOLD_START");
    ASSERT_TRUE (problem.isEmpty()) << problem;
    const auto report = session.reportFile;
    const auto output = [&] { return scratch.folder.getChildFile ("output.txt").loadFileAsString().getLastCharacters (2000); };

    // Held after its first frame: painted, the devices still to open, the header saying so.
    ASSERT_TRUE (waitFor ([&] { return marksIn (report).contains ("painted"); }, 60000)) << report.loadFileAsString();
    const auto before = marksIn (report);
    EXPECT_FALSE (before.contains ("devices")) << before.joinIntoString (" ");
    EXPECT_TRUE (reportSays (report, "starting 1"));
    // The status line names no device that is not open: with none open it says the sound
    // is starting; with one open (the holder may open its own type's default before the
    // sound server's type is in front) it names that one.
    {
        const auto line = reportLine (report, "deviceline");
        ASSERT_TRUE (line.has_value()) << report.loadFileAsString();
        EXPECT_TRUE (namesTheOpenDevice (report)) << *line << " / " << reportLine (report, "deviceopen").value_or ("none open");
    }
    // The program's own stream on the server (its sound-server device open).
    const auto playing = [&] { return server->pactl ({ "list", "sink-inputs" }).contains ("application.name = \"Zorva Studio\""); };
    EXPECT_FALSE (playing()) << server->pactl ({ "list", "sink-inputs" });

    const auto picture = session.input.picture (session.refreshMainWindow());
    ASSERT_TRUE (picture.isValid());
    EXPECT_LT (blackShare (picture), 0.05) << "the window is painted, not left black";
    // The header band is painted across the window's width.
    const auto r = session.report();
    const int headerY = (int) std::lround ((r.editor.getY() - r.window.getY() + 19) * r.scale);
    EXPECT_LT (blackShare (picture.getClippedImage ({ 0, headerY, picture.getWidth(), 1 })), 0.05);

    // Let go: the devices open behind that frame and the header's note goes.
    ASSERT_TRUE (hold.replaceWithText ("go"));
    ASSERT_TRUE (waitFor ([&] { return marksIn (report).contains ("devices") && reportSays (report, "starting 0"); }, 60000))
        << report.loadFileAsString() << "\n" << output();
    // Once the devices open, the status line names the one in use: the sound server's,
    // as the settings chose it.
    ASSERT_TRUE (waitFor ([&] { return reportLine (report, "deviceopen").value_or ("").startsWith ("PulseAudio: ") && namesTheOpenDevice (report); }, 60000))
        << report.loadFileAsString();
    EXPECT_TRUE (reportLine (report, "deviceline").value_or ("").startsWith ("1 PulseAudio: Monitor of Test Output B | ")) << report.loadFileAsString();
    const auto marks = marksIn (report);
    ASSERT_GE (marks.indexOf ("window"), 0) << marks.joinIntoString (" ");
    EXPECT_LT (marks.indexOf ("window"), marks.indexOf ("shown"));
    EXPECT_LT (marks.indexOf ("shown"), marks.indexOf ("painted"));
    EXPECT_LT (marks.indexOf ("painted"), marks.indexOf ("devices"));

    // Loaded as before: the program plays into the test output and the window stays painted.
    EXPECT_TRUE (waitFor (playing, 30000)) << server->pactl ({ "list", "sink-inputs" }) << "\n" << output();
    // (A picture taken while a relayout after the devices opened is being painted can catch
    // a part not yet drawn: the window is judged once it has painted, never left black.)
    EXPECT_TRUE (waitFor ([&] { return blackShare (session.input.picture (session.refreshMainWindow())) < 0.05; }, 30000))
        << blackShare (session.input.picture (session.refreshMainWindow()));
    EXPECT_TRUE (session.stop());
}
