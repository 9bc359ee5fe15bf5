// What the main window's controls, its child windows and the services call back into:
// the preset box's context menu, the floating recorder's stems and last-take buttons,
// the tray icon's reopen click and the sound card's return.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "ui/StudioToast.h"
#include "ui/UiClock.h"

juce::PopupMenu CalvaneAudioProcessorEditor::presetContextMenu() const
{
    juce::PopupMenu menu;
    const auto& p = lookAndFeel.getPalette();
    StudioModal::addIconItem (menu, 900, TRANS ("Save current sound as a preset..."), StudioIcons::save, true, false, p.textPrimary);
    if (presetCombo.getSelectedId() > 1000)   // a user preset
    {
        StudioModal::addIconItem (menu, 901, TRANS ("Rename this preset..."), StudioIcons::pencil, true, false, p.textPrimary);
        StudioModal::addIconItem (menu, 902, TRANS ("Delete this preset"), StudioIcons::trash, true, false, p.textPrimary);
    }
    return menu;
}

// Mix only, then the processed voice, then the backing, then all four stems, and back
// to mix only; any other stored choice goes to mix only. The stems of a running take
// never change.
void CalvaneAudioProcessorEditor::cycleRecordStems()
{
    if (processorRecording())
        return;
    static constexpr int next[] = { 3, 11, 1, 1, 1, 15 };
    const int mask = audioProcessor.getRecordStems();
    audioProcessor.setRecordStems (juce::isPositiveAndNotGreaterThan (mask, 11) ? next[mask / 2] : 1);
    repaint();
}

// The recordings at the last take: the recorder's own, else the last one stopped
// elsewhere; without either the recordings open without a selection.
void CalvaneAudioProcessorEditor::openLastTake()
{
    const auto folder = edgeBarTakeFolder();
    bringMainWindowToFront();
    showRecordingsBrowser (folder, true);
}

// A click on the tray icon: in compact mode the bar stands for the window, so a hidden
// bar comes back and a shown one draws attention to itself for 1.6 s.
void CalvaneAudioProcessorEditor::reopenFromDock()
{
    if (! compactMode || edgeBar == nullptr)
    {
        bringMainWindowToFront();
        return;
    }
    if (! edgeBar->isVisible())
    {
        edgeBar->showBar();
        return;
    }
    edgeBar->attentionUntilMs = uiclock::nowMs() + 1600.0;
    edgeBar->toFront (false);
    edgeBar->updateOpacity();
    edgeBar->repaint();
}

void CalvaneAudioProcessorEditor::showDeviceRestored (const juce::String& deviceName)
{
    refreshAudioDeviceState();
    updateTopNotice();
    // Over the app dialog when one is open, where the user is looking.
    juce::Component* anchor = this;
    if (appDialog != nullptr && appDialog->isShowing())
        anchor = appDialog.get();
    showWindowToast ((int) StudioToast::Type::success, TRANS ("Sound card reconnected"),
                     TRANS ("%device% is back with your settings. Carry on singing.").replace ("%device%", deviceName), 5000, anchor);
}
