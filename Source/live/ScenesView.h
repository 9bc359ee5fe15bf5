#pragma once
// The Scenes screen of the Livestream page: the scene library column (its state bar,
// the group chips, the tile grid and a note) beside the preview column (the live
// picture, the card that names the active scene's background, a note). Picking a tile
// changes the background of the active scene and nothing else.
#include "live/kit/Kit.h"
#include "ui/FilePicker.h"
#include "ui/StudioToast.h"
#include <functional>
#include <memory>
#include <vector>

namespace zvcam { enum class Orientation : int32_t; }

namespace zvlive
{
class LiveContext;
class LivePreview;

// The active scene's orientation (portrait while there is no active scene): the one the
// library's downloads and the screen's tiles are for.
zvcam::Orientation orientationOf (const LiveContext& live);

class ScenesView : public juce::Component, public juce::ChangeListener
{
public:
    class LibraryBar;
    class Info;
    class Grid;
    struct Parts;

    explicit ScenesView (LiveContext& context);
    ~ScenesView() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Rebuilds the chips and tiles from the library and My videos, then the bar, the count
    // and the layout.
    void refresh();

    LiveContext& live;
    std::unique_ptr<Parts> parts;
};

// The library's state in one line with its two buttons: the action ("Download basic
// pack" or "Stop") and the catalogue check.
class ScenesView::LibraryBar : public kit::Row, private juce::Timer
{
public:
    // What the bar shows of the library, read at once.
    struct Library
    {
        bool basicRunning = false;       // the basic pack's job runs
        float basicProgress = -1.0f;
        int catalogState = 0;            // CameraLibrary's idle .. failed
        juce::int64 version = -1;        // negative: no catalogue
        juce::String catalogError, basicError;
        bool basic = false;              // the basic pack is here for the active orientation
        int items = 0;
        juce::Time lastChecked;
        juce::int64 bytesToDownload = 0;
        bool server = true;              // this copy has an address for the maker's server

        static Library of (const LiveContext& context);
    };

    // The bar's texts and buttons for a state.
    struct Look
    {
        juce::String status;
        bool error = false;
        int action = 0;                  // 0 none, 1 "Download basic pack", 2 "Stop"
        juce::String check;              // the check button's text
        bool checkEnabled = true;
        bool checkShown = true;          // false: there is nothing to check against
    };
    static Look lookFor (const Library& library);

    explicit LibraryBar (LiveContext& context);
    ~LibraryBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int heightFor (int width) const override;
    // Shows the library's state now.
    void update();
    // Shows the look: texts, buttons, and the column's layout when the height changed.
    void apply (const Look& look);

    LiveContext& live;
    kit::Btn actionButton, checkButton;
    juce::String statusText;
    bool statusError = false;
    juce::Rectangle<int> textArea;

private:
    void timerCallback() override;
    void actionClicked();
};

// The card under the preview: the active scene's background and its download state.
class ScenesView::Info : public kit::Row
{
public:
    struct Lines
    {
        juce::String title, value, status;
        juce::Colour statusColour;
    };

    explicit Info (LiveContext& context);
    ~Info() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;
    Lines lines() const;

    LiveContext& live;
};

// The tiles: the add tile of My videos, the user's own files and the library scenes.
class ScenesView::Grid : public kit::Row, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    struct Tile
    {
        bool add = false;
        juce::String id, name;
        bool mine = false;
    };

    explicit Grid (LiveContext& context);
    ~Grid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Opens the chooser of My videos; its answer goes to chosen.
    void pickFile();
    // The chooser's answer: the first existing file joins My videos; nothing else does.
    void chosen (const juce::Array<juce::File>& results);
    // The popup menu's answer for a My videos tile: 1 removes its path from My videos.
    void menuChosen (const Tile& tile, int result);

    // Columns, tile width and height at a width.
    struct Metrics
    {
        int columns, tileWidth, tileHeight;
    };
    static Metrics metricsFor (int width);
    juce::Rectangle<int> tileRect (int index, int width) const;
    int tileAt (juce::Point<int> point) const;

    static bool accepted (const juce::String& path);
    // The chooser's patterns, lower and upper case (GTK filters are case-sensitive).
    static juce::String chooserPatterns();

    std::function<void()> onChange;
    // The notice of a changed scene; StudioToast over the context's toast host by default.
    std::function<void (StudioToast::Type, const juce::String& title, const juce::String& body)> toast;
    juce::String filter { "all" };
    std::vector<Tile> tiles;
    std::unique_ptr<FilePicker> chooser;
    LiveContext& live;
    int hover = -1;
    bool dragOver = false;

private:
    void timerCallback() override;
    void click (const Tile& tile, const juce::MouseEvent& e);
    void paintAddTile (juce::Graphics&, juce::Rectangle<int> r, bool hovered) const;
    void paintTile (juce::Graphics&, const Tile& tile, juce::Rectangle<int> r, bool hovered) const;
};

struct ScenesView::Parts
{
    Parts (ModernLookAndFeel& lookAndFeel);

    kit::Column libraryColumn, previewColumn;
    LibraryBar* bar = nullptr;
    kit::Chips* chips = nullptr;
    Grid* grid = nullptr;
    kit::Note* libraryNote = nullptr;   // how the online library downloads: shown with a server only
    LivePreview* preview = nullptr;
    Info* info = nullptr;
    std::vector<juce::String> chipIds;
};
}
