// The voice FX strip: the two page labels, a divider and the six voice tiles of the
// current page, lit from the parameters they set.
#include "editor/PluginEditor.h"
#include "dsp/ParameterTable.h"
#include "editor/EditorPaintKit.h"
#include "app/PluginProcessor.h"

using namespace editorpaint;

namespace
{
// The hue is a pointer to a member of the palette's hues, not a colour. The table can therefore
// stay constant while the shade itself is looked up in whichever palette is in use when the strip
// is painted.
struct TileLook
{
    StudioIcons::Id icon;
    juce::Colour StudioThemePalette::Hues::* hue;
};

// Indexed by page, then tile. The order has to agree with tileName and voiceTileAreas, because the
// painter uses one index for all three.
const TileLook tileLooks[2][6] {
    { { StudioIcons::leaf, &StudioThemePalette::Hues::teal }, { StudioIcons::sun, &StudioThemePalette::Hues::sky },
      { StudioIcons::flame, &StudioThemePalette::Hues::amber }, { StudioIcons::droplets, &StudioThemePalette::Hues::emerald },
      { StudioIcons::robot, &StudioThemePalette::Hues::violet }, { StudioIcons::zap, &StudioThemePalette::Hues::rose } },
    { { StudioIcons::leaf, &StudioThemePalette::Hues::teal }, { StudioIcons::childFace, &StudioThemePalette::Hues::pink },
      { StudioIcons::animalFace, &StudioThemePalette::Hues::gold }, { StudioIcons::briefcase, &StudioThemePalette::Hues::blue },
      { StudioIcons::megaphone, &StudioThemePalette::Hues::orange }, { StudioIcons::skull, &StudioThemePalette::Hues::red } },
};

// Translated on each call, so a change of language shows at the next paint. The last tile of each
// page is the default case, which also catches any number above it.
juce::String tileName (int page, int tile)
{
    // Tile 0 is the same on both pages, so it is answered before the page is looked at and the
    // switches start at 1.
    if (tile == 0)
        return TRANS ("Original Voice");
    if (page == 0)
    {
        switch (tile)
        {
            case 1: return TRANS ("Vocal Bright");
            case 2: return TRANS ("Warm Body");
            case 3: return TRANS ("De-Mud");
            case 4: return TRANS ("Lofi");
            default: return TRANS ("Remix");
        }
    }
    switch (tile)
    {
        case 1: return TRANS ("Baby Voice");
        case 2: return TRANS ("Chipmunk");
        case 3: return TRANS ("CEO Deep");
        case 4: return TRANS ("PK Megaphone");
        default: return TRANS ("Monster");
    }
}

// An unknown parameter id reads as 0 instead of failing.
int roundedRaw (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? roundHalfAway (raw->load()) : 0;
}
}

// Nothing is cached: the lit state is worked out from the two parameters on each call, so whatever
// changes them is reflected at the next paint.
bool CalvaneAudioProcessorEditor::isVoiceTileActive (int tile) const
{
    return voiceTileLit (voiceFxPage, tile, roundedRaw (audioProcessor.parameters, paramid::voiceFxMode),
                         roundedRaw (audioProcessor.parameters, paramid::eqPreset));
}

void CalvaneAudioProcessorEditor::paintVoiceFxStrip (juce::Graphics& g)
{
    if (isEmptyArea (voiceFxStripArea))
        return;
    const auto& p = palette();
    const bool dark = p.dark;
    drawSectionContainer (g, voiceFxStripArea, {});

    // Page labels.
    for (int k = 0; k < 2; ++k)
    {
        // Index 0 is the colour page and 1 the FX page, the same numbers voiceFxPage and
        // hoveredVoiceFxLabel hold, so both can be compared with k directly.
        const auto area = k == 0 ? voiceColorLabelArea : pkVoiceFxLabelArea;
        if (isEmptyArea (area))
            continue;
        const auto c = k == 0 ? p.hue.teal : p.hue.rose;
        const auto label = k == 0 ? TRANS ("Voice Color") : TRANS ("PK Voice FX");
        const bool selected = voiceFxPage == k, hovered = hoveredVoiceFxLabel == k;
        const auto r = area.toFloat();
        // Selection wins over hover: a selected label looks the same with or without the pointer
        // on it.
        if (selected)
        {
            g.setGradientFill (juce::ColourGradient (alphaByte (c, dark ? 61 : 51), r.getX(), r.getY(),
                                                     alphaByte (c, dark ? 31 : 26), r.getRight(), r.getBottom(), false));
            g.fillRoundedRectangle (r, 5.0f);
            outlineRounded (g, area, 5.0f, 1.2f, alphaByte (c, 204));
        }
        else
        {
            fillRounded (g, r, 5.0f, hovered ? p.controlHover : p.comboBg);
            outlineRounded (g, area, 5.0f, 0.9f, hovered ? alphaByte (c, 115) : p.cardBorder);
        }
        // The width must be measured at the size used for drawing below, 10.5, or the icon and
        // text would be placed for a different length.
        const auto content = pageLabelContent (area, textW (label, 10.5f));
        icon (g, k == 0 ? StudioIcons::sparkles : StudioIcons::flame, content.icon, selected ? c.brighter (0.2f) : p.textSecondary, 1.8f);
        fitted (g, label, content.name, juce::Justification::centredLeft,
                selected ? (dark ? c.brighter (0.3f) : c.darker (0.2f)) : p.textSecondary, 10.5f);
    }

    // Divider between the labels and the tiles.
    const int dx = (voiceColorLabelArea.getRight() + voiceTileAreas[0].getX()) / 2;
    // The line is inset by 8 at both ends. A strip 40 high gets a line of 24; one of 16 or less
    // gets none, as the height would not be positive.
    if (voiceFxStripArea.getBottom() - 8 > voiceFxStripArea.getY() + 8)
    {
        g.setColour (alphaByte (p.sectionBorder, 191));
        g.fillRect (dx, voiceFxStripArea.getY() + 8, 1, voiceFxStripArea.getHeight() - 16);
    }

    // Tiles.
    const int page = voiceFxPage == 1 ? 1 : 0;
    for (int k = 0; k < 6; ++k)
    {
        const auto area = voiceTileAreas[(size_t) k];
        if (isEmptyArea (area))
            continue;
        const auto& look = tileLooks[page][k];
        const auto c = p.hue.*(look.hue);
        const bool active = isVoiceTileActive (k), hovered = hoveredVoiceTile == k;
        const auto r = area.toFloat();
        const float cx = r.getX() + r.getWidth() / 2.0f, y = r.getY();

        if (active)
        {
            // The second argument of interpolatedWith is the share of the hue, so the tint is
            // stronger at the top of the tile than at the bottom.
            const auto top = (dark ? p.cardBgTop : p.raisedTop).interpolatedWith (c, dark ? 0.24f : 0.16f);
            const auto bottom = (dark ? p.cardBgBottom : p.raisedBottom).interpolatedWith (c, dark ? 0.12f : 0.1f);
            g.setGradientFill (juce::ColourGradient (top, 0.0f, y, bottom, 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r, 5.5f);
            outlineRounded (g, area, 5.5f, 1.3f, alphaByte (c, 209));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (hovered ? p.controlHover : p.raisedTop, 0.0f, y,
                                                     hovered ? p.controlHover.darker (0.06f) : p.raisedBottom, 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r, 5.5f);
            outlineRounded (g, area, 5.5f, 1.0f, hovered ? alphaByte (c, 128) : p.cardBorder);
            // The highlight is shortened by the corner radius on each side to stay on the straight
            // part of the top edge: 49 long on a tile 60 wide. Tiles of 11 or narrower get none.
            if (r.getRight() - 5.5f > r.getX() + 5.5f)
            {
                g.setColour (p.cardHighlight);
                g.fillRect (r.getX() + 5.5f, y + 1.0f, r.getWidth() - 11.0f, 1.0f);
            }
        }

        // LED bar.
        fillRounded (g, { cx - 12.5f, y + 4.2f, 25.0f, 5.2f }, 2.2f, p.insetBg);
        // Painted between the socket and the lamp: the glow is slightly larger than the socket and
        // covers it, and the lamp then goes on top. Another order would hide one of them.
        if (active)
            fillRounded (g, { cx - 13.5f, y + 3.4f, 27.0f, 6.8f }, 3.0f, alphaByte (c, 82));
        fillRounded (g, { cx - 11.0f, y + 5.2f, 22.0f, 3.2f }, 1.6f,
                     active ? c.brighter (0.35f) : hovered ? alphaByte (c, 115) : p.insetBorder);

        const auto name = tileName (page, k);
        const auto content = tileContent (area, textW (name, 11.5f));
        // The icon tells active and hovered apart, while the name uses the primary text colour for
        // both.
        icon (g, look.icon, content.icon, active ? c.brighter (0.18f) : hovered ? c : p.textSecondary, 1.9f);
        fitted (g, name, content.name, juce::Justification::centredLeft, active || hovered ? p.textPrimary : p.textSecondary, 11.5f);
    }
}
