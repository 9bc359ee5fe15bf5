/*
 * Carries an icon, its colour and the information flag as a Drawable, with an empty paint and a
 * fixed 24 by 24 size.
 */
#include "ui/MenuIcon.h"

namespace StudioIcons
{
MenuIcon::MenuIcon (Id iconToShow, juce::Colour iconColour, bool informationRow)
    : icon (iconToShow), colour (iconColour), isInfo (informationRow)
{
}

MenuIcon::~MenuIcon() = default;

std::unique_ptr<juce::Drawable> MenuIcon::createCopy() const
{
    // A copy needs all three values, or its menu row would look different.
    return std::make_unique<MenuIcon> (icon, colour, isInfo);
}

juce::Path MenuIcon::getOutlineAsPath() const { return getPath (icon); }
bool MenuIcon::hitTest (int, int) { return false; }
juce::Rectangle<float> MenuIcon::getDrawableBounds() const { return { 0.0f, 0.0f, 24.0f, 24.0f }; }
void MenuIcon::paint (juce::Graphics&) {}
} // namespace StudioIcons
