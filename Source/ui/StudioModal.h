#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/PaintedControls.h"
#include "ui/StudioIcons.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModernLookAndFeel;

// The application's one modal dialog: a borderless desktop window floating above the main
// window, with a rounded card, a title bar (icon, title, subtitle, close button, and for some
// contents maximise and restore-size buttons) and a scrolling body that holds exactly one
// content component. Opening a new content replaces the current one. On request the window
// behind is covered by a blurred, tinted picture of itself (ModalBackdrop).
//
// Every caller follows one order: begin(), optionally dimBehind = true, attachContent().
// Contents never close the dialog themselves: they report through callbacks and the caller
// closes it. Code that replaces the content from inside the current content's own handlers
// posts that work as an asynchronous call, because begin() deletes the current content.
//
// The same class provides the application's dropdown menus (the static functions below).
// Message thread only.
class StudioModal : public juce::Component, public juce::ComponentListener, public juce::Timer, public PaintedControls
{
public:
    // The title-bar icon of a dialog. Any other value shows the list icon.
    enum Icon : int
    {
        listIcon = 0,
        settingsIcon = 1,      // the settings menu
        micIcon = 2,           // recordings, takes, the singer menu
        tapeIcon = 3,          // audio device settings
        musicIcon = 4,
        speakerIcon = 5,       // speaker mode, sound effects
        broadcastIcon = 6,     // the camera
        slidersIcon = 7,       // EQ and tune pages, presets
        hashIcon = 8,          // shortcut capture
        usersIcon = 9,
        infoIcon = 10          // the quit question
    };

    // A content the user may resize by the window's border. Its size is remembered per key.
    struct Resizable
    {
        virtual ~Resizable() = default;
        // The smallest useful content (width, height).
        virtual juce::Point<int> minimumContentSize() const = 0;
        // The key under which the user's size is kept; empty = do not keep one.
        virtual juce::String sizeSettingKey() const = 0;
        // The content sets itself back to its own preferred size.
        virtual void restoreNaturalSize() = 0;
    };

    // A content that can fill the screen. Whether it was maximised is remembered per key.
    struct Maximisable
    {
        virtual ~Maximisable() = default;
        virtual void restoreNaturalSize() = 0;
        // Empty = do not remember the maximised state.
        virtual juce::String maximiseSettingKey() const { return {}; }
    };

    // A content that paints the dialog's toasts itself, over a part of it that holds none
    // of the controls a toast speaks of, and offers them its presses first. The dialog then
    // paints none over it.
    struct ShowsToasts
    {
        virtual ~ShowsToasts() = default;
    };

    //==============================================================================
    // Dropdowns

    // One choice of a dropdown.
    struct Option
    {
        int id = 0;                   // reported when chosen; never 0
        juce::String text;
        juce::String detail;          // a grey explanation under the label; empty = none
        bool ticked = false;
        bool enabled = true;
        int icon = -1;                // a StudioIcons::Id; -1 = no icon
        juce::Colour iconColour;      // alpha 0 = the menu's own icon colour
        bool isInfo = false;          // an information line that cannot be chosen
    };

    struct Section
    {
        juce::String title;           // empty = no header
        std::vector<Option> options;  // in display order
    };

    // Titled sections of options. The title, subtitle and icon travel with the choices; a
    // dropdown shows only the sections.
    struct Choices
    {
        juce::String title, subtitle;
        Icon icon = listIcon;
        std::vector<Section> sections;
    };

    // Shows the menu asynchronously below the area (screen coordinates) or, when the area is
    // empty, below an anchor up to 399 px wide, else at the mouse. The callback runs after the
    // menu has closed, with the chosen id, and not at all when the menu is dismissed without a
    // choice. The menu closes without a choice when the anchor is deleted.
    static void showDropdown (const juce::PopupMenu& menu, juce::Component* anchor, juce::Rectangle<int> area,
                              std::function<void (int)> callback);
    // Builds the menu of the choices (choicesMenu) and shows it with showDropdown.
    static void showChoicesDropdown (const Choices& choices, juce::Component* anchor, juce::Rectangle<int> area,
                                     std::function<void (int)> callback);

    // Appends an item with a line icon.
    static void addIconItem (juce::PopupMenu& menu, int id, const juce::String& text, StudioIcons::Id icon,
                             bool enabled, bool ticked, juce::Colour colour);
    // Appends an information line: not enabled, not ticked, drawn at full strength.
    static void addInfoItem (juce::PopupMenu& menu, int id, const juce::String& text, StudioIcons::Id icon,
                             juce::Colour colour);

    // The pieces of the two functions above: the menu built from choices, and the options
    // a dropdown is shown with.
    static juce::PopupMenu choicesMenu (const Choices& choices);
    static juce::PopupMenu::Options dropdownOptions (juce::Component* anchor, juce::Rectangle<int> area);

    //==============================================================================
    // The dialog

    explicit StudioModal (ModernLookAndFeel& lookAndFeel);
    ~StudioModal() override;

    // Prepares the next dialog and deletes the current content at once.
    void begin (const juce::String& title, const juce::String& subtitle, Icon icon, int width);
    // Takes the content and opens the dialog with it.
    void attachContent (std::unique_ptr<juce::Component> content);
    // The line under the title, changed while the dialog shows.
    void setSubtitle (const juce::String& subtitle);
    const juce::String& getSubtitle() const noexcept;
    // The user asks the dialog to go away (close button, Escape, a click on the backdrop):
    // runs onDismiss once instead when it is set, else closes.
    void dismiss();
    // Hides the dialog and runs onClose; the content is deleted asynchronously.
    void close();

    // Window sizing.
    void setMaximised (bool shouldBeMaximised);   // maximisable contents only
    void updateWindowSize (bool recentre);
    juce::Rectangle<int> getUserArea() const;     // of the display the dialog belongs on
    std::optional<juce::Point<int>> userSize() const;   // the saved window size of the content
    void fitContentToBody();

    juce::Component* getContent() const noexcept;
    bool isMaximised() const noexcept;

    // Run at the end of every close of a visible dialog; stays installed across dialogs.
    std::function<void()> onClose;
    // Runs instead of closing when the user dismisses the dialog; cleared by begin and close.
    std::function<void()> onDismiss;
    // The component the dialog belongs to: it centres on it, opens on its display and the
    // backdrop covers it.
    juce::Component::SafePointer<juce::Component> anchor;
    // Cover the anchor with the backdrop while this content is shown; begin resets it.
    bool dimBehind = false;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    // The whole dialog: its card is the title bar's buttons and a content full of controls
    // (the take editor's among them).
    std::vector<juce::Rectangle<int>> paintedControlAreas() const override { return { getLocalBounds() }; }

    class Card;
    class SizeLimits;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioModal)
};
