#include "takes/editor/TakeEditor.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeMixer.h"
#include "takes/TakeServices.h"
#include "video/VideoMakerWindow.h"

//==============================================================================
// The take analysis

void TakeEditor::startAnalysis (bool keepPosition)
{
    // The job reads only its own copies and the shared cells, which outlive the editor.
    juce::Component::SafePointer<TakeEditor> self (this);
    jobPool.addJob ([self, files = stems, cancel = jobCancel, progress = jobProgress, keepPosition]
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
                // A play that waited for the voice render starts once the render is in use.
                if (editor->playWhenRendered && ! editor->proBusy())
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
// The pitch analysis and the voice render come with the Pitch and Voice tabs.

void TakeEditor::startPitchAnalysis() {}
void TakeEditor::updateProRender() {}

//==============================================================================
// The Song colour & music tab

void TakeEditor::setupE7()
{
    masterPanel = std::make_unique<MasterPanel> (lookAndFeel, *host);
    masterPanel->onBeforeEdit = [this] { pushUndo(); };
    masterPanel->onMaster = storeInEdit (&TakeEdit::master);
    masterPanel->onMusic = storeInEdit (&TakeEdit::music);
    addChildComponent (*masterPanel);

    // A backing render found on disk for this edit is the one in use.
    if (stems.backingEdited)
        musicKeyApplied = musicrender::keyFor (edit.music);
    syncMasterPanel();
}

void TakeEditor::syncMasterPanel()
{
    if (masterPanel != nullptr)
        masterPanel->setState (edit.master, edit.music, lineCount() == 2);
}

// The backing render and the song-colour trim jobs come with the Song colour tab: until
// then nothing waits for them.
bool TakeEditor::musicBusy() const { return false; }
void TakeEditor::updateE7Jobs() {}
juce::String TakeEditor::masterTrimKey() const { return {}; }

//==============================================================================
// Level regions, menus, tidy tools and export come with their own pieces.

void TakeEditor::paintRegions (juce::Graphics&, float, float) {}
void TakeEditor::paintRegionAction (juce::Graphics&) {}
juce::Rectangle<int> TakeEditor::regionActionRect() const { return {}; }
void TakeEditor::openRegionEditor() {}
void TakeEditor::autoTidy() {}
void TakeEditor::cleanNoise() {}
void TakeEditor::showTargetMenu() {}
void TakeEditor::showFormatMenu() {}
void TakeEditor::showCompMenu() {}
void TakeEditor::exportTake() {}

//==============================================================================
// The video maker

void TakeEditor::openVideoMaker()
{
    if (analysis == nullptr)
        return;
    // The video maker reads the edit from the take folder too: it is written first.
    saveNow();
    VideoMakerWindow::open (*host, lookAndFeel, stems.folder, edit, this);
}
