/*
 * Measures, lays out and paints the widgets, and the pairs of measuring and drawing code depend on
 * each other: a margin changed in one has to change in the other. Layout runs from the outside in:
 * Column asks its Stack for a height at a width, Stack adds up heightFor of its visible rows, and
 * only then are sizes set and rows placed. Chip and badge rectangles are worked out again for each
 * paint or hit test, so they follow the current size and items. A row that changes height or
 * visibility moves its neighbours only when a layout runs again.
 */
#include "live/kit/Kit.h"
#include "camera/CameraEngine.h"
#include "core/compat/FontOptions.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive::kit
{
namespace
{
// Applied once for a disabled component and once more for a disabled chip, so a disabled chip in a
// disabled row is drawn at 0.45 * 0.45, about 20 % of its alpha.
constexpr float disabledAlpha = 0.45f;

// The cast picks the overload that takes alpha as a byte from 0 to 255; the float overload expects
// 0 to 1. Pass 0 to 255 only, since the cast wraps larger values. 46 gives about 18 % opacity.
juce::Colour withAlphaByte (juce::Colour colour, int alpha) { return colour.withAlpha ((juce::uint8) alpha); }
}

juce::Font font (float size, bool bold)
{
    return juce::Font (juce::FontOptions (size, bold ? juce::Font::bold : juce::Font::plain));
}

int textWidth (const juce::Font& f, const juce::String& text)
{
    return (int) std::ceil (f.getStringWidthFloat (text));
}

juce::Colour faded (juce::Colour colour, float factor)
{
    // The limit comes before the cast so that a factor above 1 stops at 255 and does not wrap
    // round to a faint colour. Alpha 200 at factor 0.45 becomes 90.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}

float alphaFactor (const juce::Component& component)
{
    // isEnabled is false when any parent is disabled.
    return component.isEnabled() ? 1.0f : disabledAlpha;
}

juce::AttributedString rich (const juce::String& text, juce::Colour colour, float size)
{
    juce::AttributedString styled;
    styled.setJustification (juce::Justification::left);
    styled.setWordWrap (juce::AttributedString::byWord);
    styled.setLineSpacing (0.0f);
    bool bold = false;
    // Each pass takes the text up to the next marker and then flips the weight. "a **b** c" gives
    // "a " plain, "b" bold, " c" plain.
    for (int start = 0;;)
    {
        const int marker = text.indexOf (start, "**");
        const auto piece = marker < 0 ? text.substring (start) : text.substring (start, marker);
        // An empty piece adds nothing, but the weight still flips after it, so text that begins
        // with "**" starts bold.
        if (piece.isNotEmpty())
            styled.append (piece, font (size, bold), colour);
        if (marker < 0)
            break;
        bold = ! bold;
        // Skipping both asterisks moves the search on at every pass, which is what ends the loop.
        start = marker + 2;
    }
    return styled;
}

int richHeight (const juce::String& text, float size, float width)
{
    juce::TextLayout layout;
    // Colour has no effect on the height, so black will do. Going through rich keeps the line
    // breaks the same as when the text is painted with the same size and width.
    layout.createLayout (rich (text, juce::Colours::black, size), width);
    return (int) std::ceil (layout.getHeight());
}

int indexAt (const std::vector<juce::Rectangle<int>>& rects, juce::Point<int> point)
{
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains (point))
            return (int) i;
    return -1;
}

void hoverTo (juce::Component& row, int& hovered, int index, bool pickable)
{
    // Mouse moves arrive constantly; leaving early while the pointer stays on the same item saves
    // a repaint for each of them.
    if (index == hovered)
        return;
    hovered = index;
    row.setMouseCursor (index >= 0 && pickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    row.repaint();
}

std::vector<juce::Rectangle<float>> hudBadges (juce::Rectangle<float> area, const juce::StringArray& lines, bool live)
{
    std::vector<juce::Rectangle<float>> badges;
    const auto f = font (10.5f, true);
    const float inset = 8.0f, h = 20.0f;
    // A badge needs 20 px plus 8 px above and below, so an area under 36 px high gets none.
    if (area.getHeight() < h + 2.0f * inset)
        return badges;
    float x = area.getX() + inset;
    const float y = area.getY() + inset;
    for (int i = 0; i < lines.size(); ++i)
    {
        const bool dot = i == 0 && live;
        const float w = (float) textWidth (f, lines[i]) + (dot ? 22.0f : 14.0f);
        // A badge that would pass the area's edge is left out, and so are the ones after it.
        if (x + w > area.getRight() - inset)
            break;
        badges.push_back ({ x, y, w, h });
        x += w + 6.0f;
    }
    return badges;
}

juce::StringArray figureBadges (const zvcam::EngineStats& stats)
{
    juce::StringArray lines;
    if (! stats.measured)
        return lines;
    lines.add (juce::String (juce::roundToInt (stats.outputFps)) + " fps");
    if (stats.outputFps > 0.0f)
        lines.add ("GPU " + juce::String (stats.gpuMs, 1) + " ms");
    return lines;
}

void drawHud (juce::Graphics& g, const StudioThemePalette& palette, juce::Rectangle<float> area,
              const juce::StringArray& lines, bool live)
{
    // Badges are only ever dropped from the end, so badge i belongs to line i.
    const auto badges = hudBadges (area, lines, live);
    g.setFont (font (10.5f, true));
    for (size_t i = 0; i < badges.size(); ++i)
    {
        const auto b = badges[i];
        // This must be the same condition as in hudBadges, which made this one badge wider to hold
        // the dot.
        const bool dot = i == 0 && live;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
        g.fillRoundedRectangle (b, 6.0f);
        float textX = b.getX() + 7.0f;
        if (dot)
        {
            g.setColour (palette.accentRed);
            g.fillEllipse (b.getX() + 7.0f, b.getCentreY() - 3.5f, 7.0f, 7.0f);
            textX = b.getX() + 17.0f;
        }
        g.setColour (juce::Colours::white);
        g.drawText (lines[(int) i], juce::Rectangle<float> (textX, b.getY(), b.getRight() - textX, b.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
Stack::~Stack()
{
    // Rows are destroyed last to first, the reverse of the order they were added, so a row can
    // still refer to an earlier one while it is being destroyed.
    while (! rows.empty())
        rows.pop_back();
}

void Stack::resized()
{
    const int width = getWidth();
    int y = 0;
    for (auto& row : rows)
    {
        if (! row->isVisible())
            continue;
        // The y position advances by the same heights and gaps that heightAt adds up, so the two
        // have to change together. Rows of 26 and 40 with a gap of 10 sit at 0 and 36 and total
        // 76.
        const int h = row->heightFor (width);
        row->setBounds (0, y, width, juce::jmax (0, h));
        y += h + gap;
    }
}

int Stack::heightAt (int width) const
{
    int total = 0, visible = 0;
    for (const auto& row : rows)
        if (row->isVisible())
        {
            total += row->heightFor (width);
            ++visible;
        }
    return visible == 0 ? 0 : total + gap * (visible - 1);
}

void Stack::layOutIn (juce::Rectangle<int> bounds)
{
    // Compared before setBounds, because setBounds calls resized by itself only when the size
    // changes. The explicit call below covers the other case, so the rows are laid out once either
    // way.
    const bool sameSize = getWidth() == bounds.getWidth() && getHeight() == bounds.getHeight();
    setBounds (bounds);
    if (sameSize)
        resized();
}

//==============================================================================
Column::Column (ModernLookAndFeel& lookAndFeel, const juce::String& titleText, StudioIcons::Id iconId)
    : title (titleText), laf (lookAndFeel), icon (iconId)
{
    content.addAndMakeVisible (stack);
    // The false leaves ownership with this class: content is a member, and the viewport must not
    // delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    // The same 8 px are taken off the content and stack widths in resized when the rows do not
    // fit.
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);
}

Column::~Column()
{
    // content is declared after viewport and is therefore destroyed first; detaching it here means
    // the viewport no longer holds it by then.
    viewport.setViewedComponent (nullptr, false);
}

int Column::titleWidth() const
{
    const int widgetRoom = headerWidget != nullptr ? headerWidgetWidth + 8 : 0;
    // The 21 px are the 14 px icon and a 7 px gap. At width 300, pad 12 and a 60 px widget, the
    // title gets 300 - 24 - 68 - 21 = 187 px. The floor of 20 keeps the layout width positive in a
    // very narrow column.
    return juce::jmax (20, getWidth() - 2 * pad - widgetRoom - 21);
}

juce::TextLayout Column::titleLayout (juce::Colour colour) const
{
    return textfit::layoutFor (title, font (13.0f, true), (float) titleWidth(), juce::Justification::topLeft, colour);
}

int Column::headerHeight() const
{
    if (title.isEmpty())
        return 0;
    const int h = (int) std::ceil (titleLayout (juce::Colours::black).getHeight());
    // A tall title gets 10 px above and below: a text height of 32 gives 52, while 15 gives the
    // minimum of 38.
    return juce::jmax (38, h + 20);
}

void Column::resized()
{
    const int headerH = headerHeight();
    if (headerWidget != nullptr)
        headerWidget->setBounds (getWidth() - headerWidgetWidth - pad, 6, headerWidgetWidth, 26);

    // A framed card keeps 1 px free on each side so that the scrolling rows do not cover its
    // outline.
    const int f = framed ? 1 : 0;
    viewport.setBounds (f, headerH + f, juce::jmax (0, getWidth() - 2 * f),
                        juce::jmax (0, juce::jmax (0, getHeight() - headerH) - 2 * f));

    // Read after the viewport has its new bounds, since everything below is derived from them.
    const int vw = viewport.getWidth(), vh = viewport.getHeight();
    const int w0 = vw - 2 * pad;
    // The rows are measured at full width first. If they are too high, the width shrinks by the
    // scroll bar's 8 px and they are measured again, because narrower rows may wrap into more
    // lines. With a 298 x 400 viewport and pad 12, rows 380 high at width 274 need 404, so they
    // are laid out at 266 in content 290 wide.
    const bool fits = 2 * pad + stack.heightAt (w0) <= vh;
    const int stackW = juce::jmax (0, fits ? w0 : w0 - 8);
    const int stackH = stack.heightAt (stackW);
    content.setSize (juce::jmax (0, fits ? vw : vw - 8), 2 * pad + stackH);

    // Under a title the rows start 6 px down, as the header already separates them from the top
    // edge. layOutIn, unlike a plain setBounds, also places rows added since the last layout at an
    // unchanged size.
    stack.layOutIn ({ pad, title.isNotEmpty() ? 6 : pad, stackW, stackH });
}

void Column::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const auto bounds = getLocalBounds().toFloat();
    if (framed)
    {
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (bounds, 10.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);
    }
    if (title.isEmpty())
        return;

    StudioIcons::draw (g, icon, { (float) pad, 12.0f, 14.0f, 14.0f }, p.accentCyan, 1.9f);

    const int headerH = headerHeight();
    const auto layout = titleLayout (p.textPrimary);
    const float t = (float) titleWidth(), lh = layout.getHeight();
    // In a header of the minimum height the title is centred on y = 19, level with the icon; a
    // taller one starts at the 10 px margin that headerHeight allows for.
    const float top = headerH <= 38 ? 19.0f - lh / 2.0f : 10.0f;
    layout.draw (g, { (float) pad + 21.0f, top, t, lh });

    // The note and the header widget share the right end of the header, so the widget takes
    // precedence.
    if (note.isNotEmpty() && headerWidget == nullptr)
    {
        g.setColour (p.textMuted);
        g.setFont (font (11.0f, false));
        g.drawText (note, juce::Rectangle<int> (0, 0, getWidth() - pad, 38), juce::Justification::centredRight, false);
    }

    g.setColour (p.sectionBorder);
    g.fillRect (1, headerH - 1, getWidth() - 2, 1);
}

//==============================================================================
Btn::Btn (ModernLookAndFeel& lookAndFeel, const juce::String& text, StudioIcons::Id iconId, int buttonKind)
    : juce::Button (text), laf (lookAndFeel), icon (iconId), kind (buttonKind)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Btn::~Btn() = default;

int Btn::preferredWidth() const
{
    const auto text = getButtonText();
    // The 39 px are a 13 px icon, a 6 px gap and 10 px at each end. wrapped and textFits subtract
    // the same number, and paintButton places its parts by it.
    return text.isEmpty() ? 28 : textWidth (font (11.5f, true), text) + 39;
}

void Btn::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = laf.getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset puts the 1 px outline on whole pixels and inside the button's bounds.
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    const bool enabled = isEnabled();
    const float e = alphaFactor (*this);

    juce::Colour fill, outline, ink;
    // The toggled look comes before the kind, so a button that is on looks the same for all kinds
    // until it is hovered.
    if (getToggleState())
    {
        fill = withAlphaByte (p.accentBlue, 46);
        outline = withAlphaByte (p.accentBlue, 153);
        ink = p.accentText;
    }
    else if (kind == 1)
    {
        fill = p.accentBlue;
        ink = p.onAccent;
    }
    else
    {
        fill = kind == 0 ? p.raisedTop : juce::Colours::transparentBlack;
        outline = kind == 0 ? p.comboBorder : juce::Colours::transparentBlack;
        ink = p.textPrimary;
    }

    // A fill with no alpha has nothing to blend with, so a flat button takes the hover colour
    // outright; others move 60 % of the way to it.
    if (highlighted && enabled)
    {
        if (kind == 1)
            fill = fill.brighter (0.1f);   // each channel 255 - (255 - c) / 1.1
        else
            fill = fill.getAlpha() == 0 ? p.controlHover : fill.interpolatedWith (p.controlHover, 0.6f);
    }
    if (down && enabled)
        fill = fill.darker (0.1f);   // each channel c / 1.1

    g.setColour (faded (fill, e));
    g.fillRoundedRectangle (box, 7.0f);
    if (outline.getAlpha() > 0)
    {
        g.setColour (faded (outline, e));
        g.drawRoundedRectangle (box, 7.0f, 1.0f);
    }

    const auto f = font (11.5f, true);
    const auto text = getButtonText();
    const auto inkColour = faded (ink, e);
    if (text.isNotEmpty() && preferredWidth() > getWidth() && textFits (getWidth(), getHeight()))
    {
        // Too narrow for one line: the icon beside the text wrapped at its spaces.
        auto layout = wrapped (getWidth(), inkColour);
        float linesW = 0.0f;
        for (int i = 0; i < layout.getNumLines(); ++i)
            linesW = juce::jmax (linesW, layout.getLine (i).getLineBoundsX().getLength());
        // Icon and widest line are centred as one block, never closer than 10 px to the left edge.
        // At width 100 with a widest line of 48, x0 is 50 - 33.5 = 16.5 and the text starts at
        // 35.5.
        const float x0 = juce::jmax (10.0f, w / 2.0f - (linesW + 19.0f) / 2.0f);
        StudioIcons::draw (g, icon, { x0, h / 2.0f - 6.5f, 13.0f, 13.0f }, inkColour, 1.9f);
        const float lh = std::ceil (layout.getHeight());
        layout.draw (g, { x0 + 19.0f, (h - lh) / 2.0f, juce::jmax (1.0f, w - x0 - 29.0f), lh });
        return;
    }
    const float contentW = text.isEmpty() ? 14.0f : (float) textWidth (f, text) + 19.0f;
    const float x0 = w / 2.0f - contentW / 2.0f;
    const auto iconBox = text.isEmpty() ? juce::Rectangle<float> (x0, h / 2.0f - 7.0f, 14.0f, 14.0f)
                                        : juce::Rectangle<float> (x0, h / 2.0f - 6.5f, 13.0f, 13.0f);
    StudioIcons::draw (g, icon, iconBox, inkColour, 1.9f);
    if (text.isNotEmpty())
    {
        g.setColour (inkColour);
        g.setFont (f);
        g.drawText (text, juce::Rectangle<float> (x0 + 19.0f, 0.5f, w - 1.0f, h - 1.0f), juce::Justification::centredLeft, false);
    }
}

juce::TextLayout Btn::wrapped (int width, juce::Colour colour) const
{
    juce::AttributedString text;
    text.append (getButtonText(), font (11.5f, true), colour);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, width - 39));
    return layout;
}

bool Btn::textFits (int width, int height) const
{
    if (getButtonText().isEmpty() || preferredWidth() <= width)
        return true;
    const auto layout = wrapped (width, juce::Colours::white);
    const float room = (float) juce::jmax (1, width - 39);
    // Wrapping happens between words, so one long word can still be wider than the room; such a
    // layout is refused. The half pixel tolerates rounding in the measured length.
    for (int i = 0; i < layout.getNumLines(); ++i)
        if (layout.getLine (i).getLineBoundsX().getLength() > room + 0.5f)
            return false;
    // One pixel stays free above and below: a button 32 high takes lines of up to 30 px in total.
    return layout.getNumLines() > 0 && std::ceil (layout.getHeight()) <= (float) height - 2.0f;
}

//==============================================================================
Chips::Chips (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel) {}
Chips::~Chips() = default;

std::vector<juce::Rectangle<int>> Chips::rects (int width) const
{
    std::vector<juce::Rectangle<int>> out;
    out.reserve (items.size());
    const auto f = font (11.5f, true);
    int x = 0, y = 0;
    for (const auto& item : items)
    {
        const int w = textWidth (f, item.label) + 22;
        // The test for x > 0 stops a chip wider than the row from leaving an empty line before it.
        // At width 200, chips of 90, 80 and 60 px go to x = 0 and x = 96, and the third, which
        // would end at 242, starts the next line at y = 30.
        if (x > 0 && x + w > width)
        {
            x = 0;
            y += 30;
        }
        // One rectangle is added per item, in order, so an index into this list is also an index
        // into items.
        out.emplace_back (x, y, juce::jmax (0, juce::jmin (w, width)), 26);
        x += w + 6;
    }
    return out;
}

int Chips::heightFor (int width) const
{
    const auto r = rects (width);
    // Lines only go downwards, so the last chip has the lowest bottom edge: three lines end at 60
    // + 26 = 86.
    return r.empty() ? 0 : r.back().getBottom();
}

int Chips::chipAt (juce::Point<int> position) const
{
    return indexAt (rects (getWidth()), position);
}

void Chips::mouseMove (const juce::MouseEvent& e)
{
    const int chip = chipAt (e.getPosition());
    // A disabled chip still becomes the hovered one, which lets getTooltip answer for it; only the
    // pointing hand is withheld.
    hoverTo (*this, hovered, chip, chip >= 0 && items[(size_t) chip].enabled);
}

void Chips::mouseExit (const juce::MouseEvent&)
{
    hoverTo (*this, hovered, -1, false);
}

void Chips::mouseUp (const juce::MouseEvent& e)
{
    // The chip under the pointer at release is the one picked, wherever in the row the press
    // began.
    const int chip = chipAt (e.getPosition());
    if (chip >= 0 && items[(size_t) chip].enabled && onPick)
        onPick (chip);
}

juce::String Chips::getTooltip()
{
    // The upper bound matters because the owner may have replaced items with a shorter list since
    // hovered was set.
    return hovered >= 0 && hovered < (int) items.size() ? items[(size_t) hovered].tooltip : juce::String();
}

void Chips::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const auto f = font (11.5f, true);
    g.setFont (f);
    const auto r = rects (getWidth());
    const float rowAlpha = alphaFactor (*this);
    for (size_t i = 0; i < r.size(); ++i)
    {
        const auto& item = items[i];
        const bool isSelected = (int) i == selected;
        const bool isHovered = (int) i == hovered && item.enabled;
        const float a = rowAlpha * (item.enabled ? 1.0f : disabledAlpha);
        const auto chip = r[i].toFloat();
        const juce::Rectangle<float> box (chip.getX() + 0.5f, chip.getY() + 0.5f, juce::jmax (0.0f, chip.getWidth() - 1.0f),
                                          juce::jmax (0.0f, chip.getHeight() - 1.0f));
        const float radius = box.getHeight() / 2.0f;

        g.setColour (faded (isSelected ? withAlphaByte (p.accentBlue, 46) : isHovered ? p.controlHover : p.insetBg, a));
        g.fillRoundedRectangle (box, radius);
        g.setColour (faded (isSelected ? withAlphaByte (p.accentBlue, 153) : p.insetBorder, a));
        g.drawRoundedRectangle (box, radius, 1.0f);
        g.setColour (faded (isSelected ? p.accentText : p.textSecondary, a));
        g.drawText (item.label, juce::Rectangle<float> (box.getX() + 11.0f, box.getY(), juce::jmax (0.0f, box.getWidth() - 11.0f), box.getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
Note::Note (ModernLookAndFeel& lookAndFeel, const juce::String& noteText) : laf (lookAndFeel), text (noteText)
{
    setInterceptsMouseClicks (false, false);
}

Note::~Note() = default;

int Note::heightFor (int width) const
{
    if (text.isEmpty())
        return 0;
    // The box takes 10 px on each side and 8 px above and below, the same insets paint uses. A
    // boxed note 220 wide wraps its text at 200; if that is 30 px high, the row is 46.
    const float w = (float) juce::jmax (10, boxed ? width - 20 : width);
    return richHeight (text, size, w) + (boxed ? 16 : 2);
}

void Note::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    auto area = getLocalBounds().toFloat();
    if (boxed)
    {
        const auto c = accent.getAlpha() > 0 ? accent : p.accentBlue;
        g.setColour (withAlphaByte (c, 26));
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (withAlphaByte (c, 89));
        g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);
        area = { 10.0f, 8.0f, juce::jmax (0.0f, area.getWidth() - 20.0f), juce::jmax (0.0f, area.getHeight() - 16.0f) };
    }
    // A colour with zero alpha counts as not set, so the theme's colour is used, the stronger one
    // inside a box.
    const auto colour = textColour.getAlpha() > 0 ? textColour : boxed ? p.textPrimary : p.textMuted;
    juce::TextLayout layout;
    layout.createLayout (rich (text, colour, size), area.getWidth());
    layout.draw (g, area);
}
} // namespace zvlive::kit
