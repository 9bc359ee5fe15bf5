/*
 * Computes and paints a title bar in two stages: layoutHeader() turns an area and its texts into
 * rectangles, and paintHeader() asks it for those rectangles and fills them in from back to front.
 * No state is kept between calls, so a caller gets the same geometry by passing the same
 * arguments. Text is measured and drawn with the same two font functions, which keeps the boxes
 * matched to the glyphs.
 */
#include "ui/WindowChrome.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace WindowChrome
{
namespace
{
constexpr float cornerRadius = 12.0f;
constexpr int minimumSubtitleRoom = 60;

juce::Font titleFont()    { return juce::FontOptions (13.5f, juce::Font::bold); }
juce::Font subtitleFont() { return juce::FontOptions (13.5f, juce::Font::plain); }

int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Rounded up, so a fractional width never makes the box narrower than its text.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

Colours fromPalette (const StudioThemePalette& p)
{
    // Filled by position, so this order must follow the fields of Colours; textSecondary serves
    // both the subtitle and the button's cross.
    return { p.sidebarBg, p.sectionBorder, p.textPrimary, p.textSecondary,
             p.comboBg, p.comboBorder, p.textSecondary, p.accentCyan, p.accentRed };
}

juce::Rectangle<int> closeButtonArea (juce::Rectangle<int> area)
{
    return { area.getRight() - 36, area.getY() + 6, 28, 26 };
}

Layout layoutHeader (juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle,
                     int iconX, int textRightLimit, bool showClose)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    Layout layout;

    // iconX and textRightLimit are positions in the area's own coordinate space, not offsets from
    // its left edge.
    const int ix = iconX > 0 ? iconX : x + 14;
    layout.icon = { ix, y + 11, 16, 16 };

    // The button begins 36 px from the right edge, so 46 leaves a 10 px gap: in a 400 px area at x
    // 0 the text ends at 354 and the button starts at 364.
    layout.textRight = textRightLimit > 0 ? textRightLimit : x + w - (showClose ? 46 : 14);

    const int tx = ix + 25;
    // Zero or negative when the limit lies at or left of the text start; paintHeader() then skips
    // the title.
    const int titleW = juce::jmin (textWidth (titleFont(), title) + 2, layout.textRight - tx);
    layout.title = { tx, y, titleW, headerHeight };

    if (subtitle.isNotEmpty())
    {
        const int sx = tx + titleW;
        const int room = layout.textRight - (sx + 12);
        // A title cut at the limit leaves a room of -12, so the subtitle gives way first. With
        // textRight 354, tx 39 and a 100 px title, the room is 354 - 151 = 203 and it is shown.
        if (room > minimumSubtitleRoom)
        {
            layout.subtitleDivider = { sx + 6, y + 12, 1, 14 };
            layout.subtitle = { sx + 12, y, room, headerHeight };
        }
    }

    if (showClose)
        layout.closeButton = closeButtonArea (area);
    return layout;
}

void paintHeader (juce::Graphics& g, juce::Rectangle<int> area, const Colours& colours,
                  StudioIcons::Id icon, juce::Colour iconColour,
                  const juce::String& title, const juce::String& subtitle,
                  bool closeHovered, int iconX, int textRightLimit, bool showClose)
{
    // The bar, icon and button have fixed sizes; in an area smaller than they need they
    // are cut at its edges.
    if (area.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);

    const auto layout = layoutHeader (area, title, subtitle, iconX, textRightLimit, showClose);
    const int x = area.getX(), y = area.getY(), w = area.getWidth();

    juce::Path bar;
    bar.addRoundedRectangle ((float) x, (float) y, (float) w, (float) headerHeight, cornerRadius, cornerRadius,
                             true, true, false, false);
    g.setColour (colours.header);
    g.fillPath (bar);

    if (w > 0)
    {
        g.setColour (colours.divider);
        g.fillRect (x, y + headerHeight - 1, w, 1);
    }

    StudioIcons::draw (g, icon, layout.icon.toFloat(), iconColour, 1.9f);

    if (layout.title.getWidth() > 0)
    {
        g.setColour (colours.title);
        g.setFont (titleFont());
        // The minimum scale of 1.0 keeps the letters from being squeezed; a title that is too long
        // is shortened with an ellipsis.
        g.drawFittedText (title, layout.title, juce::Justification::centredLeft, 1, 1.0f);
    }

    if (! layout.subtitle.isEmpty())
    {
        g.setColour (colours.divider);
        g.fillRect (layout.subtitleDivider);
        g.setColour (colours.subtitle);
        g.setFont (subtitleFont());
        g.drawFittedText (subtitle, layout.subtitle, juce::Justification::centredLeft, 1);
    }

    if (showClose)
    {
        const auto button = layout.closeButton.toFloat();
        g.setColour (closeHovered ? colours.closeHover.withAlpha ((juce::uint8) 0xe0) : colours.buttonFace);
        g.fillRoundedRectangle (button, 7.0f);
        g.setColour (closeHovered ? colours.closeHover : colours.buttonBorder);
        g.drawRoundedRectangle (button.reduced (0.5f), 7.0f, 1.0f);

        // Centred in closeButtonArea(): both centres lie 22 px from the right edge and 19 px from
        // the top, so the two must be moved together.
        const juce::Rectangle<float> cross ((float) (x + w - 28), (float) (y + 13), 12.0f, 12.0f);
        StudioIcons::draw (g, StudioIcons::close, cross, closeHovered ? juce::Colours::white : colours.buttonIcon, 1.9f);
    }
}
} // namespace WindowChrome
