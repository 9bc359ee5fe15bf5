// What the pointer does over the painted window: which control is hovered (for painting
// and the hand cursor), wheel steps over the knobs, and dragging the frameless window.
// Each hover member repaints only its own area when it changes.
#include "editor/PluginEditor.h"
#include "editor/EditorPaintRules.h"

namespace
{
// A control that has not been laid out has an empty area and so cannot be hit. The right and
// bottom edges are outside, so two areas that touch do not both claim a pixel.
bool inside (const juce::Rectangle<int>& r, juce::Point<int> p) { return ! r.isEmpty() && r.contains (p); }
}

void CalvaneAudioProcessorEditor::repaintRegion (juce::Rectangle<int> area)
{
    // An area wholly outside the window ends here, before the test hook, so the hook reports only
    // repaints that are really requested, already clipped.
    const auto clipped = area.getIntersection (getLocalBounds());
    if (clipped.isEmpty())
        return;
    if (onRepaintRegionForTests)
        onRepaintRegionForTests (clipped);
    repaint (clipped);
}

CalvaneAudioProcessorEditor::HoverState CalvaneAudioProcessorEditor::hoverStateForTests() const
{
    // Passed by position, so the order here has to follow HoverState.
    return { hoveredHeaderItem, hoveredVoiceFxLabel, hoveredVoiceTile, hoveredKnob, hoveredEqChip,
             hoveredFooterButton, hoveredStatusSegment, micSetupHover, drawerHandleHover };
}

// Works in two independent passes: the first only chooses the cursor, the second updates the hover
// members. A new control usually needs an entry in both, since neither list is derived from the
// other.
void CalvaneAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto knobUsable = [this] (int i) { return knob (i).isEnabled(); };   // parents included

    // 1. The hand over everything that reacts to a click.
    const Rect clickable[] = {
        versionChipArea, notificationsButtonArea, aiKeyChipArea, audioButtonArea, fileButtonArea, settingsButtonArea,
        compactButtonArea, pinButtonArea, minimiseButtonArea, closeButtonArea, themeButtonArea, tunePillArea,
        savePresetButtonArea, keyDownArea, keyUpArea, majorMinorArea, keyChipArea, transposeDownArea, transposeValueArea,
        transposeUpArea, keyAdviceSingerArea, keyAdviceSuggestionArea, voiceRangeButtonArea, topNoticePrimaryButtonArea,
        topNoticeSecondaryButtonArea, knobDrawerHandleArea, recordButtonArea, recordOptionsButtonArea, takesButtonArea,
        makeVideoButtonArea, micSetupButtonArea, eqButtonArea, tuneButtonArea, soundEffectsButtonArea, karaokeButtonArea,
        scoreButtonArea, communityButtonArea, healthButtonArea, musicEqStatusArea, balanceChipArea, studioTabArea,
        liveTabArea, cameraPillArea, aiAssistantButtonArea,
    };
    // The tests that follow run only while no hit has been found, as one hit is enough for the
    // hand.
    bool hand = std::any_of (std::begin (clickable), std::end (clickable), [p] (const Rect& r) { return inside (r, p); });
    if (! hand)
        hand = statusSegmentAt (p) >= 0;
    if (! hand)
        hand = inside (voiceColorLabelArea, p) || inside (pkVoiceFxLabelArea, p)
            || std::any_of (voiceTileAreas.begin(), voiceTileAreas.end(), [p] (const Rect& r) { return inside (r, p); });
    // A knob's value label counts only while the knob is enabled, but its EQ chip counts either
    // way. The hover loop further down applies the same two conditions.
    if (! hand)
        for (int i = 0; i < mainknobs::count && ! hand; ++i)
            hand = (inside (knobValueLabelAreas[(size_t) i], p) && knobUsable (i)) || inside (knobEqChipRect (i), p);
    setMouseCursor (hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // 2 to 10. The hover members, each repainting its own area when it changes.
    const auto update = [this] (auto& member, auto value, Rect area)
    {
        // Moves arrive in quick succession, mostly within the same control. Leaving here when the
        // value is unchanged means that only a real change costs a repaint.
        if (member == value)
            return;
        member = value;
        repaintRegion (area);
    };

    update (drawerHandleHover, inside (knobDrawerHandleArea, p), knobDrawerHandleArea);

    // -1 stands for nothing hovered, here and in the other index members.
    int knobHover = -1;
    int chipHover = -1;
    for (int i = 0; i < mainknobs::count; ++i)
    {
        if (inside (knobValueLabelAreas[(size_t) i], p) && knobUsable (i))
            knobHover = i;
        if (inside (knobEqChipRect (i), p))
            chipHover = i;
    }
    // The whole section is repainted because both the knob that loses the highlight and the one
    // that gains it must be redrawn.
    update (hoveredKnob, knobHover, knobSectionArea);
    update (hoveredEqChip, chipHover, knobSectionArea);
    update (micSetupHover, inside (micSetupButtonArea, p), footerArea);

    // The number is the item's code, not its place in the list, so entries can be moved without
    // changing a code. Order matters only where areas overlap: the search stops at the first hit.
    const std::pair<Rect, int> headerItems[] = {
        { versionChipArea, 0 }, { notificationsButtonArea, 15 }, { aiKeyChipArea, 1 }, { audioButtonArea, 16 },
        { aiAssistantButtonArea, 25 }, { fileButtonArea, 2 }, { settingsButtonArea, 3 }, { pinButtonArea, 26 },
        { compactButtonArea, 27 }, { minimiseButtonArea, 6 }, { closeButtonArea, 7 }, { themeButtonArea, 8 },
        { savePresetButtonArea, 17 }, { keyAdviceSingerArea, 18 }, { keyAdviceSuggestionArea, 19 },
        { voiceRangeButtonArea, 20 }, { communityButtonArea, 10 }, { healthButtonArea, 14 }, { balanceChipArea, 24 },
        { musicEqStatusArea, 28 }, { studioTabArea, 21 }, { liveTabArea, 22 }, { cameraPillArea, 23 },
    };
    int header = -1;
    for (const auto& [area, code] : headerItems)
        if (inside (area, p))
        {
            header = code;
            break;
        }
    // These items are spread over several parts of the window, the preset card's Save button among
    // them, so the whole window is repainted.
    update (hoveredHeaderItem, header, getLocalBounds());

    // The results 1 and 0 are the page numbers that paintVoiceFxStrip compares with.
    update (hoveredVoiceFxLabel, inside (pkVoiceFxLabelArea, p) ? 1 : inside (voiceColorLabelArea, p) ? 0 : -1, voiceFxStripArea);

    int tile = -1;
    for (int k = 0; k < (int) voiceTileAreas.size(); ++k)
        if (inside (voiceTileAreas[(size_t) k], p))
            tile = k;
    update (hoveredVoiceTile, tile, voiceFxStripArea);

    // Unlike the header list, the position is the code here: record is 0, mic setup 1, record
    // options 10. An entry put in the middle would shift the codes after it.
    const Rect footerButtons[] = { recordButtonArea, micSetupButtonArea, eqButtonArea, tuneButtonArea, soundEffectsButtonArea,
                                   communityButtonArea, takesButtonArea, karaokeButtonArea, scoreButtonArea,
                                   makeVideoButtonArea, recordOptionsButtonArea };
    int footer = -1;
    // There is no break, so the later entry wins where two areas overlap.
    for (int code = 0; code < (int) std::size (footerButtons); ++code)
        if (inside (footerButtons[code], p))
            footer = code;
    update (hoveredFooterButton, footer, footerArea);

    update (hoveredStatusSegment, statusSegmentAt (p), statusBarArea);
}

void CalvaneAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    // Leaving the window with nothing highlighted must not cost a full repaint. A new hover member
    // has to be added to this test, to the reset below and to hoverStateForTests.
    const bool anyHovered = hoveredHeaderItem != -1 || hoveredVoiceFxLabel >= 0 || hoveredVoiceTile >= 0 || hoveredKnob >= 0
                         || hoveredEqChip >= 0 || hoveredFooterButton >= 0 || hoveredStatusSegment >= 0
                         || micSetupHover || drawerHandleHover;
    if (! anyHovered)
        return;
    hoveredHeaderItem = hoveredVoiceFxLabel = hoveredVoiceTile = hoveredKnob = hoveredEqChip = -1;
    hoveredFooterButton = hoveredStatusSegment = -1;
    micSetupHover = drawerHandleHover = false;
    repaintRegion (getLocalBounds());
}

void CalvaneAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.getPosition();
    int index = -1;
    // Both the knob's slot and its value label take the wheel; the first match ends the loop.
    for (int i = 0; i < mainknobs::count && index < 0; ++i)
        if (inside (knobSlotAreas[(size_t) i], p) || inside (knobValueLabelAreas[(size_t) i], p))
            index = i;
    if (index < 0)
        return;
    auto& slider = knob (index);
    if (! slider.isEnabled())
        return;

    // A mostly sideways swipe on a touchpad turns the knob too.
    const float d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    // Without this a delta of zero would reach the notch rule below and count as one step down,
    // since that rule treats anything not above zero as negative.
    if (std::abs (d) <= 0.0001f)
        return;
    // A delta of 0.2 gives 3.6, rounded to 4 notches. With Shift it gives 0.8, which is below one
    // and is raised to a single notch, so a slow turn still moves the knob.
    const float a = d * (e.mods.isShiftDown() ? 4.0f : 18.0f);
    const int notches = std::abs (a) < 1.0f ? (d > 0.0f ? 1 : -1) : editorpaint::roundHalfAway (a);
    const double next = juce::jlimit (slider.getMinimum(), slider.getMaximum(),
                                      editorpaint::wheelKnobValue (slider.getValue(), notches, mainknobs::knobs[index].step));
    // The listeners run before this call returns, so the repaint that follows is requested with
    // the new value already passed on.
    slider.setValue (next, juce::sendNotificationSync);
    repaintRegion (knobSectionArea);
}

void CalvaneAudioProcessorEditor::beginWindowDrag (juce::Point<int> screenPoint)
{
    // Cleared first, so a refused drag cannot leave an earlier one running. There is nothing to
    // drag without a DocumentWindow above the editor, or in full screen or kiosk mode.
    windowDragActive = false;
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr || window->isFullScreen() || window->isKioskMode())
        return;
    windowDragActive = true;
    // Both starting points are kept so that mouseDrag can work from the total travel instead of
    // adding up small steps.
    windowDragStartPos = window->getPosition();
    windowDragStartScreen = screenPoint;
}

// The press itself is placed right (the window has not moved yet), but a later motion event
// carries a position relative to where the window was when the event was made; read against
// the window's present place, a queued event would count the window's own move again and the
// window would run ahead of the pointer. The pointer's true place on the screen is read instead.
juce::Point<int> CalvaneAudioProcessorEditor::pointerOnScreen() const
{
    return pointerOnScreenForTests ? pointerOnScreenForTests() : juce::Desktop::getMousePosition();
}

void CalvaneAudioProcessorEditor::mouseDrag (const juce::MouseEvent&)
{
    // Drag events also arrive for presses that did not start a window drag.
    if (! windowDragActive)
        return;
    // New place = start place + pointer travel. A window that began at (100, 50), with the pointer
    // going from (400, 60) to (430, 55), lands at (130, 45). The window is looked up again on each
    // event, so no pointer to it is kept between them.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setBounds (juce::Rectangle<int> (window->getWidth(), window->getHeight())
                               .withPosition (windowDragStartPos + (pointerOnScreen() - windowDragStartScreen)));
}

void CalvaneAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    windowDragActive = false;
}
