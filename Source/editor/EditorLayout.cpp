// The main window's layout: every painted region's rectangle, computed from the width,
// the height and the few things that change what is shown. Text widths come from the
// look and feel's measuring, so labels collapse exactly when they no longer fit.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "takes/RecordingPanel.h"
#include "updates/UpdateManager.h"

namespace
{
int textW (const juce::String& text, float height) { return ModernLookAndFeel::textWidth (text, height, true); }
}

// Without quick controls there is no drawer that could be closed, so the knobs count as shown. The
// layout of the knob section and of the balance chip both ask this one method, as does the list of
// painted control areas.
bool CalvaneAudioProcessorEditor::knobsShown() const
{
    return quickControls == nullptr || quickControls->isKnobDrawerOpen();
}

juce::String CalvaneAudioProcessorEditor::recordLabel() const
{
    // The two states give texts of different width, and layoutFooter measures whichever one is
    // current, so starting or stopping a take changes the room the record button needs.
    if (! processorRecording())
        return TRANS ("Audio Rec");
    const double rate = audioProcessor.recordingSampleRate.load();
    // A rate of zero gives 0 seconds instead of a division by zero. With 480000 samples written at
    // 48000 Hz the label shows 10 seconds.
    const double seconds = rate > 0.0 ? (double) audioProcessor.getSessionRecorder().samplesWritten.load() / rate : 0.0;
    // "mm:ss", or "hh:mm:ss" from the first hour, as every surface of a take shows it.
    return TRANS ("Stop") + " " + RecordingPanel::formatDuration (seconds, false);
}

juce::String CalvaneAudioProcessorEditor::cameraPillLabel() const
{
    return livePage != nullptr ? livePage->cameraPill().label : zvlive::pillLabel ("Camera pill: off");
}

// The order of the steps matters: the header gives the top edge, the notice pushes the preset row
// down, the strip follows the row, and the footer is placed from the bottom. Only then is the
// height left for the knobs known, and the balance chip comes last of these because it reads the
// first knob's slot.
void CalvaneAudioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    // Only a docked assistant takes width from the content. With W at 1360 and the panel docked, U
    // is 1000 and Uc, which leaves 10 px at each side, is 980. An open panel that is not docked
    // leaves U at 1360 and covers the right part.
    const int side = (assistantOpen && assistantDocked) ? 360 : 0;
    const int U = W - side, Uc = U - 20;
    const bool standalone = isStandalone();
    const bool liveTab = hasLiveTab();

    // Must come first: the popovers below hang from rectangles it sets, and the top of all other
    // content is read from its header and tab strip. It gets the full W, since the header also
    // runs above the assistant's panel.
    layoutHeader (W, standalone, liveTab);

    // Re-anchor open header popovers under their buttons.
    if (notificationPanel != nullptr && notificationPanel->isVisible() && notificationPanel->isShowing())
        notificationPanel->showUnder (*this, notificationsButtonArea, true);
    if (updatePopover != nullptr && updatePopover->isVisible() && updatePopover->isShowing())
        updatePopover->showUnder (*this, versionChipArea, false);

    // That is 74 with the tab strip and 38 without it.
    const int top = ! tabStripArea.isEmpty() ? tabStripArea.getBottom() : headerArea.getBottom();

    // Top notice.
    topNoticeArea = topNoticePrimaryButtonArea = topNoticeSecondaryButtonArea = topNoticeThirdButtonArea = {};
    // With no notice and no tabs this is 46, which puts the preset row at 56. A notice 40 px high
    // would fill 43 to 83, make this 94 and move the row to 104.
    int y1 = top + 8;
    if (topNoticeKind != 0)
    {
        const int h = noticeHeightFor (U);
        topNoticeArea = { 10, top + 5, Uc, h };
        layoutNoticeButtons();
        y1 = topNoticeArea.getBottom() + 11;

        // The notice's text wraps differently once fonts and widths settle; measure again
        // after this layout and grow the window when the height changed.
        if (h != topNoticeHeight && ! liveTabShowing)
        {
            // The callback runs later from the message loop, when the editor may already be gone,
            // so it holds a safe pointer instead of a plain this.
            juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
            juce::MessageManager::callAsync ([self]
            {
                if (self == nullptr || self->topNoticeKind == 0)
                    return;
                // Width and height are worked out afresh, not captured, because the window, the
                // panel or the notice may have changed before the callback runs. The width follows
                // the same rule as U above.
                const int width = self->getWidth() - ((self->assistantOpen && self->assistantDocked) ? 360 : 0);
                if (self->noticeHeightFor (width) != self->topNoticeHeight)
                    self->updateWindowHeightForToggles();
            });
        }
    }

    // Preset row: preset card, key card, music card.
    presetRowArea = { 10, y1 + 10, Uc, 46 };
    const int rowY = presetRowArea.getY(), chipsY = rowY + 10;
    // In these sums a is the width of the AI key label, p the variable part of the preset card and
    // m the width of the transpose value. The fixed paddings and gaps are folded into the
    // constants, so a change to a chip's width below must be carried into them too.
    const int a = juce::jmax (textW (TRANS ("AI Key"), 10.5f), 35);
    const int p = juce::jlimit (120, 180, U - a - 687);
    // As the window widens, m grows first, from 84 to 132, and p starts to leave its 120 only
    // after that. With a at 40, m reaches its limit at U = 847 and p its 180 at U = 907.
    const int m = juce::jlimit (84, 132, U - a - p - 555);
    // True only once p and m are both at their smallest. With a at 40 that is below U = 799; the
    // tune pill is then dropped and its 80 px (74 plus a gap of 6) are given back.
    const bool tight = U < a + p + m + 555;
    const int extra = tight ? 0 : 80;
    // With U at 1000 and a at 40, p is 180 and m is 132, so 980 - 40 - 180 - 132 - 455 - 80 leaves
    // 93, or 31 for each of the three cards.
    const int spare = juce::jmax (Uc - a - p - m - 455 - extra, 0);
    const int s3 = spare / 3;

    presetCardArea = { 10, rowY, p + 28 + s3, 46 };
    layoutPresetBox();
    keyCardArea = { presetCardArea.getRight() + 10, rowY, juce::jmax (a + extra + 281 + s3, 0), 46 };
    musicCardArea = { keyCardArea.getRight() + 10, rowY, 0, 46 };
    // Measured from the right margin instead of adding a third share, so the pixels lost when
    // dividing by three end up here and the row still finishes at U - 10.
    musicCardArea.setWidth (juce::jmax (U - 10 - musicCardArea.getX(), 0));

    // Centres the chips in the key card: a + 29, 24, 118, 24 and 34 wide with gaps of 12, 4, 4 and
    // 4 make a + 253, plus the pill's 80 when it is shown.
    const int L = keyCardArea.getX() + keyCardArea.getWidth() / 2 - (a + extra + 253) / 2;
    tunePillArea = tight ? Rect() : Rect (L, chipsY, 74, 26);
    aiKeyChipArea = { L + extra, chipsY, a + 29, 26 };
    keyDownArea = { aiKeyChipArea.getRight() + 12, chipsY, 24, 26 };
    keyChipArea = { keyDownArea.getRight() + 4, chipsY, 118, 26 };
    keyUpArea = { keyChipArea.getRight() + 4, chipsY, 24, 26 };
    majorMinorArea = { keyUpArea.getRight() + 4, chipsY, 34, 26 };
    // Both combos lie on the same chip rectangle, so they follow it whenever the row moves.
    keyCombo.setBounds (keyChipArea);
    scaleCombo.setBounds (keyChipArea);

    // The same centring for the music card: 24, m, 24 and 34 with gaps of 6, 6 and 4 add up to m +
    // 98.
    const int L2 = musicCardArea.getX() + musicCardArea.getWidth() / 2 - (m + 98) / 2;
    transposeDownArea = { L2, chipsY, 24, 26 };
    transposeValueArea = { L2 + 30, chipsY, m, 26 };
    transposeUpArea = { L2 + m + 36, chipsY, 24, 26 };
    voiceRangeButtonArea = { L2 + m + 64, chipsY, 34, 26 };

    // Quick strip and the knob drawer's handle.
    const int stripHeight = quickControls != nullptr ? 82 : 62;
    quickStripArea = { 10, presetRowArea.getBottom() + 10, Uc, stripHeight };
    if (quickControls != nullptr)
        quickControls->setBounds (quickStripArea);
    // Centred on the strip, since half of its width of 34 less 7 equals the strip's left margin of
    // 10. It reaches 3 px into the strip, which is why layoutBalanceChip lists it among the
    // pass-through areas.
    knobDrawerHandleArea = { Uc / 2 - 7, quickStripArea.getBottom() - 3, 34, 14 };

    // Status bar, its right end left of the assistant's panel also where the panel lies
    // over the window's content (not widened for it).
    const int B = assistantOpen ? juce::jmin (U, W - 360) : U;
    statusBarArea = { 0, H - 32, B, 32 };
    communityButtonArea = { B - 158, H - 26, 26, 20 };
    limiterIndicatorArea = { B - 126, H - 26, 48, 20 };
    // Set even while the AI tone is off, so whoever reads this rectangle has to check
    // aiToneEnabled as well. The status text does so just below and then runs on to the community
    // button.
    aiKeyStatusArea = { B - 314, H - 26, 148, 20 };
    healthButtonArea = { 8, H - 26, 22, 20 };
    const int sx = aiToneEnabled ? aiKeyStatusArea.getX() : communityButtonArea.getX();
    statusTextArea = { 0, H - 32, sx - 10, 32 };

    // Needed before the effect strip and the knobs, which are both placed upwards from the
    // footer's top edge.
    layoutFooter (H, U, standalone);
    if (recordingPanel != nullptr)
        recordingPanel->setBounds (footerArea);

    // Voice effect strip: two group labels and six tiles.
    const int fy = footerArea.getY();
    voiceFxStripArea = { 10, fy - 62, Uc, 54 };
    voiceColorLabelArea = { 18, fy - 56, 116, 19 };
    pkVoiceFxLabelArea = { 18, fy - 34, 116, 20 };
    // With U at 1000 each tile is 134 wide and the sixth starts at 848.
    const int t = (U - 196) / 6;
    for (int k = 0; k < 5; ++k)
        voiceTileAreas[(size_t) k] = { 148 + k * (t + 6), fy - 56, t, 42 };
    // The last tile takes the remainder of the division, so the row ends at U - 18 at any width:
    // with U at 1003 the first five stay 134 wide and this one becomes 137.
    voiceTileAreas[5] = { 5 * t + 178, fy - 56, U - 5 * t - 196, 42 };

    layoutKnobSection (U, quickStripArea.getBottom(), fy);
    layoutBalanceChip();

    // The Livestream page and its resize border.
    if (livePage != nullptr && ! livePage->isDetached())
    {
        const int lt = ! topNoticeArea.isEmpty() ? topNoticeArea.getBottom() + 3 : top;
        // Uses the status bar's top, so it has to stay below that part of the layout. A window too
        // low for the page gives it height 0, not a negative one.
        livePage->setBounds (0, lt, W, juce::jmax (statusBarArea.getY() - lt, 0));
        // Each toFront here puts its component above the earlier ones, so the final stacking is
        // page, resize border, assistant panel. Passing false leaves the keyboard focus where it
        // is.
        if (liveTabShowing)
            livePage->toFront (false);
    }
    if (liveBorder != nullptr)
    {
        liveBorder->setBounds (0, 0, W, H);
        if (liveTabShowing)
            liveBorder->toFront (false);
    }

    // The assistant's panel at the right edge.
    if (assistant != nullptr)
    {
        auto* panel = assistant->panel.get();
        // The panel may have no parent yet or sit in another one. It is added without being shown,
        // and its visibility is then set from assistantOpen.
        if (panel->getParentComponent() != this)
            addChildComponent (panel);
        panel->setBounds (W - 360, top, 360, H - top);
        panel->setVisible (assistantOpen);
        if (assistantOpen)
            panel->toFront (false);
    }
    if (assistantGlowOverlay != nullptr)
        assistantGlowOverlay->setBounds (0, 0, assistantOpen ? W - 360 : W, H);
}

//==============================================================================
void CalvaneAudioProcessorEditor::layoutTabs (int mode)
{
    // Mode 2 is full labels with the "New" badge and mode 1 is labels without it. The icon-only
    // mode 0 has fixed widths and is set directly in layoutHeader.
    tabLabelMode = mode;
    studioTabArea = { 10, 38, textW (TRANS ("Sing & Record"), 12.5f) + 44, 36 };
    const int lw = textW (TRANS ("Livestream"), 12.5f) + 44 + (mode == 2 ? textW (TRANS ("New"), 10.0f) + 18 : 0);
    liveTabArea = { studioTabArea.getRight() + 2, 38, lw, 36 };
}

void CalvaneAudioProcessorEditor::layoutHeader (int W, bool standalone, bool liveTab)
{
    headerArea = { 0, 0, W, 38 };
    tabStripArea = liveTab ? Rect (0, 38, W, 36) : Rect();

    closeButtonArea = { W - 38, 6, 28, 26 };
    compactButtonArea = standalone ? Rect (W - 70, 6, 28, 26) : Rect();
    // X is the left edge of the last button placed so far, and X2 below plays the same part after
    // minimise and pin. With W at 1000 the standalone program gets X = 930 and X2 = 866, a plug-in
    // window 962 and 930.
    const int X = standalone ? W - 70 : W - 38;
    minimiseButtonArea = { X - 32, 6, 28, 26 };
    pinButtonArea = standalone ? Rect (X - 64, 6, 28, 26) : Rect();
    const int X2 = standalone ? W - 134 : W - 70;
    notificationsButtonArea = { X2 - 40, 6, 28, 26 };
    settingsButtonArea = { X2 - 70, 6, 28, 26 };
    themeButtonArea = { X2 - 112, 6, 40, 26 };

    const auto update = releaseInfo();
    updateAvailable = audioProcessor.getUpdateManager() != nullptr && audioProcessor.getUpdateManager()->updateAvailable.load();
    // The manager is read again without a null check because updateAvailable can only be true when
    // there is one.
    updateRequired = updateAvailable && audioProcessor.getUpdateManager()->updateRequired.load();
    const int titleEnd = 51 + textW ("Zorva", 15.0f) + textW (" ", 15.0f) + textW ("Studio", 15.0f);
    versionChipArea = { titleEnd, 9, textW ("v" + update.currentVersion, 11.0f) + 10 + (updateAvailable ? 16 : 0), 20 };

    const int fileW = juce::jmax (textW (TRANS ("File"), 11.5f), 27) + 41;
    const int audioW = textW (TRANS ("Audio"), 11.5f) + 41;
    const int aiW = textW (TRANS ("AI Assistant"), 11.5f) + 41;
    // Cleared first because the branches below set only the buttons they show; one left alone must
    // stay empty, not keep its place from the previous layout.
    fileButtonArea = audioButtonArea = aiAssistantButtonArea = studioTabArea = liveTabArea = cameraPillArea = {};
    audioButtonCompact = false;

    if (! liveTab)
    {
        tabLabelMode = 2;
        int x = themeButtonArea.getX() - 6;
        if (standalone)
        {
            aiAssistantButtonArea = { x - aiW, 6, aiW, 26 };
            x -= aiW + 6;
        }
        fileButtonArea = { x - fileW, 6, fileW, 26 };
        audioButtonArea = { fileButtonArea.getX() - 6 - audioW, 6, audioW, 26 };
        // The buttons grow leftwards from the theme button and must stop 25 px after the version
        // chip.
        const int T = versionChipArea.getRight() + 25;
        // First step when space runs out: the audio button shrinks to its icon, keeping the 6 px
        // gap to File.
        if (audioButtonArea.getX() < T)
        {
            audioButtonArea = { fileButtonArea.getX() - 34, 6, 28, 26 };
            audioButtonCompact = true;
        }
        // Second step: the assistant button becomes an icon instead, which may free enough for the
        // audio label to return. An assistant button of 120 px gives back 92. Only if that is
        // still too little does the audio button lose its label again.
        if (audioButtonArea.getX() < T && standalone)
        {
            aiAssistantButtonArea = { themeButtonArea.getX() - 34, 6, 28, 26 };
            fileButtonArea = { aiAssistantButtonArea.getX() - 6 - fileW, 6, fileW, 26 };
            audioButtonArea = { fileButtonArea.getX() - 6 - audioW, 6, audioW, 26 };
            audioButtonCompact = false;
            if (audioButtonArea.getX() < T)
            {
                audioButtonArea = { fileButtonArea.getX() - 34, 6, 28, 26 };
                audioButtonCompact = true;
            }
        }
        return;
    }

    int x = W - 10;
    if (standalone)
    {
        aiAssistantButtonArea = { x - aiW, 43, aiW, 26 };
        x -= aiW + 6;
    }
    // File belongs to the studio page, so it is left out while the Livestream page shows and the
    // audio button moves into its place.
    if (! liveTabShowing)
    {
        fileButtonArea = { x - fileW, 43, fileW, 26 };
        x -= fileW + 6;
    }
    layoutTabs (2);
    audioButtonArea = { x - audioW, 43, audioW, 26 };
    const int pw = textW (cameraPillLabel(), 11.5f) + 55;
    cameraPillArea = { audioButtonArea.getX() - 6 - pw, 43, pw, 26 };
    int limit = liveTabArea.getRight() + 16;

    // From here on each step runs only if the camera pill still comes closer than 16 px to the
    // tabs: first audio and pill shrink to icon size, then the badge goes, then the tab labels,
    // and last the assistant's label.
    if (cameraPillArea.getX() < limit)
    {
        audioButtonArea = { x - 28, 43, 28, 26 };
        audioButtonCompact = true;
        cameraPillArea = { x - 79, 43, 45, 26 };
    }
    if (cameraPillArea.getX() < limit)
    {
        layoutTabs (1);
        limit = liveTabArea.getRight() + 16;
    }
    if (cameraPillArea.getX() < limit)
    {
        tabLabelMode = 0;
        studioTabArea = { 10, 38, 36, 36 };
        liveTabArea = { 48, 38, 36, 36 };
        // The icon tabs end at 48 + 36 = 84, plus the same 16 px gap.
        limit = 100;
    }
    // Shrinking the assistant button moves everything to its left, so File, audio and the pill are
    // all placed again from the new x.
    if (cameraPillArea.getX() < limit && standalone)
    {
        aiAssistantButtonArea = { W - 38, 43, 28, 26 };
        x = W - 44;
        fileButtonArea = {};
        if (! liveTabShowing)
        {
            fileButtonArea = { x - fileW, 43, fileW, 26 };
            x -= fileW + 6;
        }
        audioButtonArea = { x - 28, 43, 28, 26 };
        audioButtonCompact = true;
        cameraPillArea = { x - 79, 43, 45, 26 };
    }
}

//==============================================================================
// The footer drops labels in four levels until its left group ends 16 px before the
// right group: first the video and takes labels, then Score's, then PK Effects'.
void CalvaneAudioProcessorEditor::layoutFooter (int H, int U, bool standalone)
{
    // Records which of the two record labels this layout was measured for.
    footerLaidOutRecording = processorRecording();
    footerArea = { 10, H - 72, U - 20, 32 };
    const int y = H - 70;
    const int recW = textW (recordLabel(), 12.0f) + 38;

    // Every level lays out the whole footer again, and the loop stops at the first that fits. If
    // none does, the rectangles and flags of level 3 remain.
    for (int level = 0; level <= 3; ++level)
    {
        // The flags are set together with the widths, so that a button has its label exactly when
        // room was measured for it.
        footerLabelFlags[0] = level == 0;
        footerLabelFlags[1] = false;   // unused
        footerLabelFlags[2] = level < 2;
        footerLabelFlags[3] = level != 3;

        const int pkW = level == 3 ? 34 : textW (TRANS ("PK Effects"), 12.0f) + 38;
        soundEffectsButtonArea = { footerArea.getRight() - pkW, y, pkW, 28 };
        if (standalone)
        {
            const int scoreW = level < 2 ? textW (TRANS ("Score"), 12.0f) + 58 : 52;
            scoreButtonArea = { soundEffectsButtonArea.getX() - 10 - scoreW, y, scoreW, 28 };
            const int kw = textW (TRANS ("Sing Karaoke"), 12.0f) + 38;
            karaokeButtonArea = { scoreButtonArea.getX() - kw, y, kw, 28 };
        }
        else
        {
            scoreButtonArea = karaokeButtonArea = {};
        }

        recordButtonArea = { 10, y, recW, 28 };
        recordOptionsButtonArea = { recordButtonArea.getRight(), y, 40, 28 };
        const int vw = level == 0 ? textW (TRANS ("Make video"), 12.0f) + 38 : 34;
        const int tw = level == 0 ? textW (TRANS ("Takes"), 12.0f) + 38 : 34;
        makeVideoButtonArea = { recordOptionsButtonArea.getRight(), y, vw, 28 };
        takesButtonArea = { makeVideoButtonArea.getRight(), y, tw, 28 };
        micSetupButtonArea = { takesButtonArea.getRight() + 10, y, textW (TRANS ("Mic Setup"), 12.0f) + 38, 28 };
        eqButtonArea = { micSetupButtonArea.getRight(), y, textW (TRANS ("EQ"), 12.0f) + 38, 28 };
        tuneButtonArea = { eqButtonArea.getRight(), y, textW (TRANS ("Tune"), 12.0f) + 38, 28 };

        const int rightGroup = standalone ? karaokeButtonArea.getX() : soundEffectsButtonArea.getX();
        // A Tune button ending at 600 needs the right group to start at 616 or later. That group
        // starts with Karaoke in the standalone program and with PK Effects otherwise.
        if (tuneButtonArea.getRight() + 16 <= rightGroup)
            break;
    }

    // The arrow is the last 22 px of the Score button itself, not extra width beside it.
    scoreArrowRect = scoreButtonArea.isEmpty() ? Rect()
                                               : Rect (scoreButtonArea.getRight() - 22, scoreButtonArea.getY(), 22, scoreButtonArea.getHeight());
}

//==============================================================================
void CalvaneAudioProcessorEditor::layoutKnobSection (int U, int stripBottom, int footerY)
{
    // A closed drawer empties every knob rectangle, because other methods take an empty one to
    // mean "not shown". The sliders keep their old bounds, so these cannot tell whether a knob is
    // visible.
    if (! knobsShown())
    {
        knobSectionArea = {};
        knobCardAreas = {};
        knobSlotAreas = {};
        knobValueLabelAreas = {};
        levelMeterAreas = {};
        return;
    }

    // The 74 px are the 4 above the section, the 62 of the effect strip and a gap of 8. With the
    // strip's bottom at 260 and the footer at 500 the section is 166 high, from 264 to 430. It
    // never gets lower than 136.
    const int kh = juce::jmax (footerY - stripBottom - 74, 136);
    knobSectionArea = { 10, stripBottom + 4, U - 20, kh };
    const auto placed = mainknobs::place (mainknobs::knobs, mainknobs::cards, U, stripBottom + 14, kh - 20);
    for (size_t c = 0; c < knobCardAreas.size(); ++c)
        knobCardAreas[c] = placed.cards[c];
    levelMeterAreas = placed.meters;
    // Slot, slider and value label share one index, which is also the index into mainknobs::knobs.
    for (size_t i = 0; i < knobSliders.size(); ++i)
    {
        knobSlotAreas[i] = placed.slots[i];
        knobSliders[i].setBounds (placed.knobs[i]);
        knobValueLabelAreas[i] = placed.labels[i];
    }

    // A value being typed moves along with its label when the window is laid out again. The
    // margins match those beginInlineKnobEdit uses, and an index of -1 means no edit is open.
    if (juce::isPositiveAndBelow (inlineEditKnob, mainknobs::count))
    {
        auto r = knobValueLabelAreas[(size_t) inlineEditKnob].expanded (2, 1);
        inlineKnobEditor.setBounds (r.withWidth (juce::jmax (0, r.getWidth())).withHeight (juce::jmax (0, r.getHeight())));
    }
}

void CalvaneAudioProcessorEditor::layoutBalanceChip()
{
    balanceChipArea = {};
    if (balanceChipVisible && quickControls != nullptr && ! quickStripArea.isEmpty())
    {
        const bool shown = knobsShown();
        // With the drawer open the chip is centred on the right edge of the first knob's slot;
        // with it closed, 12 px past the first tile's width in the toggle row.
        const int cx = shown ? knobSlotAreas[0].getRight()
                             : quickStripArea.getX() + quickControls->toggleRowX + quickControls->tileWidth + 12;
        // Measured from two sample values, not the current one, so the chip keeps its width while
        // the balance changes.
        const int tw = juce::jmax (textW (balanceChipText (-6.0f), 10.5f), textW (balanceChipText (18.0f), 10.5f));
        const int cw = tw + 29;
        balanceChipArea = { cx - cw / 2, quickStripArea.getBottom() - 7 + (shown ? 2 : 0), cw, 18 };
        // Keeps 6 px clear of the drawer handle by moving to its left: with the handle at 493 and
        // a chip 90 wide, the chip goes to 397 and ends at 487.
        if (! knobDrawerHandleArea.isEmpty() && balanceChipArea.intersects (knobDrawerHandleArea.expanded (6)))
            balanceChipArea.setX (knobDrawerHandleArea.getX() - 6 - cw);
    }

    if (quickControls != nullptr)
    {
        // Rebuilt on every call, even with the chip hidden, so that no old rectangle stays behind.
        // The areas are shifted by the strip's position because the quick controls fill the strip
        // and count from their own corner.
        quickControls->passThroughAreas.clear();
        for (auto r : { knobDrawerHandleArea, balanceChipArea })
            if (! r.isEmpty())
                quickControls->passThroughAreas.add (r - quickStripArea.getPosition());
    }
}

//==============================================================================
juce::Rectangle<int> CalvaneAudioProcessorEditor::knobEqChipRect (int knobIndex) const
{
    if (! juce::isPositiveAndBelow (knobIndex, mainknobs::count) || mainknobs::knobs[knobIndex].eq == mainknobs::EqChip::none)
        return {};
    const auto& slot = knobSlotAreas[(size_t) knobIndex];
    const auto& slider = knobSliders[(size_t) knobIndex];
    // The drawer is checked here as well as the slot, since the chip's height is taken from the
    // slider, whose bounds outlive a closed drawer.
    if ((quickControls != nullptr && ! quickControls->isKnobDrawerOpen()) || slot.isEmpty() || ! slider.isVisible())
        return {};

    const int tw = ModernLookAndFeel::textWidth (juce::translate (mainknobs::knobs[knobIndex].label), 11.0f, true);
    // Label, a gap of 5 and the 24 px chip are centred as one group. For a label 41 wide the group
    // is 70, so the chip starts 11 px right of the slot's middle and ends at 35.
    const int x = slot.getX() + slot.getWidth() / 2 + tw - (tw + 29) / 2 + 5;
    return { x, slider.getY() - 20, 24, 15 };
}

int CalvaneAudioProcessorEditor::statusSegmentAt (juce::Point<int> point) const
{
    // The first segment containing the point wins, and -1 means that none was hit.
    for (int i = 0; i < 4; ++i)
        if (! statusSegmentAreas[(size_t) i].isEmpty() && statusSegmentAreas[(size_t) i].contains (point))
            return i;
    return -1;
}

//==============================================================================
std::vector<CalvaneAudioProcessorEditor::Region> CalvaneAudioProcessorEditor::layoutRegions() const
{
    std::vector<Region> list;
    auto add = [&list] (const char* band, const juce::String& name, Rect r)
    {
        // Regions that are not shown have empty rectangles and are left out, so the length of the
        // list varies with the state of the window.
        if (! r.isEmpty())
            list.push_back ({ name, r, band });
    };

    add ("header", "close", closeButtonArea);
    add ("header", "compact", compactButtonArea);
    add ("header", "minimise", minimiseButtonArea);
    add ("header", "pin", pinButtonArea);
    add ("header", "notifications", notificationsButtonArea);
    add ("header", "settings", settingsButtonArea);
    add ("header", "theme", themeButtonArea);
    add ("header", "version", versionChipArea);
    // These three buttons sit in the header row without a Livestream tab and in the tab row with
    // one, so their band follows the layout.
    const char* buttonBand = tabStripArea.isEmpty() ? "header" : "tabs";
    add (buttonBand, "file", fileButtonArea);
    add (buttonBand, "audio", audioButtonArea);
    add (buttonBand, "assistant", aiAssistantButtonArea);
    add ("tabs", "studioTab", studioTabArea);
    add ("tabs", "liveTab", liveTabArea);
    add ("tabs", "cameraPill", cameraPillArea);
    add ("notice", "notice", topNoticeArea);
    add ("noticeButtons", "noticePrimary", topNoticePrimaryButtonArea);
    add ("noticeButtons", "noticeSecondary", topNoticeSecondaryButtonArea);
    add ("noticeButtons", "noticeThird", topNoticeThirdButtonArea);
    add ("presetRow", "presetCard", presetCardArea);
    add ("presetRow", "keyCard", keyCardArea);
    add ("presetRow", "musicCard", musicCardArea);
    add ("keyChips", "tunePill", tunePillArea);
    add ("keyChips", "aiKeyChip", aiKeyChipArea);
    add ("keyChips", "keyDown", keyDownArea);
    add ("keyChips", "keyChip", keyChipArea);
    add ("keyChips", "keyUp", keyUpArea);
    add ("keyChips", "majorMinor", majorMinorArea);
    add ("keyChips", "transposeDown", transposeDownArea);
    add ("keyChips", "transposeValue", transposeValueArea);
    add ("keyChips", "transposeUp", transposeUpArea);
    add ("keyChips", "voiceRange", voiceRangeButtonArea);
    add ("quickStrip", "quickStrip", quickStripArea);
    add ("drawer", "drawerHandle", knobDrawerHandleArea);
    add ("drawer", "balanceChip", balanceChipArea);
    for (size_t i = 0; i < knobCardAreas.size(); ++i)
        add ("knobCards", "knobCard" + juce::String ((int) i), knobCardAreas[i]);
    for (size_t i = 0; i < knobSlotAreas.size(); ++i)
        add ("knobSlots", "knobSlot" + juce::String ((int) i), knobSlotAreas[i]);
    for (size_t i = 0; i < knobValueLabelAreas.size(); ++i)
        add ("knobLabels", "knobLabel" + juce::String ((int) i), knobValueLabelAreas[i]);
    add ("voiceFxLabels", "voiceColorLabel", voiceColorLabelArea);
    add ("voiceFxLabels", "pkVoiceFxLabel", pkVoiceFxLabelArea);
    for (int i = 0; i < 6; ++i)
        add ("voiceTiles", "voiceTile" + juce::String (i), voiceTileAreas[(size_t) i]);
    add ("footer", "record", recordButtonArea);
    add ("footer", "recordOptions", recordOptionsButtonArea);
    add ("footer", "makeVideo", makeVideoButtonArea);
    add ("footer", "takes", takesButtonArea);
    add ("footer", "micSetup", micSetupButtonArea);
    add ("footer", "eq", eqButtonArea);
    add ("footer", "tune", tuneButtonArea);
    add ("footer", "karaoke", karaokeButtonArea);
    add ("footer", "score", scoreButtonArea);
    add ("footer", "soundEffects", soundEffectsButtonArea);
    add ("status", "health", healthButtonArea);
    // This rectangle is filled in even when the feature is off, so being non-empty is not enough
    // here.
    if (aiToneEnabled)
        add ("status", "aiKeyStatus", aiKeyStatusArea);
    add ("status", "community", communityButtonArea);
    add ("status", "limiter", limiterIndicatorArea);
    return list;
}
