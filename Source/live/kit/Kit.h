#pragma once
// The Livestream studio's widget kit: the base row with its height-for-width rule, the
// vertical list `Stack`, the titled scrolling card `Column`, the button `Btn`, the chip
// row `Chips`, the paragraph `Note`, and the drawing helpers the screens share. The
// property rows (sliders, switches, segmented controls) are in PropertyRows.h.
//
// Every widget keeps the look and feel it was given and reads its palette each time it
// paints, so a theme change shows at the next repaint. Every text width is measured in
// the font it is drawn in. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/PaintedControls.h"
#include "ui/StudioIcons.h"
#include <functional>
#include <memory>
#include <vector>

class ModernLookAndFeel;
struct StudioThemePalette;
namespace zvcam { struct EngineStats; }

namespace zvlive::kit
{
// The application's typeface at a height, bold or plain.
juce::Font font (float size, bool bold);

// The width of the text in the font, up to the next whole pixel.
int textWidth (const juce::Font& font, const juce::String& text);

// The colour with its alpha multiplied by the factor, rounded and at most 255.
juce::Colour faded (juce::Colour colour, float factor);

// 1 when the component and all its parents are enabled, else 0.45: disabled widgets draw
// every colour at 45 % of its alpha.
float alphaFactor (const juce::Component& component);

// The text as styled, word-wrapped text: cut at every "**", the pieces alternate plain
// and bold (plain first), so "a **b** c" has a bold "b" and a lone "**" makes the rest
// bold. The markers themselves are not shown.
juce::AttributedString rich (const juce::String& text, juce::Colour colour, float size);

// The height of `rich (text, any colour, size)` wrapped at the width, up to a whole pixel.
int richHeight (const juce::String& text, float size, float width);

// The index of the first rectangle that contains the point, or -1.
int indexAt (const std::vector<juce::Rectangle<int>>& rects, juce::Point<int> point);

// Hover bookkeeping of the rows of items: when `index` differs from `hovered`, it takes
// it, the cursor becomes the pointing hand over an item that can be picked and the
// normal one elsewhere, and the row repaints. -1 means no item.
void hoverTo (juce::Component& row, int& hovered, int index, bool pickable);

// Where drawHud puts its badges: in a row along the top of the area, 8 px in from its
// edges, each as wide as its line. The row ends before the first badge that would pass
// the area's right edge (a narrow preview shows fewer badges, never one hanging out of it),
// and an area too low for a badge shows none.
std::vector<juce::Rectangle<float>> hudBadges (juce::Rectangle<float> area, const juce::StringArray& lines, bool live);

// The engine's measured figures for a preview's badges: "30 fps", then "GPU 4.2 ms" once a
// composed frame was timed. Nothing before the engine's first measured second, so a
// preview never shows a "0 fps" that was not measured.
juce::StringArray figureBadges (const zvcam::EngineStats& stats);

// The lines as a row of small dark badges along the top of the area (hudBadges), the first
// with a red dot when live. Nothing for no lines; nothing wraps or clips them.
void drawHud (juce::Graphics& g, const StudioThemePalette& palette, juce::Rectangle<float> area,
              const juce::StringArray& lines, bool live);

// The base of every row a Stack holds. Its height is decided by heightFor alone.
class Row : public juce::Component
{
public:
    ~Row() override = default;
    virtual int heightFor (int width) const = 0;
};

// Rows one under another at the stack's width, each as high as its heightFor says, with
// `gap` pixels between visible rows; hidden rows take no room and no gap.
class Stack : public juce::Component
{
public:
    ~Stack() override;
    void resized() override;

    // Shows the row, adds it as the last child and keeps it. Lays nothing out: the owner
    // calls resized of the column or stack after adding rows.
    template <typename RowType>
    RowType& add (std::unique_ptr<RowType> row)
    {
        auto& added = *row;
        addAndMakeVisible (added);
        rows.push_back (std::move (row));
        return added;
    }

    // The height of the visible rows at a width, gaps included; 0 without any.
    int heightAt (int width) const;

    // Takes the bounds and lays the rows out, also when the size stays the same (rows
    // added since the last layout).
    void layOutIn (juce::Rectangle<int> bounds);

    int gap = 10;
    std::vector<std::unique_ptr<Row>> rows;
};

// A titled card whose rows scroll vertically. The owner sets note, headerWidget (which it
// adds as a child and keeps alive), headerWidgetWidth, framed, pad and the stack's gap
// right after construction, then adds rows.
class Column : public juce::Component
{
public:
    // The title is shown as given (the caller translates it).
    Column (ModernLookAndFeel& lookAndFeel, const juce::String& title, StudioIcons::Id icon);
    ~Column() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // 0 without a title; else at least 38, more when the title wraps.
    int headerHeight() const;

    Stack stack;
    juce::String title;
    juce::String note;
    juce::Component* headerWidget = nullptr;
    int headerWidgetWidth = 0;
    bool framed = true;
    int pad = 12;
    ModernLookAndFeel& laf;
    StudioIcons::Id icon;
    juce::Viewport viewport;
    juce::Component content;

private:
    int titleWidth() const;
    juce::TextLayout titleLayout (juce::Colour colour) const;
};

// A rounded push or toggle button with an icon and an optional text. Kinds: 0 raised,
// 1 accent, 2 flat. Text, tooltip, clicks and toggle state are those of juce::Button.
class Btn : public juce::Button
{
public:
    Btn (ModernLookAndFeel& lookAndFeel, const juce::String& text, StudioIcons::Id icon, int kind);
    ~Btn() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // 28 for an icon alone; else the text's width plus room for the icon and margins.
    int preferredWidth() const;

    // Whether the text can be read in a button of the size: on one line, or wrapped at
    // its spaces into lines that fit the width and together the height. A button
    // narrower than its preferred width paints the wrapped lines.
    bool textFits (int width, int height) const;

    ModernLookAndFeel& laf;
    StudioIcons::Id icon;
    int kind;

private:
    // The text wrapped at the room a button of the width leaves beside the icon.
    juce::TextLayout wrapped (int width, juce::Colour colour) const;
};

// A wrapping row of pill-shaped chips. The owner fills `items`, sets `onPick` and keeps
// `selected` (the chips never change it themselves). A disabled chip is drawn at 45 %,
// shows its tooltip and is never picked.
class Chips : public Row, public juce::TooltipClient, public PaintedControls
{
public:
    struct Item
    {
        Item (juce::String text, bool canPick = true, juce::String tip = {})
            : label (std::move (text)), enabled (canPick), tooltip (std::move (tip)) {}

        juce::String label;    // already translated
        bool enabled = true;
        juce::String tooltip;  // already translated; empty for none
    };

    explicit Chips (ModernLookAndFeel& lookAndFeel);
    ~Chips() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;
    juce::String getTooltip() override;

    // The chips' rectangles at the width: 26 high, 6 apart, lines 30 apart; a chip wider
    // than the row is cut to it.
    std::vector<juce::Rectangle<int>> rects (int width) const;
    std::vector<juce::Rectangle<int>> paintedControlAreas() const override { return rects (getWidth()); }

    std::function<void (int)> onPick;
    ModernLookAndFeel& laf;
    std::vector<Item> items;
    int selected = -1;
    int hovered = -1;

private:
    int chipAt (juce::Point<int> position) const;
};

// A paragraph of text with "**" bold markup, plain or in a tinted box. It takes no clicks.
class Note : public Row
{
public:
    Note (ModernLookAndFeel& lookAndFeel, const juce::String& text);
    ~Note() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    ModernLookAndFeel& laf;
    juce::String text;
    float size = 11.5f;
    juce::Colour textColour;   // transparent: the theme's colour
    juce::Colour accent;       // transparent: accentBlue
    bool boxed = false;
};
} // namespace zvlive::kit
