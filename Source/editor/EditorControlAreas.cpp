// The main window's painted controls, for windows that keep clear of them (the floating
// record pill). The layout empties the areas it does not show; the studio's own controls
// are left out while the Livestream page lies over them.
#include "editor/PluginEditor.h"

std::vector<juce::Rectangle<int>> CalvaneAudioProcessorEditor::paintedControlAreas() const
{
    std::vector<Rect> areas;
    const auto add = [&areas] (std::initializer_list<Rect> list)
    {
        for (const auto& r : list)
            if (! r.isEmpty())
                areas.push_back (r);
    };
    add ({ versionChipArea, notificationsButtonArea, aiKeyChipArea, fileButtonArea, audioButtonArea, settingsButtonArea,
           compactButtonArea, pinButtonArea, minimiseButtonArea, closeButtonArea, themeButtonArea, studioTabArea, liveTabArea,
           cameraPillArea, aiAssistantButtonArea, topNoticePrimaryButtonArea, topNoticeSecondaryButtonArea,
           topNoticeThirdButtonArea, healthButtonArea, communityButtonArea, limiterIndicatorArea,
           aiToneEnabled ? aiKeyStatusArea : Rect(), balanceChipVisible ? balanceChipArea : Rect() });
    for (const auto& r : statusSegmentAreas)
        add ({ r });
    if (liveTabShowing)
        return areas;

    add ({ tunePillArea, keyDownArea, keyUpArea, majorMinorArea, keyChipArea, transposeDownArea, transposeUpArea,
           keyAdviceSuggestionArea, voiceRangeButtonArea, savePresetButtonArea, knobDrawerHandleArea, voiceColorLabelArea,
           pkVoiceFxLabelArea, recordButtonArea, takesButtonArea, recordOptionsButtonArea, makeVideoButtonArea,
           micSetupButtonArea, eqButtonArea, tuneButtonArea, soundEffectsButtonArea, karaokeButtonArea, scoreButtonArea,
           transposeValueArea, quickStripArea });
    for (const auto& r : voiceTileAreas)
        add ({ r });
    if (knobsShown())
    {
        for (const auto& r : knobSlotAreas)
            add ({ r });
        for (const auto& r : knobValueLabelAreas)
            add ({ r });
    }
    return areas;
}
