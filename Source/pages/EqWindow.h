#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <memory>
#include "pages/EqPage.h"

class PagesHost;
class ModernLookAndFeel;

// The EQ dialog's content, 860 x 606 px: a strip of three tabs (Voice, Music, Music
// tools) over the page of the current tab: the voice or music band page, or the music
// tools page. Only one page exists at a time; switching tabs builds the new page and
// then drops the old one.
class EqWindow : public juce::Component
{
public:
    enum Tab : int { voice = 0, music = 1, tools = 2 };

    EqWindow (std::unique_ptr<PagesHost> host, ModernLookAndFeel& lookAndFeel, Tab first);
    ~EqWindow() override;

    // A hand edit of the voice EQ, reported only while the Voice tab is shown.
    std::function<void()> onVoiceEqEdited;
    // Every showTab once a page exists, also for the tab already shown.
    std::function<void (Tab)> onTabChanged;

    // Builds and shows the page of a tab (the page of the tab already shown is kept).
    void showTab (Tab tab);

    Tab getCurrentTab() const noexcept { return currentTab; }
    // The band page shown, or null on the Music tools tab.
    EqPage* getPage() const noexcept { return dynamic_cast<EqPage*> (content.get()); }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Rectangle<int> getTabBounds (Tab tab) const { return tabBounds[(size_t) tab]; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int tabAt (juce::Point<int> position) const;

    std::unique_ptr<PagesHost> host;
    ModernLookAndFeel& lookAndFeel;
    Tab currentTab = voice;
    std::unique_ptr<juce::Component> content;
    std::array<juce::Rectangle<int>, 3> tabBounds;
    int hoverTab = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqWindow)
};
