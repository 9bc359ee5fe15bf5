// What the window paints over its child components: the AI Key comet and badge around the
// key chip, the knob drawer's handle, the balance chip with its fix preview, the border
// and the toasts. Open header popovers are left untouched, except by toasts.
#include "editor/PluginEditor.h"
#include "editor/EditorPaintKit.h"
#include "app/PluginProcessor.h"
#include "ui/HeaderPopover.h"
#include "ui/ModalBackdrop.h"
#include "ui/StudioToast.h"
#include "core/StartupMarks.h"

using namespace editorpaint;

// Tells whether the key glow, drawer handle and balance chip may be painted. The live tab or a
// visible modal backdrop among the direct children turns them off, since they would otherwise land
// on top of it. The window border and toasts do not depend on this.
bool CalvaneAudioProcessorEditor::paintsOverlaysOverChildren() const
{
    if (liveTabShowing)
        return false;
    for (auto* child : getChildren())
        if (dynamic_cast<ModalBackdrop*> (child) != nullptr && child->isVisible() && child->getParentComponent() != nullptr)
            return false;
    return true;
}

// JUCE calls this after the children have painted, so whatever is drawn here covers them. That is
// why open popovers have to be cut out of the clip region by hand.
void CalvaneAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const auto& p = palette();
    // The toast goes beside an open header popover, never over its card.
    auto toastArea = getLocalBounds();
    {
        // Limits the popover cut-outs to this block. The border and the toast below are drawn with
        // the clip restored.
        juce::Graphics::ScopedSaveState state (g);
        for (auto* child : getChildren())
            if (dynamic_cast<HeaderPopover*> (child) != nullptr && child->isVisible() && child->getParentComponent() != nullptr)
            {
                const auto b = child->getBounds();
                // Leaves a 14 px margin at the left, right and bottom paintable: a popover of 300
                // x 200 at (100, 40) excludes 272 x 186 at (114, 40).
                g.excludeClipRegion ({ b.getX() + 14, b.getY(), b.getWidth() - 28, juce::jmax (b.getHeight() - 14, 0) });
                // Keeps the wider side next to the popover, with ties going left. In a 1000 px
                // window, a popover at x 600 and 300 wide leaves 614 px on the left and 114 on the
                // right, so the toast gets 0 to 614. A second popover narrows what the first one
                // left.
                const int left = b.getX() + 14 - toastArea.getX(), right = toastArea.getRight() - (b.getRight() - 14);
                toastArea = left >= right ? toastArea.withRight (toastArea.getX() + juce::jmax (left, 0))
                                          : toastArea.withLeft (toastArea.getRight() - juce::jmax (right, 0));
            }

        if (paintsOverlaysOverChildren())
        {
            if (aiToneEnabled && ! isEmptyArea (keyChipArea))
                paintKeyChipGlow (g);
            paintDrawerHandle (g);
            paintBalanceChip (g);
        }
    }

    g.setColour (p.sectionBorder);
    g.drawRect (getLocalBounds(), 1);
    StudioToast::paint (g, toastArea, nullptr);
    // A paint into an image while the window is not on screen does not count as painted.
    if (isShowing())
        startupmarks::mark ("painted");
}

// Builds the glow from the back forward: a faint halo, the outline as short lines whose colour and
// width depend on the pulse phase, then the badge. One whole unit of aiKeyPulsePhase is one lap,
// and its whole part is dropped, so the phase may grow without being reset.
void CalvaneAudioProcessorEditor::paintKeyChipGlow (juce::Graphics& g)
{
    const auto& p = palette();
    const auto k = keyChipArea.toFloat();
    const float x0 = k.getX() + 0.5f, y0 = k.getY() + 0.5f;
    const float w1 = juce::jmax (k.getWidth() - 1.0f, 0.0f), h1 = juce::jmax (k.getHeight() - 1.0f, 0.0f);
    // The corner radius is 32% of the height, capped at 8: a height of 20 gives 6.4, and 25 or
    // more gives 8.
    const float r = juce::jmin (0.32f * h1, 8.0f);
    const auto c1 = p.hue.emerald, c2 = p.hue.mint, c3 = p.hue.mintLight;

    g.setColour (alphaByte (c1, 0x2e));
    // The ring is 2.4 px thick and centred 1.4 px outside the outline. Its radius grows by the
    // same 1.4, which keeps the corners concentric.
    g.drawRoundedRectangle (x0 - 1.4f, y0 - 1.4f, juce::jmax (w1 + 2.8f, 0.0f), juce::jmax (h1 + 2.8f, 0.0f), r + 1.4f, 2.4f);

    juce::Path outline;
    outline.addRoundedRectangle (x0, y0, w1, h1, r);
    const float length = outline.getLength (juce::AffineTransform(), 0.6f);
    if (length > 1.0f)
    {
        // 44 segments need 45 points; the last one lies at the full path length and closes the
        // loop.
        std::array<juce::Point<float>, 45> points;
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = outline.getPointAlongPath ((float) i / 44.0f * length, juce::AffineTransform(), 0.6f);
        const float head = aiKeyPulsePhase - std::floor (aiKeyPulsePhase) + 0.15f;
        for (size_t i = 0; i < 44; ++i)
        {
            // t is how far the segment lies behind the head, as a fraction of a lap. Adding 1 and
            // dropping the whole part lets the tail run across the path's start point.
            const float tRaw = head - (float) i / 44.0f + 1.0f;
            const float t = tRaw - std::floor (tRaw);
            // The tail covers 65% of the lap. With the head at 0.25, segment 11 has t = 0 and e =
            // 1, while segment 0 has t = 0.25 and e of about 0.45. Where e is 0 the line stays
            // visible at 32% opacity.
            const float e = t < 0.65f ? std::pow (1.0f - t / 0.65f, 1.65f) : 0.0f;
            g.setColour (atAlpha (c1.interpolatedWith (c2, e).interpolatedWith (c3, 0.75f * e * e), 0.32f + 0.68f * e));
            g.drawLine ({ points[i], points[i + 1] }, 1.15f + 1.05f * e);
        }
        const auto q = outline.getPointAlongPath (length * head, juce::AffineTransform(), 0.6f);
        g.setColour (alphaByte (c2, 0x61));
        g.fillEllipse (q.x - 3.2f, q.y - 3.2f, 6.4f, 6.4f);
        g.setColour (alphaByte (c3, 0xf2));
        g.fillEllipse (q.x - 1.5f, q.y - 1.5f, 3.0f, 3.0f);
    }

    // "AI" badge on the chip's top-right corner, ringed by the section colour.
    const float bx = k.getX() + k.getWidth() - 22.0f, by = k.getY() - 7.0f;
    // The ring is 1.3 px wide on all sides, hence 22 + 2.6 by 13 + 2.6.
    fillRounded (g, { bx - 1.3f, by - 1.3f, 24.6f, 15.6f }, 5.0f, p.sectionBg);
    g.setGradientFill (juce::ColourGradient (c1, bx, by, c2, bx + 22.0f, by + 13.0f, false));
    g.fillRoundedRectangle (bx, by, 22.0f, 13.0f, 4.0f);
    text (g, "AI", juce::Rectangle<float> (bx, by, 22.0f, 13.0f).toNearestInt(), juce::Justification::centred, p.ink, 9.0f, false);
}

void CalvaneAudioProcessorEditor::paintDrawerHandle (juce::Graphics& g)
{
    if (isEmptyArea (knobDrawerHandleArea))
        return;
    const auto& p = palette();
    const auto a = knobDrawerHandleArea;
    const bool hover = drawerHandleHover;
    fillRounded (g, a.toFloat(), 6.0f, hover ? p.controlHover : p.sectionBg);
    outlineRounded (g, a, 6.0f, 1.0f, hover ? alphaByte (p.accentCyan, 0x99) : p.sectionBorder);
    // Missing quick controls count as an open drawer, the same rule as in paintKnobSection, so the
    // chevron agrees with the panel.
    const bool open = quickControls == nullptr || quickControls->isKnobDrawerOpen();
    icon (g, open ? StudioIcons::chevronUp : StudioIcons::chevronDown,
          juce::Rectangle<float> (10.0f, 10.0f).withCentre (a.toFloat().getCentre()), hover ? p.accentCyan : p.textSecondary, 1.8f);
}

// Draws the chip and, while a problem chip is hovered, the ticks at the two volume knobs. It has
// to run from paintOverChildren, because the ticks reach into the sliders' own area.
void CalvaneAudioProcessorEditor::paintBalanceChip (juce::Graphics& g)
{
    if (isEmptyArea (balanceChipArea))
        return;
    const auto& p = palette();
    const auto a = balanceChipArea;
    const float v = audioProcessor.getBalanceMeter().voiceOverMusicLu.load();
    // 3 and 9 themselves still count as fine; 9.1 or 2.9 turns the chip amber.
    const bool problem = v > 9.0f || v < 3.0f;
    const bool hover = hoveredHeaderItem == 24;
    const auto accent = problem ? p.accentAmber : p.textSecondary;
    const float x = (float) a.getX(), y = (float) a.getY(), h = (float) a.getHeight();
    const float radius = h / 2.0f;

    // This first fill gives the translucent amber tint an even base, since the chip may lie over
    // other content.
    fillRounded (g, a.toFloat(), radius, p.sectionBg);
    fillRounded (g, a.toFloat(), radius, hover ? p.controlHover : problem ? alphaByte (p.accentAmber, 0x29) : p.comboBg);
    if (problem)
        outlineRounded (g, a, radius, 1.0f, atAlpha (p.accentAmber, hover ? 1.0f : 0.75f));
    else
        outlineRounded (g, a, radius, 1.0f, hover ? p.textMuted : p.sectionBorder);
    // The icon is a square with 4.5 px above and below it. In a chip 24 px high and 120 wide it is
    // 15 px, and the text starts at 25 and ends 7 px before the right edge.
    const float side = juce::jmax (h - 9.0f, 0.0f);
    icon (g, StudioIcons::micVocal, { x + 8.5f, y + 4.5f, side, side }, accent, 1.7f);
    g.setColour (accent);
    g.setFont (bold (10.5f));
    g.drawFittedText (balanceChipText (v), { a.getX() + a.getHeight() + 1, a.getY(), juce::jmax (a.getWidth() - a.getHeight() - 8, 0), a.getHeight() },
                      juce::Justification::centred, 1, 1.0f);

    // The fix's preview: a tick on each knob the fix would move, toward the new value.
    if (! (problem && hover) || isEmptyArea (knobSlotAreas[0]))
        return;
    // The ghost values in paintKnobSection come from the same call, so the ticks point to the
    // numbers shown. It can still be empty, for example with a volume at 0.
    const auto fix = currentBalanceFix();
    if (! fix.has_value())
        return;
    auto tick = [&] (juce::Slider& slider, int target)
    {
        // Compares whole numbers: a slider at 79.6 with a target of 80 gets no tick.
        const int current = roundHalfAway (slider.getValue());
        if (current == target)
            return;
        const auto rotary = slider.getRotaryParameters();
        // Asking the slider for the proportion takes its skew into account. The clamp stops a
        // target outside the range at the end of the arc.
        const double proportion = juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength ((double) target));
        const float angle = rotary.startAngleRadians + (float) proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
        // Converts from the slider's coordinates to the window's, which also holds when the slider
        // sits inside another component.
        const auto bounds = getLocalArea (&slider, slider.getLocalBounds()).toFloat();
        const auto centre = bounds.getCentre();
        const float rw = bounds.getWidth() / 2.0f;
        juce::Path line;
        // Rotary angles run clockwise from twelve o'clock, hence +sin for x and -cos for y. A 60
        // px wide slider gets a tick from 27 to 37 px off its centre.
        line.startNewSubPath (centre.x + (rw - 3.0f) * std::sin (angle), centre.y - (rw - 3.0f) * std::cos (angle));
        line.lineTo (centre.x + (rw + 7.0f) * std::sin (angle), centre.y - (rw + 7.0f) * std::cos (angle));
        g.setColour (target > current ? p.accentGreen : p.accentRed);
        g.strokePath (line, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Stops the build if either volume loses its place in the knob table, so the two lookups below
    // can't pass a negative index.
    static_assert (mainknobs::slotOf (paramid::musicVolume) >= 0 && mainknobs::slotOf (paramid::micVolume) >= 0);
    tick (knob (mainknobs::slotOf (paramid::musicVolume)), fix->music);
    tick (knob (mainknobs::slotOf (paramid::micVolume)), fix->mic);
}
