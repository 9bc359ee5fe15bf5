#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Takes a picture the program rendered (a score card, for instance) out of the program:
// as a PNG file in the user's pictures folder, onto the clipboard, or to the desktop.
// Message thread only.
namespace imageshare
{
// Writes the image as a PNG file into "Zorva Studio" in the user's pictures folder
// (created when missing). The name defaults to "zorva.png"; it is cleaned into a plain
// file name, always gets the extension ".png", and gets a number when it is taken
// ("zorva2.png"; "take1_2.png" after a digit). Returns the file, or an empty File when
// nothing was written.
juce::File save (const juce::Image& image, const juce::String& name);

// Puts the image on the clipboard as "image/png". False for a null image (the clipboard
// is left alone) and when the clipboard could not be taken.
bool copyToClipboard (const juce::Image& image);

// Offers a saved file to the user. This desktop has no sharing picker, so the file is
// shown in the file manager; the component and area (where a picker would point) are
// not needed for that.
void share (const juce::File& file, juce::Component& component, juce::Rectangle<int> area);
}
