#pragma once
// What the gallery's sheet files share: the entry point of each group of sheets and the
// small painting and file helpers they all use.
#include "ui/Theme.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class ModernLookAndFeel;

namespace gallery
{
void renderControlSheets (const juce::File& outputFolder);
void renderOverlaySheets (const juce::File& outputFolder);
void renderDialogSheets (const juce::File& outputFolder);
void renderScoreSheets (const juce::File& outputFolder);
void renderMainWindowSheets (const juce::File& outputFolder);
void renderDeviceToastSheets (const juce::File& outputFolder);
void renderMicSetupSheets (const juce::File& outputFolder);
void renderPresetSheets (const juce::File& outputFolder);
void renderRoutingSheets (const juce::File& outputFolder);

// The sheets' texts are written in UTF-8 source.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Paints one sheet per theme, the light one then the dark one, with the program's
// Vietnamese texts and the theme's palette in force, and writes each to
// "<prefix><theme key>.png" in the folder.
void renderThemedSheets (const juce::File& outputFolder, const juce::String& prefix,
                         const std::function<juce::Image (ModernLookAndFeel&, const theme::Preset&)>& paintSheet);

// Writes the image as a PNG file; false when it cannot.
bool writePng (const juce::Image& image, const juce::File& file);

// A page card of the main window as the sheets show it behind their subjects: the
// palette's card gradient and border, and its title in the top left corner.
void paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, const juce::String& title);
}
