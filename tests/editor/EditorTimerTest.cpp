// The main window's 30 Hz timer, stepped by hand against stand-in engine values: what
// each tick repaints (the live note, the meters, the balance chip, the whole window at
// the latest every 15 ticks), and the one-time checks and requests that must show their
// toast or dialog exactly once.
#include "EditorFixture.h"
#include "app/hosts/RoutingHosts.h"
#include "routing/AudioRoutingPanel.h"
#include "routing/RoutingPanelHost.h"
#include "updates/UpdateManager.h"

using namespace edtest;
using Readings = CalvaneAudioProcessorEditor::TimerReadings;

namespace
{
struct Toast
{
    int type;
    juce::String title, body;
};

struct TimerRig
{
    FreshSettings settings;
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);
    Readings fake;                                       // what the engine "reports"
    juce::StringArray playbackDevices;                   // the system's playback devices
    std::vector<std::vector<juce::Rectangle<int>>> ticks;   // what each tick repainted
    std::vector<Toast> toasts;

    TimerRig()
    {
        editor->stopTimer();   // only the test ticks
        editor->setMusicThroughChainForTests (false);
        editor->timerReadingsForTests = [this] (Readings& r) { r = fake; };
        editor->playbackDevicesForTests = [this] { return playbackDevices; };
        editor->onRepaintRegionForTests = [this] (juce::Rectangle<int> r)
        {
            if (! ticks.empty())
                ticks.back().push_back (r);
        };
        editor->onToastForTests = [this] (int type, const juce::String& title, const juce::String& body, juce::Component*)
        {
            toasts.push_back ({ type, title, body });
        };
    }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            ticks.emplace_back();
            editor->timerCallback();
        }
    }

    // How many of the last n ticks repainted exactly this area.
    int repaintsOf (juce::Rectangle<int> area, int lastTicks) const
    {
        int count = 0;
        for (size_t t = ticks.size() - (size_t) juce::jmin (lastTicks, (int) ticks.size()); t < ticks.size(); ++t)
            count += (int) std::count (ticks[t].begin(), ticks[t].end(), area);
        return count;
    }

    int toastsTitled (const juce::String& title) const
    {
        return (int) std::count_if (toasts.begin(), toasts.end(), [&] (const Toast& t) { return t.title == title; });
    }

    juce::Rectangle<int> grown (juce::Rectangle<int> r, int n) const { return r.expanded (n).getIntersection (editor->getLocalBounds()); }
};

struct TimerWindow : ::testing::Test, TimerRig {};
}

TEST (EditorTimerNotes, FrequenciesNameTheNearestNoteWithinTheRange)
{
    const std::pair<float, const char*> cases[] = {
        { 440.0f, "A4" }, { 261.63f, "C4" }, { 466.16f, "A#4" }, { 82.41f, "E2" },
        { 452.0f, "A4" },    // 46 cents sharp is still A
        { 454.0f, "A#4" },   // 55 cents sharp is the next note
        { 30.0f, "C1" },     // below the range: the lowest note
        { 9000.0f, "C8" },   // above it: the highest
    };
    for (const auto& [hz, name] : cases)
        EXPECT_EQ (CalvaneAudioProcessorEditor::hzToNoteName (hz), name) << hz;
}

TEST_F (TimerWindow, ASteadyNoteShowsAfterFiveTicksAndAGlitchChangesNothing)
{
    const auto pill = regionNamed (*editor, "tunePill");
    ASSERT_FALSE (pill.isEmpty());
    fake.pitchHz = 440.0f;
    tick (4);
    EXPECT_EQ (editor->shownNoteForTests(), "");
    tick();
    EXPECT_EQ (editor->shownNoteForTests(), "A4");
    EXPECT_EQ (repaintsOf (pill, 1), 1);

    // One tick on another note, then back: the shown note never moves.
    fake.pitchHz = 494.0f;
    tick();
    fake.pitchHz = 440.0f;
    tick (6);
    EXPECT_EQ (editor->shownNoteForTests(), "A4");
    EXPECT_EQ (repaintsOf (pill, 7), 0);

    // A new note held for 5 ticks replaces it.
    fake.pitchHz = 494.0f;
    tick (5);
    EXPECT_EQ (editor->shownNoteForTests(), "B4");
}

TEST_F (TimerWindow, SilenceKeepsTheNoteAndRepaintsThePillOnceAtTheStopAndOnceAtTheStart)
{
    const auto pill = regionNamed (*editor, "tunePill");
    fake.pitchHz = 440.0f;
    tick (8);
    for (const float silence : { 0.0f, 75.0f })
    {
        SCOPED_TRACE (silence);
        fake.pitchHz = silence;
        tick (10);
        EXPECT_EQ (repaintsOf (pill, 10), 1);
        EXPECT_EQ (editor->shownNoteForTests(), "A4");
        fake.pitchHz = 440.0f;
        tick (10);
        EXPECT_EQ (repaintsOf (pill, 10), 1);
    }
}

TEST_F (TimerWindow, MetersRepaintWhileTheyMoveAndStopWhenTheDrawerCloses)
{
    const auto meters = editor->levelMeterAreasForTests();
    ASSERT_FALSE (meters[0].isEmpty());
    auto meterRepaints = [&] (int lastTicks) { return repaintsOf (grown (meters[0], 2), lastTicks) + repaintsOf (grown (meters[1], 2), lastTicks); };

    for (int i = 0; i < 10; ++i)
    {
        fake.inputLevel = fake.outputLevel = 0.1f + 0.05f * (float) (i % 2);
        tick();
    }
    EXPECT_EQ (meterRepaints (10), 20);

    // Still values: nothing; a change below the threshold: nothing.
    tick (3);
    fake.inputPeak += 0.002f;
    tick (3);
    EXPECT_EQ (meterRepaints (6), 0);

    auto* strip = editor->getQuickControls();
    ASSERT_NE (strip, nullptr);
    strip->setKnobDrawerOpen (false);
    for (int i = 0; i < 10; ++i)
    {
        fake.inputLevel = fake.outputLevel = 0.3f + 0.1f * (float) (i % 2);
        tick();
    }
    EXPECT_EQ (meterRepaints (10), 0);
}

TEST_F (TimerWindow, TheBalanceChipHasAGapBetweenShowingAndHidingAndClearsItsHover)
{
    auto chipShown = [&] { return ! regionNamed (*editor, "balanceChip").isEmpty(); };
    fake.balanceValid = true;

    // Hidden at 8.5 stays hidden; shown at 8.5 stays shown.
    fake.balance = 6.0f;
    tick (2);
    fake.balance = 8.5f;
    tick (2);
    EXPECT_FALSE (chipShown());
    fake.balance = 10.0f;
    tick();
    ASSERT_TRUE (chipShown());
    EXPECT_EQ (repaintsOf (editor->getLocalBounds(), 1), 1);
    fake.balance = 8.5f;
    tick (3);
    EXPECT_TRUE (chipShown());

    // A shown chip follows a move of half a unit; smaller moves leave it.
    const auto chip = grown (regionNamed (*editor, "balanceChip"), 2);
    fake.balance = 8.8f;
    tick();
    EXPECT_EQ (repaintsOf (chip, 1), 0);
    fake.balance = 11.5f;
    tick();
    EXPECT_EQ (repaintsOf (chip, 1), 1);

    // Hovered while it hides: the hover goes with it. No measurement hides it too.
    editor->setPaintStateForTests (24, 0, 0);
    fake.balance = 6.0f;
    tick();
    EXPECT_FALSE (chipShown());
    EXPECT_EQ (editor->hoverStateForTests().headerItem, -1);
    fake.balance = 2.0f;
    tick();
    EXPECT_TRUE (chipShown());
    fake.balanceValid = false;
    tick();
    EXPECT_FALSE (chipShown());
}

TEST_F (TimerWindow, NothingChangingStillRepaintsTheWholeWindowEveryFifteenTicks)
{
    const auto whole = editor->getLocalBounds();
    tick();
    EXPECT_EQ (repaintsOf (whole, 1), 1) << "the first tick paints everything";
    tick (90);
    std::vector<int> at;
    for (size_t t = 1; t < ticks.size(); ++t)
        if (std::count (ticks[t].begin(), ticks[t].end(), whole) > 0)
            at.push_back ((int) t);
    EXPECT_EQ (at, (std::vector<int> { 15, 30, 45, 60, 75, 90 }));

    // A knob moved: the whole window at once.
    editor->knob (1).setValue (editor->knob (1).getValue() + 5.0, juce::sendNotificationSync);
    tick();
    EXPECT_EQ (repaintsOf (whole, 1), 1);
}

TEST_F (TimerWindow, ChipsAndFiguresRepaintOnlyTheirOwnAreas)
{
    tick (2);
    fake.cpuPercent = 23.4f;
    tick();
    const int w = editor->getWidth();
    bool cpuSeen = false;
    for (const auto& r : ticks.back())
        cpuSeen = cpuSeen || (r.getX() == w - 80 && r.getRight() == w && r.contains (regionNamed (*editor, "community").getCentre().withX (w - 1)));
    EXPECT_TRUE (cpuSeen);
    tick();
    EXPECT_TRUE (ticks.back().empty()) << "a figure that stays repaints nothing";

    // The key detection's state repaints the status line once.
    fake.keyState = 2;
    fake.keyConfidence = 0.5f;
    tick();
    EXPECT_EQ (ticks.back().size(), 1u);
    tick();
    EXPECT_TRUE (ticks.back().empty());
}

TEST (EditorTimer, TheMusicCaptureCheckSpeaksAtMostOnce)
{
    struct Case
    {
        const char* what;
        int before, from, fromTick;        // capture state before and from a tick on
        int permissionToasts, musicToasts;
        int describedAs = -1;              // the capture state whose routing-screen sentence the toast carries
    };
    const Case cases[] = {
        { "refused on tick 40", 1, 2, 40, 1, 0 },
        { "refused from the start", 2, 2, 1, 1, 0 },
        { "receiving", 0, 0, 1, 0, 0 },
        { "never starts, fails", 3, 3, 1, 0, 1, 3 },
        { "no capture", -1, -1, 1, 0, 1, 5 },   // as when no sound server answers
        { "still starting", 1, 1, 1, 0, 0 },
        { "receiving, refused later", 0, 2, 100, 0, 0 },
    };
    // The sentence without its technical details, which the capture may update meanwhile.
    auto sentence = [] (const juce::String& text) { return text.upToFirstOccurrenceOf ("  [", false, false); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TimerRig w;
        w.fake.musicCapture = c.before;
        for (int t = 1; t <= 400; ++t)
        {
            if (t == c.fromTick)
                w.fake.musicCapture = c.from;
            w.tick();
            if (t == 335)
            {
                EXPECT_EQ (w.toastsTitled ("Background music"), 0);
            }
        }
        EXPECT_EQ (w.toastsTitled ("System audio permission needed"), c.permissionToasts);
        EXPECT_EQ (w.toastsTitled ("Background music"), c.musicToasts);
        for (const auto& t : w.toasts)
            if (t.title == "System audio permission needed")
            {
                EXPECT_TRUE (t.body.contains ("PulseAudio or PipeWire")) << t.body;
                EXPECT_FALSE (t.body.contains ("Privacy")) << t.body;
            }
            else if (t.title == "Background music")
            {
                // The main window says what the routing screen says about the same state.
                int severity = 0;
                const auto routing = AudioRoutingPanel::describeMusicSource (*makeRoutingPanelHost (w.processor), c.describedAs, severity);
                EXPECT_EQ (severity, 2);
                EXPECT_EQ (sentence (t.body), sentence (routing));
            }
    }
}

TEST (EditorTimer, TheDawMusicCableIsStartedOnceWhenThePlaybackDevicesAreKnown)
{
    struct Case
    {
        const char* cable;
        bool devicesKnown;
        int toasts;
    };
    for (const auto& c : { Case { "", true, 0 }, Case { "Cable B", true, 1 }, Case { "Cable B", false, 0 } })
    {
        SCOPED_TRACE (juce::String (c.cable) + (c.devicesKnown ? " known" : " unknown"));
        TimerRig w;
        sharedsettings::setValue ("dawMusicCable", c.cable);
        if (c.devicesKnown)
            w.playbackDevices = { "Cable A" };
        w.tick (20);
        EXPECT_EQ (w.toastsTitled ("DAW mode not started"), c.toasts);
        if (c.toasts > 0)
        {
            EXPECT_TRUE (w.toasts.front().body.contains ("Cable B")) << "the reason it gave";
            EXPECT_EQ (w.toasts.front().type, 2);
        }
        EXPECT_EQ (w.processor.getDawMusicCable(), "");
    }
}

TEST_F (TimerWindow, TheFourFileNoticeAndTheUpdateRequestAreTakenOnce)
{
    auto* dialog = editor->getUpdateDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (processor.getUpdateManager(), nullptr);

    processor.getStateMarks().stemsNoticePending.store (true);
    processor.getUpdateManager()->promptPending.store (true);
    tick();
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (dialog->isTimerRunning());
    dialog->setVisible (false);
    dialog->stopTimer();
    tick (40);
    EXPECT_FALSE (dialog->isVisible()) << "the request is taken once";
    EXPECT_FALSE (processor.getUpdateManager()->promptPending.load());
    EXPECT_EQ (toastsTitled ("Takes now keep 4 files"), 1);
    EXPECT_FALSE (processor.getStateMarks().stemsNoticePending.load());

    // A later request is a new one.
    processor.getStateMarks().stemsNoticePending.store (true);
    tick (8);
    EXPECT_EQ (toastsTitled ("Takes now keep 4 files"), 2);
}
