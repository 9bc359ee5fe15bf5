// The quit question: before the program quits, the app dialog says what will stop (a
// take being recorded, what live apps receive, the karaoke window) and asks.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "ui/ConfirmDialog.h"
#include "ui/NativeWindowStyle.h"

namespace
{
// One confirmed quit's wait for its takes: when it began, whether the waiting window
// offers to quit anyway yet, and whether the wait is over.
struct QuitWait
{
    juce::uint32 sinceMs = juce::Time::getMillisecondCounter();
    bool offered = false, over = false;
};

// Quits once every stopped take is on the disk. On a slow disk the last take may still
// be writing when Quit is confirmed: the window stays and says so until it is saved, so
// that the program never ends before its take and the next start has nothing to repair.
// A disk that does not answer at all (a dead network mount) would keep it for good: after
// a while the window also offers to quit anyway, leaving the take to be completed at the
// next start. The state is looked at every few frames; the recorder's threads never call in.
// `recorder` is the editor's processor's: looked at only while the editor is there.
void quitOnceTakesAreWritten (juce::Component::SafePointer<CalvaneAudioProcessorEditor> editor, SessionRecorder* recorder,
                              std::function<void()> quit, std::shared_ptr<QuitWait> wait)
{
    if (wait->over)
        return;
    // An editor gone meanwhile leaves the wait to the end of the program, which writes
    // the take out before it goes.
    const bool writing = editor != nullptr && recorder->isWritingOut();
    auto* dialog = editor != nullptr ? editor->getAppDialog() : nullptr;
    const bool shown = dialog != nullptr && dialog->isVisible() && dialog->getName() == TRANS ("Saving the take");
    if (! writing)
    {
        wait->over = true;
        if (shown)
            dialog->close();
        if (quit != nullptr)
            quit();
        return;
    }
    const bool offerNow = ! wait->offered && (int) (juce::Time::getMillisecondCounter() - wait->sinceMs)
                                                 >= CalvaneAudioProcessorEditor::quitAnywayAfterMs;
    if (dialog != nullptr && (! shown || offerNow))
    {
        if (offerNow)
            wait->offered = true;
        juce::Component::SafePointer<StudioModal> modal (dialog);
        editor->showSavingTake (wait->offered, [editor, recorder, quit, wait, modal]
        {
            if (wait->over || editor == nullptr)
                return;
            wait->over = true;
            recorder->quitWithoutWaiting();
            if (modal != nullptr)
                modal->close();
            if (quit != nullptr)
                quit();
        });
    }
    // Closing the dialog would not make the disk faster: only its own buttons end the
    // wait. The handler runs once, so it is set again at every look.
    if (dialog != nullptr)
        dialog->onDismiss = [] {};
    juce::Timer::callAfterDelay (40, [editor, recorder, quit, wait] { quitOnceTakesAreWritten (editor, recorder, quit, wait); });
}
} // namespace

void CalvaneAudioProcessorEditor::showSavingTake (bool offerQuitAnyway, std::function<void()> quitAnyway)
{
    auto* dialog = getAppDialog();
    if (dialog == nullptr)
        return;
    dialog->begin (TRANS ("Saving the take"), TRANS ("Still writing the take to the disk"), StudioModal::infoIcon, 440);
    if (offerQuitAnyway)
    {
        // Keep waiting leaves the window as it is: it still closes by itself.
        dialog->attachContent (std::make_unique<ConfirmDialog> (getStudioLookAndFeel(), quitAnywayQuestion(),
                                                                std::move (quitAnyway), [] {}));
    }
    else
    {
        auto note = std::make_unique<juce::Label> (juce::String(), TRANS ("Zorva Studio closes by itself as soon as the take is saved."));
        note->setJustificationType (juce::Justification::centredLeft);
        note->setSize (400, 56);
        dialog->attachContent (std::move (note));
    }
}

CalvaneAudioProcessorEditor::QuitStops CalvaneAudioProcessorEditor::whatQuitStops() const
{
    QuitStops stops;
    stops.recording = audioProcessor.getSessionRecorder().isRecording();
    stops.live = audioProcessor.livestreamOutputRunning() || (livePage != nullptr && livePage->cameraPill().state == 1);
    stops.karaoke = karaokeWindow != nullptr && karaokeWindow->isVisible();
    return stops;
}

ConfirmDialog::Spec CalvaneAudioProcessorEditor::quitQuestion (QuitStops stops)
{
    ConfirmDialog::Spec spec;
    spec.kind = 1;
    spec.confirmText = TRANS ("Quit");
    spec.confirmIcon = StudioIcons::logOut;
    spec.cancelText = TRANS ("Stay");

    const int running = (stops.recording ? 1 : 0) + (stops.live ? 1 : 0) + (stops.karaoke ? 1 : 0);
    if (running == 0)
    {
        spec.icon = StudioIcons::circleX;
        spec.title = TRANS ("Zorva Studio will close");
        spec.message = TRANS ("Your voice stops going through Zorva. Your settings, presets and chosen singer are saved, so it opens as you left it.");
    }
    else if (running >= 2)
    {
        spec.icon = stops.live ? StudioIcons::broadcast : StudioIcons::record;
        spec.title = TRANS ("What is running will stop");
        spec.message = TRANS ("Your settings, presets and chosen singer are saved.");
        if (stops.recording)
            spec.points.add (TRANS ("The take being recorded stops; what you recorded is saved"));
        if (stops.live)
            spec.points.add (TRANS ("Live apps lose Zorva's picture and sound"));
        if (stops.karaoke)
            spec.points.add (TRANS ("The Karaoke window closes and the song stops"));
    }
    else if (stops.recording)
    {
        spec.icon = StudioIcons::record;
        spec.title = TRANS ("The take being recorded will stop");
        spec.message = TRANS ("What you have recorded **is saved** in Recordings, as when you click Stop. Your settings, presets and chosen singer are saved too.");
    }
    else if (stops.live)
    {
        spec.icon = StudioIcons::broadcast;
        spec.title = TRANS ("Live apps will lose Zorva's picture and sound");
        spec.message = TRANS ("TikTok LIVE Studio, OBS and other live apps stop getting Zorva Camera and your tuned voice. **End the live in that app first.** Your settings, presets and chosen singer are saved.");
    }
    else
    {
        spec.icon = StudioIcons::music;
        spec.title = TRANS ("The Karaoke window will close");
        spec.message = TRANS ("The song playing stops. Your settings, presets and chosen singer are saved.");
    }
    return spec;
}

ConfirmDialog::Spec CalvaneAudioProcessorEditor::quitAnywayQuestion()
{
    ConfirmDialog::Spec spec;
    spec.kind = 1;
    spec.icon = StudioIcons::record;
    spec.title = TRANS ("The disk is taking long to save the take");
    spec.message = TRANS ("Zorva Studio closes by itself as soon as the take is saved. If you quit now, the take is completed when Zorva Studio starts next.");
    spec.confirmText = TRANS ("Quit anyway");
    spec.confirmIcon = StudioIcons::logOut;
    spec.cancelText = TRANS ("Keep waiting");
    return spec;
}

void CalvaneAudioProcessorEditor::askBeforeQuitting (std::function<void()> quit)
{
    askBeforeQuitting (whatQuitStops(), std::move (quit));
}

void CalvaneAudioProcessorEditor::askBeforeQuitting (QuitStops stops, std::function<void()> quit)
{
    // One question at a time: a second request only brings the shown one forward and
    // leaves it its own quit action.
    if (isQuitQuestionShowing())
    {
        appDialog->toFront (true);
        return;
    }

    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    auto confirm = [self, quit]
    {
        if (self == nullptr)
            return;
        self->appDialog->close();
        // The recorder is asked again: a take that ended meanwhile is not stopped twice,
        // one started meanwhile is stopped and saved as with the Stop button.
        if (auto& recorder = self->audioProcessor.getSessionRecorder(); recorder.isRecording())
            recorder.stop();
        quitOnceTakesAreWritten (self, &self->audioProcessor.getSessionRecorder(), quit, std::make_shared<QuitWait>());
    };
    auto cancel = [self]
    {
        if (self != nullptr)
            self->appDialog->close();
    };

    auto question = std::make_unique<ConfirmDialog> (lookAndFeel, quitQuestion (stops), confirm, cancel);
    quitConfirmHolder = question.get();

    appDialog->begin (TRANS ("Quit Zorva Studio?"), {}, StudioModal::infoIcon, 500);
    appDialog->dimBehind = true;
    appDialog->attachContent (std::move (question));

    // The close button raises the main window just before asking. A dialog window shown
    // again keeps its old place in the stacking order, and without a window manager
    // nothing acts on a request to activate it: it is raised above the main window here.
    juce::Component::SafePointer<StudioModal> shown (appDialog.get());
    juce::MessageManager::callAsync ([shown]
    {
        if (shown != nullptr && shown->isVisible())
            if (auto* peer = shown->getPeer())
                NativeWindowStyle::bringToFront (peer->getNativeHandle());
    });
}

bool CalvaneAudioProcessorEditor::isQuitQuestionShowing() const
{
    auto* question = quitConfirmHolder.getComponent();
    return question != nullptr && question->isShowing();
}

void CalvaneAudioProcessorEditor::requestQuit()
{
    askBeforeQuitting ([]
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->savePluginState();
        if (juce::JUCEApplicationBase::getInstance() != nullptr)
            juce::JUCEApplicationBase::quit();
    });
}
