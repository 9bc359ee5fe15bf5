#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/StudioIcons.h"
#include <functional>

class ModernLookAndFeel;

// The question asked before something consequential happens: an icon in a tinted circle,
// a bold title, a message with bold runs, optional bullet points, and a cancel and a
// confirm button. It goes into the app dialog or an overlay dialog; the host gives it its
// width and it sets its own height. It never closes its host: the caller's two callbacks
// close the host and act. Message thread only.
class ConfirmDialog : public juce::Component
{
public:
    struct Spec
    {
        int kind = 0;                                   // 0 normal, 1 danger (red, Return does not confirm, no focus ring)
        StudioIcons::Id icon = StudioIcons::circleInfo; // in the circle
        juce::String title;
        juce::String message;                           // runs between pairs of "**" are bold; empty = none
        juce::StringArray points;                       // one bullet line each
        juce::String confirmText;
        StudioIcons::Id confirmIcon = StudioIcons::check;
        juce::String cancelText;                        // empty = "Cancel" in the interface language
    };

    // Either callback may be empty. The width is the host's to set (460 until then).
    ConfirmDialog (ModernLookAndFeel& lookAndFeel, Spec spec, std::function<void()> onConfirm,
                   std::function<void()> onCancel);
    ~ConfirmDialog() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Title, message and points laid out for a text column `width` px wide.
    juce::TextLayout text (int width) const;

    // Bold 13.5 px in the application's typeface: both buttons' labels.
    static juce::Font buttonFont();

    void paintButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool primary,
                      bool hovered);

private:
    enum Hover { none = 0, cancel = 1, confirm = 2 };

    bool isDanger() const noexcept { return spec.kind == 1; }
    juce::Colour accent() const;
    Hover hoverAt (juce::Point<int> position) const;
    static void run (const std::function<void()>& callback);

    ModernLookAndFeel& laf;
    Spec spec;
    std::function<void()> onConfirm, onCancel;
    juce::Rectangle<int> cancelButton, confirmButton, iconCircle, textArea;
    Hover hover = none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmDialog)
};
