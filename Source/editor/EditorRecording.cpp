// The main window's side of recording takes: the Audio Rec menu with the file guide, the
// three record toggles (the main window, the floating pill, the karaoke window), naming a
// karaoke take after its song, and the openers of the recordings, the take editor and
// the video maker. Message thread only; failures end in a toast.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "core/compat/FontOptions.h"
#include "core/linux/Launcher.h"
#include "karaoke/KaraokeContent.h"
#include "pads/GlobalHotkeys.h"
#include "pads/QuickActions.h"
#include "ui/TextPanel.h"
#include "takes/RecordingPanel.h"
#include "takes/TakeServices.h"
#include "video/VideoMakerWindow.h"
#include "takes/editor/TakeEditor.h"
#include "ui/StudioToast.h"
#include "core/Paths.h"
#include <cmath>
#include <optional>

namespace
{
using Self = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;

// The number of files a take of the mask holds.
int filesOf (int mask) { return 1 + ((mask & 2) != 0 ? 1 : 0) + ((mask & 4) != 0 ? 1 : 0) + (mask >= 8 ? 1 : 0); }

// A sample rate to count with: the processor's, or 48 kHz before a device has run.
double countingRate (double rate) { return rate > 0.0 ? rate : 48000.0; }

// The file guide: the text, then a "Don't show again" button at its right under it. Its
// height follows the text's.
class GuideWithOptOut : public juce::Component
{
public:
    GuideWithOptOut (const juce::AttributedString& guide, std::function<void()> optOut) : text (guide)
    {
        button.setButtonText (TRANS ("Don't show again"));
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = [this, optOut]
        {
            // The action closes the dialog, which deletes this guide: it runs from a copy.
            if (auto run = optOut)
                run();
        };
        addAndMakeVisible (text);
        addAndMakeVisible (button);
        // The width of 400 is what the text wraps to; the height of 1 is a placeholder. When the
        // text panel takes its real height, childBoundsChanged lays the guide out again.
        text.setSize (400, 1);
        setSize (400, 1);
    }

    ~GuideWithOptOut() override = default;

    // Lays out from the top down and then fits the guide's own height to the result, so a caller
    // sets the width and the height comes from here. The text keeps its present height; just its
    // width is imposed.
    void resized() override
    {
        text.setBounds (0, 0, getWidth(), text.getHeight());
        // The button is as wide as its translated label needs plus 28 pixels of room, but never
        // wider than the guide, so a long translation cannot push its left edge below zero.
        const int w = juce::jmin (getLookAndFeel().getTextButtonWidthToFitText (button, 32) + 28, getWidth());
        button.setBounds (getWidth() - w, text.getBottom() + 14, w, 32);
        // setSize calls resized again, and this check ends that recursion. With a text 200 high
        // the button spans 214 to 246 and the guide becomes 248 high; the second pass computes 248
        // again and stops.
        if (getHeight() != button.getBottom() + 2)
            setSize (getWidth(), button.getBottom() + 2);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        // Moves of the button are ignored because resized makes them itself. The text may report a
        // change from inside resized too, when its width is set, but setting the same bounds again
        // reports nothing, so the layout settles.
        if (child == &text)
            resized();
    }

    TextPanel text;
    juce::TextButton button;
};
}

//==============================================================================
int CalvaneAudioProcessorEditor::takeBytesPerFrame (int mask)
{
    // Bytes one sample frame takes on the disk, summed over the files of the mask. The mix always
    // counts 6; bit 2 adds the processed vocal, bit 4 the dry vocal (one 32-bit float, so 4), and
    // 8 or more the backing. Mask 11 gives 6 + 8 + 8 = 22, mask 15 gives 26.
    return 6 + ((mask & 2) != 0 ? 8 : 0) + ((mask & 4) != 0 ? 4 : 0) + (mask >= 8 ? 8 : 0);
}

juce::String CalvaneAudioProcessorEditor::recordingSpaceLine() const
{
    // The recordings folder may not exist yet: the recorder measures the nearest folder
    // that does, as it does before a take.
    const auto free = audioProcessor.getSessionRecorder().freeBytesFor (SessionRecorder::getDefaultRecordingsFolder());
    // Never zero, since a frame has at least 6 bytes and countingRate replaces a missing rate, so
    // the division below is sound. Mix only at 48 kHz is 288000 bytes a second, so 1000000000 free
    // bytes last about 3472 seconds, or 58 minutes.
    const double perSecond = takeBytesPerFrame (audioProcessor.getRecordStems()) * countingRate (audioProcessor.getSampleRate());
    return TRANS ("%size% free - about %time% of recording")
        .replace ("%size%", RecordingPanel::formatBytes (free))
        .replace ("%time%", RecordingPanel::formatTimeLeft ((double) free / perSecond));
}

void CalvaneAudioProcessorEditor::showRecordingModal()
{
    // Read once, for the texts and marks of this menu. The click on item 1 does not rely on it:
    // the toggle asks the recorder again at that moment.
    const bool recording = audioProcessor.getSessionRecorder().isRecording();
    const int mask = audioProcessor.getRecordStems();
    const auto& p = lookAndFeel.getPalette();
    const juce::Colour plain;

    auto recordText = recording ? TRANS ("Stop and preview the take") : TRANS ("Record");
    // Quick actions may be absent, and a key code of 0 means that no hotkey is set; in both cases
    // the text stays without a key.
    if (auto* quick = audioProcessor.getQuickActions())
        if (const auto key = quick->getRecordHotkey(); key.getKeyCode() != 0)
            recordText << "  (" << GlobalHotkeys::describe (key) << ")";

    juce::PopupMenu menu;
    // Id 90 has no branch in the handler below, so choosing this line does nothing. Ids given here
    // and the ranges tested there must be kept in step.
    StudioModal::addInfoItem (menu, 90, recordingSpaceLine(), StudioIcons::circleInfo, plain);
    StudioModal::addIconItem (menu, 1, recordText, StudioIcons::record, true, recording, p.accentRed);
    menu.addSectionHeader (TRANS ("Tracks per take"));
    // The mask compared in each of these four items must equal the entry of `masks` in the handler
    // at its id minus 11, or the marked choice and the stored one would differ.
    StudioModal::addIconItem (menu, 11, TRANS ("[1]  Mix only [What the audience hears: voice + music. Enough for most people]"),
                              StudioIcons::music, ! recording, mask == 1, plain);
    StudioModal::addIconItem (menu, 12, TRANS ("[2]  Mix + Vocal (processed) [Adds your effected voice alone, for video editing]"),
                              StudioIcons::micVocal, ! recording, mask == 3, plain);
    StudioModal::addIconItem (menu, 13, TRANS ("[3]  Mix + Vocal (processed) + Backing [Voice and music apart: balance them, silence noise in the voice when you edit the take]"),
                              StudioIcons::slidersHorizontal, ! recording, mask == 11, plain);
    StudioModal::addIconItem (menu, 14, TRANS ("[4]  All 4 files: + Vocal (dry) [Everything in [3] plus the raw mic, to re-mix later in a DAW]"),
                              StudioIcons::layers, ! recording, mask == 15, plain);
    // Without a floating recorder the whole section is left out, heading included. Its ids count
    // up from 31 in the order of the modes 0, 1 and 2.
    if (floatingRecorder != nullptr)
    {
        const int mode = (int) FloatingRecorder::modeOf (audioProcessor);
        menu.addSectionHeader (TRANS ("Floating record button"));
        StudioModal::addIconItem (menu, 31, TRANS ("Show while recording [Default. Hides again once the take is saved]"),
                                  StudioIcons::record, true, mode == 0, plain);
        StudioModal::addIconItem (menu, 32, TRANS ("Always show [Record even while Zorva is minimised]"),
                                  StudioIcons::pin, true, mode == 1, plain);
        StudioModal::addIconItem (menu, 33, TRANS ("Off"), StudioIcons::eyeOff, true, mode == 2, plain);
    }
    menu.addSectionHeader (TRANS ("Recordings"));
    StudioModal::addIconItem (menu, 2, TRANS ("Recordings & Preview... [Listen, rename and find your takes]"),
                              StudioIcons::audioLines, true, false, plain);
    StudioModal::addIconItem (menu, 3, TRANS ("Open WAV Recordings Folder..."), StudioIcons::folderOpen, true, false, plain);

    // The choice may arrive after the editor is gone, so the handler holds a safe pointer and
    // checks it before touching anything.
    Self self (this);
    showMenuModal (TRANS ("Audio Rec"), menu, [self] (int id)
    {
        if (self == nullptr)
            return;
        auto& processor = self->audioProcessor;
        if (id == 1)
            self->toggleSessionRecording();
        else if (id == 2)
            self->showRecordingsBrowser ({}, false);
        else if (id == 3)
        {
            // The folder may not exist before the first take, so it is created on demand, and it
            // is opened only if it is really there afterwards.
            const auto folder = SessionRecorder::getDefaultRecordingsFolder();
            folder.createDirectory();
            if (folder.isDirectory())
                platform::openFolder (folder);
        }
        else if (id >= 11 && id <= 14)
        {
            // The range test above keeps the index between 0 and 3. Id 13 gives masks[2] = 11,
            // which is 1 + 2 + 8: mix, processed vocal and backing, without the dry vocal.
            static constexpr int masks[] = { 1, 3, 11, 15 };
            const int chosen = masks[id - 11];
            processor.setRecordStems (chosen);
            self->repaint();
            // False until the guide's button has set it. The property name must match the one
            // written in showRecordTracksGuide, or the guide would keep coming back.
            const bool guideHidden = (bool) processor.parameters.state.getProperty ("recordTracksGuideHidden", false);
            // One track needs no explanation, so mix only gets the short toast whatever the
            // setting. Several tracks open the guide until it has been turned off; after that the
            // toast names the count, 3 for mask 11.
            if (chosen == 1 || guideHidden)
                self->showWindowToast ((int) StudioToast::Type::success, TRANS ("Audio Rec"),
                                       chosen == 1 ? TRANS ("Each take now records 1 track: Mix.wav")
                                                   : TRANS ("Each take now records %n% tracks").replace ("%n%", juce::String (filesOf (chosen))),
                                       3600);
            else
                self->showRecordTracksGuide (chosen);
        }
        else if (id >= 31 && id <= 33)
        {
            // Id 31 becomes mode 0, 32 mode 1 and 33 mode 2, so the order of the enum and that of
            // the menu items must stay the same.
            FloatingRecorder::setMode (processor, (FloatingRecorder::Mode) (id - 31));
            if (auto* pill = self->floatingRecorder.get())
            {
                // A newly chosen mode overrides an earlier hiding by the user. The flag is cleared
                // before syncVisibility so that the pill is judged by the new state.
                pill->hiddenByUser = false;
                pill->syncVisibility();
            }
        }
    });
}

//==============================================================================
juce::AttributedString CalvaneAudioProcessorEditor::recordTracksGuideText (int mask, double sampleRate,
                                                                           const StudioThemePalette& p)
{
    const juce::Font heading (juce::FontOptions (11.5f, juce::Font::bold));
    const juce::Font body (juce::FontOptions (13.5f));
    const juce::Font name (juce::FontOptions (13.5f, juce::Font::bold));
    const double rate = countingRate (sampleRate);
    // Megabytes of 1048576 bytes per minute, rounded. At 48 kHz the mix's 6 bytes a frame give
    // 16.48, shown as 16; the 22 bytes of mask 11 give 60.42, shown as 60.
    const auto perMinute = [rate] (int bytesPerFrame) { return juce::roundToInt (bytesPerFrame * rate * 60.0 / 1048576.0); };

    juce::AttributedString text;
    text.setLineSpacing (4.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (TRANS ("EACH TAKE IS A FOLDER WITH %n% FILES").replace ("%n%", juce::String (filesOf (mask))) + "\n", heading, p.textMuted);

    struct FileLine
    {
        bool shown;
        const char* file;
        juce::String description;
    };
    // The conditions repeat those of filesOf and takeBytesPerFrame. A new kind of file has to be
    // added in all three places, or the heading's count, the list and the disk figures would
    // disagree.
    const FileLine lines[] = {
        { true, "Mix.wav", TRANS ("voice + music + sound pads, exactly what the audience hears. Post this one as it is.") },
        { (mask & 2) != 0, "Vocal (processed).wav",
          TRANS ("your voice alone with tune, EQ, compressor and reverb. Put it over the original beat in CapCut / Premiere to balance voice and music yourself.") },
        { (mask & 4) != 0, "Vocal (dry).wav",
          TRANS ("the raw microphone (mono, 32-bit float, never clips) with no effects. For re-mixing later in a DAW with your own plugins.") },
        { mask >= 8, "Backing.wav",
          TRANS ("the music and sound pads without your voice, lined up with Vocal (processed). Together they make the Mix, so you can turn the music or the voice up afterwards.") },
    };
    // Counts the lines shown, not the rows of the table, so the numbering has no gaps: with mask
    // 11 the dry vocal is skipped and Backing.wav is number 3.
    int number = 0;
    for (const auto& line : lines)
    {
        if (! line.shown)
            continue;
        text.append (juce::String (++number) + ".  " + line.file, name, p.textPrimary);
        text.append ("  -  " + line.description + "\n", body, p.textSecondary);
    }
    text.append ("\n" + TRANS ("GOOD TO KNOW") + "\n", heading, p.textMuted);
    text.append (TRANS ("All files start at the same instant: line them up at 0:00 and they stay in sync.") + "\n", body, p.textPrimary);
    text.append (TRANS ("More tracks use more disk space: about %mb% MB per minute instead of %mb1% MB.")
                     .replace ("%mb1%", juce::String (perMinute (6)))
                     .replace ("%mb%", juce::String (perMinute (takeBytesPerFrame (mask))))
                     + "\n",
                 body, p.textPrimary);
    text.append (TRANS ("Not editing videos? Right-click Audio Rec and go back to [1]: Mix.wav is all you need."), body, p.accentBlue);
    return text;
}

// The guide and the dialog heading both get their file count from filesOf for the same mask, so
// they agree.
void CalvaneAudioProcessorEditor::showRecordTracksGuide (int mask)
{
    Self self (this);
    auto guide = std::make_unique<GuideWithOptOut> (recordTracksGuideText (mask, audioProcessor.getSampleRate(), lookAndFeel.getPalette()),
                                                    [self]
    {
        if (self == nullptr)
            return;
        // Stored before the dialog closes, as closing ends the guide this action came from. The
        // null undo manager keeps the choice out of any undo history.
        self->audioProcessor.parameters.state.setProperty ("recordTracksGuideHidden", true, nullptr);
        self->appDialog->close();
    });
    appDialog->begin (TRANS ("Recording %n% tracks").replace ("%n%", juce::String (filesOf (mask))), TRANS ("What each file is for"),
                      StudioModal::micIcon, 560);
    appDialog->attachContent (std::move (guide));
}

//==============================================================================
// What every record toggle does first: without a take, starts one into the recordings
// folder with the saved stems (a refusal is told through `toast`) and gives nothing;
// during a take, stops it and gives the finished take.
static std::optional<SessionRecorder::Take> startOrStopTake (CalvaneAudioProcessor& processor,
                                                             const std::function<void (const juce::String&, const juce::String&)>& toast)
{
    // The recorder's own state decides between start and stop, so the three toggles stay in
    // agreement whichever of them began the take.
    auto& recorder = processor.getSessionRecorder();
    if (recorder.isRecording())
    {
        // The take is asked for after the stop, when it is the last one. Its files may still be
        // being written then; whatever opens them has to go through afterLastTakeIsWritten.
        recorder.stop();
        return recorder.getLastTake();
    }
    juce::String error;
    const auto folder = SessionRecorder::getDefaultRecordingsFolder();
    // A refusal without a reason of its own shows the recordings folder's path instead, so the
    // toast is never without a text.
    if (! processor.startRecording (error, folder, -1))
        toast (TRANS ("Can't start recording"), error.isNotEmpty() ? error : folder.getFullPathName());
    // Given both for a take that has started and for one that was refused. Callers cannot tell
    // these apart and need not: the refusal has already been told, and they just repaint.
    return std::nullopt;
}

void CalvaneAudioProcessorEditor::toggleSessionRecording()
{
    const auto take = startOrStopTake (audioProcessor, [this] (const juce::String& title, const juce::String& text)
                                       { showWindowToast ((int) StudioToast::Type::error, title, text, 7000); });
    // Before the check below, so that the main window is redrawn after a start as well as after a
    // stop.
    repaint();
    if (! take.has_value())
        return;
    // The popup is shown for a folder that exists on the disk; otherwise the browser opens in its
    // place.
    if (take->folder.isDirectory())
        showSavedTakePopup (take->folder, take->seconds, false);
    else
        showRecordingsBrowser (take->folder, true);
}

// Differs from the main window's toggle in two ways: the take is named after the song while the
// karaoke window is visible, and the result is shown on the pill instead of in a popup.
void CalvaneAudioProcessorEditor::toggleRecordingFromFloating()
{
    const auto take = startOrStopTake (audioProcessor, [this] (const juce::String& title, const juce::String& text)
                                       { showWindowToast ((int) StudioToast::Type::error, title, text, 7000); });
    if (! take.has_value())
    {
        repaint();
        return;
    }
    auto folder = take->folder;
    if (karaokeWindow != nullptr && karaokeWindow->isVisible())
    {
        // After a rename `take->folder` is the old path, so everything below uses the local
        // folder, and lastTakeFolder is brought up to date as well.
        folder = nameTakeAfterSong (folder);
        lastTakeFolder = folder;
    }
    repaint();
    // Also catches a take that never got a folder: nameTakeAfterSong hands a missing folder back
    // unchanged.
    if (! folder.isDirectory())
    {
        showWindowToast ((int) StudioToast::Type::error, TRANS ("Recording not saved"),
                         SessionRecorder::getDefaultRecordingsFolder().getFullPathName(), 7000);
        return;
    }
    if (auto* pill = floatingRecorder.get())
    {
        pill->view = 2;
        pill->seconds = take->seconds;
        // A deadline on the high-resolution millisecond counter, five seconds from now; whatever
        // compares with it must read the same clock. These fields are set before the pill is laid
        // out and its visibility decided.
        pill->savedUntilMs = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        pill->relayout();
        pill->syncVisibility();
        pill->repaint();
    }
}

void CalvaneAudioProcessorEditor::toggleRecordingFromKaraoke()
{
    // Toasts go to the karaoke window's own layer, seen over its page, while it exists.
    const auto toast = [this] (const juce::String& title, const juce::String& text)
    {
        // Looked up at each call, not once at the start, because the toast may be used both while
        // starting a take and after the stop below.
        if (karaokeWindow == nullptr)
        {
            showWindowToast ((int) StudioToast::Type::error, title, text, 7000);
            return;
        }
        // The karaoke window's toast does not pass through showWindowToast, so the test hook is
        // told here, with the window that shows it.
        if (onToastForTests)
            onToastForTests ((int) StudioToast::Type::error, title, text, karaokeWindow.get());
        karaokeWindow->showToast (StudioToast::Type::error, title, text, 7000);
    };

    const auto take = startOrStopTake (audioProcessor, toast);
    if (! take.has_value())
    {
        repaint();
        return;
    }
    // No visibility check is needed here, as the request comes from the karaoke side; a missing
    // window or page just leaves the take its own name.
    const auto folder = nameTakeAfterSong (take->folder);
    lastTakeFolder = folder;
    repaint();
    if (folder.isDirectory())
        showSavedTakePopup (folder, take->seconds, true);
    else
        toast (TRANS ("Recording not saved"), SessionRecorder::getDefaultRecordingsFolder().getFullPathName());
}

// Returns the folder where the take is now. Callers must go on with that value, since the path
// they passed in no longer exists after a successful rename.
juce::File CalvaneAudioProcessorEditor::nameTakeAfterSong (const juce::File& takeFolder)
{
    juce::String title;
    // While the page plays an ad its title is not the song's. The title then stays empty and the
    // take keeps its name.
    if (karaokeWindow != nullptr && karaokeWindow->content != nullptr && ! karaokeWindow->content->pageAd)
        title = karaokeWindow->content->pageTitle.trim();
    // The title comes from a web page: made a plain, visible folder name, never "." or "..".
    const auto name = takefolder::safeName (title, 80);
    if (name.isEmpty() || ! takeFolder.isDirectory())
        return takeFolder;
    // A second take of the same song finds the name in use and gets a number in brackets, so an
    // earlier take is never overwritten.
    const auto target = takeFolder.getParentDirectory().getNonexistentChildFile (name, {}, true);
    // A failed rename is not an error: the take is still complete under its old name, and that
    // folder is returned.
    return paths::renameFolder (takeFolder, target) ? target : takeFolder;
}

//==============================================================================
bool CalvaneAudioProcessorEditor::afterLastTakeIsWritten (std::function<void()> action)
{
    // True tells the caller to go on at once, false that `action` will run later and the caller
    // must return. A null state means there is nothing to wait for. The callers pass an action
    // that calls them again, so this test is repeated: if a newer take is being written by then,
    // they wait for that one too.
    const auto writing = audioProcessor.getSessionRecorder().getLastTake().writing;
    if (writing == nullptr || writing->isDone())
        return true;
    showWindowToast ((int) StudioToast::Type::info, TRANS ("Still writing the take to the disk"),
                     TRANS ("It opens as soon as it is saved."), 4000);
    // A look at the take's state every few frames; the disk-writer thread never calls in.
    struct Poll
    {
        static void after (Self self, std::shared_ptr<SessionRecorder::WriteState> writing, std::function<void()> action)
        {
            // A single-shot timer that sets itself again until the state is done or the editor is
            // gone. The shared pointer keeps the state alive for the wait, even if the recorder
            // has moved on to another take.
            juce::Timer::callAfterDelay (40, [self, writing, action]
            {
                if (self == nullptr)
                    return;
                if (writing->isDone())
                    action();
                else
                    after (self, writing, action);
            });
        }
    };
    Poll::after (Self (this), writing, std::move (action));
    return false;
}

void CalvaneAudioProcessorEditor::showRecordingsBrowser (const juce::File& folder, bool justSaved)
{
    // The browser reads and plays the takes' files.
    Self self (this);
    // The arguments are captured by value, because the caller's folder reference may be gone when
    // the wait ends.
    if (! afterLastTakeIsWritten ([self, folder, justSaved]
                                  {
                                      if (self != nullptr)
                                          self->showRecordingsBrowser (folder, justSaved);
                                  }))
        return;
    // Kept apart from `subtitle` because the deletion callback below puts it back later.
    const auto plainSubtitle = TRANS ("Click a take to listen. Click the waveform to jump anywhere.");
    auto subtitle = plainSubtitle;
    if (justSaved)
    {
        const auto& recorder = audioProcessor.getSessionRecorder();
        // Lost samples take precedence over the duration: the user learns that the take has gaps
        // before posting it.
        subtitle = recorder.getDroppedSamples() > 0
                       ? TRANS ("Saved, but the disk was too slow: a few moments are missing")
                       : TRANS ("Saved %duration% - listen back before you post it")
                             .replace ("%duration%", RecordingPanel::formatDuration (recorder.getLastTake().seconds, false));
    }
    auto browser = std::make_unique<RecordingsBrowser> (makeTakesHost (audioProcessor), lookAndFeel, folder);
    if (justSaved)
    {
        // The line about the take just saved goes once that take is deleted.
        juce::Component::SafePointer<StudioModal> dialog (appDialog.get());
        // Compares with the folder the browser was opened for, so deleting some other take leaves
        // the line in place. The dialog is held by a safe pointer because the callback may outlive
        // it.
        browser->onTakeDeleted = [dialog, plainSubtitle, saved = folder] (const juce::File& deleted)
        {
            if (dialog != nullptr && deleted == saved)
                dialog->setSubtitle (plainSubtitle);
        };
    }
    appDialog->begin (TRANS ("Recordings"), subtitle, StudioModal::micIcon, 840);
    appDialog->attachContent (std::move (browser));
}

void CalvaneAudioProcessorEditor::openTakeEditor (const juce::File& takeFolder)
{
    Self self (this);
    // The editor works on the take's files, so opening it is put off in the same way as the
    // browser.
    if (! afterLastTakeIsWritten ([self, takeFolder]
                                  {
                                      if (self != nullptr)
                                          self->openTakeEditor (takeFolder);
                                  }))
        return;
    auto editor = std::make_unique<TakeEditor> (makeTakesHost (audioProcessor), lookAndFeel, takeFolder);
    appDialog->begin (TRANS ("Edit & export"), TRANS ("Trim the take, balance voice and music, then save an MP3 / M4A to share"),
                      StudioModal::micIcon, TakeEditor::dialogWidth);
    appDialog->attachContent (std::move (editor));
}

void CalvaneAudioProcessorEditor::openVideoMaker (const juce::File& takeFolder, juce::Component* anchor)
{
    Self self (this);
    juce::Component::SafePointer<juce::Component> beside (anchor);
    // After the wait a null `beside` could mean two things, and `hadAnchor` tells them apart. If
    // an anchor was given and has been deleted meanwhile, the window is not opened; if there never
    // was one, it opens with null.
    if (! afterLastTakeIsWritten ([self, takeFolder, beside, hadAnchor = anchor != nullptr]
                                  {
                                      if (self != nullptr && (beside != nullptr || ! hadAnchor))
                                          self->openVideoMaker (takeFolder, beside.getComponent());
                                  }))
        return;
    auto folder = takeFolder;
    // A missing or empty path stands for no particular take: the one from recentTakes is used
    // instead, and with no takes at all a toast says how to make one.
    if (! folder.isDirectory())
    {
        const auto recent = video::recentTakes (1);
        if (recent.isEmpty())
        {
            showWindowToast ((int) StudioToast::Type::info, TRANS ("No takes yet"),
                             TRANS ("Press Audio Rec, sing, then make a video from the take"), 5000);
            return;
        }
        folder = recent.getFirst();
    }
    // The callback leads from the video maker back to the take editor. It may come long after this
    // call, so it checks the editor first, and openTakeEditor does its own waiting for the files.
    VideoMakerWindow::openForTake (*makeTakesHost (audioProcessor), lookAndFeel, folder, anchor, [self] (const juce::File& take)
    {
        if (self != nullptr)
            self->openTakeEditor (take);
    }, false);
}
