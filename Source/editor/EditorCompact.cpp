// Compact mode: the standalone program hides its main window and the screen-edge bar
// stands in for it. Whatever needs the main window goes back to it through the bar's
// callbacks; dialogs opened from the bar appear on their own while the window stays
// hidden.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "dsp/ParameterTable.h"
#include "ui/NativeWindowStyle.h"

void CalvaneAudioProcessorEditor::enterEdgeBar()
{
    if (compactMode || juce::StandalonePluginHolder::getInstance() == nullptr)
        return;
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;

    if (edgeBar == nullptr)
    {
        edgeBar = std::make_unique<EdgeBar> (audioProcessor, lookAndFeel);
        wireEdgeBar (*edgeBar);
    }

    if (presetPicker != nullptr && presetPicker->isVisible() && presetPicker->getParentComponent() != nullptr)
        presetPicker->dismiss();

    compactMode = true;
    if (floatingRecorder != nullptr)
    {
        floatingRecorder->hiddenForCompactMode = true;
        floatingRecorder->syncVisibility();
    }
    edgeBar->showBar();
    window->setVisible (false);
}

void CalvaneAudioProcessorEditor::exitEdgeBar()
{
    if (! compactMode)
        return;
    compactMode = false;

    if (edgeBar != nullptr)
    {
        edgeBar->finishLevelSession();
        edgeBar->hideFlyout();
        if (edgeBar->dropGuide != nullptr)
            edgeBar->dropGuide->setVisible (false);
        edgeBar->setVisible (false);
        edgeBar->stopTimer();
    }
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setVisible (true);
    if (floatingRecorder != nullptr)
    {
        floatingRecorder->hiddenForCompactMode = false;
        floatingRecorder->syncVisibility();
    }
    syncPresetCombo();
    bringMainWindowToFront();
}

void CalvaneAudioProcessorEditor::raiseMainWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
    {
        if (window->isMinimised())
            window->setMinimised (false);
    }
    else
    {
        for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
            if (auto* peer = c->getPeer(); peer != nullptr && c->isOnDesktop())
            {
                if (peer->isMinimised())
                    peer->setMinimised (false);
                break;
            }
    }
    if (auto* top = getTopLevelComponent())
        top->toFront (true);
}

void CalvaneAudioProcessorEditor::bringMainWindowToFront()
{
    if (compactMode)
    {
        exitEdgeBar();   // it ends by coming back here
        return;
    }
    raiseMainWindow();
    // Making this program the front one: X11 has no such thing, so the window manager is
    // asked to activate the window for the user (nothing happens without one).
    juce::Process::makeForegroundProcess();
    if (auto* top = getTopLevelComponent(); top != nullptr && top->isVisible() && top->isOnDesktop())
        if (auto* peer = top->getPeer())
            NativeWindowStyle::activate (peer->getNativeHandle());
}

void CalvaneAudioProcessorEditor::openFromEdgeBar (std::function<void()> action)
{
    if (compactMode)
    {
        // The bar hands the focus back to the program the user came from; a dialog
        // opened from it must keep the focus instead.
        NativeWindowStyle::forgetFrontApp();
        juce::Process::makeForegroundProcess();
        if (appDialog != nullptr)
            appDialog->anchor = this;
    }
    if (action)
        action();
}

void CalvaneAudioProcessorEditor::openEdgeBarSettings()
{
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    openFromEdgeBar ([self]
    {
        if (self == nullptr)
            return;
        // The compact-mode tab is known once the dialog has built its tabs.
        self->showSettingsMenu();
        if (self->settingsPanel != nullptr && self->compactModeTabIndex >= 0)
            self->settingsPanel->selectTab (self->compactModeTabIndex);
    });
}

juce::File CalvaneAudioProcessorEditor::edgeBarTakeFolder() const
{
    const auto last = audioProcessor.getSessionRecorder().getLastTake().folder;   // copied under the recorder's lock
    if (last != juce::File() && last.isDirectory())
        return last;
    if (lastTakeFolder != juce::File() && lastTakeFolder.isDirectory())
        return lastTakeFolder;
    return {};
}

void CalvaneAudioProcessorEditor::setSpeakerModeFromEdgeBar (bool on)
{
    if (auto* p = audioProcessor.parameters.getParameter (paramid::speakerMode))
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
    if (on && speakerPauseActive)
    {
        audioProcessor.micMuted.exchange (false);
        speakerPauseActive = false;
    }
    updateTopNotice();
    repaint();
}

void CalvaneAudioProcessorEditor::toggleScoring (juce::Component* announceOn)
{
    if (scoreHub == nullptr)
        return;
    // Demo mode shows scoring as on: a click then can only switch it off.
    const bool next = scoreHub->isEnabled() ? false : ! karaokescore::ScoreSession::demoMode();
    scoreHub->setEnabled (next, announceOn);
}

bool CalvaneAudioProcessorEditor::scoringShownOn() const
{
    return scoreHub != nullptr && (scoreHub->isEnabled() || karaokescore::ScoreSession::demoMode());
}

void CalvaneAudioProcessorEditor::wireEdgeBar (EdgeBar& bar)
{
    using Self = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;
    Self self (this);

    bar.onShowMainWindow = [self] { if (self != nullptr) self->exitEdgeBar(); };
    bar.onToggleRecording = [self] { if (self != nullptr) self->toggleRecordingFromFloating(); };
    bar.onOpenTakes = [self]
    {
        if (self == nullptr)
            return;
        const auto folder = self->edgeBarTakeFolder();
        self->openFromEdgeBar ([self, folder] { if (self != nullptr) self->showRecordingsBrowser (folder, true); });
    };
    bar.onCustomise = [self] { if (self != nullptr) self->openEdgeBarSettings(); };
    bar.onQuit = [self]
    {
        if (self == nullptr)
            return;
        self->openFromEdgeBar ([self]
        {
            if (self == nullptr)
                return;
            // The window's close button asks before quitting.
            if (auto* window = self->findParentComponentOfClass<juce::DocumentWindow>())
                window->closeButtonPressed();
        });
    };
    bar.onAskSpeakerMode = [self]
    {
        if (self != nullptr)
            self->openFromEdgeBar ([self] { if (self != nullptr) self->askSpeakerMode(); });
    };
    bar.onSetSpeakerMode = [self] (bool on) { if (self != nullptr) self->setSpeakerModeFromEdgeBar (on); };
    bar.isSpeakerMode = [self] { return self != nullptr && self->parameterOn (paramid::speakerMode); };
    bar.presetEntries = [self]
    {
        if (self == nullptr)
            return std::vector<PresetPicker::Entry>();
        self->reloadUserPresets (false);
        return self->presetPickerEntries();
    };
    bar.currentPresetId = [self] { return self != nullptr ? self->presetCombo.getSelectedId() : 0; };
    bar.onApplyPreset = [self] (int id) { if (self != nullptr) self->applyPresetChoice (id); };
    bar.onPresetApplied = [self]
    {
        if (self == nullptr)
            return;
        self->syncPresetCombo();
        self->repaint();
    };
    bar.onToggleKaraoke = [self]
    {
        if (self != nullptr)
            self->openFromEdgeBar ([self] { if (self != nullptr) self->toggleKaraokeWindow(); });
    };
    bar.isKaraokeOpen = [self] { return self != nullptr && self->karaokeWindow != nullptr && self->karaokeWindow->isVisible(); };
    bar.onToggleScore = [self] { if (self != nullptr) self->toggleScoring (self.getComponent()); };
    bar.isScoreOn = [self] { return self != nullptr && self->scoringShownOn(); };
}
