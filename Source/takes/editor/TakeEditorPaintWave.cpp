// The waveform view of the take editor (Waveform tab): one lane per mixing line with its
// trace, the phrases put in from other takes, the silenced stretches, the kept range with
// its fades and in/out markers, the selection, the playhead, the time under the mouse and
// the buttons over the selection; and, on every tab, the overview strip with the zoom
// buttons. Everything here only reads the editor's state.
#include "takes/editor/TakeEditor.h"
#include "pads/GlobalHotkeys.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

#include <cmath>

using namespace takeeditorpaint;

namespace
{

// An empty rectangle means the button is not on display; it is then neither drawn nor given room.
bool shown (juce::Rectangle<int> r) { return r.getWidth() > 0 && r.getHeight() != 0; }
} // namespace

// True when one single silence covers the whole selection; two silences that cover it between them
// do not count. With a silence from 2 to 5 s, a selection from 3 to 4 s matches and one from 4 to
// 6 s does not. The answer picks the colour, icon and label of the silence button.
bool TakeEditor::selectionInSilence() const
{
    // The microsecond of slack lets a selection that shares its ends with a silence match despite
    // rounding in the times.
    return std::any_of (edit.silences.begin(), edit.silences.end(), [this] (const TakeEdit::Span& s)
                        { return s.start <= selStart + 1.0e-6 && s.end >= selEnd - 1.0e-6; });
}

// Paints back to front, so the order of the blocks decides what covers what: traces and phrases,
// silences, regions, the dimming outside the kept range, then selection, playhead, fades, markers,
// hover time and buttons, and last the reading message. Marks placed by time get their x from
// secondsToX, so they move together when the view scrolls or zooms.
void TakeEditor::paintWaveView (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto area = waveArea;
    const auto X = [this] (double t) { return secondsToX (t); };
    const double viewEnd = viewStart + visibleSpan();
    const double in = keptIn(), out = keptOut();
    const int n = lineCount();
    // At least one lane is assumed, which keeps the division valid when there are no lines. The
    // division drops the remainder: 201 px for two lanes gives 100 each and leaves one row free at
    // the bottom.
    const int lh = area.getHeight() / std::max (n, 1);
    const float top = (float) area.getY() + 2.0f, bottom = (float) area.getBottom() - 2.0f;
    // Fetched before the lanes are drawn because a lane's name gives way to this button, although
    // the button itself is painted much later.
    const auto silenceButton = silenceActionRect();

    // Holds the clip to the wave area for the rest of the method, the helpers it calls included,
    // and restores the caller's clip on return.
    juce::Graphics::ScopedSaveState whole (g);
    g.reduceClipRegion (area);
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (area.toFloat(), 8.0f);

    // Lanes.
    for (int i = 0; i < n && i < thumbnails.size(); ++i)
    {
        const int y = area.getY() + i * lh;
        if (i > 0 && area.getWidth() - 12 > 0)
        {
            g.setColour (withAlphaByte (p.comboBorder, 0x99));
            g.fillRect (area.getX() + 6, y, area.getWidth() - 12, 1);
        }
        // Leaves 8 px free above and below the trace. Raising lh to 16 first keeps the height from
        // going negative in very low lanes.
        const juce::Rectangle<int> trace (area.getX() + 6, y + 8, std::max (area.getWidth() - 12, 0), std::max (lh, 16) - 16);
        const bool muted = edit.lineMuted[i];
        const float z = laneZoom (edit.lineGainDb[i], muted);
        auto* thumbnail = thumbnails[i];
        if (thumbnail->getTotalLength() > 0.0)
        {
            // The cast cuts the width to whole pixels and the added 1 makes up for the lost part,
            // so even a very short kept range has a column of its own. From 100.4 to 200.2 this
            // covers columns 100 to 199.
            const juce::Rectangle<int> kept ((int) X (in), trace.getY(), (int) (X (out) - X (in)) + 1, trace.getHeight());
            {
                // The same trace is drawn twice under opposite clips, in colour inside the kept
                // range and faint outside, so the two halves meet without a seam. Each clip needs
                // its own saved state: excluding the kept range while still clipped to it would
                // leave nothing to draw on.
                juce::Graphics::ScopedSaveState inside (g);
                g.reduceClipRegion (kept);
                g.setColour (muted ? withAlphaByte (p.textMuted, 0x59) : withAlphaByte (lineColour (i), 0xE6));
                thumbnail->drawChannels (g, trace, viewStart, viewEnd, z);
            }
            {
                juce::Graphics::ScopedSaveState outside (g);
                g.excludeClipRegion (kept);
                g.setColour (withAlphaByte (p.textMuted, 0x4C));
                thumbnail->drawChannels (g, trace, viewStart, viewEnd, z);
            }
        }

        // The phrases put in from other takes, over the voice lane.
        if (i == 0)
        {
            for (const auto& comp : edit.comps)
            {
                const float x1 = X (comp.start), x2 = X (comp.end);
                // Phrases wholly outside the view are skipped; one that crosses an edge is drawn
                // and cut by the clip.
                if (x2 < (float) area.getX() || x1 > (float) area.getRight())
                    continue;
                // The minimum of 2 px keeps a short phrase visible when the view is zoomed far
                // out.
                const float ct = (float) y + 2.0f, ch = (float) lh - 4.0f, w = std::max (x2 - x1, 2.0f);
                g.setColour (withAlphaByte (p.accentCyan, 0x1A));
                g.fillRect (x1, ct, w, ch);
                if (ch > 0.0f)
                {
                    g.setColour (withAlphaByte (p.accentCyan, 0x8C));
                    // Cutting to a whole pixel keeps the 1 px edges sharp instead of spread over
                    // two columns.
                    g.fillRect (std::trunc (x1), ct, 1.0f, ch);
                    g.fillRect (std::trunc (x2), ct, 1.0f, ch);
                }
                if (compLabelShown (w))
                {
                    // The label stands 4 px above the bottom of the phrase box. With ch 96, e is
                    // 88 and lbh 14, so the text runs from ct + 78 to ct + 92. In a low lane it
                    // shrinks down to nothing.
                    const float e = std::max (ch - 8.0f, 0.0f), lbh = std::min (e, 14.0f);
                    g.setColour (p.accentCyan);
                    g.setFont (font (10.5f, true));
                    g.drawText (comp.punch ? TRANS ("Punch-in") : TRANS ("From %1").replace ("%1", comp.source),
                                juce::Rectangle<float> (x1 + 6.0f, ct + 4.0f + e - lbh, w - 12.0f, lbh),
                                juce::Justification::bottomLeft, true);
                }
            }
        }

        // The lane's name at its top right, unless the silence button stands there.
        auto name = lineName (i);
        if (muted)
            name += "  (" + TRANS ("muted") + ")";
        const int lbh2 = std::min (std::max (lh, 12) - 12, 14);
        const int nameWidth = std::max (area.getWidth() - 20, 0);
        // Measured with the same size and weight the name is drawn in below; if one changes, the
        // other has to follow or the overlap test uses a wrong box.
        const int tw = ModernLookAndFeel::textWidth (name, 11.0f, true);
        // Left edge of the right-aligned text. In an area 600 wide starting at 0, a name of 80 px
        // starts at 510, and the box with 4 px of padding spans 506 to 594.
        const int tl = area.getX() + 10 + nameWidth - tw;
        const auto nameBox = juce::Rectangle<int>::leftTopRightBottom (tl - 4, y + 2, tl + std::max (tw, 0) + 4, y + lbh2 + 10);
        // The comparisons are strict, so a button that merely touches the padded box does not hide
        // the name.
        const bool hidden = shown (silenceButton) && silenceButton.getX() < nameBox.getRight() && nameBox.getX() < silenceButton.getRight()
                            && silenceButton.getY() < nameBox.getBottom() && nameBox.getY() < silenceButton.getBottom();
        if (! hidden)
        {
            g.setColour (p.textSecondary);
            g.setFont (font (11.0f, true));
            g.drawText (name, juce::Rectangle<int> (area.getX() + 10, y + 6, nameWidth, lbh2), juce::Justification::topRight, true);
        }
    }

    // Silenced stretches, in the band of the first lane: the shade of each, then the
    // hatching of all of them as one path (each line cut to its own stretch, and the
    // whole kept inside the stretches), then their edges and words.
    {
        const float st = (float) area.getY() + 2.0f, sh = (float) lh - 4.0f;
        struct Shown
        {
            float x1, x2, w;
        };
        // The pixel extents are worked out once and used for shades, hatching, edges and words, so
        // these cannot drift apart, and stretches out of view drop out of all four.
        std::vector<Shown> shownSpans;
        shownSpans.reserve (edit.silences.size());
        for (const auto& silence : edit.silences)
        {
            const float x1 = X (silence.start), x2 = X (silence.end);
            if (x2 < (float) area.getX() || x1 > (float) area.getRight())
                continue;
            // Only the drawn width gets the 1.5 px minimum; x2 keeps the true end, where the right
            // edge line is placed.
            shownSpans.push_back ({ x1, x2, std::max (x2 - x1, 1.5f) });
        }

        // Shades and edges go as one list each, the hatching as one path: a hundred narrow
        // stretches cost a fill each. Each line of the hatching is cut to its own stretch
        // (the stretch rounded to whole pixels) so that no part of its 1 px width leaves it.
        constexpr float halfWidth = 0.3536f;   // half of the line's width across, at 45 degrees
        juce::Path hatch;
        juce::RectangleList<int> edges;
        juce::RectangleList<float> shades;
        for (const auto& span : shownSpans)
        {
            const juce::Rectangle<float> box (span.x1, st, span.w, sh);
            // Adding without merging skips the comparison with the rectangles already in the list,
            // which would grow costly with many silences.
            shades.addWithoutMerging (box);
            const auto clip = box.toNearestIntEdges().toFloat();
            // A 45-degree line from (x, st + sh) up to (x + sh, st), cut to the stretch.
            for (const float x : hatchStarts (span.x1, span.w, sh))
            {
                // from and to measure how far along the line to draw, as a step right and an equal
                // step up from its foot. The limits are the line's own ends and the sides of the
                // stretch, each pulled in by half the line's width. For a stretch from 100 to 120,
                // 30 high, the line from x = 84 runs from 16.35 to 29.65, so it is drawn between x
                // 100.35 and 113.65.
                const float from = std::max ({ halfWidth, clip.getX() - x + halfWidth, st + sh - clip.getBottom() + halfWidth });
                const float to = std::min ({ sh - halfWidth, clip.getRight() - x - halfWidth, st + sh - clip.getY() - halfWidth });
                // A line that merely touches a corner ends up with from past to and is left out.
                // In the same stretch, the first line at x = 70 would run from 30.35 to 29.65.
                if (from < to)
                    hatch.addLineSegment ({ x + from, st + sh - from, x + to, st + sh - to }, 1.0f);
            }
            if (sh > 0.0f)
            {
                edges.addWithoutMerging (juce::Rectangle<int> ((int) std::trunc (span.x1), (int) st, 1, (int) sh));
                edges.addWithoutMerging (juce::Rectangle<int> ((int) std::trunc (span.x2), (int) st, 1, (int) sh));
            }
        }
        // The shade goes first so that it darkens the trace but not the red hatching and edges
        // laid over it.
        g.setColour (withAlphaByte (p.windowBgBottom, 0xB2));
        g.fillRectList (shades);
        g.setColour (withAlphaByte (p.accentRed, 0x73));
        g.fillPath (hatch);
        g.setColour (withAlphaByte (p.accentRed, 0xCC));
        g.fillRectList (edges);
        // A second pass, after all shades and edges, so that a neighbouring stretch cannot paint
        // over a word. The word sits in the lowest 18 px of the band, or in the whole band if that
        // is lower.
        for (const auto& span : shownSpans)
        {
            if (silenceWordShown (span.w))
            {
                const float h = std::min (sh, 18.0f);
                g.setColour (withAlphaByte (p.textPrimary, 0xD9));
                g.setFont (font (10.5f, true));
                g.drawText (TRANS ("silence"), juce::Rectangle<float> (span.x1 + 4.0f, st + sh - h, std::max (span.w - 8.0f, 0.0f), h),
                            juce::Justification::centred, true);
            }
        }
    }

    // Painted before the dimming below, so regions outside the kept range are dimmed along with
    // the traces.
    paintRegions (g, top, bottom);

    // Outside the kept range.
    g.setColour (withAlphaByte (p.windowBgBottom, 0x8C));
    g.fillRect ((float) area.getX(), top, X (in) - (float) area.getX(), bottom - top);
    g.fillRect (X (out), top, (float) area.getRight() - X (out), bottom - top);

    // The selection and its edges.
    if (hasSelection())
    {
        g.setColour (withAlphaByte (p.accentBlue, 0x29));
        g.fillRect (X (selStart), top, X (selEnd) - X (selStart), bottom - top);
        for (const auto& [t, target] : { std::pair<double, int> (selStart, SelStartEdge), std::pair<double, int> (selEnd, SelEndEdge) })
        {
            // Testing the drag as well keeps the edge highlighted while it is being moved, even if
            // the mouse is no longer over it. The fades and markers below do the same.
            const bool active = hoverTarget == target || dragMode == target;
            g.setColour (withAlphaByte (p.accentBlue, active ? 0xFF : 0xCC));
            const float w = active ? 3.0f : 1.5f;
            // Shifting by half the width keeps the edge centred on its time when it grows from 1.5
            // to 3 px.
            g.fillRect (X (t) - w / 2.0f, top, w, bottom - top);
        }
    }

    // The playhead.
    auto& player = processor.player();
    if (player.loadedPath.isNotEmpty())
    {
        g.setColour (p.textPrimary);
        g.fillRect (X (player.getPositionSeconds()) - 1.0f, top, 2.0f, bottom - top);
    }

    // Fades: a quarter sine from the band's bottom to 8 px below its top.
    const auto drawFadeCurve = [&] (float x0, float x1, bool fadeIn)
    {
        // The height leaves 8 px at the top, so the curve peaks at top + 8, exactly where the fade
        // knobs are centred.
        const float h = bottom - top - 8.0f, w = x1 - x0;
        juce::Path curve;
        // The first point has to be the curve's value at t = 0: the bottom for a fade in, the full
        // height for a fade out.
        curve.startNewSubPath (x0, fadeIn ? bottom : bottom - h);
        for (int i = 1; i <= 24; ++i)
        {
            const float t = (float) i / 24.0f;
            // Fading out runs the same sine backwards through 1 - t. Halfway along, sin 45 degrees
            // is 0.71, so a curve 100 px high stands at 71 px there.
            curve.lineTo (x0 + t * w, bottom - h * std::sin ((fadeIn ? t : 1.0f - t) * juce::MathConstants<float>::halfPi));
        }
        g.setColour (withAlphaByte (p.accentAmber, 0xE6));
        g.strokePath (curve, juce::PathStrokeType (1.6f));
    };
    // A fade of zero length has no curve, but its knob is still drawn below, at the in or out
    // point.
    if (edit.fadeIn > 0.0)
        drawFadeCurve (X (in), X (in + edit.fadeIn), true);
    if (edit.fadeOut > 0.0)
        drawFadeCurve (X (out - edit.fadeOut), X (out), false);

    // The left edge of a mark `width` wide moved inside the wave area.
    const auto insideWave = [&area] (float x, float width)
    { return juce::jlimit ((float) area.getX(), juce::jmax ((float) area.getX(), (float) area.getRight() - width), x); };

    // The fade knobs, always both.
    for (const auto& [t, target] : { std::pair<double, int> (in + edit.fadeIn, FadeInHandle),
                                     std::pair<double, int> (out - edit.fadeOut, FadeOutHandle) })
    {
        const float r = hoverTarget == target || dragMode == target ? 6.5f : 5.0f;
        // Moved inside at the ends of the wave area: with the area starting at 0 and the fade
        // point at 0, a knob of radius 5 would start at -5 and is placed at 0.
        const juce::Rectangle<float> knob (insideWave (X (t) - r, 2.0f * r), top + 8.0f - r, 2.0f * r, 2.0f * r);
        g.setColour (p.accentAmber);
        g.fillEllipse (knob);
        g.setColour (withAlphaByte (p.onAccent, 0xE6));
        g.drawEllipse (knob, 1.2f);
    }

    // The in and out markers; their labels stay as they are in every language.
    for (const auto& [t, label, target] : { std::tuple<double, const char*, int> (in, "IN", InHandle),
                                            std::tuple<double, const char*, int> (out, "OUT", OutHandle) })
    {
        const float x = X (t);
        const bool active = hoverTarget == target || dragMode == target;
        g.setColour (p.accentBlue);
        // The line stays at its true time; only the pill below is shifted. With an area from 0 to
        // 600 and the out point at 600, the pill starts at 570 instead of 585.
        g.fillRect (active ? x - 1.5f : x - 1.0f, top, active ? 3.0f : 2.0f, bottom - top);
        // At the take's ends the pill is moved in so that it shows whole.
        const juce::Rectangle<float> pill (insideWave (x - 15.0f, 30.0f), bottom - 18.0f, 30.0f, 16.0f);
        g.fillRoundedRectangle (pill, 4.0f);
        g.setColour (p.onAccent);
        g.setFont (font (9.5f, true));
        g.drawText (label, pill, juce::Justification::centred, true);
    }

    // The time under the mouse.
    if (hoverTarget == Wave && hoverX >= 0)
    {
        // Leaves out the line in a band too low to hold it once 1 px is taken off at both ends.
        if (top + 1.0f < bottom - 1.0f)
        {
            g.setColour (withAlphaByte (p.textSecondary, 0x80));
            g.fillRect ((float) hoverX, top + 1.0f, 1.0f, bottom - top - 2.0f);
        }
        // The 58 px bubble and its 6 px gap make up the 64 px of the side test. With the area's
        // right edge at 600, the mouse at 536 puts the bubble from 542 to 600; at 537 it flips to
        // 473.
        const juce::Rectangle<float> bubble ((float) hoverBubbleX (hoverX, area.getRight()), (float) area.getY() + 4.0f, 58.0f, 19.0f);
        g.setColour (withAlphaByte (p.popupBg, 0xEB));
        g.fillRoundedRectangle (bubble, 4.0f);
        g.setColour (p.textPrimary);
        g.setFont (font (11.0f, true));
        g.drawText (formatTime (timeAtX (hoverX), true), bubble, juce::Justification::centred, true);
    }

    // The silence button over the selection, with the M key that does the same.
    if (shown (silenceButton))
    {
        const auto s = silenceButton;
        // The button is a toggle: inside a silence it turns green and offers to lift it, otherwise
        // it is red and offers to silence.
        const bool inSilence = selectionInSilence();
        g.setColour (withAlphaFraction (inSilence ? p.accentGreen : p.accentRed, hoverTarget == SilenceAction ? 1.0 : 0.9));
        g.fillRoundedRectangle (s.toFloat(), 7.0f);
        // What is left after 12 px of padding on both sides, handed out in a fixed order: icon,
        // gap, badge, then the label.
        const int iw = std::max (s.getWidth() - 24, 0), is = std::min (iw, 14);
        icon (g, inSilence ? StudioIcons::volume : StudioIcons::volumeMute,
              { (float) (s.getX() + 12 + (is - 14) / 2), (float) (s.getY() + (s.getHeight() - 14) / 2), 14.0f, 14.0f }, p.onAccent);
        // In a button 120 wide, iw is 96: 14 for the icon, 7 for the gap, 18 for the badge, and 57
        // for the label. When space runs out the label shrinks first, then the badge's slot.
        const int gap = std::min (iw - is, 7), rest = iw - is - gap, bw = std::min (rest, 18);
        // The badge keeps its full 18 px and is centred on its slot, so in a very narrow button it
        // spills over both sides of the slot.
        const juce::Rectangle<float> badge ((float) (s.getX() + 12 + iw - bw + (bw - 18) / 2), (float) (s.getY() + (s.getHeight() - 16) / 2),
                                            18.0f, 16.0f);
        g.setColour (withAlphaByte (p.onAccent, 0x38));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (p.onAccent);
        g.setFont (font (10.0f, true));
        g.drawText ("M", badge, juce::Justification::centred, true);
        const auto label = inSilence ? TRANS ("Unsilence") : n == 2 ? TRANS ("Silence") : TRANS ("Silence the mix");
        g.setFont (font (12.5f, true));
        g.drawFittedText (label, { s.getX() + 12 + is + gap, s.getY(), std::max (0, rest - bw), s.getHeight() },
                          juce::Justification::centredLeft, 1);
    }

    paintRegionAction (g);

    // "Other takes" under it.
    if (const auto c = compActionRect(); shown (c))
    {
        const bool hovered = hoverTarget == CompAction;
        g.setColour (withAlphaFraction (p.popupBg, hovered ? 1.0 : 0.94));
        g.fillRoundedRectangle (c.toFloat(), 7.0f);
        g.setColour (hovered ? p.accentCyan : p.comboBorder);
        g.drawRoundedRectangle (c.toFloat().reduced (0.5f), 7.0f, 1.0f);
        // The same layout as the silence button but without a badge, so a button 120 wide leaves
        // 75 px for the label.
        const int iw = std::max (c.getWidth() - 24, 0), is = std::min (iw, 14);
        icon (g, StudioIcons::layers, { (float) (c.getX() + 12 + (is - 14) / 2), (float) (c.getY() + (c.getHeight() - 14) / 2), 14.0f, 14.0f },
              p.accentCyan);
        const int gap = std::min (iw - is, 7);
        g.setColour (p.textPrimary);
        g.setFont (font (12.5f, true));
        g.drawFittedText (TRANS ("Other takes"), { c.getX() + 12 + is + gap, c.getY(), std::max (0, iw - is - gap), c.getHeight() },
                          juce::Justification::centredLeft, 1);
    }

    // Until the take is measured: how far the reading is, or why it failed.
    if (analysis == nullptr)
    {
        // In an area narrower than 320 px the offset goes negative; the box then hangs over both
        // sides and is cut by the clip.
        const juce::Rectangle<int> box (area.getX() + (area.getWidth() - 320) / 2, area.getY() + (area.getHeight() - 30) / 2, 320, 30);
        g.setColour (withAlphaByte (p.popupBg, 0xD9));
        g.fillRoundedRectangle (box.toFloat(), 6.0f);
        g.setFont (font (12.5f, false));
        if (loadError.isNotEmpty())
        {
            g.setColour (p.accentRed);
            g.drawText (loadError, box, juce::Justification::centred, true);
        }
        else
        {
            // With no job running there is no progress to read, and the text shows 0 %.
            const float progress = jobProgress != nullptr ? jobProgress->load() : 0.0f;
            g.setColour (p.textSecondary);
            // Replacing %pct% leaves the last percent sign in place, so 0.375 reads "37%".
            g.drawText (TRANS ("Reading the take... %pct%%").replace ("%pct%", juce::String ((int) (progress * 100.0f))), box,
                        juce::Justification::centred, true);
        }
    }
}

// Maps the whole take onto the strip whatever the zoom, so its positions come from its own scale
// and not from secondsToX. The view window goes over the marks and the zoom buttons come last. It
// sets no clip of its own.
void TakeEditor::paintOverview (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    const auto o = overviewStrip;
    const double len = length();
    // Without a length the scale below would divide by zero, so nothing is painted, not even the
    // zoom buttons.
    if (! (len > 0.0))
        return;
    const auto ox = [&o, len] (double t) { return (float) o.getX() + (float) o.getWidth() * (float) (t / len); };
    const float oy = (float) o.getY(), oh = (float) o.getHeight();

    g.setColour (p.comboBg);
    g.fillRoundedRectangle (o.toFloat(), 5.0f);
    if (! thumbnails.isEmpty() && thumbnails.getFirst()->getTotalLength() > 0.0)
    {
        g.setColour (withAlphaByte (p.textMuted, 0x8C));
        // Shows the first line alone at a fixed zoom of 1, so gains and mutes do not change the
        // overview.
        thumbnails.getFirst()->drawChannels (g, { o.getX() + 2, o.getY() + 2, std::max (o.getWidth() - 4, 0), std::max (o.getHeight() - 4, 0) },
                                             0.0, len, 1.0f);
    }
    juce::RectangleList<float> silenced;
    // On a 600 px strip a one-hour take has 6 s per pixel, so a silence of 1 s would vanish
    // without the 1.5 px minimum. No test for being in view is needed, as the strip spans the
    // whole take.
    for (const auto& silence : edit.silences)
        silenced.addWithoutMerging ({ ox (silence.start), oy, std::max (ox (silence.end) - ox (silence.start), 1.5f), oh });
    g.setColour (withAlphaByte (p.accentRed, 0x99));
    g.fillRectList (silenced);

    g.setColour (withAlphaByte (p.windowBgBottom, 0x8C));
    g.fillRect ((float) o.getX(), oy, ox (keptIn()) - (float) o.getX(), oh);
    g.fillRect (ox (keptOut()), oy, (float) o.getRight() - ox (keptOut()), oh);

    if (hasSelection())
    {
        g.setColour (withAlphaByte (p.accentBlue, 0x59));
        g.fillRect (ox (selStart), oy, std::max (ox (selEnd) - ox (selStart), 1.5f), oh);
    }
    auto& player = processor.player();
    if (player.loadedPath.isNotEmpty())
    {
        g.setColour (p.textPrimary);
        g.fillRect (ox (player.getPositionSeconds()) - 0.75f, oy, 1.5f, oh);
    }

    // A viewSpan of zero or less stands for the whole take in view. There is no window to draw
    // then, and the hint takes its place.
    if (viewSpan <= 0.0)
    {
        // How to zoom, in a pill at the strip's right end.
        const auto text = TRANS ("%key% + scroll or pinch to zoom")
                              .replace ("%key%", GlobalHotkeys::describeModifiers (juce::ModifierKeys::commandModifier));
        const int tw = ModernLookAndFeel::textWidth (text, 10.5f, false);
        // On a strip of 600 with a text of 200, a is 386: the pill runs from 382 to 596 and leaves
        // 7 px on both sides of the text. If the text is too long, a stops at 4 and the pill
        // starts at the strip's left end.
        const int a = std::max (o.getWidth() - tw - 14, 4);
        const juce::Rectangle<int> pill (o.getX() + a - 4, o.getY() + 2, std::max (o.getWidth() - a + 4, 4) - 4, std::max (o.getHeight() - 4, 0));
        g.setColour (withAlphaByte (p.comboBg, 0xEB));
        g.fillRoundedRectangle (pill.toFloat(), 4.0f);
        g.setColour (p.textMuted);
        g.setFont (font (10.5f, false));
        g.drawFittedText (text, pill, juce::Justification::centred, 1);
    }
    else
    {
        const bool active = hoverTarget == Overview || dragMode == Overview;
        const float x1 = ox (viewStart);
        // Deep zooms would shrink the window to a fraction of a pixel; 6 px keeps it visible.
        const juce::Rectangle<float> window (x1, oy, std::max (ox (viewStart + viewSpan) - x1, 6.0f), oh);
        g.setColour (withAlphaByte (p.accentBlue, active ? 0x38 : 0x1F));
        g.fillRoundedRectangle (window, 4.0f);
        g.setColour (withAlphaByte (p.accentBlue, active ? 0xFF : 0xCC));
        g.drawRoundedRectangle (window.reduced (0.5f), 4.0f, 1.5f);
    }

    // The size of the zoom-in button decides for all three.
    if (zoomInButton.getWidth() > 0 && zoomInButton.getHeight() > 0)
    {
        drawIconButton (g, zoomOutButton, StudioIcons::zoomOut, hoverTarget == ZoomOut, viewSpan > 0.0);
        // The small margin over 0.25 s makes a span that rounding has left a hair above that limit
        // count as fully zoomed in.
        drawIconButton (g, zoomInButton, StudioIcons::zoomIn, hoverTarget == ZoomIn, visibleSpan() > 0.250001);
        drawIconButton (g, zoomFitButton, StudioIcons::moveHorizontal, hoverTarget == ZoomFit, viewSpan > 0.0);
    }
}
