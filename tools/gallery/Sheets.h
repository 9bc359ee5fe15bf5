#pragma once
// What the gallery's sheet files share: the entry point of each group of sheets and the
// small painting and file helpers they all use.
#include "ui/Theme.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace gallery
{
void renderControlSheets (const juce::File& outputFolder);
void renderOverlaySheets (const juce::File& outputFolder);
void renderDialogSheets (const juce::File& outputFolder);
void renderScoreSheets (const juce::File& outputFolder);
void renderMainWindowSheets (const juce::File& outputFolder);
void renderPresetSheets (const juce::File& outputFolder);

// The sheets' texts are written in UTF-8 source.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Writes the image as a PNG file; false when it cannot.
bool writePng (const juce::Image& image, const juce::File& file);

// A page card of the main window as the sheets show it behind their subjects: the
// palette's card gradient and border, and its title in the top left corner.
void paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, const juce::String& title);
}
