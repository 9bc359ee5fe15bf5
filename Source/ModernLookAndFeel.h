#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/Theme.h"

// The application's one look and feel. It holds the palette of the current theme,
// maps it onto JUCE's standard colour ids, draws the standard controls and popup
// menus in the application's style and renders every default-font text in the
// embedded Be Vietnam Pro typeface. Windows paint their own parts with getPalette().
// Message thread only.
//
// The member functions are defined by topic in separate files:
//   ModernLookAndFeel.cpp          palette, typefaces, installing, text functions
//   ModernLookAndFeelControls.cpp  scroll bars, buttons, tick boxes, text editors,
//                                  combo boxes, sliders, tooltips, resizers
//   ModernLookAndFeelMenus.cpp     popup menus
class ModernLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Starts with the dark base palette; the owner follows with the current theme's.
    ModernLookAndFeel();
    ~ModernLookAndFeel() override;

    //==============================================================================
    // Palette

    // Makes the palette current and rebuilds every colour id the look and feel answers.
    // Callers then send a look-and-feel change to their components and repaint.
    void setPalette (const StudioThemePalette& newPalette);
    const StudioThemePalette& getPalette() const noexcept { return palette; }

    //==============================================================================
    // Typefaces: a font without an explicit family is Be Vietnam Pro, Medium for plain
    // and italic text, SemiBold for bold; any other family is left to the system.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    //==============================================================================
    // Installing. The instances currently installed by main windows; the desktop's
    // default look and feel is always the last one, or none.
    static juce::Array<ModernLookAndFeel*> liveInstances;

    // Adds the instance to liveInstances (once), makes it the desktop's default and
    // clears JUCE's typeface cache so that fonts made earlier pick up the embedded typefaces.
    static void install (ModernLookAndFeel& instance);
    // Removes the instance and makes the last remaining one the default, or none.
    static void uninstall (ModernLookAndFeel& instance);

    //==============================================================================
    // Text functions

    // Upper case for headers and labels in Vietnamese and English: a-z, the Latin-1
    // small letters (not ÿ) and the Vietnamese letters; every other character is kept.
    static juce::String toUpperUnicode (const juce::String& text);

    // Splits "Title [Description]" at its last "[". True when both parts are non-empty;
    // the out-parameters are written whenever the text ends in "]" and has a "[".
    static bool splitMenuText (const juce::String& text, juce::String& title, juce::String& description);

    //==============================================================================
    // Standard controls (ModernLookAndFeelControls.cpp)

    //==============================================================================
    // Popup menus (ModernLookAndFeelMenus.cpp)

private:
    StudioThemePalette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernLookAndFeel)
};
