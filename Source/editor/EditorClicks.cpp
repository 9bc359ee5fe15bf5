// What a press on the painted window means. The controls the window paints itself are
// rectangles; a press is tested against them in one fixed order and the first that holds
// the point runs its action. Outside every control a primary press drags the frameless
// window and a secondary press does nothing. Keys go to the quick actions.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioToast.h"

namespace
{
// A control that is not laid out has an empty rectangle and so cannot be hit. The right and bottom
// edges do not belong to a rectangle, so neighbours that touch do not share a point.
bool inside (const juce::Rectangle<int>& r, juce::Point<int> p) { return ! r.isEmpty() && r.contains (p); }
}

// Each stage that uses the press returns, so a later one sees it only when all earlier ones
// passed. What floats above the window (the notice, a toast) comes before the painted controls,
// then the status segments, and dragging is what remains.
void CalvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const bool secondary = e.mods.isPopupMenu();
    // Cleared at the start of each press, so that one which ends on a control does not inherit the
    // drag state of the press before.
    windowDragActive = false;

    // The notice takes every primary press inside it, also between its buttons.
    if (! secondary && topNoticeKind != 0 && inside (topNoticeArea, p))
    {
        handleTopNoticeClick (p);
        return;
    }

    // A click away from a typed knob value applies it; the click still does its own job.
    if (inlineEditKnob >= 0 && ! inlineKnobEditor.getBounds().contains (p))
        commitInlineKnobEdit();

    // A true result means that the toast used the press; the window is repainted and the control
    // underneath does not react.
    if (StudioToast::handleMouseDown (p, nullptr))
    {
        repaint();
        return;
    }

    if (handleRegionPress (p, secondary, e.getScreenPosition()))
        return;

    // A negative number means no segment. Segment 3 opens the input device list with either
    // button, and segment 0 does so with the secondary one; a primary press on segment 0, like any
    // press on the other segments, opens the driver and sound card list.
    if (const int segment = statusSegmentAt (p); segment >= 0)
    {
        if (segment == 3 || (segment == 0 && secondary))
            showInputDevicePopup();
        else
            showDriverAndSoundCardPopup();
        return;
    }

    // Bare background: the window follows the pointer.
    if (! secondary)
        beginWindowDrag (e.getScreenPosition());
}

// Returns true when a control took the press, even if its action had nothing to do, so that
// mouseDown does not go on to start a drag. The order matters where rectangles overlap: a smaller
// one must be tested before the area that encloses it.
bool CalvaneAudioProcessorEditor::handleRegionPress (juce::Point<int> p, bool secondary, juce::Point<int> screenPoint)
{
    if (inside (versionChipArea, p))
    {
        auto* updates = audioProcessor.getUpdateManager();
        // Without an update manager the chip behaves as if there were no update. A required update
        // closes the application dialog before its own prompt opens, while an optional one toggles
        // the small popover.
        const bool available = updates != nullptr && updates->updateAvailable.load();
        if (available && updates->updateRequired.load())
        {
            if (appDialog != nullptr && appDialog->isVisible())
                appDialog->close();
            if (updateDialog != nullptr)
                updateDialog->openUpdatePrompt();
        }
        else if (available)
        {
            toggleUpdatePopover();
        }
        else
        {
            // The Settings dialog opens on its last tab, the one about the program.
            SettingsPanel::lastTab = std::numeric_limits<int>::max();
            showSettingsMenu();
        }
        return true;
    }
    if (inside (notificationsButtonArea, p)) { toggleNotificationPanel(); return true; }
    if (inside (studioTabArea, p))           { showLiveTab (false, false); return true; }
    if (inside (liveTabArea, p))             { showLiveTab (true, false); return true; }
    if (inside (cameraPillArea, p))
    {
        if (livePage == nullptr)
        {
            showLiveTab (true, true);
            return true;
        }
        // Result 2 shows the live tab and result 1 asks before the camera goes off; any other
        // result needs no step here. The header and tab strip are repainted in all these cases.
        const int result = livePage->pillClick();
        if (result == 2)
            showLiveTab (true, true);
        else if (result == 1)
            askCameraOff();
        repaint (headerArea.getUnion (tabStripArea));
        return true;
    }
    if (inside (aiKeyChipArea, p))          { setAiToneEnabled (! aiToneEnabled); return true; }
    if (inside (audioButtonArea, p))        { openAudioDeviceSettingsModal(); return true; }
    if (inside (aiAssistantButtonArea, p))  { setAssistantOpen (! assistantOpen); return true; }
    if (inside (fileButtonArea, p))         { showFileMenu(); return true; }
    if (inside (settingsButtonArea, p))     { showSettingsMenu(); return true; }
    if (inside (pinButtonArea, p))          { setWindowPinned (! windowPinned); return true; }
    if (inside (compactButtonArea, p))
    {
        // Later, so that the press ends before the window hides.
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        // The message runs after this press has returned, when the editor may already be gone, so
        // the pointer is tested again.
        juce::MessageManager::callAsync ([self] { if (self != nullptr) self->enterEdgeBar(); });
        return true;
    }
    if (inside (minimiseButtonArea, p))    { minimiseWindow(); return true; }
    if (inside (closeButtonArea, p))
    {
        // A surrounding DocumentWindow decides for itself what closing means. Without one,
        // createInstance is set only in an application, which asks and then stops its message
        // loop; in a plug-in the press is taken and nothing closes.
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->closeButtonPressed();
        else if (juce::JUCEApplicationBase::createInstance != nullptr)
            askBeforeQuitting ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        return true;
    }
    if (inside (themeButtonArea, p))        { showThemeMenu(); return true; }
    // Must stay behind the header's buttons, or the drag would swallow their presses. A secondary
    // press is not taken here and goes on through the tests below.
    if (! secondary && inside (headerArea, p))
    {
        beginWindowDrag (screenPoint);
        return true;
    }
    if (inside (tunePillArea, p))           { openTunePage(); return true; }
    if (inside (keyChipArea, p))            { showToneMenu(); return true; }
    if (inside (savePresetButtonArea, p))   { showSavePresetDialog ({}); return true; }

    // The key and scale boxes carry the parameter attachments: selecting with a synchronous
    // notification sets the parameter at once.
    const auto stepCombo = [this] (juce::ComboBox& box, int next)
    {
        // The automatic key is switched off before the box changes, so a key or scale picked by
        // hand is set with the automatic choice already off.
        setAiToneEnabled (false);
        box.setSelectedItemIndex (next, juce::sendNotificationSync);
    };
    // Adding 11 modulo 12 is one step down without a negative index: 5 gives 4, and 0 wraps to 11.
    // Upwards, 11 wraps to 0.
    if (inside (keyDownArea, p))    { stepCombo (keyCombo, (keyCombo.getSelectedItemIndex() + 11) % 12); return true; }
    if (inside (keyUpArea, p))      { stepCombo (keyCombo, (keyCombo.getSelectedItemIndex() + 1) % 12); return true; }
    // Index 0 goes to 1 and anything else goes to 0, so from a scale further down the list the
    // first press selects the first scale.
    if (inside (majorMinorArea, p)) { stepCombo (scaleCombo, scaleCombo.getSelectedItemIndex() == 0 ? 1 : 0); return true; }

    if (inside (voiceRangeButtonArea, p))    { openVoiceRange (audioProcessor.getActiveSingerId()); return true; }
    if (inside (keyAdviceSingerArea, p))     { showSingerMenu ({}); return true; }
    if (inside (keyAdviceSuggestionArea, p)) { applyKeySuggestion(); return true; }
    if (inside (transposeDownArea, p) || inside (transposeValueArea, p) || inside (transposeUpArea, p))
    {
        pressMusicTranspose (p);
        return true;
    }
    if (inside (balanceChipArea, p)) { applyBalanceFix(); return true; }
    if (inside (knobDrawerHandleArea, p))
    {
        if (quickControls != nullptr)
            quickControls->setKnobDrawerOpen (! quickControls->isKnobDrawerOpen());
        return true;
    }
    for (int i = 0; i < mainknobs::count; ++i)
        if (inside (knobEqChipRect (i), p))
        {
            openEqPage (mainknobs::knobs[i].eq == mainknobs::EqChip::music ? EqTab::music : EqTab::voice);
            return true;
        }
    for (int i = 0; i < mainknobs::count; ++i)
        if (inside (knobValueLabelAreas[(size_t) i], p))
        {
            beginInlineKnobEdit (i);
            return true;
        }
    for (int page = 0; page < 2; ++page)
        if (inside (page == 0 ? voiceColorLabelArea : pkVoiceFxLabelArea, p))
        {
            // A press on the label of the page already shown is taken but repaints nothing.
            if (voiceFxPage != page)
            {
                voiceFxPage = page;
                repaint (voiceFxStripArea);
            }
            return true;
        }
    for (int k = 0; k < (int) voiceTileAreas.size(); ++k)
        if (inside (voiceTileAreas[(size_t) k], p))
        {
            triggerVoiceTile (k, secondary);
            return true;
        }

    if (inside (recordButtonArea, p))
    {
        if (secondary)
            showRecordingModal();
        else
            toggleSessionRecording();
        return true;
    }
    if (inside (recordOptionsButtonArea, p)) { showRecordingModal(); return true; }
    if (inside (takesButtonArea, p))         { showRecordingsBrowser ({}, false); return true; }
    if (inside (makeVideoButtonArea, p))     { openVideoMaker ({}, this); return true; }
    if (inside (micSetupButtonArea, p))
    {
        // Pressed again while the wizard is on screen it keeps its place; during its
        // fade-out it opens anew.
        if (calibrationOverlay != nullptr && ! (calibrationOverlay->isVisible() && ! calibrationOverlay->closing))
            calibrationOverlay->open();
        return true;
    }
    if (inside (eqButtonArea, p))           { openEqPage (EqTab::remembered); return true; }
    if (inside (tuneButtonArea, p))         { openTunePage(); return true; }
    if (inside (soundEffectsButtonArea, p)) { toggleSoundEffectsWindow(); return true; }
    if (inside (karaokeButtonArea, p))      { toggleKaraokeWindow(); return true; }
    // Tested only when the score hub exists; otherwise the press goes on to the remaining
    // controls. The arrow, or a secondary press anywhere on the button, opens the settings menu,
    // which is given the button's area in screen coordinates; the rest of the button toggles
    // scoring.
    if (scoreHub != nullptr && inside (scoreButtonArea, p))
    {
        if (secondary || inside (scoreArrowRect, p))
            scoreHub->showSettingsMenu (localAreaToGlobal (scoreButtonArea), this);
        else
            toggleScoring (this);
        repaint (scoreButtonArea.expanded (2));
        return true;
    }
    if (inside (communityButtonArea, p))
    {
        openCommunityPage (secondary ? CommunityPage::Tab::quickShare : CommunityPage::Tab::communityPresets);
        return true;
    }
    if (inside (musicEqStatusArea, p)) { openEqPage (EqTab::music); return true; }
    if (inside (healthButtonArea, p))  { showSystemAudioHealthModal(); return true; }
    return false;
}

// Expects a point inside one of the three transpose areas, as handleRegionPress ensures: whatever
// is neither the value nor the up area counts as down. The check of the music's route comes first,
// so it also holds back the reset to 0.
void CalvaneAudioProcessorEditor::pressMusicTranspose (juce::Point<int> p)
{
    if (! musicThroughChain())
    {
        // Only the livestream would change key: say so instead of moving a control that
        // the listener would not hear.
        StudioToast::show (StudioToast::Type::info, TRANS ("Transpose needs the music through Zorva"),
                           TRANS ("You hear the original track directly, so only the livestream would change key. Play the music through Zorva (Output settings) to transpose it."),
                           5000, this);
        return;
    }
    if (inside (transposeValueArea, p))
    {
        setMusicTranspose (0);
        return;
    }
    const auto* raw = audioProcessor.parameters.getRawParameterValue (paramid::musicTranspose);
    // The cast turns 2.9 into 2 and -2.9 into -2, so a step up from those gives 3 and -1. A
    // missing parameter counts as 0.
    const int t = raw != nullptr ? (int) raw->load() : 0;   // truncated toward zero
    setMusicTranspose (inside (transposeUpArea, p) ? t + 1 : t - 1);
}

void CalvaneAudioProcessorEditor::minimiseWindow()
{
    // The peer is null while the editor is not on a desktop window, so it is tested before its
    // handle is used. The native call is tried first; when it reports failure the enclosing
    // DocumentWindow is minimised, or the peer itself when there is none.
    auto* peer = getPeer();
    if (peer != nullptr && NativeWindowStyle::minimiseFrameless (peer->getNativeHandle()))
        return;
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setMinimised (true);
    else if (peer != nullptr)
        peer->setMinimised (true);
}

// Returning false lets JUCE offer the key to the parent components. In a plug-in the quit shortcut
// is not taken here, because no application instance exists there, and it goes to the quick
// actions like any other key.
bool CalvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+Q in the application asks first, like the close button.
    if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)
        && juce::JUCEApplicationBase::getInstance() != nullptr)
    {
        requestQuit();
        return true;
    }
    if (auto* quick = audioProcessor.getQuickActions())
        return quick->handleLocalKey (key);
    return false;
}

// Both values are stored before the layout and the repaint, so that these already work with them.
// resized() is called directly because the window's bounds have not changed.
void CalvaneAudioProcessorEditor::showLiveReadingsForTools (bool balanceChip, const juce::String& noteName)
{
    balanceChipVisible = balanceChip;
    shownNoteName = noteName;
    resized();
    repaint();
}
