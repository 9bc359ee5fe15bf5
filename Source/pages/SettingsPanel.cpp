// The Settings dialog's frame: its state, the tab body and sub-page, the refresh, and what
// the mouse and the keys do. Geometry, hit testing and painting: SettingsPanelPaint.cpp.
#include "pages/SettingsPanel.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>

// Written by selectTab() alone in this class; the constructor takes its first tab as an argument
// and leaves this value as it is.
int SettingsPanel::lastTab = 0;

namespace
{
// With no tabs the upper limit is 0 and not -1, so the result is 0, an index that validTab() still
// rejects. Index 7 with 5 tabs gives 4.
int limitTab (int index, int count)
{
    return juce::jlimit (0, juce::jmax (count - 1, 0), index);
}

void setUpViewport (juce::Viewport& viewport)
{
    // Only the vertical bar can appear: fitViewed() keeps the component as wide as the viewport,
    // so there is nothing to scroll sideways.
    viewport.setScrollBarsShown (true, false, false, false);
    // fitViewed() reserves 12 px for this bar, so a thicker bar needs a larger reserve there.
    viewport.setScrollBarThickness (8);
}
}

SettingsPanel::SettingsPanel (ModernLookAndFeel& laf, std::function<std::vector<Tab>()> source, int initialTab)
    : lookAndFeel (laf), tabSource (std::move (source))
{
    setUpViewport (pageViewport);
    setUpViewport (contentViewport);
    // Added hidden: showPage() and syncTabContent() decide when each viewport shows.
    addChildComponent (pageViewport);
    addChildComponent (contentViewport);
    rowScrollBar.setAutoHide (true);
    rowScrollBar.addListener (this);
    addChildComponent (rowScrollBar);
    setWantsKeyboardFocus (true);

    tabs = tabSource();   // an empty source throws std::bad_function_call: the owner must give one
    // The tabs must be loaded before this and before setSize(), because both the limit and the
    // wanted height are worked out from them.
    currentTab = limitTab (initialTab, (int) tabs.size());
    // The panel still has no width when wantedHeight() measures the rows here, so the texts are
    // measured at the fixed base of 652 px, which is what a width of 920 gives.
    setSize (920, wantedHeight());
    startTimerHz (2);
    // Comes after setSize(), so that the viewports already have their bounds when the component is
    // fitted to them.
    syncTabContent();
}

SettingsPanel::~SettingsPanel()
{
    stopTimer();
    rowScrollBar.removeListener (this);
    // The viewports only show the components; the panel deletes them itself.
    pageViewport.setViewedComponent (nullptr, false);
    // Detached before the resets below, so that neither viewport is left pointing at a deleted
    // component.
    contentViewport.setViewedComponent (nullptr, false);
    for (auto* c : { content.get(), page.get() })
        if (c != nullptr)
            c->removeComponentListener (this);
    content.reset();
    page.reset();
}

int SettingsPanel::tallestRows() const
{
    int tallest = 0;
    // Counts the rows of every tab, not just the current one, so switching tabs does not change
    // the panel's height.
    for (const auto& tab : tabs)
        tallest = juce::jmax (tallest, rowsHeight (tab));
    return tallest;
}

// The height for the tallest tab's rows, within the owner's limit.
int SettingsPanel::wantedHeight() const
{
    // 48 px are the 46 px header plus the card's border pixel above and below the rows: rows of
    // 600 px want 648, and 510 is the floor for short tabs.
    const int natural = juce::jmax (510, tallestRows() + 48, 66);
    // The limit wins over the floor too: a limit of 400 gives 400.
    return heightLimit > 0 ? juce::jmin (natural, heightLimit) : natural;
}

void SettingsPanel::setMaximumHeight (int height)
{
    // A negative height counts as 0, which means no limit.
    heightLimit = juce::jmax (0, height);
    // A raised or lifted limit lets the panel grow back: at height 510 with rows wanting 700, a
    // limit of 600 gives 600. Either setSize() runs resized(), which limits the scroll position
    // again.
    if (heightLimit > 0 && getHeight() > heightLimit)
        setSize (getWidth(), heightLimit);
    else if (getHeight() < wantedHeight())
        setSize (getWidth(), wantedHeight());
}

int SettingsPanel::maxRowScroll() const
{
    // Rows are not on show under a sub-page or in a tab with its own component, so there is
    // nothing to scroll.
    if (page != nullptr || ! validTab() || tabs[(size_t) currentTab].content != nullptr)
        return 0;
    // The card starts one pixel above the first row and ends one below the last; a
    // scrolled tab shows 12 px of room under it.
    const int overflow = 48 + rowsHeight (tabs[(size_t) currentTab]) - getHeight();
    // Rows of 700 px in a panel of 600 overflow by 148 px and scroll by up to 160; the last row
    // then ends at 587 and the card at 588, 12 px above the edge.
    return overflow > 0 ? overflow + 12 : 0;
}

void SettingsPanel::setRowScroll (int pixels)
{
    const int limited = juce::jlimit (0, maxRowScroll(), pixels);
    if (limited != rowScroll)
    {
        rowScroll = limited;
        repaint();
    }
    // Runs even when the position is unchanged, so a bar dragged past a limit is set back in line.
    updateRowScrollBar();
}

void SettingsPanel::updateRowScrollBar()
{
    const int most = maxRowScroll();
    // Limited here as well because the rows or the panel may have changed height since the
    // position was set. An open sub-page makes the limit 0 and so returns the rows to the top.
    rowScroll = juce::jlimit (0, most, rowScroll);
    const int visible = juce::jmax (1, getHeight() - 46);
    rowScrollBar.setBounds (getWidth() - 9, 47, 8, juce::jmax (0, getHeight() - 50));
    // The range is the visible height plus the scroll distance, so the thumb can start no later
    // than the limit: 554 px visible and 160 to scroll give 0 to 714, with a last start of 160.
    rowScrollBar.setRangeLimits (0.0, (double) (visible + most), juce::dontSendNotification);
    // No notification, or setting the thumb from code would call scrollBarMoved() in turn.
    rowScrollBar.setCurrentRange ((double) rowScroll, (double) visible, juce::dontSendNotification);
    rowScrollBar.setSingleStepSize (40.0);
    rowScrollBar.setVisible (most > 0);
}

void SettingsPanel::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    const int limited = juce::jlimit (0, maxRowScroll(), juce::roundToInt (newRangeStart));
    if (limited != rowScroll)
    {
        rowScroll = limited;
        // The rows moved while the mouse was on the bar, so the remembered hit no longer describes
        // what lies there.
        hover = {};
        repaint();
    }
}

void SettingsPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Consumed in every case: the dialog around the panel must not scroll the tab strip
    // away. The viewports of a sub-page or a tab's component scroll on their own and pass
    // on only what they cannot use.
    const int most = maxRowScroll();
    if (most == 0)
        return;
    // The larger of the two movements counts; a sideways one is negated so that it goes through
    // the same subtraction below.
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    // A delta of 0.25 moves the rows 40 px, the same as one step of the scroll bar. A positive
    // delta lowers the position, towards the first row.
    const int step = juce::roundToInt (delta * (wheel.isReversed ? -160.0f : 160.0f));
    if (step == 0)
        return;
    setRowScroll (rowScroll - step);
    // The rows slid under a mouse that may not have moved, so the hit is worked out again without
    // waiting for a mouseMove().
    const auto now = hitAt (e.getEventRelativeTo (this).getPosition());
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void SettingsPanel::selectTab (int index)
{
    // Closed while currentTab is still the old tab; the later steps need page to be null to show
    // the new tab's body.
    closePage();
    currentTab = lastTab = limitTab (index, (int) tabs.size());
    hover = {};
    rowScroll = 0;
    updateRowScrollBar();
    // Must follow the change of currentTab: comparing it with contentTab is what drops the old
    // tab's component.
    syncTabContent();
    repaint();
}

void SettingsPanel::syncTabContent()
{
    if (page != nullptr)
    {
        // Hidden but kept, so the tab's component is still there, with its state, when the
        // sub-page closes.
        contentViewport.setVisible (false);
        return;
    }
    if (! validTab() || tabs[(size_t) currentTab].content == nullptr)
    {
        // The component of a tab left behind goes: a visit back makes a fresh one.
        contentViewport.setVisible (false);
        if (content != nullptr && contentTab != currentTab)
        {
            contentViewport.setViewedComponent (nullptr, false);
            content->removeComponentListener (this);
            content.reset();
            contentTab = -1;
        }
        return;
    }
    if (content != nullptr && contentTab == currentTab)
    {
        contentViewport.setVisible (true);
        return;
    }
    // The viewport lets go first, because the assignment below deletes the component it shows.
    contentViewport.setViewedComponent (nullptr, false);
    if (content != nullptr)
        content->removeComponentListener (this);
    content = tabs[(size_t) currentTab].content();
    // Set even when the tab makes nothing; content is then null, so the next call asks the tab
    // again.
    contentTab = currentTab;
    if (content != nullptr)
    {
        contentViewport.setViewedComponent (content.get(), false);
        content->addComponentListener (this);
    }
    // Gives the new component its width before it is shown.
    resized();
    contentViewport.setViewPosition (0, 0);
    contentViewport.setVisible (content != nullptr);
}

void SettingsPanel::showPage (const juce::String& title, std::unique_ptr<juce::Component> newPage)
{
    // Detached before the move assignment below deletes the previous page.
    pageViewport.setViewedComponent (nullptr, false);
    if (page != nullptr)
        page->removeComponentListener (this);
    page = std::move (newPage);
    pageTitle = title;
    hover = {};
    if (page != nullptr)
    {
        page->addComponentListener (this);
        pageViewport.setViewedComponent (page.get(), false);
        pageViewport.setVisible (true);
        // Fits the page to the viewport; with page already set it also puts the rows back to the
        // top.
        resized();
        pageViewport.setViewPosition (0, 0);
        contentViewport.setVisible (false);
        rowScrollBar.setVisible (false);
        // Focus on the panel lets Escape reach keyPressed(); it can only be taken while the panel
        // is on screen.
        if (isShowing())
            grabKeyboardFocus();
    }
    else
    {
        pageViewport.setVisible (false);
    }
    repaint();
}

void SettingsPanel::closePage()
{
    // Makes the call harmless without a page, which selectTab() relies on.
    if (page == nullptr)
        return;
    pageViewport.setViewedComponent (nullptr, false);
    pageViewport.setVisible (false);
    page->removeComponentListener (this);
    // Must be null before the two updates below, since both treat a page that is set as covering
    // the tab.
    page.reset();
    pageTitle.clear();
    hover = {};
    updateRowScrollBar();
    syncTabContent();
    repaint();
    // The deleted page may have held the keyboard focus, so the panel takes it back.
    if (isShowing())
        grabKeyboardFocus();
}

void SettingsPanel::rebuild()
{
    // Replaces every row: references into the old tabs are dead after this, so callers copy what
    // they still need.
    tabs = tabSource();
    // The source may return fewer tabs than before. A tab's component is not remade here, so the
    // regular refresh leaves it in place.
    currentTab = limitTab (currentTab, (int) tabs.size());
    const int wanted = wantedHeight();
    if (wanted > getHeight())
        setSize (getWidth(), wanted);
    updateRowScrollBar();
    repaint();
}

void SettingsPanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Setting the width in fitViewed() lands here again; the flag stops that from recursing.
    if (! wasResized || fitting)
        return;
    if (&component == page.get())
        fitViewed (pageViewport, page.get());
    else if (&component == content.get())
        fitViewed (contentViewport, content.get());
}

void SettingsPanel::fitViewed (juce::Viewport& viewport, juce::Component* component)
{
    if (component == nullptr)
        return;
    const juce::ScopedValueSetter<bool> busy (fitting, true);
    // Room for the 8 px scroll bar and 4 px beside it when the component scrolls.
    const int width = viewport.getWidth() - (component->getHeight() > viewport.getHeight() ? 12 : 0);
    // Only the width is imposed, the height stays the component's own. In a viewport 732 px wide a
    // component that scrolls gets 720.
    component->setSize (juce::jmax (width, 0), component->getHeight());
}

void SettingsPanel::resized()
{
    const juce::Rectangle<int> body (188, 46, juce::jmax (getWidth() - 188, 0), juce::jmax (getHeight() - 46, 0));
    pageViewport.setBounds (body);
    contentViewport.setBounds (body);
    fitViewed (contentViewport, content.get());
    fitViewed (pageViewport, page.get());
    updateRowScrollBar();
}

void SettingsPanel::timerCallback()
{
    // Off screen, the source is not called and no text is measured.
    if (isShowing())
        rebuild();
}

//==============================================================================
// Mouse and keys

void SettingsPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());
    setMouseCursor (hit.kind != Hit::Kind::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (hit != hover)
    {
        hover = hit;
        repaint();
    }
}

void SettingsPanel::mouseExit (const juce::MouseEvent&)
{
    if (hover.kind != Hit::Kind::none)
    {
        hover = {};
        repaint();
    }
}

void SettingsPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());
    if (hit.kind == Hit::Kind::slider && page == nullptr)
    {
        // The row is remembered by index, so the drag goes on when the mouse leaves the slider;
        // moveSlider() checks the index again because the timer may replace the rows meanwhile.
        dragRow = hit.index;
        moveSlider (dragRow, e.getPosition().x);
    }
}

void SettingsPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragRow >= 0)
        moveSlider (dragRow, e.getPosition().x);
}

void SettingsPanel::mouseUp (const juce::MouseEvent& e)
{
    if (dragRow >= 0)
    {
        // Cleared before the rebuild, which brings the value text for the final value. Returning
        // here keeps the release from counting as a click.
        dragRow = -1;
        rebuild();
        return;
    }
    // Except for sliders, everything acts on release, and a press that turned into a drag does
    // nothing.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    const auto hit = hitAt (e.getPosition());
    if (hit.kind == Hit::Kind::tab)
    {
        if (! juce::isPositiveAndBelow (hit.index, (int) tabs.size()))
            return;
        // Clicking the tab that is already selected leads back from its sub-page.
        if (hit.index != currentTab)
            selectTab (hit.index);
        else if (page != nullptr)
            closePage();
        return;
    }
    // hitAt() reports these only while a sub-page is open, and both breadcrumbs it reports lead
    // back to the tab.
    if (hit.kind == Hit::Kind::crumb || hit.kind == Hit::Kind::back)
    {
        closePage();
        return;
    }
    if (page != nullptr || ! validTab())
        return;
    const auto& rows = tabs[(size_t) currentTab].rows;
    // Also ends a click on nothing, whose index is -1.
    if (! juce::isPositiveAndBelow (hit.index, (int) rows.size()))
        return;

    // A callback may rebuild the tabs: everything below reads this copy.
    const Row row = rows[(size_t) hit.index];
    // Taken before the callbacks, while the row is still where it was clicked.
    const auto bounds = rowBounds (hit.index);
    if (hit.kind == Hit::Kind::row)
    {
        if (onRowClick == nullptr)
            return;
        // The screen area to open something against: the value box of a select row, otherwise the
        // row less its margins.
        const auto area = row.kind == Row::select
                              ? controlBounds (row, bounds)
                              : juce::Rectangle<int> (bounds.getX() + 16, bounds.getY() + 6, juce::jmax (bounds.getWidth() - 32, 0),
                                                      juce::jmax (bounds.getHeight() - 12, 0));
        onRowClick (row.id, localAreaToGlobal (area));
    }
    else if (hit.kind == Hit::Kind::option)
    {
        // Choosing the selected segment again is not reported. A links row that keeps selected at
        // -1 reports each click.
        if (hit.option != row.selected && onChoice != nullptr)
            onChoice (row.id, hit.option);
        rebuild();
    }
}

void SettingsPanel::moveSlider (int rowIndex, int x)
{
    if (! validTab())
        return;
    auto& rows = tabs[(size_t) currentTab].rows;
    if (! juce::isPositiveAndBelow (rowIndex, (int) rows.size()))
        return;
    auto& row = rows[(size_t) rowIndex];
    const auto track = sliderTrack (row, rowBounds (rowIndex));
    // The position is limited to 0 ... 1, so dragging past an end holds that end; a track without
    // width divides by 1.
    const float t = juce::jlimit (0.0f, 1.0f, (float) (x - track.getX()) / (float) juce::jmax (track.getWidth(), 1));
    float v = row.minimum + (row.maximum - row.minimum) * t;
    // Steps count from the minimum: with a range of 0 to 1 and a step of 0.05, t = 0.33 is 6.6
    // steps, rounded to 7, so 0.35.
    if (row.step > 0.0f)
        v = std::round ((v - row.minimum) / row.step) * row.step + row.minimum;   // halves away from zero
    // Rounding can pass the maximum when the step does not divide the range: 0 to 1 in steps of
    // 0.6 rounds the end to 1.2, cut back to 1.
    v = juce::jmax (row.minimum, juce::jmin (v, row.maximum));
    // Moves within one step stay silent, so the callback runs once per new value and not per
    // pixel.
    if (std::abs (v - row.value) < 0.0001f)
        return;
    row.value = v;   // the knob follows at once; the value text at the next rebuild
    // Read before the callback, which may rebuild the tabs and so end the life of row.
    const int id = row.id;
    if (onSlider != nullptr)
        onSlider (id, v);
    repaint();
}

bool SettingsPanel::keyPressed (const juce::KeyPress& key)
{
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        if (plain && page != nullptr)
        {
            closePage();
            return true;
        }
        // Left unhandled without a sub-page, so whatever holds the panel can use Escape itself.
        return false;
    }
    // With a sub-page open the arrow keys are not used to change tabs.
    if (page != nullptr || ! plain)
        return false;
    if (code == juce::KeyPress::upKey)
    {
        // Stops at the first tab without wrapping; the key still counts as used there.
        const int target = juce::jmax (currentTab, 1) - 1;
        if (target != currentTab)
            selectTab (target);
        return true;
    }
    if (code == juce::KeyPress::downKey)
    {
        const int target = juce::jmin (currentTab + 1, (int) tabs.size() - 1);
        // With no tabs the target is -1 and nothing is selected; on the last tab the selection
        // stays put.
        if (target >= 0 && currentTab != (int) tabs.size() - 1)
            selectTab (target);
        return true;
    }
    return false;
}
