#pragma once
#include "ui/HeaderPopover.h"
#include "updates/NotificationCenter.h"
#include <functional>
#include <vector>

// The bell list: a card under the main window's bell with the notifications of the
// centre in three tabs (All, Account, System). A row shows the icon, title, body, its
// age or "Pinned", an unread dot and the item's call to action or link; clicking a row
// marks it read, its cross dismisses it, "Mark as read" marks the tab read, the footer
// switches between the first six items and all of them. Rows that stay in view are
// marked seen. The action of a call to action is run by the main window (onAction).
class NotificationPanel : public HeaderPopover,
                          private juce::ChangeListener,
                          private juce::ScrollBar::Listener
{
public:
    NotificationPanel (ModernLookAndFeel& lookAndFeel, NotificationCenter& centre);
    ~NotificationPanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

    int cardWidth() const override;
    int cardHeight (int availableHeight) const override;
    void paintCard (juce::Graphics&, juce::Rectangle<int> card) override;
    void shown() override;

    std::function<void (const NotificationCenter::Item& item, const juce::String& action)> onAction;

    struct Row
    {
        NotificationCenter::Item item;
        int top = 0, height = 0;                 // in list content coordinates
        juce::Rectangle<int> ctaBounds, linkBounds, dismissBounds;   // x in the card, y in the list
        int titleLines = 0, bodyLines = 0;
    };

    // Rebuilds the rows from the centre, lays the card out and marks what is seen.
    void refresh();

    NotificationCenter::Filter currentTab = NotificationCenter::Filter::all;
    bool showAll = false;
    std::vector<Row> rows;
    mutable int viewHeight = 0;
    int scrollOffset = 0;
    juce::ScrollBar scrollBar { true };
    juce::Rectangle<int> markReadBounds, footerBounds;
    juce::Rectangle<int> tabBounds[3];
    int hoverRow = -1;
    int hoverTarget = 0;   // 0 none, 1 row, 2 call to action, 3 link, 4 cross, 5 Mark as read, 6 footer, 10-12 tabs

    // The age text of an item: "Pinned", "Just now", "<n> min", "<n> h", "Yesterday", "<n> days".
    static juce::String timeText (const NotificationCenter::Item& item, juce::int64 now);
    // The content height of the list: 72 without rows, else the last row's bottom.
    int contentHeight() const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void updateBar();
    void markVisibleSeen();
    Row layoutRow (const NotificationCenter::Item& item, int top) const;

    NotificationCenter& centre;
};
