// The take editor's background jobs: the take analysis (what the waveform, the player and
// the loudness readouts need), the pitch analysis of the dry voice (the Pitch tab's
// notes, with the render settings and the beat grid), and the render of the edited voice
// after each pause. A job works on copies and on cells it shares with the editor (its own
// cancel flag, a progress value) and answers through an asynchronous call that finds the
// editor gone, or the answer out of date, and then does nothing.
#include "takes/editor/TakeEditor.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeComp.h"
#include "takes/TakeMixer.h"
#include "takes/TakeServices.h"
#include "takes/VideoMakerDoor.h"
#include "takes/render/BeatGrid.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchCache.h"
#include "takes/render/ProRender.h"

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
// An edit rests this long before its voice is rendered.
constexpr double renderPauseMs = 450.0;
} // namespace

std::shared_ptr<std::atomic<bool>> TakeEditor::newJobCell()
{
    jobCells.erase (std::remove_if (jobCells.begin(), jobCells.end(), [] (const auto& cell) { return cell.expired(); }),
                    jobCells.end());
    auto cell = std::make_shared<std::atomic<bool>> (false);
    jobCells.push_back (cell);
    return cell;
}

//==============================================================================
// The take analysis

void TakeEditor::startAnalysis (bool keepPosition)
{
    // A fresh cancel flag: a cancelled export before it must not stop this one.
    juce::Component::SafePointer<TakeEditor> self (this);
    jobPool.addJob ([self, files = stems, cancel = newJobCell(), progress = jobProgress, keepPosition]
    {
        auto measured = std::make_shared<TakeAnalysis>();
        juce::String error;
        const bool ok = measured->analyse (files, error, [cancel] { return cancel->load(); },
                                           [progress] (double done) { progress->store ((float) done); });

        juce::MessageManager::callAsync ([self, measured, ok, error, keepPosition]
        {
            auto* editor = self.getComponent();
            if (editor == nullptr)
                return;
            if (! ok)
            {
                editor->loadError = TRANS (error);
                editor->repaint();
                return;
            }

            auto& player = editor->processor.player();
            const double position = player.loadedPath.isNotEmpty() && player.getSampleRate() > 0.0
                                        ? player.getPositionSeconds()
                                        : 0.0;
            const bool wasPlaying = keepPosition && player.isPlaying();

            editor->analysis = measured;
            ++editor->analysisGeneration;
            editor->updateFileLoudness();
            if (! player.loadTake (editor->stems))
            {
                editor->loadError = TRANS ("Can't play this file");
                editor->repaint();
                return;
            }
            {
                auto settings = TakeMixer::makeSettings (editor->edit, *measured, editor->masterTrimDb);
                const juce::SpinLock::ScopedLockType lock (player.mixLock);
                player.mixSettings = std::move (settings);
            }
            const double takeLength = measured->sampleRate > 0.0 ? (double) measured->lengthSamples / measured->sampleRate
                                                                 : 0.0;
            player.setPosition (juce::jlimit (0.0, takeLength, editor->edit.in));

            if (keepPosition)
            {
                player.setPosition (position);
                // A play that waited for the voice render starts once that render is in use.
                if (editor->playWhenRendered && editor->renderKey() == editor->renderedKey)
                {
                    editor->playWhenRendered = false;
                    player.play();
                }
                else if (wasPlaying)
                {
                    player.play();
                }
            }
            editor->repaint();
        });
    });
}

//==============================================================================
// The pitch analysis

void TakeEditor::startPitchAnalysis()
{
    if (pitchResult != nullptr || pitchBusy || pitchView == nullptr)
        return;
    if (! hasDry())
    {
        const bool separate = stems.vocal.existsAsFile() && stems.backing.existsAsFile();
        pitchView->setStatus (separate ? TRANS ("This take has no Vocal (dry).wav: notes can only be fixed on takes recorded with Audio Rec [4] (all four files, the default).")
                                       : TRANS ("This take has only the Mix: notes can only be fixed on takes recorded with Audio Rec [4] (all four files, the default)."),
                              -1.0f, true);
        return;
    }

    pitchBusy = true;
    pitchView->setStatus (TRANS ("Reading the pitch of the dry voice..."), 0.0f, false);
    juce::Component::SafePointer<TakeEditor> self (this);
    renderPool.addJob ([self, folder = stems.folder, copy = edit, cancel = pitchCancel]
    {
        juce::String error;
        auto result = std::make_shared<pitchanalysis::Result>();
        const auto dry = takecomp::dryFileFor (folder, copy, error);
        if (dry != juce::File())
            *result = pitchanalysis::loadOrAnalyse (folder, dry, error, [cancel] { return cancel->load(); });
        auto settings = std::make_shared<prorender::Settings> (prorender::settingsFor (folder, copy));
        auto beatGrid = std::make_shared<timestretch::Beats> (timestretch::beatsFor (folder));

        juce::MessageManager::callAsync ([self, result, error, settings, beatGrid, comps = copy.comps]
        {
            auto* editor = self.getComponent();
            if (editor == nullptr)
                return;
            editor->pitchBusy = false;
            editor->analysedComps = comps;
            // Fewer than four beats, or no tempo, is no grid (an earlier one goes too).
            editor->beats = usableGrid (*beatGrid) ? beatGrid : nullptr;

            if (! (result->sampleRate > 0.0))
            {
                editor->pitchError = error.isNotEmpty() ? TRANS (error) : TRANS ("Can't read the pitch of this take");
                if (editor->pitchView != nullptr)
                    editor->pitchView->setStatus (editor->pitchError, -1.0f, true);
                return;
            }

            editor->pitchResult = result;
            editor->pitchError.clear();
            // Edits of notes the new analysis no longer has go, without an undo step.
            const auto before = editor->edit;
            notemodel::dropOrphanEdits (editor->edit, notemodel::notesFor (*result, editor->edit));
            if (editor->edit != before)
                editor->editChanged();
            if (editor->pitchView != nullptr)
            {
                editor->pitchView->setAnalysis (result, { settings->grid, settings->keyLabel, settings->chainTuned });
                editor->pitchView->setStatus ({}, -1.0f, false);
            }
        });
    });
}

bool TakeEditor::usableGrid (const timestretch::Beats& grid)
{
    return grid.times.size() >= 4 && grid.period > 0.0;
}

//==============================================================================
// The voice render

void TakeEditor::updateProRender()
{
    if (! hasDry() || pitchView == nullptr)
        return;

    // The comps changed since the notes were read: the dry voice is another one now.
    if (pitchResult != nullptr && ! pitchBusy && edit.comps != analysedComps)
    {
        pitchResult = nullptr;
        startPitchAnalysis();
    }

    const auto key = renderKey();
    const bool ready = renderNow
                       || (nowMs() - lastChangeMs > renderPauseMs && dragMode == None
                           && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());

    // An edit that needs no rendered voice is due when a render is in use or running (the
    // empty key would otherwise pass for the empty "nothing running" and "nothing failed").
    const bool due = key.isEmpty() ? renderedKey.isNotEmpty() || renderingKey.isNotEmpty()
                                   : key != renderedKey && key != renderingKey && key != renderFailedKey;
    if (due && ready && analysis != nullptr)
    {
        // A render still running stops, and whatever it answers is not used.
        renderCancel->store (true);
        if (key.isEmpty())
        {
            // Nothing to render: the recorded voice plays again.
            renderingKey.clear();
            renderedKey.clear();
            renderNow = false;
            useStems (TakeStems::find (stems.folder, edit));
        }
        else
        {
            renderCancel = std::make_shared<std::atomic<bool>> (false);
            renderProgress->store (0.0f);
            renderingKey = key;
            renderNow = false;
            renderError.clear();

            juce::Component::SafePointer<TakeEditor> self (this);
            auto render = renderVoice ? renderVoice : RenderVoice (
                              [] (const juce::File& folder, const TakeEdit& rendered, const TakeEdit& wanted, juce::String& error,
                                  std::function<bool()> cancel, std::function<void (double)> progress)
                              { return prorender::renderPatchToCache (folder, rendered, wanted, error, cancel, progress); });
            renderPool.addJob ([self, render, folder = stems.folder, wanted = edit, rendered = renderedEdit, key,
                                cancel = renderCancel, progress = renderProgress]
            {
                juce::String error;
                const bool ok = render (folder, rendered, wanted, error, [cancel] { return cancel->load(); },
                                        [progress] (double done) { progress->store ((float) done); });
                if (cancel->load())
                    return;
                juce::MessageManager::callAsync ([self, folder, wanted, key, ok, error]
                {
                    auto* editor = self.getComponent();
                    if (editor == nullptr || key != editor->renderingKey)
                        return;   // gone, or a later render started since
                    editor->renderingKey.clear();
                    if (ok)
                    {
                        editor->renderedKey = key;
                        editor->renderedEdit = wanted;
                        editor->useStems (TakeStems::find (folder, wanted));
                        editor->syncVoicePanel();
                        return;
                    }
                    editor->renderFailedKey = key;
                    editor->renderError = TRANS (error);
                    if (editor->playWhenRendered)
                    {
                        // The take plays with the voice it had.
                        editor->playWhenRendered = false;
                        editor->processor.player().play();
                    }
                });
            });
        }
    }

    // What is heard, on the two tabs that change the voice.
    const int percent = (int) (100.0f * renderProgress->load());
    const bool failed = renderError.isNotEmpty() && key == renderFailedKey;
    if (tab == 2 && voicePanel != nullptr)
    {
        if (renderingKey.isNotEmpty())
            voicePanel->setStatus (TRANS ("Rendering the voice with this chain... %pct%%").replace ("%pct%", juce::String (percent)), false);
        else if (failed)
            voicePanel->setStatus (TRANS ("Can't render the edited voice: %error%").replace ("%error%", renderError), true);
        else if (key != renderedKey)
            voicePanel->setStatus (TRANS ("Changed: the voice is rendered when you pause"), false);
        else
            voicePanel->setStatus (stems.vocalEdited ? TRANS ("Playing the voice rendered with this chain")
                                                     : TRANS ("Playing the voice as recorded"),
                                   false);
    }
    else if (tab == 1 && pitchResult != nullptr)
    {
        if (renderingKey.isNotEmpty())
            pitchView->setStatus (TRANS ("Rendering the edited voice... %pct%%").replace ("%pct%", juce::String (percent)),
                                  renderProgress->load(), false);
        else if (failed)
            pitchView->setStatus (TRANS ("Can't render the edited voice: %error%").replace ("%error%", renderError), -1.0f, true);
        else if (key != renderedKey)
            pitchView->setStatus (TRANS ("Edited: the voice is rendered when you pause"), -1.0f, false);
        else
            pitchView->setStatus (stems.vocalEdited ? TRANS ("Playing the edited voice") : TRANS ("Playing the voice as recorded"),
                                  -1.0f, false);
    }
}

//==============================================================================
// The video maker

void TakeEditor::openVideoMaker()
{
    if (analysis == nullptr)
        return;
    // The video maker reads the edit from the take folder too: it is written first.
    saveNow();
    videomakerdoor::open (*host, lookAndFeel, stems.folder, edit, this);
}
