// Recording from the main window with a real processor recording into a scratch folder:
// the Audio Rec menu and its answers, the file guide, the three record toggles, naming a
// karaoke take after its song, and the saved-take popup's actions.
#include "EditorFixture.h"
#include "SyntheticMouse.h"
#include "SlowDisk.h"
#include "StandaloneWindowFixture.h"
#include "core/linux/Launcher.h"
#include "editor/SavedTakeDialog.h"
#include "karaoke/KaraokeContent.h"
#include "pads/GlobalHotkeys.h"
#include "pads/QuickActions.h"
#include "takes/TakeComp.h"
#include "takes/TakeFixtures.h"
#include "takes/TakeServices.h"
#include "video/VideoMakerWindow.h"
#include "takes/editor/TakeEditor.h"
#include "ui/ConfirmDialog.h"
#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace edtest;

namespace
{
// A click on a confirmation's confirm button, in its bottom right corner.
void clickConfirm (ConfirmDialog& dialog)
{
    // Only a release is sent, 10 pixels in from the right and bottom edges, so the dialog has to
    // act on mouseUp alone.
    dialog.mouseUp (mouseAt (dialog, { dialog.getWidth() - 10, dialog.getHeight() - 10 }));
}

// Runs the message loop for a fixed time. It serves calls that are posted rather than made at
// once, and checks that nothing more happens; where there is a condition to wait for, the tests
// use pumpUntil instead.
void pump (int ms) { zorvatest::pumpMessages (ms); }

// The processor as a device prepares it, recording into a scratch "Recordings" folder
// with as much free space as `room` says; toasts and started programs are noted.
struct Recording
{
    // The overrides and the prepared processor come before the editor, so the window starts with
    // the scratch folder, the noted launches and a running sample rate already in place.
    explicit Recording (bool makeEditor = true)
    {
        SessionRecorder::setRecordingsFolderOverride (recordings);
        // The lambda reads `room` at each call, so a test can shrink the disk later by assigning
        // the field.
        processor.getSessionRecorder().setFreeSpaceFunction ([this] (const juce::File&) { return room; });
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        // The layout is set before prepareToPlay, so the processor is prepared for the same two
        // channels that play() hands it.
        processor.setBusesLayout (layout);
        processor.prepareToPlay (48000.0, 512);
        // Returns true as if the program had started. The arguments are joined with "|", so a
        // launch can be compared as one string, such as "xdg-open|" followed by the folder.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launched.add (argv.joinIntoString ("|")); return true; });
        if (makeEditor)
            watch (editor = edtest::makeEditor (processor));
    }

    // The editor goes first: its hooks write into toasts, shownMenu and menuAnswer, which are
    // declared after it and would otherwise be destroyed before it. The runner and the folder
    // override are static and outlive this object, so they have to be cleared here for the tests
    // that follow.
    ~Recording()
    {
        editor.reset();
        platform::setRunnerForTests ({});
        SessionRecorder::setRecordingsFolderOverride ({});
    }

    // Puts the test's hooks on an editor. They capture this object, so the editor must not outlive
    // it.
    void watch (const std::unique_ptr<CalvaneAudioProcessorEditor>& e)
    {
        e->onToastForTests = [this] (int type, const juce::String& title, const juce::String& body, juce::Component*)
        { toasts.add (juce::String (type) + "|" + title + "|" + body); };
        // Keeps a copy of the menu and the function that takes the chosen id. A test makes its
        // choice by calling menuAnswer with an id; each showing of the menu replaces both.
        e->menuShownForTests = [this] (const juce::PopupMenu& menu, std::function<void (int)> answer)
        {
            shownMenu = menu;
            menuAnswer = std::move (answer);
        };
    }

    // A second of a 220 Hz tone through the processor, as the audio thread would run it.
    void play (double seconds)
    {
        juce::MidiBuffer midi;
        // Whole blocks only, so the length is rounded up: play (1.0) runs 94 blocks, 48128 frames
        // or about 1.003 s, and play (0.5) runs 47 blocks, 24064 frames. Nothing paces the blocks,
        // so they arrive as fast as the processor takes them.
        for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
        {
            // A new buffer for each block, because processBlock writes its output over the input.
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (clock + i) / 48000.0));
            // Counted in samples and never set back, so the sine goes on without a jump from block
            // to block and from one play() to the next.
            clock += 512;
            processor.processBlock (buffer, midi);
        }
    }

    // The menu's lines: "#header" or "id text [e][t]" with e for enabled and t for ticked.
    juce::StringArray menuLines() const
    {
        // Separators are left out, so an index into the result counts headers and items only. The
        // iterator is not asked to go into submenus.
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (shownMenu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                lines.add ("#" + item.text);
            else if (! item.isSeparator)
                lines.add (juce::String (item.itemID) + " " + item.text + " [" + (item.isEnabled ? "e" : "") + (item.isTicked ? "t" : "") + "]");
        }
        return lines;
    }

    // Compares the whole first word, so id 1 does not find the line of id 11, and a header, which
    // begins with "#", matches no id. An id that is not in the menu gives an empty string.
    juce::String lineOf (int id) const
    {
        for (const auto& line : menuLines())
            if (line.upToFirstOccurrenceOf (" ", false, false) == juce::String (id))
                return line;
        return {};
    }

    // These two need a live editor; after editor.reset() they must not be called.
    juce::Component* content() const { return editor->getAppDialog()->getContent(); }
    juce::String dialogTitle() const { return editor->getAppDialog()->getName(); }
    // Lists the direct subfolders, with hidden ones among them, so a take renamed to a name with a
    // leading dot would still be counted.
    juce::Array<juce::File> takes() const { return recordings.findChildFiles (juce::File::findDirectories, false); }

    // Member order matters. The settings, the data home and the scratch folder exist before the
    // processor is built and are destroyed after it.
    FreshSettings settings;
    ScopedDataHome data;
    zorvatest::ScratchFolder scratch;
    // Only a path: the folder is not created here, and some tests depend on its being absent at
    // the start. It is built from `scratch`, so it has to stay below it.
    juce::File recordings = scratch.folder.getChildFile ("Recordings");
    // 2^40 bytes, far above the 200 MB a recording needs to start.
    juce::int64 room = (juce::int64) 1 << 40;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
    juce::StringArray toasts, launched;
    juce::PopupMenu shownMenu;
    std::function<void (int)> menuAnswer;
    // The position of the test tone in samples, not in seconds.
    double clock = 0.0;
};

// A take folder of the given WAV files (each `bytes` long) in the recordings folder.
juce::File makeTake (const juce::File& recordings, const juce::String& name, juce::StringArray files = { "Mix.wav" }, int bytes = 1000)
{
    // The files hold zero bytes and have no WAV header, and no recording.json is written. That is
    // enough for names, sizes, renaming and deleting, but not for anything that has to read audio.
    auto folder = recordings.getChildFile (name);
    folder.createDirectory();
    for (const auto& f : files)
    {
        juce::MemoryBlock data ((size_t) bytes, true);
        folder.getChildFile (f).replaceWithData (data.getData(), data.getSize());
    }
    return folder;
}

// Null when the window shows something else or nothing. A popup that was closed and shown again is
// a new object, so the tests ask again instead of keeping an old pointer.
SavedTakeDialog* savedTakeDialog (Recording& r) { return dynamic_cast<SavedTakeDialog*> (r.content()); }
}

//==============================================================================
TEST (EditorRecording, AudioRecMenuShowsTheStateTheMasksAndNoPillSectionWithoutAPill)
{
    Recording r;
    ASSERT_NE (r.processor.getQuickActions(), nullptr);
    // Asks for the key at each call, because the test changes it further down. A key code of 0
    // means no hot key, and the record line then carries no suffix.
    const auto keyText = [&r]
    {
        const auto key = r.processor.getQuickActions()->getRecordHotkey();
        return key.getKeyCode() != 0 ? "  (" + GlobalHotkeys::describe (key) + ")" : juce::String();
    };
    struct Case
    {
        int mask;
        int tickedId;   // 0: none of the four
    };
    // Ids 11 to 14 stand for the masks 1, 3, 11 and 15. Mask 5 is none of these, so no line may be
    // ticked for it.
    for (auto c : { Case { 1, 11 }, Case { 3, 12 }, Case { 11, 13 }, Case { 15, 14 }, Case { 5, 0 } })
    {
        r.processor.setRecordStems (c.mask);
        r.editor->showRecordingModal();
        const auto lines = r.menuLines();
        // Guards the fixed indices below. The smallest full menu has 11 lines: three headers, the
        // space line, the record line, four track choices and two lines for the recordings.
        ASSERT_GE (lines.size(), 11) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[0], "#Audio Rec");
        EXPECT_TRUE (lines[1].startsWith ("90 ")) << "the free-space line comes first";
        EXPECT_TRUE (lines[1].endsWith ("[]")) << "information only";
        EXPECT_EQ (lines[2], "1 Record" + keyText() + " [e]");
        EXPECT_EQ (lines[3], "#Tracks per take");
        // "[et]" does not end with "[e]", so a tick on a wrong line fails here just as a missing
        // one does.
        for (int id = 11; id <= 14; ++id)
            EXPECT_TRUE (r.lineOf (id).endsWith (id == c.tickedId ? "[et]" : "[e]")) << c.mask << ": " << r.lineOf (id);
        EXPECT_FALSE (lines.contains ("#Floating record button"));
        // Id 31 is the first of the pill's three mode lines, which appear only where there is a
        // pill.
        EXPECT_EQ (r.lineOf (31), juce::String());
        // Counted from the end, so these three hold whatever lines stand between the track choices
        // and them.
        EXPECT_EQ (lines[lines.size() - 3], "#Recordings");
        EXPECT_TRUE (lines[lines.size() - 2].startsWith ("2 Recordings & Preview..."));
        EXPECT_EQ (lines[lines.size() - 1], "3 Open WAV Recordings Folder... [e]");
    }

    // While recording: the record line stops and is ticked, the four choices are locked.
    juce::String error;
    // Mask 15 belongs to id 14, which has to stay ticked while it is disabled.
    r.processor.setRecordStems (15);
    ASSERT_TRUE (r.processor.startRecording (error, r.recordings, -1)) << error;
    r.editor->showRecordingModal();
    EXPECT_EQ (r.lineOf (1), "1 Stop and preview the take" + keyText() + " [et]");
    for (int id = 11; id <= 14; ++id)
        EXPECT_TRUE (r.lineOf (id).endsWith (id == 14 ? "[t]" : "[]")) << r.lineOf (id);
    // Stopped and written out before the menu is shown again, so the next record line is back to
    // "Record" and no writing goes on in the scratch folder.
    r.processor.getSessionRecorder().stop();
    r.processor.getSessionRecorder().waitUntilWritten();

    // The record hot key is named after the record line, and nothing without one.
    const juce::KeyPress key ('r', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    if (r.processor.getQuickActions()->setRecordHotkey (key))   // refused where the display cannot grab it
    {
        r.editor->showRecordingModal();
        EXPECT_EQ (r.lineOf (1), "1 Record  (" + GlobalHotkeys::describe (key) + ") [e]");
    }
    // An empty key clears the hot key. This runs whether or not the key above was accepted, so the
    // last check is the same on every display.
    r.processor.getQuickActions()->setRecordHotkey ({});
    r.editor->showRecordingModal();
    EXPECT_EQ (r.lineOf (1), "1 Record [e]");
}

TEST (EditorRecording, FreeSpaceLineCountsTheMasksDiskUseOnTheNearestExistingFolder)
{
    Recording r;
    // A precondition: with the folder missing, the space has to be measured on a folder above it.
    ASSERT_FALSE (r.recordings.exists());
    juce::File measured;
    juce::int64 free = 3LL << 30;
    // Replaces the function from the Recording constructor and notes which folder the window asks
    // about.
    r.processor.getSessionRecorder().setFreeSpaceFunction ([&] (const juce::File& folder) { measured = folder; return free; });
    // The minutes follow from free bytes / (bytes per frame x 48000). For mask 15, 3 GB is
    // 3221225472 / 1248000 = 2581 s, about 43 min; for mask 1 it is 3221225472 / 288000 = 11185 s,
    // about 3 h; for mask 3, 500 MB is 524288000 / 672000 = 780 s, 13 min. A negative answer
    // counts as 0 MB, and the time shown does not go below 1 min.
    struct Case
    {
        int mask;
        juce::int64 bytes;
        const char* line;
    };
    // 26 bytes a frame at 48 kHz for all four files, 6 for the mix alone.
    for (auto c : { Case { 15, 3LL << 30, "3.0 GB free - about 43 min of recording" },
                    Case { 1, 3LL << 30, "3.0 GB free - about 3 h of recording" },
                    Case { 3, 500LL << 20, "500 MB free - about 13 min of recording" },
                    Case { 15, -1, "0 MB free - about 1 min of recording" },
                    Case { 15, 0, "0 MB free - about 1 min of recording" } })
    {
        r.processor.setRecordStems (c.mask);
        free = c.bytes;
        EXPECT_EQ (r.editor->recordingSpaceLine(), c.line) << c.mask << " " << c.bytes;
    }
    EXPECT_EQ (measured, r.scratch.folder) << "the recordings folder does not exist yet";

    // Each bit of the mask adds its own cost: bit 1 is 6 bytes, bit 2 adds 8, bit 8 adds 8 and bit
    // 4 adds 4, so 6 + 8 + 8 + 4 = 26 for all four.
    EXPECT_EQ (CalvaneAudioProcessorEditor::takeBytesPerFrame (1), 6);
    EXPECT_EQ (CalvaneAudioProcessorEditor::takeBytesPerFrame (3), 14);
    EXPECT_EQ (CalvaneAudioProcessorEditor::takeBytesPerFrame (11), 22);
    EXPECT_EQ (CalvaneAudioProcessorEditor::takeBytesPerFrame (15), 26);
}

TEST (EditorRecording, ChoosingTracksShowsTheGuideUntilItIsHiddenAndTheToastForMixOnly)
{
    Recording r;
    // The choice not to see the guide is a property of the processor's parameter state, not of the
    // window.
    auto& state = r.processor.parameters.state;
    EXPECT_FALSE (state.hasProperty ("recordTracksGuideHidden"));

    r.editor->showRecordingModal();
    // The mix alone gets a toast even though the guide has not been hidden yet; the guide is for
    // takes of several files.
    r.menuAnswer (11);
    EXPECT_EQ (r.processor.getRecordStems(), 1);
    ASSERT_EQ (r.toasts.size(), 1);
    EXPECT_EQ (r.toasts[0], "1|Audio Rec|Each take now records 1 track: Mix.wav");

    r.editor->showRecordingModal();
    r.menuAnswer (14);
    EXPECT_EQ (r.processor.getRecordStems(), 15);
    EXPECT_EQ (r.toasts.size(), 1) << "the guide instead of a toast";
    EXPECT_EQ (r.dialogTitle(), "Recording 4 tracks");
    ASSERT_NE (r.content(), nullptr);
    // Found by its type, since the content gives no accessor for it. With more than one text
    // button the loop would end on the last of them.
    juce::TextButton* optOut = nullptr;
    for (auto* child : r.content()->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            optOut = b;
    ASSERT_NE (optOut, nullptr);
    EXPECT_EQ (optOut->getButtonText(), "Don't show again");
    // The content is sized to its text: it ends 2 pixels below the button, wherever the wrapped
    // text has pushed that.
    EXPECT_EQ (r.content()->getHeight(), optOut->getBottom() + 2);
    // Called directly, with no message loop in between: the property is set and the dialog hidden
    // by the time it returns.
    optOut->onClick();
    EXPECT_TRUE ((bool) state.getProperty ("recordTracksGuideHidden"));
    EXPECT_FALSE (r.editor->getAppDialog()->isVisible());

    // With the guide hidden, each choice answers with a toast. The number is the count of bits in
    // the mask: 3 has two, 11 has three and 15 has four.
    for (auto [id, text] : { std::pair<int, const char*> { 12, "1|Audio Rec|Each take now records 2 tracks" },
                             { 13, "1|Audio Rec|Each take now records 3 tracks" },
                             { 14, "1|Audio Rec|Each take now records 4 tracks" } })
    {
        r.editor->showRecordingModal();
        r.menuAnswer (id);
        // The whole text is compared, so these toasts end with the count and name no files, unlike
        // the one for the mix alone.
        EXPECT_EQ (r.toasts[r.toasts.size() - 1], text);
    }
    EXPECT_EQ (r.processor.getRecordStems(), 15);

    // "Open WAV Recordings Folder..." makes the folder and opens it in the file manager.
    r.editor->showRecordingModal();
    r.menuAnswer (3);
    // Nothing has been recorded in this test, so the folder can only have come from the menu's
    // answer.
    EXPECT_TRUE (r.recordings.isDirectory());
    EXPECT_EQ (r.launched.joinIntoString ("\n"), "xdg-open|" + r.recordings.getFullPathName());

    // A dismissed menu and an answer after the window has gone do nothing.
    r.editor->showRecordingModal();
    // A copy of the answer is kept for calling after the window is destroyed. Id 0 is a dismissed
    // menu. Id 1 would start a recording if the window were still there, which is why the recorder
    // is asked at the end.
    auto late = r.menuAnswer;
    late (0);
    r.editor.reset();
    late (1);
    EXPECT_FALSE (r.processor.getSessionRecorder().isRecording());
}

TEST (EditorRecording, GuideListsTheFilesInOrderWithTheirDiskUse)
{
    const auto& palette = theme::presetFor (theme::current()).palette;
    const auto all = CalvaneAudioProcessorEditor::recordTracksGuideText (15, 48000.0, palette).getText();
    EXPECT_TRUE (all.startsWith ("EACH TAKE IS A FOLDER WITH 4 FILES\n"));
    // indexOf gives -1 for a missing text. Since each position has to be greater than the one
    // before it, a missing file breaks the chain as surely as a wrong order. The mix must be past
    // 0 because the heading comes first.
    const int mix = all.indexOf ("1.  Mix.wav  -  "), processed = all.indexOf ("2.  Vocal (processed).wav"),
              dry = all.indexOf ("3.  Vocal (dry).wav"), backing = all.indexOf ("4.  Backing.wav");
    EXPECT_TRUE (mix > 0 && mix < processed && processed < dry && dry < backing) << all;
    // Here 1 MB is 1048576 bytes: 26 x 48000 x 60 = 74880000 bytes is 71.4 MB a minute, and the
    // mix alone, 6 x 48000 x 60 = 17280000, is 16.5 MB. Both are shown without the fraction.
    EXPECT_TRUE (all.contains ("about 71 MB per minute instead of 16 MB.")) << all;

    const auto two = CalvaneAudioProcessorEditor::recordTracksGuideText (3, 44100.0, palette).getText();
    EXPECT_TRUE (two.startsWith ("EACH TAKE IS A FOLDER WITH 2 FILES"));
    // The sample rate counts too: at 44.1 kHz, 14 x 44100 x 60 bytes is 35.3 MB and 6 x 44100 x 60
    // is 15.1 MB.
    EXPECT_TRUE (two.contains ("about 35 MB per minute instead of 15 MB.")) << two;
    EXPECT_FALSE (two.contains ("Backing.wav") || two.contains ("Vocal (dry).wav"));
}

//==============================================================================
TEST (EditorRecording, MainWindowToggleRecordsATakeAndShowsItsPopup)
{
    Recording r;
    r.processor.setRecordStems (3);
    r.editor->toggleSessionRecording();
    ASSERT_TRUE (r.processor.getSessionRecorder().isRecording()) << r.toasts.joinIntoString ("\n");
    r.play (1.0);
    r.editor->toggleSessionRecording();
    EXPECT_FALSE (r.processor.getSessionRecorder().isRecording());

    // Read after the stop: the last take is the one just ended, with its folder and length.
    const auto take = r.processor.getSessionRecorder().getLastTake();
    ASSERT_TRUE (take.folder.isDirectory());
    // The subtitle checked below counts the files, which it can only do once the take is on the
    // disk.
    r.processor.getSessionRecorder().waitUntilWritten();
    EXPECT_EQ (r.dialogTitle(), "Saved 00:01");
    auto* dialog = savedTakeDialog (r);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getFolder(), take.folder);
    // A row's id names its action and not its place: 2 is listening, 1 the video and 3 the folder.
    // The order of the rows depends on where the take was started.
    EXPECT_EQ (dialog->getRows()[0].id, 2) << "a main-window take offers listening first";
    EXPECT_TRUE (r.editor->savedTakeSubtitle (take.folder).startsWith ("2 files, ")) << r.editor->savedTakeSubtitle (take.folder);
    // An empty File stands for no remembered take.
    EXPECT_EQ (r.editor->getLastTakeFolder(), juce::File()) << "only pill and karaoke takes are remembered";

    // A refused start says why in a toast and records nothing.
    r.room = 10LL << 20;
    // The free space is now 10 MB. The recorder sees it at this start because its function reads
    // `room` anew.
    r.editor->toggleSessionRecording();
    EXPECT_FALSE (r.processor.getSessionRecorder().isRecording());
    ASSERT_FALSE (r.toasts.isEmpty());
    EXPECT_EQ (r.toasts[r.toasts.size() - 1], "3|Can't start recording|Not enough free disk space to record (need at least 200 MB).");
    // Still the first take alone: the refused start left no folder behind.
    EXPECT_EQ (r.takes().size(), 1);
}

namespace
{
// Counts its ticks: the message thread's timers while the disk is slow.
struct Ticks : juce::Timer
{
    // Timer callbacks come from the message loop, so a rising count shows that the message thread
    // is not blocked. Both the count and the tests that read it are on that thread, so it needs no
    // lock.
    void timerCallback() override { ++count; }
    int count = 0;
};
} // namespace

TEST (EditorRecording, StopOnASlowDiskShowsThePopupAtOnceAndWhatReadsTheTakeWaitsForIt)
{
    // Declared before the Recording, so the disk outlives the recorder that calls its sync
    // function. The release below is declared after the Recording and so goes first, also when an
    // assertion leaves the test early.
    SlowDisk disk;
    Recording r;
    const ReleaseAtEnd release { disk };
    r.processor.getSessionRecorder().setSyncFunction (disk.function());
    r.processor.setRecordStems (3);
    r.editor->toggleSessionRecording();
    ASSERT_TRUE (r.processor.getSessionRecorder().isRecording()) << r.toasts.joinIntoString ("\n");
    r.play (1.0);
    // set (true, false) holds every sync from here on and set (true, true) lets them go. Holding
    // starts only after the second of audio, so the start of the take is already through and just
    // its end is held up.
    disk.set (true, false);

    r.editor->toggleSessionRecording();
    // The popup is there as soon as Stop returns, and says the take is still being written.
    EXPECT_FALSE (r.processor.getSessionRecorder().isRecording());
    EXPECT_EQ (r.dialogTitle(), "Saved 00:01");
    auto* dialog = savedTakeDialog (r);
    ASSERT_NE (dialog, nullptr);
    // A copy, yet its isWritten() turns true later in this test without asking the recorder again:
    // the copy follows the state of the take as it is written.
    const auto take = r.processor.getSessionRecorder().getLastTake();
    EXPECT_FALSE (take.isWritten());
    EXPECT_EQ (r.editor->getAppDialog()->getSubtitle(), "Saved, still writing to the disk...");

    // The window goes on: its timers run while the disk holds the take.
    Ticks ticks;
    // Five ticks at 5 ms need the message loop to go round several times while the take is still
    // held, which a blocking wait inside Stop would prevent.
    ticks.startTimer (5);
    EXPECT_TRUE (pumpUntil ([&] { return ticks.count >= 5; }));
    EXPECT_FALSE (take.isWritten());

    // "See the take" closes the popup as always; the browser waits for the take, with a toast.
    r.toasts.clear();
    // The first row of a main-window take is the one for listening. Its action is posted, so the
    // toast is looked for only after the pump.
    dialog->mouseUp (mouseAt (*dialog, dialog->getRows()[0].bounds.getCentre()));
    pump (50);
    EXPECT_EQ (r.toasts.joinIntoString ("\n"), "0|Still writing the take to the disk|It opens as soon as it is saved.");
    EXPECT_EQ (dynamic_cast<RecordingsBrowser*> (r.content()), nullptr);
    EXPECT_FALSE (take.isWritten());
    // While the disk holds the take, its recording.json must not claim to be finished; anything
    // that reads the folder now can tell that the take is incomplete.
    EXPECT_FALSE ((bool) juce::JSON::parse (take.folder.getChildFile ("recording.json").loadFileAsString())["finished"]);

    // Once the disk lets go the take is finished and the browser opens on it.
    disk.set (true, true);
    // No second click is made: the request from the popup is kept and carried out by itself once
    // the take is written.
    ASSERT_TRUE (pumpUntil ([&] { return dynamic_cast<RecordingsBrowser*> (r.content()) != nullptr; }, 60000));
    EXPECT_TRUE (take.isWritten());
    EXPECT_TRUE ((bool) juce::JSON::parse (take.folder.getChildFile ("recording.json").loadFileAsString())["finished"]);
    EXPECT_EQ (r.dialogTitle(), "Recordings");
    ticks.stopTimer();
}

TEST (EditorRecording, RecordOnASlowDiskStartsAtOnceKeepsTheAudioAndTheWindowGoesOn)
{
    SlowDisk disk;
    Recording r;
    const ReleaseAtEnd release { disk };
    r.processor.getSessionRecorder().setSyncFunction (disk.function());
    r.processor.setRecordStems (3);
    // The disk holds every sync from before the click, the take's first ones too.
    disk.set (true, false);
    // With every sync held already, a start that waited for the disk would not return from this
    // call.
    r.editor->toggleSessionRecording();
    ASSERT_TRUE (r.processor.getSessionRecorder().isRecording()) << r.toasts.joinIntoString ("\n");
    // Taken while the recording runs, because the check for a missing recording.json below needs
    // the folder before there is a last take.
    const auto folder = r.processor.getSessionRecorder().getCurrentTakeFolder();

    // The window goes on: its timers run while the take's first recording.json waits on
    // the disk, and the audio from the click on is kept.
    Ticks ticks;
    ticks.startTimer (5);
    EXPECT_TRUE (pumpUntil ([&] { return ticks.count >= 5; }));
    // A whole second of audio arrives at once while the disk takes nothing, so it has to be kept
    // in memory without a sample being dropped.
    r.play (1.0);
    // Shows that the disk really was holding the start. Without this the test could pass on a disk
    // that was never slow.
    EXPECT_FALSE (folder.getChildFile ("recording.json").existsAsFile()) << "the disk did not hold the take's start";
    EXPECT_EQ (r.processor.getSessionRecorder().getDroppedSamples(), 0);
    ticks.stopTimer();

    disk.set (true, true);
    r.editor->toggleSessionRecording();
    const auto take = r.processor.getSessionRecorder().getLastTake();
    ASSERT_TRUE (pumpUntil ([&] { return take.isWritten(); }, 60000));
    const auto info = juce::JSON::parse (take.folder.getChildFile ("recording.json").loadFileAsString());
    EXPECT_TRUE ((bool) info["finished"]);
    EXPECT_EQ ((int) info["droppedSamples"], 0);
    EXPECT_GE ((double) info["seconds"], 1.0);
    // The file has to be as long as the json says: 94 blocks give 48128 frames, and 48128 / 48000
    // s times 48000 has to be rounded, because the seconds are stored as a floating-point number.
    EXPECT_EQ (taketest::readWav (take.mix)[0].size(), (size_t) std::llround ((double) info["seconds"] * 48000.0));
}

TEST (EditorRecording, ThePopupOfATakeStillBeingWrittenGivesItsFilesOnceItIsOnTheDisk)
{
    SlowDisk disk;
    Recording r;
    const ReleaseAtEnd release { disk };
    r.processor.getSessionRecorder().setSyncFunction (disk.function());
    r.processor.setRecordStems (3);
    r.editor->toggleSessionRecording();
    ASSERT_TRUE (r.processor.getSessionRecorder().isRecording());
    r.play (0.5);
    disk.set (true, false);
    r.editor->toggleSessionRecording();
    ASSERT_NE (savedTakeDialog (r), nullptr);
    EXPECT_EQ (r.editor->getAppDialog()->getSubtitle(), "Saved, still writing to the disk...");
    disk.set (true, true);
    const auto take = r.processor.getSessionRecorder().getLastTake();
    // The popup is not shown again: its subtitle changes by itself when the take is written. "2
    // files" follows from mask 3.
    ASSERT_TRUE (pumpUntil ([&] { return r.editor->getAppDialog()->getSubtitle().startsWith ("2 files, "); }, 60000))
        << r.editor->getAppDialog()->getSubtitle();
    EXPECT_TRUE (take.isWritten());
    EXPECT_EQ (savedTakeDialog (r)->getFolder(), take.folder);
}

TEST (EditorRecording, FloatingToggleRecordsAndPutsThePillIntoItsSavedView)
{
    StandaloneFixture f;
    auto* editor = f.window->editor();
    ASSERT_NE (editor, nullptr);
    auto* pill = editor->getFloatingRecorder();
    ASSERT_NE (pill, nullptr) << "the application has a floating pill";
    zorvatest::ScratchFolder scratch;
    const auto recordings = scratch.folder.getChildFile ("Recordings");
    SessionRecorder::setRecordingsFolderOverride (recordings);
    auto& processor = f.window->processor();
    // Where a real sound card has already prepared the processor, its own rate is kept.
    if (processor.getSampleRate() <= 0.0)
        processor.prepareToPlay (48000.0, 512);   // no sound card: prepared as a device would
    processor.getSessionRecorder().setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });

    // The menu of the application has the pill's section, its mode ticked.
    juce::PopupMenu shown;
    std::function<void (int)> answer;
    editor->menuShownForTests = [&] (const juce::PopupMenu& menu, std::function<void (int)> a) { shown = menu; answer = std::move (a); };
    FloatingRecorder::setMode (processor, (FloatingRecorder::Mode) 1);
    pill->hiddenByUser = true;
    editor->showRecordingModal();
    juce::StringArray pillLines;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
        if (it.getItem().itemID >= 31 && it.getItem().itemID <= 33)
            pillLines.add (juce::String (it.getItem().itemID) + (it.getItem().isTicked ? "t" : ""));
    EXPECT_EQ (pillLines.joinIntoString (" "), "31 32t 33");
    answer (33);
    EXPECT_EQ ((int) FloatingRecorder::modeOf (processor), 2);
    EXPECT_FALSE (pill->hiddenByUser);

    // Taken before the take is made, so the check for at least 5 seconds of saved view holds
    // however slowly the steps between run.
    const double before = juce::Time::getMillisecondCounterHiRes();
    editor->toggleRecordingFromFloating();
    ASSERT_TRUE (processor.getSessionRecorder().isRecording());
    editor->toggleRecordingFromFloating();
    const auto take = processor.getSessionRecorder().getLastTake();
    ASSERT_TRUE (take.folder.isDirectory());
    EXPECT_EQ (pill->view, 2);
    // Equal to the last bit, because the pill is handed the take's own length and does not measure
    // it again.
    EXPECT_DOUBLE_EQ (pill->seconds, take.seconds);
    EXPECT_GE (pill->savedUntilMs, before + 5000.0);
    EXPECT_EQ (editor->getLastTakeFolder(), juce::File()) << "the karaoke window is not showing";
    EXPECT_FALSE (editor->getAppDialog()->isVisible()) << "no popup for a pill take";
    SessionRecorder::setRecordingsFolderOverride ({});
}

TEST (EditorRecording, KaraokeTakesAreNamedAfterTheSongSafely)
{
    Recording r;
    r.editor->toggleKaraokeWindow();
    auto* karaoke = r.editor->getKaraokeWindow();
    ASSERT_NE (karaoke, nullptr);
    ASSERT_NE (karaoke->content, nullptr);
    r.recordings.createDirectory();

    // Nine times ten characters is 90. The first 80 end in a space, so after trimming the expected
    // name has 79.
    const juce::String long90 = juce::String::repeatedString ("abcdefghi ", 9);
    struct Case
    {
        juce::String title;
        bool ad;
        juce::String expected;   // empty: the recorder's name stays
    };
    // The cases share one recordings folder and build on each other: the second "My Song" meets
    // the folder of the first and becomes "My Song(2)". An ad, an empty title or one of only dots
    // and spaces keeps the recorder's name. Dots at the ends go, so no folder becomes hidden, and
    // slashes, colons, question marks and control characters are dropped, so "AC/DC: Back?" gives
    // "ACDC Back".
    const Case cases[] = {
        { "  My Song  ", false, "My Song" },
        { "My Song", false, "My Song(2)" },
        { "My Song", true, "" },
        { "", false, "" },
        { "..", false, "" },
        { ".", false, "" },
        { " . . ", false, "" },
        { ".hidden song...", false, "hidden song" },
        { "AC/DC: Back?", false, "ACDC Back" },
        { juce::String ("Tab\tand") + juce::String::charToString (0x7f) + "bell", false, "Taband" + juce::String ("bell") },
        { long90, false, long90.substring (0, 80).trim() },
    };
    // Gives each case its own folder name, and at the end is the number of folders there should
    // be.
    int n = 0;
    for (const auto& c : cases)
    {
        const auto folder = makeTake (r.recordings, "Take 2024-01-01 10-00-" + juce::String (n++).paddedLeft ('0', 2));
        karaoke->content->pageTitle = c.title;
        karaoke->content->pageAd = c.ad;
        const auto named = r.editor->nameTakeAfterSong (folder);
        const auto expected = c.expected.isEmpty() ? folder : r.recordings.getChildFile (c.expected);
        EXPECT_EQ (named, expected) << "\"" << c.title << "\"";
        EXPECT_TRUE (named.isDirectory()) << c.title;
        EXPECT_TRUE (named.getChildFile ("Mix.wav").existsAsFile());
    }
    // One folder for each case. A rename that replaced or merged into another take would leave
    // fewer.
    EXPECT_EQ (r.takes().size(), n) << "nothing lost, nothing hidden";
    for (const auto& take : r.takes())
        EXPECT_FALSE (take.getFileName().startsWith (".")) << take.getFileName();

    // A folder that is gone stays as it was.
    const auto gone = r.recordings.getChildFile ("Take gone");
    karaoke->content->pageTitle = "Some Song";
    // When the rename cannot be done, the path comes back unchanged and not empty, so a caller can
    // go on using the result.
    EXPECT_EQ (r.editor->nameTakeAfterSong (gone), gone);

    // The karaoke toggle records, names the take, remembers it and shows the karaoke popup.
    karaoke->content->pageTitle = "Karaoke Night";
    karaoke->content->pageAd = false;
    r.editor->toggleRecordingFromKaraoke();
    ASSERT_TRUE (r.processor.getSessionRecorder().isRecording());
    r.play (0.5);
    r.editor->toggleRecordingFromKaraoke();
    const auto expected = r.recordings.getChildFile ("Karaoke Night");
    // Looked for straight after the toggle, with no pumping: the folder has its new name by the
    // time the call returns.
    EXPECT_TRUE (expected.getChildFile ("Mix.wav").existsAsFile());
    EXPECT_EQ (r.editor->getLastTakeFolder(), expected);
    auto* dialog = savedTakeDialog (r);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getFolder(), expected);
    EXPECT_EQ (dialog->getRows()[0].id, 1) << "a karaoke take offers the video first";
    EXPECT_EQ (dialog->getRows()[2].id, 3);
}

//==============================================================================
TEST (EditorRecording, PopupRenameFollowsTheLastTakeAndRowActionsOpenWhatTheyName)
{
    Recording r;
    r.recordings.createDirectory();
    // The text file is there to be ignored: the subtitle counts the two WAV files and their 2 x
    // 2048 = 4096 bytes.
    auto take = makeTake (r.recordings, "Take A", { "Mix.wav", "Backing.wav", "notes.txt" }, 2048);
    r.editor->setLastTakeFolderForTests (take);
    // 65.4 s is shown as 01:05, without the fraction. The last argument is false for a take that
    // did not come from the karaoke window.
    r.editor->showSavedTakePopup (take, 65.4, false);
    EXPECT_EQ (r.dialogTitle(), "Saved 01:05");
    EXPECT_EQ (r.editor->savedTakeSubtitle (take), "2 files, " + juce::File::descriptionOfSizeInBytes (4096));

    auto* dialog = savedTakeDialog (r);
    ASSERT_NE (dialog, nullptr);
    dialog->getNameEditor().setText ("Best take", true);
    // "See the take" renames first, then opens the browser on the renamed folder.
    dialog->mouseUp (mouseAt (*dialog, dialog->getRows()[0].bounds.getCentre()));
    const auto renamed = r.recordings.getChildFile ("Best take");
    EXPECT_TRUE (renamed.isDirectory());
    EXPECT_FALSE (take.exists());
    EXPECT_EQ (r.editor->getLastTakeFolder(), renamed);
    EXPECT_FALSE (r.editor->getAppDialog()->isVisible()) << "the popup closes at once";
    // Renaming and closing happen within the click, but the browser is opened by a posted call, so
    // it is there only after the message loop has run.
    pump (50);
    auto* browser = dynamic_cast<RecordingsBrowser*> (r.content());
    ASSERT_NE (browser, nullptr);
    ASSERT_NE (browser->selectedEntry(), nullptr);
    EXPECT_EQ (browser->selectedEntry()->folder, renamed);
    EXPECT_EQ (r.dialogTitle(), "Recordings");

    // "Make a video from this take": the video maker for the take, beside the main window.
    r.editor->showSavedTakePopup (renamed, 65.4, false);
    // The last request is shared by the whole test program, so the count is compared with its
    // value before the click and not with a fixed number.
    const int videos = VideoMakerWindow::lastRequest().count;
    dialog = savedTakeDialog (r);
    dialog->mouseUp (mouseAt (*dialog, dialog->getRows()[1].bounds.getCentre()));
    pump (50);
    EXPECT_EQ (VideoMakerWindow::lastRequest().count, videos + 1);
    EXPECT_EQ (VideoMakerWindow::lastRequest().takeFolder, renamed);
    EXPECT_EQ (VideoMakerWindow::lastRequest().caller.getComponent(), r.editor.get());
    EXPECT_FALSE (VideoMakerWindow::lastRequest().hideCaller);
    // Its edit request opens the take editor.
    VideoMakerWindow::lastRequest().editTake (renamed);
    // The video maker's way back is a function in the request. Calling it opens the editor at
    // once, without a pump.
    EXPECT_EQ (r.dialogTitle(), "Edit & export");

    // "Open the folder" shows it in the file manager.
    r.editor->showSavedTakePopup (renamed, 65.4, false);
    dialog = savedTakeDialog (r);
    // Cleared so that the first entry is the launch made by this click.
    r.launched.clear();
    dialog->mouseUp (mouseAt (*dialog, dialog->getRows()[2].bounds.getCentre()));
    pump (50);
    ASSERT_FALSE (r.launched.isEmpty());
    // The file manager may be given a file address, where a space is written as %20, or a plain
    // path; either is accepted.
    EXPECT_TRUE (r.launched[0].contains (renamed.getFileName().replace (" ", "%20")) || r.launched[0].contains (renamed.getFullPathName()))
        << r.launched[0];

    // A rename the popup did not start from the last take leaves the last take alone.
    const auto other = makeTake (r.recordings, "Take B");
    // The last take is still "Best take" here. Renaming a different folder through the popup must
    // not move it, so the window has to compare the folders before following a rename.
    r.editor->showSavedTakePopup (other, 3.0, false);
    dialog = savedTakeDialog (r);
    dialog->getNameEditor().setText ("Take C", true);
    EXPECT_TRUE (dialog->saveName());
    EXPECT_EQ (r.editor->getLastTakeFolder(), renamed);
}

TEST (EditorRecording, DeletingAsksFirstKeepItBringsThePopupBackAndConfirmingDeletes)
{
    Recording r;
    r.recordings.createDirectory();
    const auto take = makeTake (r.recordings, "Take D", { "Mix.wav" }, 4096);
    r.editor->setLastTakeFolderForTests (take);
    r.editor->showSavedTakePopup (take, 12.0, false);
    auto* dialog = savedTakeDialog (r);
    ASSERT_NE (dialog, nullptr);

    for (int way = 0; way < 2; ++way)   // "Keep it", then Escape
    {
        dialog->mouseUp (mouseAt (*dialog, dialog->getDeleteBounds().getCentre()));
        pump (50);
        auto* question = dynamic_cast<ConfirmDialog*> (r.content());
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (r.dialogTitle(), "Delete this recording?");
        // False means the key was not taken, so Return falls through and the question stays.
        EXPECT_FALSE (question->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "Return does not delete";
        // The first round sends Escape to the question itself and the second dismisses the overlay
        // around it. Both ways out have to keep the take and bring the popup back.
        if (way == 0)
            EXPECT_TRUE (question->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            r.editor->getAppDialog()->dismiss();
        pump (50);
        EXPECT_TRUE (take.isDirectory());
        // Asked for again, because the popup gave way to the question and the earlier pointer must
        // not be used. The title shows that the length came back with it.
        dialog = savedTakeDialog (r);
        ASSERT_NE (dialog, nullptr) << "the popup is back";
        EXPECT_EQ (r.dialogTitle(), "Saved 00:12");
    }

    // Confirming unloads a preview of the take, deletes it and forgets it as the last take.
    r.processor.getTakePlayer().loadedPath = take.getChildFile ("Mix.wav").getFullPathName();
    dialog->mouseUp (mouseAt (*dialog, dialog->getDeleteBounds().getCentre()));
    pump (50);
    auto* question = dynamic_cast<ConfirmDialog*> (r.content());
    ASSERT_NE (question, nullptr);
    // Everything below is checked without a pump: the preview is unloaded, the folder removed and
    // the last take forgotten within the click.
    clickConfirm (*question);
    EXPECT_FALSE (take.exists());
    EXPECT_TRUE (r.processor.getTakePlayer().loadedPath.isEmpty());
    EXPECT_EQ (r.editor->getLastTakeFolder(), juce::File());
    EXPECT_EQ (r.toasts[r.toasts.size() - 1], "1|Deleted|Take D");
    // Files are looked for as well as folders, so a take that was merely moved to another name in
    // here would show up.
    EXPECT_EQ (r.recordings.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0) << "nothing left aside";
}

TEST (EditorRecording, CallbacksAfterTheWindowHasGoneDoNothing)
{
    Recording r;
    r.recordings.createDirectory();
    const auto take = makeTake (r.recordings, "Take E");
    r.editor->showSavedTakePopup (take, 5.0, false);
    auto* dialog = savedTakeDialog (r);
    ASSERT_NE (dialog, nullptr);
    // Copies, because the dialog and its own functions are destroyed with the window below.
    auto remove = dialog->onDelete;
    auto act = dialog->onAction;
    auto renamed = dialog->onRenamed;
    remove (take);   // posts the question
    act (2, take);   // closes and posts the browser
    // The window goes while the question and the browser posted above are still waiting in the
    // message queue, so the pump delivers them to a window that no longer exists.
    r.editor.reset();
    pump (100);
    // The same functions called directly once the window is gone. Action 3 would start the file
    // manager and the delete would ask its question, so an untouched take and an empty launch list
    // show that neither ran.
    renamed (take, r.recordings.getChildFile ("X"));
    act (3, take);
    remove (take);
    pump (100);
    EXPECT_TRUE (take.isDirectory());
    EXPECT_TRUE (r.launched.isEmpty());
}

TEST (EditorRecording, AnArmedPunchInIsUsedOnceAndAFailureStillShowsThePopup)
{
    Recording r;
    r.recordings.createDirectory();
    const auto take = makeTake (r.recordings, "Take F");
    // The target is the take to change and the stretch in seconds. Its folder does not exist, so
    // putting the phrase in has to fail.
    takecomp::armPunch ({ r.recordings.getChildFile ("Take gone"), 1.0, 2.0 });
    r.editor->showSavedTakePopup (take, 5.0, false);
    takecomp::PunchTarget left;
    // takeArmedPunch hands out the armed target and clears it, so false means the popup call has
    // already used it up. Otherwise the next take would go into the same place again.
    EXPECT_FALSE (takecomp::takeArmedPunch (left)) << "disarmed at once";
    // The popup is waited for, since it comes only after the attempt has failed.
    EXPECT_TRUE (pumpUntil ([&] { return savedTakeDialog (r) != nullptr; }));
    ASSERT_FALSE (r.toasts.isEmpty());
    EXPECT_TRUE (r.toasts[0].startsWith ("3|Can't put the phrase in|")) << r.toasts[0];
}

TEST (EditorRecording, AnArmedPunchInGoesIntoItsTakeAndOpensTheEditorInsteadOfThePopup)
{
    Recording r;
    constexpr double rate = 48000.0;
    // Both takes are cut from the same 12 seconds of music, which is what lets the phrase be
    // placed by matching its backing. A take must therefore end within them: start plus seconds
    // may be at most 12.
    const auto backing = taketest::song (12.0, rate);
    // A take of the song from `start` seconds: its backing and a sung tone.
    const auto take = [&] (const char* name, double start, double seconds, double hz)
    {
        const auto folder = r.recordings.getChildFile (name);
        // Seconds become frames at 48 kHz: the phrase begins at 5 x 48000 = 240000 and is 4 x
        // 48000 = 192000 frames long.
        const auto first = (long long) std::llround (start * rate), frames = (long long) std::llround (seconds * rate);
        EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Backing.wav"), rate, 2, frames,
                                         [&] (int, long long i) { return backing[(size_t) (first + i)]; }));
        EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Vocal (dry).wav"), rate, 1, frames,
                                         [=] (int, long long i) { return (float) (0.3 * std::sin (taketest::twoPi * hz * (double) i / rate)); }));
        // Marks the take as finished and gives the dry vocal no lead, so the voice and the backing
        // start on the same frame.
        taketest::writeText (folder.getChildFile ("recording.json"), R"({"format": 1, "finished": true, "end": {"latency": {"dryLeadSamples": 0}}})");
        return folder;
    };
    const auto earlier = take ("Take A", 0.0, 10.0, 440.0);
    const auto phrase = take ("Take P", 5.0, 4.0, 550.0);
    // Armed before the popup is asked for, as a singer would do before recording. The phrase
    // covers seconds 5 to 9 of the song, so the stretch from 6.0 to 7.5 lies inside it, at 1.0 to
    // 2.5 s of its own files.
    takecomp::armPunch ({ earlier, 6.0, 7.5 });
    r.editor->showSavedTakePopup (phrase, 4.0, false);
    ASSERT_TRUE (pumpUntil ([&] { return r.dialogTitle() == "Edit & export"; }, 60000)) << r.toasts.joinIntoString ("\n");
    auto* editor = dynamic_cast<TakeEditor*> (r.content());
    ASSERT_NE (editor, nullptr);
    // The editor opens on the take that received the phrase, not on the one just sung.
    EXPECT_EQ (editor->stems.folder, earlier);
    ASSERT_EQ (r.toasts.size(), 1);
    EXPECT_TRUE (r.toasts[0].startsWith ("1|Phrase sung again put in|\"Take A\" now has the new phrase (music matched ")) << r.toasts[0];
    // Loaded again from the folder, so this shows that the change was saved and is not only held
    // by the open editor.
    EXPECT_EQ (TakeEdit::load (earlier).comps.size(), (size_t) 1);
    takecomp::PunchTarget left;
    EXPECT_FALSE (takecomp::takeArmedPunch (left));
}

TEST (EditorRecording, VideoMakerTakesTheNewestTakeOrSaysThereIsNone)
{
    Recording r;
    // An empty folder asks for the newest take. The recordings folder does not exist yet, which
    // must lead to the same toast as an empty one.
    r.editor->openVideoMaker ({}, nullptr);
    ASSERT_FALSE (r.toasts.isEmpty());
    EXPECT_EQ (r.toasts[0], "0|No takes yet|Press Audio Rec, sing, then make a video from the take");

    r.recordings.createDirectory();
    const auto take = makeTake (r.recordings, "Take G");
    // Counted from here, as other tests in the same run may have made requests.
    const int before = VideoMakerWindow::lastRequest().count;
    r.editor->openVideoMaker ({}, r.editor.get());
    EXPECT_EQ (VideoMakerWindow::lastRequest().count, before + 1);
    EXPECT_EQ (VideoMakerWindow::lastRequest().takeFolder, take);
}

// The recordings browser in the main window: its "Make a video" opens the video maker for
// the selected take (the main window opens that door for the takes library), and the
// browser hides while the video maker is open.
TEST (EditorRecording, TheBrowsersMakeAVideoOpensTheVideoMakerForItsTake)
{
    Recording r;
    r.recordings.createDirectory();
    const auto take = makeTake (r.recordings, "Take H");
    // Opened directly, so the browser is there at once; only the popup's way to it goes through a
    // posted call.
    r.editor->showRecordingsBrowser (take, false);
    auto* browser = dynamic_cast<RecordingsBrowser*> (r.content());
    ASSERT_NE (browser, nullptr);
    ASSERT_NE (browser->selectedEntry(), nullptr);
    EXPECT_EQ (browser->selectedEntry()->folder, take);
    browser->createComponentSnapshot (browser->getLocalBounds());   // lays out its buttons
    ASSERT_FALSE (browser->videoButton.isEmpty());

    // A reference to the shared request, so the checks after the click read what the click wrote.
    auto& request = VideoMakerWindow::lastRequest();
    // The request is what counts here; the window itself is tested with the video maker.
    request.recordOnly = true;
    // Clears the flag when the test ends, also after a failed assertion; left set, it would carry
    // over into later tests.
    const struct Restore
    {
        ~Restore() { VideoMakerWindow::lastRequest().recordOnly = false; }
    } restore;
    const int before = request.count;
    // The browser acts on the press, while the popup's rows act on the release.
    browser->mouseDown (mouseAt (*browser, browser->videoButton.getCentre()));
    EXPECT_EQ (request.count, before + 1);
    EXPECT_EQ (request.takeFolder, take);
    // The caller is the browser and it is to be hidden, whereas from the saved-take popup the
    // caller is the main window, which stays visible.
    EXPECT_EQ (request.caller.getComponent(), browser);
    EXPECT_TRUE (request.hideCaller);
}
