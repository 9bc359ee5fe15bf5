#pragma once
// The property rows that the Livestream studio's settings panels are made of: a group
// with an optional divider, a heading, a labelled slider with its value text, a labelled
// switch with a hint, a segmented control and a fixed-height holder for other widgets.
// Every heightFor depends only on the width and the row's texts, so a stack can ask for
// any width before laying out. Owners write the model's values into `slider` and
// `toggle` without notification, so a change that comes from the model never calls
// onChange. Message thread only.
#include "live/kit/Kit.h"

namespace zvlive::kit
{
// A group of rows: the owner adds a Heading first, then the rows, into `stack` (gap 8).
// With dividerAbove a line is drawn above the rows in a 14 px band.
class Section : public Row
{
public:
    Section (ModernLookAndFeel& lookAndFeel, bool dividerAbove);
    ~Section() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int heightFor (int width) const override;

    Stack stack;
    ModernLookAndFeel& laf;
    bool dividerAbove;
};

// A small muted title, wrapped, with an optional icon before it and an optional short
// text at the right of its first line. It takes no clicks.
class Heading : public Row
{
public:
    Heading (ModernLookAndFeel& lookAndFeel, const juce::String& title);
    Heading (ModernLookAndFeel& lookAndFeel, const juce::String& title, StudioIcons::Id icon);
    ~Heading() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // The width left for the title in a row of the width: at least 20.
    int textW (int width) const;

    juce::String right;
    ModernLookAndFeel& laf;
    juce::String title;
    StudioIcons::Id icon = StudioIcons::check;
    bool hasIcon = false;
};

// A label, a horizontal slider and the value as text in a 46 px column at the right.
class SliderRow : public Row
{
public:
    // How the value reads: "12 px", "+3 px", "50 %", "1.50x", "+25", "0.35", "+120 ms".
    enum class Fmt : int { Px = 0, SignedPx, Percent, Times, SignedHundredths, Decimal2, SignedMs };

    SliderRow (ModernLookAndFeel& lookAndFeel, const juce::String& label, double min, double max, double step,
               Fmt fmt, int labelW);
    ~SliderRow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;   // the slider fades with the row
    int heightFor (int width) const override;

    // The value's text. Whole numbers are rounded half to even; the sign test uses the
    // unrounded value, so 0.3 reads "+0 px".
    juce::String format (double value) const;

    std::function<void (float)> onChange;   // every slider change
    std::function<void()> onRelease;        // the end of a drag
    juce::Slider slider;
    ModernLookAndFeel& laf;
    juce::String label;
    Fmt fmt;
    int labelW;

private:
    int labelColumn (int width) const;
};

// The on/off switch of a ToggleRow: a rounded track with a round knob.
class Switch : public juce::ToggleButton
{
public:
    explicit Switch (ModernLookAndFeel& lookAndFeel);
    ~Switch() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    ModernLookAndFeel& laf;
};

// A bold label with a switch at the right and an optional hint (with "**" bold markup) under it.
class ToggleRow : public Row
{
public:
    ToggleRow (ModernLookAndFeel& lookAndFeel, const juce::String& label, const juce::String& hint);
    ~ToggleRow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int heightFor (int width) const override;

    // The height of the wrapped label in a row of the width: at least 17.
    int nameH (int width) const;

    std::function<void (bool)> onChange;   // the new state, after each click on the switch
    Switch toggle;
    ModernLookAndFeel& laf;
    juce::String label, hint;
};

// A row of choices in a well; the items share the width in proportion to their natural
// widths. Disabled items are drawn at 45 % and cannot be picked.
class Seg : public juce::Component, public PaintedControls
{
public:
    struct Item
    {
        juce::String text;
        StudioIcons::Id icon = StudioIcons::check;
        bool hasIcon = false;
        bool enabled = true;
    };

    explicit Seg (ModernLookAndFeel& lookAndFeel);
    ~Seg() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    int itemWidth (int index) const;
    std::vector<juce::Rectangle<int>> itemRects() const;
    std::vector<juce::Rectangle<int>> paintedControlAreas() const override { return itemRects(); }

    // Whether every item keeps its natural width side by side in a well of the width.
    bool fitsSideBySide (int width) const;
    // The well's height at a width: rowHeight, or with stackWhenNarrow and items too
    // wide to share the width, one item under another, each as high as a row's item.
    int heightFor (int width, int rowHeight) const;

    std::function<void (int)> onChange;   // a newly selected index
    ModernLookAndFeel& laf;
    bool compact = false;
    bool stackWhenNarrow = false;
    std::vector<Item> items;
    int selected = 0;
    int hovered = -1;

private:
    int itemAt (juce::Point<int> position) const;
    juce::Font itemFont() const;
};

// A row of a fixed height whose children (owned, destroyed with it) are placed by `layout`.
class Fixed : public Row
{
public:
    explicit Fixed (int rowHeight = 0);
    ~Fixed() override;

    void resized() override;
    int heightFor (int width) const override;

    // Shows the component, adds it as the last child and keeps it.
    template <typename ComponentType>
    ComponentType* own (std::unique_ptr<ComponentType> component)
    {
        auto* raw = component.get();
        addAndMakeVisible (*raw);
        owned.push_back (std::move (component));
        return raw;
    }

    std::function<void (juce::Rectangle<int>)> layout;
    int height;
    std::function<int (int width)> heightOf;   // replaces the fixed height where set
    std::vector<std::unique_ptr<juce::Component>> owned;
};
} // namespace zvlive::kit
