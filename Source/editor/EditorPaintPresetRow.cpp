// The top notice and the preset row: the preset card with its "Save" face, the key card
// (live note, AI Key switch, tuning key with steppers), the music card (music key with
// its transpose, voice range) and the key advice banner on the music card's edge.
#include "editor/PluginEditor.h"
#include "dsp/ParameterTable.h"
#include "editor/EditorPaintKit.h"
#include "app/PluginProcessor.h"
#include "ui/TextFit.h"
#include "ui/UiClock.h"

using namespace editorpaint;

// Whether the backing music passes through the program's own music chain, so that a
// music transpose is heard. The audio thread's own flag for this belongs to the music
// path; until it exists, the music counts as passing through while the capture runs.
bool CalvaneAudioProcessorEditor::musicThroughChain() const
{
    // The override has a separate "set" flag because false is a valid override too.
    if (musicThroughOverrideSet)
        return musicThroughOverride;
    // A capture object alone is not enough: its status must also be 0.
    return audioProcessor.getLoopbackCapture() != nullptr && audioProcessor.musicCaptureStatus.load() == 0;
}

// The main singer's name; known is false unless a stored singer has exactly that id.
juce::String CalvaneAudioProcessorEditor::mainSingerName (bool& known) const
{
    // Callers have to test known and not the name, because a stored singer's name may itself be
    // empty. The early return on an empty ID keeps it from matching a singer stored without one.
    known = false;
    if (audioProcessor.activeSinger.isEmpty())
        return {};
    for (const auto& singer : audioProcessor.getSingers().singers)
        if (singer.id == audioProcessor.activeSinger)
        {
            known = true;
            return singer.name;
        }
    return {};
}

// Paints from the back forward: the notice, the three cards, the controls on them, and the key
// advice banner last, since it lies across the music card's edge. Controls with an empty area are
// skipped.
void CalvaneAudioProcessorEditor::paintNoticeAndPresetRow (juce::Graphics& g)
{
    const auto& p = palette();

    // Top notice.
    if (topNoticeKind != 0 && ! isEmptyArea (topNoticeArea))
    {
        const auto area = topNoticeArea;
        const float cy = (float) area.getY() + (float) area.getHeight() / 2.0f;
        // Kind 4 is the lost device. It has its own message and button texts, while the other
        // kinds take theirs from noticeCopy. Kind 1 is cyan with sparkles, and the remaining kinds
        // use the caution colour with a triangle.
        const bool lost = topNoticeKind == 4;
        const auto c = lost ? p.danger : topNoticeKind == 1 ? p.accentCyan : p.caution;
        const auto id = topNoticeKind == 1 ? StudioIcons::sparkles : StudioIcons::triangleAlert;
        const float t = p.dark ? (lost ? 0.18f : 0.14f) : 0.1f;
        fillRounded (g, area.toFloat(), 9.0f, p.sectionBg.interpolatedWith (c, t));
        outlineRounded (g, area, 9.0f, 1.0f, alphaByte (c, lost ? 178 : 140));
        icon (g, id, { (float) area.getX() + 12.0f, cy - 8.0f, 16.0f, 16.0f }, c, 1.9f);

        const auto copy = noticeCopy();
        const auto message = lost ? deviceLostText() : copy.message;
        const int mx = area.getX() + 38;
        // The message stops 8 px before the third button, or before the secondary one when there
        // is no third. With the notice at x 10 and that button at 700, the text runs from 48 to
        // 692.
        const int limit = (! isEmptyArea (topNoticeThirdButtonArea) ? topNoticeThirdButtonArea.getX() : topNoticeSecondaryButtonArea.getX()) - 8;
        const int mw = limit - mx;
        if (message.isNotEmpty() && mw > 0)
        {
            const auto layout = textfit::layoutFor (message, bold (12.0f), (float) mw, juce::Justification::centredLeft, p.textPrimary);
            // Centres the laid-out text by its own height, so a message of several lines stays in
            // the middle of the notice.
            layout.draw (g, { (float) mx, cy - layout.getHeight() / 2.0f, (float) mw, layout.getHeight() });
        }

        if (! isEmptyArea (topNoticeSecondaryButtonArea))
            text (g, lost ? TRANS ("Ignore") : copy.label2, topNoticeSecondaryButtonArea, juce::Justification::centred, p.textSecondary, 11.5f, true);
        // The third button also needs a text; otherwise an empty outline would be drawn.
        if (! isEmptyArea (topNoticeThirdButtonArea) && (lost || copy.label3.isNotEmpty()))
        {
            outlineRounded (g, topNoticeThirdButtonArea, 6.0f, 1.0f, p.textPrimary);
            text (g, lost ? TRANS ("Use computer mic") : copy.label3, topNoticeThirdButtonArea, juce::Justification::centred, p.textPrimary, 11.5f, true);
        }
        if (! isEmptyArea (topNoticePrimaryButtonArea))
        {
            fillRounded (g, topNoticePrimaryButtonArea.toFloat(), 6.0f, c);
            text (g, lost ? TRANS ("Set up the mic again") : copy.label1, topNoticePrimaryButtonArea, juce::Justification::centred,
                  lost ? p.onAccent : p.ink, 11.5f, true);
        }
    }

    // Preset row cards.
    drawTitledCard (g, presetCardArea, StudioIcons::slidersHorizontal, p.accentCyan, "Preset");
    if (! isEmptyArea (savePresetButtonArea))
    {
        const auto a = savePresetButtonArea;
        const auto s = hoveredHeaderItem == 17 ? p.accentBlue.brighter (0.15f) : p.accentBlue;
        // Same radius rule as the key chip's glow: 32% of the height less one pixel, at most 8. A
        // 24 px button gets 7.36.
        const float k = juce::jmin (0.32f * (float) juce::jmax (a.getHeight() - 1, 0), 8.0f);
        fillRounded (g, inset (a), k, s);
        outlineRounded (g, a, k, 1.0f, s.brighter (0.25f));
        // Too narrow for a word, so the icon stands alone in the middle. From 33 px up, the text
        // starts at 23 and ends 6 px before the right edge.
        if (a.getWidth() < 33)
        {
            icon (g, StudioIcons::save, juce::Rectangle<float> (13.0f, 13.0f).withCentre (inset (a).getCentre()), p.onAccent, 1.8f);
        }
        else
        {
            icon (g, StudioIcons::save, { (float) a.getX() + 7.5f, (float) a.getY() + (float) a.getHeight() / 2.0f - 6.0f, 12.0f, 12.0f }, p.onAccent, 1.8f);
            fitted (g, TRANS ("Save"), { a.getX() + 23, a.getY(), juce::jmax (a.getWidth() - 29, 0), a.getHeight() },
                    juce::Justification::centredLeft, p.onAccent, 10.5f);
        }
    }
    drawTitledCard (g, keyCardArea, StudioIcons::music, p.accentGreen, TRANS ("Key for Tune"));
    // Looked up once and handed on to the banner below. A known singer's card gets no title pill,
    // because the banner puts its own heading with the name there; both must go by the same
    // answer.
    bool singerKnown = false;
    const auto singerName = mainSingerName (singerKnown);
    if (singerKnown)
        drawSectionContainer (g, musicCardArea, {});
    else
        drawTitledCard (g, musicCardArea, StudioIcons::music, p.caution, TRANS ("Change music key"));

    // Tune pill: the live sung note.
    if (! isEmptyArea (tunePillArea))
    {
        const auto a = tunePillArea;
        const float cy = (float) a.getY() + (float) a.getHeight() / 2.0f;
        // The pitch decides the colours alone. The text comes from shownNoteName, so a note name
        // can still stand here uncoloured when no voice is heard.
        const bool heard = voiceHeard (audioProcessor.detectedPitchHz.load());
        fillRounded (g, a.toFloat(), 7.0f, heard ? alphaByte (p.accentGreen, 36) : p.comboBg);
        outlineRounded (g, a, 7.0f, 1.0f, heard ? alphaByte (p.accentGreen, 140) : p.comboBorder);
        icon (g, StudioIcons::music, { (float) a.getX() + 8.0f, cy - 6.5f, 13.0f, 13.0f }, heard ? p.accentGreen : p.textMuted, 1.9f);
        fitted (g, shownNoteName.isNotEmpty() ? shownNoteName : juce::String ("--"),
                { a.getX() + 24, a.getY(), juce::jmax (a.getWidth() - 30, 0), a.getHeight() },
                juce::Justification::centredLeft, heard ? p.accentGreen : p.textSecondary, 11.5f);
    }

    // AI Key switch.
    if (! isEmptyArea (aiKeyChipArea))
    {
        const auto a = aiKeyChipArea;
        const bool on = aiToneEnabled, hovered = hoveredHeaderItem == 1;
        const float cy = (float) a.getY() + (float) a.getHeight() / 2.0f;
        // The switched-on look wins over hover, which then merely strengthens the fill from 66 to
        // 87 of 255.
        fillRounded (g, a.toFloat(), 5.5f, on ? alphaByte (p.hue.emerald, hovered ? 87 : 66) : hovered ? p.controlHover : p.sectionBg);
        outlineRounded (g, a, 5.5f, 1.0f, on ? alphaByte (p.hue.mint, 217) : hovered ? alphaByte (p.hue.emerald, 153) : p.comboBorder);
        icon (g, StudioIcons::sparkles, { (float) a.getX() + 7.0f, cy - 6.0f, 12.0f, 12.0f }, on || hovered ? p.hue.mint : p.textSecondary, 1.8f);
        fitted (g, TRANS ("AI Key"), { a.getX() + 23, a.getY(), juce::jmax (a.getWidth() - 28, 0), a.getHeight() },
                juce::Justification::centredLeft, on ? p.okText : hovered ? p.hue.mint : p.textSecondary, 10.5f);
    }

    // Tuning key chip.
    const int keyId = juce::jlimit (1, 12, keyCombo.getSelectedId() > 0 ? keyCombo.getSelectedId() : 1);
    // A combo box reports 0 when nothing is selected, and that falls back to 1. Key and scale IDs
    // count from 1, while toneLabelFor takes indexes from 0, hence the subtraction further down.
    const int scaleId = juce::jlimit (1, 7, scaleCombo.getSelectedId() > 0 ? scaleCombo.getSelectedId() : 1);
    if (! isEmptyArea (keyChipArea))
    {
        const auto a = keyChipArea;
        const bool on = aiToneEnabled;
        // A soft halo 3 px beyond the chip, drawn before the chip so that its fill covers the
        // middle. The moving glow is added later by paintKeyChipGlow.
        if (on)
            fillRounded (g, a.toFloat().expanded (3.0f), 9.5f, alphaByte (p.hue.emerald, 31));
        fillRounded (g, a.toFloat(), 7.0f, on ? p.comboBg.interpolatedWith (p.hue.emerald, p.dark ? 0.28f : 0.18f) : p.comboBg);
        outlineRounded (g, a, 7.0f, 1.0f, on ? alphaByte (p.hue.emerald, 140) : p.comboBorder);
        // The 34 px are 10 before the text and 24 for the arrow: in a 100 px chip the text spans
        // 10 to 76 and the arrow 80 to 92.
        fitted (g, toneLabelFor (keyId - 1, scaleId - 1), { a.getX() + 10, a.getY(), juce::jmax (a.getWidth() - 34, 0), a.getHeight() },
                juce::Justification::centredLeft, on ? p.okText : p.textPrimary, 12.0f);
        icon (g, StudioIcons::chevronDown, { (float) (a.getRight() - 20), (float) a.getY() + (float) a.getHeight() / 2.0f - 6.0f, 12.0f, 12.0f },
              on ? p.hue.mint : p.textSecondary, 1.8f);
    }
    drawChipButton (g, keyDownArea, StudioIcons::minus, {});
    drawChipButton (g, keyUpArea, StudioIcons::plus, {});
    drawChipButton (g, majorMinorArea, StudioIcons::music, "M/m");

    // Music key group, dimmed while the music does not pass through the program.
    const bool present = musicThroughChain();
    // The layer fades the whole group as one picture, so overlapping fills, outlines and texts
    // don't show through one another. Begin and end both test the stored value; asking
    // musicThroughChain again could give another answer in between and leave the layer unpaired.
    if (! present)
        g.beginTransparencyLayer (0.45f);
    drawChipButton (g, transposeDownArea, StudioIcons::minus, {});
    drawChipButton (g, transposeUpArea, StudioIcons::plus, {});
    if (! isEmptyArea (transposeValueArea))
    {
        const auto a = transposeValueArea;
        const auto* raw = audioProcessor.parameters.getRawParameterValue (paramid::musicTranspose);
        // A missing parameter counts as no transpose.
        const int T = raw != nullptr ? (int) raw->load() : 0;
        const auto chip = musicKeyChip (keyId, scaleId, T, present);
        fillRounded (g, a.toFloat(), 7.0f, chip.highlighted ? alphaByte (p.caution, 36) : p.comboBg);
        outlineRounded (g, a, 7.0f, 1.0f, chip.highlighted ? alphaByte (p.caution, 191) : p.comboBorder);
        const auto label = musicKeyChipLabel (chip);
        const auto suffix = chip.highlighted ? formatToneSteps (chip.suffixSteps) : juce::String();
        // Width of the step suffix plus the 6 px gap before it, or 0 when there is no suffix.
        const int c1 = suffix.isNotEmpty() ? textW (suffix, 12.0f) + 6 : 0;
        const int avail = juce::jmax (a.getWidth() - 16, 0);
        // The suffix keeps its full width, and the label is squeezed when both don't fit.
        const int lw = juce::jmin (textW (label, 11.5f), avail - c1);
        // Centres the pair. In a 120 px chip there are 104 usable px; a 50 px label and a 20 px
        // suffix take 76, so the label starts at 22 and the suffix box ends at 98, with 22 px left
        // on either side.
        const int tx = a.getX() + 8 + (avail - (lw + c1)) / 2;
        fitted (g, label, { tx, a.getY(), juce::jmax (lw, 0), juce::jmax (a.getHeight(), 0) }, juce::Justification::centred, p.textPrimary, 11.5f);
        if (c1 > 0)
            text (g, suffix, { tx + lw, a.getY(), c1, juce::jmax (a.getHeight(), 0) }, juce::Justification::centredRight, p.warnText, 12.0f, true);
    }
    // Has to close before the voice range button, or that would be dimmed as well.
    if (! present)
        g.endTransparencyLayer();

    // Voice range button (never dimmed).
    if (! isEmptyArea (voiceRangeButtonArea))
    {
        const auto a = voiceRangeButtonArea;
        const bool hovered = hoveredHeaderItem == 20;
        fillRounded (g, a.toFloat(), 6.0f, hovered ? p.controlHover : p.comboBg);
        outlineRounded (g, a, 6.0f, 1.0f, hovered ? alphaByte (p.accentGreen, 178) : p.comboBorder);
        icon (g, StudioIcons::audioLines, juce::Rectangle<float> (14.0f, 14.0f).withCentre (a.toFloat().getCentre()),
              hovered ? p.accentGreen : p.textPrimary, 1.9f);
    }

    paintKeyAdviceBanner (g, singerKnown, singerName);
}

juce::String CalvaneAudioProcessorEditor::musicKeyChipLabel (const editorpaint::MusicKeyChip& chip) const
{
    // chip.key and chip.scale go in without subtracting 1, unlike the combo box IDs.
    return chip.originalKey ? TRANS ("Original key") : toneLabelFor (chip.key, chip.scale);
}

// Draws the heading, singer and suggestion on the music card's edge. It is more than a painter: it
// also stores the three part areas and moves the banner's animation state on, so each call changes
// members of the editor.
void CalvaneAudioProcessorEditor::paintKeyAdviceBanner (juce::Graphics& g, bool singerKnown, const juce::String& singerName)
{
    // Cleared before the early return, so a banner that is not drawn leaves no old areas behind.
    keyAdvicePrefixArea = keyAdviceSingerArea = keyAdviceSuggestionArea = {};
    if (! singerKnown || isEmptyArea (musicCardArea))
        return;
    const auto& p = palette();

    const bool available = audioProcessor.getKeyAdvice().shown;
    const juce::String sug = available ? TRANS ("Suggested") + " " + formatToneSteps (audioProcessor.getKeyAdvice().shift) : juce::String();
    const juce::String prefixText = TRANS ("Change music key for");
    const int tF = textW (prefixText, 10.5f);
    // A suggestion width of 0 stands for no advice. The drawing below goes by whether the returned
    // suggestion area is empty.
    const auto parts = keyAdviceBanner (musicCardArea, available ? textW (sug, 10.5f) : 0, tF, textW (singerName, 10.5f));
    keyAdvicePrefixArea = parts.prefix;
    keyAdviceSingerArea = parts.singer;
    keyAdviceSuggestionArea = parts.suggestion;

    // Animation times: the timer repaints while the fade or the pulse runs.
    const double now = uiclock::nowMs();
    // The animation state is copied into a plain struct, advanced, and written back. Advance, fade
    // and pulse all use the same now, so they agree within one frame.
    BannerClock clock { keySuggestionShownAt, keySuggestionChangedAt, lastSuggestedSteps, lastSuggestionSerial };
    advanceBannerClock (clock, available, audioProcessor.getKeyAdvice().shift, audioProcessor.getKeyAdvice().serial, now);
    keySuggestionShownAt = clock.shownAt;
    keySuggestionChangedAt = clock.changedAt;
    lastSuggestedSteps = clock.lastSteps;
    lastSuggestionSerial = clock.lastSerial;
    const float f = bannerFade (clock, now), pulse = bannerPulse (clock, now);

    const int by = parts.prefix.getY();
    // The parts are 14 px high, so this is their vertical middle.
    const float cy = (float) by + 7.0f;
    // Reaches from the heading to the last part shown: the suggestion if there is one, otherwise
    // the singer.
    const auto banner = parts.prefix.getUnion (parts.suggestion.isEmpty() ? parts.singer : parts.suggestion);
    fillRounded (g, banner.toFloat(), 7.0f, p.sectionBg);

    const int px = parts.prefix.getX(), pw = parts.prefix.getWidth();
    icon (g, StudioIcons::music, { (float) px + 7.0f, cy - 5.0f, 10.0f, 10.0f }, p.caution, 1.8f);
    // The icon needs the first 22 px; in a narrower part the text is dropped and the icon stays.
    if (pw >= 22)
        text (g, prefixText, { px + 22, by, juce::jmax (pw - 22, 0), 14 }, juce::Justification::centredLeft, p.textSecondary, 10.5f, false);

    const int sx = parts.singer.getX(), nw = parts.singer.getWidth();
    const bool singerHovered = hoveredHeaderItem == 18;
    const auto ink = singerHovered ? p.textPrimary : p.textSecondary;
    // With a suggestion following, the highlight runs 8 px further right. The suggestion is
    // painted after it and so lies on top.
    if (singerHovered)
        fillRounded (g, parts.singer.withWidth (nw + (parts.suggestion.isEmpty() ? 0 : 8)).toFloat(), 7.0f, p.controlHover);
    icon (g, StudioIcons::user, { (float) sx + 7.0f, cy - 5.0f, 10.0f, 10.0f }, ink, 1.8f);
    // 24 px go to the icon side and 16 to the arrow side: a 90 px part leaves 50 for the name,
    // ending at 74, with the arrow from 75 to 84.
    if (nw >= 39)
        text (g, singerName, { sx + 24, by, juce::jmax (nw - 40, 0), 14 }, juce::Justification::centredLeft, ink, 10.5f, false);
    icon (g, StudioIcons::chevronDown, { (float) (sx + nw - 15), cy - 4.5f, 9.0f, 9.0f }, ink, 1.8f);

    if (! parts.suggestion.isEmpty())
    {
        const int gx = parts.suggestion.getX(), gw = parts.suggestion.getWidth();
        // As pulse goes from 0 to 1, the ring grows from 2 to 6 px outside the suggestion and
        // fades out. At 0.5 it is 4 px out with 17.5% opacity, given a finished fade. From 1 on
        // there is no ring.
        if (pulse < 1.0f)
        {
            const float grow = 2.0f + 4.0f * pulse;
            g.setColour (atAlpha (p.caution, (1.0f - pulse) * 0.35f * f));
            g.drawRoundedRectangle ((float) gx - grow, (float) by - grow, juce::jmax ((float) gw + 2 * grow, 0.0f),
                                    juce::jmax (14.0f + 2 * grow, 0.0f), 8.0f + 4.0f * pulse, 1.5f);
        }
        // Fill, icon and text are all scaled by the fade value f, so they appear together. At f =
        // 0.5 the unhovered fill has 9% opacity.
        fillRounded (g, parts.suggestion.toFloat(), 7.0f, atAlpha (p.caution, (hoveredHeaderItem == 19 ? 0.3f : 0.18f) * f));
        icon (g, StudioIcons::sparkles, { (float) gx + 7.0f, cy - 5.0f, 10.0f, 10.0f }, atAlpha (p.caution, f), 1.8f);
        text (g, sug, { gx + 23, by, juce::jmax (gw - 23, 0), 14 }, juce::Justification::centredLeft, atAlpha (p.warnText, f), 10.5f, false);
    }
    // Comes last so that the hover and suggestion fills don't cover the border.
    outlineRounded (g, banner, 8.0f, 1.0f, p.sectionBorder);
}
