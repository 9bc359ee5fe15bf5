// The take editor's background jobs: when the edited voice renders (a pause after the
// last edit, no button held), what a newer edit, a failure, a play that waits and an undo
// do to it, one real render and the way back to the recorded voice; the pitch analysis
// with its refusals, its grid and the note edits it drops; the statuses on the Pitch and
// Voice tabs; and a take analysis after a cancelled export.
#include "EditorFixture.h"
#include "core/linux/Launcher.h"
#include "dsp/ParameterTable.h"
#include "takes/TakeComp.h"
#include "takes/render/BeatGrid.h"
#include "takes/render/PitchAnalysis.h"
#include "video/VideoMakerWindow.h"

#include <mutex>

using namespace editortest;

namespace
{
const juce::StringArray withDry { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" };

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// A voice chain for the edit: any object makes the edit want a rendered voice.
juce::var chainWith (double amount)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (paramid::autotuneAmount, amount);
    return juce::var (o);
}

// A render that stands in for the real one: it notes each call, holds it for a while
// (stopping early when cancelled), then answers as told. Shared with the render thread.
struct Renders
{
    std::mutex lock;
    std::vector<juce::String> keys;
    std::vector<double> startedMs;
    std::vector<bool> compFileThere;
    std::atomic<int> calls { 0 }, finished { 0 }, cancelled { 0 };
    std::atomic<int> holdMs { 0 };
    std::atomic<bool> succeed { true };

    TakeEditor::RenderVoice function()
    {
        return [this] (const juce::File& folder, const TakeEdit&, const TakeEdit& edit, juce::String& error,
                       std::function<bool()> cancel, std::function<void (double)> progress)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                keys.push_back (edit.proRenderKey());
                startedMs.push_back (nowMs());
                compFileThere.push_back (folder.getChildFile ("analysis").getChildFile ("Vocal (comp).wav").existsAsFile());
            }
            calls.fetch_add (1);
            const double until = nowMs() + holdMs.load();
            while (nowMs() < until)
            {
                if (cancel())
                {
                    cancelled.fetch_add (1);
                    error = "Cancelled";
                    return false;
                }
                progress (0.5);
                juce::Thread::sleep (5);
            }
            finished.fetch_add (1);
            if (! succeed.load())
                error = "The render broke";
            return succeed.load();
        };
    }
};
} // namespace

class TakeEditorJobs : public EditorTest
{
protected:
    std::shared_ptr<Renders> renders = std::make_shared<Renders>();

    ~TakeEditorJobs() override
    {
        juce::ModifierKeys::currentModifiers = {};
        // The editor's render thread uses `renders`: it goes first.
        editor.reset();
    }

    TakeEditor& openWithDry (const juce::String& name = "Take", double seconds = 4.0)
    {
        auto& e = open (makeTake (recordings, name, withDry, seconds));
        auto r = renders;
        e.renderVoice = [r] (const juce::File& f, const TakeEdit& a, const TakeEdit& b, juce::String& error,
                             std::function<bool()> cancel, std::function<void (double)> progress)
        { return r->function() (f, a, b, error, std::move (cancel), std::move (progress)); };
        return e;
    }

    static void changeChain (TakeEditor& e, double amount)
    {
        e.pushUndo();
        e.edit.chain = chainWith (amount);
        e.editChanged();
    }

    juce::String keyAt (int call)
    {
        const std::lock_guard<std::mutex> guard (renders->lock);
        return call < (int) renders->keys.size() ? renders->keys[(size_t) call] : juce::String();
    }
};

TEST_F (TakeEditorJobs, TheVoiceRendersOnlyAfterAPauseWithNoButtonHeld)
{
    auto& e = openWithDry();
    EXPECT_FALSE (e.proBusy());
    changeChain (e, 70.0);
    const double changedMs = e.lastChangeMs;
    EXPECT_TRUE (e.proBusy());

    // A button held anywhere (a note being dragged in the pitch view) and a drag of the
    // editor's own: nothing renders, however long the edit rests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    zorvatest::pumpMessages (700);
    EXPECT_EQ (renders->calls.load(), 0);
    juce::ModifierKeys::currentModifiers = {};
    e.dragMode = TakeEditor::FadeInHandle;
    zorvatest::pumpMessages (200);
    EXPECT_EQ (renders->calls.load(), 0);
    e.dragMode = TakeEditor::None;

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->finished.load() == 1 && e.renderingKey.isEmpty(); }, 20000));
    EXPECT_GE (renders->startedMs[0] - changedMs, 450.0);
    EXPECT_EQ (keyAt (0), e.edit.proRenderKey());
    EXPECT_EQ (e.renderedKey, e.edit.proRenderKey());
    EXPECT_FALSE (e.proBusy());

    // A fresh edit never renders within 450 ms of its change.
    changeChain (e, 80.0);
    const double secondChange = e.lastChangeMs;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->calls.load() == 2; }, 20000));
    EXPECT_GE (renders->startedMs[1] - secondChange, 450.0);
}

TEST_F (TakeEditorJobs, ANewerEditCancelsTheRunningRenderWhoseAnswerIsNeverUsed)
{
    auto& e = openWithDry();
    renders->holdMs = 20000;
    changeChain (e, 70.0);
    const auto first = e.edit.proRenderKey();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->calls.load() == 1; }, 20000));
    EXPECT_EQ (e.renderingKey, first);

    renders->holdMs = 100;
    changeChain (e, 90.0);
    const auto second = e.edit.proRenderKey();
    bool firstUsed = false;
    ASSERT_TRUE (zorvatest::pumpUntil ([&]
    {
        firstUsed = firstUsed || e.renderedKey == first;
        return e.renderedKey == second;
    }, 20000));
    EXPECT_FALSE (firstUsed);
    EXPECT_EQ (renders->cancelled.load(), 1);
    EXPECT_EQ (keyAt (1), second);
    EXPECT_TRUE (e.renderedEdit == e.edit);
}

TEST_F (TakeEditorJobs, AFailedRenderIsNotTriedAgainUntilTheEditChanges)
{
    auto& e = openWithDry();
    e.selectTab (2);
    renders->succeed = false;
    changeChain (e, 70.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.renderFailedKey.isNotEmpty(); }, 20000));
    EXPECT_EQ (e.renderFailedKey, e.edit.proRenderKey());
    EXPECT_FALSE (e.proBusy()) << "the take plays with what it has";
    zorvatest::pumpMessages (900);
    EXPECT_EQ (renders->calls.load(), 1);
    EXPECT_EQ (e.voicePanel->statusText, "Can't render the edited voice: The render broke");
    EXPECT_TRUE (e.voicePanel->statusIsError);

    renders->succeed = true;
    changeChain (e, 75.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->calls.load() == 2 && e.renderingKey.isEmpty(); }, 20000));
    EXPECT_EQ (e.renderedKey, e.edit.proRenderKey());
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return e.voicePanel->statusText == "Playing the voice as recorded"; }, 20000));
}

// A failed render of the edit lets the take play on, but neither Export nor Make a video
// goes on without the edit unless the singer chooses so: each press asks (try again, or
// the file without the voice edits), and the export row says what failed.
TEST_F (TakeEditorJobs, AfterAFailedRenderExportAndVideoAskFirst)
{
    auto& e = openWithDry();
    platform::setRunnerForTests ([] (const juce::StringArray&) { return true; });
    // The main window opens the take editor's door to the video maker; here the test does.
    VideoMakerWindow::serveTakes();
    auto& request = VideoMakerWindow::lastRequest();
    request.recordOnly = true;
    const struct Restore
    {
        ~Restore()
        {
            VideoMakerWindow::lastRequest().recordOnly = false;
            platform::setRunnerForTests ({});
        }
    } restore;
    const int videosBefore = request.count;

    EXPECT_TRUE (e.renderFailureText().isEmpty());
    renders->succeed = false;
    changeChain (e, 70.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.renderFailedKey.isNotEmpty(); }, 20000));
    EXPECT_FALSE (e.proBusy()) << "the take still plays";
    EXPECT_TRUE (e.voiceRenderFailed());
    EXPECT_FALSE (e.musicRenderFailed());
    EXPECT_EQ (e.renderFailureText(), "Can't render the edited voice: The render broke");

    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "Make a video" : "Export");
        const auto button = video ? e.videoButton : e.exportButton;
        EXPECT_EQ (e.hitAt (button.getCentre()), video ? TakeEditor::Video : TakeEditor::Export);
        e.mouseDown (pointerAt (e, button.getCentre()));
        EXPECT_EQ (e.exportChooser, nullptr);
        EXPECT_FALSE (e.exporting);
        EXPECT_EQ (request.count, videosBefore);
        // The choice opens under the button.
        EXPECT_TRUE (zorvatest::pumpUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 20000));

        const auto choices = e.renderFailedChoices (video);
        EXPECT_EQ (choices.title, "The edit couldn't be rendered");
        EXPECT_EQ (choices.subtitle, "Can't render the edited voice: The render broke");
        ASSERT_EQ (choices.sections.size(), 1u);
        const auto& options = choices.sections[0].options;
        ASSERT_EQ (options.size(), 2u);
        EXPECT_EQ (options[0].id, 1);
        EXPECT_EQ (options[0].text, "Try the render again");
        EXPECT_EQ (options[1].id, 2);
        EXPECT_EQ (options[1].text, video ? "Make the video without the voice edits" : "Export without the voice edits");
        EXPECT_EQ (options[1].detail, "The voice as recorded, without the Pitch and Voice edits");
    }
    EXPECT_TRUE (toasts.empty());

    // Chosen: the video maker opens on the take as it is on disk.
    e.chooseRenderFailed (2, true);
    EXPECT_EQ (request.count, videosBefore + 1);

    // The export the singer chose: the recorded voice, told as exported.
    e.exportFormat = AudioExporter::wav24;
    e.exportWithoutFailed = true;
    const auto target = scratch.folder.getChildFile ("Without the edits.wav");
    TakeEditor::exportChosen (&e, "wav", target);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.exporting; }, 60000));
    EXPECT_FALSE (e.exportWithoutFailed) << "only for that export";
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].title, "Exported Without the edits.wav");
    EXPECT_TRUE (target.existsAsFile());

    // Try again: the same edit renders anew; once it worked nothing is asked any more, and
    // a late choice of the old menu does nothing.
    renders->succeed = true;
    e.chooseRenderFailed (1, false);
    EXPECT_FALSE (e.voiceRenderFailed());
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->calls.load() == 2 && e.renderingKey.isEmpty(); }, 20000));
    EXPECT_EQ (e.renderedKey, e.edit.proRenderKey());
    EXPECT_TRUE (e.renderFailureText().isEmpty());
    e.chooseRenderFailed (2, true);
    EXPECT_EQ (request.count, videosBefore + 1);
}

TEST_F (TakeEditorJobs, PlayWhileChangedRendersAtOnceThenPlays)
{
    startAudio();
    auto& e = openWithDry();
    auto& player = processor.getTakePlayer();
    for (const bool succeeds : { true, false })
    {
        SCOPED_TRACE (succeeds ? "the render succeeds" : "the render fails");
        renders->succeed = succeeds;
        renders->holdMs = 300;
        const int before = renders->calls.load();
        changeChain (e, succeeds ? 70.0 : 72.0);
        e.togglePlay();
        EXPECT_TRUE (e.playWhenRendered);
        EXPECT_FALSE (player.isPlaying()) << "the play waits for the render";
        // The render does not wait for the pause.
        EXPECT_EQ (e.renderingKey, e.edit.proRenderKey());
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return player.isPlaying(); }, 20000));
        EXPECT_EQ (renders->finished.load(), before + 1);
        EXPECT_FALSE (e.playWhenRendered);
        player.pause();
    }

    // A second press while the play waits cancels that play.
    renders->succeed = true;
    renders->holdMs = 2000;
    changeChain (e, 74.0);
    e.togglePlay();
    e.togglePlay();
    EXPECT_FALSE (e.playWhenRendered);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.renderingKey.isEmpty() && e.renderedKey == e.edit.proRenderKey(); }, 20000));
    zorvatest::pumpMessages (300);
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (TakeEditorJobs, UndoToTheRenderedEditNeedsNoRender)
{
    auto& e = openWithDry();
    e.selectTab (2);
    changeChain (e, 70.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->finished.load() == 1 && e.renderingKey.isEmpty(); }, 20000));
    changeChain (e, 80.0);
    EXPECT_TRUE (e.proBusy());
    e.undo();
    EXPECT_FALSE (e.proBusy());
    zorvatest::pumpMessages (900);
    EXPECT_EQ (renders->calls.load(), 1);
    EXPECT_EQ (e.voicePanel->statusText, "Playing the voice as recorded") << "set at every tick";
}

TEST_F (TakeEditorJobs, ARealRenderPlaysTheEditedVoiceAndAnEmptyKeyTheRecordedOne)
{
    auto& e = open (makeTake (recordings, "Take", withDry, 3.0));
    e.selectTab (2);
    const auto recorded = e.stems.vocal;
    changeChain (e, 100.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.stems.vocalEdited; }, 60000)) << e.renderError;
    EXPECT_EQ (e.stems.vocal, e.stems.folder.getChildFile ("analysis").getChildFile ("Vocal (edited).wav"));
    EXPECT_EQ (e.renderedKey, e.edit.proRenderKey());
    EXPECT_EQ (e.lineName (0), "Vocal (edited)");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return processor.getTakePlayer().loadedPath.isNotEmpty() && e.analysis != nullptr; }, 20000));
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return e.voicePanel->statusText == "Playing the voice rendered with this chain"; }, 20000));

    // Back to an edit with nothing to render: the recorded voice, with no render.
    e.undo();
    EXPECT_TRUE (e.edit.proRenderKey().isEmpty());
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.stems.vocalEdited; }, 20000));
    EXPECT_EQ (e.stems.vocal, recorded);
    EXPECT_TRUE (e.renderedKey.isEmpty());
    EXPECT_TRUE (e.renderingKey.isEmpty());
    EXPECT_FALSE (e.proBusy());
}

TEST_F (TakeEditorJobs, StatusesShowOnlyOnThePitchAndVoiceTabs)
{
    auto& e = openWithDry();
    renders->holdMs = 600;
    changeChain (e, 70.0);
    e.updateProRender();
    EXPECT_TRUE (e.voicePanel->statusText.isEmpty());
    EXPECT_TRUE (e.pitchView->statusText.isEmpty());

    // A held button keeps the render waiting, however slow the machine.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    e.selectTab (2);
    e.updateProRender();
    EXPECT_EQ (e.voicePanel->statusText, "Changed: the voice is rendered when you pause");
    juce::ModifierKeys::currentModifiers = {};
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.voicePanel->statusText.startsWith ("Rendering the voice with this chain... "); }, 20000));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.voicePanel->statusText == "Playing the voice as recorded"; }, 20000));

    // The Pitch tab speaks of the render once it has notes.
    e.selectTab (1);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.pitchResult != nullptr; }, 60000)) << e.pitchError;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.pitchView->statusText == "Playing the voice as recorded"; }, 20000));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    changeChain (e, 80.0);
    e.updateProRender();
    EXPECT_EQ (e.pitchView->statusText, "Edited: the voice is rendered when you pause");
    juce::ModifierKeys::currentModifiers = {};
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.pitchView->statusText.startsWith ("Rendering the edited voice... "); }, 20000));
    EXPECT_GE (e.pitchView->statusProgress, 0.0f);
}

TEST_F (TakeEditorJobs, ThePitchAnalysisRefusesTakesWithoutADryVoice)
{
    struct Case
    {
        const char* what;
        juce::StringArray files;
        const char* status;
    };
    const Case cases[] = {
        { "mix only", mixOnly,
          "This take has only the Mix: notes can only be fixed on takes recorded with Audio Rec [4] (all four files, the default)." },
        { "voice and music, no dry file", twoLines,
          "This take has no Vocal (dry).wav: notes can only be fixed on takes recorded with Audio Rec [4] (all four files, the default)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = open (makeTake (recordings, c.what, c.files, 1.0));
        e.selectTab (1);
        EXPECT_EQ (e.pitchView->statusText, c.status);
        EXPECT_TRUE (e.pitchView->statusIsError);
        EXPECT_FALSE (e.pitchBusy) << "a later try is made again";
        EXPECT_EQ (e.renderPool.getNumJobs(), 0);
        // No voice render is looked after without a dry voice.
        e.edit.chain = chainWith (50.0);
        e.editChanged();
        zorvatest::pumpMessages (600);
        EXPECT_TRUE (e.renderingKey.isEmpty());
        editor.reset();
    }
}

TEST_F (TakeEditorJobs, ThePitchAnalysisDropsOrphanNoteEditsWithoutAnUndoStep)
{
    const auto folder = makeTake (recordings, "Take", withDry, 3.0);
    TakeEdit saved;
    TakeEdit::NoteEdit orphan;
    orphan.id = 987654;   // no note starts there
    orphan.pitchShiftCents = 50.0f;
    saved.setNoteEdit (orphan);
    ASSERT_TRUE (saved.save (folder));

    // The note edit makes the edit want a rendered voice: a held button keeps that render
    // away, so the render pool holds only the pitch job.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto& e = open (folder);
    e.renderVoice = renders->function();
    ASSERT_EQ (e.edit.noteEdits.size(), 1u);
    e.selectTab (1);
    EXPECT_EQ (e.pitchView->statusText, "Reading the pitch of the dry voice...");
    EXPECT_TRUE (e.pitchBusy);
    e.startPitchAnalysis();   // a second call while it runs does nothing
    EXPECT_EQ (e.renderPool.getNumJobs(), 1);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.pitchBusy; }, 60000));
    ASSERT_NE (e.pitchResult, nullptr) << e.pitchError;
    EXPECT_EQ (e.pitchView->analysis, e.pitchResult);
    EXPECT_TRUE (e.edit.noteEdits.empty());
    EXPECT_TRUE (e.undoStack.empty());
    EXPECT_FALSE (e.edit == e.savedEdit) << "saved like any edit";
    e.startPitchAnalysis();
    EXPECT_EQ (e.renderPool.getNumJobs(), 0) << "once there, it is not read again";
    EXPECT_EQ (renders->calls.load(), 0);
}

TEST (TakeEditorGrid, FourBeatsAndATempoMakeAGrid)
{
    struct Case
    {
        int beats;
        double period;
        bool usable;
    };
    for (const auto& c : { Case { 3, 0.5, false }, Case { 4, 0.5, true }, Case { 4, 0.0, false }, Case { 16, 0.4, true } })
    {
        timestretch::Beats grid;
        for (int i = 0; i < c.beats; ++i)
            grid.times.push_back (i * 0.5);
        grid.period = c.period;
        EXPECT_EQ (TakeEditor::usableGrid (grid), c.usable) << c.beats << " beats, period " << c.period;
    }
}

TEST_F (TakeEditorJobs, ACompChangeReadsThePitchAgainBeforeTheRender)
{
    auto& e = openWithDry();
    e.selectTab (1);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.pitchResult != nullptr; }, 60000)) << e.pitchError;

    // A phrase of another take, as the comp job leaves it in the take's "comp" folder.
    const auto phrase = e.stems.folder.getChildFile ("comp").getChildFile ("phrase.wav");
    ASSERT_TRUE (taketest::writeWav (phrase, 48000.0, 1, 48000, taketest::sineWave (330.0, 0.2, 48000.0), 32));
    TakeEdit::Comp comp;
    comp.file = "comp/phrase.wav";
    comp.at = 48000;
    comp.start = 1.2;
    comp.end = 1.8;
    comp.source = "Take 2";
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    e.pushUndo();
    e.edit.addComp (comp);
    e.editChanged();
    e.updateProRender();
    EXPECT_EQ (e.pitchResult, nullptr);
    EXPECT_TRUE (e.pitchBusy);
    EXPECT_TRUE (e.renderingKey.isEmpty()) << "the render waits";
    juce::ModifierKeys::currentModifiers = {};

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->calls.load() == 1; }, 60000));
    {
        const std::lock_guard<std::mutex> guard (renders->lock);
        EXPECT_TRUE (renders->compFileThere[0]) << "the pitch job, queued first, made the comped voice";
    }
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.pitchResult != nullptr; }, 60000));
    EXPECT_EQ (e.analysedComps, e.edit.comps);
}

TEST_F (TakeEditorJobs, ATakeAnalysisAfterACancelledExportSucceeds)
{
    auto& e = openWithDry();
    // A writer that takes its time over every block.
    struct SlowWriter : AudioExporter::Writer
    {
        bool write (const float*, const float*, int) override
        {
            juce::Thread::sleep (20);
            return true;
        }
        bool finish() override { return true; }
    };
    e.createWriter = [] (int, const juce::File&, double, const AudioExporter::Metadata&, juce::String&)
    { return std::unique_ptr<AudioExporter::Writer> (new SlowWriter()); };
    e.exportFormat = AudioExporter::wav24;
    TakeEditor::exportChosen (&e, "wav", scratch.folder.getChildFile ("out.wav"));
    ASSERT_TRUE (e.exporting);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.jobProgress->load() > 0.0f; }, 20000));
    e.jobCancel->store (true);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.exporting; }, 20000));
    EXPECT_TRUE (toasts.empty());

    const auto before = e.analysis;
    e.loadError.clear();
    e.startAnalysis (false);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.analysis != before || e.loadError.isNotEmpty(); }, 20000));
    EXPECT_TRUE (e.loadError.isEmpty()) << e.loadError;
    EXPECT_NE (e.analysis, before);
}

// The file chooser answers whenever the singer is done with it, and the editor goes on
// meanwhile: an edit changed since Export was pressed may be rendering still, or have
// failed to render. The answer then exports nothing (never the older render under the
// name of the new edit) and says why.
TEST_F (TakeEditorJobs, AChooserThatAnswersAfterTheEditChangedExportsOnlyTheEditAsItIsNow)
{
    auto& e = openWithDry();
    e.exportFormat = AudioExporter::wav24;
    changeChain (e, 70.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->finished.load() == 1 && e.renderingKey.isEmpty(); }, 20000));
    ASSERT_FALSE (e.proBusy()) << "Export may be pressed: the render matches the edit";

    struct Case
    {
        const char* what;
        bool fails;
        const char* title;
        const char* body;
    };
    const Case cases[] = {
        { "the new edit still renders", false, "Export", "The edited voice is still being rendered. Export once it is ready." },
        { "the new edit failed to render", true, "The edit couldn't be rendered",
          "Can't render the edited voice: The render broke\nNothing was exported." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        renders->succeed = ! c.fails;
        renders->holdMs = c.fails ? 0 : 20000;
        const int callsBefore = renders->calls.load();
        changeChain (e, c.fails ? 60.0 : 90.0);
        if (c.fails)
        {
            ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.renderFailedKey == e.edit.proRenderKey(); }, 20000));
        }
        else
        {
            ASSERT_TRUE (zorvatest::pumpUntil ([&] { return renders->calls.load() > callsBefore; }, 20000));
        }
        toasts.clear();
        const auto target = scratch.folder.getChildFile (juce::String (c.what) + ".wav");
        TakeEditor::exportChosen (&e, "wav", target);
        EXPECT_FALSE (e.exporting);
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].title, c.title);
        EXPECT_EQ (toasts[0].body, c.body);
        zorvatest::pumpMessages (50);
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE (AudioExporter::partFileFor (target).exists());
    }

    // Once the edit renders, the same answer exports it.
    renders->holdMs = 0;
    renders->succeed = true;
    changeChain (e, 95.0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.renderedKey == e.edit.proRenderKey() && ! e.proBusy(); }, 20000));
    toasts.clear();
    const auto target = scratch.folder.getChildFile ("Rendered.wav");
    TakeEditor::exportChosen (&e, "wav", target);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.exporting; }, 60000));
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].title, "Exported Rendered.wav");
}
