// What follows a take stopped in the main window or the karaoke window: an armed
// punch-in is put into its earlier take and the take editor opens on it; otherwise the
// saved-take popup offers to name the take, listen, make a video, open its folder or
// delete it. Every callback holds a weak reference to the main window and does nothing
// once it has gone.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "core/linux/Launcher.h"
#include "editor/SavedTakeDialog.h"
#include "takes/RecordingPanel.h"
#include "takes/TakeComp.h"
#include "takes/TakeServices.h"
#include "ui/StudioToast.h"

juce::String CalvaneAudioProcessorEditor::savedTakeSubtitle (const juce::File& takeFolder) const
{
    // The sizes are those of the finished files: until then the line says why they are not shown.
    if (! audioProcessor.getSessionRecorder().getLastTake().isWritten())
        return TRANS ("Saved, still writing to the disk...");
    if (audioProcessor.getSessionRecorder().getDroppedSamples() > 0)
        return TRANS ("Saved, but the disk was too slow: a few moments are missing");
    juce::int64 bytes = 0;
    const auto files = takeFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    for (const auto& file : files)
        if (file.existsAsFile())
            bytes += file.getSize();
    return TRANS ("%n% files, %size%")
        .replace ("%n%", juce::String (files.size()))
        .replace ("%size%", juce::File::descriptionOfSizeInBytes (bytes));
}

void CalvaneAudioProcessorEditor::showSavedTakePopup (const juce::File& takeFolder, double seconds, bool fromKaraoke)
{
    using Self = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;
    Self self (this);

    // An armed punch-in takes this recording into its earlier take, once, whatever the
    // outcome. Aligning and writing take a while, so they run off the message thread.
    if (takecomp::PunchTarget target; takecomp::takeArmedPunch (target))
    {
        juce::Thread::launch ([self, target, takeFolder, seconds, fromKaraoke, writing = audioProcessor.getSessionRecorder().getLastTake().writing]
        {
            // The new take's files are read once they are all on the disk.
            if (writing != nullptr)
                writing->waitUntilDone();
            TakeEdit::Comp comp;
            takecomp::Alignment alignment;
            juce::String error;
            const bool ok = takecomp::applyPunch (target, takeFolder, comp, alignment, error);
            const float score = alignment.score;
            juce::MessageManager::callAsync ([self, target, takeFolder, seconds, fromKaraoke, ok, score, error]
            {
                if (self == nullptr)
                    return;
                if (ok)
                {
                    self->showWindowToast ((int) StudioToast::Type::success, TRANS ("Phrase sung again put in"),
                                           TRANS ("\"%1\" now has the new phrase (music matched %pct%%). The short recording stays in Recordings.")
                                               .replace ("%1", target.take.getFileName())
                                               .replace ("%pct%", juce::String (juce::roundToInt (score * 100.0f))),
                                           6000);
                    self->openTakeEditor (target.take);
                    return;
                }
                self->showWindowToast ((int) StudioToast::Type::error, TRANS ("Can't put the phrase in"), TRANS (error), 7000);
                if (takeFolder.isDirectory())
                    self->showSavedTakePopup (takeFolder, seconds, fromKaraoke);
            });
        });
        return;
    }

    const auto karaokeShown = [self]
    {
        return self != nullptr && self->karaokeWindow != nullptr && self->karaokeWindow->isVisible();
    };

    auto dialog = std::make_unique<SavedTakeDialog> (lookAndFeel, takeFolder, fromKaraoke);
    dialog->onRenamed = [self] (const juce::File& oldFolder, const juce::File& newFolder)
    {
        if (self != nullptr && self->lastTakeFolder.getFullPathName().equalsIgnoreCase (oldFolder.getFullPathName()))
            self->lastTakeFolder = newFolder;
    };
    dialog->onAction = [self, fromKaraoke, karaokeShown] (int rowId, const juce::File& folder)
    {
        if (self == nullptr)
            return;
        self->appDialog->close();
        juce::MessageManager::callAsync ([self, fromKaraoke, karaokeShown, rowId, folder]
        {
            if (self == nullptr)
                return;
            if (rowId == 2)
                self->showRecordingsBrowser (folder, true);
            else if (rowId == 1)
                self->openVideoMaker (folder, fromKaraoke && karaokeShown() ? static_cast<juce::Component*> (self->karaokeWindow.get())
                                                                            : self.getComponent());
            else
                platform::revealFile (folder);
        });
    };
    dialog->onDelete = [self, seconds, fromKaraoke, karaokeShown] (const juce::File& folder)
    {
        juce::MessageManager::callAsync ([self, seconds, fromKaraoke, karaokeShown, folder]
        {
            if (self == nullptr)
                return;
            ConfirmDialog::Spec spec;
            spec.kind = 1;
            spec.icon = StudioIcons::trash;
            spec.title = TRANS ("\"%1\" will be deleted permanently").replace ("%1", folder.getFileName());
            spec.message = TRANS ("The take you just recorded is deleted from your disk. **This can't be undone.**");
            spec.confirmText = TRANS ("Delete permanently");
            spec.confirmIcon = StudioIcons::trash;
            spec.cancelText = TRANS ("Keep it");

            auto confirm = [self, fromKaraoke, karaokeShown, folder]
            {
                if (self == nullptr)
                    return;
                self->appDialog->close();
                auto& player = self->audioProcessor.getTakePlayer();
                if (player.loadedPath.isNotEmpty() && juce::File (player.loadedPath).isAChildOf (folder))
                    player.unload();
                const bool deleted = takefolder::deleteFolder (folder);
                if (deleted && self->lastTakeFolder.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
                    self->lastTakeFolder = juce::File();
                const auto type = deleted ? StudioToast::Type::success : StudioToast::Type::error;
                const auto title = deleted ? TRANS ("Deleted") : TRANS ("Delete");
                const auto text = deleted ? folder.getFileName()
                                          : TRANS ("Can't delete %name%").replace ("%name%", "\"" + folder.getFileName() + "\"");
                if (fromKaraoke && karaokeShown())
                {
                    if (self->onToastForTests)
                        self->onToastForTests ((int) type, title, text, self->karaokeWindow.get());
                    self->karaokeWindow->showToast (type, title, text, 4000);
                }
                else
                    self->showWindowToast ((int) type, title, text, 4000);
            };
            auto keep = [self, seconds, fromKaraoke, folder]
            {
                juce::MessageManager::callAsync ([self, seconds, fromKaraoke, folder]
                {
                    if (self != nullptr)
                        self->showSavedTakePopup (folder, seconds, fromKaraoke);
                });
            };

            auto question = std::make_unique<ConfirmDialog> (self->lookAndFeel, std::move (spec), confirm, keep);
            if (fromKaraoke && karaokeShown())
                self->appDialog->anchor = self->karaokeWindow.get();
            self->appDialog->begin (TRANS ("Delete this recording?"), {}, StudioModal::micIcon, 480);
            self->appDialog->dimBehind = true;
            self->appDialog->attachContent (std::move (question));
            self->appDialog->anchor = self.getComponent();
            // Escape and the frame's own close bring the popup back, as "Keep it" does.
            self->appDialog->onDismiss = [self, seconds, fromKaraoke, folder]
            {
                if (self != nullptr)
                    self->showSavedTakePopup (folder, seconds, fromKaraoke);
            };
        });
    };
    dialog->onClose = [self]
    {
        if (self != nullptr)
            self->appDialog->close();
    };

    if (fromKaraoke && karaokeShown())
        appDialog->anchor = karaokeWindow.get();
    juce::Component::SafePointer<SavedTakeDialog> shown (dialog.get());
    // Looked at once: a take that is finished between here and the end still gets the
    // subtitle of its files from the first look of the poll.
    const auto writing = audioProcessor.getSessionRecorder().getLastTake().writing;
    const bool stillWriting = writing != nullptr && ! writing->isDone();
    appDialog->begin (TRANS ("Saved %duration%").replace ("%duration%", RecordingPanel::formatDuration (seconds, false)),
                      savedTakeSubtitle (takeFolder), StudioModal::micIcon, 520);
    appDialog->dimBehind = true;
    appDialog->attachContent (std::move (dialog));
    appDialog->anchor = this;

    // The popup shows at once; while the take is still being written out its subtitle
    // says so, and it gives the files and their size once the take is on the disk.
    struct Poll
    {
        static void after (Self self, juce::Component::SafePointer<SavedTakeDialog> shown,
                           std::shared_ptr<SessionRecorder::WriteState> writing)
        {
            juce::Timer::callAfterDelay (40, [self, shown, writing]
            {
                if (self == nullptr || shown == nullptr)
                    return;   // the popup closed or another dialog took its place
                if (! writing->isDone())
                    return after (self, shown, writing);
                self->appDialog->setSubtitle (self->savedTakeSubtitle (shown->getFolder()));
            });
        }
    };
    if (stillWriting)
        Poll::after (self, shown, writing);
}
