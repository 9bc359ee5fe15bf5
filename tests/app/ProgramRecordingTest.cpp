// The real program recording a take on a private sound server with no sound card: its
// output is a null sink, and its microphone the monitor of a second null sink into which
// another program sings a tone. A monitor is never taken as the microphone on its own, so
// the device set-up is the one the user saved. Audio Rec starts the take, the floating
// pill comes up, Audio Rec again stops it with the saved-take popup titled by the take's
// length, and the take's mix holds the tone; the recordings browser opens from the footer.
#include <gtest/gtest.h>
#include "takes/RecordingPanel.h"   // before Xlib's macros
#include "ProgramSession.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"
#include "support/ToneJudge.h"
#include "takes/TakeFixtures.h"
#include <set>

using zorvatest::waitFor;

namespace
{
struct Mix
{
    double rate = 0.0;
    std::vector<float> left;
    double seconds() const { return rate > 0.0 ? (double) left.size() / rate : 0.0; }
};

// A take's mix as its file says now (a take being recorded rewrites its header each second).
Mix readMix (const juce::File& file)
{
    Mix mix;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return mix;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    mix.rate = reader->sampleRate;
    mix.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return mix;
}
}

class ProgramRecording : public pulsetest::PrivatePulseTest
{
};

TEST_F (ProgramRecording, AudioRecRecordsTheChosenMicAndStopShowsTheSavedTake)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";

    auto singer = server->playTone ("zorva_test_b", 440.0, 0.3f, "Singer", 300.0);
    ASSERT_GE (server->streamOfProcess (singer->pid()), 0);

    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    zorvatest::ProgramSession session (scratch.folder);
    if (! session.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";
    // The backing music comes from an application that is not running, so the program's
    // capture leaves the singer's stream where it plays.
    const auto problem = session.start (zorvatest::ProgramSession::useTestOutputs);
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto recordings = scratch.folder.getChildFile ("Documents/Zorva Studio/Recordings");
    const auto mixFile = [&recordings]
    {
        const auto takes = recordings.findChildFiles (juce::File::findDirectories, false);
        return takes.size() == 1 ? takes[0].getChildFile ("Mix.wav") : juce::File();
    };
    // Windows of the program before the take (a toast may close meanwhile): the pill is a
    // window that was not among them.
    std::set<long> windowsBefore;
    for (const auto& w : session.others())
        windowsBefore.insert ((long) w.id);
    const auto aNewWindow = [&]
    {
        for (const auto& w : session.others())
            if (windowsBefore.count ((long) w.id) == 0)
                return true;
        return false;
    };

    ASSERT_TRUE (session.pressUntil ("record", [&] { return mixFile().existsAsFile(); }))
        << "no take started:\n" << session.home.getChildFile ("output.txt").loadFileAsString();
    EXPECT_TRUE (waitFor (aNewWindow, 30000)) << "the floating pill";
    ASSERT_TRUE (waitFor ([&] { return readMix (mixFile()).seconds() >= 3.0; }, 60000)) << "the take does not grow";

    juce::String savedTitle;
    ASSERT_TRUE (session.pressUntil ("record", [&]
    {
        for (const auto& w : session.others())
            if (w.name.startsWith ("Saved "))
                savedTitle = w.name;
        return savedTitle.isNotEmpty();
    })) << "no saved-take popup";

    // The popup shows at once; the take is complete once its recording.json says finished.
    const auto takeInfo = [&] { return mixFile().getSiblingFile ("recording.json"); };
    ASSERT_TRUE (waitFor ([&] { return (bool) juce::JSON::parse (takeInfo().loadFileAsString())["finished"]; }, 60000))
        << "the take was never finished";
    const auto mix = readMix (mixFile());
    EXPECT_EQ (savedTitle, "Saved " + RecordingPanel::formatDuration (mix.seconds(), false));
    const auto heard = zorvatest::judgeTone (mix.left, mix.rate);
    EXPECT_GE (heard.seconds (mix.rate), 1.0) << heard.describe (mix.rate);
    EXPECT_NEAR (heard.frequency, 440.0, 440.0 * 0.02) << heard.describe (mix.rate);

    // The footer's Takes button opens the recordings.
    ASSERT_TRUE (session.closeOthers());
    EXPECT_TRUE (session.pressUntil ("takes", [&] { return session.windowNamed ("Recordings") != 0; }));
}

// A take that a power cut left with its backing written out for only part of the time:
// the next start finishes it with all the audio on the disk and says so in a notice.
TEST_F (ProgramRecording, AStartAfterAPowerCutFinishesTheCutTakeAndNamesItInANotice)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    zorvatest::ProgramSession session (scratch.folder);

    const auto take = scratch.folder.getChildFile ("Documents/Zorva Studio/Recordings/Take 2026-02-03 20-15-00");
    const auto tone = taketest::sineWave (440.0, 0.25, 48000.0);
    ASSERT_TRUE (taketest::writeWav (take.getChildFile ("Mix.wav"), 48000.0, 2, 96000, tone, 24));
    ASSERT_TRUE (taketest::writeWav (take.getChildFile ("Backing.wav"), 48000.0, 2, 24000, tone, 32));
    taketest::writeText (take.getChildFile ("recording.json"),
                         R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.wav", "Backing.wav"], "finished": false})");

    const auto problem = session.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;
    ASSERT_TRUE (waitFor ([&] { return session.windowNamed ("Recordings repaired") != 0; }, 60000))
        << "no notice:\n" << session.home.getChildFile ("output.txt").loadFileAsString();

    // The notice comes after the repair: the take is finished, the backing kept and padded.
    const auto info = juce::JSON::parse (take.getChildFile ("recording.json").loadFileAsString());
    EXPECT_TRUE ((bool) info["finished"]);
    EXPECT_DOUBLE_EQ ((double) info["seconds"], 2.0);
    const auto backing = taketest::readWav (take.getChildFile ("Backing.wav"));
    ASSERT_EQ (backing.size(), 2u);
    ASSERT_EQ (backing[0].size(), (size_t) 96000);
    EXPECT_NEAR (backing[0][23999], tone (0, 23999), 1e-6);
    EXPECT_EQ (backing[0][24000], 0.0f);
}
