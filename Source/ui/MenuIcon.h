#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/StudioIcons.h"

namespace StudioIcons
{
// The image of a popup-menu item that shows a line icon. It paints nothing itself: the
// look and feel's menu drawing recognises it and strokes the icon in the row's style,
// in `colour` (alpha 0 = a colour of the palette). `isInfo` marks an information row,
// drawn at full strength although it cannot be chosen.
class MenuIcon : public juce::Drawable
{
public:
    MenuIcon (Id iconToShow, juce::Colour iconColour, bool informationRow);
    ~MenuIcon() override;

    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Path getOutlineAsPath() const override;
    bool hitTest (int x, int y) override;
    juce::Rectangle<float> getDrawableBounds() const override;   // the 24-unit grid
    void paint (juce::Graphics&) override;

    Id icon;
    juce::Colour colour;
    bool isInfo;
};
} // namespace StudioIcons
