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
    // The embedded typeface at a height (SemiBold when bold, else Medium), for pictures
    // painted without a component, such as the camera's placard and name labels.
    static juce::Font studioFont (float height, bool bold);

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

    // Splits "Title [Description]" at the "[" that the closing "]" matches, so brackets
    // inside the description stay in it. True when both parts are non-empty; the
    // out-parameters are written whenever the text ends in "]" that a "[" opens. For texts
    // translated whole; a menu built from separate fields uses menuItem instead.
    static bool splitMenuText (const juce::String& text, juce::String& title, juce::String& description);

    // A menu row with its title and, under it, its detail (empty for none), each drawn
    // whole as given: the two never pass through one text. The caller sets the item's
    // enabled, ticked, image and colour as for any item; they are drawn as usual.
    static juce::PopupMenu::Item menuItem (int id, const juce::String& title, const juce::String& detail);
    // The detail of a row made by menuItem; empty for any other item.
    static juce::String menuItemDetail (const juce::PopupMenu::Item& item);

    // The width of the text in the application's typeface (SemiBold when bold, else
    // Medium) at the font height, up to the next whole pixel. Windows measure their
    // painted labels with it, never with fixed numbers.
    static int textWidth (const juce::String& text, float height, bool bold = true);
    // The width of the text's glyph bounds in the font, up to the next whole pixel.
    static int textWidth (const juce::Font& font, const juce::String& text);
    // A painted 18 px option box: filled in the accent with a tick of the given colour
    // when on, an empty field when off.
    static void paintCheckBox (juce::Graphics& g, juce::Rectangle<float> box, bool on, const StudioThemePalette& p,
                               juce::Colour tick);

    //==============================================================================
    // Standard controls (ModernLookAndFeelControls.cpp)
    // Flat, rounded controls in the palette's colours; geometry in logical pixels.

    // Scroll bars: a pill-shaped thumb (4 px, 6 px under the mouse), no track, no arrows.
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Editors inside an alert window keep the base class's drawing.
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // LinearVertical draws upright; every other linear style draws the horizontal form.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    // Knobs: 13 scale ticks, a track arc, a glowing value arc, a shaded cap and a pointer dot.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // A triangle of six dots; frames draw nothing.
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    //==============================================================================
    // Popup menus (ModernLookAndFeelMenus.cpp)
    // A rounded card with pill-shaped rows, an icon column, ticks, submenu chevrons and
    // shortcut texts. An item written "Title [Description]" gets a grey second line; an
    // item whose image is a StudioIcons::MenuIcon gets that line icon in its own colour.
    // Without a compositing manager a menu window cannot show rounded corners (they would
    // come out white): the card is square then.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    // A menu window of its own has its corners cut to the card's where a compositing
    // manager smooths them; elsewhere it stays square.
    void preparePopupMenuWindow (juce::Component& window) override;
    // A call-out's window: the framework's shadowed bubble with a compositing manager, a
    // square opaque panel over the whole window without one (the shadow and the arrow's
    // surroundings would come out black).
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    // Section names are drawn upper-cased (toUpperUnicode).
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    // Rows are 30 px (or the standard item height), 42 px with a description, at most 560 px wide.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;
    int getPopupMenuBorderSize() override;

private:
    struct DescribedRow;

    // One menu row of a title and a description (empty: a single line), and its size.
    void drawMenuRow (juce::Graphics&, const juce::Rectangle<int>& area, bool isActive, bool isHighlighted, bool isTicked,
                      bool hasSubMenu, const juce::String& title, const juce::String& description,
                      const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour);
    void menuRowSize (const juce::String& title, const juce::String& description, int standardMenuItemHeight,
                      int& idealWidth, int& idealHeight);

    StudioThemePalette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernLookAndFeel)
};
