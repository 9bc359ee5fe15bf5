#pragma once
// The searchable preset list that drops down under a preset box, and the small star
// that stars the active preset. The picker knows nothing about presets: callers hand it
// entries, texts and callbacks. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <vector>

#include "ui/HeaderPopover.h"
#include "ui/TextField.h"

struct StudioThemePalette;

class PresetPicker : public HeaderPopover, private juce::ScrollBar::Listener
{
public:
    // The groups in display order. Favourites lists every starred entry again.
    enum Group : int
    {
        favourites = 0,
        studio = 1,
        folk = 2,
        online = 3,
        user = 4
    };

    struct Entry
    {
        int id = 0;                   // what onPick receives
        int group = studio;           // 1..4
        juce::String name;
        juce::String detail;          // second line; may be empty
        juce::String favouriteKey;    // what onToggleFavourite receives
        bool favourite = false;
    };

    struct Config
    {
        juce::String searchHint;            // empty: "Search presets"
        juce::String favouritesEmptyText;   // empty: "Click a star to keep a preset here"
        juce::String noMatchText;           // "%1" is the search text; empty: the default
        std::array<juce::String, 5> groupTitles;   // empty: the group's default title
        bool showSaveFooter = true;
        bool userGroupEditable = true;      // rename and delete on group 4, "Nothing saved yet"
        bool onlineGroupIcon = true;
    };

    struct Row
    {
        int kind = 0;                 // 0 header, 1 preset, 2 message
        int group = 0;
        int entryIndex = -1;
        int top = 0;
        int height = 0;
        int nameHeight = 0, detailHeight = 0;
    };

    // What lies under the mouse or was chosen by the keys.
    enum Part : int
    {
        nothing = 0,
        body = 1,
        star = 2,
        renameButton = 3,
        deleteButton = 4,
        footer = 5
    };

    explicit PresetPicker (ModernLookAndFeel& lookAndFeel);
    ~PresetPicker() override;

    std::function<void (int)> onPick;
    std::function<void (const juce::String&)> onToggleFavourite;
    std::function<void (const juce::String&)> onRename;
    std::function<void (const juce::String&)> onDelete;
    std::function<void()> onSaveCurrent;

    // Takes the texts and switches; call before setEntries.
    void setConfig (Config config);
    // Replaces the entries and the current id and rebuilds the list; may be called while
    // the picker is open (the scroll position is kept).
    void setEntries (std::vector<Entry> entries, int currentId);

    juce::String emptyText (Group group) const;
    // Lower case, Vietnamese vowels without their marks, "đ" as "d".
    static juce::String foldForSearch (const juce::String& text);

    void refresh();
    void moveHot (int delta);
    void pickRow (int rowIndex);

    int cardWidth() const override;
    int cardHeight (int availableHeight) const override;
    void paintCard (juce::Graphics&, juce::Rectangle<int> card) override;
    void shown() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // State, for tests and the gallery.
    const std::vector<Row>& getRows() const noexcept { return rows; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    int getHotRow() const noexcept { return hotRow; }
    int getHotPart() const noexcept { return hotPart; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getViewHeight() const noexcept { return viewHeight; }
    int contentHeight() const;
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    // The star colour for a popup background: amber on dark, the deep caution on light.
    static juce::Colour starColour (const StudioThemePalette& palette);

    // The search text; its paste reads the clipboard safely (TextField).
    class SearchField : public TextField
    {
    public:
        ~SearchField() override;
        std::function<bool (const juce::KeyPress&)> keyHook;
        bool keyPressed (const juce::KeyPress&) override;
    };

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void scrollRowIntoView (int rowIndex);
    void track (juce::Point<int> position);
    bool handleKey (const juce::KeyPress&);
    int layoutWidthFor (const Row& row) const;
    juce::Rectangle<int> rowBounds (const Row& row) const;
    juce::String groupTitle (int group) const;

    Config config;
    std::vector<Entry> entries;
    std::vector<Row> rows;
    int currentId = 0;
    int hotRow = -1;
    int hotPart = nothing;
    int scrollOffset = 0;
    mutable int viewHeight = 80;
    SearchField searchField;
    juce::String filteredFrom;   // the search text the rows were last built from
    juce::ScrollBar scrollBar { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPicker)
};

// The favourite toggle in front of a preset box: a star, filled while isOn.
class PresetStarButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    PresetStarButton() = default;
    explicit PresetStarButton (ModernLookAndFeel& lookAndFeel) : laf (&lookAndFeel) {}

    void setOn (bool on);
    bool isOn = false;
    std::function<void()> onClick;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    ModernLookAndFeel* laf = nullptr;   // none: the look and feel the button finds
};

// The star icon in `area`: filled and stroked in `colour` when filled, else stroked.
void drawPresetStar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled, float strokeWidth);
