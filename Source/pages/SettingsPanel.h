#pragma once
// The frame of the Settings dialog: a tab strip on the left, a header with a back button
// and breadcrumbs, and the body of the selected tab: a card of painted rows, or a
// component the tab makes. Over the body it can show one titled sub-page (the support
// page, the community library, the audio routing screen), left through the back button,
// the breadcrumbs, the tab strip or Escape.
//
// The owner may cap the panel's height at the room its dialog has: the tab strip and the
// header then stay where they are, and a tab whose rows are taller scrolls them under the
// header (wheel or scroll bar), no further than its last row. The panel never passes the
// wheel on, so the dialog around it does not scroll.
//
// The panel owns no setting. Every tab, row and value comes from the tab source, called
// when the panel is built, after every option click and slider drag and twice a second
// while it is on screen; the user's actions go back through three callbacks. Geometry
// and painting live in SettingsPanelPaint.cpp and are computed afresh at every paint and
// mouse event. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>
#include "ui/Theme.h"

class ModernLookAndFeel;

class SettingsPanel : public juce::Component,
                      public juce::Timer,
                      private juce::ScrollBar::Listener,
                      private juce::ComponentListener
{
public:
    // One theme shown in a swatch grid.
    struct Swatch
    {
        juce::String name;
        StudioThemePalette palette;
    };

    struct Row
    {
        enum Kind : int
        {
            action = 0,      // icon, title and detail, a chevron; a click anywhere acts
            select = 1,      // a 230 px value box that opens a popup
            choice = 2,      // a segmented control of `options`
            swatchGrid = 3,  // theme previews, five to a line
            info = 4,        // a read-only value at the right
            links = 5,       // a grey caption over a line of text links
            slider = 6       // a track with `valueText` after it
        };

        int id = 0;
        Kind kind = action;
        int icon = 0;                 // a StudioIcons::Id
        juce::String title;
        juce::String detail;
        juce::String valueText;       // select: the box ("-" when empty); info: the value; slider: the value text
        juce::StringArray options;    // choice: segments; links: link texts
        std::vector<Swatch> swatches;
        int selected = -1;
        float value = 0.0f, minimum = 0.0f, maximum = 1.0f;
        float step = 0.05f;           // 0 or less: continuous
        int swatchRows = 1;           // swatch grid height in 66 px bands
        bool danger = false;          // icon, hovered chevron and title in the warning red
        bool enabled = true;          // false: drawn at 45 % and deaf to the mouse
        bool external = false;        // action: the external-link icon instead of the chevron
    };

    struct Tab
    {
        juce::String title;
        int icon = 0;                 // a StudioIcons::Id
        std::vector<Row> rows;
        // When set, the tab's body is the component it makes instead of the rows.
        std::function<std::unique_ptr<juce::Component>()> content;
    };

    // What a point of the panel is over.
    struct Hit
    {
        enum class Kind : int { none = 0, tab = 1, row = 2, option = 3, crumb = 4, back = 5, slider = 6 };
        Kind kind = Kind::none;
        int index = -1;    // the tab, row or crumb
        int option = -1;   // the segment, swatch or link of an option hit
        bool operator== (const Hit&) const = default;
    };

    // The tab source must not be empty; the initial tab is limited to the tabs there are.
    SettingsPanel (ModernLookAndFeel& lookAndFeel, std::function<std::vector<Tab>()> tabSource, int initialTab);
    ~SettingsPanel() override;

    std::function<void (int rowId, juce::Rectangle<int> screenArea)> onRowClick;
    std::function<void (int rowId, int option)> onChoice;
    std::function<void (int rowId, float value)> onSlider;

    // The one way the selected tab changes: closes a sub-page and remembers the tab in lastTab.
    void selectTab (int index);
    // Makes the body show the current tab's component (made on the first visit) or its rows.
    void syncTabContent();
    // Opens a sub-page over the current tab; the panel owns it.
    void showPage (const juce::String& title, std::unique_ptr<juce::Component> page);
    void closePage();
    // Asks the tab source again; grows the panel for taller rows (up to the height limit),
    // never shrinks it.
    void rebuild();
    // The tallest the panel may be; 0 (the default) for no limit. A smaller limit than the
    // panel's height shrinks it at once.
    void setMaximumHeight (int height);
    // How far the current tab's rows scroll: 0 when they fit under the header.
    int maxRowScroll() const;
    // Scrolls the current tab's rows, limited to 0 ... maxRowScroll().
    void setRowScroll (int pixels);

    //==============================================================================
    // Geometry (SettingsPanelPaint.cpp), in panel pixels.
    int tabTop (int tab) const;
    int subPageTitleHeight() const;           // S: the height of the sub-page entry's text
    juce::Rectangle<int> crumbBounds (int crumb) const;
    int rowTextWidth (const Row& row) const;
    int selectBoxHeight (const Row& row) const;
    bool isStacked (const Row& row) const;
    int rowHeight (const Row& row) const;
    // The sum of a tab's row heights.
    int rowsHeight (const Tab& tab) const;
    juce::Rectangle<int> rowBounds (int row) const;
    juce::Rectangle<int> topArea (const Row& row, juce::Rectangle<int> bounds) const;
    juce::Rectangle<int> controlBounds (const Row& row, juce::Rectangle<int> bounds) const;
    juce::Rectangle<int> sliderTrack (const Row& row, juce::Rectangle<int> bounds) const;
    juce::Rectangle<int> segmentBounds (const Row& row, juce::Rectangle<int> bounds, int segment) const;
    juce::Rectangle<int> swatchCell (const Row& row, juce::Rectangle<int> bounds, int swatch) const;
    juce::Rectangle<int> footerLinkBounds (const Row& row, juce::Rectangle<int> bounds, int link) const;
    Hit hitAt (juce::Point<int> point) const;

    // The number of lines the text takes wrapped at the width in the font (0 for no text).
    static int textLines (const juce::String& text, const juce::Font& font, int width);

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    // State, read by the owner, tests and the gallery.
    std::vector<Tab> tabs;
    int currentTab = 0;
    Hit hover;
    int dragRow = -1;
    std::unique_ptr<juce::Component> page;
    juce::String pageTitle;
    std::unique_ptr<juce::Component> content;
    int contentTab = -1;
    int rowScroll = 0;   // pixels the current tab's rows are scrolled up

    // The tab the next panel opens on, across panels.
    static int lastTab;

private:
    bool validTab() const { return currentTab >= 0 && currentTab < (int) tabs.size(); }
    int tallestRows() const;
    int wantedHeight() const;
    void updateRowScrollBar();
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    // A page or tab component that grows past its viewport (or shrinks back into it) gets
    // its width fitted again, so the scroll bar never covers it.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    bool fitting = false;
    void moveSlider (int row, int x);
    void fitViewed (juce::Viewport& viewport, juce::Component* component);
    // Painting steps (SettingsPanelPaint.cpp).
    void paintTabs (juce::Graphics&);
    void paintHeader (juce::Graphics&);
    void paintRow (juce::Graphics&, int index, const Row& row, juce::Rectangle<int> bounds);
    void paintControl (juce::Graphics&, int index, const Row& row, juce::Rectangle<int> bounds);
    void paintSwatch (juce::Graphics&, const Swatch& swatch, juce::Rectangle<int> cell, bool selected, bool hovered);
    void paintLinks (juce::Graphics&, int index, const Row& row, juce::Rectangle<int> bounds);

    ModernLookAndFeel& lookAndFeel;
    std::function<std::vector<Tab>()> tabSource;
    juce::Viewport pageViewport, contentViewport;
    juce::ScrollBar rowScrollBar { true };
    int heightLimit = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
