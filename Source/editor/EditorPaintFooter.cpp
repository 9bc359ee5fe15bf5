// The footer's grouped buttons (recording with its pulse and stem badge, setup, karaoke,
// sound effects) and the status bar (health dot, device line, AI key chip, "Music EQ",
// limiter, community button, CPU figure).
#include "editor/PluginEditor.h"
#include "dsp/ParameterTable.h"
#include "editor/EditorPaintKit.h"
#include "app/PluginProcessor.h"
#include "routing/MixOutSink.h"
#include "ui/TextFit.h"
#include "ui/UiClock.h"
#include "core/StartupMarks.h"

using namespace editorpaint;

// What the health dot sums up. The music source's verdict and the stored mic set-up
// belong to the routing subsystem; until its describeMusicSource lands, the capture's
// own status stands in (starting = a warning, running = fine).
editorpaint::HealthInputs CalvaneAudioProcessorEditor::healthInputs() const
{
    // Gathers one snapshot for healthDotColour. The atomics are loaded one after another, so the
    // fields may come from slightly different moments. The capture state is loaded once and its
    // severity derived from that copy, so these two fields agree.
    HealthInputs in;
    in.deviceOpen = deviceOpen;
    in.starting = startupmarks::starting();
    in.musicCaptureState = audioProcessor.musicCaptureStatus.load();
    // Only state 0 counts as fine. Any other value gives severity 1, so a newly added capture
    // state shows as a warning until it is handled here.
    in.musicSeverity = in.musicCaptureState == 0 ? 0 : 1;
    in.selfCaptureGuard = audioProcessor.selfCaptureGuard.load();
    in.mixOutNamed = audioProcessor.getMixOutDeviceName().isNotEmpty();
    // The lock is taken only when a mix-out device is named, so a paint without one never waits on
    // routing. mixOutRunning then keeps the default that HealthInputs gives it.
    if (in.mixOutNamed)
    {
        // Held across both getMixOutSink calls, so that code changing the sink under the same lock
        // cannot do so between the null test and isRunning.
        const juce::ScopedLock sl (audioProcessor.routingLock);
        in.mixOutRunning = audioProcessor.getMixOutSink() != nullptr && audioProcessor.getMixOutSink()->isRunning();
    }
    in.outputIsSpeakers = outputIsSpeakers;
    // Called last, once every field is filled, so a test hook is handed the complete inputs and
    // nothing after it overwrites them.
    if (healthOverrideForTests != nullptr)
        healthOverrideForTests (in);
    return in;
}

// The one source of the segment texts: paintStatusBar draws them and deviceLineText joins them, so
// a change to the arguments here reaches both.
editorpaint::DeviceLine CalvaneAudioProcessorEditor::deviceLine() const
{
    return deviceLineTexts (deviceOpen, startupmarks::starting(), deviceTypeName, inputLabel, deviceSampleRate, deviceBufferSize,
                            audioProcessor.inputChannelMode.load(), audioProcessor.getAutoInputState());
}

juce::String CalvaneAudioProcessorEditor::deviceLineText() const
{
    const auto line = deviceLine();
    juce::StringArray shown;
    // Only the first line.count entries of texts are in use, so the loop stops there and does not
    // run over the whole container. A count of 0 gives an empty string.
    for (int i = 0; i < line.count; ++i)
        shown.add (line.texts[(size_t) i]);
    return shown.joinIntoString (" | ");
}

// A stored Auto Mic Setup result: the routing subsystem's calibrator keeps it in the
// parameter tree's "MicCalibration" child.
bool CalvaneAudioProcessorEditor::hasStoredMicCalibration() const
{
    // Looking the child up does not create it: a missing child comes back as an invalid tree. Only
    // its presence is tested, not its contents, so an empty "MicCalibration" child counts as
    // stored too.
    return audioProcessor.parameters.state.getChildWithName ("MicCalibration").isValid();
}

// Paints each group with drawUtilGroup first and then lays the badge and the pulse over it. Both
// must come after their group, or its fill and icons would cover them.
void CalvaneAudioProcessorEditor::paintFooter (juce::Graphics& g)
{
    const auto& p = palette();
    const bool recording = processorRecording();
    const juce::Colour none = juce::Colours::transparentBlack;

    // The hover numbers here are compared with hoveredFooterButton, a separate numbering from
    // hoveredHeaderItem: 10 is the record options part here but the community button in
    // paintStatusBar. "Make video" and "Takes" share footerLabelFlags[0], so they gain and lose
    // their labels together.
    drawUtilGroup (g, {
        UtilPart { recordButtonArea, StudioIcons::record, recordLabel(), hoveredFooterButton == 0, recording, none, 0, false },
        UtilPart { recordOptionsButtonArea, StudioIcons::record, {}, hoveredFooterButton == 10, recording, none, 22, true },
        UtilPart { makeVideoButtonArea, StudioIcons::video, footerLabelFlags[0] ? TRANS ("Make video") : juce::String(),
                   hoveredFooterButton == 9, false, none, 0, false },
        UtilPart { takesButtonArea, StudioIcons::folderOpen, footerLabelFlags[0] ? TRANS ("Takes") : juce::String(),
                   hoveredFooterButton == 6, false, none, 0, false },
    }, p.accentRed);

    // Stem badge in the record options part.
    if (! isEmptyArea (recordOptionsButtonArea))
    {
        // The badge hugs the part's left edge and is centred on its height. With y = 100 and
        // height 30, by = 100 + 15 - 8 = 107, so the 16 px badge spans 107 to 123 around the
        // middle at 115.
        const auto o = recordOptionsButtonArea;
        const int by = o.getY() + o.getHeight() / 2 - 8;
        const Rect badge (o.getX(), by, 18, 16);
        if (recording)
        {
            // fillRounded leaves its own colour set on g, so the outline colour has to be set
            // after it. Both branches end with the colour that the drawRoundedRectangle call below
            // uses.
            fillRounded (g, badge.toFloat(), 4.5f, alphaByte (p.accentRed, 76));
            g.setColour (alphaByte (p.accentRed, 230));
        }
        else
        {
            g.setColour (p.comboBorder.interpolatedWith (p.accentRed, 0.45f));
        }
        // Half a pixel in and one pixel smaller than the 18 x 16 badge, so the 0.9 px stroke stays
        // inside it.
        g.drawRoundedRectangle ((float) o.getX() + 0.5f, (float) by + 0.5f, 17.0f, 15.0f, 4.5f, 0.9f);
        text (g, juce::String (stemCount (audioProcessor.getRecordStems())), badge, juce::Justification::centred,
              recording ? p.textPrimary : p.accentRed, 10.5f, false);
    }

    // Recording pulse over the record icon.
    if (recording && ! isEmptyArea (recordButtonArea))
    {
        // The pulse is worked out from the clock in seconds, with nothing kept here between
        // paints, so a skipped repaint makes it jump ahead and not slow down. Ring, glow and core
        // share one centre and are drawn in that order, leaving the solid core on top.
        const float cx = (float) recordButtonArea.getX() + 17.0f;
        const float cy = (float) (recordButtonArea.getY() + recordButtonArea.getHeight() / 2);
        const auto pulse = recordPulse (uiclock::nowMs() / 1000.0);
        g.setColour (atAlpha (p.accentRed, pulse.ringAlpha));
        g.drawEllipse (cx - pulse.ringRadius, cy - pulse.ringRadius, 2 * pulse.ringRadius, 2 * pulse.ringRadius, 1.4f);
        g.setColour (atAlpha (p.accentRed, pulse.glowAlpha));
        g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);
        g.setColour (p.accentRed.brighter (pulse.coreBrighten));
        g.fillEllipse (cx - pulse.coreRadius, cy - pulse.coreRadius, 2 * pulse.coreRadius, 2 * pulse.coreRadius);
    }

    // Mic Setup lights up from either of two hover sources, hoveredFooterButton or micSetupHover.
    // Its green tint appears once a calibration is stored; until then it gets the transparent
    // colour.
    drawUtilGroup (g, {
        UtilPart { micSetupButtonArea, StudioIcons::mic, TRANS ("Mic Setup"), hoveredFooterButton == 1 || micSetupHover, false,
                   hasStoredMicCalibration() ? p.accentGreen : none, 0, false },
        UtilPart { eqButtonArea, StudioIcons::slidersVertical, "EQ", hoveredFooterButton == 2, false, none, 0, false },
        UtilPart { tuneButtonArea, StudioIcons::wand, "Tune", hoveredFooterButton == 3, false, none, 0, false },
    }, p.accentCyan);

    // The null test guards the scoreHub->isEnabled call below. Without a hub the whole group is
    // left out, the karaoke button included, even if its area is laid out.
    if (! isEmptyArea (karaokeButtonArea) && scoreHub != nullptr)
    {
        // The window pointer may be null, so it is tested first. A window that exists but is
        // hidden leaves the button unlit.
        const bool karaokeShown = karaokeWindow != nullptr && karaokeWindow->isVisible();
        const bool scoring = scoreHub->isEnabled() || karaokescore::ScoreSession::demoMode();
        drawUtilGroup (g, {
            UtilPart { karaokeButtonArea, StudioIcons::circlePlay, TRANS ("Sing Karaoke"), hoveredFooterButton == 7, karaokeShown, none, 0, false },
            UtilPart { scoreButtonArea, StudioIcons::trophy, footerLabelFlags[2] ? TRANS ("Score") : juce::String(),
                       hoveredFooterButton == 8, scoring, none, 22, false },
        }, p.accentAmber);
    }

    const bool effectsShown = soundEffectsWindow != nullptr && soundEffectsWindow->isVisible();
    drawUtilGroup (g, {
        UtilPart { soundEffectsButtonArea, StudioIcons::smile, footerLabelFlags[3] ? TRANS ("PK Effects") : juce::String(),
                   hoveredFooterButton == 4, effectsShown, none, 0, false },
    }, p.catSpace);
}

// Lays out as it paints: the right-hand items take their share of the room first and the device
// segments get what remains. It also writes musicEqStatusArea, statusSegmentAreas and limiterHold,
// so calling it changes the editor's state.
void CalvaneAudioProcessorEditor::paintStatusBar (juce::Graphics& g)
{
    const auto& p = palette();
    const auto bar = statusBarArea;
    const int W = getWidth();
    const int bcy = bar.getY() + bar.getHeight() / 2;
    g.setColour (p.sidebarBg);
    g.fillRect (bar);
    if (W > 0)
    {
        g.setColour (p.sectionBorder);
        g.fillRect (0, bar.getY(), W, 1);
    }

    // Health dot.
    if (! isEmptyArea (healthButtonArea))
    {
        const auto h = healthDotColour (p, healthInputs());
        if (hoveredHeaderItem == 14)
            fillRounded (g, healthButtonArea.toFloat(), 5.0f, p.controlHover);
        const auto a = healthButtonArea;
        icon (g, StudioIcons::audioLines, { (float) a.getX() + 3.0f, (float) a.getY() + 3.0f,
                                            (float) juce::jmax (a.getWidth() - 6, 0), (float) juce::jmax (a.getHeight() - 6, 0) }, h, 1.9f);
    }

    // Room of the status line.
    int start = statusTextArea.getX() + healthButtonArea.getRight() + 6;
    // With the AI tone feature on, the room ends 8 px before the key chip; otherwise it runs to
    // the end of the status text area.
    const int rightLimit = aiToneEnabled ? aiKeyStatusArea.getX() - 8 : statusTextArea.getRight();
    if (rightLimit < start)
        start = rightLimit;
    const int avail = juce::jmax (rightLimit - start, 0);

    // AI key chip.
    if (aiToneEnabled && ! isEmptyArea (aiKeyStatusArea))
    {
        const auto a = aiKeyStatusArea;
        const auto& key = audioProcessor.getKeyStatus();
        // Loaded once, so that fill, outline and text agree even if the state changes during this
        // paint. Only state 2 counts as found.
        const bool found = key.state.load() == 2;
        fillRounded (g, a.toFloat(), 5.5f, alphaByte (p.hue.emerald, found ? 56 : 26));
        outlineRounded (g, a, 5.5f, 1.0f, alphaByte (p.hue.emerald, found ? 191 : 102));
        fitted (g, aiKeyStatusText (found, key.key.load(), key.scale.load(), key.confidence.load(), key.progress.load()),
                { a.getX() + 6, a.getY(), juce::jmax (a.getWidth() - 12, 0), a.getHeight() }, juce::Justification::centred, p.okText, 10.5f);
    }

    // Segment texts and their widths.
    const auto line = deviceLine();
    const auto& texts = line.texts;
    // Holds four segments at most, so line.count must not exceed 4; a fifth would be written past
    // the end.
    std::array<int, 4> widths {};
    // The length of the whole line without wrapping, measured from start. For four segments the
    // fixed part is 4 * 12 px of padding plus 3 * 17 px of separators, less the 6 px by which the
    // first begins before start: 48 + 51 - 6 = 93.
    int need = 93;
    for (size_t i = 0; i < (size_t) line.count; ++i)
    {
        const int w = textW (texts[i], 11.5f);
        // 6 px of padding on each side; drawSegment takes the same 12 px off again when it lays
        // out the text.
        widths[i] = w + 12;
        need += w;
    }

    // "Music EQ" item, right-aligned at the end of the room.
    musicEqStatusArea = {};
    const bool eqOn = parameterOn (paramid::musicEqOn);
    const auto fullText = musicEqText (eqOn, audioProcessor.getMusicEqProfileId(), audioProcessor.musicEqProfileEdited());
    const auto shortText = TRANS ("Music EQ");
    const int fullW = textW (fullText, 10.5f), shortW = textW (shortText, 10.5f);
    // 0 picks the full text, another non-negative value the short one, and a negative value leaves
    // the item out, so the status line keeps all of avail.
    const int choice = musicEqChoice (avail, fullW, shortW, need);
    int room = avail;
    if (choice >= 0)
    {
        const auto& eqText = choice == 0 ? fullText : shortText;
        const int tw = choice == 0 ? fullW : shortW;
        // With start = 40, avail = 600 and tw = 62, x = 40 + 600 - 62 - 38 = 540 and the width is
        // 100, ending at 640. The status line then keeps 540 - 8 - 40 = 492 px.
        musicEqStatusArea = { start + avail - tw - 38, bcy - 10, tw + 38, 20 };
        room = musicEqStatusArea.getX() - 8 - start;
        const bool hovered = hoveredHeaderItem == 28;
        const auto a = musicEqStatusArea;
        fillRounded (g, a.toFloat(), 5.5f, alphaByte (p.catMusic, hovered ? 66 : eqOn ? 41 : 15));
        outlineRounded (g, a, 5.5f, 1.0f, alphaByte (p.catMusic, hovered ? 217 : eqOn ? 153 : 76));
        icon (g, StudioIcons::music, { (float) a.getX() + 8.0f, (float) bcy - 7.0f, 14.0f, 14.0f }, eqOn ? p.catMusic : p.textMuted, 1.9f);
        text (g, eqText, { a.getX() + 28, a.getY(), juce::jmax (a.getWidth() - 34, 0), 20 }, juce::Justification::centredLeft,
              hovered || eqOn ? p.textPrimary : p.textSecondary, 10.5f, true);
    }

    // Status line.
    const auto font = bold (11.5f);
    // The callback tells fitStatusLine how many lines the first text needs at a given width, so
    // only that segment can wrap. The result sets its size and how many segments are drawn. The
    // callback must use the font that drawSegment uses, or the measured lines would not match the
    // drawn ones.
    const auto fit = fitStatusLine (room, widths, [&] (int width)
    {
        const auto layout = textfit::layoutFor (texts[0], font, (float) juce::jmax (width, 1), juce::Justification::topLeft, p.textSecondary);
        return layout.getNumLines();
    }, line.count);
    // Segments that are not drawn this time keep an empty area, so a stale one from a wider window
    // cannot linger.
    statusSegmentAreas = {};
    auto drawSegment = [&] (size_t i, Rect area)
    {
        // 12 px go to padding, so a width of 12 or less leaves nothing for the text.
        if (area.getWidth() < 13)
            return;
        statusSegmentAreas[i] = area;
        const bool hovered = hoveredStatusSegment == (int) i;
        if (hovered)
            fillRounded (g, area.toFloat(), 5.0f, p.controlHover);
        const auto layout = textfit::layoutFor (texts[i], font, (float) juce::jmax (area.getWidth() - 12, 1), juce::Justification::centredLeft,
                                                hovered ? p.textPrimary : p.textSecondary);
        layout.draw (g, { (float) area.getX() + 6.0f, (float) area.getCentreY() - layout.getHeight() / 2.0f,
                          (float) juce::jmax (area.getWidth() - 12, 1), layout.getHeight() });
    };
    // Starts 6 px early so that the text, not its hover box, begins at start.
    const Rect first (start - 6, bcy - fit.firstHeight / 2, fit.firstWidth, fit.firstHeight);
    drawSegment (0, first);
    int x = first.getRight();
    for (int i = 1; i < fit.count; ++i)
    {
        text (g, "|", { x, bcy - 10, 17, 20 }, juce::Justification::centred, alphaByte (p.textMuted, 153), 11.5f, false);
        // If the first segment ends at 200, the bar fills 200 to 217, a segment 80 px wide follows
        // from 217 to 297, and the next bar starts there.
        x += 17;
        drawSegment ((size_t) i, { x, bcy - 10, widths[(size_t) i], 20 });
        x += widths[(size_t) i];
    }

    // Limiter indicator: held and decayed here, so a short limiter event stays readable.
    if (! isEmptyArea (limiterIndicatorArea))
    {
        // The hold from the last paint goes in and the new one is stored back, so limiterStep must
        // run just once per paint. While the indicator has no area, the hold stays as it was.
        const auto face = limiterStep (limiterHold, audioProcessor.streamReductionDb.load());
        limiterHold = face.hold;
        const auto a = limiterIndicatorArea;
        if (face.strength > 0.0f)
        {
            fillRounded (g, a.toFloat(), 5.5f, atAlpha (p.accentAmber, face.fillAlpha));
            outlineRounded (g, a, 5.5f, 1.0f, p.accentAmber);
        }
        else
        {
            fillRounded (g, a.toFloat(), 5.5f, p.comboBg);
            outlineRounded (g, a, 5.5f, 1.0f, p.comboBorder);
        }
        text (g, face.text, a, juce::Justification::centred, face.strength > 0.0f ? p.accentAmber : p.textMuted, 9.5f, true);
    }

    // Community button.
    if (! isEmptyArea (communityButtonArea))
    {
        const bool hovered = hoveredHeaderItem == 10;
        const auto a = communityButtonArea;
        fillRounded (g, a.toFloat(), 5.5f, hovered ? p.controlHover : p.comboBg);
        outlineRounded (g, a, 5.5f, 1.0f, hovered ? alphaByte (p.accentCyan, 166) : p.comboBorder);
        icon (g, StudioIcons::share, juce::Rectangle<float> (13.0f, 13.0f).withCentre (a.toFloat().getCentre()),
              hovered ? p.accentCyan : p.textSecondary, 1.9f);
    }

    // CPU figure, at the right end of the bar: left of the docked assistant panel, which
    // covers the window's right side.
    text (g, "CPU: " + juce::String (roundHalfAway (audioProcessor.getCpuLoadFigure())) + "%", cpuFigureArea(),
          juce::Justification::centredRight, p.textSecondary, 11.5f, true);
}
