#pragma once
// A chat item in which the assistant proposes or reports a change: a title, an optional
// badge, the changed values as "before  →  after" lines, small notes, a status line and
// up to five buttons (Apply, Listen A/B, Undo, Save preset, one free action). The card
// only shows its state and reports clicks; the controller decides what a click does.
// Also the text helpers the chat panel and the cards share ("**" toggles bold).
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <vector>

class ModernLookAndFeel;

namespace assistant::ui
{
// The program's typeface at a size, plain or bold, and a text's width on one line in
// it, rounded up (the panel, the cards and the settings page measure with these).
juce::Font plainFont (float height);
juce::Font boldFont (float height);
int widthOf (const juce::Font& font, const juce::String& text);

// The text cut at every "**": pieces alternate between the font and its bold form, all
// in the colour, word-wrapped with line spacing 2, in the justification.
juce::AttributedString styled (const juce::String& text, juce::Font font, juce::Colour colour, juce::Justification just);
// The width (rounded up) of the text on one line, as it is drawn.
int textWidth (const juce::String& text, juce::Font font);
// The height (rounded up) the text needs at the width (at least 10 px).
int textHeight (const juce::String& text, juce::Font font, float width);
void drawWrapped (juce::Graphics& g, const juce::String& text, juce::Font font, juce::Colour colour,
                  juce::Rectangle<float> area, juce::Justification just);
// "to" alone when "from" is empty, else "from  →  to".
juce::String changeText (const juce::String& from, const juce::String& to);
// The default monospaced face through fontconfig (one that has the bullet U+2022).
juce::Font monoFont (float height);

struct CardModel
{
    enum Kind : int
    {
        sound = 0,
        appearance = 1,
        information = 3
    };

    struct Line
    {
        juce::String label, from, to;
        bool clamped = false;   // the value was kept smaller than asked
    };

    int kind = sound;
    juce::String title;
    juce::String badge;
    bool badgeWarn = false;
    std::vector<Line> lines;
    juce::StringArray notes;
    juce::String actionLabel;
    bool canApply = false, applied = false, canListen = false, canUndo = false, canSave = false;
};

class PatchCard : public juce::Component
{
public:
    enum Button : int
    {
        applyButton = 0,
        listenButton = 1,
        undoButton = 2,
        saveButton = 3,
        actionButton = 4
    };

    PatchCard (CardModel model, ModernLookAndFeel& lookAndFeel);
    ~PatchCard() override;

    std::function<void()> onApply, onListen, onUndo, onSave, onAction;

    int heightForWidth (int width) const;
    juce::String buttonLabel (int index) const;
    bool buttonShown (int index) const;
    juce::Rectangle<int> buttonArea (int index) const { return buttons[(size_t) juce::jlimit (0, 4, index)]; }
    const CardModel& getModel() const noexcept { return model; }
    int hoveredButton() const noexcept { return hovered; }

    // Set by the owner, which then lays the card out again (applied, undone) or repaints
    // it (hearingBefore, listenAvailable).
    bool applied = false;
    bool undone = false;
    bool hearingBefore = false;
    bool listenAvailable = true;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int buttonAt (juce::Point<int> point) const;
    int buttonRows (int width) const;
    int buttonTextWidth (int index) const;
    bool statusShown() const { return applied || undone; }

    ModernLookAndFeel& lookAndFeel;
    CardModel model;
    std::array<juce::Rectangle<int>, 5> buttons;
    int hovered = -1;

    JUCE_DECLARE_NON_COPYABLE (PatchCard)
};
}
