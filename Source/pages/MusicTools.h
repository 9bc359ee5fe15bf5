#pragma once
// The Music tools tab: four cards that switch and set the tools that shape only the
// backing music (auto music balance, song leveller, original-vocal reducer, small
// speakers and width), each with its live status; and the chip on the music EQ page
// that counts the tools switched on and opens the tab.
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <memory>
#include "ui/HelpFooter.h"

class PagesHost;
class ModernLookAndFeel;

class MusicToolsPanel : public juce::Component
{
public:
    MusicToolsPanel (PagesHost& host, ModernLookAndFeel& lookAndFeel);
    ~MusicToolsPanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // How many of the four tools are switched on (0..4); the music EQ does not count.
    static int countOn (PagesHost& host);
    int headerHeight (int card, int width) const;
    int cardHeight (int card, int columnWidth) const;
    // The status line of a card, as painted.
    juce::String statusText (int card) const;

    struct Card
    {
        juce::Rectangle<int> bounds, switchBounds, statusRow;
        int explanationTop = 0, explanationHeight = 0;
        int controlTop = 0, controlLeft = 0, controlWidth = 0;
    };
    const Card& getCard (int index) const { return cards[(size_t) juce::jlimit (0, 3, index)]; }
    juce::Rectangle<int> getSegmentBounds (int k) const { return segmentBounds[(size_t) juce::jlimit (0, 2, k)]; }
    juce::Rectangle<int> getHelpLinkBounds() const noexcept { return helpLinkBounds; }
    juce::Slider& getSlider (int index) { return *sliders[(size_t) juce::jlimit (0, 3, index)]; }
    // Opens a guide; the guide launcher unless replaced (tests).
    std::function<void (const char* slug)> openGuide;

private:
    float value (const char* id) const;
    void setParameter (const char* id, float newValue);

    PagesHost& host;
    ModernLookAndFeel& lookAndFeel;
    std::array<Card, 4> cards;
    juce::Slider roomSlider, takeSlider, bassSlider, widthSlider;
    std::array<juce::Slider*, 4> sliders { &roomSlider, &takeSlider, &bassSlider, &widthSlider };
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 4> attachments;
    std::array<juce::Rectangle<int>, 3> segmentBounds;
    juce::Rectangle<int> helpLinkBounds;
    int hoverSegment = -1;
    bool hoverHelpLink = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MusicToolsPanel)
};

class MusicToolsPage : public juce::Component, private juce::Timer
{
public:
    MusicToolsPage (PagesHost& host, ModernLookAndFeel& lookAndFeel);
    ~MusicToolsPage() override;
    void resized() override;
    void timerCallback() override;

    MusicToolsPanel& getPanel() noexcept { return panel; }
    HelpFooter& getFooter() noexcept { return footer; }
    void tick() { timerCallback(); }

private:
    MusicToolsPanel panel;
    HelpFooter footer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MusicToolsPage)
};

class ToolsChip : public juce::Component, private juce::Timer
{
public:
    ToolsChip (PagesHost& host, ModernLookAndFeel& lookAndFeel);
    ~ToolsChip() override;

    std::function<void()> onClick;
    juce::String text() const;
    int getCount() const noexcept { return count; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    PagesHost& host;
    ModernLookAndFeel& lookAndFeel;
    int count = 0;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolsChip)
};
