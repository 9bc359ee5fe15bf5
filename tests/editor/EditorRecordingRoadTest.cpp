// A new singer's first take, from the program's own window with no sound card: a tone
// sung into the microphone through the processor's block callback, Audio Rec to start,
// the floating pill, the recording panel and the footer counting, stop and the saved-take
// popup, "See the take" into the recordings browser, listening back through the output,
// and deleting the take after the question. Every step is judged by what the surfaces
// show, read from their painting.
#include "ShownText.h"
#include "StandaloneWindowFixture.h"
#include "SyntheticMouse.h"
#include "core/linux/Launcher.h"
#include "editor/SavedTakeDialog.h"
#include "support/ToneJudge.h"
#include "takes/FloatingRecorder.h"
#include "ui/ConfirmDialog.h"
#include "ui/DialogFixtures.h"
#include "ui/OverlayDialog.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace edtest;

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 512;
constexpr double toneHz = 440.0;
constexpr int patience = 30000;   // ms for what the surfaces show to catch up, on a busy machine

// The sound card this test stands in for: a thread that runs the processor block by block
// at the pace of a 48 kHz device, with a sine tone as the microphone while asked to, and
// keeps what the processor puts out. It runs until a condition of its own thread holds
// after a block, then waits, so that what the surfaces show can be judged while nothing
// moves. A long stall of the machine is not made up for, as a device would not.
class StandInDevice : private juce::Thread
{
public:
    explicit StandInDevice (juce::AudioProcessor& p) : juce::Thread ("Stand-in sound card"), processor (p) { startThread(); }
    ~StandInDevice() override { stopThread (10000); }

    // Runs blocks until `done` holds after one of them (asked on the device's thread).
    void runUntil (std::function<bool()> done)
    {
        stopWhen = std::move (done);
        running.store (true, std::memory_order_release);
    }
    bool isIdle() const { return ! running.load (std::memory_order_acquire); }

    std::atomic<bool> micTone { true };

    // The output's left channel since the last call.
    std::vector<float> takeOutput()
    {
        const std::scoped_lock hold (outputLock);
        return std::exchange (output, {});
    }

private:
    void run() override
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds ((juce::int64) (1.0e6 * deviceBlock / deviceRate));
        juce::AudioBuffer<float> buffer (2, deviceBlock);
        juce::MidiBuffer midi;
        auto due = clock::now();
        while (! threadShouldExit())
        {
            if (! running.load (std::memory_order_acquire))
            {
                wait (2);
                due = clock::now();
                continue;
            }
            const auto now = clock::now();
            if (now < due)
            {
                std::this_thread::sleep_until (due);
                continue;
            }
            due = now - due > std::chrono::milliseconds (200) ? now + period : due + period;

            const bool tone = micTone.load();
            for (int i = 0; i < deviceBlock; ++i)
            {
                const float s = tone ? 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) (frames + i) / deviceRate)
                                     : 0.0f;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            frames += deviceBlock;
            processor.processBlock (buffer, midi);
            {
                const std::scoped_lock hold (outputLock);
                output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + deviceBlock);
            }
            if (stopWhen == nullptr || stopWhen())
                running.store (false, std::memory_order_release);
        }
    }

    juce::AudioProcessor& processor;
    std::function<bool()> stopWhen;
    std::atomic<bool> running { false };
    juce::int64 frames = 0;
    std::mutex outputLock;
    std::vector<float> output;
};

// A press and release at a point of a component, as a click there.
void click (juce::Component& c, juce::Point<int> at)
{
    c.mouseDown (mouseAt (c, at));
    c.mouseUp (mouseAt (c, at));
}

// Whether the newest bar of the panel's level strip stands in the recording red.
bool newestLevelBarIsRed (const RecordingPanel& panel, const juce::Image& image, juce::Colour red)
{
    const auto area = panel.levelArea;
    const int bars = (area.getWidth() - 12) / 3;
    const auto colour = image.getPixelAt (area.getX() + 6 + 3 * (bars - 1), area.getCentreY() - 3);
    return colour.getAlpha() > 0 && colour.getRed() > colour.getBlue() + 40 && std::abs (colour.getHue() - red.getHue()) < 0.06f;
}
}

TEST (EditorRecordingRoad, AFirstTakeIsRecordedSeenHeardAndDeleted)
{
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    auto* pill = editor->getFloatingRecorder();
    auto* panel = editor->getRecordingPanel();
    ASSERT_TRUE (pill != nullptr && panel != nullptr);
    auto& processor = fixture.window->processor();
    auto& recorder = processor.getSessionRecorder();

    zorvatest::ScratchFolder scratch;
    const auto recordings = scratch.folder.getChildFile ("Recordings");
    SessionRecorder::setRecordingsFolderOverride (recordings);
    recorder.setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
    juce::StringArray launched, toasts;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { launched.add (argv.joinIntoString ("|")); return true; });
    editor->onToastForTests = [&] (int type, const juce::String& title, const juce::String& body, juce::Component*)
    { toasts.add (juce::String (type) + "|" + title + "|" + body); };
    struct Restore
    {
        ~Restore()
        {
            platform::setRunnerForTests ({});
            SessionRecorder::setRecordingsFolderOverride ({});
        }
    } restore;

    // No sound card: the window's own audio player lets go of the processor, which is
    // prepared as the player would for a stereo 48 kHz device and run by the stand-in.
    fixture.window->getPluginHolder()->stopPlaying();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (deviceRate, deviceBlock);
    processor.prepareToPlay (deviceRate, deviceBlock);
    StandInDevice device (processor);
    const auto stillWith = [&] (std::function<bool()> done)
    {
        device.runUntil (std::move (done));
        return pumpUntil ([&] { return device.isIdle(); }, 4 * patience);
    };
    const auto red = theme::presetFor (theme::current()).palette.accentRed;

    // Audio Rec starts a take; the pill comes up.
    const auto record = regionNamed (*editor, "record");
    ASSERT_FALSE (record.isEmpty());
    click (*editor, record.getCentre());
    ASSERT_TRUE (recorder.isRecording()) << toasts.joinIntoString ("\n");
    const auto takeFolder = recorder.getCurrentTakeFolder();

    // The pill, the panel and the footer count the time and show the tone's level.
    for (const double upTo : { 1.2, 3.2 })
    {
        ASSERT_TRUE (stillWith ([&] { return recorder.getRecordedSeconds() >= upTo; }));
        const auto pillTime = RecordingPanel::formatDuration (upTo, false);
        const auto panelTime = RecordingPanel::formatDuration (upTo, true);
        EXPECT_TRUE (pumpUntil ([&]
        {
            return pill->isVisible() && pill->view == FloatingRecorder::recordingView && shownBy (*pill).has (pillTime)
                && shownBy (*panel).has (TRANS ("Recording") + panelTime) && shownBy (*editor).has (TRANS ("Stop") + " " + pillTime);
        }, patience)) << "pill: " << shownBy (*pill).text << "\npanel: " << shownBy (*panel).text;
        EXPECT_GT (*std::max_element (pill->levels.begin(), pill->levels.end()), 0.1f) << "the pill's meter";
        EXPECT_FALSE (pill->micWarningShowing());
        EXPECT_TRUE (newestLevelBarIsRed (*panel, shownBy (*panel).image, red)) << "the panel's level strip";
    }

    // Audio Rec again stops it: the popup, the pill and the panel say it is saved.
    click (*editor, record.getCentre());
    ASSERT_FALSE (recorder.isRecording());
    const auto take = recorder.getLastTake();
    ASSERT_EQ (take.folder, takeFolder);
    ASSERT_TRUE (take.folder.isDirectory());
    EXPECT_NEAR (take.seconds, 3.2, 0.1);
    const auto saved = RecordingPanel::formatDuration (take.seconds, false);
    EXPECT_EQ (saved, "00:03");
    const int files = take.folder.findChildFiles (juce::File::findFiles, false, "*.wav").size();
    EXPECT_GE (files, 1);
    EXPECT_TRUE (take.folder.getChildFile ("Mix.wav").existsAsFile());

    auto* appDialog = editor->getAppDialog();
    auto* popup = dynamic_cast<SavedTakeDialog*> (appDialog->getContent());
    ASSERT_NE (popup, nullptr);
    {
        const auto shown = shownBy (*appDialog);
        EXPECT_TRUE (shown.has ("Saved " + saved)) << shown.text;
        EXPECT_TRUE (shown.has ("See the take")) << shown.text;
    }
    // The popup shows at once; the line under its title gives the files once the take is
    // on the disk. A disk that stalled for seconds on a busy machine lost audio: the popup
    // says so in place of the file count.
    const auto fileLine = recorder.getDroppedSamples() > 0 ? juce::String ("Saved, but the disk was too slow")
                                                           : juce::String (files) + " files, ";
    EXPECT_TRUE (pumpUntil ([&] { return shownBy (*appDialog).has (fileLine); }, patience)) << shownBy (*appDialog).text;
    EXPECT_TRUE (pumpUntil ([&]
    {
        return pill->view == FloatingRecorder::savedView && shownBy (*pill).has (TRANS ("Saved")) && shownBy (*pill).has (saved)
            && shownBy (*pill).has (TRANS ("Open take")) && shownBy (*panel).has ("Saved " + saved)
            && shownBy (*panel).has (TRANS ("Open folder"));
    }, patience)) << "pill: " << shownBy (*pill).text << "\npanel: " << shownBy (*panel).text;

    // "See the take" opens the browser, which lists the take and has it selected.
    const auto& rows = popup->getRows();
    ASSERT_FALSE (rows.empty());
    ASSERT_EQ (rows[0].id, 2);
    click (*popup, rows[0].bounds.getCentre());
    RecordingsBrowser* browser = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (browser = dynamic_cast<RecordingsBrowser*> (appDialog->getContent())) != nullptr; }, patience));
    ASSERT_EQ (browser->entries.size(), (size_t) 1);
    ASSERT_NE (browser->selectedEntry(), nullptr);
    EXPECT_EQ (browser->selectedEntry()->folder, take.folder);
    {
        const auto shown = shownBy (*appDialog);
        EXPECT_TRUE (shown.has (take.folder.getFileName())) << shown.text;
        EXPECT_TRUE (shown.has (recorder.getDroppedSamples() > 0 ? juce::String ("Saved, but the disk was too slow")
                                                                 : "Saved " + saved + " - listen back before you post it")) << shown.text;
    }

    // Play: the mic falls silent first, so what the output carries is the take; the
    // playhead moves on while it plays.
    device.micTone = false;
    int silentBlocks = 0;
    ASSERT_TRUE (stillWith ([&] { return ++silentBlocks >= 48; }));   // half a second for the voice's tail
    device.takeOutput();
    auto& player = processor.getTakePlayer();
    click (*browser, browser->playButton.getCentre());
    ASSERT_TRUE (player.isPlaying()) << toasts.joinIntoString ("\n");
    for (const double upTo : { 1.2, 2.4 })
    {
        ASSERT_TRUE (stillWith ([&] { return player.getPositionSeconds() >= upTo; }));
        const auto readout = RecordingsBrowser::formatTime (upTo) + " / " + RecordingsBrowser::formatTime (take.seconds);
        EXPECT_TRUE (pumpUntil ([&] { return shownBy (*browser).has (readout); }, patience)) << readout << "\n" << shownBy (*browser).text;
    }
    const auto heard = zorvatest::judgeTone (device.takeOutput(), deviceRate);
    EXPECT_GE (heard.seconds (deviceRate), 1.0) << heard.describe (deviceRate);
    EXPECT_NEAR (heard.frequency, toneHz, toneHz * 0.02) << heard.describe (deviceRate);
    EXPECT_GT (heard.amplitude, 0.02) << heard.describe (deviceRate);

    // Delete on the take's row asks first; confirming removes the folder.
    int deleteX = -1;
    for (int x = browser->list.getVisibleRowWidth() - 1; x >= 0 && deleteX < 0; --x)
        if (RecordingsBrowser::rowButtonAt (x, browser->list.getVisibleRowWidth()) == 1)
            deleteX = x - 13;
    ASSERT_GE (deleteX, 0);
    const auto onRow = browser->list.getRowPosition (0, true).getPosition() + juce::Point<int> (deleteX, RecordingsBrowser::rowHeight / 2);
    auto* row = browser->list.getComponentAt (onRow);
    ASSERT_NE (row, nullptr);
    click (*row, row->getLocalPoint (&browser->list, onRow));
    ASSERT_NE (browser->deleteDialog.getComponent(), nullptr);
    auto* question = dialogtest::findChild<ConfirmDialog> (*browser->deleteDialog.getComponent());
    ASSERT_NE (question, nullptr);
    {
        const auto shown = shownBy (*browser->deleteDialog.getComponent());
        EXPECT_TRUE (shown.has ("Delete this recording?")) << shown.text;
        EXPECT_TRUE (shown.has ("Delete permanently")) << shown.text;
    }
    EXPECT_TRUE (take.folder.isDirectory()) << "nothing is deleted before the answer";
    question->mouseUp (mouseAt (*question, { question->getWidth() - 10, question->getHeight() - 10 }));
    EXPECT_TRUE (pumpUntil ([&] { return ! take.folder.exists() && browser->entries.empty(); }, patience));
    EXPECT_TRUE (player.loadedPath.isEmpty());
    EXPECT_TRUE (recordings.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE (pumpUntil ([&] { return shownBy (*appDialog).has ("Click a take to listen"); }, patience))
        << "the line about the deleted take stays: " << shownBy (*appDialog).text;
    EXPECT_FALSE (shownBy (*appDialog).has ("listen back before you post it"));
}
