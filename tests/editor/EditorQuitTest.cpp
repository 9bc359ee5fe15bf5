// The quit question: what it names as running, the ways out that quit nothing, one
// question at a time, and the take a confirmed quit stops.
#include "EditorFixture.h"
#include "SlowDisk.h"
#include "ui/ConfirmDialog.h"
#include "ui/WindowChrome.h"
#include <cmath>

using namespace edtest;

// Checks all eight combinations of the three stop flags against quitQuestion, which is called
// without an editor, so neither a window nor a running take is needed here.
TEST (QuitQuestion, NamesWhatStopsWithItsIconTitleAndPoints)
{
    FreshSettings settings;
    using Stops = CalvaneAudioProcessorEditor::QuitStops;
    // These lines are expected as points only when at least two things stop. With a single one the
    // title already names it and the points list stays empty.
    const juce::String recLine = "The take being recorded stops; what you recorded is saved";
    const juce::String liveLine = "Live apps lose Zorva's picture and sound";
    const juce::String karaokeLine = "The Karaoke window closes and the song stops";
    struct Case
    {
        Stops stops;
        StudioIcons::Id icon;
        const char* title;
        juce::StringArray points;
    };
    // The flags are in the order recording, live, karaoke. With several set, the icon follows live
    // first, then recording: { true, false, true } gives the record icon, { true, true, false }
    // the broadcast icon. The points keep the flag order whichever icon is chosen.
    const Case cases[] = {
        { { false, false, false }, StudioIcons::circleX, "Zorva Studio will close", {} },
        { { true, false, false }, StudioIcons::record, "The take being recorded will stop", {} },
        { { false, true, false }, StudioIcons::broadcast, "Live apps will lose Zorva's picture and sound", {} },
        { { false, false, true }, StudioIcons::music, "The Karaoke window will close", {} },
        { { true, false, true }, StudioIcons::record, "What is running will stop", { recLine, karaokeLine } },
        { { true, true, false }, StudioIcons::broadcast, "What is running will stop", { recLine, liveLine } },
        { { false, true, true }, StudioIcons::broadcast, "What is running will stop", { liveLine, karaokeLine } },
        { { true, true, true }, StudioIcons::broadcast, "What is running will stop", { recLine, liveLine, karaokeLine } },
    };
    for (const auto& c : cases)
    {
        const auto spec = CalvaneAudioProcessorEditor::quitQuestion (c.stops);
        // Labels a failing row by its flags, so { true, false, true } prints as "rec karaoke". The
        // row with no flags prints an empty label.
        const auto what = juce::String (c.stops.recording ? "rec " : "") + (c.stops.live ? "live " : "") + (c.stops.karaoke ? "karaoke" : "");
        EXPECT_EQ (spec.kind, 1) << what;
        EXPECT_EQ (spec.icon, c.icon) << what;
        EXPECT_EQ (spec.title, c.title) << what;
        EXPECT_EQ (spec.points, c.points) << what;
        EXPECT_TRUE (spec.message.isNotEmpty()) << what;
        EXPECT_EQ (spec.confirmText, "Quit") << what;
        EXPECT_EQ (spec.confirmIcon, StudioIcons::logOut) << what;
        EXPECT_EQ (spec.cancelText, "Stay") << what;
    }
    // The bold runs of the single cases.
    EXPECT_TRUE (CalvaneAudioProcessorEditor::quitQuestion ({ true, false, false }).message.contains ("**is saved**"));
    EXPECT_TRUE (CalvaneAudioProcessorEditor::quitQuestion ({ false, true, false }).message.contains ("**End the live in that app first.**"));
}

namespace
{
// The main window on the desktop with the processor behind it; takes go to a scratch folder.
struct QuitWindow : ::testing::Test
{
    QuitWindow()
    {
        // Reports 2^40 free bytes for any folder, so the real disk's free space does not decide
        // whether a take starts. The cast comes before the shift because 1 << 40 would overflow a
        // 32-bit int.
        processor.getSessionRecorder().setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
        editor = makeEditor (processor);
        // Being on the desktop gives the editor a peer of its own, which click() needs to deliver
        // mouse events.
        editor->addToDesktop (0);
        editor->setVisible (true);
        zorvatest::pumpMessages (50);
    }
    ~QuitWindow() override
    {
        // The editor goes first, while the processor it was made from still exists. The pump then
        // lets messages posted during its teardown run before the other members are destroyed.
        editor.reset();
        zorvatest::pumpMessages (50);
    }

    StudioModal& dialog() { return *editor->getAppDialog(); }
    // Null whenever the dialog's content is something other than a ConfirmDialog. The tests use
    // that to tell a question from the plain wait for the disk, so check it before dereferencing.
    ConfirmDialog* question() { return dynamic_cast<ConfirmDialog*> (dialog().getContent()); }
    bool dialogOpen() { return dialog().isVisible(); }

    // The callback only counts, so a confirmed quit leaves the test process running and a second
    // call shows up as 2. The pump gives the question time to appear before a test looks for it.
    void ask() { editor->askBeforeQuitting ([this] { ++quits; }); zorvatest::pumpMessages (30); }

    // A press and release at a point of a component, as its window's peer delivers them.
    // Nothing runs between the two: the question's window is made anew when the process
    // gets or loses the keyboard focus (its floating state follows the focus), and the
    // release must not go to the peer of a window that is gone.
    static void click (juce::Component& target, juce::Point<int> at)
    {
        // Mouse events enter through the top-level window's peer, so the point is converted from
        // the target's coordinates to that window's. A missing peer ends only this helper: the
        // test records a failure but carries on after the call.
        auto* top = target.getTopLevelComponent();
        auto* peer = top->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inTop = top->getLocalPoint (&target, at).toFloat();
        // The first pass has the left button held and is the press; the second has no buttons and
        // is the release at the same point.
        for (int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inTop, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        zorvatest::pumpMessages (20);
    }

    // The question's two buttons sit at the right end of its bottom row: the confirm
    // button last, 60 px wider than its label, the cancel button 10 px to its left.
    static juce::Point<int> confirmButton (ConfirmDialog& q) { return { q.getWidth() - 12, q.getHeight() - 20 }; }
    // Works back from the right edge: with a label 30 px wide the confirm button is 90 px, so the
    // point is 90 + 10 + 12 = 112 px from the edge, 12 px inside the cancel button. The label must
    // be the one on show, as a longer one pushes the cancel button further left.
    static juce::Point<int> cancelButton (ConfirmDialog& q, const juce::String& confirmLabel = "Quit")
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (ConfirmDialog::buttonFont(), confirmLabel, 0.0f, 0.0f);
        const int confirmWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 60;
        return { q.getWidth() - confirmWidth - 10 - 12, q.getHeight() - 20 };
    }

    // Starts a take into the scratch folder.
    void startTake()
    {
        juce::String error;
        ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, takes.folder, error, SessionRecorder::mixStem)) << error;
    }

    // Members are destroyed in reverse order, so the settings, data home and scratch folder
    // declared before the processor outlive it. Keep them above it.
    FreshSettings settings;
    ScopedDataHome data;
    zorvatest::ScratchFolder takes;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
    int quits = 0;
};
}

TEST_F (QuitWindow, OpensAsADangerQuestionOverTheBlurredWindow)
{
    // Together with the take started below, this gives two of the three things a quit can stop;
    // karaoke stays off to show that the flags are independent.
    ScopedLiveFactory onAir ("On air", 1);
    editor->makeLivePageForTests();
    startTake();

    const auto stops = editor->whatQuitStops();
    EXPECT_TRUE (stops.recording);
    EXPECT_TRUE (stops.live);
    EXPECT_FALSE (stops.karaoke);

    ask();
    ASSERT_TRUE (dialogOpen());
    ASSERT_NE (question(), nullptr);
    EXPECT_TRUE (editor->isQuitQuestionShowing());
    EXPECT_EQ (dialog().getName(), "Quit Zorva Studio?");
    EXPECT_TRUE (dialog().dimBehind);

    // The backdrop lies over the main window as its top-most child.
    auto* top = editor->getChildComponent (editor->getNumChildComponents() - 1);
    ASSERT_NE (top, nullptr);
    EXPECT_TRUE (top->isVisible());
    EXPECT_EQ (top->getBounds(), editor->getLocalBounds());
    // Ends the take and waits for its files, so that no writing is still going on when the fixture
    // removes what the take was using.
    processor.getSessionRecorder().stop();
    processor.getSessionRecorder().waitUntilWritten();
}

TEST_F (QuitWindow, OnlyQuitQuits)
{
    struct Case
    {
        const char* what;
        std::function<void (QuitWindow&)> act;
        // Whether the question is expected to remain after the act. Only Return leaves it up: it
        // must neither confirm nor dismiss, while the other acts close it without quitting.
        bool stillOpen;
    };
    auto key = [] (int code)
    {
        // The code is captured by value because the returned function runs after key() has
        // returned. The question is looked up again after the peer has had the key, since that
        // first delivery may already have changed the dialog.
        return [code] (QuitWindow& w)
        {
            // Through the window's peer, whichever of its components has the focus, and
            // to the question itself.
            if (auto* peer = w.dialog().getPeer())
                peer->handleKeyPress (juce::KeyPress (code));
            if (auto* q = w.question())
                q->keyPressed (juce::KeyPress (code));
        };
    };
    // The close button and Stay are clicked through the dialog's window, but the backdrop belongs
    // to the editor, so that click goes to a point 20 px in from the editor's bottom left corner.
    const Case cases[] = {
        { "Return", key (juce::KeyPress::returnKey), true },
        { "Escape", key (juce::KeyPress::escapeKey), false },
        { "the dialog's close button", [] (QuitWindow& w)
          { click (w.dialog(), WindowChrome::closeButtonArea (w.dialog().getLocalBounds()).getCentre()); }, false },
        { "a click on the backdrop", [] (QuitWindow& w) { click (*w.editor, { 20, w.editor->getHeight() - 20 }); }, false },
        { "Stay", [] (QuitWindow& w) { click (*w.question(), cancelButton (*w.question())); }, false },
    };
    for (const auto& c : cases)
    {
        ask();
        ASSERT_TRUE (dialogOpen()) << c.what;
        c.act (*this);
        zorvatest::pumpMessages (50);
        EXPECT_EQ (quits, 0) << c.what;
        EXPECT_EQ (dialogOpen(), c.stillOpen) << c.what;
        EXPECT_EQ (editor->isQuitQuestionShowing(), c.stillOpen) << c.what;
        // Return leaves the question up, and a request made while one is showing opens no new one,
        // so it is closed here for the next case to start afresh.
        if (c.stillOpen)
            dialog().close();
        zorvatest::pumpMessages (30);
    }

    // The same fixture has by now had five questions dismissed. A count of exactly 1 therefore
    // also shows that none of their callbacks was kept and run along with this one.
    ask();
    click (*question(), confirmButton (*question()));
    zorvatest::pumpMessages (50);
    EXPECT_EQ (quits, 1);
    EXPECT_FALSE (dialogOpen());
}

TEST_F (QuitWindow, TwoRequestsShowOneQuestionThatKeepsItsOwnQuit)
{
    ask();
    auto* first = question();
    ASSERT_NE (first, nullptr);
    // Adds 100 rather than 1 so the total tells which callback ran: 1 is the first alone, 100 the
    // second alone, 101 both.
    editor->askBeforeQuitting ([this] { quits += 100; });
    zorvatest::pumpMessages (30);
    EXPECT_EQ (question(), first);

    click (*first, confirmButton (*first));
    EXPECT_EQ (quits, 1);

    // Once answered, the next request asks again.
    ask();
    EXPECT_TRUE (editor->isQuitQuestionShowing());
    EXPECT_NE (question(), nullptr);
}

TEST_F (QuitWindow, ConfirmingStopsATakeStillRecordingOnly)
{
    struct Case
    {
        const char* what;
        bool startBefore, stopWhileOpen, startWhileOpen;
    };
    const Case cases[] = {
        { "recording when asked", true, false, false },
        { "ended by itself while asked", true, true, false },
        { "started while asked", false, false, true },
    };
    for (const auto& c : cases)
    {
        // The cases share one fixture, so the count starts again for each; otherwise the check for
        // exactly one quit would fail from the second case on.
        quits = 0;
        if (c.startBefore)
            startTake();
        ask();
        ASSERT_TRUE (dialogOpen()) << c.what;
        if (c.stopWhileOpen)
        {
            processor.getSessionRecorder().stop();
            processor.getSessionRecorder().waitUntilWritten();
        }
        if (c.startWhileOpen)
            startTake();
        // Must be read before the confirm click, which ends a running take. In the second case the
        // take has already ended, so its folder comes from the last take; in the other two it is
        // the one still being recorded.
        const auto take = c.stopWhileOpen ? processor.getSessionRecorder().getLastTake().folder
                                          : processor.getSessionRecorder().getCurrentTakeFolder();
        ASSERT_TRUE (take.isDirectory()) << c.what;

        click (*question(), confirmButton (*question()));
        EXPECT_FALSE (processor.getSessionRecorder().isRecording()) << c.what;
        // The program quits once the take is on the disk.
        EXPECT_TRUE (zorvatest::pumpUntil ([this] { return quits == 1; }, 60000)) << c.what;
        EXPECT_EQ (quits, 1) << c.what;
        // What was recorded is saved as a finished take, and it is the take asked about.
        const auto last = processor.getSessionRecorder().getLastTake();
        EXPECT_EQ (last.folder, take) << c.what;
        EXPECT_TRUE (last.mix.existsAsFile()) << c.what;
        const auto info = juce::JSON::parse (last.folder.getChildFile ("recording.json"));
        EXPECT_TRUE ((bool) info.getProperty ("finished", false)) << c.what;
    }
}

TEST_F (QuitWindow, QuitWaitsUntilTheStoppedTakeIsOnTheDiskAndSaysSoMeanwhile)
{
    edtest::SlowDisk disk;
    // Declared after the disk, so it is destroyed first and can still use it, even when a failed
    // ASSERT leaves the test early.
    const edtest::ReleaseAtEnd release { disk };
    processor.getSessionRecorder().setSyncFunction (disk.function());
    startTake();
    // Set only once the take is running, so the start itself is not held up and just the writing
    // at the end is.
    disk.set (true, false);
    ask();
    click (*question(), confirmButton (*question()));
    EXPECT_FALSE (processor.getSessionRecorder().isRecording());
    // Fetched while the disk still holds the take. The same object is asked isWritten() further
    // down, without being fetched again.
    const auto take = processor.getSessionRecorder().getLastTake();

    // While the disk holds the take the program stays, saying what it waits for; Escape
    // does not take that away.
    zorvatest::pumpMessages (100);
    EXPECT_EQ (quits, 0) << "quit before the take was on the disk";
    ASSERT_TRUE (dialogOpen());
    EXPECT_EQ (dialog().getName(), "Saving the take");
    EXPECT_EQ (dialog().getSubtitle(), "Still writing the take to the disk");
    if (auto* peer = dialog().getPeer())
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    zorvatest::pumpMessages (50);
    EXPECT_TRUE (dialogOpen());
    EXPECT_EQ (quits, 0);

    disk.set (true, true);
    ASSERT_TRUE (zorvatest::pumpUntil ([this] { return quits == 1; }, 60000));
    EXPECT_TRUE (take.isWritten());
    EXPECT_TRUE ((bool) juce::JSON::parse (take.folder.getChildFile ("recording.json").loadFileAsString())["finished"]);
    // Gives a second callback time to arrive, since the wait above stops at the first one.
    zorvatest::pumpMessages (100);
    EXPECT_EQ (quits, 1) << "quit twice";
}

TEST_F (QuitWindow, AfterAWhileTheWaitOffersToQuitAnywayWhichEndsItWithTheTakeLeftToTheNextStart)
{
    edtest::SlowDisk disk;
    const edtest::ReleaseAtEnd release { disk };
    // quitAnywayAfterMs is static and shared with the other tests, so its old value is put back on
    // every way out, including a failed ASSERT.
    struct Restore
    {
        int ms = CalvaneAudioProcessorEditor::quitAnywayAfterMs;
        ~Restore() { CalvaneAudioProcessorEditor::quitAnywayAfterMs = ms; }
    } restore;
    // With no delay the offer is due at once, and the test need not sit through the normal waiting
    // time.
    CalvaneAudioProcessorEditor::quitAnywayAfterMs = 0;
    processor.getSessionRecorder().setSyncFunction (disk.function());
    startTake();
    disk.set (true, false);
    ask();
    click (*question(), confirmButton (*question()));
    const auto take = processor.getSessionRecorder().getLastTake();

    // The plain wait is not a ConfirmDialog, so question() turning non-null marks the moment the
    // offer replaces it.
    ASSERT_TRUE (zorvatest::pumpUntil ([this] { return question() != nullptr; }, 20000)) << "no offer to quit anyway";
    EXPECT_EQ (dialog().getName(), "Saving the take");
    const auto offer = CalvaneAudioProcessorEditor::quitAnywayQuestion();
    EXPECT_EQ (offer.confirmText, "Quit anyway");
    EXPECT_EQ (offer.cancelText, "Keep waiting");
    EXPECT_TRUE (offer.message.contains ("completed when Zorva Studio starts next"));
    EXPECT_EQ (quits, 0);

    // Keep waiting leaves the wait as it was.
    click (*question(), cancelButton (*question(), offer.confirmText));
    zorvatest::pumpMessages (100);
    ASSERT_TRUE (dialogOpen());
    // The delay is still 0, so the offer is expected on screen again 100 ms after Keep waiting,
    // ready for the confirm click below.
    ASSERT_NE (question(), nullptr);
    EXPECT_EQ (quits, 0);

    click (*question(), confirmButton (*question()));
    ASSERT_TRUE (zorvatest::pumpUntil ([this] { return quits == 1; }, 20000)) << "the wait did not end";
    EXPECT_FALSE (take.isWritten()) << "quit while the disk still held the take";
    EXPECT_FALSE (dialogOpen());
    zorvatest::pumpMessages (100);
    EXPECT_EQ (quits, 1) << "quit twice";

    // Lets the held writing finish and waits for it while the disk object and the scratch folder
    // still exist.
    disk.set (false, true);
    EXPECT_TRUE (take.writing->waitUntilDone());
}

// Does without the QuitWindow fixture because the editor has to die in the middle of the test,
// with the processor and the counter outliving it. A callback run late would then still have a
// valid counter to raise.
TEST (QuitQuestionGone, AnEditorDestroyedWhileAskingCallsNothing)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    int quits = 0;
    {
        auto editor = makeEditor (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->askBeforeQuitting ([&] { ++quits; });
        zorvatest::pumpMessages (30);
        ASSERT_TRUE (editor->isQuitQuestionShowing());
    }
    zorvatest::pumpMessages (50);
    EXPECT_EQ (quits, 0);
    // Goes through every component left on the desktop. The cast gives null for other kinds of
    // window, so only a StudioModal that outlived its editor fails the check.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<StudioModal*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
}
