#pragma once
// What every sheet file of the gallery uses: scratch settings, the desktop's windows, a
// menu's picture, the captioned and themed sheets, PNG files and the page card. Sheet
// files include this header; it knows nothing of them.
#include "ui/Theme.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class ModernLookAndFeel;

namespace gallery
{
// While it lives, the settings and data the sheets are painted with are in a scratch
// folder (the developer's own are neither read nor changed). With a language, that
// language is in force and the audio set-up is done.
struct ScratchSettings
{
    explicit ScratchSettings (const char* language = nullptr);
    ~ScratchSettings();
    juce::File root;
    bool translated = false;
    std::vector<std::pair<const char*, std::optional<juce::String>>> saved;
};

// The windows on the desktop now, and those of them that are visible.
std::set<juce::Component*> desktopWindows();
std::set<juce::Component*> visibleWindows();

// Opens a menu or dropdown through `show`, waits `waitMs`, takes a picture of the window
// that appeared and closes it again; nothing when no window appeared. Without a
// compositing window manager JUCE makes menu windows opaque, with white corners; the
// picture shows them as a compositing desktop does.
struct MenuShot
{
    juce::Image image;
    juce::Point<int> position;   // on the screen
};
std::optional<MenuShot> photographMenu (const std::function<void()>& show, int waitMs = 200);

// Gives the window the input focus (menus close at once unless a window of the program has it).
void takeInputFocus (juce::Component& window);

// The sheets' texts are written in UTF-8 source.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Paints one sheet per theme, the light one then the dark one, with the program's
// Vietnamese texts and the theme's palette in force, and writes each to
// "<prefix><theme key>.png" in the folder.
void renderThemedSheets (const juce::File& outputFolder, const juce::String& prefix,
                         const std::function<juce::Image (ModernLookAndFeel&, const theme::Preset&)>& paintSheet);

// Writes the image as a PNG file; false when it cannot.
bool writePng (const juce::Image& image, const juce::File& file);

// The pictures one under another, each under "<heading>, <caption>", on the sheet
// background of the palette's light or dark side; and the same written to a file, whose
// name is printed.
juce::Image captionedSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const StudioThemePalette& palette,
                            const juce::String& heading);
void writeCaptionedSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const StudioThemePalette& palette,
                          const juce::String& heading, const juce::File& file);

// A page card of the main window as the sheets show it behind their subjects: the
// palette's card gradient and border, and its title in the top left corner.
void paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, const juce::String& title);
}
