#pragma once
// A one-line footer: an optional short hint on the left and links to help-guide pages
// on the right. A click on a link opens the guide through the safe launcher. Colours
// come from the look and feel's palette at every paint.
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class ModernLookAndFeel;

class HelpFooter : public juce::Component
{
public:
    struct Link
    {
        const char* title = nullptr;   // English, translated when drawn
        const char* slug = nullptr;    // the guide page
    };

    explicit HelpFooter (ModernLookAndFeel& lookAndFeel);
    ~HelpFooter() override = default;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The width the links need side by side (each title in bold 11.5 plus 33).
    int preferredLinksWidth() const;

    ModernLookAndFeel& lookAndFeel;
    const char* note = nullptr;       // English, translated when drawn; null or empty: none
    std::vector<Link> links;
    bool topRule = false;
    int rowOffset = 0;
    std::vector<juce::Rectangle<int>> linkBounds;   // rebuilt by every paint
    int hoveredLink = -1;

    // Opens a guide; the guide launcher unless replaced (tests).
    std::function<void (const char* slug)> openGuide;
};
