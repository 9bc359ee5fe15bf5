/*
 * Builds the bell list's rows from copies of the centre's items, paints them, and turns mouse
 * input into calls on the centre or the action handler. refresh() rebuilds the rows, then works
 * out layout, scroll range and seen marks in that order, since the later steps read the new rows
 * and viewHeight. A change in the centre comes back as a change message that runs refresh() again.
 * Painting also stores the rectangles of the button, tabs and footer for the mouse code to test,
 * while the row rectangles come from layoutRow().
 */
#include "updates/NotificationPanel.h"
#include "updates/UpdatesPaint.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <cmath>

using namespace updatespaint;
using Filter = NotificationCenter::Filter;

namespace
{
constexpr int width = 384;
// The 80 px above the list end with the divider that paintCard draws at card y 79. Together with
// footerHeight this makes the 118 that cardHeight uses, so these values have to change together.
constexpr int listTop = 80;     // card y of the list viewport
constexpr int cardX = 14, cardY = 7;   // where HeaderPopover puts the card
constexpr int footerHeight = 38;
// Compared with Item::state. Clicked (3) and dismissed (4) lie above stateRead, so a test for at
// least stateRead covers them too.
constexpr int stateNew = 0, stateSeen = 1, stateRead = 2;

// layoutRow measures with these fonts and paintCard draws with them. Using another font in just
// one of the two places would make the line counts and button widths wrong.
juce::Font titleFont() { return juce::Font (13.0f, juce::Font::bold); }
juce::Font bodyFont() { return juce::Font (12.0f); }
juce::Font actionFont() { return juce::Font (11.5f, juce::Font::bold); }

// Rounded up so that a box made from the result is not narrower than its text: 41.2 px gives 42,
// where truncation would give 41.
int ceilWidth (const juce::Font& font, const juce::String& text) { return (int) std::ceil (textWidth (font, text)); }

bool isUnread (const NotificationCenter::Item& item) { return item.state == stateNew || item.state == stateSeen; }

int unreadCount (const std::vector<NotificationCenter::Item>& items)
{
    int n = 0;
    for (const auto& item : items)
        n += isUnread (item) ? 1 : 0;
    return n;
}

// The badge colour and icon of an item's icon name.
std::pair<juce::Colour, StudioIcons::Id> iconFor (const juce::String& icon, const StudioThemePalette& p, juce::Colour pinTint)
{
    if (icon == "update")      return { pinTint, StudioIcons::circleArrowUp };
    if (icon == "account")     return { p.hue.sky, StudioIcons::crown };
    if (icon == "library")     return { p.hue.teal, StudioIcons::image };
    if (icon == "maintenance") return { p.textSecondary, StudioIcons::clock };
    if (icon == "gift")        return { p.hue.pink, StudioIcons::gift };
    // Covers "info" and any name not listed above, so an item is never left without a badge.
    return { p.hue.sky, StudioIcons::circleInfo };
}
}

NotificationPanel::NotificationPanel (ModernLookAndFeel& laf, NotificationCenter& c) : HeaderPopover (laf), centre (c)
{
    scrollBar.setLookAndFeel (&laf);
    // updateBar() decides whether the bar shows, by comparing the content with the view. It is
    // added as a hidden child for the same reason.
    scrollBar.setAutoHide (false);
    scrollBar.setSingleStepSize (40.0);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
    centre.addChangeListener (this);
}

NotificationPanel::~NotificationPanel()
{
    // The centre is held by reference and used here, so it must outlive the panel.
    centre.removeChangeListener (this);
    scrollBar.removeListener (this);
    // The bar is a member and is destroyed after this body, so it lets go of the shared
    // look-and-feel and of this listener while both still exist.
    scrollBar.setLookAndFeel (nullptr);
}

int NotificationPanel::cardWidth() const { return width; }

int NotificationPanel::contentHeight() const
{
    // Tops are running sums of the row heights, so the last row's bottom is the total. The 72
    // matches the box in which paintCard centres the text for an empty list.
    return rows.empty() ? 72 : rows.back().top + rows.back().height;
}

int NotificationPanel::cardHeight (int available) const
{
    // 118 is the header (80) plus the footer (38). Below 167 the list keeps 48 px even if the card
    // then exceeds the available height: 100 available gives a card of up to 166.
    viewHeight = available < 167 ? 48 : available - 118;
    // The view is never taller than its rows, nor than 480. With 700 available and 1000 of
    // content, 582 becomes 480 and the card is 598 high. The result is stored although the method
    // is const, because scrolling, painting and hit testing all read viewHeight.
    viewHeight = juce::jmin (viewHeight, contentHeight(), 480);
    return viewHeight + 118;
}

void NotificationPanel::shown() { refresh(); }

void NotificationPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Without this test a change arriving while the panel is closed would run refresh(), which
    // would mark items as seen that nobody had on screen.
    if (isVisible() && getParentComponent() != nullptr)
        refresh();
}

void NotificationPanel::resized() { updateBar(); }

juce::String NotificationPanel::timeText (const NotificationCenter::Item& item, juce::int64 now)
{
    if (item.pinned)
        return TRANS ("Pinned");
    // Items without a creation time are aged from when they were received.
    const auto t = item.created_at > 0 ? item.created_at : item.received_at;
    const auto d = now - t;
    // Also catches a missing time, and a time ahead of this computer's clock, where d is negative.
    if (t < 1 || d < 60)
        return TRANS ("Just now");
    // Integer division rounds down: 90 s gives 1 min and 3599 s gives 59 min.
    if (d <= 3599)
        return TRANS ("%n% min").replace ("%n%", juce::String (d / 60));
    if (d <= 86399)
        return TRANS ("%n% h").replace ("%n%", juce::String (d / 3600));
    // Means 24 to 48 hours ago, not the previous calendar day. The day count below therefore
    // starts at 2 (172800 / 86400).
    if (d < 172800)
        return TRANS ("Yesterday");
    return TRANS ("%n% days").replace ("%n%", juce::String (d / 86400));
}

NotificationPanel::Row NotificationPanel::layoutRow (const NotificationCenter::Item& item, int top) const
{
    Row row;
    row.item = item;
    row.top = top;
    // Text starts at x 55. The title is 223 px wide and ends at 278, which leaves the right side
    // of its line to the age text or the cross; the body is 315 px wide and stops 14 px before the
    // card's edge.
    row.titleLines = linesFor (item.title, titleFont(), width - 161, 20);
    row.bodyLines = linesFor (item.body, bodyFont(), width - 69, 50);

    // libraryAvailable is read at layout time, so a change of it shows in the rows after the next
    // refresh().
    const bool hasCta = item.cta_action.isNotEmpty() && item.cta_label.isNotEmpty()
                     && ! (item.cta_action == "open_library" && ! centre.libraryAvailable);
    // f is the offset of the text's bottom from the row's top: 12 px of padding, 18 per title
    // line, and 17 per body line plus a 3 px gap. One title line and two body lines give 12 + 18 +
    // 37 = 67. paintCard repeats these numbers when it places the text.
    const int f = row.titleLines * 18 + (row.bodyLines > 0 ? row.bodyLines * 17 + 3 : 0) + 12;
    const int actionY = top + f + 6;
    if (hasCta)
    {
        // "start_update" is painted as a filled button with centred text and gets 22 px of extra
        // width; other actions are plain text.
        const int w = ceilWidth (actionFont(), item.cta_label) + (item.cta_action == "start_update" ? 22 : 2);
        row.ctaBounds = { 55, actionY, w, 26 };
        if (item.link_label.isNotEmpty())
            row.linkBounds = { 55 + w + 10, actionY, ceilWidth (actionFont(), item.link_label) + 2, 26 };
    }
    else if (item.link_label.isNotEmpty())
    {
        // Without a call to action the link takes its place at the left. Bounds left empty mean
        // "not there" to both painting and hit testing.
        row.linkBounds = { 55, actionY, ceilWidth (actionFont(), item.link_label) + 2, 26 };
    }
    row.dismissBounds = { width - 32, top + 12, 18, 18 };
    // The 32 px hold the 6 px gap and the 26 px action line, and 12 px of padding follow. With f
    // at 67 a row is 79 px high without actions and 111 with them.
    row.height = f + 12 + (hasCta || ! row.linkBounds.isEmpty() ? 32 : 0);
    return row;
}

void NotificationPanel::refresh()
{
    // showAll is also passed as includeDismissed, so the full list brings back dismissed items
    // that the short list leaves out.
    auto items = centre.visibleItems (currentTab, showAll);
    // The centre returns pinned items first and then the newest, so cutting the tail drops the
    // oldest unpinned ones first.
    if (! showAll && items.size() > 6)
        items.resize (6);
    rows.clear();
    int top = 0;
    for (const auto& item : items)
    {
        rows.push_back (layoutRow (item, top));
        top += rows.back().height;
    }
    relayout();
    updateBar();
    repaint();
    // Comes last because it needs the final viewHeight and the clamped scrollOffset. Marking leads
    // to another refresh(), which ends there because the rows are no longer new.
    markVisibleSeen();
}

void NotificationPanel::updateBar()
{
    const int content = contentHeight();
    // The list may have become shorter since the last scroll. With 900 of content and a view of
    // 480 the offset can be at most 420; when everything fits it is 0.
    scrollOffset = juce::jlimit (0, juce::jmax (0, content - viewHeight), scrollOffset);
    // 89 is cardY + listTop + 2, and with 4 px taken off the height the bar keeps 2 px clear at
    // both ends of the view.
    scrollBar.setBounds (getWidth() - 24, 89, 8, viewHeight < 5 ? 0 : viewHeight - 4);
    // The limits are set before the current range because the bar fits that range into them.
    // Neither call notifies, so syncing the bar does not come back through scrollBarMoved().
    scrollBar.setRangeLimits (0.0, (double) content, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollOffset, (double) viewHeight, juce::dontSendNotification);
    scrollBar.setVisible (viewHeight < content);
}

void NotificationPanel::scrollBarMoved (juce::ScrollBar*, double start)
{
    const int offset = juce::roundToInt (start);
    if (offset == scrollOffset)
        return;
    scrollOffset = offset;
    // Another row may now lie under the pointer, so the hover is cleared until the next mouse move
    // finds it again.
    hoverRow = -1;
    hoverTarget = 0;
    markVisibleSeen();
    repaint();
}

void NotificationPanel::markVisibleSeen()
{
    juce::StringArray ids;
    for (const auto& row : rows)
    {
        if (row.item.state != stateNew)
            continue;
        // The overlap of the row with the view, in list coordinates; it is zero or negative for a
        // row outside it.
        const int visible = juce::jmin (scrollOffset + viewHeight, row.top + row.height) - juce::jmax (scrollOffset, row.top);
        // A row counts as seen when more than half of it shows, or more than 39 px if it is tall.
        // A 42 px row needs 22 px and a 111 px row needs 40, which even the 48 px minimum view can
        // show.
        if (visible > juce::jmin (row.height / 2, 39))
            ids.add (row.item.id);
    }
    if (! ids.isEmpty())
        centre.markSeen (ids);
}

//==============================================================================
void NotificationPanel::paintCard (juce::Graphics& g, juce::Rectangle<int> c)
{
    const auto& p = lookAndFeel.getPalette();
    // Unix seconds, the unit of the item times that timeText() subtracts from it.
    const auto now = juce::Time::currentTimeMillis() / 1000;
    const auto pinTint = popoverAccent (p);

    g.setColour (p.textPrimary);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (TRANS ("Notifications"), c.getX() + 14, c.getY() + 10, c.getWidth() - 28, 28, juce::Justification::centredLeft, true);

    // "Mark as read".
    const auto markText = TRANS ("Mark as read");
    const int markWidth = ceilWidth (actionFont(), markText) + 34;
    markReadBounds = { c.getRight() - 14 - markWidth, c.getY() + 11, markWidth, 26 };
    // A translation wider than the 356 px between the margins is centred, so it overhangs both
    // sides equally.
    if (markWidth > c.getWidth() - 28)
        markReadBounds = markReadBounds.withX (c.getX() + 14 + (c.getWidth() - 28 - markWidth) / 2);
    // Counted from the centre rather than from rows, which may have been cut to six.
    const int unread = unreadCount (centre.visibleItems (currentTab, false));
    juce::Colour markColour = unread == 0 ? p.textMuted.withAlpha ((juce::uint8) 0x99) : p.textSecondary;
    if (hoverTarget == 5 && unread > 0)
    {
        g.setColour (p.controlHover);
        g.fillRoundedRectangle (markReadBounds.toFloat(), 6.0f);
        markColour = p.textPrimary;
    }
    StudioIcons::draw (g, StudioIcons::checkDouble,
                       { (float) markReadBounds.getX() + 8.0f, (float) markReadBounds.getCentreY() - 6.5f, 13.0f, 13.0f },
                       markColour, 2.2f);
    g.setColour (markColour);
    g.setFont (actionFont());
    g.drawText (markText, markReadBounds.withTrimmedLeft (26), juce::Justification::centredLeft, true);

    // Tabs.
    const juce::Font tabFont (12.0f, juce::Font::bold);
    g.setFont (tabFont);
    // The number on the first tab covers all items whichever tab is selected, so it is counted
    // separately.
    const int unreadAll = unreadCount (centre.visibleItems (Filter::all, false));
    const juce::String tabNames[3] = { TRANS ("All") + (unreadAll >= 1 ? juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (unreadAll) : juce::String()),
                                       TRANS ("Account"), TRANS ("System") };
    int x = c.getX() + 14, room = c.getWidth() - 28;
    for (int i = 0; i < 3; ++i)
    {
        // Each tab takes at most the room that is left, so the tabs never pass the right margin.
        // Wanted widths of 200, 100 and 120 in 356 px become 200, 100 and 48, with two gaps of 4.
        // A tab left without room gets width 0 and cannot be hit.
        const int w = juce::jmin (ceilWidth (tabFont, tabNames[i]) + 22, room);
        tabBounds[i] = { x, c.getY() + 44, juce::jmax (0, w), 26 };
        room -= w;
        const int gap = juce::jmin (4, juce::jmax (0, room));
        x += w + gap;
        room -= gap;

        const auto r = tabBounds[i].toFloat();
        // The tab order has to match the values of Filter; mouseDown turns the index back into a
        // Filter in the same way.
        const bool selected = (int) currentTab == i;
        if (selected)
        {
            g.setColour (p.hue.sky.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (r, 13.0f);
            g.setColour (p.hue.sky.withAlpha ((juce::uint8) 0x8c));
        }
        else
        {
            if (hoverTarget == 10 + i)
            {
                g.setColour (p.controlHover);
                g.fillRoundedRectangle (r, 13.0f);
            }
            g.setColour (p.comboBorder);
        }
        g.drawRoundedRectangle (r.reduced (0.5f), 13.0f, 1.0f);
        g.setColour (selected ? brighten (p.hue.sky, 0.3f) : p.textPrimary.withAlpha ((juce::uint8) 0xd9));
        g.drawText (tabNames[i], tabBounds[i], juce::Justification::centred, false);
    }

    g.setColour (p.sectionBorder);
    g.fillRect (c.getX(), c.getY() + 79, c.getWidth(), 1);

    // The list.
    const juce::Rectangle<int> viewport (c.getX(), c.getY() + listTop, c.getWidth(), viewHeight);
    {
        juce::Graphics::ScopedSaveState clip (g);
        // Rows at the edges may be partly scrolled out, and without the clip they would paint over
        // the tabs and the footer.
        g.reduceClipRegion (viewport);
        if (rows.empty())
        {
            g.setColour (p.textMuted);
            g.setFont (juce::Font (12.5f));
            g.drawText (TRANS ("No notifications yet"), viewport.withHeight (72), juce::Justification::centred, true);
        }
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto& item = row.item;
            const int x0 = c.getX(), y = viewport.getY() + row.top - scrollOffset;
            const juce::Rectangle<int> rowArea (x0, y, c.getWidth(), row.height);
            if (! rowArea.intersects (viewport))
                continue;
            const bool hovered = hoverRow == (int) i;
            // Items that are read, clicked or dismissed are dimmed; pinned ones keep full strength
            // in any state.
            const float fade = item.state >= stateRead && ! item.pinned ? 0.7f : 1.0f;

            if (item.pinned)
            {
                g.setColour (pinTint.withAlpha ((juce::uint8) 0x0f));
                g.fillRect (rowArea);
            }
            if (hovered)
            {
                g.setColour (p.controlHover.withAlpha ((juce::uint8) 0x80));
                g.fillRect (rowArea);
            }
            if (i + 1 < rows.size())
            {
                g.setColour (p.sectionBorder);
                g.fillRect (x0, rowArea.getBottom() - 1, c.getWidth(), 1);
            }

            const auto [colour, icon] = iconFor (item.icon, p, pinTint);
            g.setColour (colour.withAlpha (0.14f * fade));
            g.fillRoundedRectangle ((float) x0 + 14.0f, (float) y + 12.0f, 30.0f, 30.0f, 8.0f);
            StudioIcons::draw (g, icon, { (float) x0 + 21.0f, (float) y + 19.0f, 16.0f, 16.0f },
                               colour.withMultipliedAlpha (fade), 2.0f);

            // Turns a row rectangle (x in the card, y in the list) into panel coordinates. With
            // the view at y 87 and an offset of 40, list y 100 is drawn at 147.
            const auto moved = [&] (juce::Rectangle<int> r) { return r.translated (x0, viewport.getY() - scrollOffset); };
            // The cross and the age text share the same corner, so a hovered row shows the cross
            // in place of its age and unread dot.
            if (hovered)
            {
                const auto cross = moved (row.dismissBounds);
                if (hoverTarget == 4)
                {
                    g.setColour (p.controlHover);
                    g.fillRoundedRectangle (cross.toFloat(), 5.0f);
                }
                StudioIcons::draw (g, StudioIcons::close, cross.toFloat().withSizeKeepingCentre (11.0f, 11.0f),
                                   hoverTarget == 4 ? p.textPrimary : p.textSecondary, 2.2f);
            }
            else
            {
                const auto when = timeText (item, now);
                const juce::Font timeFont (10.5f);
                const int w = juce::jmin (ceilWidth (timeFont, when) + 2, width - 69);
                const juce::Rectangle<int> box (c.getRight() - 14 - w, y + 12, w, 18);
                g.setColour (p.textMuted);
                g.setFont (timeFont);
                g.drawText (when, box, juce::Justification::centredRight, false);
                if (isUnread (item) && ! item.pinned)
                {
                    g.setColour (p.hue.sky);
                    g.fillEllipse ((float) box.getX() - 6.0f - 7.0f, (float) y + 17.0f, 7.0f, 7.0f);
                }
            }

            g.setColour (p.textPrimary.withMultipliedAlpha (fade));
            g.setFont (titleFont());
            g.drawFittedText (item.title, { x0 + 55, y + 12, width - 161, row.titleLines * 18 },
                              juce::Justification::centredLeft, row.titleLines, 1.0f);
            if (row.bodyLines > 0)
            {
                g.setColour (p.textSecondary.withMultipliedAlpha (fade));
                g.setFont (bodyFont());
                g.drawFittedText (item.body, { x0 + 55, y + row.titleLines * 18 + 15, width - 69, row.bodyLines * 17 },
                                  juce::Justification::topLeft, row.bodyLines, 1.0f);
            }

            g.setFont (actionFont());
            if (! row.ctaBounds.isEmpty())
            {
                const auto cta = moved (row.ctaBounds);
                const bool ctaHovered = hovered && hoverTarget == 2;
                if (item.cta_action == "start_update")
                {
                    g.setColour (ctaHovered ? brighten (pinTint, 0.12f) : pinTint);
                    g.fillRoundedRectangle (cta.toFloat(), 6.0f);
                    g.setColour (p.ink);
                    g.drawText (item.cta_label, cta, juce::Justification::centred, false);
                }
                else
                {
                    g.setColour (brighten (p.hue.sky, ctaHovered ? 0.35f : 0.15f));
                    g.drawText (item.cta_label, cta, juce::Justification::centredLeft, false);
                }
            }
            if (! row.linkBounds.isEmpty())
            {
                juce::Colour linkColour = brighten (p.hue.sky, 0.1f);
                if (item.icon == "update")
                    linkColour = pinTint == p.hue.amber ? brighten (p.hue.amber, 0.1f) : scaled (p.cautionDeep, 2.0f / 3.0f);
                if (hovered && hoverTarget == 3)
                    linkColour = brighten (linkColour, 0.25f);
                g.setColour (linkColour);
                g.drawText (item.link_label, moved (row.linkBounds), juce::Justification::centredLeft, false);
            }
        }
    }

    // The footer.
    footerBounds = { c.getX(), viewport.getBottom(), c.getWidth(), footerHeight };
    g.setColour (p.sectionBorder);
    g.fillRect (footerBounds.getX(), footerBounds.getY(), footerBounds.getWidth(), 1);
    g.setColour (brighten (p.hue.sky, hoverTarget == 6 ? 0.35f : 0.15f));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (showAll ? TRANS ("Show less") : TRANS ("See all"), footerBounds, juce::Justification::centred, false);
}

//==============================================================================
void NotificationPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    int row = -1, target = 0;
    if (pos.x >= cardX && pos.x < getWidth() - cardX && pos.y >= cardY + listTop && pos.y < cardY + listTop + viewHeight)
    {
        // The reverse of the shift used in painting: panel y 127 with an offset of 40 is list y
        // 127 - 7 - 80 + 40 = 80.
        const juce::Point<int> inList (pos.x - cardX, pos.y - cardY - listTop + scrollOffset);
        for (size_t i = 0; i < rows.size(); ++i)
            if (inList.y >= rows[i].top && inList.y < rows[i].top + rows[i].height)
            {
                row = (int) i;
                const auto& r = rows[i];
                target = r.ctaBounds.contains (inList) ? 2
                       : r.linkBounds.contains (inList) ? 3
                       : r.dismissBounds.expanded (3).contains (inList) ? 4 : 1;
                break;
            }
    }
    else if (markReadBounds.contains (pos)) target = 5;
    else if (footerBounds.contains (pos)) target = 6;
    else
        for (int i = 0; i < 3; ++i)
            if (tabBounds[i].contains (pos))
                target = 10 + i;

    setMouseCursor (target != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (row != hoverRow || target != hoverTarget)
    {
        hoverRow = row;
        hoverTarget = target;
        repaint();
    }
}

void NotificationPanel::mouseExit (const juce::MouseEvent&)
{
    hoverRow = -1;
    hoverTarget = 0;
    repaint();
}

void NotificationPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (contentHeight() <= viewHeight)
        return;
    // A mostly sideways gesture gives 0 and does not move the list.
    const float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : 0.0f;
    const double step = wheel.isSmooth ? 260.0 : 160.0;
    // A positive delta scrolls up: 0.25 on a stepped wheel moves 40 px. The bar limits the start
    // to its range, and the synchronous notification updates scrollOffset before the next wheel
    // event reads it.
    scrollBar.setCurrentRangeStart ((double) scrollOffset - delta * step, juce::sendNotificationSync);
}

void NotificationPanel::mouseDown (const juce::MouseEvent& e)
{
    // Finds the target again at the click position, since a scroll or refresh may have changed the
    // rows without a mouse move.
    mouseMove (e);
    switch (hoverTarget)
    {
        case 6:
            showAll = ! showAll;
            scrollOffset = 0;
            refresh();
            return;
        case 5:
            centre.markAllRead (currentTab);
            return;
        case 10: case 11: case 12:
            currentTab = (Filter) (hoverTarget - 10);
            scrollOffset = 0;
            refresh();
            return;
        default:
            break;
    }
    if (hoverTarget < 1 || hoverTarget > 4 || ! juce::isPositiveAndBelow (hoverRow, (int) rows.size()))
        return;

    // Copied because a refresh() replaces the rows, which would leave a reference dangling. After
    // dismiss() below, the code uses local values alone, not members.
    const auto item = rows[(size_t) hoverRow].item;
    const int target = hoverTarget;
    if (target == 2 || target == 3)
    {
        centre.markClicked (item.id);
        auto action = onAction;   // a copy: the handler may close the main window
        dismiss();
        if (action)
            action (item, target == 2 ? item.cta_action : item.link_action);
    }
    else if (target == 4)
    {
        centre.dismiss (item.id);
        // The next row may move up into this place, and it should not look hovered before the
        // mouse moves.
        hoverRow = -1;
    }
    else
    {
        centre.markRead (item.id);
    }
}
