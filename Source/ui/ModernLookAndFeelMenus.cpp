// The look and feel's popup menus: a rounded card, pill-shaped rows with an icon column,
// optional grey descriptions, ticks, submenu chevrons, shortcut texts and section headers.
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/ModernLookAndFeelDrawing.h"
#include "core/compat/FontOptions.h"
#include "ui/MenuIcon.h"
#include "ui/StudioIcons.h"
#include <cmath>

namespace
{
using juce::Colour;
using juce::Rectangle;

using lafdraw::alphaTimes;
using lafdraw::withAlphaByte;
using lafdraw::textWidth;
using lafdraw::roundStroke;

// Used both to paint the description in drawMenuRow and to measure it in menuRowSize, so the width
// asked for matches the text drawn.
juce::Font descriptionFont() { return juce::FontOptions (11.0f, juce::Font::plain); }

// The 1 px line is drawn at 9 / 2 = 4, which leaves 4 px above and 4 px below it.
constexpr int separatorHeight = 9;
constexpr int plainRowHeight = 30;
// Split at 42 / 2 = 21, this gives the title the top 20 px and the description the 19 px from y +
// 23 down.
constexpr int describedRowHeight = 42;
// A row takes 52 of these: 40 left of the text (10 + 24 + 6) and 12 right of it. The other 20 hold
// a submenu arrow (18) or the tick beside a menu icon (20).
constexpr int rowPadding = 72;       // room for the icon column, gaps and the right margin
// With rowPadding taken off, text wider than 488 px no longer widens the menu and has to be fitted
// when it is drawn.
constexpr int maxItemWidth = 560;

// A check mark centred in the box.
void drawTick (juce::Graphics& g, Rectangle<int> box, Colour colour)
{
    // The mark has a fixed size, about 9 by 7 px, whatever the box. A smaller box does not shrink
    // it; the clip set by drawMenuRow cuts it at the row's edge.
    const auto c = box.toFloat().getCentre();
    juce::Path tick;
    tick.startNewSubPath (c.x - 4.5f, c.y + 0.2f);
    tick.lineTo (c.x - 1.4f, c.y + 3.3f);
    tick.lineTo (c.x + 4.8f, c.y - 3.6f);
    g.setColour (colour);
    g.strokePath (tick, roundStroke (2.0f));
}
} // namespace

//==============================================================================
juce::Font ModernLookAndFeel::getPopupMenuFont() { return juce::FontOptions (12.5f, juce::Font::plain); }

// Menus draw their own rounded card; no native shadow or other window decoration.
int ModernLookAndFeel::getMenuWindowFlags() { return 0; }

// DescribedRow::paint does not read this number: it takes the inset from its own x position.
int ModernLookAndFeel::getPopupMenuBorderSize() { return 6; }

void ModernLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The card below is one pixel smaller than the window, so a zero size would turn negative.
    if (width <= 0 || height <= 0)
        return;
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (0, 0, width, height);
    // Without compositing the transparent corners around a rounded card would show, so the whole
    // window is filled as an opaque square.
    if (! NativeWindowStyle::hasCompositingManager())
    {
        g.setColour (palette.popupBg);
        g.fillRect (0, 0, width, height);
        g.setColour (palette.popupBorder);
        g.drawRect (0, 0, width, height, 1);
        return;
    }
    // The half pixel inset puts the 1 px outline on whole pixels: at a width of 200 the card runs
    // from 0.5 to 199.5 and its stroke covers 0 to 1 and 199 to 200.
    const Rectangle<float> card (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (palette.popupBg);
    g.fillRoundedRectangle (card, 9.0f);
    g.setColour (palette.popupBorder);
    g.drawRoundedRectangle (card, 9.0f, 1.0f);
}

void ModernLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    LookAndFeel_V4::preparePopupMenuWindow (window);
    // A menu shown inside another component has that component's window as its peer. The
    // isOnDesktop() test keeps the host window from being rounded in its place. The radius must
    // equal that of the card in drawPopupMenuBackground.
    if (auto* peer = window.getPeer(); peer != nullptr && window.isOnDesktop())
        NativeWindowStyle::setRoundedCorners (peer->getNativeHandle(), 9.0f);
}

void ModernLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                  juce::Image& cachedImage)
{
    // A box inside another component is blended with its parent by JUCE and needs no compositing
    // manager. What remains below is a window of its own without one: it is filled edge to edge,
    // and path and cachedImage are not used.
    if (NativeWindowStyle::hasCompositingManager() || ! box.isOnDesktop())
    {
        LookAndFeel_V4::drawCallOutBoxBackground (box, g, path, cachedImage);
        return;
    }
    g.setColour (palette.popupBg);
    g.fillRect (box.getLocalBounds());
    g.setColour (palette.popupBorder);
    g.drawRect (box.getLocalBounds(), 1);
}

//==============================================================================
void ModernLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        if (area.isEmpty())
            return;
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (area);
        g.setColour (palette.popupBorder);
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 16, 0), 1);
        return;
    }
    // A text translated whole as "Title [detail]" is drawn as the two.
    juce::String title, description;
    // getIdealPopupMenuItemSize splits the text with the same call, and the two must agree, or a
    // row would be measured for one line and painted with two. On false both strings are set here,
    // so nothing depends on what the call left in them.
    if (! splitMenuText (text, title, description))
    {
        title = text;
        description.clear();
    }
    drawMenuRow (g, area, isActive, isHighlighted, isTicked, hasSubMenu, title, description, shortcutKeyText, icon, textColour);
}

// Paints one row for both sources: drawPopupMenuItem, which splits a single text, and
// DescribedRow, which keeps title and detail apart. Fills go first, then the icon column, then the
// right-hand parts, and the text last, because its width is what the others leave over.
void ModernLookAndFeel::drawMenuRow (juce::Graphics& g, const juce::Rectangle<int>& area, bool isActive, bool isHighlighted,
                                     bool isTicked, bool hasSubMenu, const juce::String& title, const juce::String& description,
                                     const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The row's parts have minimum sizes; in a row smaller than they need they are cut
    // at its edges rather than drawn over the rows around it.
    if (area.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);

    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The cast gives null for a null icon as well as for a drawable of another type. An info row
    // keeps its full text and icon colours even when it is inactive, and gets no ticked fill.
    const auto* menuIcon = dynamic_cast<const StudioIcons::MenuIcon*> (icon);
    const bool isInfo = menuIcon != nullptr && menuIcon->isInfo;
    const bool activeHighlight = isActive && isHighlighted;
    // The pill stays 4 px from the sides and 1 px from the top and bottom, so the pills of two
    // neighbouring rows are 2 px apart.
    const Rectangle<float> row ((float) (x + 4), (float) (y + 1), (float) juce::jmax (w - 8, 0), (float) juce::jmax (h - 2, 0));

    // Drawn before the highlight, so that hovering a ticked row covers this faint tint (alpha 36
    // of 255 in dark, 15 in light).
    if (isTicked && ! isInfo)
    {
        g.setColour (withAlphaByte (palette.accentBlue, palette.dark ? 0x24 : 0x0f));
        g.fillRoundedRectangle (row, 6.0f);
    }
    if (activeHighlight)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (row, 6.0f);
    }

    // The order of the cases matters: info wins over inactive, and the caller's textColour applies
    // just to an active row that is not highlighted.
    Colour textCol;
    if (isInfo)
        textCol = palette.textPrimary;
    else if (! isActive)
        textCol = withAlphaByte (palette.textMuted, 0xb2);
    else if (isHighlighted)
        textCol = findColour (juce::PopupMenu::highlightedTextColourId);
    else
        textCol = textColour != nullptr ? *textColour : palette.textPrimary;

    const Colour tickColour = isActive ? palette.accentBlue : textCol;

    // Columns: icon, gap, text; the room r shrinks as the right-hand parts take their share.
    const int inner = juce::jmax (w - 8, 6) - 6;
    // Each jmin takes no more than is left, so no column goes negative. A row 200 wide has inner
    // 186, icon 24, gap 6, text from x + 40 and r = 156. A row 30 wide has inner 16, which the
    // icon column takes whole, leaving gap and r at 0.
    const int iconX = x + 10, iconW = juce::jmin (inner, 24);
    int r = inner - iconW;
    const int gap = juce::jmin (r, 6);
    const int textX = x + 10 + iconW + gap;
    r -= gap;

    if (menuIcon != nullptr)
    {
        // A fully transparent colour means the icon has none of its own and follows the state of
        // the row.
        auto colour = menuIcon->colour.getAlpha() > 0 ? menuIcon->colour
                                                      : ((activeHighlight || isTicked) ? palette.accentBlue : palette.textSecondary);
        if (! isActive && ! isInfo)
            colour = alphaTimes (colour, 0.5f);

        // The icon box stays 16 x 16 even when the column is narrower; it is centred there and the
        // clip cuts the rest.
        const auto iconBox = Rectangle<float> (16.0f, 16.0f).withCentre (
            Rectangle<int> (iconX, y, iconW, h).toFloat().getCentre());
        StudioIcons::draw (g, menuIcon->icon, iconBox, colour, 1.7f);

        // The icon holds the left column, so the tick goes to the right end. Its width leaves r
        // before the submenu arrow is placed, which puts the arrow to the left of the tick.
        if (isTicked)
        {
            const int tickW = juce::jmin (r, 20);
            drawTick (g, { x + 10 + inner - tickW, y, tickW, h }, tickColour);
            r -= tickW;
        }
    }
    else if (icon != nullptr)
    {
        // Other drawables are scaled into the column less 4 px on each side, normally 16 px wide,
        // and are drawn at full opacity in an inactive row too.
        icon->drawWithin (g, Rectangle<int> (iconX + 4, y + 4, juce::jmax (iconW - 8, 0), juce::jmax (h - 8, 0)).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
    }
    else if (isTicked)
    {
        // With no icon the tick uses the empty icon column and takes nothing from r.
        drawTick (g, { iconX, y, iconW, h }, tickColour);
    }

    if (hasSubMenu)
    {
        const int arrowW = juce::jmin (r, 18);
        // Centre of the arrow's column at the right end of the remaining room. With r = 156 and
        // arrowW = 18 that is x + 40 + 156 - 18 + 9 = x + 187.
        const float cx = (float) (textX + r - arrowW + arrowW / 2), cy = (float) (y + h / 2);
        juce::Path chevron;
        chevron.startNewSubPath (cx - 2.0f, cy - 4.0f);
        chevron.lineTo (cx + 2.0f, cy);
        chevron.lineTo (cx - 2.0f, cy + 4.0f);
        g.setColour (alphaTimes (textCol, 0.7f));
        g.strokePath (chevron, roundStroke (1.6f));
        r -= arrowW;
    }

    // Keeps up to 8 px free after the text, and reaches 0 rather than a negative width when r is
    // smaller.
    const int textW = r - juce::jmin (r, 8);
    auto font = getPopupMenuFont();
    if (isTicked)
        font = font.boldened();

    const bool described = description.isNotEmpty();

    g.setColour (textCol);
    g.setFont (font);
    if (! described)
    {
        g.drawFittedText (title, { textX, y, textW, h }, juce::Justification::centredLeft, 1);
    }
    else
    {
        // The title sits on the bottom of the upper half and the description hangs from the top of
        // the lower one, so the pair stays together around the middle in a taller row.
        g.drawFittedText (title, { textX, y, textW, juce::jmax (h / 2 - 1, 0) }, juce::Justification::bottomLeft, 1);
        g.setColour ((isActive || isInfo) ? palette.textSecondary : withAlphaByte (palette.textMuted, 0x99));
        g.setFont (descriptionFont());
        // The scale of 1.0 forbids squeezing the letters: a description that is too long ends in
        // an ellipsis.
        g.drawFittedText (description, { textX, y + h / 2 + 2, textW, juce::jmax (h - h / 2 - 2, 0) },
                          juce::Justification::topLeft, 1, 1.0f);
    }

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (palette.textMuted);
        g.setFont (getPopupMenuFont().withHeight (12.0f));
        // Right-aligned in the text column; a described row puts it in the lower half, level with
        // the description.
        const auto box = described ? Rectangle<int> (textX, y + h / 2, textW, h - h / 2) : Rectangle<int> (textX, y, textW, h);
        g.drawText (shortcutKeyText, box, juce::Justification::centredRight, true);
    }
}

void ModernLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    if (area.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);
    g.setColour (withAlphaByte (palette.accentCyan, 0xd9));
    g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
    // The box starts 4 px down and reaches the bottom edge, so the text sits 2 px below the middle
    // of the area. The inner jmax keeps the height at 0 or more.
    g.drawFittedText (toUpperUnicode (sectionName),
                      { area.getX() + 12, area.getY() + 4, juce::jmax (area.getWidth() - 24, 0), juce::jmax (area.getHeight(), 4) - 4 },
                      juce::Justification::centredLeft, 1);
}

void ModernLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Narrower than the 72 px any text row asks for at least, so a separator does not widen a
        // menu that has one.
        idealWidth = 50;
        idealHeight = separatorHeight;
        return;
    }
    juce::String title, description;
    if (! splitMenuText (text, title, description))
    {
        title = text;
        description.clear();
    }
    menuRowSize (title, description, standardMenuItemHeight, idealWidth, idealHeight);
}

// Both getIdealPopupMenuItemSize and DescribedRow measure here, which gives rows of either kind
// the same size for the same texts. A standardMenuItemHeight of 0 or less means that no height is
// prescribed.
void ModernLookAndFeel::menuRowSize (const juce::String& title, const juce::String& description, int standardMenuItemHeight,
                                     int& idealWidth, int& idealHeight)
{
    auto font = getPopupMenuFont();
    // Limits the font to the prescribed height divided by 1.3: 13 gives 10, while from 17 up the
    // 12.5 font stays as it is.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    if (description.isNotEmpty())
    {
        idealHeight = describedRowHeight;
        // The title is measured in bold because a tick makes it bold, and the wider of the two
        // lines decides. The row height is fixed here, whatever standard height was passed.
        idealWidth = juce::jmax (textWidth (font.boldened(), title), textWidth (descriptionFont(), description)) + rowPadding;
    }
    else
    {
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : plainRowHeight;
        idealWidth = textWidth (font, title) + rowPadding;
    }
    idealWidth = juce::jmin (idealWidth, maxItemWidth);
}

//==============================================================================
// A row whose title and detail are kept apart from the start. The menu insets a row of
// its own by its border on both sides; the row paints over that inset so that it lines
// up with the rows the look and feel draws itself.
struct ModernLookAndFeel::DescribedRow final : juce::PopupMenu::CustomComponent
{
    DescribedRow (juce::String t, juce::String d) : CustomComponent (true), title (std::move (t)), detail (std::move (d))
    {
        // paint() draws beyond the component's own left and right edges, which clipping to its
        // bounds would cut off.
        setPaintingIsUnclipped (true);
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        if (auto* laf = dynamic_cast<ModernLookAndFeel*> (&getLookAndFeel()))
        {
            laf->menuRowSize (title, detail, -1, idealWidth, idealHeight);
            return;
        }
        // Under another look and feel the width is an estimate: the text with more characters is
        // measured in a 15 px font.
        idealWidth = juce::jmin (textWidth (juce::Font (15.0f), title.length() >= detail.length() ? title : detail) + rowPadding, maxItemWidth);
        idealHeight = detail.isEmpty() ? plainRowHeight : describedRowHeight;
    }

    void paint (juce::Graphics& g) override
    {
        const auto* item = getItem();
        if (item == nullptr)
            return;
        // Widens by the component's x on both sides, relying on equal insets: a row at x = 6 and
        // 188 wide paints from -6 to 194, the full 200 of the menu.
        const auto area = getLocalBounds().expanded (getX(), 0);
        const bool active = item->isEnabled;
        // A transparent item colour counts as unset and is passed as null, so that drawMenuRow
        // uses the palette's text colour.
        const juce::Colour* colour = item->colour.isTransparent() ? nullptr : &item->colour;
        if (auto* laf = dynamic_cast<ModernLookAndFeel*> (&getLookAndFeel()))
            laf->drawMenuRow (g, area, active, isItemHighlighted(), item->isTicked, item->subMenu != nullptr, title, detail,
                              item->shortcutKeyDescription, item->image.get(), colour);
        else
            getLookAndFeel().drawPopupMenuItem (g, area, false, active, isItemHighlighted(), item->isTicked, item->subMenu != nullptr,
                                                title, item->shortcutKeyDescription, item->image.get(), colour);
    }

    const juce::String title, detail;
};

juce::PopupMenu::Item ModernLookAndFeel::menuItem (int id, const juce::String& title, const juce::String& detail)
{
    juce::PopupMenu::Item item;
    item.itemID = id;
    item.text = title;   // what the menu's accessibility and type-to-find read
    // The item holds the row by reference count, so copies of the item share one row and the last
    // one to go deletes it.
    item.customComponent = new DescribedRow (title, detail);
    return item;
}

// Gives an empty string for an item without a custom component or with one of another type, just
// as for a row whose detail is empty.
juce::String ModernLookAndFeel::menuItemDetail (const juce::PopupMenu::Item& item)
{
    if (auto* row = dynamic_cast<const DescribedRow*> (item.customComponent.get()))
        return row->detail;
    return {};
}
