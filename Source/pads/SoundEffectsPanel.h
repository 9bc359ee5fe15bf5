#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/FilePicker.h"
#include "ui/StudioIcons.h"
#include "ui/StudioModal.h"
#include <array>
#include <functional>
#include <vector>

class PadsHost;
class ModernLookAndFeel;
class QuickActions;
class PkLibrary;

// The sound pad board, the content of the sound pad window: up to 16 pads as tiles,
// the downloadable sound library by group, the user's own sounds and a management
// list, with a footer holding the pad volume and "Stop all". The board owns no sound
// data: every change goes through QuickActions and PkLibrary. Geometry is computed in
// relayout() and stored; painting and hit testing only read it. Message thread only.
class SoundEffectsPanel : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          public juce::Timer,
                          public juce::ChangeListener
{
public:
    enum class Tab { pads = 0, library = 1, mySounds = 2, manage = 3 };

    struct Hit
    {
        enum Kind : int
        {
            none = 0, tab, pad, padMenu, addPad, rowPlay, rowEdit, rowRemove, manageButton, stopAll,
            libraryItem, libraryItemMenu, groupButton, groupMenu
        };
        Kind kind = none;
        int index = -1;
        bool operator== (const Hit& o) const noexcept { return kind == o.kind && index == o.index; }
        bool operator!= (const Hit& o) const noexcept { return ! operator== (o); }
    };

    struct LibSection
    {
        juce::String groupId;
        juce::Rectangle<int> header, actionButton, menuButton;
    };

    SoundEffectsPanel (PadsHost& host, ModernLookAndFeel& lookAndFeel, StudioModal& modal);
    ~SoundEffectsPanel() override;

    void setTab (Tab t);
    void relayout();
    std::vector<int> padsForTab (Tab t) const;
    Hit hitAt (juce::Point<int> point) const;
    juce::String groupButtonText (const juce::String& groupId) const;
    // Whether bare keys may trigger pads now.
    bool quickKeysActive() const;

    // Menus as data (what the dropdowns show) and what a chosen id does.
    StudioModal::Choices padChoices (int pad) const;
    void applyPadChoice (int pad, int id);
    StudioModal::Choices libraryItemChoices (const juce::String& itemId) const;
    void applyLibraryItemChoice (const juce::String& itemId, int id);
    StudioModal::Choices groupChoices (int section) const;
    StudioModal::Choices shortcutChoices() const;
    StudioModal::Choices libraryPickerChoices (const juce::String& title, const juce::String& currentId, juce::StringArray& ids) const;

    void openPadOptions (int pad);
    void confirmRemovePad (int pad);
    void chooseFileForPad (int pad);
    // What the file chooser's answer does (p = -1 adds a pad).
    void fileChosen (int pad, const juce::File& file);
    void openLibraryItemOptions (const juce::String& itemId);
    void openGroupOptions (int section);
    void chooseSoundToAdd();
    void chooseLibraryItem (const juce::String& title, const juce::String& currentId, std::function<void (const juce::String&)> onPick);
    void restoreDefaults();
    void openShortcutOptions();
    void renamePad (int pad);
    void captureShortcut (const juce::String& subtitle, std::function<bool (const juce::KeyPress&)> onKey);
    void showNotice (const juce::String& title, const juce::String& text);
    void later (std::function<void (SoundEffectsPanel&)> function);

    void drawButton (juce::Graphics&, juce::Rectangle<int>, StudioIcons::Id, const juce::String&, juce::Colour, bool);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    PadsHost& host;
    QuickActions& actions;
    ModernLookAndFeel& lookAndFeel;
    StudioModal& modal;
    juce::Slider volumeSlider;
    std::unique_ptr<juce::SliderParameterAttachment> volumeAttachment;
    std::unique_ptr<FilePicker> fileChooser;
    Tab tab = Tab::pads;
    std::vector<int> tabPads;
    bool showAddTile = false;
    bool compactTiles = false;
    bool compactTabs = false;
    bool selectedLabelFits = true;
    bool narrowRows = false;
    std::array<juce::Rectangle<int>, 4> tabRects;
    juce::Rectangle<int> contentArea, footerArea, stopAllRect, volumeIconRect;
    std::vector<juce::Rectangle<int>> padTiles, manageRows;
    std::array<juce::Rectangle<int>, 4> manageButtons;
    juce::String emptyText;
    juce::Rectangle<int> emptyTextArea;
    std::vector<LibSection> sections;
    std::vector<juce::String> libraryTileIds;
    std::vector<juce::Rectangle<int>> libraryTiles;
    int contentHeight = 0;
    int scrollY = 0;
    Hit hover;
    int dropTarget = -2;
    int lastStateHash = 0;
    bool quickKeysOn = false;
    int timerRepaints = 0;   // repaints the timer asked for
    juce::String lastNotice; // the text of the last notice shown

    // Test hook: stands in for the application being in front.
    std::function<bool()> isForeground;

private:
    PkLibrary& library() const;
    void switchTab (Tab t);
    bool addDroppedFile (int pad, const juce::File& file);
    void paintTabs (juce::Graphics&);
    void paintManage (juce::Graphics&);
    void paintLibrary (juce::Graphics&);
    void paintPads (juce::Graphics&);
    void paintFooter (juce::Graphics&);
    void paintTile (juce::Graphics&, juce::Rectangle<int> r, juce::Colour c, int icon, bool loading, const juce::String& name,
                    const juce::String& corner, juce::Colour cornerColour, bool hovered, bool menuHovered, float progress);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoundEffectsPanel)
    JUCE_DECLARE_NON_COPYABLE (SoundEffectsPanel)
};

namespace sfxboard
{
// The icon of a library sound (or of a group, with an empty item id).
StudioIcons::Id libraryIcon (const juce::String& itemId, const juce::String& group);
// A length as minutes and two-digit seconds, at least "0:01".
juce::String formatSeconds (double seconds);
}
