// Tooltips of the painted controls: the window finds the control under the mouse with
// the layout's rectangles, in a fixed order, first match wins.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "pads/QuickActions.h"

// Builds the text afresh on each call, so it follows the current state (recording, pinned, update
// found). An empty string means that no listed control is under the mouse.
juce::String CalvaneAudioProcessorEditor::getTooltip()
{
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // The mouse position arrives in screen coordinates as floats; a null source component makes
    // JUCE convert from the screen. Rounding gives the integer point that the layout's rectangles
    // are tested with.
    const auto p = getLocalPoint (nullptr, screen).roundToInt();

    if (recordButtonArea.contains (p))
    {
        auto text = processorRecording() ? TRANS ("Stop and preview the take") : TRANS ("Record");
        const auto* quick = audioProcessor.getQuickActions();
        // Without quick actions a default KeyPress stands in. Its key code is 0, so the test below
        // leaves the text without a shortcut in brackets.
        const auto key = quick != nullptr ? quick->getRecordHotkey() : juce::KeyPress();
        if (key.getKeyCode() != 0)
            text << " (" << GlobalHotkeys::describe (key) << ")";
        return text;
    }
    if (recordOptionsButtonArea.contains (p)) return TRANS ("Tracks each take records");
    if (makeVideoButtonArea.contains (p)) return TRANS ("Make a video from the newest take");
    if (takesButtonArea.contains (p)) return TRANS ("Recordings: listen, edit, make a video");
    if (communityButtonArea.contains (p)) return TRANS ("Share presets with the community");
    if (notificationsButtonArea.contains (p)) return TRANS ("Notifications");
    if (pinButtonArea.contains (p)) return windowPinned ? TRANS ("Unpin the window") : TRANS ("Keep the window on top");
    if (compactButtonArea.contains (p))
        return TRANS ("Compact mode: a small row of buttons above every window instead of this window");
    if (aiAssistantButtonArea.contains (p))
        return assistantOpen ? TRANS ("Hide the Zorva Assistant") : TRANS ("Zorva Assistant: describe the voice you want");
    // The chip has a tooltip only while an update is known. Both flags are the copies stored by
    // runNotificationDuties, so they can trail the update manager by a few timer ticks.
    if (updateAvailable && versionChipArea.contains (p))
        return updateRequired ? TRANS ("Update required") : TRANS ("A new version is available");
    if (eqButtonArea.contains (p)) return TRANS ("Edit EQ");
    if (tuneButtonArea.contains (p)) return TRANS ("Edit Tune");
    // While its label flag is set, this button gives no tooltip and the search goes on to the
    // tests below; the next line does the same with flag 3.
    if (! footerLabelFlags[2] && scoreButtonArea.contains (p)) return TRANS ("Score");
    if (! footerLabelFlags[3] && soundEffectsButtonArea.contains (p)) return TRANS ("PK Effects");
    if (! cameraPillArea.isEmpty() && cameraPillArea.contains (p))
    {
        // Without a live page the idle pill supplies both state and text. States other than 1 and
        // 2 fall through to the offer to turn it on.
        const auto status = livePage != nullptr ? livePage->cameraPill() : zvlive::idlePill();
        const auto action = status.state == 1 ? TRANS ("click to turn it off")
                          : status.state == 2 ? TRANS ("click to see what it needs")
                                              : TRANS ("click to turn it on");
        return status.text + " - " + action;
    }
    return {};
}
