// The main window's paint order and the painters every band reuses: section containers,
// titled cards, chip buttons, header buttons, page tabs, grouped footer buttons and the
// slim level meters.
#include "editor/PluginEditor.h"
#include "editor/EditorPaintKit.h"
#include "app/PluginProcessor.h"
#include "ui/UiClock.h"

using namespace editorpaint;

// Painters called later cover earlier ones, so the background has to come first. The child
// components follow after this method, and paintOverChildren after them.
void CalvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintBackgroundAndHeader (g);
    paintNoticeAndPresetRow (g);
    paintKnobSection (g);
    paintVoiceFxStrip (g);
    paintFooter (g);
    paintStatusBar (g);
}

// Returns a reference to the look-and-feel's palette. The painters fetch it anew on every call and
// keep no copy of their own.
const StudioThemePalette& CalvaneAudioProcessorEditor::palette() const noexcept
{
    return lookAndFeel.getPalette();
}

// Draws the rounded panel; an empty title just leaves the text out. It does not test for an empty
// area, unlike drawChipButton, so callers that may have nothing to show check first.
void CalvaneAudioProcessorEditor::drawSectionContainer (juce::Graphics& g, Rect area, const juce::String& title)
{
    const auto& p = palette();
    const auto r = area.toFloat();
    // The shadow exists in light themes only. It goes down before the panel and 2 px lower, so the
    // panel hides all but its lower rim.
    if (! p.dark)
        fillRounded (g, r.translated (0.0f, 2.0f), 10.0f, alphaByte (p.ink, 16));
    fillRounded (g, r, 10.0f, p.sectionBg);
    outlineRounded (g, area, 10.0f, 1.0f, p.sectionBorder);
    if (title.isNotEmpty())
        text (g, title, { area.getX() + 14, area.getY() + 10, 200, 20 }, juce::Justification::centredLeft, p.textPrimary, 13.5f, true);
}

void CalvaneAudioProcessorEditor::drawTitledCard (juce::Graphics& g, Rect area, StudioIcons::Id id, juce::Colour colour, const juce::String& title)
{
    const auto& p = palette();
    drawSectionContainer (g, area, {});
    // The 31 px are 22 before the text (7 margin, 10 icon, 5 gap) and 9 after it: a 50 px title
    // makes a pill 81 px wide.
    const int pw = textW (title, 10.5f) + 31;
    const float px = (float) area.getX() + (float) area.getWidth() / 2.0f - (float) pw / 2.0f;
    // The 14 px pill sits astride the card's top edge, 7 px above and 7 below. It therefore needs
    // free space above the card, and its fill hides the border line behind the title.
    const float py = (float) area.getY() - 7.0f;
    fillRounded (g, { px, py, (float) pw, 14.0f }, 7.0f, p.sectionBg);
    g.setColour (p.sectionBorder);
    g.drawRoundedRectangle (px + 0.5f, py + 0.5f, (float) juce::jmax (pw - 1, 0), 13.0f, 7.0f, 1.0f);
    icon (g, id, { px + 7.0f, py + 2.0f, 10.0f, 10.0f }, colour, 1.8f);
    text (g, title, { roundHalfAway (px + 22.0f), (int) py, juce::jmax (roundHalfAway ((float) pw - 22.0f), 0), 14 },
          juce::Justification::centredLeft, p.textSecondary, 10.5f, true);
}

// With an empty label the icon is drawn; with a label the icon argument is ignored, as for the
// "M/m" button.
void CalvaneAudioProcessorEditor::drawChipButton (juce::Graphics& g, Rect area, StudioIcons::Id id, const juce::String& label)
{
    if (isEmptyArea (area))
        return;
    const auto& p = palette();
    fillRounded (g, area.toFloat(), 6.0f, p.comboBg);
    outlineRounded (g, area, 6.0f, 1.0f, p.comboBorder);
    if (label.isEmpty())
        icon (g, id, area.toFloat().reduced (6.5f), p.textPrimary, 2.0f);
    else
        text (g, label, area, juce::Justification::centred, p.textPrimary, 11.0f, true);
}

void CalvaneAudioProcessorEditor::drawHeaderButton (juce::Graphics& g, Rect area, StudioIcons::Id id, const juce::String& label,
                                                    bool active, bool hovered, juce::Colour colour, bool tinted)
{
    const auto& p = palette();
    const auto r = area.toFloat();
    // Active wins over tinted, and tinted over plain hover. A button that is none of these gets no
    // background or outline at all.
    if (active)
    {
        fillRounded (g, r, 7.0f, alphaByte (colour, 56));
        outlineRounded (g, area, 7.0f, 1.3f, colour);
    }
    else if (tinted)
    {
        fillRounded (g, r, 7.0f, alphaByte (colour, hovered ? 51 : 31));
        outlineRounded (g, area, 7.0f, 1.0f, alphaByte (colour, hovered ? 204 : 128));
    }
    else if (hovered)
    {
        fillRounded (g, r, 7.0f, p.controlHover);
    }

    const int tw = label.isNotEmpty() ? textW (label, 11.5f) : 0;
    // Icon and label are centred as one block: 13 px icon plus 6 px gap plus text. In a 100 px
    // button at x 0, a 40 px label gives a block of 59, so the icon starts at 20.5 and the text at
    // 40.
    const int content = label.isNotEmpty() ? tw + 19 : 13;
    const float x0 = (float) area.getX() + (float) area.getWidth() / 2.0f - (float) content / 2.0f;
    juce::Colour iconColour, textColour;
    if (active)
        iconColour = textColour = colour.brighter (0.25f);
    else if (hovered || tinted)
        iconColour = colour, textColour = p.textPrimary;
    else
        iconColour = textColour = p.textSecondary;
    icon (g, id, { x0, (float) area.getY() + (float) area.getHeight() / 2.0f - 6.5f, 13.0f, 13.0f }, iconColour, 1.9f);
    if (label.isNotEmpty())
        text (g, label, { roundHalfAway (x0 + 19.0f), area.getY(), tw + 6, area.getHeight() },
              juce::Justification::centredLeft, textColour, 11.5f, false);
}

// Draws a tab as icon, optional label and optional badge, centred together. x0 moves to the right
// as the parts are drawn, so the steps below must add up to the content width.
void CalvaneAudioProcessorEditor::drawPageTab (juce::Graphics& g, Rect area, StudioIcons::Id id, const juce::String& label,
                                               bool selected, bool hovered, bool newBadge)
{
    const auto& p = palette();
    const float x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();
    // The selected tab ignores hover for its background and is marked by the bar at the bottom,
    // which ends half a pixel above the tab's lower edge.
    if (! selected && hovered)
        fillRounded (g, { x, y + 5.0f, w, juce::jmax (h - 10.0f, 0.0f) }, 7.0f, p.controlHover);
    if (selected)
        fillRounded (g, { x + 8.0f, y + h - 3.0f, w - 16.0f, 2.5f }, 1.25f, p.accentCyan);

    // Label modes other than 1 and 2 show the icon alone.
    const bool labels = tabLabelMode == 1 || tabLabelMode == 2;
    const int tw = labels ? textW (label, 12.5f) : 0;
    const juce::String newText = TRANS ("New");
    const int bw = newBadge ? textW (newText, 10.0f) + 12 : 0;
    // Must match the steps taken by x0: with a 50 px label and a 34 px badge it is 70 + 40 = 110,
    // the same as 13 + 7 + 50 + 6 + 34.
    const int content = (labels ? tw + 20 : 13) + (newBadge ? bw + 6 : 0);
    float x0 = x + w / 2.0f - (float) content / 2.0f;
    const float cy = y + h / 2.0f;
    icon (g, id, { x0, cy - 6.5f, 13.0f, 13.0f }, selected ? p.accentCyan : p.textSecondary, 1.9f);
    x0 += 13.0f;
    if (labels)
    {
        text (g, label, { (int) (x0 + 7.0f), area.getY(), tw + 4, area.getHeight() }, juce::Justification::centredLeft,
              selected || hovered ? p.textPrimary : p.textSecondary, 12.5f, false);
        x0 += (float) tw + 7.0f;
    }
    if (newBadge)
    {
        const juce::Rectangle<float> badge (x0 + 6.0f, cy - 8.0f, (float) bw, 16.0f);
        fillRounded (g, badge, 8.0f, alphaByte (p.accentCyan, 46));
        text (g, newText, badge.toNearestInt(), juce::Justification::centred, p.accentCyan, 10.0f, false);
    }
}

// Paints several buttons as one rounded block. A first pass joins the bounds and notes hover and
// active, a second fills the backgrounds inside the rounded clip, then comes the common outline,
// and a last pass draws icons, labels and menu arrows.
void CalvaneAudioProcessorEditor::drawUtilGroup (juce::Graphics& g, std::initializer_list<UtilPart> parts, juce::Colour groupColour)
{
    const auto& p = palette();
    Rect group;
    bool anyHovered = false, anyActive = false;
    for (const auto& part : parts)
    {
        // Parts with empty bounds are hidden and add nothing to the block's size.
        if (! isEmptyArea (part.bounds))
            group = group.isEmpty() ? part.bounds : group.getUnion (part.bounds);
        anyHovered = anyHovered || part.hovered;
        anyActive = anyActive || part.active;
    }
    if (isEmptyArea (group))
        return;
    const float t = anyHovered ? 0.7f : 0.38f;
    const bool dark = p.dark;

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (group.toFloat(), 7.0f);
        // The parts are filled as plain rectangles, so without this clip the end ones would stick
        // out at the rounded corners. The outline comes after the clip is restored, or its outer
        // edge would be cut.
        g.reduceClipRegion (clip);
        bool first = true;
        for (const auto& part : parts)
        {
            if (part.active)
                g.setColour (p.comboBg.interpolatedWith (groupColour, dark ? 0.22f : 0.16f));
            else
                g.setColour (part.hovered ? p.controlHover : p.comboBg);
            g.fillRect (part.bounds);
            // A divider stands at a part's left edge, so the first part needs none, and parts with
            // custom content go without.
            if (! first && ! part.customContent)
            {
                g.setColour (p.comboBorder);
                g.fillRect (part.bounds.getX(), group.getY(), 1, group.getHeight());
            }
            first = false;
        }
    }
    // One active part gives the whole block the strong outline. Otherwise the border leans 38%
    // toward the group colour, or 70% while a part is hovered.
    outlineRounded (g, group, 7.0f, 1.0f, anyActive ? alphaByte (groupColour, 217) : p.comboBorder.interpolatedWith (groupColour, t));

    for (const auto& part : parts)
    {
        if (isEmptyArea (part.bounds))
            continue;
        // A fully transparent tint means that none was set, and the group colour is used.
        const auto partColour = part.tint.getAlpha() != 0 ? part.tint : groupColour;
        const bool lit = part.active || part.hovered;
        const auto ic = lit && dark ? partColour.brighter (0.15f) : partColour;
        const auto b = part.bounds;
        if (part.menuArrowWidth > 0)
        {
            // The arrow zone takes the right end of the part: with the right edge at 200 and a
            // width of 20, the divider is at 180 and the chevron is centred on 190.
            const int zx = b.getRight() - part.menuArrowWidth;
            if (! part.customContent)
            {
                g.setColour (p.comboBorder);
                g.fillRect (zx, group.getY(), 1, group.getHeight());
            }
            const float zw = (float) juce::jmax (b.getRight() - zx, 0);
            icon (g, StudioIcons::chevronDown,
                  juce::Rectangle<float> (11.0f, 11.0f).withCentre ({ (float) zx + zw / 2.0f, (float) b.getY() + (float) b.getHeight() / 2.0f }),
                  lit ? ic : p.textSecondary, 2.0f);
        }
        // Parts with custom content have their background and menu arrow by now; icon and label
        // are not drawn here.
        if (part.customContent)
            continue;
        if (part.label.isNotEmpty())
        {
            icon (g, part.icon, { (float) b.getX() + 10.0f, (float) b.getY() + (float) b.getHeight() / 2.0f - 7.0f, 14.0f, 14.0f }, ic, 1.9f);
            const auto labelColour = part.active ? (dark ? groupColour.brighter (0.3f) : groupColour.darker (0.2f)) : p.textPrimary;
            // 28 px go to the icon side (10 margin, 14 icon, 4 gap) and 8 to the right margin. A
            // 120 px part with a 20 px arrow leaves 64 for the label.
            fitted (g, part.label,
                    { b.getX() + 28, b.getY(), juce::jmax (juce::jmax (b.getWidth() - 28, 0) - part.menuArrowWidth - 8, 0), b.getHeight() },
                    juce::Justification::centredLeft, labelColour, 12.0f);
        }
        else
        {
            // Without a label the icon is centred in the space left of the arrow zone, not in the
            // whole part.
            const auto box = juce::Rectangle<int> (b.getX(), b.getY(), juce::jmax (b.getWidth() - part.menuArrowWidth, 0), b.getHeight()).toFloat();
            icon (g, part.icon, juce::Rectangle<float> (15.0f, 15.0f).withCentre (box.getCentre()), ic, 1.85f);
        }
    }
}

// Draws two bars of 20 segments side by side, from the bottom up. The geometry is shared, and each
// bar has its own lit count.
void CalvaneAudioProcessorEditor::drawSlimVerticalMeter (juce::Graphics& g, Rect area, float left, float right, juce::Colour colour)
{
    if (isEmptyArea (area))
        return;
    const auto& p = palette();
    const float h = (float) area.getHeight(), w = (float) area.getWidth();
    // 20 segments leave 19 gaps of 1.5 px, which is 28.5 in total. A height of 108 gives segments
    // of 3.975 px; at 28 or less nothing is left for them and the meter is not drawn.
    const float s = (h - 28.5f) / 20.0f;
    if (s <= 0.0f)
        return;
    // A segment is never wider than it is high, however wide the area is.
    const float b = juce::jmin ((w - 2.0f) / 2.0f, s);
    const float cx = (float) (area.getX() + area.getWidth() / 2);
    // Leaves 2 px between the bars: with b = 5 the left one spans cx - 6 to cx - 1, and the right
    // one starts at cx + 1.
    const float leftX = cx - (b + 1.0f), rightX = leftX + b + 2.0f;
    const float bottom = (float) area.getBottom();
    const int litLeft = meterLitCount (left), litRight = meterLitCount (right);
    for (int i = 0; i < 20; ++i)
    {
        // Segment 0 stands on the bottom edge. For i = 19 the segments and gaps add up to the full
        // height, so the top one meets the upper edge.
        const float sy = bottom - (float) (i + 1) * s - 1.5f * (float) i;
        g.setColour (meterSegmentColour (p, i, litLeft, colour));
        g.fillRoundedRectangle (leftX, sy, b, s, 0.9f);
        g.setColour (meterSegmentColour (p, i, litRight, colour));
        g.fillRoundedRectangle (rightX, sy, b, s, 0.9f);
    }
}
