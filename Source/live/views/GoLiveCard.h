#pragma once
// A titled, rounded card of the Go live screen: an icon and a bold title at the top, an
// optional widget at the top right (a button the owner keeps), and a stack of rows under
// them. The card is as high as its title and visible rows ask.
#include "live/kit/Kit.h"

namespace zvlive::kit
{
class Card : public Row
{
public:
    Card (ModernLookAndFeel& lookAndFeel, StudioIcons::Id icon, const juce::String& title);
    ~Card() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int heightFor (int width) const override;

    // The title's height at the card's width: at least 26.
    int titleH (int width) const;

    Stack body;
    juce::Component* header = nullptr;   // not owned; the owner adds it as a child of the card
    ModernLookAndFeel& laf;
    StudioIcons::Id icon;
    juce::String title;
    int headerWidth = 0;

private:
    int titleWidth (int width) const;
};
}
