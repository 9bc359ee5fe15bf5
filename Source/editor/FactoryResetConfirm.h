#pragma once
// The question asked before a factory reset, shown in the app dialog: a warning block,
// what goes back to default and what is kept, and the buttons "Cancel" and "Restore and
// restart". Painted, without child components; it sets its own height from its width.
// Confirming only reports: the caller raises the reset request and asks the program to
// quit. Escape and the like are the dialog's. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class ModernLookAndFeel;

class FactoryResetConfirm : public juce::Component
{
public:
    explicit FactoryResetConfirm (ModernLookAndFeel& lookAndFeel);
    ~FactoryResetConfirm() override;

    std::function<void()> onConfirm, onCancel;
    juce::StringArray backToDefault, kept;

    // Where everything goes at a content size.
    struct Layout
    {
        juce::Rectangle<int> warning, left, right, cancel, restore;
        int textHeight = 0;
    };
    Layout layoutFor (int width, int height) const;
    // The height at which nothing is cut: warning, gap, columns, gap and the buttons.
    int naturalHeight (int width) const;
    // The height of one list laid out in a column of the width.
    int listHeight (const juce::StringArray& items, int columnWidth) const;

    enum Hover { none = 0, cancelHovered = 1, restoreHovered = 2 };
    int hovered = none;
    Layout layout;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::TextLayout warningText (int width) const;
    juce::TextLayout itemLayout (const juce::String& item, int width) const;
    void drawList (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title, const juce::StringArray& items,
                   int icon, juce::Colour colour) const;

    ModernLookAndFeel& lookAndFeel;
    juce::TextLayout warning;
};
