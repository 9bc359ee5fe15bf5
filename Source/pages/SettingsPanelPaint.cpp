// The Settings dialog frame's geometry, hit areas and painting. Everything is computed
// from the panel's state at each call, measuring the texts each time; painting and hit
// testing never ask the tab source. Rows do not scroll: the panel is as tall as its
// tallest tab; only a tab's component and a sub-page scroll, in their viewports.
#include "pages/SettingsPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

namespace
{
using J = juce::Justification;
using Rect = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;
using Kind = SettingsPanel::Row::Kind;

// The divider at x = 180 runs midway between the strip and the body. noWidthBase is the text width
// of a panel 920 px wide (920 - 268), used while the panel has no size yet, as when the
// constructor asks for its height.
constexpr int stripWidth = 172, bodyX = 188, headerHeight = 46, noWidthBase = 652;

juce::Font font (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// The weight matters: a bold text is usually wider, so measure with the weight it is drawn in.
int widthOf (const juce::String& text, float height, bool bold)
{
    return ModernLookAndFeel::textWidth (font (height, bold), text);
}

// A line height of 17 px per line, or 20 for a single short line.
int lineBlock (int lines)
{
    // One line gives 20, two give 34 and three give 51.
    return 17 * lines >= 21 ? 17 * lines : 20;
}

void fitted (juce::Graphics& g, const juce::String& text, Rect area, J justification, int maxLines)
{
    // A horizontal scale of 1 forbids squeezing: text that does not fit is shortened instead. At
    // least one line is allowed even when the caller counted none.
    g.drawFittedText (text, area, justification, juce::jmax (maxLines, 1), 1.0f);
}

void drawChevron (juce::Graphics& g, float cx, float cy, bool down, juce::Colour colour)
{
    // The shape is centred on (cx, cy): 9 px wide when it points down, 10 px tall when it points
    // right.
    juce::Path path;
    if (down)
    {
        path.startNewSubPath (cx - 4.5f, cy - 2.0f);
        path.lineTo (cx, cy + 2.5f);
        path.lineTo (cx + 4.5f, cy - 2.0f);
    }
    else
    {
        path.startNewSubPath (cx - 2.5f, cy - 5.0f);
        path.lineTo (cx + 2.5f, cy);
        path.lineTo (cx - 2.5f, cy + 5.0f);
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The width of one segment of a choice: 104 px, wider when a label would not fit in it
// (bold, with 12 px of room on each side), so that no label is cut.
int segmentUnit (const SettingsPanel::Row& row)
{
    int widest = 0;
    for (const auto& option : row.options)
        widest = juce::jmax (widest, widthOf (option, 12.5f, true));
    // A widest label of 70 px keeps the 104, one of 95 px gives 119.
    return juce::jmax (104, widest + 24);
}

bool stackable (Kind kind)
{
    // The kinds whose control stands beside the text and takes width from it. An action row has
    // only its chevron, and the swatch grid and links rows lay out their own space.
    return kind == Kind::select || kind == Kind::choice || kind == Kind::info || kind == Kind::slider;
}
}

int SettingsPanel::textLines (const juce::String& text, const juce::Font& f, int width)
{
    // Zero lets a row without a detail take no height for it; callers that need a line for an
    // empty title raise the result to 1.
    if (text.isEmpty())
        return 0;
    juce::AttributedString attributed;
    attributed.setJustification (J::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, f);
    juce::TextLayout layout;
    // The height is practically unlimited, so no line is dropped from the count. Callers must pass
    // the width they later draw with, or the text will not fit the height reserved for it.
    layout.createLayout (attributed, (float) width, 10000000.0f);
    return juce::jmax (layout.getNumLines(), 1);
}

//==============================================================================
// Frame

int SettingsPanel::subPageTitleHeight() const
{
    // 134 px is the width paintTabs() gives the title. One line gives 20, two give 34.
    return lineBlock (juce::jmax (textLines (pageTitle, font (13.0f, true), 134), 1));
}

int SettingsPanel::tabTop (int tab) const
{
    // Tabs below the current one make room for the sub-page's title. With tab 1 current and a
    // title of one line, tab 2 moves from 84 to 84 + 20 + 14 = 118.
    if (page != nullptr && tab > currentTab)
        return 42 * tab + subPageTitleHeight() + 14;
    // Each tab is 40 px high with a 2 px gap below it.
    return 42 * tab;
}

Rect SettingsPanel::crumbBounds (int crumb) const
{
    if (! validTab())
        return {};
    // The order and the texts must match those paintHeader() draws, or the hit areas part from the
    // words.
    juce::StringArray texts { TRANS ("Settings"), tabs[(size_t) currentTab].title };
    if (page != nullptr)
        texts.add (pageTitle);
    if (! juce::isPositiveAndBelow (crumb, texts.size()))
        return {};
    // With a sub-page open the back button takes 188 to 216, so the crumbs start 10 px after it.
    int x = page != nullptr ? 226 : bodyX;
    // No end condition is needed: crumb was checked to be in range, so the loop returns on
    // reaching it.
    for (int k = 0;; ++k)
    {
        // The last crumb is the current place and is drawn bold, so it is measured bold.
        const int w = widthOf (texts[k], 13.5f, k == texts.size() - 1);
        // The box leaves 4 px on each side of the text and stops at the panel's right edge.
        if (k == crumb)
            return { x, 0, juce::jmin (getWidth() - x, w + 8), 36 };
        // Past the box come 22 px for the chevron. A first text of 60 px gives a box from 188 to
        // 256 and the next crumb at 278, with the chevron midway at 267.
        x += w + 30;
    }
}

//==============================================================================
// Rows

int SettingsPanel::rowTextWidth (const Row& row) const
{
    // 268 is the 188 px before the body, the 64 px up to the text (16 margin, 34 icon tile, 14
    // gap) and the 16 px margin at the right.
    const int base = getWidth() > 0 ? getWidth() - 268 : noWidthBase;
    int minus = 0;
    // Each case takes off the control's width from controlBounds() plus a 14 px gap: 24 + 14 for
    // an action, 230 + 14 for a select or slider, and so on. Change the two together.
    switch (row.kind)
    {
        case Kind::action: minus = 38; break;
        case Kind::select:
        case Kind::slider: minus = 244; break;
        case Kind::choice: minus = segmentUnit (row) * row.options.size() + 20; break;
        case Kind::info:   minus = widthOf (row.valueText, 12.5f, true) + 22; break;
        default:           minus = 0; break;
    }
    // At least 80 px, so that wrapping still has a usable width when wide segments or a narrow
    // panel leave less.
    return juce::jmax (base - minus, 80);
}

int SettingsPanel::selectBoxHeight (const Row& row) const
{
    const auto text = row.valueText.isEmpty() ? juce::String ("-") : row.valueText;
    // 188 px is the 230 px box less the 42 px paintControl() keeps for margins and chevron. One
    // line gives 34 and two give 48, so a long value makes the box taller.
    return lineBlock (textLines (text, font (12.5f, false), 188)) + 14;
}

bool SettingsPanel::isStacked (const Row& row) const
{
    // A detail that fits on one line beside the control stays there; from two lines on, it moves
    // below and uses the full width.
    return stackable (row.kind) && row.detail.isNotEmpty()
        && textLines (row.detail, font (13.5f, false), rowTextWidth (row)) >= 2;
}

namespace
{
int fullDetailWidth (int panelWidth)
{
    // The smallest result is 80 px, the same floor as rowTextWidth() has.
    return panelWidth > 0 ? juce::jmax (panelWidth, 348) - 268 : noWidthBase;
}
}

int SettingsPanel::rowHeight (const Row& row) const
{
    // The height comes from swatchRows, not from the number of swatches, so the tab source must
    // ask for enough bands.
    if (row.kind == Kind::swatchGrid)
        return 66 * juce::jmax (row.swatchRows, 1);
    const int textWidth = rowTextWidth (row);
    // One caption line gives 62, raised to 66; two lines give 80.
    if (row.kind == Kind::links)
        return juce::jmax (18 * textLines (row.title, font (12.5f, false), textWidth) + 44, 66);

    const int l1 = juce::jmax (textLines (row.title, font (13.5f, true), textWidth), 1);
    if (isStacked (row))
    {
        // A value box can be taller than 34 px; the other controls that can be stacked have that
        // fixed height.
        const int control = row.kind == Kind::select ? selectBoxHeight (row) : 34;
        const int l2 = textLines (row.detail, font (13.5f, false), fullDetailWidth (getWidth()));
        // The 34 is 14 px above the control, 6 between it and the detail, and 14 below. A title of
        // one line, a box of 34 and a detail of two lines give 34 + 36 + 34 = 104.
        return juce::jmax (18 * l1, control) + 18 * l2 + 34;
    }
    const int l2 = textLines (row.detail, font (13.5f, false), textWidth);
    // A title and a detail of one line each give 36, raised to 40, so the row is 66 high; a second
    // line of detail makes it 80.
    int height = juce::jmax (18 * (l1 + l2), 40) + 26;
    // Keeps 10 px free above and below a tall value box: three lines of value make a box of 65 and
    // a row of at least 85.
    if (row.kind == Kind::select)
        height = juce::jmax (height, selectBoxHeight (row) + 20);
    return height;
}

int SettingsPanel::rowsHeight (const Tab& tab) const
{
    int sum = 0;
    // The scroll limit, the card and the panel's height all rest on this sum, so it must use the
    // same rowHeight() as rowBounds().
    for (const auto& row : tab.rows)
        sum += rowHeight (row);
    return sum;
}

Rect SettingsPanel::rowBounds (int row) const
{
    const int w = getWidth() - bodyX;
    if (! validTab())
        return { bodyX, 47, w, 66 };
    const auto& rows = tabs[(size_t) currentTab].rows;
    // The first row starts one pixel below the header, inside the card's border, less the scroll
    // position; a scrolled row can so have a negative y.
    int y = 47 - rowScroll;
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const int h = rowHeight (rows[(size_t) i]);
        if (i == row)
            return { bodyX, y, w, h };
        y += h;
    }
    // An index past the end gets a standard row below the last one.
    return { bodyX, y, w, 66 };
}

Rect SettingsPanel::topArea (const Row& row, Rect bounds) const
{
    // Without stacking, the whole row is the area the icon, the text and the control are centred
    // in.
    if (! isStacked (row))
        return bounds;
    const int l1 = juce::jmax (textLines (row.title, font (13.5f, true), rowTextWidth (row)), 1);
    const int control = row.kind == Kind::select ? selectBoxHeight (row) : 34;
    // Uses the same 14 px top margin and the same height as the stacked case of rowHeight(); the
    // detail starts 6 px below this area.
    return { bounds.getX(), bounds.getY() + 14, bounds.getWidth(), juce::jmax (18 * l1, control) };
}

Rect SettingsPanel::controlBounds (const Row& row, Rect bounds) const
{
    const auto t = topArea (row, bounds);
    // 16 px of margin on each side, the same for the icon and the control.
    const int inner = juce::jmax (t.getWidth() - 32, 0);
    const int right = t.getX() + 16 + inner;
    switch (row.kind)
    {
        case Kind::select:
        case Kind::slider:
        {
            const int h = row.kind == Kind::select ? selectBoxHeight (row) : 34;
            const int c = juce::jmin (inner, 230);
            // With enough room the box ends at the right margin. When inner is under 230 the box
            // keeps its width and is centred on the space there is, rather than shrinking under
            // its text.
            return { right - c - (230 - c) / 2, t.getY() + (t.getHeight() - h) / 2, 230, h };
        }
        case Kind::choice:
        {
            // The 6 px are a 3 px margin on each side of the segments, which segmentBounds() takes
            // off again.
            const int b = segmentUnit (row) * row.options.size() + 6;
            const int c = juce::jmin (inner, b);
            // The shift is zero while the control fits; when it is wider than the row, it is
            // centred like the value box.
            return { right - c + (c - b) / 2, t.getY() + (t.getHeight() - 34) / 2, b, 34 };
        }
        case Kind::info:
        {
            // As wide as the bold value plus 8 px, so the space rowTextWidth() takes off grows
            // with the text.
            const int c = juce::jmin (inner, widthOf (row.valueText, 12.5f, true) + 8);
            return { right - c, t.getY(), c, t.getHeight() };
        }
        case Kind::swatchGrid:
        case Kind::links:
            // These rows have no single control; swatchCell() and footerLinkBounds() place their
            // parts. Callers must not take a position from this empty area.
            return {};
        default:
        {
            // The 24 px at the right end in which the chevron or the external-link icon is
            // centred.
            const int c = juce::jmin (inner, 24);
            return { right - c, t.getY(), c, t.getHeight() };
        }
    }
}

Rect SettingsPanel::sliderTrack (const Row& row, Rect bounds) const
{
    const auto cb = controlBounds (row, bounds);
    // Room for the value text is measured with a fixed sample, so the track does not change length
    // while the value changes.
    const int r = juce::jmin (cb.getWidth(), widthOf ("100%", 12.5f, true) + 14);
    // The 10 px at each end hold the knob, whose radius is at most 9, so at both extremes it stays
    // inside the control and off the text.
    return { cb.getX() + 10, cb.getY(), juce::jmax (cb.getWidth() - r - 20, 0), juce::jmax (cb.getHeight(), 0) };
}

Rect SettingsPanel::segmentBounds (const Row& row, Rect bounds, int segment) const
{
    const auto cb = controlBounds (row, bounds);
    // Gives back the width from segmentUnit(): three segments of 104 make a control of 318, and
    // (318 - 6) / 3 is 104 again. The divisor is at least 1 for a row without options.
    const int s = juce::jmax (cb.getWidth() - 6, 0) / juce::jmax (row.options.size(), 1);
    return { cb.getX() + 3 + segment * s, cb.getY() + 3, s, juce::jmax (cb.getHeight(), 6) - 6 };
}

Rect SettingsPanel::swatchCell (const Row& row, Rect bounds, int k) const
{
    const int n = (int) row.swatches.size();
    // Rounds up to whole lines of five: 7 swatches need (7 + 4) / 5 = 2 lines.
    const int lines = juce::jmax ((n + 4) / 5, 1);
    const int inner = juce::jmax (bounds.getWidth() - 32, 0);
    // Five cells with four gaps of 8 px between them: a row 732 px wide leaves 700 inside and
    // gives cells of 133.
    const int cw = (inner - 32) / 5;
    const int h = juce::jmax (bounds.getHeight(), 70);
    // The lines share what is left below the title and end 12 px above the row's bottom. A row of
    // 132 px with one line gives a cell of 62, from 58 to 120. More lines in the same height make
    // flatter cells.
    const int ch = (h - 62 - 8 * lines) / lines;
    return { bounds.getX() + 16 + (k % 5) * (cw + 8), bounds.getY() + 58 + (k / 5) * (ch + 8), cw, ch };
}

Rect SettingsPanel::footerLinkBounds (const Row& row, Rect bounds, int link) const
{
    // An index without a link gets an empty area, which contains no point.
    if (! juce::isPositiveAndBelow (link, row.options.size()))
        return {};
    const int lines = juce::jmax (textLines (row.title, font (12.5f, false), rowTextWidth (row)), 1);
    // The same separator, spaces included, as paintLinks() draws; a different text would shift the
    // later links away from their hit areas.
    const int sep = widthOf (juce::String::fromUTF8 (" \xc2\xb7 "), 12.5f, false);
    int left = bounds.getX() + 64;
    for (int k = 0; k < link; ++k)
        left += widthOf (row.options[k], 12.5f, false) + sep;
    // Caption, a 2 px gap and the 18 px link line are centred as one block. In a row of 66 px with
    // one caption line the block starts at 14 and the links at 34.
    const int top = bounds.getY() + bounds.getHeight() / 2 - (18 * lines + 20) / 2 + 18 * lines + 2;
    return { left, top, widthOf (row.options[link], 12.5f, false), 18 };
}

SettingsPanel::Hit SettingsPanel::hitAt (juce::Point<int> p) const
{
    // The tab strip is tested before anything else, so it stays usable while a sub-page is open.
    // The 2 px gap between tabs hits nothing.
    if (! tabs.empty() && p.x >= 0 && p.x <= stripWidth - 1)
        for (int i = 0; i < (int) tabs.size(); ++i)
            if (p.y >= tabTop (i) && p.y < tabTop (i) + 40)
                return { Hit::Kind::tab, i, -1 };
    if (! validTab())
        return {};

    // A sub-page covers the rows: besides the tabs, only the back button and the breadcrumbs
    // answer.
    if (page != nullptr)
    {
        if (p.x >= 188 && p.x < 216 && p.y >= 4 && p.y < 32)
            return { Hit::Kind::back, -1, -1 };
        // The third crumb names the sub-page itself and leads nowhere, so it is left out.
        for (int k = 0; k < 2; ++k)
            if (crumbBounds (k).contains (p))
                return { Hit::Kind::crumb, k, -1 };
        return {};
    }

    const auto& tab = tabs[(size_t) currentTab];
    if (tab.content != nullptr || p.y < headerHeight)   // rows scrolled under the header are out of reach
        return {};
    for (int i = 0; i < (int) tab.rows.size(); ++i)
    {
        const auto bounds = rowBounds (i);
        // Rows do not overlap, so the first one that holds the point decides the result.
        if (! bounds.contains (p))
            continue;
        const auto& row = tab.rows[(size_t) i];
        // This one test covers clicks, hover and the hand cursor, since the mouse handlers all ask
        // here.
        if (! row.enabled)
            return {};
        switch (row.kind)
        {
            // Only the segments count: the margin around them and the row's text hit nothing.
            case Kind::choice:
                for (int j = 0; j < row.options.size(); ++j)
                    if (segmentBounds (row, bounds, j).contains (p))
                        return { Hit::Kind::option, i, j };
                return {};
            case Kind::swatchGrid:
                for (int k = 0; k < (int) row.swatches.size(); ++k)
                    if (swatchCell (row, bounds, k).contains (p))
                        return { Hit::Kind::option, i, k };
                return {};
            case Kind::info:
                // Read-only, so it gets neither a hover nor the hand cursor.
                return {};
            case Kind::links:
                for (int j = 0; j < row.options.size(); ++j)
                    if (footerLinkBounds (row, bounds, j).contains (p))
                        return { Hit::Kind::option, i, j };
                return {};
            case Kind::slider:
                // The whole control answers, not just the track. A press on the value text lies
                // past the track's end, so moveSlider() takes it as the maximum.
                if (controlBounds (row, bounds).contains (p))
                    return { Hit::Kind::slider, i, -1 };
                return {};
            // Action and select rows answer over their full area, even though a select shows a box
            // at the right.
            default:
                return { Hit::Kind::row, i, -1 };
        }
    }
    return {};
}

//==============================================================================
// Painting

void SettingsPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.sectionBorder);
    g.fillRect (180, 0, 1, getHeight());

    // Drawn before the check below, so the strip does not depend on a valid current tab.
    paintTabs (g);
    if (! validTab())
        return;
    paintHeader (g);

    const auto& tab = tabs[(size_t) currentTab];
    // A sub-page or a tab's component draws itself in its viewport, a child of the panel.
    if (page != nullptr || tab.content != nullptr || tab.rows.empty())
        return;

    const int total = rowsHeight (tab);
    const int w = getWidth();
    // The rows scroll under the header: nothing of them is drawn above the body.
    const juce::Graphics::ScopedSaveState bodyOnly (g);
    // The saved state above restores the old clip region when paint() returns.
    g.reduceClipRegion (bodyX, headerHeight, juce::jmax (w - bodyX, 0), juce::jmax (getHeight() - headerHeight, 0));
    const float top = (float) (headerHeight - rowScroll);
    g.setColour (p.cardBgTop);
    // The card is 2 px taller than the rows, one border pixel above and one below, and moves with
    // them as they scroll.
    g.fillRoundedRectangle (RectF ((float) bodyX, top, (float) (w - bodyX), (float) (total + 2)), 12.0f);
    g.setColour (p.cardBorder);
    // The half-pixel offset puts the 1 px line on whole pixels, where it stays sharp.
    g.drawRoundedRectangle (RectF (188.5f, top + 0.5f, (float) juce::jmax (w - 189, 0), (float) juce::jmax (total + 1, 0)), 12.0f, 1.0f);

    for (int i = 0; i < (int) tab.rows.size(); ++i)
    {
        const auto bounds = rowBounds (i);
        // Rows wholly outside the body are skipped; those partly under the header are drawn and
        // clipped.
        if (bounds.getBottom() >= headerHeight && bounds.getY() < getHeight())
            paintRow (g, i, tab.rows[(size_t) i], bounds);
    }
}

void SettingsPanel::paintTabs (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        const bool current = i == currentTab;
        // Compares the complete hit, so kind and index must both match; a hovered row with the
        // same number does not light a tab.
        const bool hovered = hover == Hit { Hit::Kind::tab, i, -1 };
        const int y = tabTop (i);
        if (current || hovered)
        {
            g.setColour (current ? p.comboBg : p.controlHover);
            g.fillRoundedRectangle (RectF (0.0f, (float) y, (float) stripWidth, 40.0f), 8.0f);
        }
        if (current)
        {
            g.setColour (p.accentBlue);
            g.fillRoundedRectangle (RectF (0.0f, (float) y + 10.0f, 3.0f, 20.0f), 1.5f);
        }
        StudioIcons::draw (g, (StudioIcons::Id) tabs[(size_t) i].icon, RectF (14.5f, (float) y + 12.0f, 16.0f, 16.0f),
                           current ? p.accentBlue : (hovered ? p.textPrimary : p.textSecondary), 1.8f);
        g.setFont (font (13.5f, current));
        g.setColour (current || hovered ? p.textPrimary : p.textSecondary);
        // Up to two lines in the tab's 40 px; unlike the sub-page title below, a long tab title
        // does not make the strip taller.
        fitted (g, tabs[(size_t) i].title, { 41, y, 117, 40 }, J::centredLeft, 2);
    }

    if (page != nullptr && validTab())
    {
        const int s = subPageTitleHeight();
        const int c = currentTab;
        g.setColour (p.accentBlue);
        // The bar is 4 px shorter than the title's area at each end.
        g.fillRect (22, 42 * c + 46, 2, s + 4);
        g.setFont (font (13.0f, true));
        g.setColour (p.textPrimary);
        // Starts 2 px below the current tab and ends at 42 * c + s + 54, 2 px above the next tab,
        // which tabTop() puts at 42 * c + s + 56. Change the numbers here and there together.
        fitted (g, pageTitle, { 34, 42 * c + 42, 134, s + 12 }, J::centredLeft, 6);
    }
}

void SettingsPanel::paintHeader (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    if (page != nullptr)
    {
        const bool hovered = hover.kind == Hit::Kind::back;
        g.setColour (hovered ? p.controlHover : p.comboBg);
        // The same square, 188 to 216 by 4 to 32, that hitAt() tests for the back button.
        g.fillRoundedRectangle (RectF (188.0f, 4.0f, 28.0f, 28.0f), 7.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (RectF (188.5f, 4.5f, 27.0f, 27.0f), 7.0f, 1.0f);
        StudioIcons::draw (g, StudioIcons::arrowLeft, RectF (194.5f, 10.5f, 15.0f, 15.0f), hovered ? p.textPrimary : p.textSecondary,
                           1.9f);
    }

    // Without a sub-page the third text is not used, and the tab's title is the last crumb.
    const int count = page != nullptr ? 3 : 2;
    const juce::String texts[] = { TRANS ("Settings"), tabs[(size_t) currentTab].title, pageTitle };
    for (int k = 0; k < count; ++k)
    {
        const auto box = crumbBounds (k);
        const bool last = k == count - 1;
        // The last crumb never matches, because hitAt() does not report it.
        const bool hovered = hover == Hit { Hit::Kind::crumb, k, -1 };
        g.setFont (font (13.5f, last));
        g.setColour (last ? p.textPrimary : (hovered ? p.accentText : p.textSecondary));
        fitted (g, texts[k], { box.getX() + 4, 0, juce::jmax (box.getWidth() - 4, 0), 36 }, J::centredLeft, 1);
        if (hovered)
        {
            g.setColour (p.accentText);
            // The box is 8 px wider than the text, so the line runs exactly below the words.
            g.fillRect (box.getX() + 4, 27, box.getWidth() - 8, 1);
        }
        if (! last)
            drawChevron (g, (float) (box.getRight() + 11), 18.0f, false, p.textMuted);
    }
}

void SettingsPanel::paintRow (juce::Graphics& g, int i, const Row& row, Rect bounds)
{
    const auto& p = lookAndFeel.getPalette();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // The line starts under the text, 64 px in, and ends 16 px before the right edge. The first
    // row has the card's border above it instead.
    if (i > 0 && w - 80 > 0)
    {
        g.setColour (p.cardBorder);
        g.fillRect (x + 64, y, w - 80, 1);
    }

    juce::Graphics::ScopedSaveState saved (g);
    // The row is drawn into a layer and faded as a whole; fading each part alone would let
    // overlapping parts show through. The layer must be ended below, before the saved state is
    // restored.
    if (! row.enabled)
        g.beginTransparencyLayer (0.45f);

    // A hit on a single segment, swatch or link also counts as hovering its row.
    const bool hovered = (hover.kind == Hit::Kind::row || hover.kind == Hit::Kind::option) && hover.index == i;
    if (row.kind == Kind::links)
    {
        paintLinks (g, i, row, bounds);
    }
    else
    {
        // Only action rows light up as a whole; other kinds show the hover on their control.
        if (row.kind == Kind::action && hovered)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (RectF ((float) x + 5.0f, (float) y + 4.0f, (float) juce::jmax (w - 10, 0),
                                           (float) juce::jmax (h - 8, 0)),
                                    9.0f);
        }

        // The swatches start 58 px down, so the grid's icon and title are centred in the band
        // above them.
        const auto t = row.kind == Kind::swatchGrid ? Rect (x, y, w, 58) : topArea (row, bounds);
        const int inner = juce::jmax (t.getWidth() - 32, 0);
        const int s = juce::jmin (inner, 34);
        const auto accent = row.danger ? p.accentRed : p.accentBlue;
        // The tile keeps its 34 px in a row too narrow for it and is then centred on the width
        // there is.
        const RectF tile ((float) t.getX() + 16.0f + (float) (s - 34) * 0.5f, (float) t.getY() + (float) (t.getHeight() - 34) * 0.5f,
                          34.0f, 34.0f);
        // The cast selects the alpha scale of 0 ... 255; as a float the number would be read on a
        // scale of 0 ... 1.
        g.setColour (accent.withAlpha ((juce::uint8) (p.dark ? 46 : 26)));
        g.fillRoundedRectangle (tile, 9.0f);
        StudioIcons::draw (g, (StudioIcons::Id) row.icon, RectF (tile.getX() + 8.5f, tile.getY() + 8.5f, 17.0f, 17.0f), accent, 1.8f);

        const auto cb = controlBounds (row, bounds);
        const int column = t.getX() + 16 + s + juce::jmin (inner - s, 14);
        // The text normally starts 64 px into the row and moves left when the control would come
        // closer than 14 px. The swatch grid is left out because its control area is empty, at x =
        // 0, and would pull the text off the row.
        const int textX = row.kind == Kind::swatchGrid ? column : juce::jmin (column, cb.getX() - 14);

        paintControl (g, i, row, bounds);

        // Title and detail.
        const int wt = rowTextWidth (row);
        // Measured with the font and width rowHeight() used, so the text fills exactly the lines
        // reserved for it.
        const int l1 = juce::jmax (textLines (row.title, font (13.5f, true), wt), 1);
        const auto titleColour = row.danger ? p.accentRed : p.textPrimary;
        // Stacked: the title is centred beside the control, and the detail runs below both at the
        // full width.
        if (row.kind != Kind::swatchGrid && isStacked (row))
        {
            g.setFont (font (13.5f, true));
            g.setColour (titleColour);
            fitted (g, row.title, { textX, t.getY() + (t.getHeight() - 18 * l1) / 2, wt, 18 * l1 }, J::centredLeft, l1);
            const int d = fullDetailWidth (getWidth());
            const int l2 = textLines (row.detail, font (13.5f, false), d);
            g.setFont (font (13.5f, false));
            g.setColour (p.textSecondary);
            // The 6 px gap is part of the 34 that rowHeight() adds to a stacked row.
            fitted (g, row.detail, { textX, t.getBottom() + 6, d, 18 * l2 }, J::topLeft, l2);
        }
        else
        {
            const int l2 = textLines (row.detail, font (13.5f, false), wt);
            // The 2 px between title and detail count only when there is a detail. One line of
            // each makes 38, so in a row of 66 the block starts 14 px down.
            const int block = 18 * (l1 + l2) + (l2 > 0 ? 2 : 0);
            const int top = t.getY() + (t.getHeight() - block) / 2;
            const int titleHeight = juce::jmin (18 * l1, block);
            g.setFont (font (13.5f, true));
            g.setColour (titleColour);
            fitted (g, row.title, { textX, top, wt, titleHeight }, J::centredLeft, l1);
            if (l2 > 0)
            {
                const int gap = juce::jmin (block - titleHeight, 2);
                g.setFont (font (13.5f, false));
                g.setColour (p.textSecondary);
                fitted (g, row.detail, { textX, top + titleHeight + gap, wt, block - titleHeight - gap }, J::topLeft, l2);
            }
        }
    }

    // Tests the same flag as the start of the layer, so the two calls stay paired.
    if (! row.enabled)
        g.endTransparencyLayer();
}

void SettingsPanel::paintControl (juce::Graphics& g, int i, const Row& row, Rect bounds)
{
    const auto& p = lookAndFeel.getPalette();
    const bool hovered = (hover.kind == Hit::Kind::row || hover.kind == Hit::Kind::option) && hover.index == i;
    const auto cb = controlBounds (row, bounds);
    const auto cbf = cb.toFloat();
    // Half a pixel in on each side, so that a 1 px outline lies on whole pixels inside the filled
    // shape.
    const RectF outline (cbf.getX() + 0.5f, cbf.getY() + 0.5f, juce::jmax (cbf.getWidth() - 1.0f, 0.0f),
                         juce::jmax (cbf.getHeight() - 1.0f, 0.0f));
    switch (row.kind)
    {
        case Kind::select:
        {
            g.setColour (p.comboBg);
            g.fillRoundedRectangle (cbf, 8.0f);
            g.setColour (hovered ? p.accentBlue.withAlpha ((juce::uint8) 153) : p.comboBorder);
            g.drawRoundedRectangle (outline, 8.0f, 1.0f);
            g.setFont (font (12.5f, false));
            g.setColour (p.textPrimary);
            // Text, font and the 188 px left of the box match selectBoxHeight(), which made the
            // box tall enough for all its lines.
            fitted (g, row.valueText.isEmpty() ? juce::String ("-") : row.valueText,
                    { cb.getX() + 12, cb.getY(), juce::jmax (cb.getWidth() - 42, 0), cb.getHeight() }, J::centredLeft, 20);
            drawChevron (g, (float) (cb.getRight() - 16), cbf.getY() + cbf.getHeight() * 0.5f, true,
                         hovered ? p.accentBlue : p.textSecondary);
            break;
        }
        case Kind::choice:
        {
            g.setColour (p.comboBg);
            g.fillRoundedRectangle (cbf, 9.0f);
            g.setColour (p.comboBorder);
            g.drawRoundedRectangle (outline, 9.0f, 1.0f);
            for (int j = 0; j < row.options.size(); ++j)
            {
                const auto seg = segmentBounds (row, bounds, j);
                // A selected value that matches no option, such as the default -1, leaves every
                // segment plain.
                const bool chosen = row.selected == j;
                if (chosen)
                {
                    g.setColour (p.accentBlue);
                    g.fillRoundedRectangle (seg.toFloat(), 7.0f);
                }
                else if (hover == Hit { Hit::Kind::option, i, j })
                {
                    g.setColour (p.controlHover);
                    g.fillRoundedRectangle (seg.toFloat(), 7.0f);
                }
                g.setFont (font (12.5f, chosen));
                g.setColour (chosen ? p.onAccent : p.textPrimary);
                fitted (g, row.options[j], { seg.getX() + 6, seg.getY(), juce::jmax (seg.getWidth() - 12, 0), seg.getHeight() },
                        J::centred, 1);
            }
            break;
        }
        case Kind::swatchGrid:
            // The index runs on from line to line; swatchCell() turns it into a line and a column,
            // and hitAt() uses the same cells.
            for (int k = 0; k < (int) row.swatches.size(); ++k)
                paintSwatch (g, row.swatches[(size_t) k], swatchCell (row, bounds, k), row.selected == k,
                             hover == Hit { Hit::Kind::option, i, k });
            break;
        case Kind::info:
            g.setFont (font (12.5f, true));
            g.setColour (p.textSecondary);
            fitted (g, row.valueText, cb, J::centredRight, 1);
            break;
        case Kind::links:
            break;
        case Kind::slider:
        {
            const auto t = sliderTrack (row, bounds).toFloat();
            // Keeps the division below finite when minimum and maximum are equal.
            const float range = juce::jmax (row.maximum - row.minimum, 0.000001f);
            // The knob grows by a pixel under the mouse and stays large during a drag, even when
            // the mouse has left the slider.
            const float r = (hover == Hit { Hit::Kind::slider, i, -1 } || dragRow == i) ? 9.0f : 8.0f;
            const float gy = t.getY() + (t.getHeight() - 6.0f) / 2.0f;
            // The distance of the knob from the track's left end: a value of 0.25 in a range of 0
            // to 1 gives a quarter of the track. It is not limited here, so the tab source must
            // keep the value within its range.
            const float f = (row.value - row.minimum) / range * t.getWidth();
            g.setColour (p.comboBg);
            g.fillRoundedRectangle (RectF (t.getX(), gy, t.getWidth(), 6.0f), 3.0f);
            g.setColour (p.comboBorder);
            g.drawRoundedRectangle (RectF (t.getX() + 0.5f, gy + 0.5f, juce::jmax (t.getWidth() - 1.0f, 0.0f), 5.0f), 3.0f, 1.0f);
            g.setColour (p.accentBlue);
            // At least 6 px, the height of the track, so that the rounded ends keep their shape at
            // the minimum.
            g.fillRoundedRectangle (RectF (t.getX(), gy, juce::jmax (f, 6.0f), 6.0f), 3.0f);
            g.setColour (juce::Colours::white);
            g.fillEllipse (t.getX() + f - r, gy + 3.0f - r, 2.0f * r, 2.0f * r);
            g.setColour (p.accentBlue);
            // The 2 px ring is drawn 1 px inside the knob's edge, so its outer side ends where the
            // white disc does.
            g.drawEllipse (RectF (t.getX() + f - r + 1.0f, gy + 3.0f - r + 1.0f, 2.0f * r - 2.0f, 2.0f * r - 2.0f), 2.0f);
            const int e = juce::roundToInt (t.getRight());
            g.setFont (font (12.5f, true));
            g.setColour (p.textPrimary);
            // Uses the room sliderTrack() kept free, from 10 px after the track to the control's
            // right edge; a text wider than that is shortened.
            g.drawText (row.valueText, Rect (e + 10, cb.getY(), juce::jmax (cb.getRight() - e - 10, 0), cb.getHeight()),
                        J::centredRight, true);
            break;
        }
        default:
        {
            const auto centre = cbf.getCentre();
            // Changes the icon alone; the click area and the callback are the same for both.
            if (row.external)
                StudioIcons::draw (g, StudioIcons::externalLink, RectF (15.0f, 15.0f).withCentre (centre),
                                   hovered ? p.accentBlue : p.textMuted, 1.8f);
            else
                drawChevron (g, centre.x, centre.y, false,
                             hovered && row.kind == Kind::action ? (row.danger ? p.accentRed : p.accentBlue) : p.textMuted);
            break;
        }
    }
}

void SettingsPanel::paintLinks (juce::Graphics& g, int i, const Row& row, Rect bounds)
{
    const auto& p = lookAndFeel.getPalette();
    const int wt = rowTextWidth (row);
    const auto f = font (12.5f, false);
    // The same line count as in footerLinkBounds(), on which the place of the links below depends.
    const int lines = juce::jmax (textLines (row.title, f, wt), 1);
    g.setFont (f);
    g.setColour (p.textMuted);
    // The top of the centred block of caption and links; footerLinkBounds() repeats this sum, so
    // change both together.
    fitted (g, row.title, { bounds.getX() + 64, bounds.getY() + bounds.getHeight() / 2 - (18 * lines + 20) / 2, wt, 18 * lines },
            J::centredLeft, lines);
    const auto separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    for (int j = 0; j < row.options.size(); ++j)
    {
        const auto box = footerLinkBounds (row, bounds, j);
        const bool hovered = hover == Hit { Hit::Kind::option, i, j };
        g.setColour (hovered ? p.accentText : p.textSecondary);
        // No shortening is needed, as the box was measured from this very text and font.
        g.drawText (row.options[j], box, J::centredLeft, false);
        if (hovered)
        {
            g.setColour (p.accentText);
            g.fillRect (box.getX(), box.getBottom() - 2, box.getWidth(), 1);
        }
        // Nothing follows the last link.
        if (j < row.options.size() - 1)
        {
            g.setColour (p.textMuted);
            // The 40 px only give the drawing enough room; the next link's place comes from the
            // separator's measured width.
            g.drawText (separator, Rect (box.getRight(), box.getY(), 40, box.getHeight()), J::centredLeft, false);
        }
    }
}

void SettingsPanel::paintSwatch (juce::Graphics& g, const Swatch& swatch, Rect cell, bool selected, bool hovered)
{
    // Two palettes are in use: the preview takes its colours from the theme it shows, while the
    // selection and hover marks take theirs from the theme in force.
    const auto& panel = lookAndFeel.getPalette();
    const auto& s = swatch.palette;
    const auto c = cell.toFloat();
    const float px = c.getX(), py = c.getY(), pw = c.getWidth(), ph = c.getHeight();

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (c, 9.0f);
    // Rounds the corners of everything drawn below, so the plain rectangles need no care at the
    // edges; the saved state lifts the clip at the end.
    g.reduceClipRegion (clip);

    g.setGradientFill (juce::ColourGradient (s.windowBgTop, px, py, s.windowBgBottom, px, py + ph, false));
    g.fillRect (c);

    // The preview's sidebar takes 18 % of the cell, at least 16 px and never more than the cell:
    // 133 px give about 24.
    const float sb = juce::jmin (pw, juce::jmax (0.18f * pw, 16.0f));
    g.setColour (s.sidebarBg);
    g.fillRect (RectF (px, py, sb, ph));
    g.setColour (s.sectionBorder);
    // Cut to a whole pixel so that the 1 px line stays sharp although the sidebar's width is a
    // fraction.
    g.fillRect (RectF ((float) (int) (px + sb), py, 1.0f, ph));

    g.setGradientFill (juce::ColourGradient (s.sidebarActiveBg1, px, py, s.sidebarActiveBg2, px + sb, py, false));
    g.fillRoundedRectangle (RectF (px + 3.0f, py + 7.0f, juce::jmax (sb - 6.0f, 0.0f), 7.0f), 2.5f);
    g.setColour (s.sidebarText.withAlpha ((juce::uint8) 115));
    g.fillRoundedRectangle (RectF (px + 4.0f, py + 20.0f, juce::jmax (sb - 8.0f, 0.0f), 3.0f), 1.5f);
    g.fillRoundedRectangle (RectF (px + 4.0f, py + 27.0f, juce::jmax (sb - 8.0f, 0.0f), 3.0f), 1.5f);

    // The strip at the bottom that holds the theme's name.
    const float band = juce::jmin (ph, 20.0f);
    // The card fills the space right of the sidebar and above the name: a cell 62 px high leaves
    // 33 for it.
    const RectF card (px + sb + 6.0f, py + 5.0f, juce::jmax (pw - sb - 12.0f, 0.0f), juce::jmax (ph - band - 10.0f, 0.0f) + 1.0f);
    g.setGradientFill (juce::ColourGradient (s.cardBgTop, card.getX(), card.getY(), s.cardBgBottom, card.getX(), card.getBottom(), false));
    g.fillRoundedRectangle (card, 5.0f);
    g.setColour (s.cardBorder);
    g.drawRoundedRectangle (card.reduced (0.5f).withWidth (juce::jmax (card.getWidth() - 1.0f, 0.0f))
                                .withHeight (juce::jmax (card.getHeight() - 1.0f, 0.0f)),
                            5.0f, 1.0f);

    // The knob is at most 20 px across and shrinks with the card, keeping 4 px free above and
    // below.
    const float d = juce::jmin (card.getHeight() - 8.0f, 20.0f);
    const float cx = card.getX() + 6.0f + d / 2.0f, cy = card.getY() + card.getHeight() / 2.0f, radius = 0.42f * d;
    const juce::PathStrokeType stroke (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track, value;
    // The angles are radians clockwise from the top, so the track leaves its gap at the bottom;
    // the value arc in the next line covers 68 % of it.
    track.addCentredArc (cx, cy, radius, radius, 0.0f, 3.8327432f, 8.733627f, true);
    value.addCentredArc (cx, cy, radius, radius, 0.0f, 3.8327432f, 7.1653442f, true);
    g.setColour (s.knobTrack);
    g.strokePath (track, stroke);
    g.setColour (s.accentCyan);
    g.strokePath (value, stroke);

    const float q = card.getX() + 12.0f + d;
    // The width left after the knob, less 6 px at the right edge. A cell of 133 px leaves about
    // 59: the button shape takes its full 34, and the line after it gets 19.
    const float a = juce::jmax (card.getRight() - q, 0.0f) - 6.0f;
    g.setColour (s.accentBlue);
    // In a narrow cell the shape shrinks, down to nothing when no width is left.
    g.fillRoundedRectangle (RectF (q, card.getY() + (card.getHeight() - 9.0f) / 2.0f, juce::jlimit (0.0f, 34.0f, a), 9.0f), 3.0f);
    // The line starts 40 px after the button shape's left edge, so below this width it would be a
    // mere dot.
    if (a > 44.0f)
    {
        g.setColour (s.textMuted.withAlpha ((juce::uint8) 128));
        g.fillRoundedRectangle (RectF (q + 40.0f, card.getY() + (card.getHeight() - 3.0f) / 2.0f, a - 40.0f, 3.0f), 1.5f);
    }

    g.setFont (font (11.5f, true));
    g.setColour (s.textPrimary);
    // The name lies below the card on the window background; it has one line and is shortened when
    // too long.
    fitted (g, swatch.name,
            { juce::roundToInt (px + sb + 7.0f), juce::roundToInt (py + ph - band), juce::roundToInt (juce::jmax (pw - sb - 14.0f, 0.0f)),
              juce::roundToInt (band) },
            J::centredLeft, 1);

    if (selected)
    {
        // Drawn last so that the frame and the check mark lie over the preview, in the panel's own
        // accent, which stands out the same way on each theme.
        g.setColour (panel.accentBlue);
        g.drawRoundedRectangle (c.reduced (1.0f), 9.0f, 2.0f);
        g.fillEllipse (px + pw - 19.0f, py + 5.0f, 14.0f, 14.0f);
        StudioIcons::draw (g, StudioIcons::check, RectF (px + pw - 16.0f, py + 8.0f, 8.0f, 8.0f), panel.onAccent, 2.2f);
    }
    else
    {
        // Hover shows as a stronger outline; at rest the outline belongs to the previewed theme.
        g.setColour (hovered ? panel.textSecondary : s.sectionBorder);
        g.drawRoundedRectangle (c.reduced (0.5f), 9.0f, 1.0f);
    }
}
